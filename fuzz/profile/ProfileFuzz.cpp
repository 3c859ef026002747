// Profile files of any content: reads never overrun their buffers, and a written key reads back.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "FuzzDisk.h"
#include "platform/Profile.h"

// Stores the input as an ini file on the scratch drive C and reads it with a grid of sections,
// keys and buffer sizes. String reads must keep to their length limits, or the process aborts.
// Last, a key is written to the same file and read back.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string dir = FuzzDisk();
  {
    std::ofstream out(dir + "/f.ini", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  const char* file = "C:\\f.ini";
  char buffer[17];
  for (const char* section : {"Paths", "debug", ""}) {
    for (const char* key : {"Data", "x", ""}) {
      for (uint32_t n : {0u, 1u, 2u, 8u, 16u}) {
        std::memset(buffer, '#', sizeof buffer);
        uint32_t got = platform::GetPrivateProfileString(section, key, "def", buffer, n, file);
        // With n at most 16 in a 17-byte buffer, buffer[n] is a guard that must stay '#'. For n =
        // 8 the result may be at most 7, with the terminator at that index.
        if (n && (got >= n || buffer[got] != 0 || buffer[n] != '#')) std::abort();
      }
      platform::GetPrivateProfileInt(section, key, 3, file);
    }
    std::memset(buffer, '#', sizeof buffer);
    if (platform::GetPrivateProfileString(section, nullptr, "", buffer, 16, file) > 16u)
      std::abort();
  }
  if (!platform::WritePrivateProfileString("Fuzz", "Key", "value", file)) return 0;
  // The lower-case names must find the entry written as "Fuzz" and "Key".
  uint32_t got = platform::GetPrivateProfileString("fuzz", "key", "", buffer, sizeof buffer, file);
  if (got != 5 || std::strcmp(buffer, "value") != 0) std::abort();
  return 0;
}
