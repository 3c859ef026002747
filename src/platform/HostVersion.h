#pragma once
// The version of the system the game believes it runs on. By default Windows 2000 (NT 5.0.2195);
// WENDRIK_HOST_VERSION or SetHostVersion choose another: "<platform> <major>.<minor>.<build>"
// with platform win32s, 9x or nt (or a platform number), or "none" for a version that cannot be
// read.
#include <cstdint>
#include <string>

namespace platform {

// Platform ids, with their numeric values.
constexpr uint32_t VER_PLATFORM_WIN32s = 0;
constexpr uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr uint32_t VER_PLATFORM_WIN32_NT = 2;

struct OsVersionInfo {
  uint32_t size = 148;  // the record's size, checked as the platform does
  uint32_t majorVersion = 0;
  uint32_t minorVersion = 0;
  uint32_t buildNumber = 0;  // on 9x the high word repeats major and minor
  uint32_t platformId = 0;
  char servicePack[128] = {};
};

// False (ERROR_INVALID_PARAMETER) when size is not 148 or the version is set unreadable.
bool GetVersionEx(OsVersionInfo& info);

// False when the text cannot be read; the version is then unchanged.
bool SetHostVersion(const std::string& text);
void ResetHostVersion();  // the default, or WENDRIK_HOST_VERSION when set

}  // namespace platform
