#pragma once
// The registry: a tree of keys (names compared without regard to case, the first spelling kept)
// holding typed values, kept in a text file that is rewritten after every change. The file is
// WENDRIK_REGISTRY, else registry.txt in the overlay folder (Path.h). Format, one item a line:
//     [HKEY_CURRENT_USER\software\Maker\Product]
//     "value name"=<type number>:<data bytes in hexadecimal>
// with '\' and '"' escaped by '\' in value names ("" names the key's default value). Lines that
// cannot be read are skipped.
#include <cstdint>
#include <string>

namespace platform {

// Value types, with their numeric values.
constexpr uint32_t REG_NONE = 0;
constexpr uint32_t REG_SZ = 1;
constexpr uint32_t REG_EXPAND_SZ = 2;
constexpr uint32_t REG_BINARY = 3;
constexpr uint32_t REG_DWORD = 4;
constexpr uint32_t REG_MULTI_SZ = 7;

// Access rights, with their numeric values.
constexpr uint32_t KEY_QUERY_VALUE = 0x0001;
constexpr uint32_t KEY_SET_VALUE = 0x0002;
constexpr uint32_t KEY_CREATE_SUB_KEY = 0x0004;
constexpr uint32_t KEY_READ = 0x20019;
constexpr uint32_t KEY_WRITE = 0x20006;
constexpr uint32_t KEY_ALL_ACCESS = 0xF003F;

// An open key; 0 is no key. The two roots are always open.
using RegKey = uint32_t;
constexpr RegKey HKEY_CURRENT_USER = 0x80000001u;
constexpr RegKey HKEY_LOCAL_MACHINE = 0x80000002u;

// The results are error codes (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND, ERROR_MORE_DATA,
// ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE, ERROR_KEY_DELETED).
uint32_t RegOpenKeyEx(RegKey parent, const char* subKey, uint32_t access, RegKey& result);
uint32_t RegCreateKeyEx(RegKey parent, const char* subKey, uint32_t access, RegKey& result,
                        bool* created = nullptr);
uint32_t RegCloseKey(RegKey key);
// data null: size receives the size of the value. A buffer smaller than the value gives
// ERROR_MORE_DATA, size receives the size needed and the buffer is left alone.
uint32_t RegQueryValueEx(RegKey key, const char* name, uint32_t* type, uint8_t* data,
                         uint32_t* size);
uint32_t RegSetValueEx(RegKey key, const char* name, uint32_t type, const uint8_t* data,
                       uint32_t size);
uint32_t RegDeleteValue(RegKey key, const char* name);
// Deletes a key with no sub keys.
uint32_t RegDeleteKey(RegKey parent, const char* subKey);

// Which file holds the registry; empty text restores the default. The tree is read again.
void SetRegistryFile(const std::string& hostPath);
std::string GetRegistryFile();

}  // namespace platform
