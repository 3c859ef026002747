// The in-game menu: the buttons its flags enable, the sequence of screens played by clicks in
// the shell's modal loop (quit refused, save cancelled, save confirmed, resume), the options step
// through its screen, and the fatal screen numbers.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "Clicks.h"
#include "GameUiFixture.h"
#include "common/File.h"
#include "ui/screens/MenuJeu.h"

namespace {

using namespace uitest;

class RecOptions : public ui::IMenuOptions {
 public:
  bool RunOptions() override {
    ++runs;
    return runs >= leaveAfter;
  }
  int runs = 0;
  int leaveAfter = 1;
};

class MenuJeuTest : public GameUiFixture {
 protected:
  void SetUp() override {
    GameUiFixture::SetUp();
    WriteCatalog("72 \"Ecraser ?\"\n83 \"Quitter ?\"\n1011 \"Vide\"\n");
    std::filesystem::create_directories(dir.Path() / "game/SAVES/USER01");
    saves = GameFolder("game/SAVES");
  }
  void TearDown() override {
    CApp::FrameHook = nullptr;
    GameUiFixture::TearDown();
  }
  // Clicks at (x, y) on the given frames of the modal loops, counted from the first.
  void Script(std::vector<std::tuple<int, int, int>> clicks) {
    CApp::FrameHook = [this, clicks] {
      ++frame;
      for (const auto& [at, x, y] : clicks)
        if (frame == at) testsupport::DispatchClick(x, y);
      if (frame > 200) throw std::runtime_error("the script ran out");
    };
  }
  // Buttons of the menu at (210, 110 + 40 k): resume, database, save, quit, options.
  static constexpr int kResume[2] = {212, 112}, kQuit[2] = {212, 232};
  int frame = 0;
  std::string saves;
};

TEST_F(MenuJeuTest, Flags18EnableResumeAndQuitOnly) {
  CIntMenuJeu menu("MenuJeu", true, false, false, true);
  ASSERT_TRUE(menu.Init());
  const struct {
    int32_t id;
    bool enabled;
  } buttons[] = {{CIntMenuJeu::kResumeId, true},
                 {CIntMenuJeu::kQuitId, true},
                 {CIntMenuJeu::kDatabaseId, false},
                 {CIntMenuJeu::kSaveId, false},
                 {CIntMenuJeu::kOptionsId, false}};
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.id);
    CWidgetObjet* w = menu.FindWidget(b.id);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->IsEnabled(), b.enabled);
    EXPECT_EQ(w->GetTextColor() == CIntMenuJeu::kDisabledColour, !b.enabled);
    EXPECT_EQ(w->m_nRolloverCursor, 104);
    // A disabled button does not react.
    if (!b.enabled) {
      Click(menu, *w);
      EXPECT_EQ(menu.m_bEndRequest, 0);
      EXPECT_EQ(menu.GetChoice(), -1);
    }
  }
}

TEST_F(MenuJeuTest, QuitRefusedKeepsTheMenuThenResumeAnswersTwo) {
  CMenuJeu menu(1, saves.c_str());
  Script({{2, kQuit[0], kQuit[1]}, {5, 352, 312}, {8, kResume[0], kResume[1]}});
  EXPECT_EQ(menu.Run(1, 18), CMenuJeu::RESUME);
  EXPECT_EQ(menu.GetScreen(), CMenuJeu::LEAVE);
}

TEST_F(MenuJeuTest, QuitConfirmedAnswersSixteen) {
  CMenuJeu menu(1, saves.c_str());
  Script({{2, kQuit[0], kQuit[1]}, {5, 262, 312}});
  EXPECT_EQ(menu.Run(1, 18), CMenuJeu::QUIT);
}

TEST_F(MenuJeuTest, SaveCancelledGoesBackToTheMenu) {
  CMenuJeu menu(1, saves.c_str());
  // The save screen's cancel at (700, 500), then the menu's resume.
  Script({{2, 702, 502}, {5, kResume[0], kResume[1]}});
  EXPECT_EQ(menu.Run(CMenuJeu::SAVE, 18), CMenuJeu::RESUME);
  EXPECT_EQ(menu.GetChosenSlot(), 1);
}

TEST_F(MenuJeuTest, SaveOnSlotThreeAnswersEightWithTheSlot) {
  CMenuJeu menu(1, saves.c_str());
  // Row 2 of the list (rows of 30 from y 100), then validate.
  Script({{2, 40, 165}, {4, 602, 502}});
  EXPECT_EQ(menu.Run(CMenuJeu::SAVE, 18), CMenuJeu::SAVE_GAME);
  EXPECT_EQ(menu.GetChosenSlot(), 3);
}

// The menu's save button, offered by flag 8, opens the save screen; a slot chosen there is the
// menu's answer. Without flag 8 the same click does nothing and the menu stays.
TEST_F(MenuJeuTest, TheSaveButtonOfferedByFlagEightOpensTheSaveScreen) {
  constexpr int kSave[2] = {212, 192};
  {
    CMenuJeu menu(1, saves.c_str());
    Script({{2, kSave[0], kSave[1]}, {5, 40, 165}, {7, 602, 502}});
    EXPECT_EQ(menu.Run(CMenuJeu::MENU, 18 | CMenuJeu::kSaveFlag), CMenuJeu::SAVE_GAME);
    EXPECT_EQ(menu.GetChosenSlot(), 3);
  }
  frame = 0;
  CMenuJeu menu(1, saves.c_str());
  Script({{2, kSave[0], kSave[1]}, {5, 40, 165}, {7, 602, 502}, {9, kResume[0], kResume[1]}});
  EXPECT_EQ(menu.Run(CMenuJeu::MENU, 18), CMenuJeu::RESUME);
}

TEST_F(MenuJeuTest, TheOptionsStepRunsItsScreenUntilLeft) {
  RecOptions options;
  options.leaveAfter = 2;
  CMenuJeu menu(1, saves.c_str(), &options);
  Script({{2, kResume[0], kResume[1]}});
  EXPECT_EQ(menu.Run(CMenuJeu::OPTIONS, 18), CMenuJeu::RESUME);
  EXPECT_EQ(options.runs, 2);
}

TEST_F(MenuJeuTest, UnknownScreensAndGoingAboveTheMenuAreFatal) {
  CMenuJeu menu(1, saves.c_str());
  try {
    menu.Run(5, 18);
    ADD_FAILURE() << "no fatal error";
  } catch (const std::domain_error& e) {
    EXPECT_STREQ(e.what(), "CMenuJeu::Run - Ecran inconnu : 5");
  }
  CMenuJeu up(1, saves.c_str());
  EXPECT_THROW(up.SetEcran(0, 1), std::domain_error);
  // From the save step, one level up is the menu; the result is kept in every case.
  up.SetEcran(CMenuJeu::SAVE, 1);
  up.SetEcran(0, 5);
  EXPECT_EQ(up.GetScreen(), CMenuJeu::MENU);
  EXPECT_EQ(up.GetResult(), 5);
  up.SetEcran(CMenuJeu::LEAVE, 2);
  up.SetEcran(0, 8);
  EXPECT_EQ(up.GetScreen(), CMenuJeu::LEAVE);
  EXPECT_EQ(up.GetResult(), 8);
}

}  // namespace
