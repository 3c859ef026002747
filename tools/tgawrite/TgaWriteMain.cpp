// tgawrite: writes a test picture as a TGA file of the given type, depth and row order.
// Colour-mapped files (types 1 and 9) are 8-bit with a 256-entry grey map of 24-bit entries.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tgawrite/TgaWrite.h"
#include "toolcli/ToolCli.h"

namespace {

// Parse looks options up in the table at the end: a name missing there is refused as unknown, and
// an empty second string marks a switch that takes no value. Which options go together, and what
// their values may be, is checked in the functions below, so a changed limit or default has to be
// changed in this help text as well.
const toolcli::Command kCommand{
    "tgawrite",
    "usage: tgawrite OUT [--type 1|2|9|10] [--depth 8|15|16|24|32] [--size WxH] [--bottom-up]\n"
    "       tgawrite OUT --art TEXT\n"
    "       tgawrite OUT --radial GREY [--size NxN]\n"
    "       tgawrite OUT --cells TEXT [--grid CxR] [--size WxH]\n"
    "       tgawrite OUT --fill RRGGBB[,RRGGBB] [--frame N,RRGGBB] [--size WxH] [--over TEXT\n"
    "                [--scale N]]\n",
    "Writes a test picture of diagonal bands as a TGA file (OUT may be '-' for standard\n"
    "output). Types: 1 colour-mapped, 2 true colour, 9 and 10 their run-length forms.\n"
    "Types 1 and 9 take depth 8 only; types 2 and 10 take 15, 16, 24 or 32 (default 24).\n"
    "The size defaults to 64x48; each side is 1 to 65535 and the pixels at most 256 MiB.\n"
    "--art draws the picture of a text file instead, one character a pixel, one line a row, as\n"
    "32-bit true colour with alpha: '.' or ' ' transparent, '#' black, 'o' white, 'g' grey,\n"
    "'r' red, 'y' yellow, 'b' blue; shorter lines end in transparent pixels.\n"
    "--radial draws a square soft disc of grey GREY (0 to 255) whose alpha falls off evenly\n"
    "from opaque at the centre to clear at the rim, black outside, as 32-bit true colour with\n"
    "alpha; its side is 32 unless --size gives a square.\n"
    "--cells draws a texture of plain colour cells: the picture (64x64 unless --size says, each\n"
    "side a power of two from 1 to 4096) is cut into C x R equal cells (4x4 unless --grid says),\n"
    "numbered from 0 along the top row, then the next rows; cell n takes the n-th colour of the\n"
    "text file, colours written RRGGBB in hexadecimal, separated by blanks or line ends, '#'\n"
    "starting a comment to the line's end; cells without a colour are white. 24-bit true colour.\n"
    "--fill draws a plain picture (a background) of the size --size gives, 64x48 by default:\n"
    "one colour RRGGBB (hexadecimal), or two separated by a comma, the first on the top row\n"
    "going evenly down to the second on the bottom row. --frame N,RRGGBB draws a border N\n"
    "pixels wide of that colour round it (a framed panel); N leaves at least one pixel inside.\n"
    "--over draws an art text (as --art) on it, centred, each of its pixels a block of N x N\n"
    "(--scale, 1 to 64, default 1); its transparent pixels leave the panel. 24-bit true colour.\n",
    {{"--type", "T"},
     {"--depth", "D"},
     {"--size", "WxH"},
     {"--bottom-up", ""},
     {"--art", "TEXT"},
     {"--radial", "GREY"},
     {"--cells", "TEXT"},
     {"--grid", "CxR"},
     {"--fill", "RRGGBB[,RRGGBB]"},
     {"--frame", "N,RRGGBB"},
     {"--over", "TEXT"},
     {"--scale", "N"}}};

// Bound on width x height x bytes a pixel, 268435456 bytes, checked by ReadSize before any pixel
// is stored. A picture of exactly this size passes: 16384x16384 at 8 bits is accepted, and the
// same size at 24 bits is refused.
constexpr uint64_t kMaxPixelBytes = uint64_t(256) << 20;

// Parses an unsigned decimal number. The digit test comes before std::stoul, which would otherwise
// accept leading blanks and signs and throw on text without a number. Nine digits at most keep the
// value below 2^32, so stoul cannot overflow even where unsigned long has 32 bits. Zero passes, so
// callers that need at least 1 test for it themselves, and `value` is already overwritten when a
// number above `max` is refused.
bool ParseWhole(const std::string& text, unsigned long max, unsigned long& value) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  value = std::stoul(text);
  return value <= max;
}

// The colour of an art character (0xAARRGGBB); false for a character without one.
bool ArtColour(char c, uint32_t& argb) {
  // The top byte is alpha: 0 for the two transparent characters, 0xFF for all the colours. A new
  // character needs a case here and a mention in the help text.
  switch (c) {
    case '.':
    case ' ':
      argb = 0;
      return true;
    case '#':
      argb = 0xFF000000;
      return true;
    case 'o':
      argb = 0xFFFFFFFF;
      return true;
    case 'g':
      argb = 0xFF808080;
      return true;
    case 'r':
      argb = 0xFFE02020;
      return true;
    case 'y':
      argb = 0xFFF0D020;
      return true;
    case 'b':
      argb = 0xFF2040E0;
      return true;
    default:
      return false;
  }
}

// The picture of an art text; false with `error` for an empty text, a line too long or an
// unknown character.
bool DrawArt(const std::string& text, tgawrite::TgaFixture& f, std::string& error) {
  std::vector<std::string> rows;
  size_t start = 0;
  // Cuts the text at each newline. A last line without one ends at the end of the text, and
  // `start` then steps past the size and stops the loop. Empty lines in the middle stay as rows
  // and come out fully transparent; empty ones at the end are dropped after the loop.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string row = text.substr(start, end - start);
    // A file with CR LF line ends would otherwise carry a '\r' in each row, which has no colour
    // and would be refused.
    if (!row.empty() && row.back() == '\r') row.pop_back();
    rows.push_back(row);
    start = end + 1;
  }
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  size_t width = 0;
  for (const std::string& row : rows) width = std::max(width, row.size());
  if (rows.empty() || width == 0) {
    error = "the art has no pixel";
    return false;
  }
  // Both sides must fit the 16-bit fields they are cast to below, and the bound also limits the
  // pixels to 4096 x 4096 x 4 bytes, 64 MiB.
  if (width > 4096 || rows.size() > 4096) {
    error = "the art is larger than 4096 x 4096";
    return false;
  }
  f.imageType = 2;
  f.pixelDepth = 32;
  f.otherDescriptorBits = 8;  // alpha bits
  f.width = uint16_t(width);
  f.height = uint16_t(rows.size());
  f.topDown = true;
  f.pixels.clear();
  for (size_t y = 0; y < rows.size(); ++y) {
    for (size_t x = 0; x < width; ++x) {
      uint32_t argb = 0;
      // Rows shorter than the widest one are filled up with '.', so every row gives exactly
      // `width` pixels.
      const char c = x < rows[y].size() ? rows[y][x] : '.';
      if (!ArtColour(c, argb)) {
        // Line numbers count from 1. Empty lines at the top and in the middle were kept as rows,
        // so y + 1 matches the line in the text file.
        error = "line " + std::to_string(y + 1) + ": no colour for " +
                toolcli::Quote(std::string(1, c));
        return false;
      }
      // Lowest byte first, as the fixture stores pixels: 'r', 0xFFE02020, becomes 20 20 E0 FF,
      // that is blue, green, red, alpha.
      for (int b = 0; b < 4; ++b) f.pixels.push_back(uint8_t(argb >> (8 * b)));
    }
  }
  return true;
}

// "AxB" with both sides from 1 to `max`; false otherwise.
bool ParsePair(const std::string& text, unsigned long max, unsigned long& a, unsigned long& b) {
  // Splits at the first 'x'. A second one, as in "4x4x4", lands in the right-hand part and fails
  // its digit test. Zero sides are refused here because ParseWhole lets them through, and
  // WriteCells later divides by the results.
  const size_t x = text.find('x');
  return x != std::string::npos && ParseWhole(text.substr(0, x), max, a) &&
         ParseWhole(text.substr(x + 1), max, b) && a != 0 && b != 0;
}

// A colour written RRGGBB in hexadecimal; false for anything else.
bool ParseColour(const std::string& word, uint32_t& rgb) {
  // Exactly six hexadecimal digits: a "0x" or '#' prefix, a sign and the three-digit short form
  // are all refused, and stoul below can neither throw nor overflow.
  if (word.size() != 6 || word.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    return false;
  rgb = uint32_t(std::stoul(word, nullptr, 16));
  return true;
}

// The colours of a cells text (RRGGBB words, '#' comments); false with `error` for a word that
// is not one or a text without any.
bool ReadCells(const std::string& text, std::vector<uint32_t>& colours, std::string& error) {
  // Kept for the error message alone. The comment branch stops in front of the newline instead of
  // eating it, so the '\n' branch counts that line too.
  int line = 1;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '\n') {
      ++line;
      ++i;
    } else if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else {
      // A word runs to the next blank, line end or '#', so a comment may follow a colour directly:
      // "FF0000#red" gives the colour FF0000.
      size_t end = i;
      while (end < text.size() && !std::strchr(" \t\r\n#", text[end])) ++end;
      const std::string word = text.substr(i, end - i);
      uint32_t rgb = 0;
      if (!ParseColour(word, rgb)) {
        error = "line " + std::to_string(line) + ": " + toolcli::Quote(word) +
                " is not a colour RRGGBB";
        return false;
      }
      colours.push_back(rgb);
      i = end;
    }
  }
  if (colours.empty()) {
    error = "no colour";
    return false;
  }
  return true;
}

// --size for a picture of `depth` bits a pixel (`width` and `height` keep their defaults without
// it): -1 when it is absent or right, else the usage error's exit code, reported.
int ReadSize(const toolcli::Args& args, unsigned long depth, uint16_t& width, uint16_t& height) {
  // -1 stands for "go on" because 0 is an exit code; callers return any result from 0 up, the same
  // convention as toolcli::Parse.
  if (!args.Has("--size")) return -1;
  const std::string size = args.Value("--size");
  unsigned long w = 0, h = 0;
  if (!ParsePair(size, 65535, w, h))
    return toolcli::UsageError(
        kCommand, "--size " + toolcli::Quote(size) + " is not WxH with sides from 1 to 65535");
  // The product is taken in 64 bits, since 65535 x 65535 x 4 is about 17 thousand million and
  // would wrap in 32. Depth is rounded up to whole bytes, so 15 bits count as 2.
  if (uint64_t(w) * h * ((depth + 7) / 8) > kMaxPixelBytes)
    return toolcli::UsageError(kCommand, "--size " + toolcli::Quote(size) + " at " +
                                             std::to_string(depth) +
                                             " bits is more than 256 MiB of pixels");
  width = uint16_t(w);
  height = uint16_t(h);
  return -1;
}

// Handles --fill from its options to the written file. The options are checked before the art file
// is read, so a usage error (exit 2) is reported ahead of a failure to read or write (exit 1).
int WriteFill(const toolcli::Args& args) {
  for (const char* other : {"--type", "--depth", "--bottom-up", "--art", "--radial", "--cells"})
    if (args.Has(other))
      return toolcli::UsageError(kCommand,
                                 "--fill takes no other option but --frame, --size, --over and --scale");
  const std::string fill = args.Value("--fill");
  // Without a comma `comma` is npos, and substr(0, npos) yields the whole value. With a comma both
  // halves must be colours, so "102030," is refused for its empty second half.
  const size_t comma = fill.find(',');
  uint32_t top = 0, bottom = 0;
  if (!ParseColour(fill.substr(0, comma), top) ||
      (comma != std::string::npos && !ParseColour(fill.substr(comma + 1), bottom)))
    return toolcli::UsageError(
        kCommand, "--fill " + toolcli::Quote(fill) + " is not RRGGBB or RRGGBB,RRGGBB");
  // Equal ends make the vertical gradient a single colour.
  if (comma == std::string::npos) bottom = top;
  uint16_t width = 64, height = 48;
  if (int refused = ReadSize(args, 24, width, height); refused >= 0) return refused;
  unsigned long frameWidth = 0;
  uint32_t frameColour = 0;
  if (args.Has("--frame")) {
    const std::string frame = args.Value("--frame");
    const size_t at = frame.find(',');
    if (at == std::string::npos || !ParseWhole(frame.substr(0, at), 65535, frameWidth) ||
        frameWidth == 0 || !ParseColour(frame.substr(at + 1), frameColour))
      return toolcli::UsageError(kCommand, "--frame " + toolcli::Quote(frame) + " is not N,RRGGBB");
    // The border takes `frameWidth` pixels from both sides of the shorter dimension. In a 64x48
    // picture 23 is accepted, as 46 < 48 leaves two rows inside, while 24 is refused. This also
    // keeps the width below 32768, so the cast to uint16_t for Panel loses nothing.
    if (2 * frameWidth >= std::min(width, height))
      return toolcli::UsageError(kCommand, "--frame " + toolcli::Quote(frame) +
                                               " leaves nothing inside " + std::to_string(width) +
                                               "x" + std::to_string(height));
  }
  unsigned long scale = 1;
  if (args.Has("--scale")) {
    if (!args.Has("--over")) return toolcli::UsageError(kCommand, "--scale goes with --over");
    if (!ParseWhole(args.Value("--scale"), 64, scale) || scale == 0)
      return toolcli::UsageError(
          kCommand, "--scale " + toolcli::Quote(args.Value("--scale")) + " is not 1 to 64");
  }
  std::string error;
  // A frame width still at 0 means --frame was absent, since an explicit 0 was refused above;
  // Panel then draws no border.
  tgawrite::TgaFixture panel =
      tgawrite::Panel(width, height, top, bottom, uint16_t(frameWidth), frameColour);
  if (args.Has("--over")) {
    std::string text;
    tgawrite::TgaFixture art;
    if (!toolcli::ReadInput(args.Value("--over"), text, error))
      return toolcli::Fail("tgawrite", error);
    if (!DrawArt(text, art, error))
      return toolcli::Fail("tgawrite", toolcli::Quote(args.Value("--over")) + ": " + error);
    // The art may be larger than the panel once scaled: DrawOver cuts what falls outside, so no
    // size check is made here.
    tgawrite::DrawOver(panel, art, uint16_t(scale));
  }
  if (!toolcli::WriteOutput(args.operands[0], tgawrite::WriteTga(panel), error))
    return toolcli::Fail("tgawrite", error);
  return 0;
}

// Clearing the lowest set bit leaves 0 just for a power of two: 64 & 63 is 0, while 48 & 47 is 32.
// Zero is excluded first because it would pass the mask test.
bool PowerOfTwo(unsigned long n) { return n != 0 && (n & (n - 1)) == 0; }

// Handles --cells. The size and the grid are settled before the colour file is opened, because the
// number of cells they give is the upper limit on the colours in it.
int WriteCells(const toolcli::Args& args) {
  if (args.Has("--type") || args.Has("--depth") || args.Has("--bottom-up") || args.Has("--art") ||
      args.Has("--radial"))
    return toolcli::UsageError(kCommand, "--cells takes no other option but --grid and --size");
  // These defaults agree with each other, 16x16 pixels a cell, but giving one option alone may
  // break the division: --grid 3x4 with the default width fails since 64 % 3 is 1.
  unsigned long width = 64, height = 64, columns = 4, rows = 4;
  if (args.Has("--size")) {
    const std::string size = args.Value("--size");
    // The software drawing wraps texture coordinates with bit masks.
    if (!ParsePair(size, 4096, width, height) || !PowerOfTwo(width) || !PowerOfTwo(height))
      return toolcli::UsageError(
          kCommand, "--size " + toolcli::Quote(size) + " is not WxH with powers of two up to 4096");
  }
  if (args.Has("--grid")) {
    const std::string grid = args.Value("--grid");
    if (!ParsePair(grid, 4096, columns, rows))
      return toolcli::UsageError(kCommand, "--grid " + toolcli::Quote(grid) + " is not CxR");
  }
  // ColourCells requires sides that are multiples of the counts. The test also refuses a grid
  // finer than the picture, as 64 % 128 is 64, so each cell has at least one pixel. ParsePair has
  // refused zero counts, so neither division is by zero.
  if (width % columns != 0 || height % rows != 0)
    return toolcli::UsageError(kCommand, "the grid " + std::to_string(columns) + "x" +
                                             std::to_string(rows) + " does not divide " +
                                             std::to_string(width) + "x" + std::to_string(height));
  std::string text, error;
  if (!toolcli::ReadInput(args.Value("--cells"), text, error))
    return toolcli::Fail("tgawrite", error);
  std::vector<uint32_t> colours;
  if (!ReadCells(text, colours, error))
    return toolcli::Fail("tgawrite", toolcli::Quote(args.Value("--cells")) + ": " + error);
  // Too few colours are fine, as the remaining cells turn white, but a surplus colour would have
  // no cell and is reported: the default 4x4 grid takes at most 16.
  if (colours.size() > columns * rows)
    return toolcli::Fail("tgawrite", toolcli::Quote(args.Value("--cells")) + ": " +
                                         std::to_string(colours.size()) + " colours for " +
                                         std::to_string(columns * rows) + " cells");
  const tgawrite::TgaFixture f = tgawrite::ColourCells(uint16_t(width), uint16_t(height),
                                                       uint16_t(columns), uint16_t(rows), colours);
  if (!toolcli::WriteOutput(args.operands[0], tgawrite::WriteTga(f), error))
    return toolcli::Fail("tgawrite", error);
  return 0;
}

}  // namespace

// Picks one mode by its main option: --cells, --fill, --art, --radial, or else the diagonal bands.
// Each earlier mode returns from its branch, so a helper option found after it, such as --grid
// once --cells is ruled out, belongs to no mode and is a usage error. The order of these tests
// therefore matters.
int main(int argc, char** argv) {
  toolcli::Args args;
  // The program name is skipped. A result of 0 or more means Parse has already printed the help,
  // the version or an error, and the tool ends with that code.
  if (int done = toolcli::Parse(kCommand, argc - 1, argv + 1, args); done >= 0) return done;
  if (args.operands.size() != 1)
    return toolcli::UsageError(kCommand,
                               args.operands.empty() ? "missing OUT" : "only one OUT is written");
  if (args.Has("--cells")) return WriteCells(args);
  if (args.Has("--grid")) return toolcli::UsageError(kCommand, "--grid goes with --cells");
  if (args.Has("--fill")) return WriteFill(args);
  if (args.Has("--frame")) return toolcli::UsageError(kCommand, "--frame goes with --fill");
  if (args.Has("--over") || args.Has("--scale"))
    return toolcli::UsageError(kCommand, "--over and --scale go with --fill");
  tgawrite::TgaFixture f;
  if (args.Has("--art")) {
    if (args.Has("--type") || args.Has("--depth") || args.Has("--size") || args.Has("--bottom-up"))
      return toolcli::UsageError(kCommand, "--art takes no other option");
    std::string text, error;
    if (!toolcli::ReadInput(args.Value("--art"), text, error))
      return toolcli::Fail("tgawrite", error);
    // DrawArt may leave `f` partly filled when it fails; the return here keeps such a picture from
    // being written.
    if (!DrawArt(text, f, error))
      return toolcli::Fail("tgawrite", toolcli::Quote(args.Value("--art")) + ": " + error);
    if (!toolcli::WriteOutput(args.operands[0], tgawrite::WriteTga(f), error))
      return toolcli::Fail("tgawrite", error);
    return 0;
  }
  if (args.Has("--radial")) {
    if (args.Has("--art") || args.Has("--type") || args.Has("--depth") || args.Has("--bottom-up"))
      return toolcli::UsageError(kCommand, "--radial takes no other option but --size");
    // The side is bounded by 4096 here instead of going through ReadSize, whose limit is 65535 and
    // which allows unequal sides.
    unsigned long grey = 0, side = 32;
    if (!ParseWhole(args.Value("--radial"), 255, grey))
      return toolcli::UsageError(
          kCommand, "--radial " + toolcli::Quote(args.Value("--radial")) + " is not 0 to 255");
    if (args.Has("--size")) {
      const std::string size = args.Value("--size");
      const size_t x = size.find('x');
      unsigned long h = 0;
      if (x == std::string::npos || !ParseWhole(size.substr(0, x), 4096, side) ||
          !ParseWhole(size.substr(x + 1), 4096, h) || side == 0 || h != side)
        return toolcli::UsageError(
            kCommand, "--size " + toolcli::Quote(size) + " is not NxN with a side from 1 to 4096");
    }
    std::string error;
    if (!toolcli::WriteOutput(
            args.operands[0],
            tgawrite::WriteTga(tgawrite::RadialDisc(uint16_t(side), uint8_t(grey))), error))
      return toolcli::Fail("tgawrite", error);
    return 0;
  }
  f.width = 64;
  f.height = 48;
  // Depth 0 is a placeholder that is replaced in both branches below, since the default depth
  // depends on the type.
  unsigned long type = 2, depth = 0;
  if (args.Has("--type") && (!ParseWhole(args.Value("--type"), 255, type) ||
                             (type != 1 && type != 2 && type != 9 && type != 10)))
    return toolcli::UsageError(
        kCommand, "--type " + toolcli::Quote(args.Value("--type")) + " is not one of 1, 2, 9, 10");
  const bool mapped = type == 1 || type == 9;
  if (args.Has("--depth")) {
    if (!ParseWhole(args.Value("--depth"), 255, depth) ||
        (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32))
      return toolcli::UsageError(kCommand, "--depth " + toolcli::Quote(args.Value("--depth")) +
                                               " is not one of 8, 15, 16, 24, 32");
    // Colour-mapped and 8-bit must hold together or not at all. Type 2 with depth 8 and type 1
    // with depth 24 both make the two sides differ and are refused.
    if (mapped != (depth == 8))
      return toolcli::UsageError(
          kCommand, "type " + std::to_string(type) + " cannot have depth " + std::to_string(depth) +
                        (mapped ? " (colour-mapped types are 8-bit)"
                                : " (true-colour types are 15, 16, 24 or 32-bit)"));
  } else {
    depth = mapped ? 8 : 24;
  }
  // Called once the depth is known, because the limit on the pixels depends on the bytes each one
  // takes. Without --size the 64x48 set above stays.
  if (int refused = ReadSize(args, depth, f.width, f.height); refused >= 0) return refused;
  f.imageType = uint8_t(type);
  f.pixelDepth = uint8_t(depth);
  f.topDown = !args.Has("--bottom-up");
  // Rounded up to whole bytes as the fixture expects: 15 and 16 bits take 2, 24 takes 3, 32 takes
  // 4, and a map index takes 1.
  const size_t pixelBytes = (size_t(f.pixelDepth) + 7) / 8;
  if (mapped) {
    f.colorMapType = 1;
    f.colorMapEntrySize = 24;
    f.colorMapLength = 256;
    // Entry i is the byte i three times, a grey of that level, giving 256 x 3 = 768 bytes to match
    // the entry size and length set above.
    for (int i = 0; i < 256; ++i) f.colorMap.insert(f.colorMap.end(), 3, uint8_t(i));
  }
  // Diagonal bands of 8 pixels: runs for the run-length types, variety for the raw ones.
  f.pixels.reserve(size_t(f.width) * f.height * pixelBytes);
  // Pixels are made top row first whatever --bottom-up says; that option changes just the
  // `topDown` field, and the order in the file is left to WriteTga.
  for (size_t y = 0; y < f.height; ++y) {
    for (size_t x = 0; x < f.width; ++x) {
      // x + y is constant along a diagonal, so the bands shift left by one pixel a row. Sums 0 to
      // 7 give 0, and 8 to 15 give 0x2F1D37, stored as 37 1D 2F at 24 bits. Smaller depths keep
      // the low bytes alone: 37 1D at 16 bits, and the map index 0x37, grey 55, at 8 bits.
      const uint32_t v = uint32_t(((x + y) / 8) * 0x2F1D37u);
      for (size_t b = 0; b < pixelBytes; ++b) f.pixels.push_back(uint8_t(v >> (8 * b)));
    }
  }
  std::string error;
  if (!toolcli::WriteOutput(args.operands[0], tgawrite::WriteTga(f), error))
    return toolcli::Fail("tgawrite", error);
  return 0;
}
