// The in-game panels: the slide by the stepped clock (monotonic, the pending mode applied once
// down), the modes and their gauge and hourglass, the operations that depend on the info bar's
// state, the notices fed by added items, and what the panel leaves behind when deleted.
#include <gtest/gtest.h>

#include "GameUiFixture.h"
#include "ui/screens/InfoBarTask.h"
#include "ui/screens/IntInfoBar.h"
#include "ui/screens/IntJeu.h"
#include "ui/widgets/Slider.h"

namespace {

using namespace uitest;

class IntJeuTest : public GameUiFixture {
 protected:
  // The game task takes the panel off the task list before deleting it.
  struct Remover {
    void operator()(CIntJeu* panel) const {
      panel->RemTask();
      delete panel;
    }
  };
  std::unique_ptr<CIntJeu, Remover> MakePanel() {
    std::unique_ptr<CIntJeu, Remover> panel(new CIntJeu("c8jeu", &engine));
    EXPECT_TRUE(panel->AddTask(false));
    return panel;
  }
  // Runs the panel and its info bar for one step of the clock.
  static void Step(CIntJeu& panel, double seconds) {
    g_gameNow += seconds;
    panel.OnRun();
    panel.GetInfoBar()->OnRun();
  }
  static constexpr int32_t kClosed = 580;  // screen height less the strip
};

TEST_F(IntJeuTest, InitBuildsTheBarAndOneNoticeTaskAndDeletingRemovesBoth) {
  {
    auto panel = MakePanel();
    ASSERT_NE(panel->GetInfoBar(), nullptr);
    EXPECT_STREQ(panel->GetInfoBar()->GetName(), "c8je2");
    EXPECT_FALSE(panel->GetInfoBar()->IsEnabled());
    EXPECT_EQ(CountTasks("InfoBar"), 1);
    EXPECT_EQ(CountTasks("c8je2"), 1);
    EXPECT_EQ(panel->GetNoticeTask()->m_bSuper, 1);
    EXPECT_EQ(panel->GetState(), CIntPanel::CLOSED);
    EXPECT_EQ(panel->GetSavedPosition().y, kClosed);
    EXPECT_FALSE(panel->GetGauge()->IsEnabled());
    EXPECT_STREQ(panel->GetHourglassName(), "Csablier");
  }
  // A rebuilt interface must not leave the old notice task running with its sprites.
  EXPECT_EQ(CountTasks("InfoBar"), 0);
  EXPECT_EQ(CountTasks("c8je2"), 0);
  auto again = MakePanel();
  EXPECT_EQ(CountTasks("InfoBar"), 1);
}

TEST_F(IntJeuTest, OpenSlidesUpAndCloseFollowsTheInfoBar) {
  auto panel = MakePanel();
  panel->Enable(false);
  panel->Open(1);
  EXPECT_EQ(panel->GetState(), CIntPanel::OPENING);
  EXPECT_TRUE(panel->IsEnabled());
  Step(*panel, 0.1);
  EXPECT_EQ(panel->GetSavedPosition().y, 290);
  EXPECT_EQ(panel->GetRoot()->GetRect().top, 20 + 290);
  Step(*panel, 0.1);
  EXPECT_EQ(panel->GetState(), CIntPanel::OPEN);
  EXPECT_EQ(panel->GetSavedPosition().y, 0);

  // With the info bar closed, Close only applies the mode.
  panel->SetGaugeValue(30);
  panel->Close(6);
  EXPECT_EQ(panel->GetState(), CIntPanel::OPEN);
  EXPECT_EQ(panel->GetMode(), 6);

  // With it open, the panel slides down and takes the mode once down, then is disabled.
  panel->OpenInfoBar();
  panel->Close(7);
  EXPECT_EQ(panel->GetState(), CIntPanel::CLOSING);
  EXPECT_EQ(panel->GetMode(), 6);
  Step(*panel, 0.1);
  EXPECT_EQ(panel->GetMode(), 6);
  Step(*panel, 0.11);
  EXPECT_EQ(panel->GetState(), CIntPanel::CLOSED);
  EXPECT_EQ(panel->GetSavedPosition().y, kClosed);
  EXPECT_EQ(panel->GetMode(), 7);
  EXPECT_FALSE(panel->IsEnabled());
}

TEST_F(IntJeuTest, OpenWithTheInfoBarOpenOnlyChangesTheMode) {
  auto panel = MakePanel();
  panel->OpenInfoBar();
  panel->SetGaugeValue(40);
  panel->Open(6);
  EXPECT_EQ(panel->GetState(), CIntPanel::CLOSED);
  EXPECT_EQ(panel->GetMode(), 6);
  auto* gauge = dynamic_cast<CWidgetSlider*>(panel->GetGauge());
  ASSERT_NE(gauge, nullptr);
  EXPECT_TRUE(gauge->IsVisible());
  EXPECT_EQ(gauge->GetMax(), 40);
  EXPECT_EQ(gauge->GetValue(), 40);
}

TEST_F(IntJeuTest, CloseWhileOpeningSlidesBackFromWhereItIsNeverBackwards) {
  auto panel = MakePanel();
  panel->Open(1);
  Step(*panel, 0.05);
  const int32_t reached = panel->GetSavedPosition().y;
  EXPECT_EQ(reached, 435);
  panel->OpenInfoBar();
  panel->Close(0);
  int32_t last = reached;
  for (int i = 0; i < 30 && panel->GetState() == CIntPanel::CLOSING; ++i) {
    Step(*panel, 0.01);
    EXPECT_GE(panel->GetSavedPosition().y, last);
    last = panel->GetSavedPosition().y;
  }
  EXPECT_EQ(panel->GetState(), CIntPanel::CLOSED);
  EXPECT_EQ(last, kClosed);
  // Close(0) keeps the mode.
  EXPECT_EQ(panel->GetMode(), 1);
}

TEST_F(IntJeuTest, SetModeActsOnceUnlessForcedAndModeZeroIsRefused) {
  auto panel = MakePanel();
  CWidgetObjet* gauge = panel->GetGauge();
  panel->SetMode(7, false);
  EXPECT_EQ(panel->GetMode(), 7);
  EXPECT_FALSE(gauge->IsVisible());
  ASSERT_NE(panel->GetRoot()->GetBitmapSprite(), nullptr);
  EXPECT_STREQ(panel->GetRoot()->GetBitmapSprite()->GetName(), "Csablier");
  gauge->SetVisible(1);
  panel->SetMode(7, false);
  EXPECT_TRUE(gauge->IsVisible());
  panel->SetMode(7, true);
  EXPECT_FALSE(gauge->IsVisible());
  panel->SetMode(0, true);
  EXPECT_EQ(panel->GetMode(), 7);
}

TEST_F(IntJeuTest, ToggleInfoBarOnlyInModesOneSixAndSeven) {
  auto panel = MakePanel();
  const struct {
    int32_t mode;
    bool toggles;
  } cases[] = {{1, true}, {6, true}, {7, true}, {2, false}, {3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    panel->SetMode(c.mode, true);
    log.clear();
    panel->ToggleInfoBar();
    EXPECT_EQ(panel->IsInfoBarOpen(), c.toggles);
    EXPECT_EQ(Only({"ClearSkip"}).size(), c.toggles ? 1u : 0u);
    if (c.toggles) {
      EXPECT_TRUE(panel->GetInfoBar()->GetPage(0)->IsShown());
      panel->ToggleInfoBar();
      EXPECT_FALSE(panel->IsInfoBarOpen());
      Step(*panel, 0.3);
    }
  }
  EXPECT_NE(Traced().find("        <<<< Skip >>>>\n"), std::string::npos);
}

TEST_F(IntJeuTest, AddedItemsGetANoticeByPageAndUnknownPagesOnlyWarn) {
  auto panel = MakePanel();
  InfoBarTask& notices = *panel->GetNoticeTask();
  panel->AddNewItem(0, ItemName(2160).c_str(), 2160, 3, nullptr);
  EXPECT_EQ(notices.GetCount(), 1);
  EXPECT_TRUE(panel->GetInfoBar()->GetPage(0)->HasItem(2160));
  auto* notice = static_cast<InfoBarTask::Notice*>(notices.GetNotices().GetHead());
  EXPECT_STREQ(notices.FindSprite(notice->icon)->GetName(), "iic2160001n");
  // A silent addition has no notice.
  panel->AddItem(0, ItemName(2195).c_str(), 2195, 3, nullptr);
  EXPECT_EQ(notices.GetCount(), 1);
  EXPECT_DOUBLE_EQ(notice->lifetime, 4.0);

  panel->AddNewItem(3, ItemName(5001).c_str(), 5001, 3, nullptr);
  EXPECT_NE(Traced().find("** WARNING: CIntJeu::InfoBarAddItem - entr\xE9"
                          "e inconnue (3)\n"),
            std::string::npos);
  EXPECT_EQ(notices.GetCount(), 1);
  EXPECT_EQ(panel->GetInfoBar()->FindWidget(5001), nullptr);
}

TEST_F(IntJeuTest, TheHourglassPanelOnlyClosesAndShowsItsPicture) {
  CIntSablier sablier("c8je3", &engine);
  ASSERT_TRUE(sablier.Init());
  EXPECT_EQ(sablier.GetState(), CIntPanel::CLOSED);
  sablier.SetMode(6, false);
  EXPECT_EQ(sablier.GetRoot()->GetBitmapSprite(), nullptr);
  sablier.Close(7);
  EXPECT_EQ(sablier.GetState(), CIntPanel::CLOSING);
  g_gameNow += 0.25;
  sablier.OnRun();
  EXPECT_EQ(sablier.GetState(), CIntPanel::CLOSED);
  EXPECT_EQ(sablier.GetMode(), 7);
  ASSERT_NE(sablier.GetRoot()->GetBitmapSprite(), nullptr);
  EXPECT_STREQ(sablier.GetRoot()->GetBitmapSprite()->GetName(), "Csablier");
}

class IntJeu640Test : public IntJeuTest {
 protected:
  void SetUp() override {
    displayWidth = 640;
    IntJeuTest::SetUp();
  }
};

TEST_F(IntJeu640Test, TheInfoBarOfA640ScreenHasItsOwnTemplate) {
  auto panel = MakePanel();
  EXPECT_STREQ(panel->GetInfoBar()->GetName(), "c6je2");
  EXPECT_EQ(panel->GetSavedPosition().y, 460);
}

// The game task gives the open bar the clicks from its top row down: the bar's own height above
// the bottom of the running screen.
TEST_F(IntJeuTest, TheInfoBarsTopFollowsItsTemplateAndTheScreenHeight) {
  EXPECT_EQ(MakePanel()->InfoBarTop(), 600 - 150);
}
TEST_F(IntJeu640Test, TheInfoBarsTopFollowsItsTemplateAndTheScreenHeight) {
  EXPECT_EQ(MakePanel()->InfoBarTop(), 480 - 150);
}

}  // namespace
