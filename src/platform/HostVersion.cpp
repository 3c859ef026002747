/*
 * Answers the game's version query from one process-wide setting under a mutex. The first query
 * fills it from the environment, or with the built-in default when the variable is missing or does
 * not parse; SetHostVersion replaces it and ResetHostVersion empties it, so that the next query
 * reads the environment again.
 */
#include "platform/HostVersion.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/Errors.h"
#include "platform/NoCase.h"

namespace platform {

namespace {
struct Version {
  bool readable = true;
  uint32_t platform = VER_PLATFORM_WIN32_NT, major = 5, minor = 0, build = 2195;
};
std::mutex mutex;
std::optional<Version> current;

std::optional<Version> Parse(const std::string& text) {
  if (EqualNoCase(text, "none")) return Version{false, 0, 0, 0, 0};
  char name[16] = {};
  unsigned major = 0, minor = 0, build = 0;
  // All four fields must be read: "9x 4.10.1998" gives major 4, minor 10, build 1998. The width 15
  // leaves room for the terminator in name.
  if (std::sscanf(text.c_str(), "%15s %u.%u.%u", name, &major, &minor, &build) != 4)
    return std::nullopt;
  Version v{true, 0, major, minor, build};
  if (EqualNoCase(name, "win32s")) v.platform = VER_PLATFORM_WIN32s;
  else if (EqualNoCase(name, "9x")) v.platform = VER_PLATFORM_WIN32_WINDOWS;
  else if (EqualNoCase(name, "nt")) v.platform = VER_PLATFORM_WIN32_NT;
  else {
    char* end = nullptr;
    unsigned long id = std::strtoul(name, &end, 10);
    if (!end || *end) return std::nullopt;
    v.platform = uint32_t(id);
  }
  return v;
}

Version Current() {
  std::lock_guard lock(mutex);
  if (!current) {
    current = Version{};
    if (const char* v = std::getenv("WENDRIK_HOST_VERSION"); v && *v)
      if (auto parsed = Parse(v)) current = parsed;
  }
  return *current;
}
}  // namespace

bool GetVersionEx(OsVersionInfo& info) {
  Version v = Current();
  if (info.size != 148 || !v.readable) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  info.majorVersion = v.major;
  info.minorVersion = v.minor;
  info.platformId = v.platform;
  // On 9x the build shares its word with major and minor: 4.10.1998 becomes 0x040A07CE, whose low
  // 16 bits are 1998.
  info.buildNumber = v.platform == VER_PLATFORM_WIN32_WINDOWS
                         ? (v.major << 24) | (v.minor << 16) | (v.build & 0xFFFF)
                         : v.build;
  info.servicePack[0] = 0;
  return true;
}

bool SetHostVersion(const std::string& text) {
  auto parsed = Parse(text);
  if (!parsed) return false;
  std::lock_guard lock(mutex);
  current = parsed;
  return true;
}

void ResetHostVersion() {
  std::lock_guard lock(mutex);
  current.reset();
}

}  // namespace platform
