#pragma once
// What the options screen asks of the program around it, each as a narrow interface: the shell's
// settings and configuration file, the sound manager with its two stream channels, and the game
// while one runs. The shell installs its settings; the sound manager is reached through its own
// adapter unless a test installs another; a running game hands in its adventure engine, renderer
// and background manager through COptionsGameLink.
#include <cstdint>

#include "common/Strn.h"

namespace ui {

// The options the shell holds and the screen edits a copy of.
struct COptionsSettings {
  int32_t shadow = 1;  // 1 off, 2 on
  int32_t shadowSize = 256;
  int32_t general = 100, voices = 100, music = 100, effects = 100;  // 0 to 100
  bool subTitles = true;
  bool reverseStereo = false;
  CStrn soundDriver;  // [Sound] "sound drv": the device's name, "_none_" for none
};

class IOptionsShell {
 public:
  virtual ~IOptionsShell() = default;
  virtual COptionsSettings Settings() = 0;
  // The shell's options become these (the sound module's volumes follow).
  virtual void SetSettings(const COptionsSettings& settings) = 0;
  // The configuration ini file (never the registry).
  virtual int32_t GetProfileInt(const char* section, const char* key, int32_t defaultValue) = 0;
  virtual void WriteProfileInt(const char* section, const char* key, int32_t value) = 0;
  virtual void WriteProfileString(const char* section, const char* key, const char* text) = 0;
  // [Paths] "Sound" with a trailing backslash.
  virtual CStrn SoundFolder() = 0;
  // The volume of the task named "MusicTask"; false when there is none.
  virtual bool SetMusicTaskVolume(int32_t volume) = 0;
};

// The sound manager and its stream channels.
class IOptionsSound {
 public:
  virtual ~IOptionsSound() = default;
  virtual bool IsOpen() = 0;
  virtual int32_t GetDeviceCount() = 0;
  // Device n of the table: its name and flags; false when there is none.
  virtual bool GetDevice(int32_t n, CStrn& name, bool& hardware3D, bool& certified) = 0;
  // The device in use (empty when none was opened).
  virtual CStrn GetDeviceName() = 0;
  // On the display's window.
  virtual bool OpenDevice(int32_t index, bool want3D) = 0;
  virtual void CloseDevice() = 0;
  virtual void SetReverseStereo(bool flag) = 0;

  virtual bool StreamsInitialized() = 0;
  virtual bool InitializeStreams() = 0;
  // Releases both channels and marks the streams uninitialised.
  virtual void ExitStreams() = 0;
  // Every allocated channel.
  virtual void PauseAll(bool fade) = 0;
  virtual void PlayAll(bool fade) = 0;
  // -1 when both are taken or the streams are not initialised.
  virtual int32_t GetFreeChannel() = 0;
  // A channel in free slot n on the file, placed at the listener: loops 1 plays it once;
  // flags bit 0 places it in 3D.
  virtual bool InitChannel(int32_t n, const char* file, int32_t loops, int32_t volume,
                           int32_t flags) = 0;
  // These warn and answer false when the channel is missing.
  virtual bool PlayChannel(int32_t n, bool arg) = 0;
  virtual bool StopChannel(int32_t n, bool fade) = 0;
  virtual bool ReleaseChannel(int32_t n) = 0;
  virtual bool SetChannelVolume(int32_t n, int32_t volume, bool fade) = 0;
  virtual bool HasChannel(int32_t n) = 0;
  virtual bool IsChannelPlaying(int32_t n) = 0;
};

// The game that runs, what the options give it.
class IOptionsGame {
 public:
  virtual ~IOptionsGame() = default;
  // The adventure engine.
  virtual void ApplyMusicLevel() = 0;
  virtual void EnableSubTitles() = 0;
  virtual void DisableSubTitles() = 0;
  // Both the renderer and the background manager exist.
  virtual bool HasRenderer() = 0;
  virtual void SetRenderShadowType(int32_t type, int32_t width, int32_t height) = 0;
  virtual void SetWarpShadowType(int32_t type, int32_t width, int32_t height) = 0;
  // Attaches the background manager to the renderer again.
  virtual void AttachWarpMan() = 0;
};

// The game's own objects: the adventure engine, and the renderer and background manager when it
// has them (null otherwise). A template, so that the interface library links no renderer: the
// game instantiates it with its own types (CAEngine, CRender, CWarpMan).
template <class Engine, class Render, class WarpMan>
class COptionsGameLink : public IOptionsGame {
 public:
  COptionsGameLink(Engine* engine, Render* render, WarpMan* warpMan)
      : m_pEngine(engine), m_pRender(render), m_pWarpMan(warpMan) {}
  void ApplyMusicLevel() override {
    if (m_pEngine) m_pEngine->ApplyMusicLevel(false);
  }
  void EnableSubTitles() override {
    if (m_pEngine) m_pEngine->EnableSubTitles();
  }
  void DisableSubTitles() override {
    if (m_pEngine) m_pEngine->DisableSubTitles();
  }
  bool HasRenderer() override { return m_pRender && m_pWarpMan; }
  void SetRenderShadowType(int32_t type, int32_t width, int32_t height) override {
    if (m_pRender) m_pRender->SetShadowType(type, width, height);
  }
  void SetWarpShadowType(int32_t type, int32_t width, int32_t height) override {
    if (m_pWarpMan) m_pWarpMan->SetShadowType(type, width, height);
  }
  void AttachWarpMan() override {
    if (m_pRender) m_pRender->SetWarpMan(m_pWarpMan);
  }

 private:
  Engine* m_pEngine;
  Render* m_pRender;
  WarpMan* m_pWarpMan;
};

// Null restores the default: nothing configured (the table's defaults, nothing written).
void SetOptionsShell(IOptionsShell* shell);
IOptionsShell& OptionsShell();
// Null restores the sound manager's own adapter.
void SetOptionsSound(IOptionsSound* sound);
IOptionsSound& OptionsSound();
// The running game's link, installed by the game while it runs; null while no game runs.
void SetOptionsGame(IOptionsGame* game);
IOptionsGame* OptionsGame();

}  // namespace ui
