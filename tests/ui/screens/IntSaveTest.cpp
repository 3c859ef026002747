// The save screen: the nine rows with the slot's quest, date and time or the empty text in
// italics, the starting row (first empty slot, row 0 when all are used), the picture shown or
// cleared, the overwrite question only for a used slot, the column tables of 640 and 800.
#include <gtest/gtest.h>

#include <filesystem>

#include "Clicks.h"
#include "GameUiFixture.h"
#include "common/File.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "image/Image.h"
#include "ui/screens/IntSave.h"
#include "ui/widgets/Bitmap.h"
#include "ui/widgets/Listbox.h"
#include "world/ImageFile.h"

namespace {

using namespace uitest;

class IntSaveTest : public GameUiFixture {
 protected:
  void SetUp() override {
    GameUiFixture::SetUp();
    WriteCatalog("72 \"Ecraser ?\"\n1002 \"La tour\"\n1011 \"Vide\"\n83 \"Quitter ?\"\n");
    std::filesystem::create_directories(dir.Path() / "game/SAVES/USER01");
    saves = GameFolder("game/SAVES");
    InstallSaveScreenshots();
  }
  void TearDown() override {
    if (CRestore::IsOpen()) CRestore::Close();
    CSaver::SetScreenshotWriter(nullptr);
    CRestore::SetImageServices(nullptr, nullptr, nullptr);
    GameUiFixture::TearDown();
  }
  // A save of quest 2 in the slot, with a small red picture.
  void WriteSave(uint32_t slot, bool picture = true) {
    CMipImage image(8, 8, ScreenPixelFormat, 0, 1);
    image.Lock(IMAGE_LOCK_WRITE, 0);
    for (uint32_t y = 0; y < 8; ++y)
      for (uint32_t x = 0; x < 8; ++x) {
        const uint16_t red = 0xF800;
        std::memcpy(image.PixelAddress(int32_t(x), int32_t(y)), &red, 2);
      }
    image.UnlockAll();
    ASSERT_TRUE(CSaver::Create(saves.c_str(), 1, slot, picture ? &image : nullptr, false));
    CSaver::WriteSection("Int");
    CSaver::WriteUInt("Quest", 2);
    CSaver::WriteUInt("Chapt", 1);
    ASSERT_TRUE(CSaver::Close());
  }
  static std::u16string Cell(CWidgetListbox& list, int32_t line, int32_t column) {
    CNode* n = list.GetLine(line)->GetChildren().GetHead();
    for (; column > 0 && n; --column) n = n->GetNext();
    if (!n) return u"<none>";
    return std::u16string(static_cast<CWidgetObjet*>(n)->GetText().GetBuffer());
  }
  static CWidgetObjet* CellWidget(CWidgetListbox& list, int32_t line, int32_t column) {
    CNode* n = list.GetLine(line)->GetChildren().GetHead();
    for (; column > 0 && n; --column) n = n->GetNext();
    return static_cast<CWidgetObjet*>(n);
  }
  std::string saves;
};

TEST_F(IntSaveTest, NoSavesStartOnRowZeroWithNoPictureAndValidateAsksNothing) {
  CIntSave screen("Save", 1, saves.c_str());
  ASSERT_TRUE(screen.Init());
  CWidgetListbox* list = screen.GetList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->GetLineCount(), 9);
  for (int32_t row = 0; row < 9; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(Cell(*list, row, 0), std::u16string(1, char16_t(u'1' + row)) + u".");
    EXPECT_EQ(Cell(*list, row, 1), u"Vide");
    EXPECT_EQ(CellWidget(*list, row, 0)->GetId(), row + 101);
    EXPECT_STREQ(CellWidget(*list, row, 1)->GetName(), "static");
  }
  EXPECT_EQ(list->GetSelection(), 0);
  EXPECT_EQ(screen.GetChosenSlot(), 1);
  EXPECT_FALSE(screen.GetShot()->HasImage());
  EXPECT_TRUE(screen.FindWidget(CIntSave::kValidateId)->IsFocused());
  screen.Validate();
  EXPECT_EQ(screen.m_bEndRequest, 1);
  EXPECT_EQ(screen.m_nResult, 1);
  EXPECT_EQ(Traced().find("MessageBoxSave"), std::string::npos);
}

TEST_F(IntSaveTest, TheFirstEmptySlotIsPreselectedAndUsedSlotsShowTheirPicture) {
  WriteSave(1);
  WriteSave(2, false);
  CIntSave screen("Save", 1, saves.c_str());
  ASSERT_TRUE(screen.Init());
  CWidgetListbox* list = screen.GetList();
  EXPECT_EQ(list->GetSelection(), 2);
  EXPECT_EQ(screen.GetChosenSlot(), 3);
  EXPECT_EQ(Cell(*list, 0, 1), u"La tour");
  EXPECT_NE(Cell(*list, 0, 2), u"<none>");
  EXPECT_NE(Cell(*list, 0, 3), u"<none>");
  EXPECT_EQ(Cell(*list, 2, 2), u"<none>");
  screen.OnEvent(list, LISTBOX_SELECTION, 0, 0);
  EXPECT_EQ(screen.GetChosenSlot(), 1);
  EXPECT_TRUE(screen.GetShot()->HasImage());
  // A save without a readable picture clears the last one.
  screen.OnEvent(list, LISTBOX_SELECTION, 1, 0);
  EXPECT_FALSE(screen.GetShot()->HasImage());
  // No row: slot 0, which validate never chooses.
  screen.SelectRow(-1);
  EXPECT_EQ(screen.GetChosenSlot(), 0);
  EXPECT_FALSE(screen.GetShot()->HasImage());
  screen.Validate();
  EXPECT_EQ(screen.m_bEndRequest, 0);
}

TEST_F(IntSaveTest, EverySlotUsedStartsOnRowZeroAndOnlyAYesEndsTheScreen) {
  for (uint32_t slot = 1; slot <= 9; ++slot) WriteSave(slot, false);
  CIntSave screen("Save", 1, saves.c_str());
  // The question box centred on 800 x 600: "oui" at (260, 310), "non" at (350, 310).
  int frame = 0;
  CApp::FrameHook = [&] {
    ++frame;
    auto click = [](int x, int y) { testsupport::DispatchClick(x, y); };
    if (frame == 2) click(602, 502);   // validate: the question
    if (frame == 5) click(352, 312);   // "non": the screen stays
    if (frame == 8) click(602, 502);   // validate again
    if (frame == 11) click(262, 312);  // "oui"
    if (frame > 40) screen.m_bEndRequest = 1;
  };
  const uint8_t result = screen.DoModal();
  CApp::FrameHook = nullptr;
  EXPECT_EQ(result, 1);
  EXPECT_EQ(screen.GetChosenSlot(), 1);
  EXPECT_LT(frame, 20);
  EXPECT_TRUE(screen.FindWidget(CIntSave::kValidateId)->IsFocused());
}

TEST_F(IntSaveTest, ColumnsFollowTheScreenWidth) {
  CIntSave screen("Save", 1, saves.c_str());
  ASSERT_TRUE(screen.Init());
  CWidgetListbox* list = screen.GetList();
  EXPECT_EQ(CellWidget(*list, 0, 0)->GetWidth(), 30);
  EXPECT_EQ(CellWidget(*list, 0, 1)->GetWidth(), 240);
  EXPECT_EQ(CellWidget(*list, 0, 0)->GetHeight(), 30);
}

// A used slot's date and time are read whole: each text, after the cell's margin of 2, ends
// inside its 90-pixel cell (the text is clipped at the cell's right edge).
TEST_F(IntSaveTest, TheDateAndTheTimeFitTheirCells) {
  WriteSave(1, false);
  CIntSave screen("Save", 1, saves.c_str());
  ASSERT_TRUE(screen.Init());
  CWidgetListbox* list = screen.GetList();
  for (int32_t column : {2, 3}) {
    const CWidgetObjet* cell = CellWidget(*list, 0, column);
    ASSERT_NE(cell->GetText().GetLength(), 0) << column;
    EXPECT_EQ(cell->GetWidth(), 90) << column;
    EXPECT_LE(2 + cell->GetTextExtent().cx, cell->GetWidth()) << column;
  }
}

class IntSave640Test : public IntSaveTest {
 protected:
  void SetUp() override {
    displayWidth = 640;
    IntSaveTest::SetUp();
  }
};

TEST_F(IntSave640Test, ColumnsFollowTheScreenWidth) {
  WriteSave(4, false);
  CIntSave screen("Save", 1, saves.c_str());
  ASSERT_TRUE(screen.Init());
  CWidgetListbox* list = screen.GetList();
  const int32_t widths[] = {40, 200, 60, 60};
  for (int32_t column = 0; column < 4; ++column)
    EXPECT_EQ(CellWidget(*list, 3, column)->GetWidth(), widths[column]) << column;
  EXPECT_EQ(CellWidget(*list, 3, 0)->GetHeight(), 20);
}

// The interface's widest screen lays the rows out as 800 does, with a warning in the trace: the
// game goes on and the player can save.
class IntSave1024Test : public IntSaveTest {
 protected:
  void SetUp() override {
    displayWidth = 1024;
    IntSaveTest::SetUp();
  }
};

TEST_F(IntSave1024Test, ColumnsAreThoseOf800) {
  ASSERT_EQ(CGestionInt::Width(), 1024);
  WriteSave(2, false);
  CIntSave screen("Save", 1, saves.c_str());
  ASSERT_TRUE(screen.Init());
  CWidgetListbox* list = screen.GetList();
  const int32_t widths[] = {30, 240, 90, 90};
  for (int32_t column = 0; column < 4; ++column)
    EXPECT_EQ(CellWidget(*list, 1, column)->GetWidth(), widths[column]) << column;
  EXPECT_EQ(CellWidget(*list, 1, 0)->GetHeight(), 30);
  EXPECT_EQ(Cell(*list, 1, 1), u"La tour");
  EXPECT_NE(Traced().find("** WARNING: CIntSave::AddRows - R\xE9solution inconnue !"),
            std::string::npos);
}

}  // namespace
