#include "app/AppCallbacks.h"

#include <cstdio>
#include <string>

#include "app/AppDisplay.h"
#include "app/AppInterface.h"
#include "app/AppSound.h"
#include "app/AppVideo.h"
#include "app/FrameTimes.h"
#include "app/FrameworkInput.h"
#include "app/Game.h"
#include "app/ResidentTasks.h"
#include "common/Log.h"
#include "common/System.h"
#include "framework/Exceptions.h"
#include "image/Draw.h"
#include "image/Pixel16.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/Options.h"
#include "platform/input/InputScript.h"
#include "render/Display.h"

int AppFrames = 0;

namespace {

// The shell's application object, kept for ExitApplication.
Vexagen::CApplication App;

CAppDisplay AppDisplay;

// The program's game: the game task over the real engines, for a new or a restored game.
class CGameFactory : public IGameFactory {
 public:
  GTask* CreateNewGame(const CNewGameArgs& a) override {
    return new CGame(a.shadowSize, a.startQuest, a.startChapter, a.shadow, a.warpCache,
                     a.softBilinear, a.intro, a.moviesVolume, a.lightSoft);
  }
  GTask* CreateRestoredGame(const CRestoreGameArgs& a) override {
    return new CGame(a.slot, a.autoSave, a.shadow, a.shadowSize, a.warpCache, a.softBilinear,
                     a.moviesVolume, a.lightSoft);
  }
};
CGameFactory GameFactory;

// The frame times of a headless run, reported in the trace at its end.
CFrameTimes FrameTimes;

// An input script that the frame limit cuts short: said on standard error (even in a quiet run),
// since the run did not play what it was given.
void ReportCutScript(const platform::Options& options) {
  const platform::InputScript* script = platform::CurrentInputScript();
  if (!script || script->Finished()) return;
  // The whole path as given: it names a file the run has read.
  const std::string name = "'" + options.input + "'";
  if (options.frames > 0)
    std::fprintf(stderr, "wendrik: input script %s cut at frame %d, the limit of --frames\n",
                 name.c_str(), AppFrames);
  else
    std::fprintf(stderr,
                 "wendrik: input script %s cut at frame %d, the limit of a headless run without "
                 "--frames; give --frames to play it to its end\n",
                 name.c_str(), AppFrames);
}

// After each frame: counts it, measures it (headless) and ends the run at the platform's frame
// limit.
void CountFrame() {
  ++AppFrames;
  const platform::Options& options = platform::CurrentOptions();
  if (options.headless) FrameTimes.FrameEnded(platform::HostMicroseconds());
  int limit = options.FrameLimit();
  if (limit > 0 && AppFrames >= limit) {
    ReportCutScript(options);
    AppTimer.Stop();
    App.ExitApplication(0);
  }
}

}  // namespace

IGameFactory& ProgramGameFactory() { return GameFactory; }

void InstallProgramServices() {
  CAppServices& services = AppServices();
  services.display = &AppDisplay;
  if (services.game == nullptr) services.game = &GameFactory;
  SetInputSource(&FrameworkInput());
  InstallInterface();
  InstallSound();
  InstallVideo();
}

void OnAppInit(Vexagen::CApplication& application) {
  App = application;
  AppFrames = 0;
  FrameTimes.Reset();
  const platform::Options& options = platform::CurrentOptions();
  if (options.headless && !options.quiet)
    std::fprintf(stderr, "INFO: headless run of %d frames\n", options.FrameLimit());
  InstallProgramServices();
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
