// Drive tables of any content: parsed or refused with a message, never more.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Drives.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<platform::Drive> drives;
  std::string error;
  bool ok = platform::ParseDriveTable(std::string(reinterpret_cast<const char*>(data), size),
                                      drives, error);
  if (!ok && error.empty()) std::abort();
  for (auto& d : drives)
    if (d.letter < 'A' || d.letter > 'Z') std::abort();
  return 0;
}
