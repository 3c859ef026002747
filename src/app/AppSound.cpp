/*
 * Connects the shell and the screens to the program's sound manager. The shell's adapter forwards
 * each call to the static CSoundMan and CSndStream, while the screen classes wrap a sound-manager
 * session per folder, so that widgets see nothing but ui interfaces. Installation fills the places
 * that are still empty, and a separate function copies the configured volumes into the sound
 * module.
 */
#include "app/AppSound.h"

#include <map>
#include <memory>

#include "app/Config.h"
#include "framework/Window.h"
#include "sound/SndStream.h"
#include "sound/SoundMan.h"
#include "ui/widgets/WidgetSound.h"

namespace {

class CAppSound : public IAppSound {
 public:
  bool Initialize(float minDistance, float maxDistance, float rolloff) override {
    return CSoundMan::Initialize(minDistance, maxDistance, rolloff);
  }
  std::vector<std::string> DeviceNames() override {
    std::vector<std::string> names;
    for (int32_t n = 0; n < CSoundMan::GetDeviceCount(); ++n)
      if (CSoundMan::CDevice* device = CSoundMan::GetDevice(n))
        names.emplace_back(static_cast<const char*>(device->m_Description));
    return names;
  }
  bool OpenDevice(int index, bool threeD) override {
    // A negative index, or one past the end of the table, fails here and never reaches the
    // manager.
    if (index < 0 || index >= CSoundMan::GetDeviceCount()) return false;
    platform::Window* window = Vexagen::TheWindow != nullptr ? Vexagen::TheWindow->m_hWnd : nullptr;
    return CSoundMan::OpenDevice(window, index, threeD);
  }
  void SetReverseStereo(bool reverse) override { CSoundMan::SetReverseStereo(reverse); }
  // Without an open device the channels stay uninitialised (false).
  bool InitializeStreams() override {
    // Streams that are already initialised count as success, so a second call does not set up the
    // channels again.
    return CSndStream::IsInitialized() || CSndStream::Initialize();
  }
  void ReleaseStreams() override { CSndStream::Exit(); }
  void Terminate() override { CSoundMan::Terminate(); }
  void Commit3D() override { CSoundMan::Commit3D(); }
};
CAppSound appSound;

// The screens' sounds: a session of the sound manager per screen folder. The screens give every
// sound the id -1, so a sound is removed by itself, not by its id.
class CScreenSound : public ui::IWidgetSound {
 public:
  explicit CScreenSound(CSoundMan::CSound* sound) : m_pSound(sound) {}
  // Only bit 0 of the flags is passed on: 3 plays with 1, 6 plays with 0.
  void Play(uint32_t flags) override { m_pSound->Play((flags & 1) != 0 ? 1 : 0); }
  bool Stop() override { return m_pSound->Stop(); }
  void SetVolume(int32_t volume) override { m_pSound->SetVolume(volume); }
  CSoundMan::CSound* Sound() const { return m_pSound; }

 private:
  // Borrowed from the session that added the sound; the view never deletes it.
  CSoundMan::CSound* m_pSound;
};

class CScreenSoundSession : public ui::ISoundSession {
 public:
  explicit CScreenSoundSession(const char* folder) : m_Session(folder) {}
  ui::IWidgetSound* AddSound(const char* name, int32_t id) override {
    CSoundMan::CSound* sound = m_Session.AddSound(name, id, false);
    if (sound == nullptr) return nullptr;
    auto view = std::make_unique<CScreenSound>(sound);
    ui::IWidgetSound* result = view.get();
    // The raw pointer is both the map's key and what the caller holds, so it had to be taken
    // before the move emptied `view`.
    m_Views.emplace(result, std::move(view));
    return result;
  }
  void RemoveSound(ui::IWidgetSound* sound) override {
    // The pointer is only looked up, not followed, so one this session does not know, null
    // included, is ignored.
    auto found = m_Views.find(sound);
    if (found == m_Views.end()) return;
    // The sound is fetched through the view, so this has to come before the erase that destroys
    // the view and ends the caller's pointer.
    m_Session.RemSound(found->second->Sound());
    m_Views.erase(found);
  }

 private:
  // Declared first so that the views go after the sounds they name (they never touch them).
  std::map<ui::IWidgetSound*, std::unique_ptr<CScreenSound>> m_Views;
  CSoundMan::CSndSession m_Session;
};

class CScreenSoundSystem : public ui::ISoundSystem {
 public:
  bool IsOpen() override { return CSoundMan::IsOpen(); }
  std::unique_ptr<ui::ISoundSession> CreateSession(const char* folder) override {
    return std::make_unique<CScreenSoundSession>(folder != nullptr ? folder : "");
  }
};
CScreenSoundSystem screenSound;

}  // namespace

IAppSound& SoundManagerService() { return appSound; }

// The two places are tested separately: a test can replace one and still get the real object for
// the other.
void InstallSound() {
  CAppServices& services = AppServices();
  if (services.sound == nullptr) services.sound = &appSound;
  if (ui::SoundSystem() == nullptr) ui::SetSoundSystem(&screenSound);
}

ui::ISoundSystem& ScreenSoundService() { return screenSound; }

void ApplySoundSettings() {
  CSoundSettings& settings = SoundSettings();
  settings.General = CConfig::VolumeGeneral;
  settings.Voices = CConfig::VolumeVoices;
  settings.Musique = CConfig::VolumeMusic;
  settings.Bruitage = CConfig::VolumeEffects;
  settings.Inversion = CConfig::ReverseStereo;
}
