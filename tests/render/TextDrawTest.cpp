// Text drawing: paragraph layout on a font of exact metrics, extents and placement, what is asked
// of a device context that records its calls (shadow, outline, text; narrow text through
// DrawText), searching the laid-out lines, and a paragraph drawn into a screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/display/DeviceContext.h"
#include "platform/fonts/Font.h"
#include "render/TextDraw.h"

namespace {

using platform::DcCall;
using platform::DcCallKind;

// Characters advance 10 pixels, a blank 4; the cell is 20 high; every inked character has A 1
// and C 2.
platform::TestFontMetrics Metrics() {
  platform::TestFontMetrics m;
  m.height = 20;
  m.ascent = 15;
  m.advance = 10;
  m.advances[U' '] = 4;
  m.a = 1;
  m.c = 2;
  return m;
}

std::u16string Text(const CStrnW& s) {
  return std::u16string(s.GetBuffer(), size_t(s.GetLength()));
}

class TextDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetFonts();
    platform::RegisterTestFont("Exact", Metrics());
  }
  void TearDown() override { platform::ResetFonts(); }

  std::unique_ptr<CTextDrawMulti> Paragraph(const char16_t* text, uint32_t format, int32_t width,
                                            bool hardSpaces = false) {
    auto p = std::make_unique<CTextDrawMulti>(1, text, 0, 0, "Exact", 20, false, false, false,
                                              false, false, false, true);
    p->m_nFormat = format;
    p->m_Box = CRect(0, 0, width - 1, 200);  // width = right - left + 1
    p->Layout(nullptr, hardSpaces);
    return p;
  }
  std::vector<std::u16string> Lines(const CTextDrawMulti& p) {
    std::vector<std::u16string> lines;
    for (const CStrnW& line : p.m_Lines) lines.push_back(Text(line));
    return lines;
  }
};

TEST_F(TextDrawTest, LayoutCutsParagraphsWordsAndOverlongWords) {
  struct Case {
    const char16_t* text;
    uint32_t format;
    bool hardSpaces;
    std::vector<std::u16string> lines;
  } cases[] = {
      {u"ab\n", TEXT_WORDBREAK, false, {u"ab"}},
      {u"ab\n\ncd", TEXT_WORDBREAK, false, {u"ab", u"", u"cd"}},
      {u"", TEXT_WORDBREAK, false, {u""}},
      // 40 + 4 + 40 = 84 fits in 100; the third word goes on; the line keeps its blank.
      {u"abcd efgh ijkl", TEXT_WORDBREAK, false, {u"abcd efgh ", u"ijkl"}},
      // 250 pixels in pieces of at most 100.
      {u"abcdefghijklmnopqrstuvwxy",
       TEXT_WORDBREAK,
       false,
       {u"abcdefghij", u"klmnopqrst", u"uvwxy"}},
      // The hard space holds its words together and shows as a blank.
      {u"aaaa bbbb#cccc", TEXT_WORDBREAK, true, {u"aaaa ", u"bbbb cccc"}},
      // Without the option it is a character like any other.
      {u"aaaa bbbb#cccc", TEXT_WORDBREAK, false, {u"aaaa ", u"bbbb#cccc"}},
      // Narrower than the box: as it is; centred: trimmed both sides.
      {u"  ab  ", TEXT_WORDBREAK, false, {u"  ab  "}},
      {u"  ab  ", TEXT_WORDBREAK | TEXT_CENTER, false, {u"ab"}},
      {u" abcd efgh ijkl ", TEXT_WORDBREAK | TEXT_CENTER, false, {u"abcd efgh", u"ijkl"}},
      // Four blanks after a 90-pixel word: two fit, two start the next line (and are trimmed).
      {u"aaaaaaaaa    bbbb", TEXT_WORDBREAK, false, {u"aaaaaaaaa  ", u"bbbb"}},
      // Without word breaks, or with no-clip, the paragraphs are the lines.
      {u"abcd efgh ijkl", 0, false, {u"abcd efgh ijkl"}},
      {u"abcd efgh ijkl", TEXT_WORDBREAK | TEXT_NOCLIP, false, {u"abcd efgh ijkl"}},
      // Only blanks, wider than the box: left-trimmed.
      {u"                                  ", TEXT_WORDBREAK, false, {u""}},
  };
  for (const Case& c : cases) {
    auto p = Paragraph(c.text, c.format, 100, c.hardSpaces);
    EXPECT_EQ(Lines(*p), c.lines) << std::string(
        c.text, c.text + std::char_traits<char16_t>::length(c.text));
    EXPECT_EQ(p->m_nLineCount, int32_t(c.lines.size()));
    EXPECT_EQ(p->m_nLineHeight, 20);
    EXPECT_FALSE(p->m_bStale);
  }
}

TEST_F(TextDrawTest, LinesAreMeasuredAndRightAlignmentEndsAtTheLastInk) {
  auto left = Paragraph(u"abcd efgh ijkl", TEXT_WORDBREAK, 100);
  EXPECT_EQ(left->m_LineSizes[0], (platform::Size{88, 20}));
  EXPECT_EQ(left->m_LineSizes[1], (platform::Size{40, 20}));
  auto right = Paragraph(u"abcd efgh ijkl", TEXT_WORDBREAK | TEXT_RIGHT, 100);
  EXPECT_EQ(right->m_LineSizes[0].cx, 88);  // ends with a blank: no C width
  EXPECT_EQ(right->m_LineSizes[1].cx, 38);
  right->m_nRtl = 1;
  right->Layout(nullptr, false);
  EXPECT_EQ(right->m_LineSizes[1].cx, 40);
}

TEST_F(TextDrawTest, ABlankOfNoWidthNeverDividesByZero) {
  platform::TestFontMetrics m = Metrics();
  m.advances[U' '] = 0;
  platform::RegisterTestFont("Exact", m);
  auto p = Paragraph(u"abcd efgh ijkl mnop", TEXT_WORDBREAK, 100);
  EXPECT_EQ(Lines(*p), (std::vector<std::u16string>{u"abcd efgh ", u"ijkl mnop"}));
}

TEST_F(TextDrawTest, ExtentsGrowWithTheEffectsAndParagraphsArePlaced) {
  auto p = Paragraph(u"ab", 0, 100);
  platform::Size size;
  ASSERT_TRUE(p->GetExtent(size));
  EXPECT_EQ(size, (platform::Size{20, 20}));
  p->m_bShadow = true;
  p->GetExtent(size);
  EXPECT_EQ(size, (platform::Size{21, 21}));
  p->m_bShadow = false;
  p->m_bOutline = true;
  p->GetExtent(size);
  EXPECT_EQ(size, (platform::Size{22, 22}));

  auto three = Paragraph(u"a\nb\nc", TEXT_WORDBREAK, 100);
  three->SetParagraph(10, 200, nullptr, -1, 400);
  EXPECT_EQ(three->m_Box, CRect(10, 340, 210, 400));
  three->SetParagraph(10, 200, nullptr, 100, -1);
  EXPECT_EQ(three->m_Box, CRect(10, 100, 210, 160));
  three->SetParagraph(10, 200, nullptr, -1, -1);
  EXPECT_EQ(three->m_Box.top, 0);
  EXPECT_EQ(three->GetLineCount(), 3);
  three->m_nFormat |= TEXT_SINGLELINE;
  EXPECT_EQ(three->GetLineCount(), 1);
  three->GetLineSize(size, 0);
  EXPECT_EQ(size.cx, 50);  // the whole text, line feeds measured as characters
}

TEST_F(TextDrawTest, AFontThatCannotBeMadeIsADomainError) {
  try {
    CTextDraw text(1, u"x", 0, 0, "Exact", 5000, false, false, false, false, false, false, true);
    ADD_FAILURE() << "made";
  } catch (const std::domain_error& e) {
    EXPECT_STREQ(e.what(), "CTextDraw::CTextDraw(): error creating font...");
  }
}

// The text draws of a recorded run: position, colour (0x00BBGGRR), clip.
struct Drawn {
  int32_t x, y;
  uint32_t colour;
  bool operator==(const Drawn&) const = default;
};
std::vector<Drawn> TextOuts(const std::vector<DcCall>& calls) {
  std::vector<Drawn> drawn;
  for (const DcCall& c : calls)
    if (c.kind == DcCallKind::TextOut) drawn.push_back({c.x, c.y, c.textColor});
  return drawn;
}
constexpr CColor32 kText = 0xFF102030, kEffect = 0xFF405060;
constexpr uint32_t kTextRef = 0x302010, kEffectRef = 0x605040;

TEST_F(TextDrawTest, DrawPutsTheShadowOrTheOutlineUnderTheText) {
  CTextDraw text(1, u"ab", 50, 60, "Exact", 20, false, false, false, false, false, false, true);
  text.m_TextColor = kText;
  text.m_EffectColor = kEffect;
  struct Case {
    bool shadow, outline;
    std::vector<Drawn> drawn;
  } cases[] = {
      {false, false, {{50, 60, kTextRef}}},
      {true, false, {{51, 60, kEffectRef}, {51, 61, kEffectRef}, {50, 60, kTextRef}}},
      {false,
       true,
       {{49, 59, kEffectRef},
        {49, 60, kEffectRef},
        {49, 61, kEffectRef},
        {50, 59, kEffectRef},
        {50, 60, kEffectRef},
        {50, 61, kEffectRef},
        {51, 59, kEffectRef},
        {51, 60, kEffectRef},
        {51, 61, kEffectRef},
        {50, 60, kTextRef}}},
      {true, true, {{51, 60, kEffectRef}, {51, 61, kEffectRef}, {50, 60, kTextRef}}},
  };
  for (const Case& c : cases) {
    text.m_bShadow = c.shadow;
    text.m_bOutline = c.outline;
    platform::DeviceContext dc;
    std::vector<DcCall> calls;
    dc.calls = &calls;
    text.Draw(&dc);
    EXPECT_EQ(TextOuts(calls), c.drawn) << c.shadow << c.outline;
    for (const DcCall& call : calls)
      if (call.kind == DcCallKind::TextOut) {
        EXPECT_EQ(call.text, u"ab");
        EXPECT_FALSE(call.rect.has_value());  // no clip rectangle: not clipped
      }
  }
  // A clip rectangle clips every draw; right-to-left reading is set on the context.
  text.m_bShadow = true;
  text.m_ClipRect = CRect(0, 0, 70, 65);
  text.m_nRtl = 1;
  platform::DeviceContext dc;
  std::vector<DcCall> calls;
  dc.calls = &calls;
  text.Draw(&dc);
  for (const DcCall& call : calls)
    if (call.kind == DcCallKind::TextOut) {
      EXPECT_EQ(call.rect, (platform::Rect{0, 0, 70, 65}));
      EXPECT_TRUE(call.textAlign & platform::TA_RTLREADING);
    }
}

TEST_F(TextDrawTest, ParagraphLinesArePlacedInTheBox) {
  struct Case {
    uint32_t format;
    std::vector<Drawn> drawn;
  } cases[] = {
      // Box 10..109 x 20..100; lines "abcd efgh" (84) and "ijkl" (40) when centred.
      {TEXT_WORDBREAK, {{10, 20, kTextRef}, {10, 40, kTextRef}}},
      {TEXT_WORDBREAK | TEXT_CENTER, {{18, 20, kTextRef}, {40, 40, kTextRef}}},
      {TEXT_WORDBREAK | TEXT_RIGHT, {{21, 20, kTextRef}, {71, 40, kTextRef}}},
      {TEXT_WORDBREAK | TEXT_BOTTOM, {{10, 60, kTextRef}, {10, 80, kTextRef}}},
      {TEXT_WORDBREAK | TEXT_VCENTER, {{10, 40, kTextRef}, {10, 60, kTextRef}}},
  };
  for (const Case& c : cases) {
    auto p = Paragraph(u"abcd efgh ijkl", c.format, 100);
    p->m_Box = CRect(10, 20, 109, 100);
    p->m_TextColor = kText;
    platform::DeviceContext dc;
    std::vector<DcCall> calls;
    dc.calls = &calls;
    p->DrawParagraph(&dc);
    EXPECT_EQ(TextOuts(calls), c.drawn) << c.format;
    for (const DcCall& call : calls)
      if (call.kind == DcCallKind::TextOut)
        EXPECT_EQ(call.rect, (platform::Rect{10, 20, 109, 100}));
  }
  // Lines not wholly inside the box are left out with 0x2000.
  auto p = Paragraph(u"abcd efgh ijkl", TEXT_WORDBREAK | TEXT_WHOLE_LINES, 100);
  p->m_Box = CRect(10, 20, 109, 50);
  platform::DeviceContext dc;
  std::vector<DcCall> calls;
  dc.calls = &calls;
  p->DrawParagraph(&dc);
  EXPECT_EQ(TextOuts(calls).size(), 1u);
}

TEST_F(TextDrawTest, ParagraphEffectsMoveTheBox) {
  auto p = Paragraph(u"abcd efgh ijkl", TEXT_WORDBREAK, 100);
  p->m_Box = CRect(10, 20, 109, 100);
  p->m_TextColor = kText;
  p->m_EffectColor = kEffect;
  p->m_bShadow = true;
  platform::DeviceContext dc;
  std::vector<DcCall> calls;
  dc.calls = &calls;
  p->DrawParagraph(&dc);
  EXPECT_EQ(TextOuts(calls), (std::vector<Drawn>{{11, 20, kEffectRef},
                                                 {11, 40, kEffectRef},
                                                 {11, 21, kEffectRef},
                                                 {11, 41, kEffectRef},
                                                 {10, 20, kTextRef},
                                                 {10, 40, kTextRef}}));
  p->m_bShadow = false;
  p->m_bOutline = true;
  calls.clear();
  p->DrawParagraph(&dc);
  const std::vector<Drawn> drawn = TextOuts(calls);
  ASSERT_EQ(drawn.size(), 20u);
  EXPECT_EQ(drawn[0], (Drawn{9, 19, kEffectRef}));
  EXPECT_EQ(drawn[1], (Drawn{9, 39, kEffectRef}));
  EXPECT_EQ(drawn[17], (Drawn{11, 41, kEffectRef}));
  EXPECT_EQ(drawn[18], (Drawn{10, 20, kTextRef}));
}

TEST_F(TextDrawTest, NarrowParagraphsGoThroughDrawTextWithTheirFormatAndClip) {
  auto p = Paragraph(u"", TEXT_WORDBREAK | TEXT_CENTER, 100);
  p->m_bWide = false;
  p->m_Text = "Bonjour";
  p->m_Box = CRect(10, 20, 109, 100);
  p->m_bShadow = true;
  p->m_nRtl = 1;
  p->m_ClipRect = CRect(0, 0, 60, 60);
  p->m_TextColor = kText;
  p->m_EffectColor = kEffect;
  platform::DeviceContext dc;
  std::vector<DcCall> calls;
  dc.calls = &calls;
  p->DrawParagraph(&dc);
  std::vector<platform::Rect> boxes;
  for (const DcCall& c : calls)
    if (c.kind == DcCallKind::DrawText) {
      boxes.push_back(*c.rect);
      EXPECT_EQ(c.text, u"Bonjour");
      EXPECT_EQ(c.value, TEXT_WORDBREAK | TEXT_CENTER | TEXT_RTLREADING);
      EXPECT_EQ(c.clip, (platform::Rect{0, 0, 60, 60}));
    }
  EXPECT_EQ(boxes, (std::vector<platform::Rect>{
                       {11, 20, 109, 100}, {11, 21, 109, 100}, {10, 20, 109, 100}}));
  EXPECT_FALSE(dc.clip.has_value());  // the clip region was for those calls only

  // The outline: the box less one at the right and bottom, moved at its top and left.
  p->m_bShadow = false;
  p->m_bOutline = true;
  p->m_nRtl = 0;
  calls.clear();
  p->DrawParagraph(&dc);
  boxes.clear();
  for (const DcCall& c : calls)
    if (c.kind == DcCallKind::DrawText) {
      boxes.push_back(*c.rect);
      EXPECT_EQ(c.value, TEXT_WORDBREAK | TEXT_CENTER);
    }
  ASSERT_EQ(boxes.size(), 10u);
  EXPECT_EQ(boxes[0], (platform::Rect{9, 19, 108, 99}));
  EXPECT_EQ(boxes[5], (platform::Rect{10, 21, 108, 99}));
  EXPECT_EQ(boxes[8], (platform::Rect{11, 21, 108, 99}));
  EXPECT_EQ(boxes[9], (platform::Rect{10, 20, 109, 100}));
}

TEST_F(TextDrawTest, FindTextGivesWhereTheOccurrenceIsDrawn) {
  struct Case {
    uint32_t format;
    const char16_t* substring;
    int32_t occurrence;
    CRect rect;
    int32_t end;
  } cases[] = {
      // Lines "abcd efgh " (88) and "ijkl" (40) in the box 10..109 x 20..100.
      {TEXT_WORDBREAK, u"efgh", 1, CRect(54, 20, 93, 39), 9},
      {TEXT_WORDBREAK | TEXT_CENTER, u"jk", 1, CRect(50, 40, 69, 59), 3},
      // Right: the line's width is 40 less its last C width 2, so it starts at 109 - 38.
      {TEXT_WORDBREAK | TEXT_RIGHT, u"ijkl", 1, CRect(71, 40, 110, 59), 4},
      {TEXT_WORDBREAK | TEXT_BOTTOM, u"abcd", 1, CRect(10, 60, 49, 79), 4},
      {TEXT_WORDBREAK | TEXT_VCENTER, u"ijkl", 1, CRect(10, 60, 49, 79), 4},
      {TEXT_WORDBREAK | TEXT_RIGHT | TEXT_VCENTER, u"zz", 1, CRect(), 0},
      {TEXT_WORDBREAK, u"", 1, CRect(), 0},
  };
  for (const Case& c : cases) {
    auto p = Paragraph(u"abcd efgh ijkl", c.format, 100);
    p->m_Box = CRect(10, 20, 109, 100);
    p->Layout(nullptr, false);
    CRect rect(1, 1, 1, 1);
    int32_t end = -1;
    p->FindText(rect, nullptr, c.substring, end, 0, c.occurrence);
    EXPECT_EQ(rect, c.rect) << c.format;
    EXPECT_EQ(end, c.end) << c.format;
  }
  // Second occurrences: on the same line, then on the next.
  auto p = Paragraph(u"ab ab\nab", TEXT_WORDBREAK, 100);
  p->m_Box = CRect(0, 0, 99, 100);
  CRect rect;
  int32_t end = 0;
  p->FindText(rect, nullptr, u"ab", end, 0, 2);
  EXPECT_EQ(rect, CRect(24, 0, 43, 19));
  EXPECT_EQ(end, 5);
  p->FindText(rect, nullptr, u"ab", end, 0, 3);
  EXPECT_EQ(rect, CRect(0, 20, 19, 39));
  EXPECT_EQ(end, 2);
}

// Every visible character of the text is located on the line that shows it, at its place there:
// through wraps, line feeds, words cut to the box, blanks left over at a wrap and the blanks that
// centred text trims.
TEST_F(TextDrawTest, LocateCharFindsEachCharacterOnItsLine) {
  const struct {
    const char16_t* text;
    uint32_t format;
    int32_t width;
    int32_t lines;
  } cases[] = {
      {u"abcd efgh ijkl", TEXT_WORDBREAK, 100, 2},
      {u"  abcd efgh\n\n   ijkl mnop qrst  ", TEXT_WORDBREAK | TEXT_CENTER, 100, 4},
      {u"abcdefghijklmnopqrstuvwxy z", TEXT_WORDBREAK, 100, 3},
      {u"abcdefghi      jk", TEXT_WORDBREAK, 100, 2},
      {u"ab#cd ef#gh ij", TEXT_WORDBREAK, 100, 2},
  };
  for (const auto& c : cases) {
    const std::u16string text = c.text;
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    auto p = Paragraph(c.text, c.format, c.width, true);
    EXPECT_EQ(p->m_nLineCount, c.lines);
    std::u16string shown = text;  // the hard spaces show as blanks
    std::replace(shown.begin(), shown.end(), u'#', u' ');
    for (int32_t i = 0; i < int32_t(text.size()); ++i) {
      if (text[size_t(i)] == u' ' || text[size_t(i)] == u'\n') continue;
      int32_t line = -1, offset = -1;
      p->LocateChar(i, line, offset);
      ASSERT_GE(line, 0);
      ASSERT_LT(line, p->m_nLineCount);
      // From the offset on, the line shows the text that follows the character.
      const std::u16string rest = Text(p->m_Lines[size_t(line)]);
      ASSERT_LT(offset, int32_t(rest.size())) << i;
      EXPECT_EQ(rest.substr(size_t(offset)), shown.substr(size_t(i), rest.size() - size_t(offset)))
          << i;
    }
  }
}

TEST_F(TextDrawTest, ReplaceCharCountsTheTextAndChangesTheLines) {
  auto p = Paragraph(u"a-b-c\n-d", TEXT_WORDBREAK, 100);
  EXPECT_EQ(p->ReplaceChar(u'-', u'+'), 3);
  EXPECT_EQ(Text(p->m_TextW), u"a+b+c\n+d");
  EXPECT_EQ(Lines(*p), (std::vector<std::u16string>{u"a+b+c", u"+d"}));
  EXPECT_EQ(p->ReplaceChar(u'x', u'y'), 0);
}

TEST_F(TextDrawTest, TrimsAndReverseApplyToEveryLine) {
  auto p = Paragraph(u" ab \n  c ", TEXT_WORDBREAK, 100);
  p->TrimRight();
  EXPECT_EQ(Lines(*p), (std::vector<std::u16string>{u" ab", u"  c"}));
  EXPECT_EQ(p->m_LineSizes[0].cx, 24);  // measured again
  p->TrimLeft();
  p->Reverse();
  EXPECT_EQ(Lines(*p), (std::vector<std::u16string>{u"ba", u"c"}));
}

}  // namespace

// A centred paragraph with an outline drawn into a screen with a TrueType font: ink in every
// line's box, none outside the paragraph. Needs DejaVu Sans (fonts-dejavu-core); skipped with a
// note without it.
#include "platform/DirectXErrors.h"
#include "platform/display/DirectDraw.h"

namespace {

TEST(TextDrawScreen, ACentredOutlinedParagraphInkStaysInItsLines) {
  if (!std::filesystem::is_regular_file(platform::SystemFontPath()))
    GTEST_SKIP() << "DejaVu Sans is not installed at " << platform::SystemFontPath()
                 << " (package fonts-dejavu-core): TrueType paragraphs not tested";
  platform::ResetFonts();
  platform::ResetDisplaySystem(platform::DefaultDisplayConfig());
  platform::DirectDrawPtr draw;
  ASSERT_EQ(platform::DirectDrawCreate(nullptr, draw), platform::DD_OK);
  for (const bool green6 : {true, false}) {
    SCOPED_TRACE(green6 ? "r5g6b5" : "r5g5b5");
    const platform::DDPixelFormat format = green6 ? platform::R5G6B5() : platform::R5G5B5();
    platform::DDSurfaceDesc desc;
    desc.dwFlags = platform::DDSD_CAPS | platform::DDSD_WIDTH | platform::DDSD_HEIGHT |
                   platform::DDSD_PIXELFORMAT;
    desc.dwWidth = 800;
    desc.dwHeight = 600;
    desc.ddpfPixelFormat = format;
    desc.ddsCaps.dwCaps = platform::DDSCAPS_OFFSCREENPLAIN | platform::DDSCAPS_SYSTEMMEMORY;
    platform::SurfacePtr screen;
    ASSERT_EQ(draw->CreateSurface(desc, screen), platform::DD_OK);
    const uint32_t background = 0x0010;
    screen->FillRect({0, 0, 800, 600}, background);

    CTextDrawMulti text(1, u"Le voyage commence ici, au bord du fleuve, quand la nuit tombe.", 0, 0,
                        "DejaVu Sans", 24, false, false, false, false, false, true, true);
    text.m_nFormat = TEXT_WORDBREAK | TEXT_CENTER;
    text.m_bOutline = true;
    text.SetParagraph(200, 300, nullptr, 250, -1);
    ASSERT_EQ(text.GetLineCount(), 3);
    platform::DeviceContext* dc = nullptr;
    ASSERT_EQ(screen->GetDC(dc), platform::DD_OK);
    text.DrawParagraph(dc);
    screen->ReleaseDC(dc);

    const CRect& box = text.m_Box;
    for (int32_t line = 0; line < 3; ++line) {
      platform::Size size;
      text.GetLineSize(size, line);
      const int32_t x = box.left + (box.right - size.cx - box.left + 1) / 2;
      const int32_t y = box.top + line * text.m_nLineHeight;
      int ink = 0;
      for (int32_t py = y - 1; py <= y + size.cy; ++py)
        for (int32_t px = x - 1; px <= x + size.cx; ++px)
          ink += screen->PixelAt(px, py) != background;
      EXPECT_GT(ink, size.cx) << "line " << line;
    }
    for (uint32_t py = 0; py < 600; ++py)
      for (uint32_t px = 0; px < 800; ++px) {
        const bool inside = int32_t(px) >= box.left - 1 && int32_t(px) <= box.right + 1 &&
                            int32_t(py) >= box.top - 1 && int32_t(py) <= box.bottom + 1;
        if (!inside) ASSERT_EQ(screen->PixelAt(px, py), background) << px << "," << py;
      }
  }
  platform::ResetDisplaySystem(platform::DefaultDisplayConfig());
  platform::ResetFonts();
}

}  // namespace
