/*
 * Draws wide or narrow strings through GDI with a font the object owns, either as one line at a
 * point or as a paragraph in a box. Layout cuts the paragraph's text into lines, each kept with
 * its size and its index in the whole text, and drawing, searching and character lookup work from
 * those arrays. They lay the text out first while the stale flag is up, so code that edits the
 * text, box or format must raise the flag or call Layout itself. Shadow and outline are the same
 * text drawn beforehand in the effect colour at shifted positions.
 */
#include "render/TextDraw.h"

#include <algorithm>
#include <stdexcept>

#include "common/Log.h"

// The no-break spaces 0xA0 and 0x202F count as blanks here, so a line may break at them; the
// zero-width space 0x200B does not.
bool IsLayoutBlank(char16_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

namespace {

// The device context an operation works on: the caller's, or an information context for the
// display made for it and deleted afterwards; the font selected for the operation's length.
class DcScope {
 public:
  DcScope(platform::DeviceContext* dc, platform::Font* font) : m_dc(dc) {
    if (!m_dc) {
      m_dc = CreateDisplayIC();
      m_owned = true;
    }
    VX_ASSERT_MSG(m_dc, "no device context");
    VX_ASSERT_MSG(font, "no font");
    // The font that was selected before is kept, because the destructor has to put it back.
    m_previous = GdiSelectObject(m_dc, font);
  }
  // The old font goes back first, so that the object's font is no longer selected when it is
  // deleted later; a context made here is deleted last.
  ~DcScope() {
    if (m_previous) GdiSelectObject(m_dc, m_previous);
    if (m_owned) GdiDeleteDC(m_dc);
  }
  // A copy would restore the font and delete the context a second time.
  DcScope(const DcScope&) = delete;
  DcScope& operator=(const DcScope&) = delete;
  platform::DeviceContext* get() const { return m_dc; }

 private:
  platform::DeviceContext* m_dc;
  platform::GdiObject* m_previous = nullptr;
  bool m_owned = false;
};

platform::Size Extent(platform::DeviceContext* dc, const char16_t* text) {
  platform::Size size;
  GdiGetTextExtent(dc, text ? text : u"", size);
  return size;
}

// An empty range has no width but keeps the font's line height, taken from measuring an empty
// string.
platform::Size Extent(platform::DeviceContext* dc, const CStrnW& text, int32_t position,
                      int32_t count) {
  if (count <= 0) return {0, Extent(dc, u"").cy};
  return Extent(dc, text.Mid(position, count));
}

// The part of a text from position to end, left-trimmed.
CStrnW Piece(const CStrnW& text, int32_t position, int32_t end) {
  if (end <= position) return CStrnW();
  CStrnW piece = text.Mid(position, end - position);
  piece.TrimLeft();
  return piece;
}

platform::Rect ToRect(const CRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// Rectangles that do not overlap give a right below the left or a bottom below the top; the result
// is not normalised.
platform::Rect Intersect(const platform::Rect& a, const platform::Rect& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

}  // namespace

// ---- CTextDraw

CTextDraw::CTextDraw(int32_t id, const char16_t* text, int32_t x, int32_t y, const char* fontName,
                     int32_t fontHeight, bool fontFromFile, bool bold, bool italic, bool underline,
                     bool strikeOut, bool smooth, bool quiet)
    : CNode(id),
      m_FontName(fontName),
      m_TextW(text ? text : u""),
      m_bFontFromFile(fontFromFile),
      m_nFontHeight(fontHeight),
      m_nX(x),
      m_nY(y) {
  m_hFont = CreateGdiFont(fontName, fontHeight, fontFromFile, bold, italic, underline, strikeOut,
                          smooth, quiet);
  // The destructor does not run for an object whose constructor throws, and at this point there is
  // no font to delete.
  if (!m_hFont) throw std::domain_error("CTextDraw::CTextDraw(): error creating font...");
}

CTextDraw::~CTextDraw() {
  if (m_hFont) DeleteGdiFont(m_hFont, m_FontName, m_bFontFromFile);
}

CNode* CTextDraw::Clone() const { return CNode::Clone(); }

void CTextDraw::TrimLeft() {
  if (m_bWide)
    m_TextW.TrimLeft();
  else
    m_Text.TrimLeft();
}

void CTextDraw::TrimRight() {
  if (m_bWide)
    m_TextW.TrimRight();
  else
    m_Text.TrimRight();
}

void CTextDraw::Reverse() {
  if (m_bWide) {
    if (!m_TextW.IsEmpty()) m_TextW.Reverse(0);
  } else if (!m_Text.IsEmpty()) {
    m_Text.Reverse(0);
  }
}

void CTextDraw::DrawText(platform::DeviceContext* dc, int32_t x, int32_t y) {
  if (m_bWide) {
    if (HasClip())
      GdiTextOutClipped(dc, x, y, ClipRect(), m_TextW.GetBuffer());
    else
      GdiTextOut(dc, x, y, m_TextW.GetBuffer());
  } else if (HasClip()) {
    GdiTextOutClipped(dc, x, y, ClipRect(), m_Text.GetBuffer());
  } else {
    GdiTextOut(dc, x, y, m_Text.GetBuffer());
  }
}

void CTextDraw::Draw(platform::DeviceContext* dc) {
  VX_ASSERT_MSG(dc, "no device context");
  DcScope scope(dc, m_hFont);
  GdiSetBkColor(dc, m_BkColor);
  // The call takes true for a transparent background, so every mode but 2 draws without filling
  // behind the characters.
  GdiSetBkMode(dc, m_nBkMode != 2);
  GdiSetRtlReading(dc, m_nRtl != 0);
  // The effect copies go down first so that the text itself covers them. The shadow is two copies,
  // one pixel right and one pixel right and down.
  if (m_bShadow) {
    GdiSetTextColor(dc, m_EffectColor);
    DrawText(dc, m_nX + 1, m_nY);
    DrawText(dc, m_nX + 1, m_nY + 1);
  } else if (m_bOutline) {
    GdiSetTextColor(dc, m_EffectColor);
    // Nine copies around the position; the middle one is hidden by the text drawn last.
    for (int32_t i = -1; i <= 1; ++i)
      for (int32_t j = -1; j <= 1; ++j) DrawText(dc, m_nX + i, m_nY + j);
  }
  GdiSetTextColor(dc, m_TextColor);
  DrawText(dc, m_nX, m_nY);
}

bool CTextDraw::GetExtent(platform::Size& size, platform::DeviceContext* dc) {
  DcScope scope(dc, m_hFont);
  const bool ok = m_bWide ? GdiGetTextExtent(scope.get(), m_TextW.GetBuffer(), size)
                          : GdiGetTextExtent(scope.get(), m_Text.GetBuffer(), size);
  // The outline adds a pixel on both sides, hence 2, while the shadow reaches out on one side
  // only. A text of 40 by 16 measures 41 by 17 with the shadow and 42 by 18 with the outline. The
  // shadow is tested first, as in Draw.
  const int32_t grow = m_bShadow ? 1 : m_bOutline ? 2 : 0;
  size.cx += grow;
  size.cy += grow;
  return ok;
}

// ---- CTextDrawMulti

CTextDrawMulti::~CTextDrawMulti() { ClearLines(); }

void CTextDrawMulti::ClearLines() {
  m_Lines.clear();
  m_LineSizes.clear();
  m_LineStarts.clear();
  m_nLineCount = 0;
}

// Keeps the lines, their starts and the count in step; the sizes are filled afterwards by
// MeasureLines.
void CTextDrawMulti::AddLine(const CStrnW& line, int32_t start) {
  // The array grows by 50 lines at a time.
  if (m_Lines.size() == m_Lines.capacity()) m_Lines.reserve(m_Lines.capacity() + 50);
  m_Lines.push_back(line);
  m_LineStarts.push_back(start);
  m_nLineCount = int32_t(m_Lines.size());
}

void CTextDrawMulti::MeasureLines(platform::DeviceContext* dc) {
  m_LineSizes.assign(m_Lines.size(), platform::Size{});
  for (size_t i = 0; i < m_Lines.size(); ++i) {
    platform::Size size = Extent(dc, m_Lines[i].GetBuffer());
    if ((m_nFormat & TEXT_RIGHT) && !m_nRtl && !m_Lines[i].IsEmpty()) {
      // Right alignment ends at the last character's ink, not its advance.
      platform::AbcWidths abc;
      // The c width is the space after the glyph. Taking it off the line's width moves the line
      // right by that much when its x is computed as the box's right minus the width.
      if (GdiGetCharWidths(dc, m_Lines[i].GetAt(m_Lines[i].GetLength() - 1), abc)) size.cx -= abc.c;
    }
    m_LineSizes[i] = size;
  }
}

// Splits the text at line feeds, wraps each paragraph by measured words, and records for every
// line the index of its first character. With hardSpaces, the hard-space character is measured as
// a blank but does not allow a break, and it is replaced by a real space at the end.
void CTextDrawMulti::Layout(platform::DeviceContext* dc, bool hardSpaces) {
  VX_ASSERT_MSG(m_bWide, "paragraphs are wide text");
  ClearLines();
  DcScope scope(dc, m_hFont);
  dc = scope.get();
  const platform::Size blank = Extent(dc, u" ");
  m_nLineHeight = blank.cy;
  // A blank that measures nothing would divide by zero below.
  const int32_t blankWidth = std::max(blank.cx, 1);

  // Paragraphs: the text cut at its line feeds; a final line feed opens no paragraph. Each keeps
  // the text's index of its first character, and each line made from it too.
  struct Paragraph {
    CStrnW text;
    int32_t start;
  };
  std::vector<Paragraph> paragraphs;
  // For "a\n\nb\n" this gives "a" at 0, an empty paragraph at 2 and "b" at 3; the last feed leaves
  // position 5, the text's length, and the loop stops. An empty text still gives one empty
  // paragraph.
  for (int32_t position = 0;;) {
    const int32_t feed = m_TextW.Find(u'\n', position);
    if (feed < 0) {
      paragraphs.push_back(
          {position < m_TextW.GetLength() ? m_TextW.Mid(position) : CStrnW(), position});
      break;
    }
    paragraphs.push_back(
        {feed > position ? m_TextW.Mid(position, feed - position) : CStrnW(), position});
    position = feed + 1;
    if (position >= m_TextW.GetLength()) break;
  }
  // Trims a line's start, moving its first character's index past what was trimmed.
  auto trimLeft = [](CStrnW& text, int32_t& start) {
    const int32_t before = text.GetLength();
    text.TrimLeft();
    start += before - text.GetLength();
  };
  const bool centre = (m_nFormat & TEXT_CENTER) != 0;
  if (centre)
    for (Paragraph& p : paragraphs) {
      trimLeft(p.text, p.start);
      p.text.TrimRight();
    }

  // Both edges belong to the box: left 10 and right 109 make 100 pixels.
  const int32_t boxWidth = m_Box.right - m_Box.left + 1;
  const bool wrap = (m_nFormat & TEXT_WORDBREAK) && !(m_nFormat & TEXT_NOCLIP);
  for (const Paragraph& p : paragraphs) {
    const CStrnW& paragraph = p.text;
    if (!wrap) {
      AddLine(paragraph, p.start);
      continue;
    }
    // Measured with hard spaces as blanks; words are still cut where the paragraph has blanks.
    CStrnW measure = paragraph;
    if (hardSpaces && m_cHardSpace && paragraph.Find(m_cHardSpace, 0) >= 0)
      for (int32_t i = 0; i < measure.GetLength(); ++i)
        if (measure.GetAt(i) == m_cHardSpace) measure.SetAt(u' ', i);
    // Fitting paragraphs stay whole, with their leading blanks unless centred.
    if (boxWidth >= Extent(dc, measure.GetBuffer()).cx) {
      AddLine(paragraph, p.start);
      continue;
    }

    struct Word {
      int32_t blanks, blankCount, start, length, width;
    };
    std::vector<Word> words;
    const int32_t length = paragraph.GetLength();
    // Each word carries the run of blanks before it. Blanks after the last word belong to no word
    // and so cannot cause a break.
    for (int32_t i = 0; i < length;) {
      const int32_t blanks = i;
      while (i < length && IsLayoutBlank(paragraph.GetAt(i))) ++i;
      if (i >= length) break;
      const int32_t start = i;
      while (i < length && !IsLayoutBlank(paragraph.GetAt(i))) ++i;
      words.push_back(
          {blanks, start - blanks, start, i - start, Extent(dc, measure, start, i - start).cx});
    }
    // A paragraph of blanks alone still takes up one line, an empty one, so its height is kept.
    if (words.empty()) {
      CStrnW line = paragraph;
      int32_t start = p.start;
      trimLeft(line, start);
      AddLine(line, start);
      continue;
    }

    // A piece is left-trimmed only: its first character stands its length before its end.
    std::vector<Paragraph> made;
    auto addPiece = [&](int32_t from, int32_t to) {
      CStrnW piece = Piece(paragraph, from, to);
      // With a paragraph starting at 10 and a piece from 4 to 9 holding two blanks and three
      // letters, the piece is 3 long and starts at 10 + 9 - 3 = 16, the index of its first letter.
      const int32_t start = p.start + std::max(to, from) - piece.GetLength();
      made.push_back({std::move(piece), start});
    };
    int32_t room = boxWidth, lineStart = 0;
    bool empty = true;  // nothing but blanks on the current line yet
    // Closes the line just before the given offset and opens the next one there with the full
    // width. Later code reads room and empty as reset here.
    auto endLine = [&](int32_t at) {
      addPiece(lineStart, at);
      lineStart = at;
      room = boxWidth;
      empty = true;
    };
    for (const Word& word : words) {
      if (word.blankCount > 0) {
        // With 12 pixels left and blanks of 5, two fit. If the word has four blanks before it, the
        // line ends after the second; the other two are trimmed from the next line's start and
        // cost it no width.
        const int32_t fit = std::max(room / blankWidth, 0);
        if (fit >= word.blankCount) {
          room -= word.blankCount * blankWidth;
        } else if (fit == 0 && empty) {
          // Not even one blank fits on an empty line: a line of one blank.
          endLine(word.blanks + 1);
        } else {
          endLine(word.blanks + fit);  // the blanks left over start the next line
        }
      }
      // A word that does not fit moves whole to a new line. On a line holding nothing but blanks
      // that would gain nothing, so it goes straight to the cutting below.
      if (word.width > room && !empty) endLine(word.start);
      int32_t position = word.start, rest = word.length;
      int32_t width = word.width;
      // With 30 pixels of room and characters of 8, a word of seven is cut into 3, 3 and 1. One
      // character is placed even if it is wider than the box, so each pass moves on and the loop
      // ends.
      while (width > room && rest > 1) {
        // As many characters as fit, at least one, end a line.
        int32_t count = 1;
        while (count < rest && Extent(dc, measure, position, count + 1).cx <= room) ++count;
        // If the whole rest is found to fit, it stays on the open line instead of being cut after
        // its last character.
        if (count == rest) break;
        endLine(position + count);
        position += count;
        rest -= count;
        width = Extent(dc, measure, position, rest).cx;
      }
      room -= width;
      empty = false;
    }
    if (lineStart < length) {
      CStrnW last = Piece(paragraph, lineStart, length);
      const int32_t start = p.start + length - last.GetLength();
      if (!last.IsEmpty()) made.push_back({std::move(last), start});
    }
    if (made.empty()) made.push_back(p);
    for (Paragraph& line : made) {
      // Centring needs both ends trimmed, since blanks left at the end would count in the width
      // and shift the line.
      if (centre) {
        trimLeft(line.text, line.start);
        line.text.TrimRight();
      }
      AddLine(line.text, line.start);
    }
  }

  // Done once the breaks are chosen, so no line is cut at a hard space. The text itself changes
  // too, so a later layout sees ordinary spaces there.
  if (hardSpaces && m_cHardSpace) ReplaceChar(m_cHardSpace, u' ');
  // Measured after the replacement, so that the sizes are those of the characters really drawn.
  MeasureLines(dc);
  m_bStale = false;
}

// The left and right edges must be set before Layout, which wraps to them, and the top or bottom
// after it, when the height is known. Three lines of 16 pixels with bottom 200 put the top at 152.
// Since -1 stands for "not given", it cannot be used as a coordinate.
void CTextDrawMulti::SetParagraph(int32_t left, int32_t width, platform::DeviceContext* dc,
                                  int32_t top, int32_t bottom) {
  VX_ASSERT_MSG(top == -1 || bottom == -1, "a paragraph is placed by its top or its bottom");
  m_Box.left = left;
  m_Box.right = left + width;
  Layout(dc, false);
  const int32_t height = m_nLineHeight * m_nLineCount;
  if (top != -1) {
    m_Box.top = top;
    m_Box.bottom = top + height;
  } else if (bottom != -1) {
    m_Box.bottom = bottom;
    m_Box.top = bottom - height;
  } else {
    m_Box.top = 0;
  }
}

int32_t CTextDrawMulti::GetLineCount(platform::DeviceContext* dc) {
  if (m_nFormat & TEXT_SINGLELINE) return 1;
  if (m_bStale) Layout(dc, false);
  return m_nLineCount;
}

void CTextDrawMulti::GetLineSize(platform::Size& size, int32_t line, platform::DeviceContext* dc) {
  if (m_nFormat & TEXT_SINGLELINE) {
    GetExtent(size, dc);
    return;
  }
  if (m_bStale) Layout(dc, false);
  // Checked after the layout, because the line count may have just changed.
  VX_ASSERT_MSG(line >= 0 && line < m_nLineCount, "no such line");
  size = m_LineSizes[size_t(line)];
}

void CTextDrawMulti::TrimLeft() {
  // The lines' first characters keep their index in the trimmed text.
  const int32_t length = m_TextW.GetLength();
  CTextDraw::TrimLeft();
  // What the whole text lost shifts every index down, and what a line lost itself shifts its own
  // start up. After two leading blanks go, a line that started at 10 and had none starts at 8,
  // while a first line that held them stays at 0.
  const int32_t trimmed = length - m_TextW.GetLength();
  for (size_t i = 0; i < m_Lines.size(); ++i) {
    const int32_t before = m_Lines[i].GetLength();
    m_Lines[i].TrimLeft();
    if (i < m_LineStarts.size())
      m_LineStarts[i] = std::max(m_LineStarts[i] - trimmed + before - m_Lines[i].GetLength(), 0);
  }
  if (!m_Lines.empty()) {
    // No context is passed in, so the lines are measured again on a temporary display context.
    DcScope scope(nullptr, m_hFont);
    MeasureLines(scope.get());
  }
}

void CTextDrawMulti::TrimRight() {
  CTextDraw::TrimRight();
  for (CStrnW& line : m_Lines) line.TrimRight();
  if (!m_Lines.empty()) {
    DcScope scope(nullptr, m_hFont);
    MeasureLines(scope.get());
  }
}

void CTextDrawMulti::Reverse() {
  CTextDraw::Reverse();
  for (CStrnW& line : m_Lines)
    if (!line.IsEmpty()) line.Reverse(0);
}

// Text and lines change together, one character for one, so line starts and breaks remain valid
// without a new layout. The sizes are not measured here.
int32_t CTextDrawMulti::ReplaceChar(char16_t character, char16_t replacement) {
  int32_t count = 0;
  for (int32_t i = 0; i < m_TextW.GetLength(); ++i)
    if (m_TextW.GetAt(i) == character) {
      m_TextW.SetAt(replacement, i);
      ++count;
    }
  for (CStrnW& line : m_Lines)
    for (int32_t i = 0; i < line.GetLength(); ++i)
      if (line.GetAt(i) == character) line.SetAt(replacement, i);
  return count;
}

void CTextDrawMulti::DrawLines(platform::DeviceContext* dc, const CRect& box) {
  const platform::Size text = Extent(dc, m_TextW.GetBuffer());
  const bool rtl = m_nRtl != 0;
  GdiSetRtlReading(dc, rtl);
  // The reading bit in the format follows m_nRtl on each draw, whatever the caller had set.
  m_nFormat = rtl ? m_nFormat | TEXT_RTLREADING : m_nFormat & ~TEXT_RTLREADING;
  const bool centre = (m_nFormat & TEXT_CENTER) != 0, right = (m_nFormat & TEXT_RIGHT) != 0;
  // For right-to-left text the x returned is the line's right edge instead of its left. In a box
  // from 0 to 99, a centred line of 40 gives 30, or 70 when right-to-left.
  auto lineX = [&](int32_t width) {
    if (centre) return box.left + (box.right - width - box.left + 1) / 2 + (rtl ? width : 0);
    if (right) return rtl ? box.right : box.right - width;
    return rtl ? box.left + width : box.left;
  };

  // The laid-out lines are used when the text is wider than the box or contains a line feed;
  // otherwise it is drawn as one string without needing a layout.
  const bool multi = !(m_nFormat & TEXT_SINGLELINE) &&
                     (box.right - box.left + 1 < text.cx || m_TextW.Find(u'\n', 0) >= 0);
  if (multi) {
    if (m_bStale) Layout(dc, false);
    const int32_t total = m_nLineHeight * m_nLineCount;
    int32_t y = box.top;
    if (m_nFormat & TEXT_VCENTER)
      y = box.top + (box.bottom - box.top - total + 1) / 2;
    else if (m_nFormat & TEXT_BOTTOM)
      y = box.bottom - total;
    platform::Rect clip = ToRect(box);
    if (HasClip()) clip = Intersect(clip, ClipRect());
    for (int32_t i = 0; i < m_nLineCount; ++i, y += m_nLineHeight) {
      // Skips lines instead of stopping, because with bottom or centre placing the first lines may
      // lie above the box while later ones are inside it.
      if ((m_nFormat & TEXT_WHOLE_LINES) && (y < box.top || y + text.cy > box.bottom)) continue;
      GdiTextOutClipped(dc, lineX(m_LineSizes[size_t(i)].cx), y, clip,
                        m_Lines[size_t(i)].GetBuffer());
    }
    return;
  }

  int32_t x = lineX(text.cx);
  if (right && !rtl && !m_TextW.IsEmpty()) {
    platform::AbcWidths abc;
    // The same correction as in MeasureLines, applied to x because the width here comes from the
    // plain extent.
    if (GdiGetCharWidths(dc, m_TextW.GetAt(m_TextW.GetLength() - 1), abc)) x += abc.c;
  }
  int32_t y = box.top;
  if (m_nFormat & TEXT_VCENTER)
    y = box.top + (box.bottom - box.top - text.cy + 1) / 2;
  else if (m_nFormat & TEXT_BOTTOM)
    y = box.bottom - text.cy;
  if (m_nFormat & TEXT_NOCLIP) {
    if (HasClip())
      GdiTextOutClipped(dc, x, y, ClipRect(), m_TextW.GetBuffer());
    else
      GdiTextOut(dc, x, y, m_TextW.GetBuffer());
  } else {
    platform::Rect clip = ToRect(box);
    if (HasClip()) clip = Intersect(clip, ClipRect());
    GdiTextOutClipped(dc, x, y, clip, m_TextW.GetBuffer());
  }
}

void CTextDrawMulti::DrawParagraph(platform::DeviceContext* dc) {
  VX_ASSERT_MSG(dc, "no device context");
  DcScope scope(dc, m_hFont);
  GdiSetBkColor(dc, m_BkColor);
  GdiSetBkMode(dc, m_nBkMode != 2);
  // Wide text goes through the lines laid out here; narrow text is left to GdiDrawText, which gets
  // the format bits and does its own placing.
  if (m_bWide) {
    if (m_bShadow) {
      GdiSetTextColor(dc, m_EffectColor);
      // The bottom edge grows with the first copy, then top and bottom move down together for the
      // second, matching the offsets used in Draw.
      CRect moved(m_Box.left + 1, m_Box.top, m_Box.right + 1, m_Box.bottom + 1);
      DrawLines(dc, moved);
      moved.top += 1;
      moved.bottom += 1;
      DrawLines(dc, moved);
    } else if (m_bOutline) {
      GdiSetTextColor(dc, m_EffectColor);
      for (int32_t i = -1; i <= 1; ++i)
        for (int32_t j = -1; j <= 1; ++j)
          DrawLines(dc, CRect(m_Box.left + i, m_Box.top + j, m_Box.right + i, m_Box.bottom + j));
    }
    GdiSetTextColor(dc, m_TextColor);
    DrawLines(dc, m_Box);
    return;
  }

  const uint32_t format = m_nRtl ? m_nFormat | TEXT_RTLREADING : m_nFormat & ~TEXT_RTLREADING;
  // An all-zero rectangle is passed when no clip is set.
  const platform::Rect clip = HasClip() ? ClipRect() : platform::Rect{};
  auto draw = [&](platform::Rect box) { GdiDrawText(dc, m_Text.GetBuffer(), box, clip, format); };
  const platform::Rect box = ToRect(m_Box);
  if (m_bShadow) {
    GdiSetTextColor(dc, m_EffectColor);
    draw({box.left + 1, box.top, box.right, box.bottom});
    draw({box.left + 1, box.top + 1, box.right, box.bottom});
  } else if (m_bOutline) {
    GdiSetTextColor(dc, m_EffectColor);
    for (int32_t i = -1; i <= 1; ++i)
      for (int32_t j = -1; j <= 1; ++j)
        draw({box.left + i, box.top + j, box.right - 1, box.bottom - 1});
  }
  GdiSetTextColor(dc, m_TextColor);
  draw(box);
}

CRect CTextDrawMulti::FindText(CRect& rect, platform::DeviceContext* dc, const char16_t* substring,
                               int32_t& end, int32_t start, int32_t occurrence) {
  if (start == 0) m_nSearchLine = 0;
  return FindTextFrom(rect, dc, substring, end, m_nSearchLine, start, occurrence);
}

CRect CTextDrawMulti::FindTextFrom(CRect& rect, platform::DeviceContext* dc,
                                   const char16_t* substring, int32_t& end, int32_t line,
                                   int32_t start, int32_t occurrence) {
  rect = CRect();
  end = 0;
  // An empty substring matches nowhere (it would match everywhere without moving on).
  if (!substring || !*substring) return rect;
  DcScope scope(dc, m_hFont);
  dc = scope.get();
  if (m_bStale) Layout(dc, false);
  const int32_t length = CStrnW(substring).GetLength();
  int32_t found = 0;
  line = std::max(line, 0);
  // The start position counts on the first line searched; later lines begin at 0. Each line is
  // searched alone, so a substring split by a wrap is not found.
  for (int32_t position = std::max(start, 0); line < m_nLineCount;) {
    const CStrnW& text = m_Lines[size_t(line)];
    const int32_t match = position < text.GetLength() ? text.Find(substring, position) : -1;
    if (match < 0) {
      ++line;
      position = 0;
      continue;
    }
    if (++found < std::max(occurrence, 1)) {
      // Counting goes on behind the match, so matches do not overlap: "aa" occurs twice in "aaaa".
      position = match + length;
      if (position >= text.GetLength()) {
        ++line;
        position = 0;
      }
      continue;
    }
    m_nSearchLine = line;
    // Repeats the line placing of DrawLines for left-to-right text, so a change to the alignment
    // there is needed here as well.
    const int32_t total = m_nLineHeight * m_nLineCount;
    int32_t y0 = m_Box.top;
    if (m_nFormat & TEXT_BOTTOM)
      y0 = m_Box.bottom - total;
    else if (m_nFormat & TEXT_VCENTER)
      y0 = m_Box.top + (m_Box.bottom - m_Box.top - total + 1) / 2;
    const int32_t width = m_LineSizes[size_t(line)].cx;
    int32_t x0 = m_Box.left;
    if (m_nFormat & TEXT_RIGHT)
      x0 = m_Box.right - width;
    else if (m_nFormat & TEXT_CENTER)
      x0 = m_Box.left + (m_Box.right - width - m_Box.left + 1) / 2;
    const int32_t x = x0 + Extent(dc, text, 0, match).cx;
    const int32_t y = y0 + m_nLineHeight * line;
    const platform::Size size = Extent(dc, substring);
    // The right and bottom are the last pixels covered: a match of 40 by 16 at (100, 50) ends at
    // (139, 65).
    rect = CRect(x, y, x + size.cx - 1, y + size.cy - 1);
    end = match + length;
    return rect;
  }
  return rect;
}

void CTextDrawMulti::LocateChar(int32_t index, int32_t& line, int32_t& offset,
                                platform::DeviceContext* dc) {
  if (m_bStale) Layout(dc, false);
  // The last line starting at or before the character; a line emptied by the layout starts
  // where the next one does, which then holds the character.
  const auto after = std::upper_bound(m_LineStarts.begin(), m_LineStarts.end(), index);
  line = after == m_LineStarts.begin() ? 0 : int32_t(after - m_LineStarts.begin()) - 1;
  offset = m_LineStarts.empty() ? 0 : std::max(index - m_LineStarts[size_t(line)], 0);
}
