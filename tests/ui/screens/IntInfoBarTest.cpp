// The info bar: the row of items (newest leftmost, seven at a time, the scroll range and arrows),
// the click rules with the combination table, item states, removal, the cursor sprites of the
// "Mouse" task, the slide and the one-shot button clicks.
#include <gtest/gtest.h>

#include <filesystem>

#include "GameUiFixture.h"
#include "TestSupport.h"
#include "ui/screens/IntInfoBar.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Slider.h"
#include "ui/widgets/Tab.h"

namespace {

using namespace uitest;

class IntInfoBarTest : public GameUiFixture {
 protected:
  // The bar built, its item clicks on and its page shown, as the in-game panel leaves it.
  std::unique_ptr<CIntInfoBar> MakeBar() {
    auto bar = std::make_unique<CIntInfoBar>("c8je2", &engine);
    EXPECT_TRUE(bar->Init());
    bar->SetItemClicks(true);
    bar->ShowPage(0);
    return bar;
  }
  void Add(CIntInfoBar& bar, int32_t item) {
    bar.AddItem(0, ItemName(item).c_str(), item, 3, nullptr);
  }
  // The ids of the item buttons shown, left to right.
  static std::vector<int32_t> ShownItems(CIntInfoBar& bar) {
    std::vector<std::pair<int32_t, int32_t>> shown;
    for (CNode* n = bar.GetPage(0)->Visible().GetHead(); n; n = n->GetNext()) {
      auto* item = static_cast<CInfoPage::Item*>(n);
      if (item->button->IsVisible()) shown.emplace_back(item->button->GetRect().left, n->m_nId);
    }
    std::sort(shown.begin(), shown.end());
    std::vector<int32_t> ids;
    for (auto& s : shown) ids.push_back(s.second);
    return ids;
  }
};

TEST_F(IntInfoBarTest, EightItemsShowTheNewestSevenAndScrollToTheOldest) {
  auto bar = MakeBar();
  for (int32_t item = 1; item <= 8; ++item) Add(*bar, item);
  CInfoPage* page = bar->GetPage(0);
  EXPECT_EQ(page->GetCount(), 8);
  EXPECT_EQ(page->GetFirstShown(), 8);
  EXPECT_EQ(ShownItems(*bar), (std::vector<int32_t>{8, 7, 6, 5, 4, 3, 2}));
  CWidgetSlider* scroll = bar->GetScrollBar();
  ASSERT_NE(scroll, nullptr);
  EXPECT_EQ(scroll->GetMax(), 2);
  EXPECT_FALSE(scroll->GetHautButton()->IsEnabled());
  EXPECT_TRUE(scroll->GetBasButton()->IsEnabled());

  // The scroll bar's second value starts the window on the list's second record.
  scroll->SetValue(2);
  EXPECT_EQ(page->GetFirstShown(), 7);
  EXPECT_EQ(ShownItems(*bar), (std::vector<int32_t>{7, 6, 5, 4, 3, 2, 1}));
  EXPECT_TRUE(scroll->GetHautButton()->IsEnabled());
  EXPECT_FALSE(scroll->GetBasButton()->IsEnabled());

  // Below eight items the range is 1.
  bar->RemoveItem(0, 1);
  EXPECT_EQ(scroll->GetMax(), 1);
}

TEST_F(IntInfoBarTest, SlotsAreSpacedFromTheOriginAndCentredOnTheirWidth) {
  auto bar = MakeBar();
  for (int32_t item = 1; item <= 3; ++item) Add(*bar, item);
  const WidgetRect& root = bar->GetRoot()->GetRect();
  // Slot i: 64 + (69 - 40) / 2 + 85 i across, 100 + (50 - 40) / 2 down.
  const int32_t expected[][2] = {{3, 78}, {2, 163}, {1, 248}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e[0]);
    const WidgetRect& r = bar->GetPage(0)->FindItem(e[0])->button->GetRect();
    EXPECT_EQ(r.left - root.left, e[1]);
    EXPECT_EQ(r.top - root.top, 105);
    EXPECT_EQ(r.right - r.left + 1, 40);
  }
}

// The sample game's own bar at 800 x 600, with a full row of items: once laid out (the scroll bar
// moves its arrows to its ends), every button lies inside the bar and none lies on another or on
// an item, so that each shows whole and takes its own clicks.
TEST_F(IntInfoBarTest, TheSamplesBarHoldsEveryButtonClearOfTheOthersAndOfTheItems) {
  for (const char* name : {"c8je2", "c8je2p"})
    WriteTemplate(name, testsupport::ReadFileBytes((std::filesystem::path(SAMPLE_INTERFACE_DIR) /
                                                    ("Int" + std::string(name) + ".txt"))
                                                       .string()));
  WriteSprite("800X600", "BoutonJeu", Frames(1, 60, 20));
  WriteSprite("800X600", "onglet", Frames(1, 40, 16));
  WriteSprite("800X600", "piste", Frames(1, 12, 60));
  WriteSprite("800X600", "curseur", Frames(1, 12, 12));
  auto bar = MakeBar();
  for (int32_t item = 1; item <= 7; ++item) Add(*bar, item);
  const WidgetRect& panel = bar->GetRoot()->GetRect();
  std::vector<std::pair<std::string, WidgetRect>> placed;
  for (int32_t id : {10001, 10002, 10100, 10101, 10102, 10103, 10104}) {
    CWidgetObjet* w = bar->FindWidget(id);
    ASSERT_NE(w, nullptr) << id;
    const WidgetRect& r = w->GetRect();
    EXPECT_TRUE(r.left >= panel.left && r.right <= panel.right && r.top >= panel.top &&
                r.bottom <= panel.bottom)
        << id << " at " << r.left - panel.left << "," << r.top - panel.top << " to "
        << r.right - panel.left << "," << r.bottom - panel.top;
    placed.emplace_back("widget " + std::to_string(id), r);
  }
  for (int32_t item = 1; item <= 7; ++item)
    placed.emplace_back("item " + std::to_string(item),
                        bar->GetPage(0)->FindItem(item)->button->GetRect());
  for (size_t a = 0; a < placed.size(); ++a)
    for (size_t b = a + 1; b < placed.size(); ++b) {
      const WidgetRect &p = placed[a].second, &q = placed[b].second;
      EXPECT_FALSE(p.left <= q.right && q.left <= p.right && p.top <= q.bottom && q.top <= p.bottom)
          << placed[a].first << " lies on " << placed[b].first;
    }
}

TEST_F(IntInfoBarTest, ClickRulesByWhatTheEngineHolds) {
  auto bar = MakeBar();
  for (int32_t item : {2160, 2195, 5001, 5200}) Add(*bar, item);
  struct Case {
    const char* name;
    int32_t selected, selectedPage, clicked;
    bool inventory;
    std::vector<std::string> calls;
    int32_t pending;  // -1: no click reported
  };
  const std::vector<std::string> combined = {"Rem 7 0 2160",   "Removed 2160 0", "Rem 7 0 2195",
                                             "Removed 2195 0", "Add 7 0 2196",   "Added 2196 0"};
  const Case cases[] = {
      {"combined", 2160, 0, 2195, true, combined, 2196},
      {"either order", 2195, 0, 2160, true, combined, 2196},
      {"another pair",
       5200,
       0,
       5001,
       true,
       {"Rem 7 0 5001", "Removed 5001 0", "Rem 7 0 5200", "Removed 5200 0", "Add 7 0 5015",
        "Added 5015 0"},
       5015},
      {"no inventory: no notices",
       2160,
       0,
       2195,
       false,
       {"Rem 7 0 2160", "Rem 7 0 2195", "Add 7 0 2196"},
       2196},
      {"the same item deselects", 2160, 0, 2160, true, {"Select -1 -1"}, -1},
      {"no such pair", 5001, 0, 2160, true, {"Play InvImpossible 0"}, -1},
      {"nothing selected", -1, -1, 2195, true, {}, 2195},
      {"selected on another page", 5001, 1, 2160, true, {}, 2160},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.item = c.selected;
    engine.page = c.selectedPage;
    engine.hasInventory = c.inventory;
    log.clear();
    bar->OnEvent(bar->GetPage(0)->FindItem(c.clicked)->button, BOUTON_CLIC, 0, 0);
    EXPECT_EQ(Only({"Rem ", "Removed ", "Add ", "Added ", "Select ", "Play "}), c.calls);
    int32_t id = -1, page = -1;
    EXPECT_EQ(bar->TakeItemClick(id, page), c.pending != -1);
    if (c.pending != -1) {
      EXPECT_EQ(id, c.pending);
      EXPECT_EQ(page, 0);
    }
    // One-shot.
    EXPECT_FALSE(bar->TakeItemClick(id, page));
  }
}

TEST_F(IntInfoBarTest, ItemClicksOnlyCountWhenSwitchedOnAndOnTheCurrentPage) {
  auto bar = MakeBar();
  Add(*bar, 2160);
  CWidgetObjet* button = bar->GetPage(0)->FindItem(2160)->button;
  bar->SetItemClicks(false);
  bar->OnEvent(button, BOUTON_CLIC, 0, 0);
  int32_t id, page;
  EXPECT_FALSE(bar->TakeItemClick(id, page));
  // A click through the screen's input reaches the same rule.
  bar->SetItemClicks(true);
  Click(*bar, *button);
  EXPECT_TRUE(bar->TakeItemClick(id, page));
  EXPECT_EQ(id, 2160);
  // A removed item's button no longer counts, even though it stays in the tree.
  bar->RemoveItem(0, 2160);
  bar->OnEvent(button, BOUTON_CLIC, 0, 0);
  EXPECT_FALSE(bar->TakeItemClick(id, page));
  EXPECT_TRUE(button->IsInactive());
  EXPECT_FALSE(button->IsVisible());
}

TEST_F(IntInfoBarTest, StatesPagesAndMissingItems) {
  auto bar = MakeBar();
  Add(*bar, 2160);
  CInfoPage::Item* record = bar->GetPage(0)->FindItem(2160);
  EXPECT_EQ(record->state, 3);
  // Page 0 takes only state 5.
  bar->SetItemState(0, 2160, 1);
  EXPECT_EQ(record->state, 3);
  EXPECT_TRUE(record->button->IsEnabled());
  bar->SetItemState(0, 2160, 5);
  EXPECT_EQ(record->state, 5);
  EXPECT_TRUE(record->button->IsEnabled());
  // The page's own rule disables state 1 and hides state 6, which comes back in its place.
  bar->GetPage(0)->SetItemState(2160, 1);
  EXPECT_FALSE(record->button->IsEnabled());
  Add(*bar, 2195);
  bar->GetPage(0)->SetItemState(2195, 6);
  EXPECT_FALSE(bar->GetPage(0)->HasItem(2195));
  EXPECT_EQ(bar->GetPage(0)->GetFirstShown(), 2160);
  bar->GetPage(0)->SetItemState(2195, 3);
  EXPECT_EQ(bar->GetPage(0)->GetFirstShown(), 2195);
  EXPECT_EQ(ShownItems(*bar), (std::vector<int32_t>{2195, 2160}));

  // Another page takes nothing.
  bar->AddItem(1, ItemName(5001).c_str(), 5001, 3, nullptr);
  EXPECT_EQ(bar->FindWidget(5001), nullptr);
  EXPECT_EQ(bar->GetPage(1), nullptr);

  bar->RemoveItem(0, 999);
  EXPECT_NE(Traced().find("** WARNING: Tentative de destruction d'un bouton inexistant "
                          "(id:999;page:0)"),
            std::string::npos);
  EXPECT_EQ(bar->GetPage(0)->GetCount(), 2);
  bar->ClearPage(-1);
  EXPECT_EQ(bar->GetPage(0)->GetCount(), 0);
  EXPECT_EQ(bar->GetPage(0)->Hidden().GetCount(), 0);
}

TEST_F(IntInfoBarTest, RemovingTheLastShownItemKeepsTheWindowOnRecordsThatRemain) {
  auto bar = MakeBar();
  for (int32_t item = 1; item <= 5; ++item) Add(*bar, item);
  // The window starts on the last record, which then goes (the scroll range stays 1).
  bar->GetPage(0)->ScrollTo(5);
  EXPECT_EQ(bar->GetPage(0)->GetFirstShown(), 1);
  bar->RemoveItem(0, 1);
  EXPECT_EQ(bar->GetPage(0)->GetFirstShown(), 2);
  EXPECT_EQ(ShownItems(*bar), (std::vector<int32_t>{2}));
}

TEST_F(IntInfoBarTest, AddingTracesTheItemAndMakesItsCursorSpriteWhichRemovingDeletes) {
  AddMouse();
  auto bar = MakeBar();
  bar->AddItem(0, ItemName(2160).c_str(), 2160, 5, "Une corde");
  EXPECT_NE(Traced().find("INFO: INVENTORY : Adding Item 'iic2160001' "
                          "(page:0;id:2160;state:5;bulle:Une corde)"),
            std::string::npos);
  CWidgetObjet* button = bar->FindWidget(2160);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->m_nRolloverCursor, 108);
  EXPECT_EQ(button->m_bBubbleWhenDisabled, 1);
  EXPECT_EQ(std::u16string(button->m_BubbleText.GetBuffer()), u"Une corde");
  EXPECT_EQ(Only({"AddSound SItem"}).size(), 1u);
  auto* cursor = static_cast<CSpriteE*>(mouse->sprites->m_Sprites.FindById(2160));
  ASSERT_NE(cursor, nullptr);
  EXPECT_STREQ(cursor->GetName(), "iic2160001n");
  // The cursor shows the item, then the item goes.
  mouse->SetCursor(2160);
  bar->RemoveItem(0, 2160);
  EXPECT_EQ(mouse->sprites->m_Sprites.FindById(2160), nullptr);
  EXPECT_NE(mouse->sprite, cursor);
}

TEST_F(IntInfoBarTest, SlidesOpenAndClosedInTwoTenthsOfASecond) {
  auto bar = MakeBar();
  const int32_t openTop = 600 - 150;
  EXPECT_EQ(bar->GetOpenTop(), openTop);
  EXPECT_EQ(bar->GetState(), CIntInfoBar::CLOSED);
  EXPECT_EQ(bar->GetSavedPosition().y, 150);
  bar->Open();
  EXPECT_EQ(bar->GetState(), CIntInfoBar::OPENING);
  EXPECT_TRUE(bar->IsEnabled());
  g_gameNow += 0.1;
  bar->OnRun();
  EXPECT_EQ(bar->GetSavedPosition().y, 75);
  EXPECT_EQ(bar->GetRoot()->GetRect().top, openTop + 75);
  g_gameNow += 0.1;
  bar->OnRun();
  EXPECT_EQ(bar->GetState(), CIntInfoBar::OPEN);
  EXPECT_EQ(bar->GetSavedPosition().y, 0);
  EXPECT_EQ(bar->GetRoot()->GetRect().top, openTop);

  bar->Close();
  EXPECT_EQ(bar->GetState(), CIntInfoBar::CLOSING);
  g_gameNow += 0.05;
  bar->OnRun();
  EXPECT_EQ(bar->GetSavedPosition().y, 37);
  // Opening again while closing never moves it back down.
  bar->Open();
  g_gameNow += 0.01;
  bar->OnRun();
  EXPECT_EQ(bar->GetSavedPosition().y, 37);
  bar->Close();
  g_gameNow += 0.3;
  bar->OnRun();
  EXPECT_EQ(bar->GetState(), CIntInfoBar::CLOSED);
  EXPECT_EQ(bar->GetSavedPosition().y, 150);
  EXPECT_FALSE(bar->IsEnabled());
}

TEST_F(IntInfoBarTest, MenuAndGameClicksAreOneShotAndFollowTheirSwitches) {
  auto bar = MakeBar();
  bar->OnEvent(bar->GetMenuButton(), BOUTON_CLIC, 0, 0);
  EXPECT_TRUE(bar->TakeMenuClick());
  EXPECT_FALSE(bar->TakeMenuClick());
  bar->OnEvent(bar->GetGameButton(), BOUTON_CLIC, 0, 0);
  EXPECT_TRUE(bar->TakeGameClick());
  EXPECT_FALSE(bar->TakeGameClick());
  bar->EnableMenuButton(false);
  bar->EnableGameButton(false);
  EXPECT_FALSE(bar->GetMenuButton()->IsEnabled());
  bar->OnEvent(bar->GetMenuButton(), BOUTON_CLIC, 0, 0);
  bar->OnEvent(bar->GetGameButton(), BOUTON_CLIC, 0, 0);
  EXPECT_FALSE(bar->TakeMenuClick());
  EXPECT_FALSE(bar->TakeGameClick());
  // The bubbles of the two buttons.
  EXPECT_EQ(bar->GetGameButton()->m_nBubbleTextId, 7);
  EXPECT_EQ(bar->GetMenuButton()->m_nBubbleTextId, 8);
  EXPECT_EQ(bar->GetGameButton()->m_nRolloverCursor, 6);
  EXPECT_EQ(bar->GetMenuButton()->m_nRolloverCursor, 5);
  // The page switch is refused to the tab: the bar does it itself.
  EXPECT_EQ(bar->OnEvent(bar->GetTab(), TAB_CHANGE, 0, 0), 0);
}

}  // namespace
