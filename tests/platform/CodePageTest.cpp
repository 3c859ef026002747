/*
 * Checks the Windows-1252, UTF-8 and UTF-16 conversions in both directions, and the repeatability
 * of the random generator.
 */
#include <gtest/gtest.h>

#include "platform/CodePage.h"
#include "platform/Random.h"

TEST(CodePage, EveryByteRoundTrips) {
  for (int b = 0; b < 256; ++b) {
    char16_t u = platform::Cp1252ToUnicode(uint8_t(b));
    EXPECT_EQ(platform::UnicodeToCp1252(u), b) << "byte " << b;
  }
}

// 0x81 has no assigned character, so it maps to the code point of the same value, which keeps the
// round trip lossless.
TEST(CodePage, KnownMappings) {
  struct Row {
    uint8_t byte;
    char16_t unit;
  } rows[] = {{'A', u'A'}, {0x80, u'\u20AC'}, {0x92, u'\u2019'}, {0xE9, u'\u00E9'},
              {0x81, u'\u0081'}, {0x9F, u'\u0178'}, {0xFF, u'\u00FF'}};
  for (auto& r : rows) {
    EXPECT_EQ(platform::Cp1252ToUnicode(r.byte), r.unit);
    EXPECT_EQ(platform::UnicodeToCp1252(r.unit), r.byte);
  }
  // The result is wider than a byte so that -1 can mean "no such character"; WideToNarrow puts '?'
  // there instead.
  EXPECT_EQ(platform::UnicodeToCp1252(u'\u4E00'), -1);
  EXPECT_EQ(platform::WideToNarrow(u"a\u4E00b"), "a?b");
}

TEST(CodePage, Utf8Conversions) {
  // The literal is split because 'c' is a hex digit and would extend the \xC9 escape.
  EXPECT_EQ(platform::Cp1252ToUtf8("\xC9" "chec"), "\xC3\x89" "chec");
  EXPECT_EQ(platform::Utf8ToUtf16("\xC3\x89t\xE2\x82\xAC"), u"\u00C9t\u20AC");
  EXPECT_EQ(platform::Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(platform::Utf8ToUtf16("\xE2\x82"), u"\uFFFD");  // cut sequence
}

TEST(Random, MatchesTheCLibraryGenerator) {
  // Seed 1 (the default) gives the well-known first values of this generator.
  platform::Srand(1);
  int expected[] = {41, 18467, 6334, 26500, 19169};
  for (int e : expected) EXPECT_EQ(platform::Rand(), e);
  platform::Srand(1);
  EXPECT_EQ(platform::Rand(), 41);
}
