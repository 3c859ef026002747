#pragma once
// The interface toolkit's side of the shell: the task lookups, the task system and the "Mouse"
// task the screens use, and the interface manager as the shell's IGestionInt.
#include "app/AppServices.h"

// Installs the interface shell and, unless a test installed its own, the interface manager as
// the shell's IGestionInt. Start-up then starts the manager once the display is open.
void InstallInterface();
// The adapter of CGestionInt (the sprite sets' pixel format follows the display's).
IGestionInt& InterfaceManagerService();
