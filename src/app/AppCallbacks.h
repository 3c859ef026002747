#pragma once
// The application's three functions, installed into the framework's slots by the static object
// ApplicationCallbacks before the entry runs.
#include <exception>

#include "framework/Application.h"
#include "framework/Timer.h"

// First forms until the application shell exists: init starts AppTimer, whose tick counts the
// frames and ends the run at the platform's frame limit.
void OnAppInit(Vexagen::CApplication& application);
void OnAppExit(Vexagen::CApplication& application);
// Traces "Exception : <text>" and shows the run-time exception box.
void OnAppException(const std::exception& exception);

// The application timer: one tick per scheduler pass.
extern Vexagen::CTimer AppTimer;
// Frames run by AppTimer since OnAppInit.
extern int AppFrames;

struct CApplicationCallbacks {
  CApplicationCallbacks();
};
extern CApplicationCallbacks ApplicationCallbacks;
