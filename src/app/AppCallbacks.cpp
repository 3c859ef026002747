#include "app/AppCallbacks.h"

#include <cstdio>
#include <string>

#include "app/AppDisplay.h"
#include "app/AppInterface.h"
#include "app/AppSound.h"
#include "app/AppVideo.h"
#include "app/FrameTimes.h"
#include "app/FrameworkInput.h"
#include "app/ResidentTasks.h"
#include "app/StandInBackground.h"
#include "app/StandInScene.h"
#include "app/StandInWorld.h"
#include "common/Log.h"
#include "common/System.h"
#include "framework/Exceptions.h"
#include "image/Draw.h"
#include "image/Pixel16.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/Options.h"
#include "render/Display.h"
#include "sound/SoundStartup.h"

int AppFrames = 0;

namespace {

// The shell's application object, kept for ExitApplication.
Vexagen::CApplication App;

CAppDisplay AppDisplay;

// The "Game" task until the game itself exists: the sample game's 3D scene when the installation
// has it (on the 3D device, or in software); else the sample game's first background when the
// installation has it; otherwise a plain frame whose red level follows the number of frames it has
// drawn, so a screenshot shows which frame it is: red = 40 x frame (modulo 256), green 128,
// blue 64. It plays the sound demo of the installation's sounds folder (a voice, then a music
// fading in) and runs the stream channels every frame, as the engines will.
class CStandInGame : public GTask {
 public:
  CStandInGame() : GTask("Game", 1, 100, 100) {}
  ~CStandInGame() override { m_Sound.Stop(); }
  bool Init() override {
    CImage& target = AppDisplay.BackBuffer();
    m_Scene.Load(int32_t(target.Width()), int32_t(target.Height()));
    m_World.Load(int32_t(target.Width()), int32_t(target.Height()));
    m_Background.Load(target.Width(), target.Height(), AppDisplay.PixelFormat());
    // The game shows the pointer.
    if (CMouseTask* mouse = FindMouseTask()) mouse->visible = true;
    m_Sound.Start(CConfig::GetDataPath(CConfig::PATH_SOUND));
    return true;
  }
  int Run() override {
    m_Sound.Run();
    return 1;
  }
  bool Render() override {
    ++m_nFrames;
    if (m_Scene.Draw(AppDisplay.BackBuffer(), m_nFrames)) return true;
    if (m_World.Draw(AppDisplay.BackBuffer())) return true;
    if (m_Background.Draw(AppDisplay.BackBuffer())) return true;
    uint32_t red = uint32_t(m_nFrames * 40) & 0xFF;
    ClearImage(AppDisplay.BackBuffer(), red << 16 | 0x80 << 8 | 0x40);
    return true;
  }

 private:
  int m_nFrames = 0;
  CStandInScene m_Scene;
  // Without the 3D scene: the decor of quest 1, its default camera's background and sprites.
  CStandInWorld m_World;
  CStandInBackground m_Background;
  CSoundDemo m_Sound;
};

class CStandInGameFactory : public IGameFactory {
 public:
  GTask* CreateNewGame(const CNewGameArgs&) override { return new CStandInGame; }
  GTask* CreateRestoredGame(const CRestoreGameArgs&) override { return new CStandInGame; }
};
CStandInGameFactory GameFactory;

// The frame times of a headless run, reported in the trace at its end.
CFrameTimes FrameTimes;

// After each frame: counts it, measures it (headless) and ends the run at the platform's frame
// limit.
void CountFrame() {
  ++AppFrames;
  if (platform::CurrentOptions().headless) FrameTimes.FrameEnded(platform::HostMicroseconds());
  int limit = platform::CurrentOptions().FrameLimit();
  if (limit > 0 && AppFrames >= limit) {
    AppTimer.Stop();
    App.ExitApplication(0);
  }
}

}  // namespace

void OnAppInit(Vexagen::CApplication& application) {
  App = application;
  AppFrames = 0;
  FrameTimes.Reset();
  const platform::Options& options = platform::CurrentOptions();
  if (options.headless && !options.quiet)
    std::fprintf(stderr, "INFO: headless run of %d frames\n", options.FrameLimit());
  CAppServices& services = AppServices();
  services.display = &AppDisplay;
  if (services.game == nullptr) services.game = &GameFactory;

  SetInputSource(&FrameworkInput());
  InstallInterface();
  InstallSound();
  InstallVideo();
  CApp::FrameHook = CountFrame;
  // The player gave up the start (the insert-disc prompt): nothing runs, the end is a failure.
  if (!CApp::Init(application)) App.ExitApplication(1);
}

void OnAppExit(Vexagen::CApplication&) {
  const platform::Options& options = platform::CurrentOptions();
  if (options.headless) {
    // In the trace only, before the shutdown closes it: a headless run's standard error is
    // repeatable byte for byte, and real frame times are not.
    Trace("INFO: temps des images : p50 %.2f ms, p99 %.2f ms (%llu images)\n",
          FrameTimes.PercentileMs(50), FrameTimes.PercentileMs(99),
          (unsigned long long)FrameTimes.Count());
  }
  CApp::Shutdown();
  if (options.headless && !options.quiet)
    std::fprintf(stderr, "INFO: run ended after %d frames\n", AppFrames);
}

void OnAppException(const std::exception& exception) {
  Trace("Exception : %s\n", exception.what());
  // The framework ends the process without the exit function: the report releases the shell.
  CApp::ReportRunTimeException(exception.what());
}

CApplicationCallbacks::CApplicationCallbacks() {
  Vexagen::SetInitCallback(Vexagen::CFunctionCallback<Vexagen::CApplication&>(OnAppInit));
  Vexagen::SetExitCallback(Vexagen::CFunctionCallback<Vexagen::CApplication&>(OnAppExit));
  Vexagen::SetExceptionCallback(Vexagen::CFunctionCallback<const std::exception&>(OnAppException));
}

CApplicationCallbacks ApplicationCallbacks;
