// Dialogue scripts on arbitrary files: loading (a malformed entry is a fatal error, which
// throws), then both lookups over every id from -1 to one past the largest.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "FuzzDisk.h"
#include "adventure/DialScript.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzzdisk::kMaxInput) return 0;  // longer texts only repeat what shorter ones show
  fuzzdisk::WriteBytes(fuzzdisk::Init("din_work") / "input.din", data, size);
  CDialScript script("input.din");
  try {
    if (!script.Load()) return 0;
  } catch (const std::domain_error&) {
    return 0;  // "Erreur de syntaxe."
  }
  for (int64_t next = -1; next <= int64_t(script.MaxId()) + 1 && next < 512; ++next) {
    const auto id = static_cast<int32_t>(next);
    uint8_t flag = 0;
    const char* voice = nullptr;
    const bool found = script.GetString(id, flag, voice);
    CStrn name;
    uint32_t colour = 1;
    if (script.GetEntry(id, flag, name, colour) != found) std::abort();
    if (found && colour != CDialScript::kHeroColour && colour != CDialScript::kOtherColour)
      std::abort();
    if (!found && (colour != 1 || !name.IsEmpty() || voice)) std::abort();
    if (found && voice && !(name == voice)) std::abort();
  }
  return 0;
}
