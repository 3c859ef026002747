// The test font of exact metrics, and device contexts that record their calls.
#include <gtest/gtest.h>

#include "TextTestSupport.h"

namespace {

using namespace texttest;

// Checks a font whose metrics the test sets itself, so expected widths, extents and inked pixels
// can be worked out by hand. One test takes that font from its registered metrics through
// measuring to pixels on a surface. The other draws no pixels to check: it hangs a vector on a
// context and compares the calls recorded there, with the state each was made under.
class TestFontTest : public TextFixture {
 protected:
  // The height goes only into the request; the registered metrics stay at 20. The caller deletes
  // the font.
  Font* Exact(int32_t height = 20) {
    TestFontMetrics m;
    m.height = 20;
    m.ascent = 15;
    m.advance = 10;
    m.advances[U' '] = 4;
    m.advances[U'W'] = 16;
    m.a = 1;
    m.c = 2;
    RegisterTestFont("Exact", m);
    LogFont d;
    d.faceName = "exact";  // found without regard to case
    d.height = height;
    return CreateFontIndirect(d);
  }
};

TEST_F(TestFontTest, MeasuresExactlyAsSetAndInksOnlyItsBlackBox) {
  Font* font = Exact();
  ASSERT_NE(font, nullptr);
  EXPECT_FALSE(font->IsBuiltin());
  EXPECT_EQ(font->Metrics().height, 20);
  struct Case {
    char32_t c;
    int32_t a;
    uint32_t b;
    // The black box is the advance less both bearings: 16 - 1 - 2 = 13 for 'W'. The blank has no
    // bearings, so its 4 is all b.
    int32_t cw;
  } cases[] = {{U'a', 1, 7, 2}, {U'W', 1, 13, 2}, {U' ', 0, 4, 0}};
  for (const Case& c : cases) {
    const AbcWidths abc = font->Abc(c.c);
    EXPECT_EQ(abc.a, c.a);
    EXPECT_EQ(abc.b, c.b);
    EXPECT_EQ(abc.c, c.cw);
  }
  SurfacePtr s = Surface(60, 24);
  DeviceContext* dc = nullptr;
  ASSERT_EQ(s->GetDC(dc), DD_OK);
  SelectObject(dc, font);
  Size size;
  ASSERT_TRUE(GetTextExtentPoint32(dc, u"a W", size));
  // 10 + 4 + 16 = 30.
  EXPECT_EQ(size, (Size{30, 20}));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kWhite);
  EXPECT_TRUE(TextOut(dc, 2, 1, u"a W"));
  s->ReleaseDC(dc);
  // 'a' inks columns 3..9, the blank nothing, 'W' columns 17..29; every row of the cell.
  EXPECT_EQ(Changed(*s, 0), (Rect{3, 1, 30, 21}));
  // Changed gives only outer bounds, so the gap needs its own probe: the blank's cell starts at 2
  // + 10 = 12.
  EXPECT_EQ(s->PixelAt(12, 5), 0u);
  DeleteObject(font);
}

TEST_F(TestFontTest, ARecordingContextKeepsEveryTextCallInOrder) {
  std::vector<DcCall> calls;
  DeviceContext* dc = CreateIC("DISPLAY");
  dc->calls = &calls;
  SetTextColor(dc, kRed);
  Region* region = CreateRectRgn(1, 2, 30, 40);
  SelectClipRgn(dc, region);
  const Rect clip{0, 0, 5, 5};
  ExtTextOut(dc, 3, 4, ETO_CLIPPED, &clip, u"hi");
  Rect box{10, 10, 50, 50};
  DrawText(dc, u"box", box, DT_CENTER);
  SelectClipRgn(dc, nullptr);
  DeleteObject(region);
  DeleteDC(dc);

  // Creating and deleting objects adds no entries; stopping here on a mismatch keeps the indexing
  // below in range.
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_EQ(calls[0].kind, DcCallKind::SetTextColor);
  EXPECT_EQ(calls[0].value, kRed);
  EXPECT_EQ(calls[1].kind, DcCallKind::SelectClip);
  EXPECT_EQ(calls[1].clip, (Rect{1, 2, 30, 40}));
  EXPECT_EQ(calls[2].kind, DcCallKind::TextOut);
  EXPECT_EQ(calls[2].x, 3);
  EXPECT_EQ(calls[2].text, u"hi");
  EXPECT_EQ(calls[2].rect, clip);
  EXPECT_EQ(calls[2].textColor, kRed);
  // The selected region is kept apart from the call's own clipping rectangle, which is in rect.
  EXPECT_EQ(calls[2].clip, (Rect{1, 2, 30, 40}));
  EXPECT_EQ(calls[3].kind, DcCallKind::DrawText);
  EXPECT_EQ(calls[3].rect, (Rect{10, 10, 50, 50}));
  EXPECT_EQ(calls[3].value, uint32_t(DT_CENTER));
  EXPECT_EQ(calls[4].kind, DcCallKind::SelectClip);
  EXPECT_FALSE(calls[4].clip.has_value());
}

}  // namespace
