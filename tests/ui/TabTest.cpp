// The tab: pages built from their own templates and moved to the tab's top-left, the group of
// tabs beside the pages, page switches asked with TAB_CHANGE, the page widgets' sounds after the
// page screens are gone, and what a tab refuses (pages without a tab, an eleventh tab, toggles
// the group could not find).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Clicks.h"
#include "UiFixture.h"
#include "platform/MessageBox.h"
#include "ui/widgets/Button.h"
#include "ui/widgets/Tab.h"
#include "ui/widgets/Toggle.h"

namespace {

using namespace uitest;

// A screen that notes the page changes it is asked about and answers them as told.
class TabScreen : public CWidgetInterface {
 public:
  using CWidgetInterface::CWidgetInterface;
  uint8_t OnEvent(CWidgetObjet*, int32_t type, int32_t a, int32_t b) override {
    if (type != TAB_CHANGE) return 1;
    changes.emplace_back(a, b);
    return answer;
  }
  std::vector<std::pair<int32_t, int32_t>> changes;
  uint8_t answer = 1;
};

// The first page also holds a group of one toggle: widgets with children of their own.
constexpr const char* kPageGroup =
    "COMMUTATEUR pt 12 0 0 40 20 BITMAPS t1n t1p t1d BITMAPS2 t2n t2p t2d\n"
    "GROUPECOMMUTATEURS pg 13 0 60 40 30 COMMUTATEURS 1 1 pt\n";

class TabTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    for (const char* name : {"t1n", "t1p", "t1d", "t2n", "t2p", "t2d", "bt"})
      WriteSprite("800X600", name, Frames(1, 40, 20));
    for (int page = 1; page <= 3; ++page)
      WriteTemplate("P" + std::to_string(page),
                    "MAIN r 0 0 200 150\nBOUTON b " + std::to_string(page * 10 + 1) +
                        " 10 20 40 20 BITMAPS bt bt bt SOUND clic" + std::to_string(page) +
                        " 50\n" + (page == 1 ? kPageGroup : "") + "END\n");
  }
  static std::string Toggles(const std::string& names) {
    std::string out;
    int32_t id = 101;
    std::string name;
    for (size_t at = 0; at <= names.size(); ++at) {
      if (at < names.size() && names[at] != ' ') {
        name += names[at];
        continue;
      }
      out += "COMMUTATEUR " + name + " " + std::to_string(id++) +
             " 0 0 40 20 BITMAPS t1n t1p t1d BITMAPS2 t2n t2p t2d\n";
      name.clear();
    }
    return out;
  }
  // Three toggles in a column group, a tab at (300, 100), 200 x 150, with three pages.
  void WriteScreen(const std::string& tabExtra = "") {
    WriteTemplate("Tabs", "MAIN root 0 0 800 600\n" + Toggles("o1 o2 o3") +
                              "GROUPECOMMUTATEURS g 100 0 0 40 90 COMMUTATEURS 3 1 o1 o2 o3\n"
                              "TAB pages 200 300 100 200 150 COMMUTATEURS g PAGE 1 P1 PAGE 2 P2 "
                              "PAGE 3 P3 " +
                              tabExtra + "\nEND\n");
  }
  static void Click(CWidgetInterface& screen, const CWidgetObjet& w) {
    const int32_t x = w.GetRect().left + 2, y = w.GetRect().top + 2;
    testsupport::ClickOn(screen, x, y);
  }
  static std::string Shown(CWidgetInterface& screen) {
    std::string out;
    for (int32_t id : {11, 21, 31})
      if (CWidgetObjet* w = screen.FindWidget(id); w && w->IsVisible())
        out += std::to_string(id) + " ";
    return out;
  }
};

TEST_F(TabTest, PagesComeFromTheirTemplatesAtTheTabsTopLeft) {
  WriteScreen();
  TabScreen screen("Tabs", 0);
  ASSERT_TRUE(screen.Init());
  auto* tab = dynamic_cast<CWidgetTab*>(screen.FindWidget(200));
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->GetTabCount(), 3);
  EXPECT_EQ(tab->GetCurrentPage(), 0);
  for (int32_t id : {11, 21, 31}) {
    CWidgetObjet* w = screen.FindWidget(id);
    ASSERT_NE(w, nullptr) << id;
    EXPECT_EQ(w->GetParentWidget(), screen.GetRoot());
    EXPECT_EQ(w->GetRoot(), screen.GetRoot());
    EXPECT_EQ(w->GetPosition(), (WidgetPoint{310, 120})) << id;
    EXPECT_EQ(tab->PageOf(w), id / 10 - 1);
  }
  EXPECT_EQ(Shown(screen), "11 ");
  // A page widget's own children (a group's toggle) belong to the screen too, not to the page
  // screen that is gone.
  CWidgetObjet* pageToggle = screen.FindWidget(12);
  ASSERT_NE(pageToggle, nullptr);
  EXPECT_EQ(pageToggle->GetParentWidget(), screen.FindWidget(13));
  EXPECT_EQ(pageToggle->GetRoot(), screen.GetRoot());
  // A column of tabs before the pages: its right edge touches the tab's left edge.
  const WidgetRect group = tab->GetGroup()->GetRect();
  EXPECT_EQ(group.right, 299);
  EXPECT_EQ(group.top, 100);
}

// A page template that leads back to a template being read (the screen's own, or one naming the
// page in turn) is refused with the template warning; the other pages are built as usual.
TEST_F(TabTest, APageThatLeadsBackToItsOwnTemplateIsRefused) {
  const struct {
    const char* what;
    const char* page1;  // the first page's template; P2 and P3 as usual
    const char* loopName;
  } cases[] = {
      {"itself", "Tabs", "IntTabs.txt"},
      {"each other", "Loop", "IntLoop.txt"},
  };
  WriteTemplate("Loop", "MAIN r 0 0 200 150\nTAB inner 300 0 0 200 150 PAGE 1 Back\nEND\n");
  WriteTemplate("Back", "MAIN r 0 0 200 150\nTAB again 301 0 0 200 150 PAGE 1 Loop\nEND\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteTemplate("Tabs", "MAIN root 0 0 800 600\n" + Toggles("o1 o2 o3") +
                              "GROUPECOMMUTATEURS g 100 0 0 40 90 COMMUTATEURS 3 1 o1 o2 o3\n"
                              "TAB pages 200 300 100 200 150 COMMUTATEURS g PAGE 1 " +
                              c.page1 + " PAGE 2 P2 PAGE 3 P3\nEND\n");
    platform::TakeBoxRecords();
    TabScreen screen("Tabs", 0);
    ASSERT_TRUE(screen.Init());
    // The inner tabs of the mutual pair have no tab row: their pages warn as well.
    std::vector<std::u16string> loops;
    for (const platform::BoxRecord& box : platform::TakeBoxRecords())
      if (box.text.find(u"Parse - Template en boucle (nom:") != std::u16string::npos)
        loops.push_back(box.text);
    ASSERT_EQ(loops.size(), 1u);
    EXPECT_NE(loops[0].find(std::u16string(c.loopName, c.loopName + std::strlen(c.loopName))),
              std::u16string::npos);
    ASSERT_NE(dynamic_cast<CWidgetTab*>(screen.FindWidget(200)), nullptr);
    EXPECT_NE(screen.FindWidget(21), nullptr);
    EXPECT_NE(screen.FindWidget(31), nullptr);
  }
}

TEST_F(TabTest, ThePageChangesWhateverTheAnswerButTheWidgetsOnlyOnYes) {
  WriteScreen();
  TabScreen screen("Tabs", 0);
  ASSERT_TRUE(screen.Init());
  auto* tab = dynamic_cast<CWidgetTab*>(screen.FindWidget(200));
  ASSERT_NE(tab, nullptr);
  CWidgetObjet* third = screen.FindWidget(103);
  ASSERT_NE(third, nullptr);
  Click(screen, *third);
  ASSERT_EQ(screen.changes, (std::vector<std::pair<int32_t, int32_t>>{{0, 2}}));
  EXPECT_EQ(tab->GetCurrentPage(), 2);
  EXPECT_EQ(Shown(screen), "31 ");

  screen.answer = 0;
  tab->SelectTab(1);
  EXPECT_EQ(screen.changes.back(), (std::pair<int32_t, int32_t>{2, 1}));
  EXPECT_EQ(tab->GetCurrentPage(), 1);
  EXPECT_EQ(Shown(screen), "31 ");
  EXPECT_EQ(tab->GetGroup()->GetSelected(), tab->GetTab(1));

  // A widget made in code joins a page; hidden unless its page is current.
  screen.answer = 1;
  auto* extra = new CWidgetObjet();
  screen.AddWidget(extra);
  tab->AssignWidget(0, extra);
  EXPECT_FALSE(extra->IsVisible());
  tab->SelectPage(0);
  EXPECT_TRUE(extra->IsVisible());
  tab->UnassignWidget(0, extra);
  tab->SelectPage(2);
  EXPECT_TRUE(extra->IsVisible());
}

TEST_F(TabTest, APageButtonSoundsAfterItsPageScreenIsGone) {
  WriteScreen();
  TabScreen screen("Tabs", 0);
  ASSERT_TRUE(screen.Init());
  // The page screens were built on the screen's own session: one session only.
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& line) { return line.rfind("Session ", 0) == 0; }),
            1);
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& line) { return line.rfind("SessionEnd", 0) == 0; }),
            0);
  CWidgetObjet* button = screen.FindWidget(11);
  ASSERT_NE(button, nullptr);
  log.clear();
  Click(screen, *button);
  EXPECT_NE(std::find(log.begin(), log.end(), "Play clic1 0"), log.end());
}

TEST_F(TabTest, WhatATabCannotHoldIsRefusedWithAWarning) {
  WriteTemplate("Odd", "MAIN root 0 0 800 600\n" + Toggles("o1 o2 o3") +
                           "GROUPECOMMUTATEURS g 100 0 0 40 90 COMMUTATEURS 3 1 o1 gone o3\n"
                           "TAB pages 200 300 100 200 150 COMMUTATEURS g PAGE 1 P1 PAGE 5 P2\n"
                           "TAB lone 201 300 400 100 100 COMMUTATEURS nothing PAGE 1 P3\nEND\n");
  TabScreen screen("Odd", 0);
  ASSERT_TRUE(screen.Init());
  auto* tab = dynamic_cast<CWidgetTab*>(screen.FindWidget(200));
  auto* lone = dynamic_cast<CWidgetTab*>(screen.FindWidget(201));
  ASSERT_TRUE(tab && lone);
  // The group found two toggles of three: two tabs, no empty one.
  EXPECT_EQ(tab->GetTabCount(), 2);
  EXPECT_NE(tab->GetTab(1), nullptr);
  const std::string traced = Traced();
  EXPECT_NE(traced.find("CWidgetTab::AssignWidget - page 5 sans onglet (pages : 2 onglets)"),
            std::string::npos)
      << traced;
  EXPECT_NE(traced.find("CWidgetTab::AssignWidget - page 1 sans onglet (lone : 0 onglets)"),
            std::string::npos);
  // Widgets of a page without a tab stay shown.
  EXPECT_TRUE(screen.FindWidget(21)->IsVisible());
  EXPECT_TRUE(screen.FindWidget(31)->IsVisible());

  // Ten tabs fill the table.
  for (int32_t k = tab->GetTabCount(); k < CWidgetTab::kMaxTabs; ++k) {
    auto* toggle = new CWidgetCommutateur();
    screen.AddWidget(toggle);
    EXPECT_EQ(tab->AddTab(toggle), k);
  }
  auto* eleventh = new CWidgetCommutateur();
  screen.AddWidget(eleventh);
  traceStart = dir.Read("trace.txt").size();
  EXPECT_EQ(tab->AddTab(eleventh), -1);
  EXPECT_EQ(tab->GetTabCount(), CWidgetTab::kMaxTabs);
  EXPECT_NE(Traced().find("CWidgetTab::AddTab - onglet de trop"), std::string::npos);
}

}  // namespace
