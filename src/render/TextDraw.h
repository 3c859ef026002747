#pragma once
// Text drawing with the game's fonts on device contexts: one line with an optional one-pixel drop
// shadow or outline (CTextDraw), and a paragraph laid out in a box with word wrap, alignment and
// a hard-space character (CTextDrawMulti). Subtitles, puzzle captions and interface widgets use
// them.
#include <cstdint>
#include <vector>

#include "common/Node.h"
#include "common/Strn.h"
#include "common/System.h"
#include "image/PixelFormat.h"
#include "image/Rect.h"

class CTextDraw : public CNode {
 public:
  // Throws std::domain_error when the font cannot be created.
  CTextDraw(int32_t id, const char16_t* text, int32_t x, int32_t y, const char* fontName,
            int32_t fontHeight, bool fontFromFile, bool bold, bool italic, bool underline,
            bool strikeOut, bool smooth, bool quiet);
  ~CTextDraw() override;

  CNode* Clone() const override;
  virtual void TrimLeft();
  virtual void TrimRight();
  virtual void Reverse();
  virtual void Draw(platform::DeviceContext* dc);

  // The text's extent in the font, one pixel more each way with the shadow, two with the outline.
  // Without a device context an information context is made for the measure.
  bool GetExtent(platform::Size& size, platform::DeviceContext* dc = nullptr);

  platform::Font* m_hFont = nullptr;
  CStrn m_FontName;
  CStrn m_Text;
  CStrnW m_TextW;
  bool m_bFontFromFile = false;
  int32_t m_nFontHeight = 0;
  CRect m_ClipRect;  // all zero: not clipped
  CColor32 m_TextColor = 0xFFFFFFFF;
  CColor32 m_BkColor = 0xFF000000;
  CColor32 m_EffectColor = 0xFF000000;
  uint8_t m_nBkMode = 1;  // 1 transparent, 2 opaque
  bool m_bShadow = false;
  bool m_bOutline = false;  // ignored with the shadow
  bool m_bWide = true;      // the wide text is the text; false: the narrow one
  int32_t m_nX = 0;
  int32_t m_nY = 0;
  int32_t m_nRtl = 0;  // right-to-left reading

 protected:
  bool HasClip() const { return !(m_ClipRect == CRect()); }
  platform::Rect ClipRect() const {
    return {m_ClipRect.left, m_ClipRect.top, m_ClipRect.right, m_ClipRect.bottom};
  }
  void DrawText(platform::DeviceContext* dc, int32_t x, int32_t y);
};

// A blank of the paragraph layout, which cuts words at these and at nothing else: white space as
// the wide string functions see it.
bool IsLayoutBlank(char16_t c);

// DrawText format bits the paragraph honours.
enum : uint32_t {
  TEXT_CENTER = 0x1,
  TEXT_RIGHT = 0x2,
  TEXT_VCENTER = 0x4,
  TEXT_BOTTOM = 0x8,
  TEXT_WORDBREAK = 0x10,
  TEXT_SINGLELINE = 0x20,
  TEXT_NOCLIP = 0x100,
  TEXT_WHOLE_LINES = 0x2000,
  TEXT_RTLREADING = 0x20000,
};

class CTextDrawMulti : public CTextDraw {
 public:
  using CTextDraw::CTextDraw;
  ~CTextDrawMulti() override;

  void TrimLeft() override;
  void TrimRight() override;
  void Reverse() override;
  void Draw(platform::DeviceContext* dc) override { DrawParagraph(dc); }

  // The box from left, width pixels wide (right = left + width), the text laid out, then the top
  // or the bottom placed (at most one of them; -1 for none) from the line count.
  void SetParagraph(int32_t left, int32_t width, platform::DeviceContext* dc, int32_t top,
                    int32_t bottom);
  int32_t GetLineCount(platform::DeviceContext* dc = nullptr);
  void GetLineSize(platform::Size& size, int32_t line, platform::DeviceContext* dc = nullptr);
  void Layout(platform::DeviceContext* dc, bool hardSpaces);
  void DrawParagraph(platform::DeviceContext* dc);
  void ClearLines();
  // Where the occurrence-th match (from 1) of the substring lies, searching from the line of the
  // last search (a start of 0 restarts at the first line); end is the position after the match.
  // No match: end 0 and an all-zero rectangle.
  CRect FindText(CRect& rect, platform::DeviceContext* dc, const char16_t* substring, int32_t& end,
                 int32_t start, int32_t occurrence);
  // The same search from a given line and a position in it, whatever that position is.
  CRect FindTextFrom(CRect& rect, platform::DeviceContext* dc, const char16_t* substring,
                     int32_t& end, int32_t line, int32_t start, int32_t occurrence);
  // Where a character of the text stands in the laid-out lines: the line holding it and its
  // offset in that line. Blanks the layout trimmed off a line's start count before the line, so
  // a character index past a wrap or a trimmed blank still lands on its own line.
  void LocateChar(int32_t index, int32_t& line, int32_t& offset,
                  platform::DeviceContext* dc = nullptr);
  // Replaces a character everywhere in the text and the lines; the count replaced in the text.
  int32_t ReplaceChar(char16_t character, char16_t replacement);

  CRect m_Box;  // left, top, right, bottom
  uint32_t m_nFormat = 0;
  std::vector<CStrnW> m_Lines;
  std::vector<platform::Size> m_LineSizes;
  std::vector<int32_t> m_LineStarts;  // the text's index of each line's first character
  int32_t m_nLineCount = 0;
  int32_t m_nLineHeight = 0;
  bool m_bStale = true;
  int32_t m_nSearchLine = 0;
  char16_t m_cHardSpace = u'#';

 private:
  void DrawLines(platform::DeviceContext* dc, const CRect& box);
  void MeasureLines(platform::DeviceContext* dc);
  void AddLine(const CStrnW& line, int32_t start);
};
