// Registry files of any content: loading never fails hard, and a value written survives a reload.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "FuzzDisk.h"
#include "platform/Registry.h"

// Makes the input the registry's backing file, creates a key over whatever was loaded, and sets a
// value in it. The key is then closed and the same path set again, so the final query is answered
// from the reloaded file. The second lookup spells the names in another case and must still match.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = FuzzDisk() + "/registry.txt";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  using namespace platform;
  SetRegistryFile(path);
  RegKey key = 0;
  if (RegCreateKeyEx(HKEY_CURRENT_USER, "software\\M\\P", KEY_ALL_ACCESS, key)) std::abort();
  uint8_t buffer[8];
  uint32_t type = 0, n = sizeof buffer;
  // The result is ignored because the input decides whether this value exists.
  RegQueryValueEx(key, "user", &type, buffer, &n);
  const uint8_t value[4] = {1, 2, 3, 4};
  if (RegSetValueEx(key, "fuzz", REG_DWORD, value, 4)) std::abort();
  RegCloseKey(key);
  SetRegistryFile(path);
  if (RegOpenKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\m\\p", KEY_READ, key)) std::abort();
  // The size is both input and output, so the earlier query may have changed it.
  n = sizeof buffer;
  if (RegQueryValueEx(key, "FUZZ", &type, buffer, &n) || type != REG_DWORD || n != 4 ||
      std::memcmp(buffer, value, 4) != 0)
    std::abort();
  RegCloseKey(key);
  return 0;
}
