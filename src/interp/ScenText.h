#pragma once
// Character classes of the script reader. They follow the default C locale on the narrow code
// page: bytes 0x80 to 0xFF are neither letters nor white space.
#include <cstdint>

namespace scentext {

inline bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
inline bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline bool IsIdent(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }
inline char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The text from its first character that is not white space.
inline const char* SkipBlanks(const char* text) {
  while (IsBlank(*text)) ++text;
  return text;
}
// The first white-space character of the text, or its end.
inline const char* FindBlank(const char* text) {
  while (*text && !IsBlank(*text)) ++text;
  return text;
}
// The end of the run of letters, digits and '_' that starts the text.
inline const char* SkipIdent(const char* text) {
  while (IsIdent(*text)) ++text;
  return text;
}
// The leading decimal digits of the text, wrapping modulo 2^32; the text moves past them.
inline uint32_t ReadDecimal(const char*& text) {
  uint32_t value = 0;
  for (; IsDigit(*text); ++text) value = value * 10u + static_cast<uint32_t>(*text - '0');
  return value;
}
// True when the text begins with the word, compared without regard to case.
inline bool StartsNoCase(const char* text, const char* word) {
  for (; *word; ++text, ++word)
    if (Upper(*text) != Upper(*word)) return false;
  return true;
}

}  // namespace scentext
