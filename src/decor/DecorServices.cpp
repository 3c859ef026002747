/*
 * Keeps one provider pointer that the queries read afresh, so a change of provider counts from the
 * next call.
 */
#include "decor/DecorServices.h"

#include "world/EntitySound.h"

namespace {
IDecorServices* services = nullptr;
}  // namespace

void SetDecorServices(IDecorServices* provider) { services = provider; }
IDecorServices* GetDecorServices() { return services; }

int DecorProfileInt(const char* section, const char* key, int defaultValue) {
  return services ? services->GetProfileInt(section, key, defaultValue) : defaultValue;
}

ISoundMan* DecorOpenSoundMan() {
  ISoundMan* man = services ? services->GetSoundMan() : nullptr;
  return man && man->IsDeviceOpen() ? man : nullptr;
}

bool DecorHardwareSound() {
  ISoundMan* man = services ? services->GetSoundMan() : nullptr;
  // Looks at the mode alone, so it can answer true while DecorOpenSoundMan gives null.
  return man && man->GetMode() == ISoundMan::kHardware3D;
}
