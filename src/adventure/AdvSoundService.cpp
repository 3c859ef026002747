/*
 * Adapts the sound library to the interfaces the adventure engine uses. A session hands out views
 * of the library's sounds, kept in a map keyed by the library sound, and drops a view once its
 * sound is removed. The service creates these sessions and forwards the stream channel calls,
 * checking the channel number first.
 */
#include "adventure/AdvSoundService.h"

#include <memory>

#include "sound/SndStream.h"

// ---------------------------------------------------------------------------------------------
// Session sounds.

void CAdvSessionSound::Play(uint32_t flags) { m_pSound->Play((flags & 1) != 0 ? 1 : 0); }
void CAdvSessionSound::SetVolume(uint32_t volume) { m_pSound->SetVolume(int(volume)); }
bool CAdvSessionSound::Stop() { return m_pSound->Stop(); }
bool CAdvSessionSound::IsPlaying() { return m_pSound->IsPlaying(); }

bool CAdvSoundSession::AddGroup(const char* name, uint32_t id) {
  // Ids change from unsigned to signed here and in the other calls alike: 4294967295 becomes -1
  // both when adding and when removing, so lookups still match.
  return m_Session.AddGroup(name, int32_t(id));
}

IAdvSound::ISound* CAdvSoundSession::AddSound(uint32_t group, const char* name, uint32_t id,
                                              uint32_t flags) {
  // Only bit 0 of the flags reaches the library: 3 gives true, 2 gives false.
  return Wrap(m_Session.AddSound(int32_t(group), name, int32_t(id), (flags & 1) != 0));
}

IAdvSound::ISound* CAdvSoundSession::AddSound(const char* name, uint32_t id, uint32_t flags) {
  return Wrap(m_Session.AddSound(name, int32_t(id), (flags & 1) != 0));
}

IAdvSound::ISound* CAdvSoundSession::AddSound3D(const char* name, uint32_t id, uint32_t flags) {
  return Wrap(m_Session.AddSound3D(name, int32_t(id), (flags & 1) != 0));
}

bool CAdvSoundSession::Rem(uint32_t id) {
  // The session removes the first sound outside the groups with that id.
  auto* sound = static_cast<CSoundMan::CSound*>(m_Session.m_Sounds.FindById(int32_t(id)));
  // The sound was looked up beforehand because it can no longer be found by id after this call.
  // From here on the pointer serves only as a map key and must not be dereferenced.
  if (!m_Session.Rem(int32_t(id))) return false;
  m_Views.erase(sound);
  return true;
}

bool CAdvSoundSession::RemSound(IAdvSound::ISound* sound) {
  for (auto it = m_Views.begin(); it != m_Views.end(); ++it) {
    // The view is recognised by its address alone, so a view from another session matches nothing
    // and the result is false.
    if (&it->second != sound) continue;
    if (!m_Session.RemSound(it->first)) return false;
    // Erased only after the library has removed the sound; the caller's ISound pointer is dead
    // from here.
    m_Views.erase(it);
    return true;
  }
  return false;
}

IAdvSound::ISound* CAdvSoundSession::Wrap(CSoundMan::CSound* sound) {
  if (sound == nullptr) return nullptr;
  // try_emplace leaves an existing entry in place, so the same library sound gives the same view
  // address each time. Callers keep that address, so the map must not move its entries.
  return &m_Views.try_emplace(sound, sound).first->second;
}

// ---------------------------------------------------------------------------------------------
// The service.

namespace {

class CAdvSoundService : public IAdvSound {
 public:
  bool IsDeviceOpen() override { return CSoundMan::IsOpen(); }
  std::unique_ptr<ISession> NewSession(const char* directory) override {
    // A null directory is turned into empty text, so the session is not built from a null pointer.
    return std::make_unique<CAdvSoundSession>(directory != nullptr ? directory : "");
  }

  bool StreamManagerUp() override { return CSndStream::IsInitialized(); }
  int32_t ChannelState(uint32_t channel) override {
    const CSndStream::CChannel* c = Channel(channel);
    // The library's state number is returned unconverted, so its values must stay equal to those
    // of the ChannelState enum.
    return c ? c->m_nState : kNoChannel;
  }
  bool InitChannel(uint32_t channel, const char* path, uint32_t mode, uint32_t volume,
                   bool is3D) override {
    // The slot must be empty: the engine releases a channel before it opens another there.
    if (channel >= CSndStream::kChannels || path == nullptr || Channel(channel) != nullptr)
      return false;
    return CSndStream::InitChannel(channel, path, int32_t(mode), int32_t(volume), is3D ? 1 : 0,
                                   nullptr);
  }
  bool PlayChannel(uint32_t channel) override {
    // The range test comes first and short-circuits: an invalid channel gives false without
    // reaching the stream library.
    return channel < CSndStream::kChannels && CSndStream::PlayChannel(channel, false);
  }
  bool StopChannel(uint32_t channel, bool fade) override {
    return channel < CSndStream::kChannels && CSndStream::StopChannel(channel, fade);
  }
  bool SetChannelVolume(uint32_t channel, uint32_t volume, bool fade) override {
    return channel < CSndStream::kChannels &&
           CSndStream::SetChannelVolume(channel, int32_t(volume), fade);
  }
  float ChannelVolume(uint32_t channel) override {
    const CSndStream::CChannel* c = Channel(channel);
    // An empty slot also reads as 0, like a silent channel; ChannelState tells the two apart.
    return c ? c->m_fVolume : 0.0f;
  }
  uint32_t ChannelCreationVolume(uint32_t channel) override {
    const CSndStream::CChannel* c = Channel(channel);
    return c ? uint32_t(c->m_nVolume) : 0;
  }
  void ReleaseChannel(uint32_t channel) override {
    if (channel < CSndStream::kChannels) CSndStream::ReleaseChannel(channel);
  }

 private:
  // The channel in that slot; null for an empty slot or one outside the two.
  static const CSndStream::CChannel* Channel(uint32_t channel) {
    return channel < CSndStream::kChannels ? CSndStream::GetChannel(channel) : nullptr;
  }
};
// The one shared instance; it has no data members, as channel state stays in the stream library
// and each session belongs to its caller.
CAdvSoundService service;

}  // namespace

IAdvSound& AdvSoundService() { return service; }
