/*
 * Creates fonts of three kinds behind the Font interface and turns characters into coverage
 * bitmaps. CreateFontIndirect looks for a registered test font, then a file added with
 * AddFontResource, then the fallback file, and ends with the built-in bitmap font. Each kind keeps
 * its finished glyphs in a std::map, whose references stay valid while more glyphs are added. The
 * added files, the fallback path and the test metrics are shared by the whole process until
 * ResetFonts, but a font already created has its own face or copy of the metrics and does not
 * depend on them.
 */
#include "platform/fonts/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SYNTHESIS_H
#include FT_SIZES_H

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>

#include "platform/NoCase.h"
#include "platform/Path.h"
#include "platform/fonts/BitmapGlyphs.h"

namespace platform {

// The three widths add up to the advance: left 1, width 6 and advance 8 give a = 1, b = 6, c = 1.
// c turns negative when the ink reaches past the advance, as slanted glyphs can.
AbcWidths Font::Abc(char32_t c) {
  const Glyph& glyph = GlyphOf(c);
  AbcWidths abc;
  // A glyph without ink, such as a space, puts its whole advance into b.
  if (glyph.width == 0) {
    abc.b = uint32_t(std::max(glyph.advance, 0));
    return abc;
  }
  abc.a = glyph.left;
  abc.b = uint32_t(glyph.width);
  abc.c = glyph.advance - glyph.left - glyph.width;
  return abc;
}

namespace {

constexpr int32_t kMaxHeight = 4096;
constexpr int32_t kDefaultHeight = 16;

// Rounds toward minus infinity where plain division rounds toward zero: -3 over 4 gives -1, not 0.
// The divisor must be positive. The slant needs this so that its steps stay even across the
// baseline.
int32_t FloorDivide(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

bool WantsSmooth(uint8_t quality) {
  return quality == ANTIALIASED_QUALITY || quality == CLEARTYPE_QUALITY ||
         quality == CLEARTYPE_NATURAL_QUALITY;
}

// ---------------------------------------------------------------------------------------------
// The built-in bitmap font.

class BitmapFont : public Font {
 public:
  explicit BitmapFont(const LogFont& description) : Font(description) {
    // The sign of the height is ignored here. A height of 16 gives an ascent of 12 and a width of
    // 8.
    m_height = description.height == 0 ? kDefaultHeight : std::abs(description.height);
    m_ascent = (3 * m_height + 2) / 4;
    m_width = std::max(1, (m_height + 1) / 2);
    m_bold = description.weight >= 600;
  }
  std::string Family() const override { return "Bitmap"; }
  bool IsBuiltin() const override { return true; }
  bool Smooth() const override { return false; }
  TextMetrics Metrics() const override { return {m_height, m_ascent, m_height - m_ascent}; }
  int32_t UnderlineRow() const override { return std::min(m_ascent + 1, m_height - 1); }
  int32_t StrikeOutRow() const override { return 2 * m_ascent / 3; }

  const Glyph& GlyphOf(char32_t c) override {
    auto found = m_cache.find(c);
    if (found != m_cache.end()) return found->second;
    Glyph& glyph = m_cache[c];
    std::array<uint8_t, 16> rows = ConsoleGlyphRows(c);
    bool italic = m_description.italic;
    // The slant moves a row one pixel sideways for each 4 rows of distance from the baseline. At
    // height 16 and ascent 12 the shifts run from -1 at the bottom to 3 at the top, so an italic
    // glyph is 4 pixels wider than an upright one.
    int32_t minShift = italic ? FloorDivide(m_ascent - (m_height - 1), 4) : 0;
    int32_t maxShift = italic ? FloorDivide(m_ascent, 4) : 0;
    int32_t extra = m_bold ? 1 : 0;
    glyph.advance = m_width + extra;
    glyph.left = minShift;
    glyph.top = m_ascent;
    glyph.width = m_width + extra + (maxShift - minShift);
    glyph.height = m_height;
    glyph.coverage.assign(size_t(glyph.width) * size_t(glyph.height), 0);
    for (int32_t y = 0; y < m_height; ++y) {
      // Picks the nearest source row: at height 32 each of the 16 rows is used twice, at height 8
      // every other one is skipped. Columns are scaled the same way from 8 bits.
      uint8_t bits = rows[size_t(y * 16 / m_height)];
      // Taking minShift off makes the smallest shift 0, which keeps the column index below within
      // the row; glyph.left carries the offset instead.
      int32_t shift = (italic ? FloorDivide(m_ascent - y, 4) : 0) - minShift;
      for (int32_t x = 0; x < m_width; ++x) {
        if (!(bits & (0x80 >> (x * 8 / m_width)))) continue;
        // Bold draws each dot again one pixel to the right, into the extra column counted in the
        // width.
        for (int32_t b = 0; b <= extra; ++b)
          glyph.coverage[size_t(y) * size_t(glyph.width) + size_t(x + b + shift)] = 255;
      }
    }
    return glyph;
  }

 private:
  int32_t m_height, m_ascent, m_width;
  bool m_bold;
  std::map<char32_t, Glyph> m_cache;
};

// ---------------------------------------------------------------------------------------------
// Font files through FreeType.

FT_Library Library() {
  // Started once, on first use. If that fails the result stays null, and OpenFace then refuses
  // every file.
  static FT_Library library = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return library;
}

struct AddedFile {
  std::string addedAs;  // the game's name, as given
  std::string host;     // the host path
  std::string family;
  bool bold = false, italic = false;
  // AddFontResource calls not yet undone; the entry goes when RemoveFontResource brings this to 0.
  int count = 0;
};

struct FontState {
  std::vector<AddedFile> files;
  std::string fallback;
  // Tells a fallback not looked up yet from one that was set to an empty path, which means no
  // fallback.
  bool fallbackSet = false;
};

FontState& Fonts() {
  static FontState state;
  return state;
}

// A face without a bold style made bold: the strokes thicken sideways only, as a bold drawn by
// the system is. Thickening upward as well would close the gaps of small sizes: the dot of the
// i and the j would join the stem.
void Embolden(FT_GlyphSlot slot) {
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE) return;
  FT_Face face = slot->face;
  // One 24th of the em in 1/64 pixels: an em of 24 pixels is 1536 units, which gives 64, one full
  // pixel.
  FT_Pos strength = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24;
  if (FT_Outline_EmboldenXY(&slot->outline, strength, 0) != 0) return;
  // The metrics and advance must grow with the outline, or thickened letters would crowd the next
  // ones.
  slot->metrics.width += strength;
  slot->metrics.horiAdvance += strength;
  if (slot->advance.x) slot->advance.x += strength;
}

class TrueTypeFont : public Font {
 public:
  // Takes ownership of the face, which the destructor closes. The face must already be sized, as
  // the metrics are read from its current size.
  TrueTypeFont(const LogFont& description, FT_Face face) : Font(description), m_face(face) {
    m_smooth = WantsSmooth(description.quality);
    // Bold and slant are imitated just where the face lacks the style, so a real bold is not
    // thickened twice.
    m_emboldened = description.weight >= 600 && !(face->style_flags & FT_STYLE_FLAG_BOLD);
    m_slanted = description.italic && !(face->style_flags & FT_STYLE_FLAG_ITALIC);
    const FT_Size_Metrics& m = face->size->metrics;
    // From the unrounded design values, rounded as a whole, so that the cell height asked is
    // the height given.
    FT_Pos ascender = m.ascender, descender = m.descender;
    if (FT_IS_SCALABLE(face)) {
      ascender = FT_MulFix(face->ascender, m.y_scale);
      descender = FT_MulFix(face->descender, m.y_scale);
    }
    m_ascent = int32_t((ascender + 32) >> 6);
    // The descent is what remains of the rounded total. With 666 and -154 units the total 820
    // rounds to 13 and the ascent to 10, so the descent is 3; rounded by itself it would be 2 and
    // the cell one row short.
    m_descent = int32_t((ascender - descender + 32) >> 6) - m_ascent;
    int32_t position = 0, thickness = 64;
    if (FT_IS_SCALABLE(face)) {
      position = int32_t(FT_MulFix(face->underline_position, m.y_scale));
      thickness = int32_t(FT_MulFix(face->underline_thickness, m.y_scale));
    }
    // FreeType counts positions upward from the baseline, so an underline below it is negative and
    // is negated to get a row. The limit keeps it inside the cell.
    m_underline = std::min(m_ascent + int32_t((-position + 32) >> 6), m_ascent + m_descent - 1);
    m_thickness = std::max(1, int32_t((thickness + 32) >> 6));
  }
  ~TrueTypeFont() override { FT_Done_Face(m_face); }
  std::string Family() const override { return m_face->family_name ? m_face->family_name : ""; }
  bool IsBuiltin() const override { return false; }
  bool Smooth() const override { return m_smooth; }
  TextMetrics Metrics() const override { return {m_ascent + m_descent, m_ascent, m_descent}; }
  int32_t UnderlineRow() const override { return m_underline; }
  int32_t StrikeOutRow() const override { return 2 * m_ascent / 3; }
  int32_t LineThickness() const override { return m_thickness; }

  const Glyph& GlyphOf(char32_t c) override {
    auto found = m_cache.find(c);
    if (found != m_cache.end()) return found->second;
    Glyph& glyph = m_cache[c];
    FT_UInt index = FT_Get_Char_Index(m_face, FT_ULong(c));
    FT_Int32 flags = FT_LOAD_DEFAULT | (m_smooth ? FT_LOAD_TARGET_NORMAL : FT_LOAD_TARGET_MONO);
    // On failure the entry stays in the cache without ink, so the character is not tried again.
    if (FT_Load_Glyph(m_face, index, flags) != 0) return glyph;
    FT_GlyphSlot slot = m_face->glyph;
    // Slanting and thickening work on the outline, so both must come before FT_Render_Glyph turns
    // it into a bitmap.
    if (m_slanted) FT_GlyphSlot_Oblique(slot);
    if (m_emboldened) Embolden(slot);
    glyph.advance = int32_t((slot->advance.x + 32) >> 6);
    if (FT_Render_Glyph(slot, m_smooth ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0)
      return glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = int32_t(bitmap.width);
    glyph.height = int32_t(bitmap.rows);
    glyph.coverage.assign(size_t(glyph.width) * size_t(glyph.height), 0);
    for (int32_t y = 0; y < glyph.height; ++y) {
      // The pitch is the signed distance between rows and can include padding, so it must not be
      // replaced by the width.
      const uint8_t* row = bitmap.buffer + ptrdiff_t(y) * bitmap.pitch;
      uint8_t* out = glyph.coverage.data() + size_t(y) * size_t(glyph.width);
      for (int32_t x = 0; x < glyph.width; ++x) {
        // Monochrome rows hold 8 pixels per byte, leftmost in bit 7: x = 10 reads byte 1 with mask
        // 0x20. Gray rows hold a byte per pixel, stretched to 0 to 255 when they have fewer
        // levels.
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
          out[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
          out[x] =
              uint8_t(bitmap.num_grays == 256 ? row[x] : row[x] * 255 / (bitmap.num_grays - 1));
      }
    }
    return glyph;
  }

 private:
  FT_Face m_face;
  bool m_smooth, m_emboldened, m_slanted;
  int32_t m_ascent, m_descent, m_underline, m_thickness;
  std::map<char32_t, Glyph> m_cache;
};

// Opens the first face in the file. The caller owns the result and must close it or hand it to a
// TrueTypeFont.
FT_Face OpenFace(const std::string& host) {
  FT_Library library = Library();
  if (!library) return nullptr;
  FT_Face face = nullptr;
  if (FT_New_Face(library, host.c_str(), 0, &face) != 0) return nullptr;
  return face;
}

// Sizes the face for the height asked; false when it cannot be.
bool SizeFace(FT_Face face, int32_t height) {
  if (!FT_IS_SCALABLE(face)) return false;
  // A negative height asks for the em size, a positive one for the whole cell from ascender to
  // descender. The request below is in 1/64 pixels, so 16 becomes 1024.
  if (height < 0) return FT_Set_Pixel_Sizes(face, 0, FT_UInt(-height)) == 0;
  FT_Size_RequestRec request{};
  request.type = FT_SIZE_REQUEST_TYPE_REAL_DIM;
  request.height = FT_Long(height == 0 ? kDefaultHeight : height) * 64;
  return FT_Request_Size(face, &request) == 0;
}

// Drops the folder and the last extension, so fonts/demo.ttf gives demo.
std::string Stem(const std::string& name) {
  size_t slash = name.find_last_of("\\/:");
  std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
  size_t dot = file.rfind('.');
  return dot == std::string::npos ? file : file.substr(0, dot);
}

bool Matches(const AddedFile& file, const std::string& face) {
  if (EqualNoCase(file.family, face) || EqualNoCase(file.addedAs, face)) return true;
  std::string stem = Stem(face);
  return !stem.empty() &&
         (EqualNoCase(Stem(file.addedAs), stem) || EqualNoCase(Stem(file.host), stem));
}

// The host file for a face: the added file whose style fits best, else none.
const AddedFile* FindAdded(const LogFont& description) {
  const AddedFile* best = nullptr;
  int bestScore = -1;
  bool bold = description.weight >= 600;
  for (const AddedFile& file : Fonts().files) {
    if (!Matches(file, description.faceName)) continue;
    // Weight counts more than slant: for bold italic, a bold upright file scores 2 and a regular
    // italic one 1. Even a score of 0 beats the initial -1, so any matching file is used, and on a
    // tie the one added first stays.
    int score = (file.bold == bold ? 2 : 0) + (file.italic == description.italic ? 1 : 0);
    if (score > bestScore) {
      best = &file;
      bestScore = score;
    }
  }
  return best;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

int AddFontResource(const char* path) {
  if (!path || !*path) return 0;
  Resolved resolved = ResolveRead(path);
  if (resolved.error != 0 || resolved.isDirectory) return 0;
  for (AddedFile& file : Fonts().files)
    if (file.host == resolved.host) {
      // The same host file under another name shares the entry, so each successful add needs its
      // own remove.
      ++file.count;
      return 1;
    }
  FT_Face face = OpenFace(resolved.host);
  if (!face) return 0;
  AddedFile file;
  file.addedAs = path;
  file.host = resolved.host;
  file.family = face->family_name ? face->family_name : "";
  file.bold = (face->style_flags & FT_STYLE_FLAG_BOLD) != 0;
  file.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
  file.count = 1;
  bool scalable = FT_IS_SCALABLE(face);
  // The face was opened just to read its names and styles; each font opens its own later. Files
  // without outlines are refused because SizeFace could not size them.
  FT_Done_Face(face);
  if (!scalable) return 0;
  Fonts().files.push_back(std::move(file));
  return 1;
}

bool RemoveFontResource(const char* path) {
  if (!path || !*path) return false;
  Resolved resolved = ResolveRead(path);
  std::vector<AddedFile>& files = Fonts().files;
  for (auto it = files.begin(); it != files.end(); ++it) {
    // Accepts the resolved path or the name given when adding, so either spelling removes the
    // entry.
    if (it->host != resolved.host && !EqualNoCase(it->addedAs, path)) continue;
    if (--it->count == 0) files.erase(it);
    return true;
  }
  return false;
}

int AddedFontFileCount() { return int(Fonts().files.size()); }

namespace {

std::map<std::string, TestFontMetrics>& TestFonts() {
  static std::map<std::string, TestFontMetrics> fonts;  // folded face names
  return fonts;
}

// Draws each visible character as a solid block, so text layout can be tested with exact widths
// that depend on no font file.
class MetricFont : public Font {
 public:
  MetricFont(const LogFont& description, const TestFontMetrics& metrics)
      : Font(description), m_metrics(metrics) {}
  std::string Family() const override { return m_description.faceName; }
  bool IsBuiltin() const override { return false; }
  bool Smooth() const override { return false; }
  TextMetrics Metrics() const override {
    return {m_metrics.height, m_metrics.ascent, m_metrics.height - m_metrics.ascent};
  }
  int32_t UnderlineRow() const override {
    return std::min(m_metrics.ascent + 1, m_metrics.height - 1);
  }
  int32_t StrikeOutRow() const override { return 2 * m_metrics.ascent / 3; }
  const Glyph& GlyphOf(char32_t c) override {
    auto found = m_glyphs.find(c);
    if (found != m_glyphs.end()) return found->second;
    Glyph glyph;
    auto advance = m_metrics.advances.find(c);
    glyph.advance = advance == m_metrics.advances.end() ? m_metrics.advance : advance->second;
    const bool blank =
        c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == 0xA0 || c == 0x3000;
    // An advance of 10 with a = 1 and c = 2 leaves 7 pixels of ink. Blanks, and characters with
    // nothing left, keep just their advance.
    const int32_t ink = glyph.advance - m_metrics.a - m_metrics.c;
    if (!blank && ink > 0) {
      glyph.left = m_metrics.a;
      glyph.width = ink;
      glyph.top = m_metrics.ascent;
      glyph.height = m_metrics.height;
      glyph.coverage.assign(size_t(ink) * size_t(std::max(m_metrics.height, 0)), 255);
    }
    return m_glyphs.emplace(c, std::move(glyph)).first->second;
  }

 private:
  TestFontMetrics m_metrics;
  std::map<char32_t, Glyph> m_glyphs;
};

}  // namespace

void RegisterTestFont(const std::string& face, const TestFontMetrics& metrics) {
  // Folded the same way as in CreateFontIndirect, so face names match in any case.
  TestFonts()[ToUpperNoCase(face)] = metrics;
}

Font* CreateFontIndirect(const LogFont& description) {
  // Widened to 64 bits first, because the lowest 32-bit value has no positive counterpart. A
  // height beyond the limit gives null.
  if (std::abs(int64_t(description.height)) > kMaxHeight) return nullptr;
  auto test = TestFonts().find(ToUpperNoCase(description.faceName));
  if (test != TestFonts().end()) return new MetricFont(description, test->second);
  std::vector<std::string> candidates;
  if (const AddedFile* file = FindAdded(description)) candidates.push_back(file->host);
  // Asking for "Bitmap" by name skips the fallback file and so leads to the built-in font, unless
  // an added file matches that name.
  if (!EqualNoCase(description.faceName, "Bitmap") && !FallbackFontFile().empty())
    candidates.push_back(FallbackFontFile());
  for (const std::string& host : candidates) {
    FT_Face face = OpenFace(host);
    if (!face) continue;
    if (!SizeFace(face, description.height)) {
      // No font has taken the face yet, so it must be closed here before the next candidate is
      // tried.
      FT_Done_Face(face);
      continue;
    }
    return new TrueTypeFont(description, face);
  }
  return new BitmapFont(description);
}

bool DeleteObject(GdiObject* object) {
  if (!object) return false;
  // Stock objects are shared and survive, yet the call reports success. An object still selected
  // is just marked, since deleting it now would leave its users with a dangling pointer.
  if (object->stock) return true;
  if (object->selections > 0) {
    object->deletePending = true;
    return true;
  }
  delete object;
  return true;
}

Font* StockFont() {
  static Font* font = [] {
    LogFont description;
    description.height = kDefaultHeight;
    description.faceName = "Bitmap";
    Font* f = new BitmapFont(description);
    f->stock = true;
    return f;
  }();
  return font;
}

const char* SystemFontPath() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }

void SetFallbackFontFile(const std::string& hostPath) {
  Fonts().fallback = hostPath;
  Fonts().fallbackSet = true;
}

const std::string& FallbackFontFile() {
  FontState& state = Fonts();
  // The search runs once and its result is kept, even when nothing is found. The environment
  // variable wins and its path is not checked here; the system font is taken if it exists as a
  // file.
  if (!state.fallbackSet) {
    state.fallbackSet = true;
    if (const char* env = std::getenv("WENDRIK_FALLBACK_FONT"))
      state.fallback = env;
    else if (std::error_code error; std::filesystem::is_regular_file(SystemFontPath(), error))
      state.fallback = SystemFontPath();
  }
  return state.fallback;
}

void ResetFonts() {
  TestFonts().clear();
  Fonts().files.clear();
  Fonts().fallback.clear();
  // Makes the next FallbackFontFile call search again, environment variable included.
  Fonts().fallbackSet = false;
}

}  // namespace platform
