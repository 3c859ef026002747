#include "app/AppCallbacks.h"

#include <cstdio>
#include <string>

#include "common/Log.h"
#include "framework/DisplayDriver.h"
#include "framework/Exceptions.h"
#include "framework/Window.h"
#include "image/PixelFormat.h"
#include "platform/CodePage.h"
#include "platform/MessageBox.h"
#include "platform/Options.h"

Vexagen::CTimer AppTimer;
int AppFrames = 0;

namespace {

// The shell's application object, kept for ExitApplication.
Vexagen::CApplication App;

// The one window, until the renderer's display set-up exists: 640 x 480, full screen with
// Direct3D when the machine has the hardware device, else full screen without it.
Vexagen::CDirectDrawWindow AppWindow;

void OpenAppDisplay() {
  bool direct3D = SelectDisplayDriver3D("display", "Direct3D HAL");
  if (!direct3D && Vexagen::CDirectDraw::CurrentDriver() == nullptr &&
      !SelectDisplayDriver("display"))
    throw Vexagen::CException("No display driver named display");
  AppWindow.Open(640, 480, CPixelFormat(PFID_R5G5B5), direct3D ? 3 : 1,
                 direct3D ? CPixelFormat(PFID_D16) : CPixelFormat(), "Wendrik");
}

// A plain frame whose red level follows the frame number, so a screenshot shows which frame it
// is: red = 40 x frame (modulo 256), green 128, blue 64.
void DrawAppFrame() {
  if (!AppWindow.IsReady()) return;
  uint32_t red = uint32_t(AppFrames * 40) & 0xFF;
  AppWindow.Clear(red << 16 | 0x80 << 8 | 0x40, false);
  AppWindow.Flip();
}

// One pass of the scheduler is one frame.
void AppTick(Vexagen::CTimer&) {
  ++AppFrames;
  DrawAppFrame();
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
  OpenAppDisplay();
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
