#pragma once
// The application's three functions, installed into the framework's slots by the static object
// ApplicationCallbacks before the entry runs.
#include <exception>

#include "app/App.h"
#include "framework/Application.h"
#include "framework/Timer.h"

// First forms until the full start-up exists: init opens the display, installs the input router,
// makes CApp::Run the tick of AppTimer and starts it; the run ends at the platform's frame
// limit. Exit releases the tasks.
void OnAppInit(Vexagen::CApplication& application);
void OnAppExit(Vexagen::CApplication& application);
// Traces "Exception : <text>" and shows the run-time exception box.
void OnAppException(const std::exception& exception);

// The program's services, each unless a test installed its own: the display, the game factory
// (the game task over the real engines), the framework's input, the interface manager, the sound
// manager and the video player.
void InstallProgramServices();
IGameFactory& ProgramGameFactory();

// Frames run (main loop and modal loops) since OnAppInit.
extern int AppFrames;

struct CApplicationCallbacks {
  CApplicationCallbacks();
};
extern CApplicationCallbacks ApplicationCallbacks;
