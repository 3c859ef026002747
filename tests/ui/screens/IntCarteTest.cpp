// The display-card and sound-card choice screens: the rows and their cells, the starting row for
// each opening index (a device that has gone included), validate, cancel after moving, and a
// modal run in the shell's loop answered by the validate button.
#include <gtest/gtest.h>

#include "../UiFixture.h"
#include "Clicks.h"
#include "ui/screens/IntCarte.h"
#include "ui/widgets/Listbox.h"

namespace {

using namespace uitest;

// Drives the two card choice screens through a shared template named "Carte", whose list, title
// and validate button are found by widget id. Each test builds a screen with an opening index and
// a device table, calls Init, then reads the list's selection and GetIndex, which are separate:
// the first is a row, the second a device. The sound screen puts a no-sound row first, so its
// device n stands on row n + 1 and row 0 means -1; the display screen has no such row, so row and
// index agree. Validate and cancel arrive as direct OnEvent calls, except in the last test, which
// clicks through the modal loop.
class IntCarteTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    WriteSprite("800X600", "norm", Frames(1, 60, 20));
    // Texts 60 and 61 are the titles of the display and sound screens; 103 fills the sound list's
    // first row.
    WriteCatalog("60 \"Carte graphique\"\n61 \"Carte son\"\n103 \"Aucun son\"\n");
    // Rows of 30 from (100, 100), columns at 0, 290 and 330; "valider" at (100, 500).
    WriteTemplate("Carte",
                  "MAIN carte 0 0 800 600\n"
                  "STATIQUE titre 100105 100 40 300 30 PARAMS 0 BITMAPS\n"
                  "LISTBOX liste 100104 100 100 500 300 FORMATLIGNE 0 0 500 30 3 COLONNES 0 290 "
                  "330 SELECTION 255 0 0\n"
                  "BOUTON valider 100106 100 500 60 20 BITMAPS norm - -\n"
                  "END\n");
  }
  // One device has both flags clear and the other both set, so the two flag columns are seen empty
  // as well as filled.
  static std::vector<ui::SoundCardRow> Devices() {
    return {{CStrn("Primaire"), false, false}, {CStrn("Carte 3D"), true, true}};
  }
  static CWidgetListbox* List(CIntCarte& screen) {
    return dynamic_cast<CWidgetListbox*>(screen.FindWidget(CIntCarte::kListId));
  }
  static std::u16string CellText(CWidgetListbox& list, int32_t line, int32_t column) {
    CNode* n = list.GetLine(line)->GetChildren().GetHead();
    for (; column > 0 && n; --column) n = n->GetNext();
    if (!n) return u"<none>";
    const CStrnW& text = static_cast<CWidgetObjet*>(n)->GetText();
    return std::u16string(text.GetBuffer());
  }
};

TEST_F(IntCarteTest, SoundRowsFollowTheNoSoundRowWithTheirColumns) {
  CIntCarteSon screen("Carte", 1, Devices());
  ASSERT_TRUE(screen.Init());
  CWidgetListbox* list = List(screen);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(screen.FindWidget(CIntCarte::kTitleId)->GetTextId(), 61);
  ASSERT_EQ(list->GetLineCount(), 3);
  EXPECT_EQ(CellText(*list, 0, 0), u"Aucun son");
  EXPECT_EQ(CellText(*list, 0, 1), u"<none>");
  EXPECT_EQ(CellText(*list, 1, 0), u"Primaire");
  EXPECT_EQ(CellText(*list, 1, 1), u"");
  EXPECT_EQ(CellText(*list, 1, 2), u"");
  EXPECT_EQ(CellText(*list, 2, 0), u"Carte 3D");
  EXPECT_EQ(CellText(*list, 2, 1), u"3D");
  EXPECT_EQ(CellText(*list, 2, 2), u"Certified");
  auto* cell = static_cast<CWidgetObjet*>(list->GetLine(2)->GetChildren().GetHead());
  // Cell ids are 200 plus the device index: device 1 on row 2 gives 201, and the no-sound row,
  // index -1, gives 199.
  EXPECT_EQ(cell->GetId(), 201);
  EXPECT_EQ(cell->GetHeight(), 30);
  EXPECT_EQ(static_cast<CWidgetObjet*>(list->GetLine(0)->GetChildren().GetHead())->GetId(), 199);
  // Opened on device 1: its row (2) is selected; the validate button holds the focus for good.
  EXPECT_EQ(list->GetSelection(), 2);
  EXPECT_EQ(screen.GetIndex(), 1);
  EXPECT_TRUE(screen.FindWidget(CIntCarte::kValidateId)->IsFocused());
  EXPECT_EQ(Widgets().focusLocked, 1);
}

// An index past the table falls back to the first device: 2 or 7 with two devices gives row 1,
// device 0. With no devices, or with a negative index, only the no-sound row is left to choose,
// giving row 0 and -1.
TEST_F(IntCarteTest, SoundStartingRowByOpeningIndex) {
  struct Case {
    const char* name;
    int32_t devices;  // of Devices(), 0 to 2
    int32_t index;
    int32_t row, chosen;
  };
  const Case cases[] = {
      {"no device configured", 2, -1, 0, -1}, {"first device", 2, 0, 1, 0},
      {"a device that has gone", 2, 2, 1, 0}, {"far beyond the table", 2, 7, 1, 0},
      {"empty table", 0, 0, 0, -1},           {"empty table, no sound", 0, -1, 0, -1},
      {"index below -1", 2, -5, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ui::SoundCardRow> devices = Devices();
    // Only shortens the table, so the count in a case must not exceed what Devices() returns.
    devices.resize(size_t(c.devices));
    CIntCarteSon screen("Carte", c.index, devices);
    ASSERT_TRUE(screen.Init());
    EXPECT_EQ(List(screen)->GetLineCount(), c.devices + 1);
    EXPECT_EQ(List(screen)->GetSelection(), c.row);
    // The index is already corrected after Init, before anything is validated.
    EXPECT_EQ(screen.GetIndex(), c.chosen);
    // Validating reads the selected row back.
    screen.OnEvent(screen.FindWidget(CIntCarte::kValidateId), BOUTON_CLIC, 0, 0);
    EXPECT_EQ(screen.GetIndex(), c.chosen);
    EXPECT_EQ(screen.m_nResult, 1);
    EXPECT_EQ(screen.m_bEndRequest, 1);
  }
}

TEST_F(IntCarteTest, DisplayOpenedWithMinusOneShowsRowZeroButChoosesNothingUntilValidated) {
  CIntCarteGraphique screen("Carte", -1, {CStrn("Pilote principal"), CStrn("Accelerateur")});
  ASSERT_TRUE(screen.Init());
  CWidgetListbox* list = List(screen);
  EXPECT_EQ(screen.FindWidget(CIntCarte::kTitleId)->GetTextId(), 60);
  ASSERT_EQ(list->GetLineCount(), 2);
  EXPECT_EQ(CellText(*list, 0, 0), u"Pilote principal");
  EXPECT_EQ(CellText(*list, 1, 0), u"Accelerateur");
  EXPECT_EQ(static_cast<CWidgetObjet*>(list->GetLine(1)->GetChildren().GetHead())->GetId(), 201);
  EXPECT_EQ(list->GetSelection(), 0);
  // No display row stands for -1, so the highlighted row 0 is not yet a choice; validating turns
  // it into index 0.
  EXPECT_EQ(screen.GetIndex(), -1);
  screen.OnEvent(nullptr, WIDGET_VALIDER, 0, 0);
  EXPECT_EQ(screen.GetIndex(), 0);

  // An index beyond the list starts on row 0 and chooses it.
  CIntCarteGraphique beyond("Carte", 5, {CStrn("Pilote principal")});
  ASSERT_TRUE(beyond.Init());
  EXPECT_EQ(List(beyond)->GetSelection(), 0);
  EXPECT_EQ(beyond.GetIndex(), 0);
}

TEST_F(IntCarteTest, CancelAfterMovingGivesBackTheOpeningIndex) {
  CIntCarteSon sound("Carte", 0, Devices());
  ASSERT_TRUE(sound.Init());
  // Row 2 is device 1, so the cancel has a real move to undo: the index returns to 0 and the
  // selection to row 1.
  List(sound)->Select(2, 1);
  sound.OnEvent(nullptr, WIDGET_ANNULER, 0, 0);
  EXPECT_EQ(sound.GetIndex(), 0);
  EXPECT_EQ(List(sound)->GetSelection(), 1);
  // Cancelling also ends with result 1, so the result alone does not tell it from validating; the
  // index does.
  EXPECT_EQ(sound.m_nResult, 1);

  CIntCarteGraphique display("Carte", -1, {CStrn("a"), CStrn("b")});
  ASSERT_TRUE(display.Init());
  // Moves off row 0 so that a cancel which kept the selected row would give 1 instead of -1.
  List(display)->Select(1, 1);
  display.OnEvent(nullptr, WIDGET_ANNULER, 0, 0);
  EXPECT_EQ(display.GetIndex(), -1);
}

TEST_F(IntCarteTest, PickingTheNoSoundRowAndClickingValidateInTheLoopGivesMinusOne) {
  // Opens on device 1, so -1 can only come from the click on the list.
  CIntCarteSon screen("Carte", 1, Devices());
  const uint8_t result = RunModal(screen, 8, [](int frame) {
    if (frame == 2) {
      // The no-sound row, then the validate button.
      testsupport::DispatchClick(150, 110);
    }
    // Falls inside the 60 x 20 button placed at (100, 500).
    if (frame == 4) testsupport::DispatchClick(120, 510);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(screen.GetIndex(), -1);
}

}  // namespace
