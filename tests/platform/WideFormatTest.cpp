/*
 * Compares the text FormatWideF builds from a UTF-16 printf-style format with the exact string
 * expected, row by row in one table. Two further tests cover what the table does not: a pointer
 * argument that must stay unwritten, and a width far too large to honour.
 */
#include <gtest/gtest.h>

#include "platform/WideFormat.h"

using platform::FormatWideF;

TEST(WideFormat, Conversions) {
  // A typed pointer, so that %s receives a null char16_t string and not a bare nullptr.
  const char16_t* nullWide = nullptr;
  struct Row {
    std::u16string got, want;
  } rows[] = {
      {FormatWideF(u"plain"), u"plain"},
      {FormatWideF(u"100%%"), u"100%"},
      {FormatWideF(u"%s", u"w\u00E9\u20AC"), u"w\u00E9\u20AC"},
      {FormatWideF(u"%S", "n\xE9\x80"), u"n\u00E9\u20AC"},
      {FormatWideF(u"%hs|%ls|%ws", "a", u"b", u"c"), u"a|b|c"},
      {FormatWideF(u"%c%C%hc%lc", u'\u00E9', 'x', '\xE9', u'y'), u"\u00E9x\u00E9y"},
      {FormatWideF(u"%s", nullWide), u"(null)"},
      {FormatWideF(u"[%5s][%-5s][%.2s]", u"ab", u"ab", u"abcd"), u"[   ab][ab   ][ab]"},
      {FormatWideF(u"[%*s][%-*S]", 4, u"a", 3, "b"), u"[   a][b  ]"},
      {FormatWideF(u"%d %i %u", -12, 34, 4000000000u), u"-12 34 4000000000"},
      {FormatWideF(u"%x %X %#x %o", 255, 255, 255, 8), u"ff FF 0xff 10"},
      {FormatWideF(u"%ld %lu %lld", -5L, 6UL, -7LL), u"-5 6 -7"},
      {FormatWideF(u"%I64d %I64u", -8LL, 9ULL), u"-8 9"},
      {FormatWideF(u"[%05d][%-4d][%+d][% d]", 42, 7, 3, 3), u"[00042][7   ][+3][ 3]"},
      {FormatWideF(u"[%*d][%.*d]", -4, 1, 3, 2), u"[1   ][002]"},
      {FormatWideF(u"%f %.2f %8.3f", 1.5, 2.345, -3.0), u"1.500000 2.35   -3.000"},
      {FormatWideF(u"%g %g %e", 0.0001, 1e20, 12.5), u"0.0001 1e+20 1.250000e+01"},
      {FormatWideF(u"%hd %hu", 70000, 70000), u"4464 4464"},
      {FormatWideF(u"end %"), u"end %"},
      {FormatWideF(u"%y"), u"%y"},
  };
  // In the %hd row 70000 is cut to 16 bits: 70000 - 65536 = 4464.
  for (auto& r : rows) EXPECT_EQ(r.got, r.want);
}

TEST(WideFormat, PercentNWritesNothing) {
  int n = 123;
  EXPECT_EQ(FormatWideF(u"ab%ncd", &n), u"abcd");
  EXPECT_EQ(n, 123);
}

TEST(WideFormat, HugeWidthIsBounded) {
  std::u16string s = FormatWideF(u"%999999999d", 1);
  EXPECT_LE(s.size(), 65536u);
  // The number stays at the end, after the padding, when the width is cut.
  EXPECT_EQ(s.back(), u'1');
}
