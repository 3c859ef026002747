/*
 * Adapts the game's sound manager to the sound interfaces the world engine calls. A session asks
 * its inner session for a sound, and Wrap hands back a view kept in m_Views under the sound's
 * pointer; the view forwards each call to that sound. Views belong to the session, so a caller
 * must not delete one, nor use it after its group was removed.
 */
#include "world/WorldSoundService.h"

// Only bit 0 of the flags is passed on: 3 plays as 1, and 2 plays as 0.
void CWorldSound::Play(uint32_t flags) { m_pSound->Play((flags & 1) != 0 ? 1 : 0); }
void CWorldSound::SetVolume(int32_t volume) { m_pSound->SetVolume(volume); }
bool CWorldSound::Stop() { return m_pSound->Stop(); }
void CWorldSound::Pause() { m_pSound->Pause(); }
void CWorldSound::Resume() { m_pSound->Resume(); }
bool CWorldSound::IsPlaying() { return m_pSound->IsPlaying(); }

void CWorldSound::Position(const CVector& position, bool apply) {
  if (m_pPlaced) m_pPlaced->Position(position, apply);
}

void CWorldSound::Distances(float minimum, float maximum, bool apply) {
  if (m_pPlaced) m_pPlaced->Distances(minimum, maximum, apply);
}

bool CWorldSound::Apply3D() { return m_pSound->Apply3D(); }

ISound* CWorldSoundSession::AddSound(const char* file, int32_t id) {
  return Wrap(m_Session.AddSound(file, id, false), nullptr);
}

ISound* CWorldSoundSession::AddSound3D(const char* file, int32_t id) {
  CSoundMan::CSound3D* sound = m_Session.AddSound3D(file, id, false);
  return Wrap(sound, sound);
}

ISound* CWorldSoundSession::AddSound3D(int32_t group, const char* file, int32_t id, bool quiet) {
  CSoundMan::CSound3D* sound = m_Session.AddSound3D(group, file, id, quiet);
  return Wrap(sound, sound);
}

void CWorldSoundSession::AddGroup(const char* name, int32_t id) { m_Session.AddGroup(name, id); }

void CWorldSoundSession::RemGroup(int32_t id) {
  // The views are erased first, because the group's list is what tells which sounds it holds.
  // Erasing a view leaves the node n alone, so GetNext still works; an unknown id skips the loop.
  if (auto* group = static_cast<CSoundMan::CSndSession::CGroup*>(m_Session.m_Groups.FindById(id)))
    for (CNode* n = group->m_Sounds.GetHead(); n; n = n->GetNext())
      m_Views.erase(static_cast<CSoundMan::CSound*>(n));
  m_Session.RemGroup(id);
}

void CWorldSoundSession::StopGroup(int32_t id) { m_Session.StopGroup(id); }
void CWorldSoundSession::StopAll() { m_Session.StopAll(); }

ISound* CWorldSoundSession::Wrap(CSoundMan::CSound* sound, CSoundMan::CSound3D* placed) {
  if (sound == nullptr) return nullptr;
  // A sound returned a second time keeps its first view. Map nodes do not move, so pointers handed
  // out earlier survive later inserts.
  return &m_Views.try_emplace(sound, sound, placed).first->second;
}

namespace {

class CWorldSoundService : public ISoundMan {
 public:
  bool IsDeviceOpen() const override { return CSoundMan::IsOpen(); }
  // Emulated: a 3D device without 3D hardware (the flag is set by every opening, 2D too).
  Mode GetMode() const override {
    if (!CSoundMan::Is3D()) return kPlain2D;
    return CSoundMan::m_Emulated ? kEmulated3D : kHardware3D;
  }
  bool ListenerRolloff(float rolloff, bool commit) override {
    return CSoundMan::ListenerRolloff(rolloff, commit);
  }
  void SetListener(CFrame& frame, bool commit) override { CSoundMan::SetListener(&frame, commit); }
  void Commit3D() override { CSoundMan::Commit3D(); }
  ISndSession* CreateSession(const char* folder) override {
    // A null folder becomes an empty string before it reaches the session.
    return new CWorldSoundSession(folder != nullptr ? folder : "");
  }
};
CWorldSoundService service;

}  // namespace

ISoundMan& WorldSoundService() { return service; }
