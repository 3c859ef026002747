#pragma once
// What the decor asks of the application shell and the sound manager, which live above it: the
// integer settings of the configuration file and the sound manager. The game sets the one
// provider at start-up; without one the decor reads the settings' defaults and has no sound.
#include <cstdint>

class ISoundMan;

class IDecorServices {
 public:
  virtual ~IDecorServices() = default;
  // An integer of the configuration file (never the registry); the default when it has none.
  virtual int GetProfileInt(const char* section, const char* key, int defaultValue) = 0;
  // The sound manager, or null.
  virtual ISoundMan* GetSoundMan() = 0;
};

// The provider (not owned); null takes it away.
void SetDecorServices(IDecorServices* services);
IDecorServices* GetDecorServices();

int DecorProfileInt(const char* section, const char* key, int defaultValue);
// The sound manager when its device is open, else null.
ISoundMan* DecorOpenSoundMan();
// True when a sound manager is there and its device is in hardware-3D mode; the decor script's
// sound keys then drop their "_E" form.
bool DecorHardwareSound();
