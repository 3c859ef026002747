/*
 * Folds Windows-1252 bytes one at a time to upper case and builds comparison, equality and
 * ordering on that single fold, so they agree on which names match.
 */
#include "platform/NoCase.h"

#include <cstdint>

namespace platform {

char FoldUpper(char c) {
  // Unsigned, since a signed char would put é (0xE9) at -23, outside the ranges below; here it
  // folds to 0xC9.
  auto b = uint8_t(c);
  if (b >= 'a' && b <= 'z') return char(b - 32);
  if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return char(b - 32);  // à..þ but not ÷
  switch (b) {
    case 0x9A: return char(0x8A);  // š
    case 0x9C: return char(0x8C);  // œ
    case 0x9E: return char(0x8E);  // ž
    case 0xFF: return char(0x9F);  // ÿ
    default: return c;
  }
}

int CompareNoCase(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    auto x = uint8_t(FoldUpper(a[i])), y = uint8_t(FoldUpper(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // After an equal prefix the shorter text comes first: "ab" against "ABC" gives -1.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

bool LessNoCaseStable(std::string_view a, std::string_view b) {
  int c = CompareNoCase(a, b);
  // "a" and "A" fold alike, so the raw bytes decide and put "A" first.
  return c != 0 ? c < 0 : a < b;
}

std::string ToUpperNoCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = FoldUpper(c);
  return out;
}

}  // namespace platform
