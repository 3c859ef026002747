// The game task's frame on the virtual clock with the recording fakes: the intro cinematic, the
// frames hidden after a cinematic or a puzzle, the puzzle kept when left, the notices to the
// in-game panel and the game-database screen, the button lock, the confrontation's death, the
// in-game menu and the saves at the end of the frame, the chronometer, the pause, the game over
// and the installs that never save.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "GameFakes.h"
#include "app/Config.h"
#include "app/Game.h"
#include "common/File.h"
#include "image/Draw.h"
#include "platform/MessageBox.h"
#include "puzzle/PuzzleFactory.h"
#include "render/Display.h"
#include "render/Sprite.h"
#include "spr/SprTool.h"
#include "ui/widgets/GestionInt.h"

namespace {

// A flat installation with the interface files a new game reads, the recording video player,
// and a game of quest 2 (no intro) whose Init has run, its log cleared.
class GameRunTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    AppServices().video = &video;
    AppServices().screens = &covers;
    UseInstallation(GameFolder("inst"));
    CConfig::DataPaths[CConfig::PATH_INTERFACE] = "Interface";
    CConfig::DataPaths[CConfig::PATH_SCREENS] = "Screens";
    CConfig::DataPaths[CConfig::PATH_ARCHIVE] = "Saves";
    CConfig::DataPaths[CConfig::PATH_SCENARIO] = "Scenario";
    CConfig::CurrentUser = 1;
    std::string catalogs = CConfig::GetCatalogPath().GetBuffer();
    std::replace(catalogs.begin(), catalogs.end(), '\\', '/');
    Write("Interface/IconsC.cfg", "SCRIPT_ICONS\r\n[Objets]\r\n12 7 0\r\n31 9 0\r\n");
    Write(catalogs + "IconsObj.cat", "VEXA_CATALOG\r\n12 \"Cle\"\r\n31 \"Corde\"\r\n");
    CPuzzleFactory::SetMaker(1, [this](puzzle::IPuzzleInterp&) {
      ++puzzlesMade;
      return std::make_unique<EndingPuzzle>(log, puzzleStatus);
    });
  }
  void TearDown() override {
    if (game) CApp::RemTask(game.get());
    game.reset();
    CPuzzleFactory::SetMaker(1, nullptr);
    puzzle::Shell() = puzzle::CPuzzleShell{};
    CFile::ClearRoots();
    ShellFixture::TearDown();
  }

  void Write(const std::string& name, const std::string& bytes) {
    dir.Write("inst/" + name, bytes);
  }
  CGame& Started(int32_t quest = 2) {
    game = std::make_unique<CGame>(256, quest, 1, 1, false, false, true, 80, false,
                                   std::make_unique<FakeGameParts>(log, answers));
    EXPECT_TRUE(CApp::AddTask(game.get(), false, false, false));
    log.clear();
    traceStart = dir.Read("trace.txt").size();
    return *game;
  }
  FakeGameScreen& Panel() { return dynamic_cast<FakeGameScreen&>(*game->m_pIntJeu); }
  FakeGameScreen& BaseJeu() { return dynamic_cast<FakeGameScreen&>(*game->m_pBaseJeu); }
  size_t Count(const std::string& line) const {
    return size_t(std::count(log.begin(), log.end(), line));
  }
  // The trace lines since the last mark that contain the text.
  std::vector<std::string> TracedWith(const std::string& text) {
    std::vector<std::string> lines;
    const std::string all = Traced();
    size_t start = 0;
    for (size_t end; (end = all.find('\n', start)) != std::string::npos; start = end + 1) {
      std::string line = all.substr(start, end - start);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.find(text) != std::string::npos) lines.push_back(line);
    }
    return lines;
  }
  // The save archives of user 1, by name.
  std::vector<std::string> SaveFiles() {
    std::vector<std::string> names;
    const std::filesystem::path folder = dir.Path() / "inst" / "Saves" / "USER01";
    if (std::filesystem::exists(folder))
      for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".SAV") names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  CinemaVideo video{log};
  CoverScreens covers{log};
  GameAnswers answers;
  std::unique_ptr<CGame> game;
  uint32_t puzzleStatus = CPuzzle::kWon;
  int puzzlesMade = 0;
};

TEST_F(GameRunTest, OnlyQuestOnePlaysTheIntroThenWhiteOnEveryBuffer) {
  for (int32_t quest : {1, 2}) {
    SCOPED_TRACE(quest);
    CGame& g = Started(quest);
    ClearImage(display.back, 0);
    EXPECT_EQ(g.Run(), 1);
    // After the film the window is cleared to black, then the white goes on every buffer.
    const std::vector<std::string> expected =
        quest == 1
            ? std::vector<std::string>{"Movie Cine01", "Clear 0", "Present", "Present", "Present"}
            : std::vector<std::string>{};
    EXPECT_EQ(Only({"Movie", "Clear ", "Present"}), expected);
    if (quest == 1)
      EXPECT_EQ(*reinterpret_cast<uint16_t*>(display.back.PixelAddress(5, 5)), 0x7FFF);  // 5-5-5
    EXPECT_FALSE(g.m_bIntro && quest == 1);
    log.clear();
    EXPECT_EQ(g.Run(), 1);
    EXPECT_TRUE(Only({"Movie"}).empty());  // once only
    CApp::RemTask(game.get());
    game.reset();
  }
}

TEST_F(GameRunTest, ACinematicHidesTheGameForPublicVariableSevenFrames) {
  struct Case {
    uint32_t frames;
    std::vector<std::string> traces;
  };
  const std::vector<Case> cases = {
      {0, {}},
      {5,
       {"INFO: CGame::Run() : skip render; cnt = 5", "INFO: CGame::Run() : skip render; cnt = 4",
        "INFO: CGame::Run() : skip render; cnt = 3", "INFO: CGame::Run() : skip render; cnt = 2",
        "INFO: CGame::Run() : skip render; cnt = 1"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    CGame& g = Started();
    answers.publicVars[7] = c.frames;
    answers.cpc = "Cine07";
    EXPECT_EQ(g.Run(), 1);
    // The screen fades out (three presents), the cinematic plays, then shows on all buffers.
    EXPECT_EQ(Only({"World Pause", "Adv Freeze", "Interp Freeze", "IntJeu Suspend", "Movie",
                    "Interp EndCPC", "Present", "Interp UnFreeze", "Adv UnFreeze", "World Resume"}),
              (std::vector<std::string>{
                  "World Pause", "Adv Freeze", "Interp Freeze", "IntJeu Suspend", "Present",
                  "Present", "Present", "Movie Cine07", "Interp EndCPC", "Present", "Present",
                  "Present", "Interp UnFreeze", "Adv UnFreeze", "World Resume"}));
    EXPECT_EQ(bool(g.m_bHidden), c.frames > 0);
    // The frames that follow trace the count down and show the game again after the last.
    for (uint32_t i = 0; i < c.frames; ++i) {
      EXPECT_TRUE(g.m_bHidden) << i;
      EXPECT_EQ(g.Run(), 1);
    }
    EXPECT_FALSE(g.m_bHidden);
    EXPECT_EQ(TracedWith("skip render"), c.traces);
    CApp::RemTask(game.get());
    game.reset();
  }
}

TEST_F(GameRunTest, APuzzleThatCannotStartEndsTheProgramWithTheBoxNamingItsFile) {
  // The base's Init reads the puzzle's picture from the screens folder; a puzzle that fails on
  // its own names no file.
  class StartingPuzzle : public CPuzzle {
   public:
    explicit StartingPuzzle(bool own) : CPuzzle(nullptr), m_bOwn(own) {
      m_nType = 1;
      SetName("Taquin");
    }
    bool Init() override { return m_bOwn ? false : CPuzzle::Init(); }
    void RenderInterface() override {}

   private:
    bool m_bOwn;
  };
  struct Case {
    const char* name;
    bool own;
    std::u16string box;
    std::string traced;
  };
  const std::string folder = display.back.Width() == 640 ? "640x480" : "800x600";
  const std::u16string box16(folder.begin(), folder.end());
  const Case cases[] = {
      {"its picture missing", false,
       u"Le puzzle Taquin n'a pas pu d\u00e9marrer : Screens\\" + box16 +
           u"\\Taquin.tga absent ou illisible.",
       "** FATAL ERROR: CGame::RunScript() : puzzle 'Taquin' : 'Screens\\" + folder +
           "\\Taquin.tga' illisible"},
      {"its own failure", true,
       u"Le puzzle Taquin n'a pas pu d\u00e9marrer (voir le fichier de traces).",
       "** FATAL ERROR: CGame::RunScript() : puzzle 'Taquin' : d\xE9marrage impossible"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPuzzleFactory::SetMaker(
        1, [&c](puzzle::IPuzzleInterp&) { return std::make_unique<StartingPuzzle>(c.own); });
    CGame& g = Started();
    answers.puzzleType = 1;
    (void)platform::TakeBoxRecords();
    testsupport::TerminatorThrows terminator;
    try {
      g.Run();
      ADD_FAILURE() << "the game went on";
    } catch (const testsupport::ProcessExit& exit) {
      EXPECT_EQ(exit.code, 1);
    }
    const auto boxes = platform::TakeBoxRecords();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.box);
    EXPECT_EQ(boxes[0].icon, platform::BoxIcon::Error);
    EXPECT_EQ(TracedWith("FATAL ERROR"), std::vector<std::string>{c.traced});
    // The failed puzzle is in no list of the shell.
    EXPECT_EQ(CApp::ModalStack.GetCount(), 0);
    CApp::RemTask(game.get());
    game.reset();
  }
}

TEST_F(GameRunTest, APuzzleLeftIsKeptAndShownAgainWithoutANewObject) {
  CGame& g = Started();
  answers.puzzleType = 1;
  puzzleStatus = CPuzzle::kLeft;
  EXPECT_EQ(g.Run(), 1);
  EXPECT_EQ(puzzlesMade, 1);
  ASSERT_NE(g.m_pPuzzle, nullptr);
  const CPuzzle* kept = g.m_pPuzzle.get();
  EXPECT_EQ(Only({"World", "Adv Freeze", "Adv UnFreeze", "Interp Freeze", "Interp UnFreeze",
                  "Interp End", "Puzzle", "Present"}),
            (std::vector<std::string>{"World Pause", "Adv Freeze", "Interp Freeze", "Puzzle Init",
                                      // The modal puzzle deactivates the game task meanwhile.
                                      "World Pause", "Interp Freeze",
                                      "Present",  // the puzzle's frame
                                      "World Resume", "Interp UnFreeze", "Interp EndPuzzleLeft",
                                      "Interp UnFreeze", "Adv UnFreeze", "World Resume", "Present",
                                      "Present", "Present"}));
  EXPECT_EQ(g.m_nSkipRender, 3);
  EXPECT_TRUE(g.m_bHidden);
  // The puzzle found the installation's folders.
  EXPECT_STREQ(puzzle::Shell().screensPath.GetBuffer(), "Screens\\");
  EXPECT_STREQ(puzzle::Shell().interfacePath.GetBuffer(), "Interface\\");
  ASSERT_TRUE(puzzle::Shell().findTask);
  EXPECT_EQ(puzzle::Shell().findTask("Game"), &g);

  // Launched again: the same object, with the settings of now (here the shell was emptied);
  // solved this time, it is deleted.
  puzzle::Shell() = puzzle::CPuzzleShell{};
  log.clear();
  answers.puzzleType = 1;
  puzzleStatus = CPuzzle::kWon;
  EXPECT_EQ(g.Run(), 1);
  EXPECT_EQ(puzzlesMade, 1);
  EXPECT_STREQ(puzzle::Shell().screensPath.GetBuffer(), "Screens\\");
  EXPECT_EQ(Only({"Puzzle", "Interp End"}),
            (std::vector<std::string>{"Puzzle Init", "Interp EndPuzzle 1"}));
  EXPECT_EQ(g.m_pPuzzle, nullptr);
  (void)kept;

  // Lost: a new object, reported not solved.
  log.clear();
  answers.puzzleType = 1;
  puzzleStatus = CPuzzle::kLost;
  EXPECT_EQ(g.Run(), 1);
  EXPECT_EQ(puzzlesMade, 2);
  EXPECT_EQ(Only({"Interp End"}), std::vector<std::string>{"Interp EndPuzzle 0"});
  EXPECT_EQ(g.m_pPuzzle, nullptr);

  // A type that names no puzzle is reported lost, so that the script goes on.
  log.clear();
  answers.puzzleType = 9;
  EXPECT_EQ(g.Run(), 1);
  EXPECT_EQ(Only({"Interp End", "Puzzle"}), std::vector<std::string>{"Interp EndPuzzle 0"});
}

// A left puzzle waits for its own next launch; a script that asks for another kind meanwhile
// gets that kind (the left one is dropped), and the kind asked after it is made afresh.
TEST_F(GameRunTest, APuzzleLeftGivesWayToAnotherKindAskedLater) {
  CGame& g = Started();
  int duelsMade = 0;
  CPuzzleFactory::SetMaker(3, [&](puzzle::IPuzzleInterp&) {
    ++duelsMade;
    return std::make_unique<EndingPuzzle>(log, puzzleStatus, 3);
  });
  struct Launch {
    uint32_t type, status;
    int blocksMade, duelsMade;
    uint32_t keptType;  // 0: none kept
  };
  for (const Launch& l : {Launch{3, CPuzzle::kLeft, 0, 1, 3}, Launch{1, CPuzzle::kWon, 1, 1, 0},
                          Launch{3, CPuzzle::kLeft, 1, 2, 3}, Launch{3, CPuzzle::kWon, 1, 2, 0}}) {
    answers.puzzleType = l.type;
    puzzleStatus = l.status;
    EXPECT_EQ(g.Run(), 1);
    EXPECT_EQ(puzzlesMade, l.blocksMade) << l.type;
    EXPECT_EQ(duelsMade, l.duelsMade) << l.type;
    EXPECT_EQ(g.m_pPuzzle ? g.m_pPuzzle->GetType() : 0u, l.keptType) << l.type;
  }
  CPuzzleFactory::SetMaker(3, nullptr);
}

TEST_F(GameRunTest, ItemsOfOneFrameReachThePanelAndOneAnnouncementPlaysOnce) {
  CGame& g = Started();
  using N = IGameAdventure::Notice;
  answers.notices[IGameAdventure::NOTICE_GENERAL] = {N{{5, 2, 0}}, N{{6, 0, 0}}, N{{1, 3, 0}},
                                                     N{{9, 1, 0}}};
  answers.notices[IGameAdventure::NOTICE_ADDED] = {N{{12, 0, 1}}, N{{31, 0, 0}}, N{{40, 0, 0}}};
  answers.notices[IGameAdventure::NOTICE_REMOVED] = {N{{12, 0, 0}}};
  answers.notices[IGameAdventure::NOTICE_STATES] = {N{{31, 0, 2}}};
  answers.flags[IGameAdventure::FLAG_CLEAR_INFOBAR] = true;
  EXPECT_EQ(g.Run(), 1);
  EXPECT_EQ(
      Only({"IntJeu", "PlaySound"}),
      (std::vector<std::string>{
          "IntJeu ClearInfoBarPage 2", "IntJeu ClearInfoBarPage -1", "IntJeu ShowInfoBarPage 3 0",
          "IntJeu ClearInfoBarPage -1", "IntJeu AddItem 0 iic0007 12 1 \"Cle\"",
          "IntJeu AddNewItem 0 iic0009 31 1 \"Corde\"", "IntJeu AddNewItem 0 iic0000 40 1 \"\"",
          "PlaySound 0", "IntJeu RemoveItem 0 12", "IntJeu SetItemState 0 31 2"}));
  EXPECT_FALSE(answers.flags[IGameAdventure::FLAG_CLEAR_INFOBAR]);
  // Taken whole: nothing is applied twice.
  log.clear();
  EXPECT_EQ(g.Run(), 1);
  EXPECT_TRUE(Only({"IntJeu", "PlaySound"}).empty());
}

TEST_F(GameRunTest, GameDatabaseNoticesActivateTheirEntriesWithOneSound) {
  CGame& g = Started();
  answers.quest = 3;
  using N = IGameAdventure::Notice;
  answers.notices[IGameAdventure::NOTICE_BASEJEU] = {N{{4, 0, 0}}, N{{7, 0, 0}}, N{{11, 0, 0}}};
  EXPECT_EQ(g.Run(), 1);
  EXPECT_EQ(Only({"BaseJeu", "PlaySound"}),
            (std::vector<std::string>{"BaseJeu ActivateEntry 4 3 1", "BaseJeu ActivateEntry 7 3 1",
                                      "BaseJeu ActivateEntry 11 3 1", "PlaySound 2"}));
  EXPECT_EQ(TracedWith("activation puce"),
            (std::vector<std::string>{
                "INFO: CGame::UpdateBaseJeu() : activation puce base jeu #4 / Q3",
                "INFO: CGame::UpdateBaseJeu() : activation puce base jeu #7 / Q3",
                "INFO: CGame::UpdateBaseJeu() : activation puce base jeu #11 / Q3"}));
}

TEST_F(GameRunTest, TheGameButtonOpensTheDatabaseUntilItReportsItsClosing) {
  CGame& g = Started();
  Panel().gameClick = true;
  EXPECT_EQ(g.Run(), 1);
  EXPECT_EQ(g.m_nMode, CGame::MODE_BASEJEU);
  EXPECT_EQ(
      log, (std::vector<std::string>{"World Pause", "Adv Freeze", "Interp Freeze", "IntJeu Suspend",
                                     "IntJeu CloseInfoBar", "BaseJeu Enter"}));
  EXPECT_TRUE(g.m_bHidden);
  log.clear();
  EXPECT_EQ(g.Run(), 1);  // waits: nothing runs
  EXPECT_TRUE(log.empty());
  BaseJeu().changed = true;
  EXPECT_EQ(g.Run(), 1);
  EXPECT_EQ(log, (std::vector<std::string>{"BaseJeu Leave", "IntJeu Resume", "Interp UnFreeze",
                                           "Adv UnFreeze", "World Resume"}));
  EXPECT_EQ(g.m_nMode, CGame::MODE_PLAY);
  EXPECT_FALSE(g.m_bHidden);
}

TEST_F(GameRunTest, TheButtonsFollowTheLockAndTheDialogue) {
  CGame& g = Started();
  using F = IGameAdventure::Flag;
  struct Case {
    std::vector<F> raised;
    bool locked;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {{F::FLAG_EVENT_CONTROL}, true, {"IntJeu EnableMenuButton 0", "IntJeu EnableGameButton 0"}},
      {{}, false, {"IntJeu EnableMenuButton 1", "IntJeu EnableGameButton 1"}},
      // In a dialogue the lock message decides, not the event.
      {{F::FLAG_DIALOGUE_STARTED}, false, {}},
      {{F::FLAG_LOCK}, true, {"IntJeu EnableMenuButton 0", "IntJeu EnableGameButton 0"}},
      {{F::FLAG_DIALOGUE_ENDED}, false, {"IntJeu EnableMenuButton 1", "IntJeu EnableGameButton 1"}},
  };
  for (const Case& c : cases) {
    std::fill(std::begin(answers.flags), std::end(answers.flags), false);
    for (F f : c.raised) answers.flags[f] = true;
    log.clear();
    EXPECT_EQ(g.Run(), 1);
    EXPECT_EQ(g.m_bButtonsLocked, c.locked) << c.raised.size();
    EXPECT_EQ(Only({"IntJeu Enable"}), c.calls);
  }
}

TEST_F(GameRunTest, ASequenceClosesThePanelOnlyWithPublicVariableSixAtZero) {
  CGame& g = Started();
  answers.sequence = true;
  for (uint32_t six : {0u, 1u}) {
    answers.publicVars[6] = six;
    log.clear();
    EXPECT_EQ(g.Run(), 1);
    EXPECT_EQ(Count("IntJeu CloseAll 0"), six == 0 ? 1u : 0u) << six;
  }
}

TEST_F(GameRunTest, MenuSaveWritesThatSlotThenTheAutomaticSaveOfTheFrame) {
  CGame& g = Started();
  ASSERT_TRUE(CApp::ValidateCurrentUserFolder());
  Panel().menuClick = true;
  answers.menuResult = 8;
  answers.menuSlot = 2;
  answers.flags[IGameAdventure::FLAG_AUTOSAVE] = true;
  EXPECT_EQ(g.Run(), 1);
  EXPECT_EQ(Only({"NewMenu", "Menu", "World Save", "Interp Run "}),
            (std::vector<std::string>{"NewMenu 1 Saves\\", "Menu Run 1 0x3E", "Interp Run 1",
                                      "World Save", "World Save"}));
  EXPECT_FALSE(g.m_bSaveRequest);
  EXPECT_FALSE(answers.flags[IGameAdventure::FLAG_AUTOSAVE]);
  EXPECT_FALSE(g.m_bHidden);
  const std::vector<std::string> saves = SaveFiles();
  ASSERT_EQ(saves.size(), 2u);
  EXPECT_EQ(saves[0].rfind("AUTO", 0), 0u) << saves[0];
  EXPECT_EQ(saves[1].rfind("G02", 0), 0u) << saves[1];

  // Nothing more to save at the next frame.
  log.clear();
  EXPECT_EQ(g.Run(), 1);
  EXPECT_TRUE(Only({"World Save"}).empty());
}

TEST_F(GameRunTest, TheMenuOffersSavingOnlyWithoutConfrontationOrChronometer) {
  CGame& g = Started();
  struct Case {
    bool confrontation, chrono;
    const char* run;
  };
  for (const Case& c : {Case{false, false, "Menu Run 1 0x3E"}, Case{true, false, "Menu Run 1 0x36"},
                        Case{false, true, "Menu Run 1 0x36"}}) {
    answers.flags[IGameAdventure::FLAG_CONF_RUNNING] = c.confrontation;
    answers.confKind = 2;  // the gauge plays no part here
    g.m_Chrono.m_bPaused = c.chrono ? 0 : 1;
    Panel().menuClick = true;
    log.clear();
    g.InGameMenu();
    EXPECT_EQ(Only({"Menu"}), std::vector<std::string>{c.run});
  }
  g.m_Chrono.m_bPaused = 1;
}

// The menu closed gives the panel back as it found it, a fight's gauge with it: suspended as the
// menu opens, resumed as it closes, whatever the menu answered, but for leaving the game, which
// leaves the panel inert.
TEST_F(GameRunTest, TheMenuClosedGivesThePanelBack) {
  CGame& g = Started();
  answers.flags[IGameAdventure::FLAG_CONF_RUNNING] = true;
  answers.confKind = 2;
  for (int32_t result : {0, 4, 8, 16}) {
    SCOPED_TRACE(result);
    answers.menuResult = result;
    log.clear();
    g.InGameMenu();
    const std::vector<std::string> panel = Only({"IntJeu Suspend", "IntJeu Resume"});
    if (result == 16) {
      EXPECT_EQ(panel, std::vector<std::string>{"IntJeu Suspend"});
      EXPECT_TRUE(Panel().m_bPaused && Panel().m_bHidden);
    } else {
      EXPECT_EQ(panel, (std::vector<std::string>{"IntJeu Suspend", "IntJeu Resume"}));
    }
  }
}

// A book the screen cannot show (its sheets are 800 x 600 only) stays closed whichever way it is
// asked for: nothing freezes, the panel is not suspended and the frame runs on.
TEST_F(GameRunTest, ABookTheScreenCannotShowIsNeverEntered) {
  CGame& g = Started();
  BaseJeu().showable = false;
  for (const bool fromMenu : {false, true}) {
    SCOPED_TRACE(fromMenu ? "the menu's base button" : "the game button");
    log.clear();
    if (fromMenu)
      g.m_bBaseJeuRequest = true;
    else
      Panel().gameClick = true;
    EXPECT_EQ(g.Run(), 1);
    EXPECT_EQ(g.m_nMode, CGame::MODE_PLAY);
    EXPECT_FALSE(g.m_bBaseJeuRequest);
    EXPECT_FALSE(g.m_bHidden);
    EXPECT_TRUE(Only({"BaseJeu Enter", "World Pause", "Adv Freeze", "Interp Freeze",
                      "IntJeu Suspend", "IntJeu CloseInfoBar"})
                    .empty());
    EXPECT_FALSE(Only({"Adv Run"}).empty());
  }
}

TEST_F(GameRunTest, MenuResultsOpenTheDatabaseOrLeaveTheGame) {
  CGame& g = Started();
  answers.menuResult = 4;
  Panel().menuClick = true;
  EXPECT_EQ(g.Run(), 1);
  EXPECT_TRUE(g.m_bBaseJeuRequest);
  EXPECT_EQ(g.Run(), 1);
  EXPECT_EQ(g.m_nMode, CGame::MODE_BASEJEU);
  EXPECT_FALSE(g.m_bBaseJeuRequest);
  BaseJeu().changed = true;
  EXPECT_EQ(g.Run(), 1);

  answers.menuResult = 16;
  Panel().menuClick = true;
  EXPECT_EQ(g.Run(), 2);  // without a fade object the leaving fade ends at once
  EXPECT_EQ(g.m_nMode, CGame::MODE_LEAVE);
  EXPECT_TRUE(Panel().m_bPaused && Panel().m_bHidden);
}

TEST_F(GameRunTest, PausedOnlyTheEndStepsAndTheSavesRun) {
  CGame& g = Started();
  ASSERT_TRUE(CApp::ValidateCurrentUserFolder());
  g.m_bPause = true;
  g.m_bSaveRequest = true;
  g.m_nSaveSlot = 3;
  answers.publicVars[8] = 1;
  answers.runResults = {3};
  EXPECT_EQ(g.Run(), 1);
  EXPECT_EQ(Only({"World", "Adv Run", "Interp Run", "Interp RunConfs"}),
            (std::vector<std::string>{"World Pause", "World Save", "World Resume"}));
  EXPECT_TRUE(g.m_Chrono.m_bPaused);
  EXPECT_EQ(g.m_nMode, CGame::MODE_PLAY);
}

TEST_F(GameRunTest, AVolatileInstallNeverSavesAndTheRequestStays) {
  CGame& g = Started();
  ASSERT_TRUE(CApp::ValidateCurrentUserFolder());
  CConfig::InstallType = CConfig::INSTALL_VOLATILE;
  answers.menuResult = 8;
  answers.menuSlot = 1;
  Panel().menuClick = true;
  answers.flags[IGameAdventure::FLAG_AUTOSAVE] = true;
  EXPECT_EQ(g.Run(), 1);
  EXPECT_EQ(g.Run(), 1);
  EXPECT_TRUE(Only({"World Save"}).empty());
  EXPECT_TRUE(SaveFiles().empty());
  EXPECT_TRUE(g.m_bSaveRequest);
  CConfig::InstallType = CConfig::INSTALL_FLAT;
}

TEST_F(GameRunTest, GameOverPlaysItsTuneThenFadesAndLeaves) {
  // The interpreter's result 3, and a death in a kind-1 confrontation, end the same way.
  for (bool death : {false, true}) {
    SCOPED_TRACE(death);
    CGame& g = Started();
    display.withFade = false;
    if (death) {
      answers.flags[IGameAdventure::FLAG_CONF_RUNNING] = true;
      answers.confKind = 1;
      answers.life = 0;
    } else {
      answers.runResults = {3};
    }
    EXPECT_EQ(g.Run(), 1);
    EXPECT_EQ(g.m_nMode, CGame::MODE_GAMEOVER);
    if (death) {
      EXPECT_EQ(Only({"IntJeu CloseAll", "Adv PlayerDies"}),
                (std::vector<std::string>{"IntJeu CloseAll 1", "Adv PlayerDies"}));
      EXPECT_EQ(TracedWith("Mort"), std::vector<std::string>{"***** Game : Conf : Mort *****"});
      EXPECT_FALSE(answers.flags[IGameAdventure::FLAG_CONF_RUNNING]);
    } else {
      EXPECT_EQ(TracedWith("GameOver"),
                std::vector<std::string>{"**** Game : GameOver : CInterp::IRC_GAMEOVER *****"});
    }
    // The world runs on; the scripts and the player control do not.
    log.clear();
    EXPECT_EQ(g.Run(), 1);
    EXPECT_EQ(Only({"Adv Run", "Interp Run "}), std::vector<std::string>{"Adv Run"});
    platform::AdvanceVirtualClock(3100000);
    EXPECT_EQ(g.Run(), 1);
    EXPECT_EQ(Count("PlaySound 3"), 1u);
    int frames = 0;
    while (g.Run() == 1 && frames < 100) {
      platform::AdvanceVirtualClock(100000);
      ++frames;
    }
    EXPECT_LT(frames, 100);
    EXPECT_EQ(g.m_nMode, CGame::MODE_LEAVE);
    EXPECT_EQ(g.m_nRenderMode, 4);
    std::fill(std::begin(answers.flags), std::end(answers.flags), false);
    answers.life = 10;
    CApp::RemTask(game.get());
    game.reset();
  }
}

TEST_F(GameRunTest, TheEndOfTheGameAndAnInterpreterErrorLeave) {
  struct Case {
    int32_t result;
    bool marker;
  };
  for (const Case& c : {Case{4, true}, Case{-1, false}}) {
    SCOPED_TRACE(c.result);
    CGame& g = Started();
    answers.runResults = {c.result};
    const int first = g.Run();
    EXPECT_EQ(g.m_nMode, CGame::MODE_LEAVE);
    // Without a fade object the leaving fade ends at once: both leave in this frame.
    EXPECT_EQ(first, 2);
    EXPECT_EQ(TracedWith("EndGame").size(), c.marker ? 1u : 0u) << Traced();
    CApp::RemTask(game.get());
    game.reset();
  }
}

TEST_F(GameRunTest, AnInventoryClickBecomesTheSelectedItemBeforeTheStep) {
  CGame& g = Started();
  Panel().itemClick[0] = 0;
  Panel().itemClick[1] = 31;
  EXPECT_EQ(g.Run(), 1);
  EXPECT_EQ(Only({"Adv Selected", "Adv Run", "Interp RunConfs"}),
            (std::vector<std::string>{"Interp RunConfs", "Adv Selected 31 0", "Adv Run"}));
  EXPECT_EQ(TracedWith("item"),
            std::vector<std::string>{"        <<<< S\xE9lection item 31/0 >>>>"});
}

TEST_F(GameRunTest, AConfrontationOpensTheGaugeStepsItAndClosesIt) {
  CGame& g = Started();
  answers.confKind = 1;
  answers.confSuspends = true;
  answers.flags[IGameAdventure::FLAG_CONF_STARTED] = true;
  answers.life = 6;
  EXPECT_EQ(g.Run(), 1);
  EXPECT_EQ(Only({"IntJeu"}),
            (std::vector<std::string>{"IntJeu LifeValue 6", "IntJeu Open 6", "IntJeu Suspend"}));
  EXPECT_TRUE(answers.flags[IGameAdventure::FLAG_CONF_RUNNING]);
  // The gauge steps only when the life changed.
  log.clear();
  EXPECT_EQ(g.Run(), 1);
  answers.life = 4;
  EXPECT_EQ(g.Run(), 1);
  EXPECT_EQ(Count("IntJeu StepLifeGauge"), 1u);
  log.clear();
  answers.flags[IGameAdventure::FLAG_CONF_ENDED] = true;
  EXPECT_EQ(g.Run(), 1);
  EXPECT_EQ(Only({"IntJeu CloseAll", "IntJeu Suspend", "Sablier"}),
            (std::vector<std::string>{"IntJeu CloseAll 1", "IntJeu Suspend"}));
  EXPECT_EQ(TracedWith("EndConf"), std::vector<std::string>{"***** Aventure : EndConf *****"});
  EXPECT_FALSE(answers.flags[IGameAdventure::FLAG_CONF_RUNNING]);
  EXPECT_EQ(g.m_nMode, CGame::MODE_PLAY);
  // A kind-2 confrontation closes the hourglass.
  log.clear();
  answers.confKind = 2;
  answers.flags[IGameAdventure::FLAG_CONF_ENDED] = true;
  EXPECT_EQ(g.Run(), 1);
  EXPECT_EQ(Only({"Sablier"}), std::vector<std::string>{"Sablier Close 1"});
}

TEST_F(GameRunTest, AQuestPictureStartsTheCrossFadeHidden) {
  CGame& g = Started();
  g.m_Fade = std::make_unique<FakeFade>(log);
  g.m_bFadeImagePending = true;
  EXPECT_EQ(g.Run(), 1);
  // A plain fade of one second in 31 levels.
  EXPECT_EQ(Only({"Fade "}), std::vector<std::string>{"Fade 1000 0"});
  EXPECT_FALSE(g.m_bFadeImagePending);
  EXPECT_EQ(g.m_nRenderMode, 6);
  EXPECT_EQ(g.m_nSkipRender, 3);
  EXPECT_TRUE(g.m_bHidden);
}

// The chronometer needs its sprite: a bank of 11 frames in the 640 x 480 interface folder.
class GameChronoTest : public GameRunTest {
 protected:
  void SetUp() override {
    GameRunTest::SetUp();
    savedFormat = ScreenPixelFormat;
    savedWidth = ScreenWidth, savedHeight = ScreenHeight;
    ScreenPixelFormat = display.format;
    ScreenWidth = 640, ScreenHeight = 480;
    sprtool::SprFile spr;
    for (int i = 0; i < 11; ++i) {
      platform::sprites::BankFrame f;
      f.width = f.height = 2;
      f.argb.assign(4, 0xFF00FF00u + uint32_t(i));
      spr.frames.push_back(f);
    }
    const std::vector<uint8_t> bytes = sprtool::WriteSpr(spr);
    Write("Interface/640X480/Chrono.spr", std::string(bytes.begin(), bytes.end()));
    CGestionInt::Init("Interface\\", ".txt", "Interface\\", nullptr, "Exact", 16);
    CGestionInt::OnResolutionChange(640);
  }
  void TearDown() override {
    GameRunTest::TearDown();
    CGestionInt::Reset();
    ScreenPixelFormat = savedFormat;
    ScreenWidth = savedWidth, ScreenHeight = savedHeight;
  }
  CPixelFormat savedFormat;
  int32_t savedWidth = 0, savedHeight = 0;
};

TEST_F(GameChronoTest, TheChronometerShowsItsLastFrameAtAHundredAndFiftyPercent) {
  CGame& g = Started();
  ASSERT_NE(g.m_Chrono.Sprite(), nullptr);
  answers.publicVars[8] = 1;
  answers.publicVars[9] = 150;
  EXPECT_EQ(g.Run(), 1);
  EXPECT_FALSE(g.m_Chrono.m_bPaused || g.m_Chrono.m_bHidden);
  EXPECT_EQ(g.m_Chrono.Sprite()->m_nFrame, 10);
  EXPECT_EQ(TracedWith("CChronoTask::B"),
            std::vector<std::string>{"INFO: CChronoTask::Begin(150)"});
  EXPECT_EQ(TracedWith("CChronoTask::Step"),
            std::vector<std::string>{"INFO: CChronoTask::Step(100)"});
  EXPECT_NE(CApp::FindTaskByName("Chrono"), nullptr);
  // Running, it follows variable 9.
  answers.publicVars[9] = 50;
  EXPECT_EQ(g.Run(), 1);
  EXPECT_EQ(g.m_Chrono.Sprite()->m_nFrame, 5);
  // Variable 8 back at 0: hidden and out of the task list, still the game's.
  answers.publicVars[8] = 0;
  traceStart = dir.Read("trace.txt").size();
  EXPECT_EQ(g.Run(), 1);
  EXPECT_TRUE(g.m_Chrono.m_bPaused && g.m_Chrono.m_bHidden);
  EXPECT_EQ(TracedWith("CChronoTask::"), std::vector<std::string>{"INFO: CChronoTask::End()"});
  EXPECT_EQ(CApp::FindTaskByName("Chrono"), nullptr);
}

}  // namespace
