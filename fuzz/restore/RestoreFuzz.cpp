// The save-archive reader on arbitrary archives: opening (header and "Int" checks), then walking
// every section the way the engines do: keys, objects and their nested objects, blocks skipped.
#include <cstdint>
#include <cstdlib>

#include "FuzzDisk.h"
#include "common/Restore.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void Values(const CStrn& text) {
  for (const char* format : {"u", "dd", "bbb", "s", "sus", "xuxd"}) {
    ParseValue values[4] = {};
    int32_t count = -1;
    CRestore::ParseValues(text, format, values, count);
    Check(count >= 0 && count <= 4);
    CRestore::FreeValues(values, format);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > fuzzdisk::kMaxInput) return 0;  // longer texts only repeat what shorter ones show
  fuzzdisk::WriteBytes(fuzzdisk::Init("restore_work") / "SAVES" / "USER01" / "G01c.SAV", data,
                       size);
  if (!CRestore::Open("SAVES\\", 1, 1, false)) {
    Check(!CRestore::IsOpen());
    return 0;
  }
  for (const char* section : {"HEAD", "Int", "GEngine", "Objs"}) {
    CStrn key, value, className;
    bool end = false;
    if (CRestore::FindSection(section, false)) {
      for (int i = 0; i < 10000 && CRestore::NextKey(key, value, end); ++i)
        if (!end) Values(value);
    }
    if (!CRestore::FindSection(section, true) && !CRestore::FindSection(section, false)) continue;
    uint32_t id = 0;
    for (int i = 0; i < 10000 && CRestore::NextObject(i % 2 == 0, className, id); ++i) {
      ParseValue values[3] = {};
      int32_t count = 0;
      CRestore::ReadKey("Pos", "ddd", values, count);
      CRestore::PushPosition();
      if (CRestore::NextObject(false, className, id)) CRestore::SkipBlock();
      CRestore::PopPosition();
      CRestore::SkipBlock();
    }
  }
  CRestore::Close();
  return 0;
}
