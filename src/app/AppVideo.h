#pragma once
// The program's video player: CBink on the program's display.
#include "app/AppServices.h"

// The player the shell uses (CBink over the display set-up).
IAppVideo& VideoPlayerService();
// Installs it unless a test installed another.
void InstallVideo();
