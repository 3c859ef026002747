#include "app/AppSound.h"

#include "app/Config.h"
#include "framework/Window.h"
#include "sound/SndStream.h"
#include "sound/SoundMan.h"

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
    if (index < 0 || index >= CSoundMan::GetDeviceCount()) return false;
    platform::Window* window = Vexagen::TheWindow != nullptr ? Vexagen::TheWindow->m_hWnd : nullptr;
    return CSoundMan::OpenDevice(window, index, threeD);
  }
  void SetReverseStereo(bool reverse) override { CSoundMan::SetReverseStereo(reverse); }
  // Without an open device the channels stay uninitialised (false).
  bool InitializeStreams() override {
    return CSndStream::IsInitialized() || CSndStream::Initialize();
  }
  void ReleaseStreams() override { CSndStream::Exit(); }
  void Terminate() override { CSoundMan::Terminate(); }
  void Commit3D() override { CSoundMan::Commit3D(); }
};
CAppSound appSound;

}  // namespace

IAppSound& SoundManagerService() { return appSound; }

void InstallSound() {
  CAppServices& services = AppServices();
  if (services.sound == nullptr) services.sound = &appSound;
}

void ApplySoundSettings() {
  CSoundSettings& settings = SoundSettings();
  settings.General = CConfig::VolumeGeneral;
  settings.Voices = CConfig::VolumeVoices;
  settings.Musique = CConfig::VolumeMusic;
  settings.Bruitage = CConfig::VolumeEffects;
  settings.Inversion = CConfig::ReverseStereo;
}
