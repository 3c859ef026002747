/*
 * Draws text in software onto 16-bit surfaces through a device context, in the manner of Win32
 * GDI, and keeps the context's font, colours, alignment and clip. UTF-16 text becomes code points,
 * is put in visual order and is painted glyph by glyph from coverage bytes, inside a clip.
 * Measuring uses the same decoding and width sum as drawing but needs no surface. Setters and
 * drawing calls are also logged when the context has a call list. Fonts count their selections, so
 * that one marked for deletion lives until the last context lets go of it.
 */
#include "platform/display/DeviceContext.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/NoCase.h"
#include "platform/display/DirectDraw.h"

namespace platform {

namespace {

// Gives up one selection of the object. Stock objects are not counted; another one is deleted here
// only if its deletion was already asked for and this was its last selection.
void LetGo(GdiObject* object) {
  if (!object || object->stock) return;
  if (--object->selections == 0 && object->deletePending) delete object;
}

std::u32string Decode(std::u16string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      // The high surrogate gives the upper ten bits and the low one the lower ten: D83D DE00 gives
      // 0x10000 + 0xF400 + 0x200 = 0x1F600. A surrogate without its partner passes through
      // unchanged as one character.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    out.push_back(c);
  }
  return out;
}

bool IsRightToLeftScript(char32_t c) {
  return (c >= 0x0590 && c < 0x0900) || (c >= 0xFB1D && c < 0xFE00) || (c >= 0xFE70 && c < 0xFF00);
}

// Digits count as left-to-right here, so a number inside right-to-left text keeps its digit order.
// From 0xC0 up, everything outside the right-to-left ranges counts too, except the multiplication
// and division signs.
bool IsLeftToRightStrong(char32_t c) {
  if (IsRightToLeftScript(c)) return false;
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  return c >= 0xC0 && c != 0xD7 && c != 0xF7;
}

// The characters in the order they are laid out from the left.
std::u32string VisualOrder(std::u32string text, bool rightToLeft) {
  if (!rightToLeft || text.empty()) return text;
  size_t n = text.size();
  std::vector<bool> ltr(n);
  for (size_t i = 0; i < n; ++i) ltr[i] = IsLeftToRightStrong(text[i]);
  // Neutrals between two left-to-right characters belong to their run.
  for (size_t i = 0; i < n; ++i) {
    if (ltr[i] || IsRightToLeftScript(text[i])) continue;
    size_t j = i;
    while (j < n && !ltr[j] && !IsRightToLeftScript(text[j])) ++j;
    if (i > 0 && j < n && ltr[i - 1] && ltr[j])
      for (size_t k = i; k < j; ++k) ltr[k] = true;
    // The scan above moved at least one place, so j - 1 cannot fall below i; the loop's own
    // increment then resumes at j.
    i = j - 1;
  }
  std::u32string out;
  out.reserve(n);
  size_t end = n;
  // Walks from the logical end to the start, copying left-to-right runs whole and other characters
  // singly. With two Hebrew letters A and B, the text "AB 12" comes out as "12 BA"; in "1.5" the
  // point has joined the run, so the number stays intact.
  while (end > 0) {
    size_t start = end - 1;
    if (ltr[start]) {
      while (start > 0 && ltr[start - 1]) --start;
      out.append(text, start, end - start);
    } else {
      out.push_back(text[start]);
    }
    end = start;
  }
  return out;
}

// The plain sum of advances, the same steps DrawLine's pen takes, so it does not depend on the
// characters' order.
int32_t Width(Font* font, const std::u32string& text) {
  int32_t width = 0;
  for (char32_t c : text) width += font->GlyphOf(c).advance;
  return width;
}

Rect Intersect(const Rect& a, const Rect& b) {
  // Rectangles that do not meet give an empty one rather than an inverted one, so loops over the
  // result run zero times.
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// One colour channel of a pixel format, with position and size derived from its mask: 0x07E0 gives
// shift 5 and 6 bits. Pack and Unpack shift by 8 - bits, so a channel may have at most 8 bits.
struct Channel {
  uint32_t mask = 0, shift = 0, bits = 0;
  explicit Channel(uint32_t m) : mask(m) {
    // Without this return a zero mask would keep the search for the lowest set bit from ending;
    // bits stays 0 and the channel packs and unpacks as 0.
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    while ((m >> (shift + bits)) & 1) ++bits;
  }
  uint32_t Pack(uint32_t c8) const { return bits ? ((c8 >> (8 - bits)) << shift) & mask : 0; }
  uint32_t Unpack(uint32_t pixel) const {
    if (!bits) return 0;
    uint32_t v = (pixel & mask) >> shift;
    uint32_t out = v << (8 - bits);
    // Repeats the value's top bits in the empty low ones, so that full intensity returns as 255:
    // six bits 63 give 252 | 3 = 255, and 50 gives 200 | 3 = 203.
    for (uint32_t filled = bits; filled < 8; filled += bits) out |= (v << (8 - bits)) >> filled;
    return out & 0xFF;
  }
};

// Writes into the pixels of a 16-bit surface, inside a clip rectangle.
class Painter {
 public:
  Painter(DirectDrawSurface& surface, const Rect& clip)
      : m_surface(surface),
        m_red(surface.Format().dwRBitMask),
        m_green(surface.Format().dwGBitMask),
        m_blue(surface.Format().dwBBitMask) {
    // Held to the surface's bounds once here; Clip can only shrink it further. At relies on this,
    // as it checks no coordinates itself.
    m_clip = Intersect(clip, Rect{0, 0, int32_t(surface.Width()), int32_t(surface.Height())});
  }
  void Clip(const Rect& r) { m_clip = Intersect(m_clip, r); }

  void Fill(const Rect& r, uint32_t colour) {
    Rect c = Intersect(r, m_clip);
    uint16_t value = Pack(colour);
    for (int32_t y = c.top; y < c.bottom; ++y)
      for (int32_t x = c.left; x < c.right; ++x) *At(x, y) = value;
  }

  void Draw(const Glyph& glyph, int32_t penX, int32_t baseline, uint32_t colour) {
    uint16_t full = Pack(colour);
    // glyph.top counts rows upwards from the baseline to the bitmap's first row, hence the
    // subtraction.
    int32_t left = penX + glyph.left, top = baseline - glyph.top;
    Rect box = Intersect(Rect{left, top, left + glyph.width, top + glyph.height}, m_clip);
    for (int32_t y = box.top; y < box.bottom; ++y) {
      // Rows and columns are counted from the unclipped corner, so a glyph cut at the top or left
      // starts in the middle of its bitmap.
      const uint8_t* row = glyph.coverage.data() + size_t(y - top) * size_t(glyph.width);
      for (int32_t x = box.left; x < box.right; ++x) {
        uint32_t cover = row[x - left];
        if (cover == 0) continue;
        uint16_t* p = At(x, y);
        *p = cover == 255 ? full : Blend(*p, colour, cover);
      }
    }
  }

 private:
  uint16_t* At(int32_t x, int32_t y) {
    return reinterpret_cast<uint16_t*>(m_surface.Memory() +
                                       size_t(y) * size_t(m_surface.PitchBytes()) + size_t(x) * 2);
  }
  // Colours are in COLORREF order, 0x00BBGGRR: red is the lowest byte, whatever the surface's own
  // channel order.
  uint16_t Pack(uint32_t colour) const {
    return uint16_t(m_red.Pack(colour & 0xFF) | m_green.Pack((colour >> 8) & 0xFF) |
                    m_blue.Pack((colour >> 16) & 0xFF));
  }
  uint16_t Blend(uint16_t pixel, uint32_t colour, uint32_t cover) const {
    auto mix = [cover](uint32_t from, uint32_t to) {
      // Weighted mean, rounded to nearest by the 127: from 100 to 200 at cover 51 is (20400 +
      // 10200 + 127) / 255 = 120.
      return (from * (255 - cover) + to * cover + 127) / 255;
    };
    uint32_t r = mix(m_red.Unpack(pixel), colour & 0xFF);
    uint32_t g = mix(m_green.Unpack(pixel), (colour >> 8) & 0xFF);
    uint32_t b = mix(m_blue.Unpack(pixel), (colour >> 16) & 0xFF);
    // Bits that belong to none of the three channels are kept from the old pixel.
    return uint16_t(m_red.Pack(r) | m_green.Pack(g) | m_blue.Pack(b) |
                    (pixel & ~(m_red.mask | m_green.mask | m_blue.mask)));
  }

  DirectDrawSurface& m_surface;
  Channel m_red, m_green, m_blue;
  Rect m_clip;
};

// Must hold before MakePainter, which uses the surface unchecked, while Painter writes two bytes
// per pixel and takes its channels from the RGB masks.
bool CanDraw(const DeviceContext* dc) {
  if (!dc || !dc->surface) return false;
  const DDPixelFormat& f = dc->surface->Format();
  return (f.dwFlags & DDPF_RGB) && f.dwRGBBitCount == 16 && !dc->surface->Lost();
}

Painter MakePainter(DeviceContext* dc) {
  Rect whole{0, 0, int32_t(dc->surface->Width()), int32_t(dc->surface->Height())};
  return Painter(*dc->surface, dc->clip ? *dc->clip : whole);
}

// Draws one line already in visual order, its cell's top-left at (x, top).
void DrawLine(DeviceContext* dc, Painter& painter, int32_t x, int32_t top,
              const std::u32string& visual) {
  Font* font = dc->font;
  TextMetrics metrics = font->Metrics();
  int32_t width = Width(font, visual);
  // The background covers the full line cell and has to go down before the glyphs, or it would
  // wipe them out.
  if (dc->bkMode == OPAQUE)
    painter.Fill(Rect{x, top, x + width, top + metrics.height}, dc->bkColor);
  int32_t pen = x;
  for (char32_t c : visual) {
    const Glyph& glyph = font->GlyphOf(c);
    painter.Draw(glyph, pen, top + metrics.ascent, dc->textColor);
    pen += glyph.advance;
  }
  const LogFont& d = font->Description();
  int32_t thick = font->LineThickness();
  if (d.underline)
    painter.Fill(Rect{x, top + font->UnderlineRow(), x + width, top + font->UnderlineRow() + thick},
                 dc->textColor);
  if (d.strikeOut)
    painter.Fill(Rect{x, top + font->StrikeOutRow(), x + width, top + font->StrikeOutRow() + thick},
                 dc->textColor);
}

bool DrawAt(DeviceContext* dc, int32_t x, int32_t y, std::u16string_view text, const Rect* clip,
            const Rect* opaque) {
  if (!CanDraw(dc)) return false;
  Painter painter = MakePainter(dc);
  // Filled before the text's clip is applied, so only the context's clip and the surface bound
  // this rectangle.
  if (opaque) painter.Fill(*opaque, dc->bkColor);
  if (clip) painter.Clip(*clip);
  std::u32string visual = VisualOrder(Decode(text), (dc->textAlign & TA_RTLREADING) != 0);
  TextMetrics metrics = dc->font->Metrics();
  int32_t width = Width(dc->font, visual);
  // TA_CENTER serves as the mask because its bits include TA_RIGHT's (6 and 2 in Win32); the field
  // must be compared as a whole, since testing the TA_RIGHT bit alone would also match centred
  // text.
  uint32_t horizontal = dc->textAlign & TA_CENTER;
  if (horizontal == TA_RIGHT)
    x -= width;
  else if (horizontal == TA_CENTER)
    x -= width / 2;
  // The same holds vertically: TA_BASELINE contains TA_BOTTOM's bit. With neither, y is already
  // the top of the cell.
  uint32_t vertical = dc->textAlign & TA_BASELINE;
  if (vertical == TA_BASELINE)
    y -= metrics.ascent;
  else if (vertical == TA_BOTTOM)
    y -= metrics.height;
  DrawLine(dc, painter, x, y, visual);
  return true;
}

// "&x" gives "x", "&&" gives "&".
std::u32string RemovePrefixes(const std::u32string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // The character after the mark is copied without being looked at, so "&&x" gives "&x". A lone
    // mark at the very end stays.
    if (text[i] == U'&' && i + 1 < text.size()) ++i;
    out.push_back(text[i]);
  }
  return out;
}

// Drops characters from the end until the rest and the dots fit. If even the dots are too wide,
// they are returned alone and exceed maxWidth.
std::u32string FitWithEllipsis(Font* font, const std::u32string& word, int32_t maxWidth) {
  std::u32string dots = U"...";
  std::u32string cut = word;
  while (!cut.empty() && Width(font, cut + dots) > maxWidth) cut.pop_back();
  return cut + dots;
}

// Splits into lines and wraps them.
std::vector<std::u32string> LayOut(Font* font, std::u32string text, uint32_t format,
                                   int32_t maxWidth) {
  std::vector<std::u32string> paragraphs;
  if (format & DT_SINGLELINE) {
    for (char32_t& c : text)
      if (c == U'\r' || c == U'\n') c = U' ';
    paragraphs.push_back(text);
  } else {
    std::u32string current;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == U'\r' || text[i] == U'\n') {
        // A CR LF pair is one break, while either character alone is one too. Text ending in a
        // break gets a last empty line, and empty text gives one empty line.
        if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
        paragraphs.push_back(current);
        current.clear();
      } else {
        current.push_back(text[i]);
      }
    }
    paragraphs.push_back(current);
  }
  if (format & DT_EXPANDTABS) {
    // The lower bounds of 1 keep the remainder below from dividing by zero and let the width grow
    // at each step.
    int32_t stop = 8 * std::max(1, font->GlyphOf(U'x').advance);
    int32_t space = std::max(1, font->GlyphOf(U' ').advance);
    for (std::u32string& p : paragraphs) {
      std::u32string out;
      for (char32_t c : p) {
        if (c != U'\t') {
          out.push_back(c);
          continue;
        }
        int32_t w = Width(font, out);
        // Adds at least one space, and stops once the width has reached or just passed a tab stop.
        // With stop 56, space 4 and width 50, it goes to 54 (remainder 54, go on) and 58
        // (remainder 2, done): two spaces.
        do {
          out.push_back(U' ');
        } while ((w += space) % stop >= space);
      }
      p = out;
    }
  }
  if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE)) return paragraphs;
  std::vector<std::u32string> lines;
  for (const std::u32string& p : paragraphs) {
    std::u32string line;
    size_t i = 0;
    // Set once the paragraph has wrapped. Only then are spaces trimmed from the end of its last
    // line; an unwrapped paragraph keeps them, and they count in its width.
    bool any = false;
    while (i < p.size()) {
      size_t start = i;
      while (i < p.size() && p[i] == U' ') ++i;
      size_t wordStart = i;
      while (i < p.size() && p[i] != U' ') ++i;
      std::u32string spaces = p.substr(start, wordStart - start);
      std::u32string word = p.substr(wordStart, i - wordStart);
      // Each pass takes the spaces before a word together with the word. If they do not fit, the
      // line ends and those spaces vanish at the break. An empty line accepts a word of whatever
      // width, so a long word is not split.
      if (!line.empty() && Width(font, line + spaces + word) > maxWidth) {
        lines.push_back(line);
        any = true;
        line.clear();
        spaces.clear();
      }
      if (line.empty() && !word.empty() && Width(font, word) > maxWidth &&
          (format & DT_WORD_ELLIPSIS))
        word = FitWithEllipsis(font, word, maxWidth);
      line += spaces + word;
    }
    while (!line.empty() && line.back() == U' ' && any) line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// A call to record, with its kind and what it was given; Record adds the state it drew with.
DcCall Call(DcCallKind kind, uint32_t value = 0, std::u16string_view text = {}) {
  DcCall call;
  call.kind = kind;
  call.value = value;
  call.text = std::u16string(text);
  return call;
}

DcCall TextOutCall(int32_t x, int32_t y, std::u16string_view text) {
  DcCall call = Call(DcCallKind::TextOut, 0, text);
  call.x = x;
  call.y = y;
  return call;
}

void Record(DeviceContext* dc, DcCall call) {
  if (!dc || !dc->calls) return;
  call.textColor = dc->textColor;
  call.textAlign = dc->textAlign;
  // A clip selection carries the clip its caller filled in, as the context's own would say nothing
  // about a removed clip's call being a change.
  if (call.kind != DcCallKind::SelectClip) call.clip = dc->clip;
  dc->calls->push_back(std::move(call));
}

}  // namespace

DeviceContext::~DeviceContext() { LetGo(font); }

void DeviceContext::Reset(DirectDrawSurface* target) {
  // Comes before the font is replaced, or the old font's selection would never be given back. The
  // call list is left as it is.
  LetGo(font);
  surface = target;
  font = StockFont();
  textColor = 0x000000;
  bkColor = 0xFFFFFF;
  bkMode = OPAQUE;
  textAlign = TA_LEFT | TA_TOP;
  clip.reset();
}

// Accepts only "DISPLAY", in either case. The caller owns the result and frees it with DeleteDC,
// which refuses contexts without the information mark.
DeviceContext* CreateIC(const char* driver) {
  if (!driver || !EqualNoCase(driver, "DISPLAY")) return nullptr;
  DeviceContext* dc = new DeviceContext;
  dc->information = true;
  return dc;
}

bool DeleteDC(DeviceContext* dc) {
  if (!dc || !dc->information) return false;
  delete dc;
  return true;
}

GdiObject* SelectObject(DeviceContext* dc, GdiObject* object) {
  if (!dc || !object || object->deletePending) return nullptr;
  if (auto* region = dynamic_cast<Region*>(object)) {
    // A region is copied into the clip rather than held, so it has no selection to count, and the
    // region itself is returned instead of a previous one.
    SelectClipRgn(dc, region);
    return region;
  }
  auto* font = dynamic_cast<Font*>(object);
  if (!font) return nullptr;
  Font* previous = dc->font;
  // Counted up before the previous font is counted down, so selecting the current font again never
  // brings its count to zero.
  if (!font->stock) ++font->selections;
  dc->font = font;
  if (previous && !previous->stock) {
    --previous->selections;  // handed back to the caller, who may delete it
    // The previous font was only waiting for this last selection to end. It is gone now, so the
    // caller gets the stock font instead of a dangling pointer.
    if (previous->selections == 0 && previous->deletePending) {
      delete previous;
      return StockFont();
    }
  }
  return previous;
}

// The corners may come in either order; they are sorted, so the rectangle is never inverted. The
// caller owns the region.
Region* CreateRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return new Region(Rect{std::min(left, right), std::min(top, bottom), std::max(left, right),
                         std::max(top, bottom)});
}

int SelectClipRgn(DeviceContext* dc, const Region* region) {
  if (!dc) return REGION_ERROR;
  if (!region) {
    dc->clip.reset();
    Record(dc, Call(DcCallKind::SelectClip));
    return NULLREGION;
  }
  dc->clip = region->rect;
  DcCall call = Call(DcCallKind::SelectClip);
  call.clip = region->rect;
  Record(dc, std::move(call));
  // NULLREGION here means an empty clip that hides all drawing, whereas the same result for a null
  // region above means that there is no clip at all.
  return region->rect.Width() > 0 && region->rect.Height() > 0 ? SIMPLEREGION : NULLREGION;
}

uint32_t SetTextColor(DeviceContext* dc, uint32_t colour) {
  if (!dc) return CLR_INVALID;
  // Logged before the change: the entry's value is the new colour and its textColor still the old
  // one. The top byte is dropped, so 0xFF112233 is stored as 0x112233.
  Record(dc, Call(DcCallKind::SetTextColor, colour & 0x00FFFFFF));
  return std::exchange(dc->textColor, colour & 0x00FFFFFF);
}

uint32_t SetBkColor(DeviceContext* dc, uint32_t colour) {
  if (!dc) return CLR_INVALID;
  Record(dc, Call(DcCallKind::SetBkColor, colour & 0x00FFFFFF));
  return std::exchange(dc->bkColor, colour & 0x00FFFFFF);
}

int SetBkMode(DeviceContext* dc, int mode) {
  if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
  Record(dc, Call(DcCallKind::SetBkMode, uint32_t(mode)));
  return std::exchange(dc->bkMode, mode);
}

uint32_t SetTextAlign(DeviceContext* dc, uint32_t align) {
  if (!dc) return GDI_ERROR;
  Record(dc, Call(DcCallKind::SetTextAlign, align));
  return std::exchange(dc->textAlign, align);
}

uint32_t GetTextAlign(const DeviceContext* dc) { return dc ? dc->textAlign : GDI_ERROR; }

bool GetTextMetrics(DeviceContext* dc, TextMetrics& metrics) {
  if (!dc) return false;
  metrics = dc->font->Metrics();
  return true;
}

bool GetTextExtentPoint32(DeviceContext* dc, std::u16string_view text, Size& size) {
  if (!dc) return false;
  size.cx = Width(dc->font, Decode(text));
  size.cy = dc->font->Metrics().height;
  return true;
}

bool GetCharABCWidths(DeviceContext* dc, char32_t first, char32_t last, AbcWidths* widths) {
  if (!dc || !widths || last < first) return false;
  // Both ends are included, so widths must have room for last - first + 1 entries.
  for (char32_t c = first; c <= last; ++c) widths[c - first] = dc->font->Abc(c);
  return true;
}

bool TextOut(DeviceContext* dc, int32_t x, int32_t y, std::u16string_view text) {
  // Logged before drawing is tried, so the entry exists even if the surface cannot be drawn on.
  Record(dc, TextOutCall(x, y, text));
  return DrawAt(dc, x, y, text, nullptr, nullptr);
}

bool ExtTextOut(DeviceContext* dc, int32_t x, int32_t y, uint32_t options, const Rect* rect,
                std::u16string_view text) {
  const Rect* clip = rect && (options & ETO_CLIPPED) ? rect : nullptr;
  DcCall call = TextOutCall(x, y, text);
  if (clip) call.rect = *clip;
  Record(dc, std::move(call));
  const Rect* opaque = rect && (options & ETO_OPAQUE) ? rect : nullptr;
  return DrawAt(dc, x, y, text, clip, opaque);
}

int DrawText(DeviceContext* dc, std::u16string_view text, Rect& rect, uint32_t format) {
  if (!dc) return 0;
  if (!(format & DT_CALCRECT)) {
    DcCall call = Call(DcCallKind::DrawText, format, text);
    call.rect = rect;
    Record(dc, std::move(call));
  }
  bool calculate = (format & DT_CALCRECT) != 0;
  // Measuring goes on without a drawable surface; only drawing needs one.
  if (!calculate && !CanDraw(dc)) return 0;
  Font* font = dc->font;
  std::u32string chars = Decode(text);
  if (!(format & DT_NOPREFIX)) chars = RemovePrefixes(chars);
  // Breaking works on the logical order; each line is put in visual order only when it is drawn.
  // When measuring, the width passed in is the wrapping limit.
  std::vector<std::u32string> lines = LayOut(font, chars, format, rect.Width());
  int32_t lineHeight = font->Metrics().height;
  int32_t total = lineHeight * int32_t(lines.size());
  if (calculate) {
    int32_t widest = 0;
    for (const std::u32string& line : lines) widest = std::max(widest, Width(font, line));
    rect.right = rect.left + widest;
    rect.bottom = rect.top + total;
    return total;
  }
  int32_t top = rect.top;
  bool single = (format & DT_SINGLELINE) != 0;
  // Only single-line text is placed vertically. A line of 16 in a rectangle 30 high starts 7 below
  // its top, and the result is then 7 + 16 = 23, the distance from the rectangle's top to the
  // line's bottom.
  if (single && (format & DT_VCENTER))
    top = rect.top + (rect.Height() - lineHeight) / 2;
  else if (single && (format & DT_BOTTOM))
    top = rect.bottom - lineHeight;
  Painter painter = MakePainter(dc);
  if (!(format & DT_NOCLIP)) painter.Clip(rect);
  bool rightToLeft = (format & DT_RTLREADING) || (dc->textAlign & TA_RTLREADING);
  for (size_t i = 0; i < lines.size(); ++i) {
    int32_t lineTop = top + int32_t(i) * lineHeight;
    // An edit control shows no partly visible last line. The returned height still counts the
    // lines left out.
    if ((format & DT_EDITCONTROL) && lineTop + lineHeight > rect.bottom) break;
    int32_t width = Width(font, lines[i]);
    int32_t x = rect.left;
    if (format & DT_CENTER)
      x = rect.left + (rect.Width() - width) / 2;
    else if (format & DT_RIGHT)
      x = rect.right - width;
    DrawLine(dc, painter, x, lineTop, VisualOrder(lines[i], rightToLeft));
  }
  if (single && (format & (DT_VCENTER | DT_BOTTOM))) return top - rect.top + lineHeight;
  return total;
}

}  // namespace platform
