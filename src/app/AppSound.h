#pragma once
// The game's sound manager and its two stream channels as the shell's IAppSound.
#include "app/AppServices.h"

// The adapter over CSoundMan and CSndStream (the device opens on the program's window).
IAppSound& SoundManagerService();
// Installs the sound manager as the shell's IAppSound unless a test installed its own.
void InstallSound();
// Copies the loaded [Sound] volumes and stereo inversion into the sound module's settings.
void ApplySoundSettings();
