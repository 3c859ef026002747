// The scene-database loader against arbitrary bytes. A file it accepts must also survive the
// dump: its text builds a file that loads to the same tables.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DbText.h"
#include "framework/Exceptions.h"
#include "geometry3d/DbFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CDbFile db;
  try {
    db.Read(data, size);
  } catch (const Vexagen::CException&) {
    return 0;
  }
  const std::string text = dbtool::DumpDb(db);
  const std::string bytes = dbtool::WriteDb(dbtool::ParseDbText(text));
  CDbFile again;
  again.Read(bytes.data(), bytes.size());
  if (dbtool::DumpDb(again) != text) {
    std::fputs("dump of a loaded file does not load back the same\n", stderr);
    std::abort();
  }
  return 0;
}
