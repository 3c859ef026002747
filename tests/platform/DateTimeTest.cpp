/*
 * Checks the path from a millisecond clock to calendar fields, then to local time and formatted
 * text. The clock, zone and formats are set through free functions and outlive a test, so the
 * fixture restores them after each one. Expected values are fixed, so results don't depend on the
 * host.
 */
#include <gtest/gtest.h>

#include "platform/DateTime.h"
#include "platform/Errors.h"

using namespace platform;

namespace {

class DateTimeTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetTimeSource(nullptr);
    UseHostTimeZone();
    SetDateTimeFormats("", "");
  }
};

TEST_F(DateTimeTest, SystemTimeComesFromTheInjectedClock) {
  struct Case {
    int64_t ms;
    // Fields run year, month, day of week (Sunday is 0), day, then the time; 3723004 ms is 1 h 2
    // min 3 s 4 ms.
    SystemTime t;
  } cases[] = {
      {0, {1970, 1, 4, 1, 0, 0, 0, 0}},
      {951782400000 + 3723004, {2000, 2, 2, 29, 1, 2, 3, 4}},  // a leap day, a Tuesday
      {1798761599000, {2026, 12, 4, 31, 23, 59, 59, 0}},
  };
  for (auto& c : cases) {
    SetTimeSource([&] { return c.ms; });
    SystemTime t = GetSystemTime();
    EXPECT_EQ(t.year, c.t.year);
    EXPECT_EQ(t.month, c.t.month);
    EXPECT_EQ(t.dayOfWeek, c.t.dayOfWeek) << c.ms;
    EXPECT_EQ(t.day, c.t.day);
    EXPECT_EQ(t.hour, c.t.hour);
    EXPECT_EQ(t.minute, c.t.minute);
    EXPECT_EQ(t.second, c.t.second);
    EXPECT_EQ(t.milliseconds, c.t.milliseconds);
  }
}

TEST_F(DateTimeTest, LocalTimeAndShortFormats) {
  // The offset is in minutes added to UTC: 23:30:05 plus 60 rolls over into the next year.
  SetTimeZoneOffset(60);
  SystemTime utc{2026, 12, 4, 31, 23, 30, 5, 0}, local;
  ASSERT_TRUE(SystemTimeToLocal(utc, local));
  char buffer[32];
  // The count includes the terminating zero, so eight characters give 9; a null buffer of size 0
  // only asks for that length.
  EXPECT_EQ(GetDateFormat(local, buffer, sizeof buffer), 9);
  EXPECT_STREQ(buffer, "01/01/27");
  EXPECT_EQ(GetTimeFormat(local, buffer, sizeof buffer), 9);
  EXPECT_STREQ(buffer, "00:30:05");
  EXPECT_EQ(GetDateFormat(local, nullptr, 0), 9);
  EXPECT_EQ(GetDateFormat(local, buffer, 8), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  SetTimeZoneOffset(-300);
  ASSERT_TRUE(SystemTimeToLocal(utc, local));
  EXPECT_EQ(local.hour, 18);
  EXPECT_EQ(local.day, 31);
  // 30 February must be refused, not carried into March.
  SystemTime bad{2026, 2, 0, 30, 0, 0, 0, 0};
  EXPECT_FALSE(SystemTimeToLocal(bad, local));
}

TEST_F(DateTimeTest, Pictures) {
  SystemTime t{2007, 3, 5, 9, 14, 5, 7, 0};
  // Case matters: MM is the month, mm the minutes. Quoted text is copied literally, so H'h'mm
  // gives 14h05.
  struct Case {
    const char* picture;
    const char* text;
  } cases[] = {
      {"dd/MM/yyyy", "09/03/2007"}, {"d/M/yy", "9/3/07"},     {"dddd d MMMM", "Friday 9 March"},
      {"ddd MMM", "Fri Mar"},       {"HH:mm:ss", "14:05:07"}, {"h:m:s tt", "2:5:7 PM"},
      {"'le' d", "le 9"},           {"H'h'mm", "14h05"}};
  for (auto& c : cases) EXPECT_EQ(FormatPicture(t, c.picture), c.text) << c.picture;
  SetDateTimeFormats("yyyy-MM-dd", "HH.mm");
  char buffer[32];
  GetDateFormat(t, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "2007-03-09");
  GetTimeFormat(t, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "14.05");
}

}  // namespace
