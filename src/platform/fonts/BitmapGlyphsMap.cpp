/*
 * Turns a Unicode character into the 16 rows of a console glyph. ConsoleIndex first looks for the
 * character in the console set itself. If it is not there, kComposed supplies a base letter and
 * perhaps an accent to draw over it, and a character found in neither place becomes '?'.
 */
#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/fonts/BitmapGlyphs.h"

namespace platform {

namespace {

// Unicode of the upper half of the console set, 0x80 to 0xFF.
constexpr char16_t kUpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// The values index kAccentRows, so the two must keep the same order.
enum Accent : uint8_t { kNone, kGrave, kAcute, kCircumflex, kTilde, kDiaeresis, kRing, kCaron };
// The two top rows of each accent.
constexpr uint8_t kAccentRows[8][2] = {{0, 0},       {0x30, 0x18}, {0x0C, 0x18}, {0x38, 0x6C},
                                       {0x76, 0xDC}, {0x6C, 0x00}, {0x38, 0x38}, {0x6C, 0x38}};

struct Composed {
  char16_t c;
  char base;
  Accent accent;
};
// An entry with kNone shows the bare base character, so 0x20AC draws as a plain 'E'.
constexpr Composed kComposed[] = {
    {0x00C0, 'A', kGrave},      {0x00C1, 'A', kAcute},      {0x00C2, 'A', kCircumflex},
    {0x00C3, 'A', kTilde},      {0x00C8, 'E', kGrave},      {0x00CA, 'E', kCircumflex},
    {0x00CB, 'E', kDiaeresis},  {0x00CC, 'I', kGrave},      {0x00CD, 'I', kAcute},
    {0x00CE, 'I', kCircumflex}, {0x00CF, 'I', kDiaeresis},  {0x00D2, 'O', kGrave},
    {0x00D3, 'O', kAcute},      {0x00D4, 'O', kCircumflex}, {0x00D5, 'O', kTilde},
    {0x00D9, 'U', kGrave},      {0x00DA, 'U', kAcute},      {0x00DB, 'U', kCircumflex},
    {0x00DD, 'Y', kAcute},      {0x0178, 'Y', kDiaeresis},  {0x00E3, 'a', kTilde},
    {0x00F5, 'o', kTilde},      {0x00FD, 'y', kAcute},      {0x0160, 'S', kCaron},
    {0x0161, 's', kCaron},      {0x017D, 'Z', kCaron},      {0x017E, 'z', kCaron},
    {0x00D0, 'D', kNone},       {0x00F0, 'd', kNone},       {0x00D8, 'O', kNone},
    {0x00F8, 'o', kNone},       {0x0152, 'E', kNone},       {0x0153, 'e', kNone},
    {0x00DE, 'P', kNone},       {0x00FE, 'p', kNone},       {0x00A9, 'C', kNone},
    {0x00AE, 'R', kNone},       {0x2018, '\'', kNone},      {0x2019, '\'', kNone},
    {0x201C, '"', kNone},       {0x201D, '"', kNone},       {0x2013, '-', kNone},
    {0x2014, '-', kNone},       {0x2026, '.', kNone},       {0x20AC, 'E', kNone},
};

// Printable ASCII is its own index. Other characters are searched for in the upper half: 0x00E9 is
// at position 2 and gives 0x82. Control characters and 0x7F are in neither range and give -1.
int ConsoleIndex(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return int(c);
  for (int i = 0; i < 128; ++i)
    if (kUpperHalf[i] == c) return 0x80 + i;
  return -1;
}

}  // namespace

std::array<uint8_t, 16> ConsoleGlyphRows(char32_t c) {
  std::array<uint8_t, 16> rows{};
  int index = ConsoleIndex(c);
  if (index >= 0) {
    std::memcpy(rows.data(), kConsoleGlyphs[index], 16);
    return rows;
  }
  // Reached just for characters outside the console set, so an entry here for one that
  // ConsoleIndex finds would have no effect.
  auto it = std::find_if(std::begin(kComposed), std::end(kComposed),
                         [c](const Composed& k) { return k.c == c; });
  if (it == std::end(kComposed)) {
    std::memcpy(rows.data(), kConsoleGlyphs[int('?')], 16);
    return rows;
  }
  std::memcpy(rows.data(), kConsoleGlyphs[uint8_t(it->base)], 16);
  // The accent replaces the top two rows and is not merged with them. For 0x00C0 the 'A' keeps
  // rows 2 to 15 and gets 0x30 and 0x18 above; the zero second row of kDiaeresis blanks row 1.
  if (it->accent != kNone) {
    rows[0] = kAccentRows[it->accent][0];
    rows[1] = kAccentRows[it->accent][1];
  }
  return rows;
}

}  // namespace platform
