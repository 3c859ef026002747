// The list box: pages and the scroll bar's range, the navigation keys without focus, the line
// under a click, the selection colour saved and restored, right-to-left columns, and the fixed
// tables that refuse what does not fit.
#include <gtest/gtest.h>

#include "KindFixture.h"
#include "ui/widgets/Listbox.h"
#include "ui/widgets/Slider.h"

namespace {

using namespace uitest;

constexpr int32_t kLineColour = 0xFF102030;
constexpr uint32_t kRed = 0xFFFF0000u;

class ListboxTest : public KindFixture {
 protected:
  void SetUp() override {
    KindFixture::SetUp();
    WriteSprite("800X600", "rvert", Frames(1, 20, 100));
    WriteSprite("800X600", "curs", Frames(1, 20, 20));
  }
  // 200 x 100 at (100, 50), rows from y offset 4, 16 high, two columns at 0 and 120: 6 per page.
  CWidgetListbox* Saves(int32_t lines, const std::string& params = "PARAMS 1") {
    Make<CWidgetSlider>("asc 9 0 0 20 100 PARAMS 1 1 1 1 0 1 BITMAPS rvert curs");
    auto* list = Make<CWidgetListbox>(
        "liste 10 100 50 200 100 FORMATLIGNE 0 4 200 16 2 COLONNES 0 120 SELECTION 255 0 0 "
        "ASCENSEUR asc " +
        params);
    Fill(*list, lines);
    return list;
  }
  // Lines with two cells each; cell colours differ per line and column.
  static void Fill(CWidgetListbox& list, int32_t lines) {
    for (int32_t i = 0; i < lines; ++i) {
      const int32_t line = list.AddLine();
      for (int32_t column = 0; column < 2; ++column) {
        auto* cell = new CWidgetObjet();
        cell->SetPlacement("cell", 0, 0, 0, 50, 16);
        cell->SetTextColor(uint32_t(kLineColour + i * 2 + column));
        list.AddCell(line, column, cell);
      }
    }
  }
  static std::string Visible(const CWidgetListbox& list) {
    std::string out;
    for (int32_t i = 0; i < list.GetLineCount(); ++i)
      if (list.GetLine(i)->IsVisible()) out += std::to_string(i) + " ";
    return out;
  }
  static CWidgetObjet* Cell(const CWidgetListbox& list, int32_t line, int32_t column) {
    CNode* n = list.GetLine(line)->GetChildren().GetHead();
    for (; column > 0; --column) n = n->GetNext();
    return static_cast<CWidgetObjet*>(n);
  }
};

TEST_F(ListboxTest, TheBarPagesThroughTheLines) {
  CWidgetListbox* list = Saves(12);
  CWidgetSlider* bar = list->GetScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(list->GetLinesPerPage(), 6);
  EXPECT_EQ(bar->GetCount(), 7);
  EXPECT_EQ(bar->GetPageStep(), 5);
  EXPECT_TRUE(bar->IsVisible());
  // Just right of the list, vertically centred.
  EXPECT_EQ(bar->GetRect(), (WidgetRect{300, 50, 319, 149}));
  EXPECT_EQ(Visible(*list), "0 1 2 3 4 5 ");

  bar->SetValue(3);
  EXPECT_EQ(Visible(*list), "2 3 4 5 6 7 ");
  EXPECT_EQ(list->GetLine(2)->GetPosition(), (WidgetPoint{100, 54}));
  EXPECT_EQ(list->GetLine(7)->GetPosition(), (WidgetPoint{100, 134}));
  EXPECT_EQ(Cell(*list, 7, 1)->GetPosition(), (WidgetPoint{220, 134}));
  // A new layout (a move of the screen, a line added) keeps the scroll.
  list->Layout();
  EXPECT_EQ(Visible(*list), "2 3 4 5 6 7 ");
  list->MoveTo({110, 50}, false);
  EXPECT_EQ(list->GetFirstVisible(), 2);
  EXPECT_EQ(list->GetLine(2)->GetPosition(), (WidgetPoint{110, 54}));
}

TEST_F(ListboxTest, AListThatFitsHidesItsBarOnlyWithAutoHide) {
  for (const char* params : {"PARAMS 1", "PARAMS 0"}) {
    SCOPED_TRACE(params);
    CWidgetListbox* list = Saves(3, params);
    EXPECT_EQ(list->GetScrollBar()->GetCount(), 1);
    EXPECT_EQ(list->GetScrollBar()->IsVisible(), std::string(params) == "PARAMS 0");
    EXPECT_EQ(Visible(*list), "0 1 2 ");
    root->DeleteChild(list);
  }
}

TEST_F(ListboxTest, KeysMoveTheSelectionWithoutFocusAndEveryReleaseReports) {
  struct Case {
    const char* name;
    int32_t from;  // -1: nothing selected
    int32_t key;
    int32_t selected;
  };
  const Case cases[] = {
      {"up with no selection", -1, 109, 0},
      {"any key with no selection", -1, 30, 0},
      {"down on the last line", 11, 114, 11},
      {"page down", 5, 115, 10},
      {"page up", 10, 110, 5},
      {"page up near the top", 2, 110, 0},
      {"end", 3, 113, 11},
      {"home", 7, 108, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CWidgetListbox* list = Saves(12);
    if (c.from >= 0) list->Select(c.from, 1);
    ASSERT_EQ(list->GetSelection(), c.from);
    sink.events.clear();
    root->OnKeyUp(c.key, 0, 0);
    EXPECT_EQ(list->GetSelection(), c.selected);
    EXPECT_EQ(Values(LISTBOX_SELECTION, list), std::vector<int32_t>{c.selected});
    // The selected line is scrolled into view.
    EXPECT_TRUE(list->GetLine(c.selected)->IsVisible());
    root->DeleteChild(list);
  }
}

TEST_F(ListboxTest, AClickSelectsTheRowUnderThePointerWithinThePage) {
  // 110 high: 6 rows of 16 from y offset 4 leave 10 pixels of the list under the last row.
  auto* list = Make<CWidgetListbox>("l 11 100 300 200 110 FORMATLIGNE 0 4 200 16 2 COLONNES 0 120");
  Fill(*list, 8);
  struct Case {
    int32_t y;
    int32_t selected;  // -1: nothing selected, no event
  };
  for (const Case& c : {Case{303, -1}, Case{304, 0}, Case{319, 0}, Case{320, 1}, Case{399, 5},
                        Case{400, -1}, Case{409, -1}}) {
    SCOPED_TRACE(c.y);
    list->Select(7, 0);  // a line off the page
    const int32_t before = list->GetSelection();
    sink.events.clear();
    Press(150, c.y);
    Release(150, c.y);
    const std::vector<int32_t> sent = Values(LISTBOX_SELECTION, list);
    if (c.selected < 0) {
      EXPECT_TRUE(sent.empty());
      EXPECT_EQ(list->GetSelection(), before);
    } else {
      EXPECT_EQ(sent, std::vector<int32_t>{c.selected});
      EXPECT_EQ(list->GetSelection(), c.selected);
    }
  }
  // An empty list selects nothing.
  auto* empty = Make<CWidgetListbox>("e 12 400 300 200 110 FORMATLIGNE 0 4 200 16 2");
  sink.events.clear();
  Press(450, 310);
  EXPECT_FALSE(empty->HasSelection());
  EXPECT_TRUE(Values(LISTBOX_SELECTION, empty).empty());
}

TEST_F(ListboxTest, TheSelectedLineShowsTheSelectionColourAndGivesItBack) {
  CWidgetListbox* list = Saves(4);
  list->Select(1, 0);
  EXPECT_EQ(Cell(*list, 1, 0)->GetTextColor(), kRed);
  EXPECT_EQ(Cell(*list, 1, 1)->GetTextColor(), kRed);
  list->Select(1, 0);  // again: the line's own colours are not lost
  list->Select(2, 0);
  EXPECT_EQ(Cell(*list, 1, 0)->GetTextColor(), uint32_t(kLineColour + 2));
  EXPECT_EQ(Cell(*list, 1, 1)->GetTextColor(), uint32_t(kLineColour + 3));
  EXPECT_EQ(Cell(*list, 2, 1)->GetTextColor(), kRed);
  list->Select(99, 0);  // clamped to the last line
  EXPECT_EQ(list->GetSelection(), 3);
  EXPECT_EQ(Cell(*list, 2, 1)->GetTextColor(), uint32_t(kLineColour + 5));
}

TEST_F(ListboxTest, RightToLeftCellsMirrorTheColumns) {
  auto* list =
      Make<CWidgetListbox>("l 11 100 300 200 110 FORMATLIGNE 0 4 200 16 3 COLONNES 0 60 120");
  const int32_t line = list->AddLine();
  EXPECT_EQ(list->GetLine(line)->GetName(), std::string("Ligne 0"));
  const int32_t expected[] = {200 - 60 - 1, 200 - 120 - 1, 0};
  for (int32_t column = 0; column < 3; ++column) {
    auto* cell = new CWidgetObjet();
    cell->SetPlacement("cell", 0, 0, 0, 30, 16);
    cell->SetRightToLeft(1);
    list->AddCell(line, column, cell);
    EXPECT_EQ(cell->GetPosition(), (WidgetPoint{100 + expected[column], 304})) << column;
  }
}

// A template that declares fewer columns than the screen fills (or none): the undeclared
// columns take their offsets from the table, 0, left to right and right to left.
TEST_F(ListboxTest, ColumnsTheTemplateDoesNotDeclareStandAtOffsetZero) {
  const struct {
    const char* params;
    int32_t column;
    bool rightToLeft;
    int32_t x;  // inside the line
  } cases[] = {
      {"FORMATLIGNE 0 4 200 16 1 COLONNES 30", 2, false, 0},
      {"FORMATLIGNE 0 4 200 16 1 COLONNES 30", 1, true, 200 - 0 - 1},
      {"FORMATLIGNE 0 4 200 16 0", 0, false, 0},
      {"FORMATLIGNE 0 4 200 16 0", 9, true, 200 - 0 - 1},
      {"", 1, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.params) + " column " + std::to_string(c.column));
    auto* list = Make<CWidgetListbox>(std::string("l 11 100 300 200 110 ") + c.params);
    const int32_t line = list->AddLine();
    auto* cell = new CWidgetObjet();
    cell->SetPlacement("cell", 0, 0, 0, 30, 16);
    cell->SetRightToLeft(c.rightToLeft);
    list->AddCell(line, c.column, cell);
    EXPECT_EQ(cell->GetParentWidget(), list->GetLine(line));
    EXPECT_EQ(cell->GetPosition().x, list->GetLine(line)->GetPosition().x + c.x);
  }
}

TEST_F(ListboxTest, WhatExceedsTheTablesIsRefusedWithAWarning) {
  auto* list = Make<CWidgetListbox>(
      "l 11 100 300 200 110 FORMATLIGNE 0 0 200 0 12 COLONNES 0 1 2 3 4 5 6 7 8 9 10 11");
  std::string traced = Traced();
  EXPECT_NE(traced.find("** WARNING: CWidgetListbox::ParseParams - hauteur de ligne 0 (liste l)"),
            std::string::npos)
      << traced;
  EXPECT_NE(traced.find("12 colonnes (liste l)"), std::string::npos) << traced;
  EXPECT_EQ(list->GetLinesPerPage(), 110);  // one-pixel lines
  for (int32_t i = 0; i < 100; ++i) ASSERT_EQ(list->AddLine(), i);
  traceStart = dir.Read("trace.txt").size();
  EXPECT_EQ(list->AddLine(), -1);
  EXPECT_EQ(list->GetLineCount(), 100);
  EXPECT_NE(Traced().find("CWidgetListbox::AddLine - liste l pleine"), std::string::npos);
  // The tenth column is the last one kept.
  auto* cell = new CWidgetObjet();
  list->AddCell(99, 9, cell);
  EXPECT_EQ(cell->GetParentWidget(), list->GetLine(99));
}

}  // namespace
