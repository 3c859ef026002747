#pragma once
// The system's date and time. The clock (milliseconds since 1970-01-01 UTC) and the time zone
// (minutes east of UTC) can be replaced, so tests are repeatable. By default the clock is the
// host's and the zone is the host's local zone, or a fixed offset given by WENDRIK_TZ_OFFSET
// (minutes, e.g. 60 or -300). The user's short date and time formats are pictures in the
// platform's notation (d dd M MM yy yyyy, H HH h hh m mm s ss tt, text in single quotes), by
// default "dd/MM/yy" and "HH:mm:ss", replaceable by WENDRIK_DATE_FORMAT and WENDRIK_TIME_FORMAT.
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

struct SystemTime {
  int year = 1970;
  int month = 1;      // 1..12
  int dayOfWeek = 4;  // 0 Sunday..6 Saturday
  int day = 1;        // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int milliseconds = 0;
};

using TimeSource = std::function<int64_t()>;  // milliseconds since 1970-01-01 UTC
void SetTimeSource(TimeSource source);        // empty: the host's clock
// Fixed offset in minutes east of UTC; UseHostTimeZone returns to the host's zone.
void SetTimeZoneOffset(int minutes);
void UseHostTimeZone();
// Empty pictures restore the defaults.
void SetDateTimeFormats(const std::string& shortDate, const std::string& time);

SystemTime GetSystemTime();  // UTC
// Whole seconds since 1970-01-01 UTC on the same clock (the C library's time()).
int64_t TimeSeconds();
// False when the fields are not a valid date and time.
bool SystemTimeToLocal(const SystemTime& utc, SystemTime& local);
// The time written with the short date / time picture; the count of characters written with the
// terminating zero, or 0 with ERROR_INSUFFICIENT_BUFFER when the buffer is too small (a size of 0
// gives the count needed).
int GetDateFormat(const SystemTime& time, char* buffer, int size);
int GetTimeFormat(const SystemTime& time, char* buffer, int size);
// The picture writer itself.
std::string FormatPicture(const SystemTime& time, const std::string& picture);

}  // namespace platform
