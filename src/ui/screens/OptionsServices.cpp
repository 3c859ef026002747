#include "ui/screens/OptionsServices.h"

#include "framework/Window.h"
#include "geometry3d/Vector.h"
#include "sound/SndStream.h"
#include "sound/SoundMan.h"

namespace ui {

namespace {

// Nothing configured: the defaults of the configuration table, nothing kept.
class CNoOptionsShell : public IOptionsShell {
 public:
  COptionsSettings Settings() override { return {}; }
  void SetSettings(const COptionsSettings&) override {}
  int32_t GetProfileInt(const char*, const char*, int32_t defaultValue) override {
    return defaultValue;
  }
  void WriteProfileInt(const char*, const char*, int32_t) override {}
  void WriteProfileString(const char*, const char*, const char*) override {}
  CStrn SoundFolder() override { return CStrn(); }
  bool SetMusicTaskVolume(int32_t) override { return false; }
};
CNoOptionsShell noOptionsShell;
IOptionsShell* optionsShell = &noOptionsShell;

// The sound manager and the stream channels themselves.
class CSoundManOptions : public IOptionsSound {
 public:
  bool IsOpen() override { return CSoundMan::IsOpen(); }
  int32_t GetDeviceCount() override { return CSoundMan::GetDeviceCount(); }
  bool GetDevice(int32_t n, CStrn& name, bool& hardware3D, bool& certified) override {
    // On false the three output arguments are left untouched, so the caller must test the answer
    // before using them.
    if (n < 0 || n >= CSoundMan::GetDeviceCount()) return false;
    CSoundMan::CDevice* device = CSoundMan::GetDevice(n);
    if (!device) return false;
    name = device->m_Description;
    hardware3D = device->m_bHas3DHardware;
    certified = device->m_bCertified;
    return true;
  }
  CStrn GetDeviceName() override { return CSoundMan::GetDeviceName(); }
  bool OpenDevice(int32_t index, bool want3D) override {
    if (!CSoundMan::IsInitialized() || index < 0 || index >= CSoundMan::GetDeviceCount())
      return false;
    // The window may not exist yet; the device is then opened with a null window handle.
    platform::Window* window = Vexagen::TheWindow ? Vexagen::TheWindow->m_hWnd : nullptr;
    return CSoundMan::OpenDevice(window, index, want3D);
  }
  void CloseDevice() override { CSoundMan::CloseDevice(); }
  void SetReverseStereo(bool flag) override { CSoundMan::SetReverseStereo(flag); }
  bool StreamsInitialized() override { return CSndStream::IsInitialized(); }
  bool InitializeStreams() override {
    // Streams already running count as success, and Initialize is not called a second time.
    return CSndStream::IsInitialized() || CSndStream::Initialize();
  }
  void ExitStreams() override { CSndStream::Exit(); }
  void PauseAll(bool fade) override { CSndStream::PauseAll(fade); }
  void PlayAll(bool fade) override { CSndStream::PlayAll(fade); }
  int32_t GetFreeChannel() override { return CSndStream::GetFreeChannel(); }
  bool InitChannel(int32_t n, const char* file, int32_t loops, int32_t volume,
                   int32_t flags) override {
    // The test comes before the cast to unsigned: the -1 of GetFreeChannel would otherwise turn
    // into 4294967295. The other channel methods keep the same order through the short circuit of
    // &&.
    if (n < 0 || n >= CSndStream::kChannels) return false;
    const CVector origin(0.0f, 0.0f, 0.0f);
    return CSndStream::InitChannel(uint32_t(n), file, loops, volume, flags, &origin);
  }
  bool PlayChannel(int32_t n, bool arg) override {
    return n >= 0 && n < CSndStream::kChannels && CSndStream::PlayChannel(uint32_t(n), arg);
  }
  bool StopChannel(int32_t n, bool fade) override {
    return n >= 0 && n < CSndStream::kChannels && CSndStream::StopChannel(uint32_t(n), fade);
  }
  bool ReleaseChannel(int32_t n) override {
    return n >= 0 && n < CSndStream::kChannels && CSndStream::ReleaseChannel(uint32_t(n));
  }
  bool SetChannelVolume(int32_t n, int32_t volume, bool fade) override {
    return n >= 0 && n < CSndStream::kChannels &&
           CSndStream::SetChannelVolume(uint32_t(n), volume, fade);
  }
  bool HasChannel(int32_t n) override {
    // A slot number in range is not enough: the slot may hold no channel, which shows as null.
    return n >= 0 && n < CSndStream::kChannels && CSndStream::GetChannel(uint32_t(n)) != nullptr;
  }
  bool IsChannelPlaying(int32_t n) override {
    return n >= 0 && n < CSndStream::kChannels && CSndStream::IsChannelPlaying(uint32_t(n));
  }
};
CSoundManOptions soundManOptions;
IOptionsSound* sound = &soundManOptions;

IOptionsGame* game = nullptr;

}  // namespace

// Only the pointer is kept. The installer still owns the object and must install null, or another
// one, before destroying it.
void SetOptionsShell(IOptionsShell* installed) { optionsShell = installed ? installed : &noOptionsShell; }
IOptionsShell& OptionsShell() { return *optionsShell; }

void SetOptionsSound(IOptionsSound* installed) { sound = installed ? installed : &soundManOptions; }
IOptionsSound& OptionsSound() { return *sound; }

// Null is stored as it is, so callers of OptionsGame must test the pointer.
void SetOptionsGame(IOptionsGame* installed) { game = installed; }
IOptionsGame* OptionsGame() { return game; }

}  // namespace ui
