// The credits: the text laid out below the visible area and the scroll's pace.
#include <gtest/gtest.h>

#include <string>

#include "ui/screens/IntCredit.h"

namespace {

TEST(CreditText, LeadingLineFeedsAndTrailingOnesRemoved) {
  const std::u16string lead(30, u'\n');
  struct Case {
    const char* name;
    const char16_t* text;
    std::u16string expected;
  };
  const Case cases[] = {
      {"three trailing line feeds", u"Team\nCast\n\n\n", lead + u"Team\nCast"},
      {"no trailing line feed", u"Team", lead + u"Team"},
      {"line feeds inside kept", u"A\n\nB\n", lead + u"A\n\nB"},
      {"an empty text keeps one line feed", u"", u"\n"},
      {"only line feeds keep one", u"\n\n\n", u"\n"},
      {"no text at all", nullptr, u"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ui::CreditText(c.text), c.expected);
  }
}

TEST(CreditScroll, AtMostOnePixelPerStepAndPerHundredthOfASecond) {
  struct Case {
    const char* name;
    double frame;
    int steps;
    int32_t offset;
  };
  const Case cases[] = {
      {"slow frames scroll one pixel each", 0.5, 10, 10},
      {"fast frames scroll every second frame", 0.006, 10, 5},
      {"frames just over a hundredth scroll every frame", 0.012, 8, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::CCreditScroll scroll{100.0, 0};
    // Integer frame counts times the frame length: no drift from adding up the times.
    for (int i = 1; i <= c.steps; ++i) scroll.Step(100.0 + i * c.frame + 1e-9);
    EXPECT_EQ(scroll.offset, c.offset);
  }
}

}  // namespace
