/*
 * Converts text between Windows-1252 bytes, UTF-16 units and UTF-8. The string functions for the
 * narrow code page run the two single-character conversions, which share one 32-entry table, over
 * their input. UTF-8 output is built one code point at a time by a common helper, and Utf8ToUtf16
 * does the decoding itself. The string conversions report no errors: what cannot be mapped becomes
 * U+FFFD in Unicode output and the caller's replacement byte in narrow output.
 */
#include "platform/CodePage.h"

namespace platform {

namespace {

// 0x80..0x9F of Windows-1252; the undefined slots keep their own value.
constexpr char16_t kHigh[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

}  // namespace

char16_t Cp1252ToUnicode(uint8_t byte) {
  if (byte >= 0x80 && byte < 0xA0) return kHigh[byte - 0x80];
  return byte;
}

// Searches the table backwards, so U+20AC, found at index 0, gives 0x80. A unit in 0x80..0x9F has
// a byte only if the table holds it: 0x81 finds itself at index 1, while 0x80 gives -1.
int UnicodeToCp1252(char16_t unit) {
  if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) return unit;
  for (int i = 0; i < 32; ++i)
    if (kHigh[i] == unit) return 0x80 + i;
  return -1;
}

std::u16string NarrowToWide(std::string_view narrow) {
  std::u16string out;
  out.reserve(narrow.size());
  for (char c : narrow) out.push_back(Cp1252ToUnicode(uint8_t(c)));
  return out;
}

std::string WideToNarrow(std::u16string_view wide, char replacement) {
  std::string out;
  out.reserve(wide.size());
  for (char16_t u : wide) {
    int b = UnicodeToCp1252(u);
    // Units are looked up one by one, so a surrogate pair becomes two replacement bytes.
    out.push_back(b < 0 ? replacement : char(b));
  }
  return out;
}

namespace {

// Splits the code point into groups of six bits behind a lead byte that tells the length: U+20AC
// becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

}  // namespace

std::string Cp1252ToUtf8(std::string_view narrow) {
  std::string out;
  for (char c : narrow) AppendUtf8(out, Cp1252ToUnicode(uint8_t(c)));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view wide) {
  std::string out;
  for (size_t i = 0; i < wide.size(); ++i) {
    char32_t cp = wide[i];
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 &&
        wide[i + 1] < 0xE000) {
      // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The low half is then
      // skipped, or it would be taken for a lone surrogate on the next turn.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      // A surrogate without its partner has no UTF-8 form.
      cp = 0xFFFD;
    }
    AppendUtf8(out, cp);
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view s) {
  std::u16string out;
  size_t i = 0;
  while (i < s.size()) {
    uint8_t c = uint8_t(s[i]);
    char32_t cp;
    int extra;
    if (c < 0x80) { cp = c; extra = 0; }
    else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; extra = 1; }
    else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; extra = 2; }
    else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; extra = 3; }
    else { out.push_back(0xFFFD); ++i; continue; }
    // A cut or broken sequence gives one replacement for the lead and the continuations read.
    int k = 1;
    for (; k <= extra; ++k) {
      if (i + k >= s.size() || (uint8_t(s[i + k]) & 0xC0) != 0x80) break;
      cp = (cp << 6) | (uint8_t(s[i + k]) & 0x3F);
    }
    // k counts the bytes accepted so far, lead included. For E2 82 41 the loop stops at k = 2, so
    // one U+FFFD stands for E2 82 and 41 is read next as a character of its own.
    if (k <= extra) { out.push_back(0xFFFD); i += k; continue; }
    i += extra + 1;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(char16_t(0xD800 + (cp >> 10)));
      out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(char16_t(cp));
    }
  }
  return out;
}

}  // namespace platform
