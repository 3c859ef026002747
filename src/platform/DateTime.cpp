/*
 * Turns a millisecond clock into calendar fields and those fields into text. GetSystemTime reads
 * the clock and splits the count; SystemTimeToLocal joins the fields again, adds the zone offset
 * and splits once more, so that day and year carry over. GetDateFormat and GetTimeFormat choose a
 * picture, let FormatPicture write it and copy the result to the caller's buffer. The clock, the
 * offset and the pictures live in one state behind a mutex that is not recursive.
 */
#include "platform/DateTime.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>

#include "platform/Errors.h"

namespace platform {

namespace {
struct State {
  std::mutex mutex;
  TimeSource source;
  std::optional<int> offset;
  // Also set by SetTimeZoneOffset and UseHostTimeZone, so that the environment variable cannot
  // override an explicit choice later.
  bool offsetFromEnvironmentRead = false;
  std::string date, time;
};
State& S() {
  static State s;
  return s;
}

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March: January and February belong to the year before as months 10 and
  // 11. A leap day is then the last day of its year and shifts no other month.
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  // (153 * month + 2) / 5 is the number of days before a month counted from March: 0 for March, 31
  // for April, 61 for May.
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // A 400-year era has 146097 days. For 1970-01-01 the era is 4 and doe is 135080, so 4 * 146097 +
  // 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

SystemTime FromMillis(int64_t ms) {
  // Rounds down for negative counts too, which keeps rest within 0..86399999. For -1 ms, days is
  // -1 and rest is 86399999, that is 23:59:59.999 on 1969-12-31.
  int64_t days = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
  int64_t rest = ms - days * 86400000;
  SystemTime t;
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  // Takes the leap days out of the day count before dividing by 365; the last term keeps the final
  // day of the era in year 399 instead of 400.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  t.day = int(doy - (153 * mp + 2) / 5 + 1);
  t.month = int(mp < 10 ? mp + 3 : mp - 9);
  t.year = int(yoe + era * 400 + (t.month <= 2));
  // days % 7 lies in -6..6, and adding 11 makes it positive before the second remainder. Day 0
  // gives 4, Thursday, and day -1 gives 3, Wednesday.
  t.dayOfWeek = int(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  t.hour = int(rest / 3600000);
  t.minute = int(rest / 60000 % 60);
  t.second = int(rest / 1000 % 60);
  t.milliseconds = int(rest % 1000);
  return t;
}

bool Valid(const SystemTime& t) {
  static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (t.year < 1601 || t.year > 30827 || t.month < 1 || t.month > 12 || t.day < 1) return false;
  bool leap = (t.year % 4 == 0 && t.year % 100 != 0) || t.year % 400 == 0;
  // The table has 29 for February, lowered to 28 outside leap years. The month was checked above,
  // so the index stays within the table.
  int max = t.month == 2 && !leap ? 28 : days[t.month - 1];
  return t.day <= max && t.hour >= 0 && t.hour < 24 && t.minute >= 0 && t.minute < 60 &&
         t.second >= 0 && t.second < 60 && t.milliseconds >= 0 && t.milliseconds < 1000;
}

int64_t ToMillis(const SystemTime& t) {
  return DaysFromCivil(t.year, t.month, t.day) * 86400000 + int64_t(t.hour) * 3600000 +
         int64_t(t.minute) * 60000 + int64_t(t.second) * 1000 + t.milliseconds;
}

// Offset in minutes of the zone at a UTC instant.
int OffsetAt(int64_t utcMillis) {
  State& s = S();
  {
    std::lock_guard lock(s.mutex);
    if (!s.offsetFromEnvironmentRead) {
      s.offsetFromEnvironmentRead = true;
      if (const char* v = std::getenv("WENDRIK_TZ_OFFSET"); v && *v && !s.offset)
        s.offset = std::atoi(v);
    }
    if (s.offset) return *s.offset;
  }
  // Reached only without a fixed offset, and after the lock is released. The host's answer depends
  // on the instant, so daylight saving is included; tm_gmtoff is in seconds.
  std::time_t seconds = std::time_t(utcMillis / 1000);
  std::tm local{};
  if (!::localtime_r(&seconds, &local)) return 0;
  return int(local.tm_gmtoff / 60);
}

// A picture set by the program wins over the environment, and the environment over the default.
// The result is a copy because the stored string may change once the lock is gone.
std::string Picture(bool date) {
  std::lock_guard lock(S().mutex);
  const std::string& set = date ? S().date : S().time;
  if (!set.empty()) return set;
  const char* v = std::getenv(date ? "WENDRIK_DATE_FORMAT" : "WENDRIK_TIME_FORMAT");
  if (v && *v) return v;
  // A two-digit year, as the short date of the systems the game was made for: the load and save
  // screens give the date a cell as wide as the time's (60 or 90 pixels).
  return date ? "dd/MM/yy" : "HH:mm:ss";
}

// The count includes the terminating zero: "05/03/24" needs 9. A size of 0 is a question, not an
// error, so it is answered before the buffer is looked at. A buffer that is too small is left
// untouched.
int CopyOut(const std::string& text, char* buffer, int size) {
  int needed = int(text.size()) + 1;
  if (size == 0) return needed;
  if (!buffer || size < needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, text.c_str(), size_t(needed));
  return needed;
}

const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                             "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"January",   "February", "March",    "April",
                               "May",       "June",     "July",     "August",
                               "September", "October",  "November", "December"};
}  // namespace

void SetTimeSource(TimeSource source) {
  std::lock_guard lock(S().mutex);
  S().source = std::move(source);
}

void SetTimeZoneOffset(int minutes) {
  std::lock_guard lock(S().mutex);
  S().offset = minutes;
  S().offsetFromEnvironmentRead = true;
}

void UseHostTimeZone() {
  std::lock_guard lock(S().mutex);
  S().offset.reset();
  // Without this, the next offset lookup could still take the fixed offset from the environment.
  S().offsetFromEnvironmentRead = true;
}

void SetDateTimeFormats(const std::string& shortDate, const std::string& time) {
  std::lock_guard lock(S().mutex);
  S().date = shortDate;
  S().time = time;
}

SystemTime GetSystemTime() {
  TimeSource source;
  {
    std::lock_guard lock(S().mutex);
    // The source is copied and then called outside the lock, so a source that itself uses these
    // functions does not deadlock.
    source = S().source;
  }
  int64_t ms = source ? source()
                      : std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
  return FromMillis(ms);
}

int64_t TimeSeconds() { return ToMillis(GetSystemTime()) / 1000; }

bool SystemTimeToLocal(const SystemTime& utc, SystemTime& local) {
  if (!Valid(utc)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  int64_t ms = ToMillis(utc);
  // The offset is added to the whole count, not to the hour: 23:30 UTC with an offset of 60
  // becomes 00:30 on the next day.
  local = FromMillis(ms + int64_t(OffsetAt(ms)) * 60000);
  return true;
}

// Walks the picture in runs of one repeated character, where the run length chooses the form:
// "d/MM" on 5 March gives "5/03". The caller must pass a month of 1..12 and a weekday of 0..6,
// since both index the name tables.
std::string FormatPicture(const SystemTime& t, const std::string& picture) {
  std::string out;
  auto two = [](int v) {
    std::string digits = std::to_string(v);
    if (v < 10) digits.insert(digits.begin(), '0');
    return digits;
  };
  for (size_t i = 0; i < picture.size();) {
    char c = picture[i];
    if (c == '\'') {
      size_t close = picture.find('\'', i + 1);
      // A quote that is never closed takes the rest of the picture as text; i then passes the end
      // and the loop stops.
      if (close == std::string::npos) close = picture.size();
      out += picture.substr(i + 1, close - i - 1);
      i = close + 1;
      continue;
    }
    size_t n = 1;
    while (i + n < picture.size() && picture[i + n] == c) ++n;
    // Hours 0 and 12 are both written as 12, and 13 as 1.
    int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    switch (c) {
      case 'd':
        out += n == 1   ? std::to_string(t.day)
               : n == 2 ? two(t.day)
               : n == 3 ? std::string(kDays[t.dayOfWeek], 3)
                        : kDays[t.dayOfWeek];
        break;
      case 'M':
        out += n == 1   ? std::to_string(t.month)
               : n == 2 ? two(t.month)
               : n == 3 ? std::string(kMonths[t.month - 1], 3)
                        : kMonths[t.month - 1];
        break;
      case 'y':
        // One or two letters give two digits, so 2005 is "05"; three or more give the full year.
        out += n <= 2 ? two(t.year % 100) : std::to_string(t.year);
        break;
      case 'H':
        out += n == 1 ? std::to_string(t.hour) : two(t.hour);
        break;
      case 'h':
        out += n == 1 ? std::to_string(hour12) : two(hour12);
        break;
      case 'm':
        out += n == 1 ? std::to_string(t.minute) : two(t.minute);
        break;
      case 's':
        out += n == 1 ? std::to_string(t.second) : two(t.second);
        break;
      case 't':
        out += n == 1 ? (t.hour < 12 ? "A" : "P") : (t.hour < 12 ? "AM" : "PM");
        break;
      default:
        // Any other character, such as a slash or a colon, is copied as often as it stands there.
        out.append(n, c);
    }
    i += n;
  }
  return out;
}

int GetDateFormat(const SystemTime& time, char* buffer, int size) {
  if (!Valid(time) || size < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return CopyOut(FormatPicture(time, Picture(true)), buffer, size);
}

int GetTimeFormat(const SystemTime& time, char* buffer, int size) {
  if (!Valid(time) || size < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return CopyOut(FormatPicture(time, Picture(false)), buffer, size);
}

}  // namespace platform
