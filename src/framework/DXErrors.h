#pragma once
// Names of the DirectInput, DirectDraw and Direct3D result codes, for the messages of the
// exceptions that failing calls throw (RaiseDirectInputError, RaiseDirectDrawError).
#include <cstddef>
#include <cstdint>

namespace Vexagen {

struct DXErrorName {
  int32_t code;
  const char* name;
};

constexpr size_t kDirectInputErrorNameCount = 30;
constexpr size_t kDirectDrawErrorNameCount = 190;

// Scanned in order; where constants share a value, the last one names it.
extern const DXErrorName DirectInputErrorNames[kDirectInputErrorNameCount];
// DirectDraw and Direct3D codes; no two share a value.
extern const DXErrorName DirectDrawErrorNames[kDirectDrawErrorNameCount];

}  // namespace Vexagen
