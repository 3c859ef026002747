// Fuzz target of the decor script: each input is a "Q%03u.sdc" that the reader loads; then every
// look-up runs over the sections, blocks and keys it made, in both sound modes. A refusal, or the
// fatal syntax and parity errors (std::domain_error), is a clean outcome; a crash, a hang or a
// read past a value list is not.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "DecorFuzzSupport.h"
#include "decor/ScriptDec.h"

namespace {

void LookUps(const CScriptDec& script) {
  ParseValue values[12];
  for (int32_t kind : {CScriptDec::SECTION_IN, CScriptDec::SECTION_ZINTER}) {
    for (int32_t id = 0; id < 4; ++id) {
      const CScriptDec::CSection* section = script.FindSection(kind, id);
      for (int32_t blockKind : {CScriptDec::BLOCK_DEF, CScriptDec::BLOCK_MOD}) {
        for (int32_t n = -1; n < 3; ++n) {
          const CScriptDec::CBlock* block = CScriptDec::FindBlock(section, blockKind, n);
          for (int32_t key = 0; key < CScriptDec::KEY_COUNT; ++key) {
            for (int32_t entry : {-1, 0, 1, 7}) {
              if (const CParseKey* line = CScriptDec::GetEntry(block, key, entry))
                for (int32_t i = 0; i < line->GetCount(); ++i) (void)line->GetValue(i);
            }
            int32_t count = 0, width = 0;
            if (script.GetKeyCount(kind, id, blockKind, n, key, count, width))
              for (int32_t i = 0; i <= count; ++i)
                script.GetKeyValues(kind, id, blockKind, n, key, i, values, 12);
          }
          int32_t count = 0, width = 0;
          uint32_t a = 0, b = 0;
          script.GetBoxSoundCount(kind, id, blockKind, n, count, width);
          script.GetBoxSound(kind, id, blockKind, n, 0, values, 12);
          script.GetDistSoundCount(kind, id, blockKind, n, count, width);
          script.GetDistSound(kind, id, blockKind, n, 0, values, 12);
          script.GetSoundDistances(kind, id, blockKind, n, a, b);
          script.GetRolloff(kind, id, blockKind, n, a);
          script.GetDoorsAngle(kind, id, blockKind, n, a);
        }
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static decorfuzz::Services services;
  static const std::filesystem::path& folder = decorfuzz::SetUpDrive("decorscript_drive");
  SetDecorServices(&services);
  decorfuzz::WriteFile(folder / "Q001.sdc", data, size);
  CScriptDec script("Q001.sdc");
  try {
    if (!script.Load()) return 0;
  } catch (const std::domain_error&) {
    return 0;
  }
  for (auto mode : {ISoundMan::kHardware3D, ISoundMan::kEmulated3D}) {
    services.mode = mode;
    LookUps(script);
  }
  return 0;
}
