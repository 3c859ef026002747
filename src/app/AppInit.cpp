// The start of the program.
#include <string>

#include "app/App.h"
#include "app/AppServices.h"
#include "app/Config.h"
#include "common/Log.h"
#include "common/Saver.h"
#include "common/System.h"
#include "framework/Application.h"
#include "framework/Cpu.h"
#include "render/Display.h"
#include "world/ImageFile.h"

namespace {

// The name every copy of the game marks itself with, so a second copy can see the first.
const char kInstanceName[] = "_WENDRIK_";
const char kDisplayFailure[] = "Could not initialize display:\nApplication aborted...";

}  // namespace

bool CApp::Init(Vexagen::CApplication& application) {
  Trace("INFO: CPU = %s - %u MHz\n", Vexagen::CpuName(), Vexagen::CpuMHz());
  // A second copy ends quietly: the first one already shows the game.
  if (IsAlreadyRunning(kInstanceName)) application.ExitApplication(0);
  GetHostPlatform();
  InstallInputRouter(2.0f);
  AppTimer.tickCallback = Vexagen::CFunctionCallback<Vexagen::CTimer&>(CApp::Run);

  IAppSettings& settings = AppSettings();
  IAppDisplay* display = AppServices().display;
  std::string driver = settings.GetString("Display", "display drv", "display");
  if (display == nullptr || !EnumDisplayDrivers() ||
      !display->Open(driver.c_str(), settings.GetInt("Display", "Width", 640),
                     settings.GetInt("Display", "Height", 480),
                     settings.GetInt("Display", "FullScreen", 1) != 0, "Demo_Wendrik", 1, 0))
    FatalExit(1, "%s", kDisplayFailure);
  display->SetWindowIconBig();

  CSaver::SetVersion(4, 49);
  InstallSaveScreenshots();
  if (CConfig::InstallType == CConfig::INSTALL_CD || CConfig::InstallType == CConfig::INSTALL_DVD)
    SetupVoices();

  AppActive = 1;
  AppTimer.StartNow();
  return true;
}
