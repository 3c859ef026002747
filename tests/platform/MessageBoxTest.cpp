#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/MessageBox.h"

using namespace platform;

namespace {

// Headless boxes: scripted answers first; then a box that offers Cancel is cancelled (nobody can
// do what it asks), any other box is acknowledged.
TEST(MessageBoxTest, UnscriptedBoxesAreCancelledWhenTheyOfferCancel) {
  testsupport::QuietPlatform quiet;
  TakeBoxRecords();
  struct Case {
    BoxButtons buttons;
    int scripted;  // 0: none
    int answer;
  };
  const Case cases[] = {
      {BoxButtons::Ok, 0, IDOK},           {BoxButtons::YesNo, 0, IDOK},
      {BoxButtons::OkCancel, 0, IDCANCEL}, {BoxButtons::RetryCancel, 0, IDCANCEL},
      {BoxButtons::OkCancel, IDOK, IDOK},  {BoxButtons::RetryCancel, IDRETRY, IDRETRY},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.buttons));
    if (c.scripted) PushBoxAnswer(c.scripted);
    EXPECT_EQ(ShowMessageBox(u"Please insert", u"Warning", BoxIcon::Warning, c.buttons), c.answer);
    auto records = TakeBoxRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].answer, c.answer);
  }
  // A presenter (a window, a test) answers for itself.
  SetBoxPresenter([](const BoxRecord&) { return IDOK; });
  EXPECT_EQ(ShowMessageBox(u"x", u"Warning", BoxIcon::Warning, BoxButtons::OkCancel), IDOK);
  SetBoxPresenter(nullptr);
  TakeBoxRecords();
}

}  // namespace
