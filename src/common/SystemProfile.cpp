// Profile files and the registry.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/Log.h"
#include "common/System.h"
#include "platform/Errors.h"
#include "platform/Profile.h"

using namespace platform;

namespace {

// Copies a text cut to size - 1 characters, always with its zero.
void CopyCut(char* buffer, uint32_t size, const char* text) {
  // With size 0 there is no room even for the zero, and size - 1 would wrap to a huge bound. With
  // size 4, "abcdef" becomes "abc".
  if (!size) return;
  size_t n = std::min<size_t>(std::strlen(text), size - 1);
  std::memcpy(buffer, text, n);
  buffer[n] = 0;
}

// Opens (creating) software\<company>\<product>[\<sub key>] below the current user; closes every
// intermediate key.
RegKey OpenApp(const char* company, const char* product, const char* subKey) {
  // The same rights serve at each level: the next key down has to be created, and the callers read
  // and set values in the last one.
  const uint32_t access = KEY_READ | KEY_CREATE_SUB_KEY | KEY_SET_VALUE;
  RegKey software = 0, companyKey = 0, productKey = 0;
  // A nonzero result is an error code. Since keys are created on the way, even a read through
  // RegReadInt or RegReadString can leave new keys in the registry.
  if (RegCreateKeyEx(HKEY_CURRENT_USER, "software", access, software)) return 0;
  uint32_t e = RegCreateKeyEx(software, company, access, companyKey);
  RegCloseKey(software);
  if (e) return 0;
  e = RegCreateKeyEx(companyKey, product, access, productKey);
  RegCloseKey(companyKey);
  if (e) return 0;
  // Without a sub key the product key itself is returned, still open. The caller must close
  // whichever key it receives.
  if (!subKey || !*subKey) return productKey;
  RegKey sub = 0;
  e = RegCreateKeyEx(productKey, subKey, access, sub);
  RegCloseKey(productKey);
  return e ? 0 : sub;
}

}  // namespace

int IniReadInt(const char* file, const char* section, const char* key, int defaultValue) {
  VX_ASSERT(file && section && key);
  return int(GetPrivateProfileInt(section, key, defaultValue, file));
}

bool IniReadString(const char* file, const char* section, const char* key, char* buffer,
                   uint32_t size, const char* defaultText) {
  VX_ASSERT(file && section && key && buffer);
  if (!defaultText) defaultText = "";
  // The count returned excludes the zero and is size - 1 when the value is cut. With size 8, a
  // value of exactly 7 characters is therefore refused just like a longer one.
  uint32_t n = GetPrivateProfileString(section, key, defaultText, buffer, size, file);
  if (n + 1 == size) {
    // The value filled the buffer: it may have been cut, so the default stands in. The default
    // gets the same bound as the value.
    CopyCut(buffer, size, defaultText);
    return false;
  }
  return true;
}

bool IniWriteInt(const char* file, const char* section, const char* key, int value) {
  VX_ASSERT(file && section && key);
  // The longest 32-bit value, -2147483648, takes 11 characters and a zero, so 16 bytes are enough.
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return WritePrivateProfileString(section, key, text, file);
}

bool IniWriteString(const char* file, const char* section, const char* key, const char* text) {
  VX_ASSERT(file && section && key && text);
  VX_ASSERT(std::strlen(file) <= 4094);
  // Tested again after the assertion, so an overlong path returns false where the assertion
  // doesn't stop the program.
  if (std::strlen(file) > 4094) return false;
  return WritePrivateProfileString(section, key, text, file);
}

RegKey RegOpenAppKey(const char* company, const char* product) {
  VX_ASSERT(company && product);
  return OpenApp(company, product, nullptr);
}

RegKey RegOpenAppSubKey(const char* company, const char* product, const char* subKey) {
  VX_ASSERT(company && product);
  return OpenApp(company, product, subKey);
}

int RegReadInt(const char* company, const char* product, const char* subKey, const char* name,
               int defaultValue) {
  VX_ASSERT(company && product);
  RegKey key = OpenApp(company, product, subKey);
  if (!key) return defaultValue;
  uint32_t type = 0, size = 4;
  uint8_t data[4];
  uint32_t e = RegQueryValueEx(key, name, &type, data, &size);
  RegCloseKey(key);
  // A value of another type or width counts as absent: a number stored as text gives the default
  // and isn't converted.
  if (e || type != REG_DWORD || size != 4) return defaultValue;
  int32_t value;
  std::memcpy(&value, data, 4);
  return value;
}

bool RegReadString(const char* company, const char* product, const char* subKey, const char* name,
                   char* buffer, uint32_t size, const char* defaultText) {
  VX_ASSERT(company && product && buffer);
  if (!defaultText) defaultText = "";
  RegKey key = OpenApp(company, product, subKey);
  if (!key) {
    CopyCut(buffer, size, defaultText);
    return false;
  }
  uint32_t type = 0, needed = 0;
  // The first query passes no buffer and only learns the type and length; the second fetches the
  // bytes. The extra zeroed byte ends the text even when the stored value has no zero.
  uint32_t e = RegQueryValueEx(key, name, &type, nullptr, &needed);
  std::vector<uint8_t> data(needed + 1, 0);
  if (!e) e = RegQueryValueEx(key, name, &type, data.data(), &needed);
  RegCloseKey(key);
  if (e || type != REG_SZ) {
    CopyCut(buffer, size, defaultText);
    return false;
  }
  // The stored text may or may not carry its zero; it fits when it and a zero do.
  const char* text = reinterpret_cast<const char*>(data.data());
  CopyCut(buffer, size, text);
  // A cut text stays in the buffer and is reported by false, whereas the failures above put the
  // default there. With size 4, "abc" stored with its zero needs 4 bytes and fits; "abcd" leaves
  // "abc" and gives false.
  return size > 0 && std::strlen(text) < size && needed <= size;
}

bool RegWriteInt(const char* company, const char* product, const char* subKey, const char* name,
                 int value) {
  VX_ASSERT(company && product);
  RegKey key = OpenApp(company, product, subKey);
  if (!key) return false;
  uint8_t data[4];
  std::memcpy(data, &value, 4);
  uint32_t e = RegSetValueEx(key, name, REG_DWORD, data, 4);
  RegCloseKey(key);
  return e == ERROR_SUCCESS;
}

bool RegWriteString(const char* company, const char* product, const char* subKey,
                    const char* name, const char* text) {
  VX_ASSERT(company && product && name);
  RegKey key = OpenApp(company, product, subKey);
  if (!key) return false;
  // A null text removes the value instead of storing one. The stored length counts the zero, so
  // "abc" is written as 4 bytes.
  uint32_t e = text ? RegSetValueEx(key, name, REG_SZ, reinterpret_cast<const uint8_t*>(text),
                                    uint32_t(std::strlen(text) + 1))
                    : RegDeleteValue(key, name);
  RegCloseKey(key);
  return e == ERROR_SUCCESS;
}

bool RegGetAppPath(const char* exeName, char* buffer, uint32_t size) {
  VX_ASSERT(exeName && buffer);
  std::string path = std::string("software\\Microsoft\\windows\\CurrentVersion\\App Paths\\") + exeName;
  if (path.size() > 255 || size == 0) return false;  // the key path is built in 256 characters
  RegKey key = 0;
  // This key is opened without being created, so a program that isn't registered gives false and
  // leaves no trace.
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ, key)) return false;
  uint32_t type = 0, got = size;
  uint32_t e = RegQueryValueEx(key, "Path", &type, reinterpret_cast<uint8_t*>(buffer), &got);
  RegCloseKey(key);
  if (e || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
  // A value that fills the buffer without its zero would leave the text open: refuse it.
  if (got == 0 || (buffer[got - 1] != 0 && got == size)) {
    buffer[0] = 0;
    return false;
  }
  // The zero goes right after the last character: a 4-character path stored without its zero has
  // got 4, stored with it got 5, and both write index 4. The check above keeps the index below
  // size.
  buffer[got - 1 + (buffer[got - 1] != 0)] = 0;
  return true;
}
