// A new game of the program's engines on a copy of the sample installation built with the
// program (quest 1 in the hall, quest 2 in the tower), and the round trip of its save: the
// place, the hero where he stood, his inventory, the quest and the chapter come back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include "GameFakes.h"
#include "adventure/AEngine.h"
#include "app/Config.h"
#include "app/Game.h"
#include "common/File.h"
#include "common/Restore.h"
#include "decor/DecMan.h"
#include "engine/GEngine.h"
#include "geometry3d/Frame.h"
#include "platform/Clock.h"
#include "puzzle/Puzzle.h"
#include "puzzle/PuzzleFactory.h"
#include "world/Entity.h"
#include "world/GCamera.h"
#include "world/ObjMan.h"

namespace {

constexpr int32_t kHero = 100;
constexpr int32_t kRope = 2160;  // given by the chapter's prologue
constexpr int32_t kHook = 2195;
constexpr int32_t kChestKey = 2200;  // the study's chest, opened by its lock of five signs
constexpr int32_t kLantern = 110;   // in the hall; item 2110 once picked
constexpr uint64_t kFrame = 16667;  // microseconds: a frame at 60 Hz

class SampleGameTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    const std::filesystem::path sample = WENDRIK_SAMPLE_DIR;
    ASSERT_TRUE(std::filesystem::exists(sample / "System/WENDRIK.INI"))
        << "the sample installation is built with the program: " << sample;
    std::filesystem::copy(sample, dir.Path() / "inst", std::filesystem::copy_options::recursive);
    CFile::ClearRoots();
    const std::string root = GameFolder("inst");
    CConfig::InstallPath = root.c_str();
    CFile::AddRoot(root.c_str());
    // The sample's settings, but the trace stays the test's own file.
    std::string settings = dir.Read("inst/System/WENDRIK.INI");
    for (size_t at; (at = settings.find("TracesFiles=1")) != std::string::npos;)
      settings.replace(at, 13, "TracesFiles=0");
    dir.Write("inst/System/WENDRIK.INI", settings);
    CConfig::LoadConfig();
    CConfig::CurrentUser = 1;
    CApp::DiscLocked = 0;
  }
  void TearDown() override {
    game.reset();
    for (uint32_t type : {1u, 2u, 3u}) CPuzzleFactory::SetMaker(type, nullptr);
    if (CRestore::IsOpen()) CRestore::Close();
    CFile::ClearRoots();
    ShellFixture::TearDown();
  }

  std::unique_ptr<IGameParts> Parts() {
    return std::make_unique<EnginesWithFakeScreens>(log, answers);
  }
  // The controlled character's items of inventory 0, in their order.
  std::vector<int32_t> Items() {
    std::vector<int32_t> items;
    const int32_t count = game->m_pAdv->NbrItemsInvent(0);
    for (int32_t index = -1; int32_t(items.size()) < count; ++index) {
      const int32_t item = game->m_pAdv->GetItemInvent(0, index);
      if (item < 0) break;
      items.push_back(item);
    }
    return items;
  }
  // The world's current place and module, and where the hero stands.
  struct Where {
    int32_t place = -1, module = -1, player = -1;
    CVector at;
  };
  static CEntite* Hero() {
    return TheObjMan ? TheObjMan->FindInList(LIST_CHARACTERS, kHero) : nullptr;
  }
  static Where Stand() {
    Where w;
    if (!TheGEngine || !TheGEngine->DecMan() || !Hero()) {
      ADD_FAILURE() << "no world or no hero";
      return w;
    }
    EXPECT_TRUE(TheGEngine->DecMan()->CurrentArea(w.place));
    EXPECT_TRUE(TheGEngine->DecMan()->CurrentModule(w.module));
    w.player = TheGEngine->PlayerID();
    Hero()->m_pReference->GetPosition(w.at, RootFrame);
    return w;
  }

  // The hero put at a point of the current module, and the frames that follow.
  void MoveHero(const CVector& at, int frames = 1) {
    Hero()->m_pReference->SetPosition(RootFrame, at);
    Hero()->ResetFrameCache();
    for (int i = 0; i < frames; ++i) {
      platform::AdvanceVirtualClock(40000);
      game->Run();
    }
  }
  // One frame of the game, 1/60 s later.
  void Frame() {
    platform::AdvanceVirtualClock(kFrame);
    ASSERT_EQ(game->Run(), 1) << Traced();
  }
  // The hero walks toward a floor point as a click sends him, until the module changes. A camera
  // cut stops him, as in the game: the player clicks again.
  void WalkTo(const CVector& point) {
    int32_t from = -1, now = -1, clicks = 0;
    TheGEngine->DecMan()->CurrentModule(from);
    for (int i = 0; i < 1200; ++i) {
      if (!Hero()->m_bMoving) {
        ASSERT_LT(++clicks, 4) << "the hero does not get there";
        CFrame goal;
        goal.SetPosition(RootFrame, point);
        Hero()->GoTo(&goal, 0.0f, false);
      }
      Frame();
      TheGEngine->DecMan()->CurrentModule(now);
      if (now != from) return;
    }
    CVector at;
    Hero()->m_pReference->GetPosition(at, RootFrame);
    FAIL() << "no module change; the hero stands at " << at.x << ' ' << at.y << ' ' << at.z;
  }
  static constexpr float kToStoreRoom[3] = {220, 300, 1390};  // behind the hall's exit

  GameAnswers answers;
  std::unique_ptr<CGame> game;
};

TEST_F(SampleGameTest, ANewGameStartsInTheHallWithTheHeroAndTheRope) {
  game = std::make_unique<CGame>(256, 1, 1, 1, false, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  EXPECT_TRUE(game->m_bReady);
  EXPECT_EQ(game->m_nQuest, 1);
  EXPECT_EQ(game->m_nChapter, 1);

  // Place 1, the hall (module 1); the hero on its position box 1, the box P001 of the scene.
  const Where w = Stand();
  EXPECT_EQ(w.place, 1);
  EXPECT_EQ(w.module, 1);
  EXPECT_EQ(w.player, kHero);
  EXPECT_FLOAT_EQ(w.at.x, 0);
  EXPECT_FLOAT_EQ(w.at.y, 300);
  EXPECT_FLOAT_EQ(w.at.z, 750);
  EXPECT_EQ(Items(), std::vector<int32_t>{kRope});

  // The world's steps on the way, as the program's trace shows them.
  const std::string traced = Traced();
  for (const char* line : {"INFO: cr\xE9"
                           "ation base de donn\xE9"
                           "es entit\xE9"
                           "s...\n",
                           "INFO: chargement script d\xE9"
                           "cor Q1...\n",
                           "INFO: chargement lieu #1...\n"})
    EXPECT_NE(traced.find(line), std::string::npos) << line;
  EXPECT_EQ(traced.find("chec chargement"), std::string::npos) << traced;
}

TEST_F(SampleGameTest, ASaveOfTheGameRestoresThePlaceTheHeroAndHisInventory) {
  game = std::make_unique<CGame>(256, 1, 1, 1, false, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();

  // The hero walks away from his box and is given the hook.
  ASSERT_TRUE(Hero());
  Hero()->m_pReference->SetPosition(RootFrame, CVector(-120, 200, 640));
  Hero()->ResetFrameCache();
  ASSERT_TRUE(game->m_pAdv->PutItemPlayer(0, kHook, false));
  ASSERT_EQ(Items(), (std::vector<int32_t>{kRope, kHook}));
  const Where saved = Stand();
  ASSERT_TRUE(game->Save(3, false)) << Traced();
  game.reset();
  ASSERT_TRUE(std::filesystem::exists(dir.Path() / "inst/SAVES/USER01/G03c.SAV"));

  const size_t from = Traced().size();
  game = std::make_unique<CGame>(3, false, 1, 256, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced().substr(from);
  EXPECT_TRUE(game->m_bReady);
  EXPECT_FALSE(CRestore::IsOpen());
  EXPECT_EQ(game->m_nQuest, 1);
  EXPECT_EQ(game->m_nChapter, 1);
  const Where back = Stand();
  EXPECT_EQ(back.place, saved.place);
  EXPECT_EQ(back.module, saved.module);
  EXPECT_EQ(back.player, kHero);
  EXPECT_NEAR(back.at.x, -120, 0.01f);
  EXPECT_NEAR(back.at.y, saved.at.y, 0.01f);
  EXPECT_NEAR(back.at.z, 640, 0.01f);
  // The prologue that ran again on the way gave no second rope.
  EXPECT_EQ(Items(), (std::vector<int32_t>{kRope, kHook}));
  // The info bar's page is rebuilt from the inventory, with the icons file's icons and the
  // items' catalog texts.
  std::vector<std::string> added;
  for (const std::string& line : log)
    if (line.find(" AddItem ") != std::string::npos) added.push_back(line);
  EXPECT_EQ(added, (std::vector<std::string>{"IntJeu AddItem 0 iic0001 2160 1 \"Rope\"",
                                             "IntJeu AddItem 0 iic0002 2195 1 \"Hook\""}));
  const std::string traced = Traced().substr(from);
  EXPECT_EQ(traced.find("introuvable"), std::string::npos) << traced;
}

// Quest 2 holds chapter 3 of the game, in place 2: the tower's foot (module 1) and the study
// above it (module 2), each with an exit to the other.
TEST_F(SampleGameTest, QuestTwoStartsAtTheTowerAndItsExitsLeadUpAndDown) {
  game = std::make_unique<CGame>(256, 2, 3, 1, false, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  EXPECT_TRUE(game->m_bReady);
  EXPECT_EQ(game->m_nQuest, 2);
  EXPECT_EQ(game->m_nChapter, 3);
  Where w = Stand();
  EXPECT_EQ(w.place, 2);
  EXPECT_EQ(w.module, 1);
  EXPECT_EQ(w.player, kHero);
  EXPECT_FLOAT_EQ(w.at.x, 0);
  EXPECT_FLOAT_EQ(w.at.z, 300);
  const std::string loaded = Traced();
  EXPECT_NE(loaded.find("INFO: chargement lieu #2...\n"), std::string::npos) << loaded;
  EXPECT_EQ(loaded.find("chec chargement"), std::string::npos) << loaded;
  EXPECT_EQ(loaded.find("file not found"), std::string::npos) << loaded;

  // The hero at the stair's foot goes up to the study's entry box; over the trapdoor, down to the
  // tower's second entry box beside the stair.
  struct Step {
    CVector at;
    int32_t module;
    float x, z;
  };
  for (const Step& step :
       {Step{CVector(-500, 200, 1300), 2, 0, 400}, Step{CVector(350, 200, 900), 1, -300, 900}}) {
    Hero()->m_pReference->SetPosition(RootFrame, step.at);
    Hero()->ResetFrameCache();
    ASSERT_GE(TheGEngine->Run(), 0) << Traced();
    w = Stand();
    EXPECT_EQ(w.place, 2);
    EXPECT_EQ(w.module, step.module);
    EXPECT_NEAR(w.at.x, step.x, 0.01f);
    EXPECT_NEAR(w.at.z, step.z, 0.01f);
  }
  const std::string traced = Traced().substr(loaded.size());
  for (const char* line : {"change de module: de module #1 vers entr\xE9"
                           "e #2 ",
                           "INFO: DecArea: module courant = STUDY (#2)\n",
                           "change de module: de module #2 vers entr\xE9"
                           "e #3 ",
                           "INFO: DecArea: module courant = TOWER (#1)\n"})
    EXPECT_NE(traced.find(line), std::string::npos) << line;
}

// The stair to the study is blocked by sliding blocks (puzzle 1), the study's chest shut by a
// lock of five signs (puzzle 2): each climb asks for the first one not yet solved; a missed
// puzzle changes nothing; the lock found gives the chest key, the sequence shows the chest open,
// the closing cinematic plays and the game ends.
TEST_F(SampleGameTest, QuestTwoTheBlocksThenTheLockOnceSolvedGiveTheKeyAndEndTheGame) {
  std::vector<uint32_t> asked;
  std::vector<uint32_t> outcomes;  // of the puzzles to come, in their order
  std::list<uint32_t> given;       // each made puzzle's, where it reads it
  for (uint32_t type : {1u, 2u, 3u})
    CPuzzleFactory::SetMaker(type, [&, type](puzzle::IPuzzleInterp&) {
      asked.push_back(type);
      given.push_back(outcomes.empty() ? CPuzzle::kLost : outcomes.front());
      if (!outcomes.empty()) outcomes.erase(outcomes.begin());
      return std::make_unique<EndingPuzzle>(log, given.back());
    });
  CinemaVideo video{log};
  AppServices().video = &video;
  game = std::make_unique<CGame>(256, 2, 3, 1, false, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  const CVector stair(-500, 200, 1300), trapdoor(350, 200, 900);

  struct Climb {
    std::vector<uint32_t> outcomes;
    std::vector<uint32_t> asked;  // since the start
  };
  for (const Climb& climb :
       {Climb{{CPuzzle::kLost}, {1}}, Climb{{CPuzzle::kWon, CPuzzle::kLost}, {1, 1, 2}}}) {
    outcomes = climb.outcomes;
    MoveHero(stair, 3);
    int32_t module = -1;
    EXPECT_TRUE(TheGEngine->DecMan()->CurrentModule(module));
    EXPECT_EQ(module, 2);
    EXPECT_EQ(asked, climb.asked);
    EXPECT_EQ(Items(), std::vector<int32_t>{});
    MoveHero(trapdoor, 2);
    EXPECT_TRUE(TheGEngine->DecMan()->CurrentModule(module));
    EXPECT_EQ(module, 1);
  }
  const size_t missed = Traced().size();

  outcomes = {CPuzzle::kWon};
  MoveHero(stair, 3);
  EXPECT_EQ(asked, (std::vector<uint32_t>{1, 1, 2, 2}));
  EXPECT_EQ(Items(), std::vector<int32_t>{kChestKey});
  // The sequence shows the chest open: the sparks at the desk (effect 50 on the study's box 4),
  // the hero's aura (effect 51, his own).
  ASSERT_TRUE(TheObjMan);
  EXPECT_TRUE(TheObjMan->VFXExists(50));
  int32_t area = -1;
  EXPECT_TRUE(TheObjMan->VFXArea(50, area));
  EXPECT_EQ(area, 2);
  EXPECT_TRUE(TheObjMan->VFXExists(51));
  // The sequence's time-lines wait seconds of game time.
  int frames = 0;
  for (; frames < 200 && game->m_nMode != CGame::MODE_LEAVE; ++frames) {
    platform::AdvanceVirtualClock(100000);
    game->Run();
  }
  EXPECT_EQ(game->m_nMode, CGame::MODE_LEAVE) << Traced().substr(missed);
  EXPECT_NE(std::find(log.begin(), log.end(), "Movie Cine03"), log.end());

  const std::string traced = Traced().substr(missed);
  size_t at = 0;
  for (const char* line : {"INFO: CInterp::LaunchPuzzle('2')\n", "INFO: CInterp::EndPuzzle()\n",
                           "INFO: CInterp::BeginCtr(1)\n", "INFO: CInterp::EndCtr(1)\n",
                           "INFO: CInterp::LaunchCPC('Cine03')\n", "INFO: CInterp::EndCPC()\n",
                           "INFO: CInterp::Run() : fin de chapitre...\n",
                           "INFO: CInterp::Run() : ex\xE9"
                           "cution \xE9pilogue jeu...\n",
                           "INFO: fichier tag \"EndGame\" g\xE9n\xE9r\xE9 pour user #1\n"}) {
    const size_t found = traced.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << traced;
    if (found != std::string::npos) at = found;
  }
}

// The hero walks from the hall through the exit before its back doorway into the store room
// (the world moves him onto the store room's entry box and the cameras follow), then back
// through the store room's exit onto the hall's box before that doorway.
TEST_F(SampleGameTest, TheHeroWalksThroughTheExitsBetweenTheHallAndTheStoreRoom) {
  game = std::make_unique<CGame>(256, 1, 1, 1, false, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  CDecMan& decor = *TheGEngine->DecMan();
  for (int i = 0; i < 3; ++i) Frame();  // the cameras find the hero
  const struct {
    const char* name;
    CVector goal;  // a floor point just behind the exit volume
    int32_t exit, module;
    const char* camera;
    CVector box;  // where the hero comes in
  } steps[] = {
      {"into the store room", CVector(kToStoreRoom[0], kToStoreRoom[1], kToStoreRoom[2]), 10, 2,
       "C01", CVector(0, 300, 300)},
      {"back into the hall", CVector(-495, 300, 600), 11, 1, "C02", CVector(200, 300, 1000)},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    WalkTo(step.goal);
    const Where w = Stand();
    EXPECT_EQ(w.place, 1);
    ASSERT_EQ(w.module, step.module);
    EXPECT_NEAR(w.at.x, step.box.x, 0.01f);
    EXPECT_NEAR(w.at.y, step.box.y, 0.01f);
    EXPECT_NEAR(w.at.z, step.box.z, 0.01f);
    // The crossing is there for the scripts, once.
    EXPECT_TRUE(decor.ResetExitToMod(step.exit));
    EXPECT_FALSE(decor.ResetExitToMod(step.exit));
    // The camera whose trigger holds the hero shows the new module.
    for (int i = 0; i < 3; ++i) Frame();
    ASSERT_NE(TheGEngine->CurrentCamera(), nullptr);
    EXPECT_STREQ(TheGEngine->CurrentCamera()->GetName(), step.camera);
  }
  const std::string traced = Traced();
  for (const char* line : {"INFO: Entit\xE9 Wen change de module: de module #1 vers entr\xE9"
                           "e #2 ",
                           "INFO: Entit\xE9 Wen change de module: de module #2 vers entr\xE9"
                           "e #3 "})
    EXPECT_NE(traced.find(line), std::string::npos) << line;
}

// The lantern of the hall: once the hero stands near it, a click on it (the action the player
// control sets) has him pick it up: it leaves the scene and comes into his objects, and the info
// bar shows it with its icon and name.
TEST_F(SampleGameTest, TheHeroPicksTheLanternUpInTheHall) {
  game = std::make_unique<CGame>(256, 1, 1, 1, false, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  CEntite* lantern = TheObjMan->FindEntite(kLantern);
  ASSERT_NE(lantern, nullptr);
  EXPECT_TRUE(lantern->m_bActive);
  // Too far: the click does nothing.
  for (int i = 0; i < 30; ++i) {
    TheAEngine->m_bAction = 1;
    Frame();
  }
  EXPECT_EQ(Items(), std::vector<int32_t>{kRope});
  // Beside it: the pick.
  Hero()->m_pReference->SetPosition(RootFrame, CVector(-120, 300, 640));
  Hero()->ResetFrameCache();
  for (int i = 0; i < 300 && Items().size() < 2; ++i) {
    TheAEngine->m_bAction = 1;
    Frame();
  }
  for (int i = 0; i < 30; ++i) Frame();
  EXPECT_EQ(Items(), (std::vector<int32_t>{kRope, kLantern + 2000}));
  EXPECT_FALSE(lantern->m_bActive);
  // The info bar shows it as a new item, with the icons file's icon and its catalog name.
  std::vector<std::string> added;
  for (const std::string& line : log)
    if (line.find("Item ") != std::string::npos) added.push_back(line);
  EXPECT_EQ(added, (std::vector<std::string>{"IntJeu AddItem 0 iic0001 2160 1 \"Rope\"",
                                             "IntJeu AddNewItem 0 iic0004 2110 1 \"Lantern\""}));
  const std::string traced = Traced();
  EXPECT_EQ(traced.find("out of range"), std::string::npos) << traced;
  EXPECT_EQ(traced.find("file not found"), std::string::npos) << traced;

  // Saved and reloaded: the lantern stays in his objects and out of the hall.
  ASSERT_TRUE(game->Save(3, false)) << Traced();
  game.reset();
  game = std::make_unique<CGame>(3, false, 1, 256, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  for (int i = 0; i < 3; ++i) Frame();
  EXPECT_EQ(Items(), (std::vector<int32_t>{kRope, kLantern + 2000}));
  CEntite* again = TheObjMan->FindEntite(kLantern);
  EXPECT_TRUE(again == nullptr || !again->m_bActive);
}

// In the store room, the lantern selected in the hero's objects and used on the lamp post (the
// click with the item selected) is hung there: it leaves his objects.
TEST_F(SampleGameTest, TheLanternIsUsedOnTheLampPostOfTheStoreRoom) {
  game = std::make_unique<CGame>(256, 1, 1, 1, false, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  ASSERT_TRUE(game->m_pAdv->PutItemPlayer(0, kLantern + 2000, true));
  for (int i = 0; i < 3; ++i) Frame();
  WalkTo(CVector(kToStoreRoom[0], kToStoreRoom[1], kToStoreRoom[2]));
  ASSERT_EQ(Stand().module, 2);
  auto useOnPost = [&] {
    for (int i = 0; i < 60; ++i) {
      game->m_pAdv->SetSelectedItem(kLantern + 2000, 0);
      TheAEngine->m_bAction = 1;
      Frame();
    }
  };
  // From the door, too far from the post: nothing.
  useOnPost();
  EXPECT_EQ(Items(), (std::vector<int32_t>{kRope, kLantern + 2000}));
  // Beside the post.
  Hero()->m_pReference->SetPosition(RootFrame, CVector(150, 300, 600));
  Hero()->ResetFrameCache();
  useOnPost();
  EXPECT_EQ(Items(), std::vector<int32_t>{kRope});
  const std::string traced = Traced();
  EXPECT_EQ(traced.find("out of range"), std::string::npos) << traced;
}

// The lantern hung on the post is the goal of chapter 1: chapter 2 begins with an automatic
// save; the hero's way back into the hall ends chapter 2 and quest 1, and quest 2 begins.
TEST_F(SampleGameTest, TheLanternOnThePostLeadsToChapterTwoAndTheWayBackToQuestTwo) {
  game = std::make_unique<CGame>(256, 1, 1, 1, false, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  ASSERT_TRUE(game->m_pAdv->PutItemPlayer(0, kLantern + 2000, true));
  for (int i = 0; i < 3; ++i) Frame();
  WalkTo(CVector(kToStoreRoom[0], kToStoreRoom[1], kToStoreRoom[2]));
  Hero()->m_pReference->SetPosition(RootFrame, CVector(150, 300, 600));
  Hero()->ResetFrameCache();
  const std::filesystem::path autosave = dir.Path() / "inst/SAVES/USER01/AUTOc.SAV";
  ASSERT_FALSE(std::filesystem::exists(autosave));
  // The click with the lantern selected; then the chapter ends once its subtitle is read.
  for (int i = 0; i < 60 && Items().size() > 1; ++i) {
    game->m_pAdv->SetSelectedItem(kLantern + 2000, 0);
    TheAEngine->m_bAction = 1;
    Frame();
  }
  for (int i = 0; i < 900 && !std::filesystem::exists(autosave); ++i) Frame();
  ASSERT_TRUE(std::filesystem::exists(autosave)) << Traced();
  EXPECT_EQ(game->m_nMode, CGame::MODE_PLAY);
  EXPECT_NE(Traced().find("INFO: CInterp::Run() : fin de chapitre...\n"), std::string::npos);

  // The automatic save brings the game back in chapter 2, in the store room.
  game.reset();
  game = std::make_unique<CGame>(0, true, 1, 256, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  EXPECT_EQ(game->m_nQuest, 1);
  EXPECT_EQ(game->m_nChapter, 2);
  EXPECT_EQ(Stand().module, 2);
  EXPECT_EQ(Items(), std::vector<int32_t>{kRope});
  for (int i = 0; i < 3; ++i) Frame();

  // Back into the hall: the end of quest 1, and quest 2 begins in the tower (place 2).
  CFrame goal;
  goal.SetPosition(RootFrame, CVector(-495, 300, 600));
  Hero()->GoTo(&goal, 0.0f, false);
  int result = 1;
  for (int i = 0; i < 1200 && result == 1 &&
                  Traced().find("INFO: chargement lieu #2...\n") == std::string::npos;
       ++i) {
    platform::AdvanceVirtualClock(kFrame);
    result = game->Run();
  }
  EXPECT_EQ(result, 1);
  const std::string traced = Traced();
  for (const char* line : {"INFO: CGame::EndIQuestCallback(1)\n", "INFO: chargement lieu #2...\n"})
    EXPECT_NE(traced.find(line), std::string::npos) << line << traced.substr(traced.size() > 4000 ? traced.size() - 4000 : 0);
  EXPECT_EQ(traced.find("cution \xE9pilogue jeu"), std::string::npos);
}

// The hall's lamps and shade: the modules load their ambient lamp, their cameras' far distance
// and the hall's shade map without a warning; the floor is shaded behind and under the crates
// and the table (away from the shadow lamp above the middle of the room) and lit in the open;
// walls round the crates keep the hero out of them.
TEST_F(SampleGameTest, TheHallIsLitAndItsCratesShadeTheFloorAndStandInTheWay) {
  game = std::make_unique<CGame>(256, 1, 1, 1, false, false, false, 80, false, Parts());
  ASSERT_TRUE(game->Init()) << Traced();
  for (int i = 0; i < 3; ++i) Frame();
  const std::string traced = Traced();
  for (const char* warning :
       {"pas de z-far", "pas d'ambient", "lampe", "shade map", "lights d'ombre"})
    EXPECT_EQ(traced.find(warning), std::string::npos) << warning << "\n" << traced;

  CDecMan& decor = *TheGEngine->DecMan();
  ASSERT_TRUE(decor.ShadeMap(1));
  EXPECT_FALSE(decor.ShadeMap(2)) << "the store room has no shade map";
  ASSERT_NE(decor.GetAmbientLight(1), nullptr);
  EXPECT_NE(decor.GetFirstMapLight(1), nullptr);
  const struct {
    CVector at;
    bool shaded;
  } floor[] = {
      {CVector(0, 300, 750), false},     // the hero's box, in the open
      {CVector(-100, 300, 500), false},  // the lantern's box
      {CVector(480, 300, 980), true},    // behind the stacked crates
      {CVector(320, 300, 900), true},    // under them
      {CVector(-300, 300, 700), true},   // under the table
      {CVector(-600, 300, 200), false},  // the near left corner
  };
  for (const auto& f : floor) EXPECT_EQ(decor.Shaded(f.at, 1), f.shaded) << f.at.x << ' ' << f.at.z;

  // The crates stand in the way: a straight move through them stops at their walls; round
  // them the hero gets behind them, into their shade.
  MoveHero(CVector(480, 300, 980), 1);
  CVector at;
  Hero()->m_pReference->GetPosition(at, RootFrame);
  EXPECT_LT(at.x, 230.0f) << at.x << ' ' << at.z;
  MoveHero(CVector(0, 300, 750), 1);
  MoveHero(CVector(480, 300, 700), 1);
  MoveHero(CVector(480, 300, 980), 1);
  Hero()->m_pReference->GetPosition(at, RootFrame);
  EXPECT_NEAR(at.x, 480.0f, 1.0f);
  EXPECT_NEAR(at.z, 980.0f, 1.0f);
}

}  // namespace
