// Date and time, the single-instance marker, the window icon and the host platform.
#include "common/Log.h"
#include "common/System.h"
#include "platform/DateTime.h"
#include "platform/HostVersion.h"
#include "platform/Instance.h"
#include "platform/WindowIcon.h"

using namespace platform;

namespace {

// Both variables describe the process's single marker: the flag records that it was asked for,
// even if creation failed, and a zero marker means there is nothing to close.
bool instanceAsked = false;
int instanceMarker = 0;

constexpr int kGameIconResource = 102;

bool FormatLocal(bool date, int dayOfWeek, int day, int month, int year, int hour, int minute,
                 int second, char* buffer, int size) {
  // SystemTime takes year, month, day of week, then day, unlike the parameter order here; the
  // final 0 is the milliseconds, which the callers don't supply.
  SystemTime utc{year, month, dayOfWeek, day, hour, minute, second, 0}, local;
  if (!SystemTimeToLocal(utc, local)) return false;
  int n = date ? GetDateFormat(local, buffer, size) : GetTimeFormat(local, buffer, size);
  return n != 0;
}

}  // namespace

void GetUtcTime(int& dayOfWeek, int& day, int& month, int& year, int& hour, int& minute,
                int& second) {
  // One reading of the clock fills all the fields, so they belong to the same instant; separate
  // readings could straddle midnight and mix two days.
  SystemTime t = GetSystemTime();
  dayOfWeek = t.dayOfWeek;
  day = t.day;
  month = t.month;
  year = t.year;
  hour = t.hour;
  minute = t.minute;
  second = t.second;
}

bool FormatLocalDate(int dayOfWeek, int day, int month, int year, int hour, int minute, int second,
                     char* buffer, int size) {
  VX_ASSERT(buffer);
  return FormatLocal(true, dayOfWeek, day, month, year, hour, minute, second, buffer, size);
}

bool FormatLocalTime(int dayOfWeek, int day, int month, int year, int hour, int minute, int second,
                     char* buffer, int size) {
  VX_ASSERT(buffer);
  return FormatLocal(false, dayOfWeek, day, month, year, hour, minute, second, buffer, size);
}

bool IsAlreadyRunning(const char* name) {
  VX_ASSERT(name);
  VX_ASSERT_MSG(!instanceAsked, "IsAlreadyRunning called twice");
  instanceAsked = true;
  bool existed = false;
  // The marker is kept, even when it already existed, until ReleaseInstanceMarker closes it. A
  // failed creation gives zero and is reported as not running.
  instanceMarker = CreateInstanceMarker(name, existed);
  return instanceMarker != 0 && existed;
}

void ReleaseInstanceMarker() {
  if (instanceMarker) CloseInstanceMarker(instanceMarker);
  instanceMarker = 0;
  // Released, the marker may be asked for again (a shell started anew in the same process).
  instanceAsked = false;
}

bool SetWindowIconBig(const void* /*instance*/, const void* window) {
  // The message gives back the previous icon, so its value says nothing about success: the
  // icon is set when the window and the resource exist.
  return SetWindowIcon(window, true, kGameIconResource) >= 0;
}

// The codes are labels, not a scale: Windows 2000 gives 5 while the older NT gives 6, so compare
// them for equality. 0 means an unknown platform or a failed query.
int GetHostPlatform() {
  OsVersionInfo info;
  if (!GetVersionEx(info)) {
    Trace("** WARNING: impossible de d\xE9terminer la version de la plateforme h\xF4te...\n");
    return 0;
  }
  unsigned major = info.majorVersion, minor = info.minorVersion, build = info.buildNumber;
  switch (info.platformId) {
    case VER_PLATFORM_WIN32s:
      Trace("** WARNING: plateforme h\xF4te = Win32s (%u.%u.%u)\n", major, minor, build);
      return 1;
    case VER_PLATFORM_WIN32_WINDOWS:
      // Version 4.10 stops here, while 4.0 goes on to the build test that tells the two Windows 95
      // releases apart.
      if (major > 4 || (major == 4 && minor != 0)) {
        Trace("INFO: plateforme h\xF4te = Windows 98+ (%u.%u.%u)\n", major, minor, build);
        return 4;
      }
      // On this family the high word of the build number repeats the version, so it is masked off:
      // 0x04000457 leaves 1111 and gives 3, 0x040003B6 leaves 950 and gives 2. Unmasked, both
      // would exceed 1000.
      if ((build & 0xFFFF) > 1000) {
        Trace("INFO: plateforme h\xF4te = Windows 95 OS/R2 (%u.%u.%u)\n", major, minor, build);
        return 3;
      }
      Trace("INFO: plateforme h\xF4te = Windows 95 OS/R1 (%u.%u.%u)\n", major, minor, build);
      return 2;
    case VER_PLATFORM_WIN32_NT:
      if (major > 4) {
        Trace("INFO: plateforme h\xF4te = Windows 2000 (%u.%u.%u)\n", major, minor, build);
        return 5;
      }
      Trace("** WARNING: plateforme h\xF4te = Windows NT (%u.%u.%u)\n", major, minor, build);
      return 6;
    default:
      Trace("** WARNING: impossible de d\xE9terminer la version de la plateforme h\xF4te...\n");
      return 0;
  }
}
