/*
 * Checks the message box helpers and the conversions between narrow and wide text. No real box
 * opens: the platform records each one and answers it from a queue, and taking the records also
 * empties them. A hook that moves the display to the GDI surface runs before a box is recorded.
 * The conversion tests use the return value, which counts the terminator.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "common/System.h"
#include "platform/MessageBox.h"

using testsupport::AssertionFailure;
using testsupport::AssertionsThrow;

namespace {

// The hook is global and may capture a test's locals by reference, so the destructor removes it
// even when a test ends early.
class BoxTest : public ::testing::Test {
 protected:
  ~BoxTest() override { SetFlipToGDIHook(nullptr); }
  testsupport::QuietPlatform quiet;
};

}  // namespace

TEST_F(BoxTest, CaptionsIconsAndButtons) {
  // The queued answer goes to the first box, and the later ones get OK.
  platform::PushBoxAnswer(platform::IDCANCEL);
  // In a wide format %S takes a narrow text, which is converted on the way.
  EXPECT_EQ(WarningBoxW(u"%s %S %d", u"w\u00E9", "n\xE9", 3), platform::IDCANCEL);
  EXPECT_EQ(ErrorBox("e %d", 1), platform::IDOK);
  EXPECT_EQ(ErrorBoxW(u"E%c", u'\u00C9'), platform::IDOK);
  EXPECT_EQ(WarningBox("caf\xE9"), platform::IDOK);
  auto boxes = platform::TakeBoxRecords();
  ASSERT_EQ(boxes.size(), 4u);
  struct Row {
    std::u16string text, caption;
    platform::BoxIcon icon;
    platform::BoxButtons buttons;
  } rows[] = {
      {u"w\u00E9 n\u00E9 3", u"Warning", platform::BoxIcon::Warning,
       platform::BoxButtons::OkCancel},
      {u"e 1", u"Error", platform::BoxIcon::Error, platform::BoxButtons::Ok},
      {u"E\u00C9", u"Error", platform::BoxIcon::Error, platform::BoxButtons::Ok},
      {u"caf\u00E9", u"Warning", platform::BoxIcon::Warning, platform::BoxButtons::Ok},
  };
  for (size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i].text, rows[i].text);
    EXPECT_EQ(boxes[i].caption, rows[i].caption);
    EXPECT_EQ(boxes[i].icon, rows[i].icon);
    EXPECT_EQ(boxes[i].buttons, rows[i].buttons);
  }
}

TEST_F(BoxTest, FlipsToGdiBeforeEachBox) {
  int flips = 0;
  // Starts at a value no flip would record, so the 0 below proves that the hook ran while no box
  // was recorded yet.
  size_t boxesAtFlip = 99;
  SetFlipToGDIHook([&] {
    ++flips;
    boxesAtFlip = platform::TakeBoxRecords().size();
    return true;
  });
  ErrorBox("x");
  EXPECT_EQ(flips, 1);
  EXPECT_EQ(boxesAtFlip, 0u);
  WarningBoxW(u"y");
  EXPECT_EQ(flips, 2);
  SetFlipToGDIHook(nullptr);
  ErrorBox("z");  // no display: nothing to flip
  EXPECT_EQ(flips, 2);
}

TEST_F(BoxTest, TextIsCutAt1023Characters) {
  std::string big(1500, 'n');
  std::u16string wide(1500, u'w');
  ErrorBox("%s", big.c_str());
  ErrorBoxW(u"%s", wide.c_str());
  auto boxes = platform::TakeBoxRecords();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text.size(), 1023u);
  EXPECT_EQ(boxes[1].text.size(), 1023u);
}

TEST(TextConversion, DestinationBuffers) {
  char narrow[8];
  char16_t wide[8];
  // Four characters and the terminator. The euro sign becomes the single byte 0x80.
  EXPECT_EQ(WideToNarrow(narrow, u"d\u00E9j\u20AC", 8), 5);
  EXPECT_STREQ(narrow, "d\xE9j\x80");
  // A character without a narrow form becomes a question mark.
  EXPECT_EQ(WideToNarrow(narrow, u"a\u4E00", 8), 3);
  EXPECT_STREQ(narrow, "a?");
  EXPECT_EQ(NarrowToWide(wide, "caf\xE9", 8), 5);
  EXPECT_EQ(std::u16string(wide), u"caf\u00E9");
  EXPECT_EQ(WideToNarrow(narrow, u"abc", 0), 0);
  EXPECT_EQ(NarrowToWide(wide, "abc", 0), 0);
  // With no destination the call returns the size needed, terminator included.
  EXPECT_EQ(WideToNarrow(nullptr, u"abc", 0), 4);
  EXPECT_EQ(NarrowToWide(nullptr, "abcd", 0), 5);
  EXPECT_EQ(WideToNarrow(narrow, u"1234567", 8), 8);  // exactly fits
  EXPECT_STREQ(narrow, "1234567");
}

TEST(TextConversion, TooSmallDestinationIsAnAssertionFailure) {
  AssertionsThrow guard;
  char narrow[4];
  char16_t wide[4];
  // Four characters need five places.
  EXPECT_THROW(WideToNarrow(narrow, u"abcd", 4), AssertionFailure);
  EXPECT_THROW(NarrowToWide(wide, "abcd", 4), AssertionFailure);
  EXPECT_THROW(NarrowToWide(wide, nullptr, 4), AssertionFailure);
}
