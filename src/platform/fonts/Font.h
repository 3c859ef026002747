#pragma once
// Fonts of the text stand-in: font files added and removed by the game, fonts created from a
// description (face, height, weight, italic, underline, strike-out, quality), and the glyphs and
// widths the device contexts draw and measure with.
//
// A face is found, in this order, among the font files the game added (by family name, or by the
// name the file was added under, its file name or its stem), then in the fallback font file (by
// default the system's DejaVu Sans), and last in the built-in bitmap font, which is always there.
//
// The built-in bitmap font ("Bitmap") is deterministic: with H the absolute value of the height
// asked (16 for 0; positive and negative heights mean the same here) the cell is H pixels high,
// the ascent is (3H + 2) / 4 and the descent H minus that; every character advances by
// W = max(1, (H + 1) / 2), plus 1 when bold; its widths are A = 0, B = the advance, C = 0. The
// glyph is the 8 x 16 console glyph scaled to W x H by nearest pixel (doubled one pixel to the
// right when bold; italic shears it by one pixel per four rows, about the baseline). The underline
// is the row ascent + 1 (the last row when that is outside), the strike-out the row 2 x ascent / 3.
// It never smooths.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// Anything a device context can select, deleted with DeleteObject.
class GdiObject {
 public:
  virtual ~GdiObject() = default;
  int selections = 0;          // device contexts that have it selected
  bool deletePending = false;  // deleted while selected: goes when the last one lets it go
  bool stock = false;          // a stock object: never deleted
};

enum : int32_t { FW_NORMAL = 400, FW_BOLD = 700 };
enum : uint8_t {
  DEFAULT_CHARSET = 1,
  OUT_DEFAULT_PRECIS = 0,
  CLIP_DEFAULT_PRECIS = 0,
  DEFAULT_QUALITY = 0,
  DRAFT_QUALITY = 1,
  PROOF_QUALITY = 2,
  NONANTIALIASED_QUALITY = 3,
  ANTIALIASED_QUALITY = 4,
  CLEARTYPE_QUALITY = 5,
  CLEARTYPE_NATURAL_QUALITY = 6,
  VARIABLE_PITCH = 2,
};
constexpr uint32_t WM_FONTCHANGE = 0x1D;

struct LogFont {
  int32_t height = 0;  // > 0 cell height, < 0 character height, 0 the default
  int32_t width = 0, escapement = 0, orientation = 0;
  int32_t weight = FW_NORMAL;
  bool italic = false, underline = false, strikeOut = false;
  uint8_t charSet = DEFAULT_CHARSET, outPrecision = OUT_DEFAULT_PRECIS,
          clipPrecision = CLIP_DEFAULT_PRECIS, quality = DEFAULT_QUALITY,
          pitchAndFamily = VARIABLE_PITCH;
  std::string faceName;
};

struct TextMetrics {
  int32_t height = 0, ascent = 0, descent = 0;
};

struct AbcWidths {
  int32_t a = 0;
  uint32_t b = 0;
  int32_t c = 0;
};

// One glyph as coverage (0 nothing to 255 full ink), placed from the pen: `left` pixels right of
// it, its top row `top` rows above the baseline.
struct Glyph {
  int32_t left = 0, top = 0, width = 0, height = 0;
  int32_t advance = 0;
  std::vector<uint8_t> coverage;
};

class Font : public GdiObject {
 public:
  explicit Font(LogFont description) : m_description(std::move(description)) {}
  const LogFont& Description() const { return m_description; }
  // The family actually drawn with ("Bitmap" for the built-in font).
  virtual std::string Family() const = 0;
  virtual bool IsBuiltin() const = 0;
  virtual bool Smooth() const = 0;
  virtual TextMetrics Metrics() const = 0;
  // The glyph of a character (a cached reference, valid while the font lives).
  virtual const Glyph& GlyphOf(char32_t c) = 0;
  AbcWidths Abc(char32_t c);
  // Rows, relative to the top of the cell, of the underline and the strike-out line, and their
  // thickness.
  virtual int32_t UnderlineRow() const = 0;
  virtual int32_t StrikeOutRow() const = 0;
  virtual int32_t LineThickness() const { return 1; }

 protected:
  LogFont m_description;
};

// Adds a font file given by a game path (resolved by the platform's path resolver); the number of
// fonts added, 0 when the file is missing or is no font. Adding the same file again counts up.
int AddFontResource(const char* path);
// Removes one addition of the file; false when it was not added.
bool RemoveFontResource(const char* path);
// Font files added and not removed.
int AddedFontFileCount();
// Creates a font; null when the description cannot be honoured (a height above 4096 pixels).
Font* CreateFontIndirect(const LogFont& description);
// Deletes a font or a region; a selected object goes when its last device context lets it go.
// False for null.
bool DeleteObject(GdiObject* object);
// The font a new device context starts with: the built-in font of height 16.
Font* StockFont();

// The host font file tried when no added file matches a face; empty for none. Set from the
// environment variable WENDRIK_FALLBACK_FONT when it is defined, else DejaVu Sans at its Debian
// path when that file exists.
void SetFallbackFontFile(const std::string& hostPath);
const std::string& FallbackFontFile();
// The Debian path of DejaVu Sans (present or not).
const char* SystemFontPath();
// Forgets the added files and the test fonts, and restores the default fallback (tests).
void ResetFonts();

// A font of exact metrics for tests, the same on every machine: the cell height and ascent, each
// character's advance (`advance` for those not listed) and one A and one C width for every
// character with ink. Its glyphs are solid blocks B = advance - A - C columns wide over the whole
// cell; white space has no ink (A = C = 0, B = the advance). Found by its face name before any
// font file; it never smooths.
struct TestFontMetrics {
  int32_t height = 16;
  int32_t ascent = 12;
  int32_t advance = 8;
  std::map<char32_t, int32_t> advances;
  int32_t a = 0;
  int32_t c = 0;
};
void RegisterTestFont(const std::string& face, const TestFontMetrics& metrics);

}  // namespace platform
