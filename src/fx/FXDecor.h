#pragma once
// What the effects ask of the decor manager: the current module and a module's sound distances.
#include <cstdint>

class IFXDecor {
 public:
  virtual ~IFXDecor() = default;
  // True and the current module of the current place; false (module untouched) when none.
  virtual bool CurrentModule(int32_t& module) = 0;
  // True and the module's minimum and maximum sound distances; false when it has none.
  virtual bool ModuleSoundDistances(float& minimum, float& maximum, int32_t module) = 0;
};
