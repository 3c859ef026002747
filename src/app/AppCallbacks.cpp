#include "app/AppCallbacks.h"

#include <cstdio>
#include <string>

#include "common/Log.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/Options.h"

Vexagen::CTimer AppTimer;
int AppFrames = 0;

namespace {

// The shell's application object, kept for ExitApplication.
Vexagen::CApplication App;

// One pass of the scheduler is one frame.
void AppTick(Vexagen::CTimer&) {
  ++AppFrames;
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
  const platform::Options& options = platform::CurrentOptions();
  if (options.headless)
    std::fprintf(stderr, "INFO: headless run of %d frames\n", options.FrameLimit());
  AppTimer.tickCallback = Vexagen::CFunctionCallback<Vexagen::CTimer&>(AppTick);
  AppTimer.StartNow();
}

void OnAppExit(Vexagen::CApplication&) {
  if (platform::CurrentOptions().headless)
    std::fprintf(stderr, "INFO: run ended after %d frames\n", AppFrames);
}

void OnAppException(const std::exception& exception) {
  Trace("Exception : %s\n", exception.what());
  std::string message = std::string("Run-Time Exception:\n\n") + exception.what();
  platform::ShowMessageBox(platform::NarrowToWide(message), u"Error", platform::BoxIcon::Error,
                           platform::BoxButtons::Ok);
}

CApplicationCallbacks::CApplicationCallbacks() {
  Vexagen::SetInitCallback(Vexagen::CFunctionCallback<Vexagen::CApplication&>(OnAppInit));
  Vexagen::SetExitCallback(Vexagen::CFunctionCallback<Vexagen::CApplication&>(OnAppExit));
  Vexagen::SetExceptionCallback(Vexagen::CFunctionCallback<const std::exception&>(OnAppException));
}

CApplicationCallbacks ApplicationCallbacks;
