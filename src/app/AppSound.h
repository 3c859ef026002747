#pragma once
// The game's sound manager and its two stream channels as the shell's IAppSound, and the
// manager's sessions as the screens' sound system.
#include "app/AppServices.h"

namespace ui {
class ISoundSystem;
}

// The adapter over CSoundMan and CSndStream (the device opens on the program's window).
IAppSound& SoundManagerService();
// The screens' sounds in sessions of the sound manager.
ui::ISoundSystem& ScreenSoundService();
// Installs the sound manager as the shell's IAppSound and as the screens' sound system, unless a
// test installed its own.
void InstallSound();
// Copies the loaded [Sound] volumes and stereo inversion into the sound module's settings.
void ApplySoundSettings();
