/*
 * Drives CGame from construction through Init, saving, restoring, its callbacks, the end of the
 * game and destruction. GameTest builds a small installation on disk and gives the game fake
 * engines; these append a line per call to a shared log and take their results from `answers`. A
 * test prepares files and answers, clears the log, runs one step, then compares the log, the debug
 * and trace text, the game's fields, back-buffer pixels or the archive on disk. RealGameTest
 * repeats a save and a restore with the real engines. Configuration, file roots, drives and
 * archives are static state shared by the tests, so SetUp sets them before a game is made, and the
 * game goes first in TearDown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "GameFakes.h"
#include "app/Config.h"
#include "app/Game.h"
#include "app/ResidentTasks.h"
#include "common/File.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "framework/DebugStream.h"
#include "platform/Drives.h"
#include "puzzle/PuzzleHost.h"

namespace {

// Kept outside the fixture because the debug hook is a plain function with no argument to carry an
// object. SetUp empties it for each test.
std::vector<std::string> debugLines;
void CaptureDebug(const char* text) {
  std::string line = text;
  // One final newline is dropped so that the expected lists can be written without it. The empty
  // test comes first because back() on an empty string is undefined.
  if (!line.empty() && line.back() == '\n') line.pop_back();
  debugLines.push_back(line);
}

// A 24-bit top-down Targa picture of one colour.
std::string Targa(int width, int height, uint8_t red, uint8_t green, uint8_t blue) {
  // The header is 18 zero bytes, of which only the needed ones are filled: type 2 is uncompressed
  // true colour, and 0x20 puts the first row at the top. A 2 x 2 picture makes 18 + 4 x 3 = 30
  // bytes.
  std::string bytes(18, '\0');
  bytes[2] = 2;
  // Only the low byte of each size is written, the high bytes at 13 and 15 staying zero, so width
  // and height must stay below 256.
  bytes[12] = char(width);
  bytes[14] = char(height);
  bytes[16] = 24;
  bytes[17] = 0x20;
  // Targa stores a pixel as blue, green, red, the reverse of the parameter order.
  for (int i = 0; i < width * height; ++i) bytes += {char(blue), char(green), char(red)};
  return bytes;
}

// The message box "c8msb": records its text and style, and answers from a function.
class BoxGestionInt : public FakeGestionInt {
 public:
  explicit BoxGestionInt(EventLog& log) : FakeGestionInt(log), m_log(log) {}
  int MessageBoxModal(const char* name, const char16_t* text, int style) override {
    std::string narrow;
    // Each UTF-16 unit is cut to its low byte, which keeps the Latin-1 texts used here intact but
    // would mangle other characters. The text must be non-null and end in a zero.
    for (const char16_t* c = text; *c; ++c) narrow += char(*c);
    m_log.push_back(std::string("MessageBox ") + name + " \"" + narrow + "\" " +
                    std::to_string(style));
    // With no answer set the box returns 0, which the disc prompt takes as a refusal.
    return answer ? answer() : 0;
  }
  // Runs while the box is "open", after the call is logged, so a test can change the world before
  // answering, such as putting another disc in the drive.
  std::function<int()> answer;

 private:
  EventLog& m_log;
};

// A puzzle as the game holds it, under a task name.
class TestPuzzle : public CPuzzle {
 public:
  explicit TestPuzzle(const char* name) : CPuzzle(nullptr) {
    m_nType = 1;
    SetName(name);
  }
  void RenderInterface() override {}
};

// A flat installation in "inst" with the interface, screens, catalogs and saves the game reads;
// the display is the shell's fake (640 x 480, r5g5b5).
class GameTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    // The base fixture has to be set up first; these services then point at members of this
    // fixture, which outlive the game.
    AppServices().gestionInt = &box;
    AppServices().screens = &covers;
    CFile::ClearRoots();
    CApp::DiscLocked = 0;
    const std::string root = GameFolder("inst");
    CConfig::InstallPath = root.c_str();
    CFile::AddRoot(root.c_str());
    // The folder names go in bare; the engines receive them with a closing backslash, as in
    // "Scenario\" in the expected logs.
    CConfig::DataPaths[CConfig::PATH_INTERFACE] = "Interface";
    CConfig::DataPaths[CConfig::PATH_SCREENS] = "Screens";
    CConfig::DataPaths[CConfig::PATH_ARCHIVE] = "Saves";
    CConfig::DataPaths[CConfig::PATH_BASEJEU] = "BaseJeu";
    CConfig::DataPaths[CConfig::PATH_SCENARIO] = "Scenario";
    CConfig::DataPaths[CConfig::PATH_LOCALE] = "Locale";
    CConfig::DataPaths[CConfig::PATH_SOUND] = "Sound";
    CConfig::DataPaths[CConfig::PATH_SCRIPT_DECOR] = "Script Decor";
    CConfig::DataPaths[CConfig::PATH_MODULES_DECOR] = "Modules Decor";
    CConfig::DataPaths[CConfig::PATH_OBJETS] = "Objets";
    CConfig::DataPaths[CConfig::PATH_WARPS] = "Warps";
    CConfig::CurrentUser = 1;
    catalogs = CConfig::GetCatalogPath().GetBuffer();
    // The configured path uses backslashes, while Write needs a host path. File names are appended
    // to it directly, so it must keep its closing separator.
    std::replace(catalogs.begin(), catalogs.end(), '\\', '/');
    // Under [Objets], item 12 has icon 7. With the text "Cle" of the catalog below, this is what a
    // restored inventory shows as "iic0007 12 1 "Cle"".
    Write("Interface/IconsC.cfg", "SCRIPT_ICONS\r\n[Objets]\r\n12 7 0\r\n[Indices]\r\n3 41\r\n");
    Write(catalogs + "IconsObj.cat", "VEXA_CATALOG\r\n12 \"Cle\"\r\n");
    // Entry 301 becomes the game's pause text. Entries 509 and 510 frame the disc number in the
    // prompt: for disc 2, "Disque " + "2" + newline + "svp".
    Write(catalogs + "Wendrik.cat",
          "VEXA_CATALOG\r\n301 \"Pause\"\r\n509 \"Disque \"\r\n510 \"svp\"\r\n");
    // The same picture name is red in one folder and blue in the other, so a single pixel tells
    // which folder was read: 0x7C00 for red, 0x001F for blue in r5g5b5.
    Write("Screens/640x480/InterQ01.tga", Targa(2, 2, 255, 0, 0));
    Write("Screens/800x600/InterQ01.tga", Targa(2, 2, 0, 0, 255));
    debugLines.clear();
    previousDebug = Vexagen::SetDebugOutputFunction(CaptureDebug);
  }
  void TearDown() override {
    // The game goes while the services, file roots and debug hook it may use on the way out are
    // still in place.
    game.reset();
    Vexagen::SetDebugOutputFunction(previousDebug);
    // The archive is reached through static calls, so one left open by a test that stopped early
    // would carry over into the next.
    if (CRestore::IsOpen()) CRestore::Close();
    platform::RemoveDrive('D');
    CFile::ClearRoots();
    ShellFixture::TearDown();
  }

  void Write(const std::string& name, const std::string& bytes) {
    dir.Write("inst/" + name, bytes);
  }
  std::unique_ptr<IGameParts> Parts() { return std::make_unique<FakeGameParts>(log, answers); }
  // Only constructs the game; the caller runs Init. The new game is built before the assignment
  // destroys the old one, so a test that needs a second game resets the first beforehand,
  // otherwise two would exist for a moment.
  CGame& NewGame(int32_t quest = 1, int32_t chapter = 1) {
    game = std::make_unique<CGame>(256, quest, chapter, 1, true, false, true, 80, true, Parts());
    return *game;
  }
  // The constructor itself opens the archive of the current user, so the save must already be
  // written and CurrentUser set. The flag slot == 0 matches the one WriteSave passes, so that slot
  // 0 is read the way it was written.
  CGame& RestoredGame(int32_t slot) {
    game = std::make_unique<CGame>(slot, slot == 0, 1, 256, false, true, 80, false, Parts());
    return *game;
  }
  // A save of the current user in that slot holding the given sections.
  void WriteSave(int32_t slot, std::initializer_list<const char*> sections) {
    // A failed ASSERT leaves this function only, not the test that called it. The user's folder is
    // validated before the archive is created inside it.
    ASSERT_TRUE(CApp::ValidateCurrentUserFolder());
    CSaver::Create("Saves\\", uint32_t(CConfig::CurrentUser), uint32_t(slot), nullptr, slot == 0);
    ASSERT_TRUE(CSaver::IsOpen());
    for (const char* section : sections) {
      CSaver::WriteSection(section);
      // Only "Int" gets contents; other sections stay empty. Quest 5 and chapter 2 differ from the
      // 1 and 1 of a new game, so finding them after a restore proves that they came from the
      // save.
      if (std::string(section) == "Int")
        CSaver::WriteUInt("Quest", 5), CSaver::WriteUInt("Chapt", 2);
    }
    ASSERT_TRUE(CSaver::Close());
  }
  // The log without the lines that do not begin with one of the prefixes.
  std::vector<std::string> Of(std::initializer_list<const char*> prefixes) {
    // Keeps the log's order. A prefix counts only at the start of a line: "World" takes "World
    // Init" but not "NewWorld". The break keeps a line once even when two prefixes match it.
    std::vector<std::string> kept;
    for (const std::string& line : log)
      for (const char* prefix : prefixes)
        if (line.rfind(prefix, 0) == 0) {
          kept.push_back(line);
          break;
        }
    return kept;
  }
  // The count must be exactly 1, so a panel suspended twice does not pass either.
  static bool Inert(GTask& task) {
    return task.m_bPaused && task.m_bHidden && task.m_nSuspendCount == 1;
  }
  // Reads the raw 16-bit value, so it holds only for a 16-bit back buffer, and x and y must lie
  // inside it.
  uint16_t Pixel(int x, int y) {
    return *reinterpret_cast<uint16_t*>(display.back.PixelAddress(x, y));
  }
  // The drive D: with a disc of that label.
  void Disc(const char* label) {
    // An existing folder is accepted, so a test can call this again to change the label of the
    // disc in the drive.
    std::filesystem::create_directories(dir.Path() / "disc");
    platform::Drive d;
    d.letter = 'D';
    d.type = platform::DriveType::CdRom;
    d.hostFolder = (dir.Path() / "disc").string();
    d.label = label;
    d.mediumPresent = true;
    platform::SetDrive(d);
  }

  BoxGestionInt box{log};
  CoverScreens covers{log};
  // Shared with the fakes in both directions: tests set what the engines return, and the fakes
  // leave here the callbacks the game registered, which tests then call as the engines would.
  // Changes made after the game is built still count.
  GameAnswers answers;
  // Tests reset it themselves when the destruction is what they check, or before making another
  // game.
  std::unique_ptr<CGame> game;
  std::string catalogs;
  Vexagen::DebugOutputFunction previousDebug = nullptr;
};

TEST_F(GameTest, ANewGameBuildsTheEnginesThenInitialisesInOrder) {
  // The mouse task must be listed before the game is constructed, since the constructor picks it
  // up into m_pMouse. It starts visible so that Init hiding it can be seen.
  CMouseTask* mouse = NewMouseTask();
  ASSERT_TRUE(CApp::AddTask(mouse, true, false, false));
  mouse->visible = true;
  display.withFade = true;
  CConfig::ScriptAutomate = "Automate.txt";
  CGame& g = NewGame();
  EXPECT_EQ(g.GetName(), std::string("Game"));
  EXPECT_EQ(g.m_nId, 1);
  EXPECT_EQ(g.m_nPriority, 100);
  EXPECT_EQ(g.m_nRenderPriority, 100);
  EXPECT_EQ(g.m_pMouse, mouse);
  EXPECT_TRUE(g.m_sPause == CStrnW(u"Pause"));
  EXPECT_FALSE(g.m_bRestore);
  EXPECT_TRUE(g.m_bIntro);
  EXPECT_TRUE(g.m_Chrono.m_bPaused);  // no chronometer sprite: it stays hidden
  const std::string cat = CConfig::GetCatalogPath().GetBuffer();
  CStrn font;
  int32_t size640 = 0, size800 = 0;
  // Both sizes are read, but the game database is expected to receive the 800 one, even on this
  // 640 x 480 display.
  CConfig::GetFontSizes(CConfig::FONT_GAMEDB, font, size640, size800);
  // Construction creates the world, the adventure engine, the sounds and the interpreter in that
  // order, and registers the quest and sequence callbacks once the interpreter exists. The sound
  // numbers follow the order of adding, so "PlaySound 3" at the end of a game is M_GameOver.
  EXPECT_EQ(Of({"New", "Add", "delete"}),
            (std::vector<std::string>{
                "NewWorld Script Decor\\ Modules Decor\\ Objets\\ Warps\\ Sound\\ Automate.txt 1 "
                "256 1 0 1",
                "NewAdventure Scenario\\ " + cat + " " + CConfig::GetVoicesPath().GetBuffer() +
                    " Sound\\ " + std::to_string(CConfig::SubTitles) + " " +
                    std::to_string(CConfig::VolumeVoices),
                "NewSounds Interface\\Sounds\\", "AddSound JPick 0", "AddSound SBoule 1",
                "AddSound SBJeu 2", "AddSound M_GameOver 3", "NewInterp Scenario\\ 1 1",
                "AddBeginQuest IQuest pri=0 keep=1", "AddEndQuest IQuest pri=0 keep=1",
                "AddBeginCtr ICTR pri=0 keep=1", "AddEndCtr ICTR pri=0 keep=1"}));
  EXPECT_EQ(answers.beginQuest[0]->GetQuestFilter(), -1);

  // Cleared here so that the next lists hold only what Init does, which AddTask runs.
  log.clear();
  debugLines.clear();
  ASSERT_TRUE(CApp::AddTask(&g, false, false, false));
  // Lines that begin with '<' are not part of the sequence compared below.
  std::erase_if(debugLines, [](const std::string& line) { return line.rfind('<', 0) == 0; });
  EXPECT_TRUE(g.m_bReady);
  EXPECT_FALSE(g.m_bShowCover);
  // The scenario starts before the interface panels are made, so a start that fails leaves no
  // panels behind. The frame clock is reset last, after the loading.
  EXPECT_EQ(
      Of({"World", "Adv", "Interp", "New", "Fade ", "Enable", "Keep", "Final", "Reset", "AddArea",
          "BaseJeu quest"}),
      (std::vector<std::string>{
          "World Init", "Adv Init 012", "Fade 1500 0",
          "NewBaseJeu BaseJeu\\ " + std::string(font.GetBuffer()) + " " + std::to_string(size800),
          "BaseJeu quest 1", "Adv DefaultScenario 0", "Interp Start 143165576 1", "NewIntJeu",
          "NewSablier", "AddAreaCallbacks", "EnableEnterRender 0", "KeepNextFrame", "FinalizeArea",
          "ResetFrameClock"}));
  EXPECT_EQ(Pixel(0, 0), 0x7C00);  // quest 1's picture of the 640 x 480 folder
  // The literals are split after \xE9 when the next letter, like the b of "but", is a hexadecimal
  // digit and would be read as part of the escape. Before an n, as in "sc\xE9nario", no split is
  // needed.
  EXPECT_EQ(
      debugLines,
      (std::vector<std::string>{
          "D\xE9"
          "but init CGame",
          "D\xE9"
          "but init m_pAdv->Init",
          "Fin init m_pAdv->Init",
          "D\xE9"
          "but init Base Jeu",
          "Fin init Base Jeu", "Debut init script icones", "Fin init script icones",
          "Debut init catalogues bulles icones", "Fin init catalogues bulles icones",
          "Debut init sc\xE9nario", "sc\xE9nario int\xE9gration N2", "sc\xE9nario script externe",
          "sc\xE9nario pas de m_bRestore", "sc\xE9nario pas de prologue", "Fin pInterp->Init ()",
          "Fin init sc\xE9nario", "Debut init interface", "Fin init interface", "Fin init CGame"}));
  EXPECT_NE(Traced().find("INFO: CAEngine : d\xE9sactivation sc\xE9nario par d\xE9"
                          "faut\n"),
            std::string::npos);
  // The panels exist after Init but stay paused and hidden. The database is also in the render
  // list, one priority below the game's 100.
  EXPECT_TRUE(Inert(g.m_pBaseJeu->Task()));
  CNode* entry = CApp::RenderList.FindById(g.m_pBaseJeu->Task().m_nId);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->m_nPriority, 99);
  EXPECT_TRUE(Inert(g.m_pIntJeu->Task()));
  EXPECT_TRUE(Inert(g.m_pSablier->Task()));
  EXPECT_FALSE(mouse->visible);
  EXPECT_EQ(g.m_ViewRect[1], 40);
  EXPECT_EQ(g.m_ViewRect[3], 400);
  EXPECT_EQ(Of({"MessageBox", "Screen"}), std::vector<std::string>{});  // the disc is there

  // The area callbacks reach the game.
  ASSERT_TRUE(answers.area && answers.module);
  EXPECT_TRUE(answers.area(3, 7));
  EXPECT_TRUE(answers.module(4, -1));
  EXPECT_NE(Traced().find("INFO: CGame::CallbackArea(3, 7)\n"), std::string::npos);
  EXPECT_NE(Traced().find("INFO: CGame::CallbackLeaveArea(4, -1)\n"), std::string::npos);

  // Released in order: the screens, the sounds' session, the panels, then the engines.
  CApp::RemTask(&g);
  log.clear();
  game.reset();
  // The engines go in the reverse of their creation: interpreter, adventure, world. The three
  // panels go before them.
  EXPECT_EQ(Of({"delete"}),
            (std::vector<std::string>{"delete BaseJeu", "delete IntJeu", "delete Sablier",
                                      "delete Interp", "delete Adv", "delete World"}));
}

TEST_F(GameTest, TheIntroPictureFollowsTheDisplaySize) {
  // The size is set before the game is made, and the first game is destroyed before the display
  // changes again.
  display.Resize(800, 600);
  ASSERT_TRUE(NewGame().Init());
  EXPECT_EQ(Pixel(0, 0), 0x001F);
  game.reset();
  display.Resize(640, 480);
  ASSERT_TRUE(NewGame().Init());
  EXPECT_EQ(Pixel(0, 0), 0x7C00);
}

TEST_F(GameTest, ARestoreReadsTheSlotOfTheCurrentUserAndClosesTheArchive) {
  // Users 2 and 1 get the same slot with the same contents, so only the user recorded by CRestore
  // can tell which file was opened.
  CConfig::CurrentUser = 2;
  WriteSave(3, {"Int"});
  CConfig::CurrentUser = 1;
  WriteSave(3, {"Int"});
  // Item 12 has an entry in the icons file and a text, item 99 has neither.
  answers.inventory = {12, 99};
  CGame& g = RestoredGame(3);
  EXPECT_TRUE(g.m_bRestore);
  EXPECT_FALSE(g.m_bIntro);
  // The archive is already open here, before Init: the constructor opened it, and Init closes it.
  EXPECT_EQ(CRestore::GetUser(), 1u);
  EXPECT_EQ(CRestore::GetSlot(), 3u);
  log.clear();
  debugLines.clear();
  ASSERT_TRUE(g.Init());
  std::erase_if(debugLines, [](const std::string& line) { return line.rfind('<', 0) == 0; });
  EXPECT_EQ(g.m_nQuest, 5);
  EXPECT_EQ(g.m_nChapter, 2);
  EXPECT_FALSE(g.m_bRestore);
  EXPECT_TRUE(g.m_bReady);
  EXPECT_FALSE(CRestore::IsOpen());
  // The database gets the saved quest before the interpreter restores, and the interpreter reads
  // while the archive is still open. The adventure engine's second pass waits until the world is
  // back, and the inventory icons come once the interface exists. "Interp Start" must not appear:
  // a restore replaces the start.
  EXPECT_EQ(Of({"World", "Adv", "Interp", "Restore", "BaseJeu", "IntJeu Add", "FinalizeArea"}),
            (std::vector<std::string>{
                "World Init", "Adv Init 012", "BaseJeu quest 5", "BaseJeu Restore",
                "Adv DefaultScenario 0", "Interp Restore archive=open", "RestorePuzzle",
                "Adv Restore", "World Restore", "Adv RestorePass2",
                // Icon 7 with its text; an item without icon entry nor text gets icon 0.
                "IntJeu AddItem 0 iic0007 12 1 \"Cle\"", "IntJeu AddItem 0 iic0000 99 1 \"\"",
                "FinalizeArea"}));
  // No disc-1 prompt for a restore.
  EXPECT_EQ(Of({"MessageBox", "Screen"}), std::vector<std::string>{});
  const std::string traced = Traced();
  EXPECT_NE(traced.find("INFO: CRestore::Close()\n"), std::string::npos);
  // Guards the iterators below. As in the list for a new game, eleven lines (0 to 10) come before
  // "sc\xE9nario script externe", so the six lines from 11 to 16 are the restoring ones.
  ASSERT_GE(debugLines.size(), 17u);
  const std::vector<std::string> restoring(debugLines.begin() + 11, debugLines.begin() + 17);
  EXPECT_EQ(restoring, (std::vector<std::string>{
                           "sc\xE9nario script externe", "sc\xE9nario m_bRestore",
                           "sc\xE9nario m_pAdv->Restore () 18", "sc\xE9nario m_pAdv->Restore () 19",
                           "sc\xE9nario m_pAdv->Restore () 20", "Fin init sc\xE9nario"}));
}

TEST_F(GameTest, ARestoredPuzzleIsMadeWithTheInstallationsFolders) {
  // A kept puzzle takes its folders from the shell when the restore makes it again: in a new
  // run of the program no puzzle was made before to fill them.
  puzzle::Shell() = puzzle::CPuzzleShell{};
  CConfig::LightSoft = true;
  WriteSave(3, {"Int"});
  puzzle::CPuzzleShell seen;
  // Copies the shell at the moment the puzzle would be made, since folders filled in any later
  // would be of no use to it. Returning null stands for a save without a puzzle, and Init still
  // succeeds.
  answers.restorePuzzle = [&seen]() -> CPuzzle* {
    seen = puzzle::Shell();
    return nullptr;
  };
  ASSERT_TRUE(RestoredGame(3).Init());
  EXPECT_STREQ(seen.screensPath.GetBuffer(), "Screens\\");
  EXPECT_STREQ(seen.objetsPath.GetBuffer(), "Objets\\");
  EXPECT_STREQ(seen.scenarioPath.GetBuffer(), "Scenario\\");
  EXPECT_STREQ(seen.interfacePath.GetBuffer(), "Interface\\");
  EXPECT_STREQ(seen.catalogPath.GetBuffer(), CConfig::GetCatalogPath().GetBuffer());
  EXPECT_STREQ(seen.voicesPath.GetBuffer(), CConfig::GetVoicesPath().GetBuffer());
  EXPECT_TRUE(seen.lightSoft);
  EXPECT_TRUE(seen.findTask);
  // Static state is put back, so that later tests start from the defaults.
  CConfig::LightSoft = false;
  puzzle::Shell() = puzzle::CPuzzleShell{};
}

TEST_F(GameTest, InitStopsAtTheFirstFailingStep) {
  // `result` is what Init returns and `ready` is m_bReady afterwards. They differ when a start or
  // a restore is refused (answer 1): Init returns true, but the game is not ready and ends at its
  // first Run. When the scenario cannot load (answer 2), Init itself returns false.
  struct Case {
    const char* name;
    bool restore;
    std::function<void()> arrange;
    bool result;
    bool ready;
    bool interface;
  };
  const Case cases[] = {
      {"no icons file", false, [this] { Write("Interface/IconsC.cfg", "BAD\r\n"); }, false, false,
       false},
      {"icon catalog missing", false,
       [this] { std::filesystem::remove(dir.Path() / ("inst/" + catalogs + "IconsObj.cat")); },
       false, false, false},
      {"world init fails", false, [this] { answers.worldInit = false; }, false, false, false},
      {"adventure init fails", true, [this] { answers.advInit = false; }, false, false, false},
      {"start refused by a quest callback", false, [this] { answers.start = 1; }, true, false,
       false},
      {"start cannot load", false, [this] { answers.start = 2; }, false, false, false},
      {"restore refused", true, [this] { answers.restore = 1; }, true, false, false},
      {"restore cannot load", true, [this] { answers.restore = 2; }, false, false, false},
      {"adventure restore fails", true, [this] { answers.advRestore = false; }, false, false,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Earlier cases spoil or delete these files and change the answers, so each case starts from a
    // working set and then breaks one thing.
    answers = GameAnswers{};
    Write("Interface/IconsC.cfg", "SCRIPT_ICONS\r\n[Objets]\r\n12 7 0\r\n");
    Write(catalogs + "IconsObj.cat", "VEXA_CATALOG\r\n12 \"Cle\"\r\n");
    c.arrange();
    if (c.restore) {
      // The save comes before the game because the constructor opens it. Slot 0 also exercises the
      // slot == 0 flag on both sides.
      WriteSave(0, {"Int"});
      RestoredGame(0);
    } else {
      NewGame();
    }
    EXPECT_EQ(game->Init(), c.result);
    EXPECT_EQ(game->m_bReady, c.ready);
    // No case gets as far as the interface, since each failing step comes before it.
    EXPECT_EQ(game->m_pIntJeu != nullptr, c.interface);
    // Whatever the exit, no save archive stays open.
    EXPECT_FALSE(CRestore::IsOpen());
    if (c.result) EXPECT_EQ(game->Run(), 2);  // not ready: the task ends at its first frame
    game.reset();
  }
}

// A save the archive reader refuses builds no interpreter: Init refuses the load with a warning
// that names the save, and the shell deletes the game (the front end comes back).
TEST_F(GameTest, ASaveTheReaderRefusesIsRefusedByInit) {
  // User 1 and slot 2 give USER01 and G02c.SAV.
  const std::string save = "inst/Saves/USER01/G02c.SAV";
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"no interpreter section", [&] { WriteSave(2, {"Eng"}); }},
      {"truncated in its header",
       [&] {
         WriteSave(2, {"Int", "Eng"});
         // Keeps the first 40 bytes of a complete archive, so the file exists but breaks off
         // early.
         dir.Write(save, dir.Read(save).substr(0, 40));
       }},
      {"no signature", [&] { dir.Write(save, "[Int]\r\nQuest 1\r\nChapt 1\r\n"); }},
  };
  for (const auto& [name, write] : cases) {
    SCOPED_TRACE(name);
    log.clear();
    write();
    // The trace keeps growing, so only the text from this point on is searched; otherwise the
    // warning of an earlier case would satisfy a later one.
    const size_t from = Traced().size();
    RestoredGame(2);
    // The constructor has already closed the refused archive, and Init then stops before any
    // engine is initialised, as the log check below confirms.
    EXPECT_FALSE(CRestore::IsOpen());
    EXPECT_FALSE(game->Init());
    EXPECT_FALSE(game->m_bReady);
    EXPECT_FALSE(CRestore::IsOpen());
    EXPECT_TRUE(Of({"RestoreInterp", "Interp", "World Init"}).empty());
    const std::string traced = Traced().substr(from);
    EXPECT_NE(traced.find("** WARNING: CGame::Init() : sauvegarde \""), std::string::npos)
        << traced;
    EXPECT_NE(traced.find("G02c.SAV\" illisible, chargement refus\xE9"), std::string::npos)
        << traced;
    game.reset();
  }
}

TEST_F(GameTest, ShutdownDuringAPuzzleOrACountdownDeletesNothingTwice) {
  for (const bool modal : {false, true}) {
    SCOPED_TRACE(modal ? "modal" : "listed");
    ASSERT_TRUE(NewGame().Init());
    // The puzzle runs as the shell's task: the shell deletes it.
    auto* puzzle = new TestPuzzle("Taquin");
    // The game's pointer and the shell's list now name the same object. The game must give its
    // pointer up when the puzzle is in either list, or the delete below would be the second one.
    game->m_pPuzzle.reset(puzzle);
    if (modal)
      CApp::ModalStack.Insert(puzzle);
    else
      CApp::TaskList.Insert(puzzle);
    // A countdown is shown: the chronometer is in the task list.
    CApp::TaskList.Insert(&game->m_Chrono);
    // The chronometer is a member of the game, so its memory goes with the game. It must leave the
    // task list first, or the list would keep a dangling node.
    game->m_Chrono.m_bPaused = 0;
    game.reset();
    for (CNode* n = CApp::TaskList.GetHead(); n; n = n->GetNext())
      EXPECT_STRNE(n->GetName(), "Chrono");
    // What the shutdown does after the game: every task of the lists is deleted.
    (modal ? static_cast<CNodeList&>(CApp::ModalStack) : CApp::TaskList).Remove(puzzle);
    // Valid only because the game left the puzzle alive. It is taken off its list first, so that
    // the list does not keep a deleted node.
    delete puzzle;
  }
  // A puzzle kept while no puzzle task runs is the game's.
  ASSERT_TRUE(NewGame().Init());
  // In neither list this time, so the game remains the owner and deletes it.
  game->m_pPuzzle = std::make_unique<TestPuzzle>("Taquin");
  game.reset();
}

TEST_F(GameTest, SavingFreezesTheEnginesAndWritesTheSectionsInOrder) {
  ASSERT_TRUE(NewGame().Init());
  // A kept puzzle makes the save end with a [Puzzle] section.
  game->m_pPuzzle = std::make_unique<TestPuzzle>("Taquin");
  // A known colour fills the screen, because Save renders a frame of its own and must then put the
  // player's picture back.
  ClearImage(display.back, 0x0555);
  const uint16_t shown = Pixel(10, 10);
  game->m_bSaveRequest = true;
  log.clear();
  ASSERT_TRUE(game->Save(4, false));
  EXPECT_FALSE(game->m_bSaveRequest);
  // The engines freeze in the order world, adventure, interpreter, and are released in reverse.
  // The frame and the sections come in between, so the saved parts describe the same moment.
  EXPECT_EQ(Of({"World", "Adv", "Interp", "Render", "BaseJeu Save"}),
            (std::vector<std::string>{"World Pause", "Adv Freeze", "Interp Freeze", "RenderBest",
                                      "World Save", "Adv Save", "Interp Save", "BaseJeu Save",
                                      "Interp UnFreeze", "Adv UnFreeze", "World Resume"}));
  EXPECT_EQ(Pixel(10, 10), shown);  // the screen put back
  const std::string archive = dir.Read("inst/Saves/USER01/G04c.SAV");
  // Each search starts at the previous match, so a section found out of order fails even though it
  // is in the file.
  size_t at = 0;
  for (const char* section : {"[Eng]", "[Adv]", "[Int]", "[BaseJeu]", "[Puzzle]"}) {
    const size_t found = archive.find(section, at);
    ASSERT_NE(found, std::string::npos) << section;
    at = found;
  }

  // The chronometer shows: refused, the request dropped, nothing written.
  game->m_Chrono.m_bPaused = 0;
  game->m_bSaveRequest = true;
  log.clear();
  EXPECT_FALSE(game->Save(5, false));
  EXPECT_FALSE(game->m_bSaveRequest);
  // The unfiltered log is empty: the refusal comes before any engine is frozen, so there is
  // nothing to release.
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "inst/Saves/USER01/G05c.SAV"));
  EXPECT_NE(Traced().find("** WARNING: CGame::Save() : chrono tourne => sauvegarde annul\xE9"
                          "e... \n"),
            std::string::npos);
}

TEST_F(GameTest, AFailingCreateKeepsThePreviousSave) {
  ASSERT_TRUE(NewGame().Init());
  ASSERT_TRUE(game->Save(4, false));
  const std::string before = dir.Read("inst/Saves/USER01/G04c.SAV");
  // The new archive cannot be created.
  std::filesystem::create_directories(dir.Path() / "inst/Saves/USER01/G04c.SAV.tmp");
  // The folder made above bears the archive's temporary name, so the file cannot be opened there.
  // The new save is written beside the old one, which therefore keeps its bytes.
  log.clear();
  EXPECT_FALSE(game->Save(4, false));
  EXPECT_EQ(Of({"World Save", "Adv Save", "Interp Save"}), std::vector<std::string>{});
  // The world was paused before the archive failed to open, so it must be resumed on this way out
  // too.
  EXPECT_EQ(Of({"World Resume"}), std::vector<std::string>{"World Resume"});
  EXPECT_EQ(dir.Read("inst/Saves/USER01/G04c.SAV"), before);
  ASSERT_TRUE(CRestore::Open("Saves\\", 1, 4, false));
  EXPECT_TRUE(CRestore::FindSection("Int", false));
  CRestore::Close();
  EXPECT_NE(Traced().find("** WARNING: CGame::Save(4, false) : cr\xE9"
                          "ation de l'archive "
                          "impossible...\n"),
            std::string::npos);
}

TEST_F(GameTest, TheThumbnailSamplesWithSinglePrecisionFactors) {
  // Gradients: the pixel holds its column, then its row.
  struct Case {
    uint32_t width, height;
    bool columns;
    uint32_t index;     // thumbnail column or row
    uint16_t expected;  // the picture's column or row sampled
  };
  // Single-precision factors: 600 x (1/144) is a little under 25/6, so rows 30 and 120 of an
  // 800 x 600 picture sample rows 124 and 499, not 125 and 500.
  const Case cases[] = {
      {640, 480, true, 0, 0},      {640, 480, true, 3, 10},     {640, 480, true, 191, 636},
      {640, 480, false, 143, 476}, {800, 600, true, 96, 400},   {800, 600, true, 191, 795},
      {800, 600, false, 30, 124},  {800, 600, false, 120, 499}, {800, 600, false, 143, 595},
  };
  // The sampled position is cut down, not rounded: column 191 of a 640-wide picture gives 191 x
  // 640 / 192 = 636.67, hence 636.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + (c.columns ? " column " : " row ") +
                 std::to_string(c.index));
    CMipImage picture(c.width, c.height, CPixelFormat(PFID_R5G6B5), 0, 1);
    for (uint32_t y = 0; y < c.height; ++y)
      for (uint32_t x = 0; x < c.width; ++x)
        *reinterpret_cast<uint16_t*>(picture.PixelAddress(int32_t(x), int32_t(y))) =
            uint16_t(c.columns ? x : y);
    // Both images have the same 16-bit format, and the values are sampled without blending, so a
    // thumbnail pixel directly gives the source column or row. The largest value, 799, fits
    // easily.
    CMipImage thumb(CGame::kThumbWidth, CGame::kThumbHeight, CPixelFormat(PFID_R5G6B5), 0, 1);
    CGame::MakeThumbnail(picture, thumb);
    // The other coordinate can be any inside the thumbnail, since the gradient does not change
    // along it.
    const int32_t x = c.columns ? int32_t(c.index) : 5;
    const int32_t y = c.columns ? 7 : int32_t(c.index);
    EXPECT_EQ(*reinterpret_cast<uint16_t*>(thumb.PixelAddress(x, y)), c.expected);
  }
}

TEST_F(GameTest, TheEndOfGameMarkerIsAnEmptyFileOfTheUser) {
  ASSERT_TRUE(NewGame().Init());
  log.clear();
  game->GenerateEndGameTagFile();
  const auto marker = dir.Path() / "inst/Saves/USER01/EGTF.BIN";
  ASSERT_TRUE(std::filesystem::exists(marker));
  EXPECT_EQ(std::filesystem::file_size(marker), 0u);
  EXPECT_NE(Traced().find("INFO: fichier tag \"EndGame\" g\xE9n\xE9r\xE9 pour user #1\n"),
            std::string::npos);
  // The log is compared unfiltered: the engines are paused and released around the writing, and no
  // engine saves anything.
  EXPECT_EQ(log, (std::vector<std::string>{"World Pause", "Adv Freeze", "Interp Freeze",
                                           "Interp UnFreeze", "Adv UnFreeze", "World Resume"}));
}

TEST_F(GameTest, TheDiscPromptEjectsTheWrongDiscAndAsksForTheNumber) {
  // A flat install has every disc.
  NewGame();
  EXPECT_TRUE(game->CheckCD(2));
  EXPECT_EQ(Of({"MessageBox", "Screen"}), std::vector<std::string>{});

  // A disc install with disc 1 in the drive (another label: "WENDRIK" counts as present).
  CConfig::InstallType = CConfig::INSTALL_CD;
  CConfig::DiscPath = "D:\\";
  Disc("WENDRIK1");
  // Without the cover flag only the message box is expected, with no screen loaded behind it.
  game->m_bShowCover = false;
  log.clear();
  // The box has no answer function, so it returns 0 and the game turns to leaving.
  EXPECT_FALSE(game->CheckCD(2));
  EXPECT_EQ(Of({"MessageBox", "Screen"}),
            (std::vector<std::string>{"MessageBox c8msb \"Disque 2\nsvp\" 130"}));
  EXPECT_EQ(game->m_nMode, CGame::MODE_LEAVE);
  EXPECT_EQ(game->m_nEndStep, 8);
  // Init was not run here, and Run also returns 2 for a game that is not ready. Setting the flag
  // makes the 2 come from the leaving mode.
  game->m_bReady = true;
  EXPECT_EQ(game->Run(), 2);  // the game task ends

  // During Init the cover shows; the player inserts the disc and answers yes.
  game->m_nMode = 0;
  game->m_bShowCover = true;
  // The disc changes while the box is up, so the check after the answer finds it. The lower-case
  // label shows that case does not matter.
  box.answer = [this] {
    Disc("wendrik");
    return 1;
  };
  log.clear();
  EXPECT_TRUE(game->CheckCD(2));
  EXPECT_EQ(Of({"MessageBox", "Screen", "delete Cover"}),
            (std::vector<std::string>{"Screen Screens\\640x480\\ Couv 0001",
                                      "MessageBox c8msb \"Disque 2\nsvp\" 130", "delete Cover"}));
  EXPECT_EQ(game->m_nMode, 0);
  // SetUp put this to 0; finding the right disc sets it.
  EXPECT_EQ(CApp::DiscLocked, 1);
}

TEST_F(GameTest, TheQuestAndSequenceCallbacks) {
  // The end of quest 3 shows the picture numbered 3 + 1. The two folders differ in colour, so the
  // pixel shows that the 800 x 600 one is used whatever the display.
  Write("Screens/640x480/InterQ04.tga", Targa(2, 2, 255, 0, 0));
  Write("Screens/800x600/InterQ04.tga", Targa(2, 2, 0, 255, 0));
  ASSERT_TRUE(NewGame().Init());
  CGame& g = *game;
  // Init drew the picture of quest 1, so the screen is cleared to keep it from being mistaken for
  // a new one.
  ClearImage(display.back, 0);

  // Public variable 4 at 0: the panel suspended, the puzzle dropped, no picture.
  g.m_pPuzzle = std::make_unique<TestPuzzle>("Taquin");
  log.clear();
  // Called with the registered owner, as the interpreter would do it; the callback finds its game
  // through that argument.
  EXPECT_TRUE(answers.endQuest[0]->Call(3, 1, answers.endQuest[0]->GetOwner()));
  EXPECT_EQ(g.m_pPuzzle, nullptr);
  EXPECT_FALSE(g.m_bFadeImagePending);
  EXPECT_EQ(log, std::vector<std::string>{"IntJeu Suspend"});

  // At 1: quest 3's end shows "InterQ04" of the 800 x 600 folder on this 640 x 480 screen.
  answers.publicVars[4] = 1;
  EXPECT_TRUE(answers.endQuest[0]->Call(3, 1, answers.endQuest[0]->GetOwner()));
  EXPECT_TRUE(g.m_bFadeImagePending);
  EXPECT_EQ(Pixel(0, 0), 0x03E0);  // green in r5g5b5
  EXPECT_NE(Traced().find("INFO: CGame::EndIQuestCallback(3)\n"), std::string::npos);

  // Sequences with public variable 6 at 0 change nothing; at 1 the letterbox closes and opens.
  log.clear();
  EXPECT_TRUE(answers.beginCtr[0]->Call(9, answers.beginCtr[0]->GetOwner()));
  EXPECT_TRUE(answers.endCtr[0]->Call(9, answers.endCtr[0]->GetOwner()));
  EXPECT_EQ(g.m_nCtrBars, 0);
  EXPECT_TRUE(log.empty());
  answers.publicVars[6] = 1;
  // The bars' state goes from 0 to 1 when a sequence begins and to 4 when it ends. The panel is
  // suspended at the beginning only, so the log still holds a single line after it.
  EXPECT_TRUE(answers.beginCtr[0]->Call(9, answers.beginCtr[0]->GetOwner()));
  EXPECT_EQ(g.m_nCtrBars, 1);
  EXPECT_EQ(log, std::vector<std::string>{"IntJeu Suspend"});
  EXPECT_TRUE(answers.endCtr[0]->Call(9, answers.endCtr[0]->GetOwner()));
  EXPECT_EQ(g.m_nCtrBars, 4);
  EXPECT_NE(Traced().find("INFO: CGame::NewCTRCallback(9)\n"), std::string::npos);
  EXPECT_NE(Traced().find("INFO: CGame::EndCTRCallback(9)\n"), std::string::npos);

  // A new quest asks for its disc and tells the game database.
  log.clear();
  EXPECT_TRUE(answers.beginQuest[0]->Call(4, 1, answers.beginQuest[0]->GetOwner()));
  // The disc check leaves no line of its own, because a flat installation has every disc and shows
  // no box.
  EXPECT_EQ(log, std::vector<std::string>{"BaseJeu quest 4"});
  EXPECT_NE(Traced().find("INFO: CGame::NewIQuestCallback(4, 1)\n"), std::string::npos);
}

TEST_F(GameTest, GameOverFadesToWhiteThenBlackThenLeaves) {
  ASSERT_TRUE(NewGame().Init());
  CGame& g = *game;
  // Without a fade object the fades end at once.
  g.m_Fade.reset();
  // Listed as during a countdown, so that the removal on leaving has something to remove.
  CApp::TaskList.Insert(&g.m_Chrono);
  g.GameOver();
  log.clear();
  // Each call runs one step, and the step numbers do not rise in order: 3 (wait), 5 (to white), 4
  // (wait), 6 (to black), 0 (leave), then 8.
  EXPECT_TRUE(g.RunEndStep());
  EXPECT_EQ(g.m_nEndStep, 3);  // waits 3 s
  // The virtual clock counts microseconds: 3100000 is 3.1 s, just past the 3 s wait. The later
  // 1100000 passes the shorter wait after the white fade in the same way.
  platform::AdvanceVirtualClock(3100000);
  EXPECT_TRUE(g.RunEndStep());
  EXPECT_EQ(log, std::vector<std::string>{"PlaySound 3"});
  EXPECT_EQ(g.m_nEndStep, 5);
  EXPECT_TRUE(g.RunEndStep());
  EXPECT_EQ(g.m_nRenderMode, 3);
  EXPECT_EQ(g.m_nEndStep, 4);
  platform::AdvanceVirtualClock(1100000);
  EXPECT_TRUE(g.RunEndStep());
  EXPECT_EQ(g.m_nEndStep, 6);
  EXPECT_TRUE(g.RunEndStep());
  EXPECT_EQ(g.m_nRenderMode, 4);
  EXPECT_EQ(g.m_nEndStep, 0);
  EXPECT_TRUE(g.RunEndStep());
  EXPECT_EQ(g.m_nMode, CGame::MODE_LEAVE);
  EXPECT_TRUE(g.m_pIntJeu->Task().m_bPaused && g.m_pIntJeu->Task().m_bHidden);
  // Leaving takes the chronometer out of the task list.
  for (CNode* n = CApp::TaskList.GetHead(); n; n = n->GetNext()) EXPECT_NE(n, &g.m_Chrono);
  // False tells the caller that the sequence is over; 8 is the same final step that a refused disc
  // prompt sets.
  EXPECT_FALSE(g.RunEndStep());
  EXPECT_EQ(g.m_nEndStep, 8);
}

// The real engines over the smallest game: an entity database and the three script levels, no
// place. A new game starts and saves through the game task; its restore brings back the quest,
// the chapter and the saved script values, and the world, which had no place and so no tracker.
class RealGameTest : public GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    // Replaces the name set by the base fixture, so it has to come after it and before the game is
    // made.
    CConfig::ScriptAutomate = "events.txt";
    Write("Objets/events.txt", "\"#EVENT\"\n\"default\"\n\"walk\"\n");
    Write("Objets/Entite.cfg",
          "SCRIPT_ENTITE base vide\n[Path]\nID 0\nMesh \"MESH\\\"\nAnim \"ANIM\\\"\n"
          "Texture \"MESH\\\"\nAuto \"AUT\\\"\nProgram \"PROG\\\"\nSound \"SONS\\\"\n"
          "Icon \"ICONES\\\"\nEffet \"effets.txt\"\n[Config]\nID 0\nUnit 10\n[end]\n");
    // The variables of the three scripts are declared as 0 and set to 7, 2 and 3 by their INIT
    // sections. With different values, each restored line can be traced to its own level.
    Write("Scenario/GH_C.snr",
          "SCRIPT_GHEAD\r\nSECTION DECLARE\r\n_NBR 1\r\n_FIRST 1\r\n$score 0\r\nSECTION END\r\n"
          "SECTION INIT\r\nSET $score, 7\r\nSECTION END\r\nSECTION EXIT\r\nSECTION END\r\n");
    Write("Scenario/Q01H_C.snr",
          "SCRIPT_QHEAD\r\nSECTION DECLARE\r\n_NBR 1\r\n_FIRST 1\r\n_AREA 1\r\n_VOL 1\r\n"
          "$etape 0\r\nSECTION END\r\nSECTION INIT\r\nSET $etape, 2\r\nSECTION END\r\n"
          "SECTION EXIT\r\nSECTION END\r\n");
    // The LOOP section is empty, so $porte still holds 3 when the game is saved.
    Write("Scenario/Q01C01_C.snr",
          "SCRIPT_CHAPTER 1\r\nSECTION DECLARE\r\n$porte 0\r\nSECTION END\r\nSECTION INIT\r\n"
          "SET $porte, 3\r\nSECTION END\r\nSECTION LOOP\r\nSECTION END\r\nSECTION EXIT\r\n"
          "SECTION END\r\n");
  }
};

TEST_F(RealGameTest, ANewGameSavesAndItsRestorePutsTheSavedValuesBack) {
  game = std::make_unique<CGame>(256, 1, 1, 1, false, false, false, 80, false,
                                 std::make_unique<EnginesWithFakeScreens>(log, answers));
  ASSERT_TRUE(game->Init()) << Traced();
  EXPECT_TRUE(game->m_bReady);
  ASSERT_TRUE(game->Save(3, false)) << Traced();
  // Not const, because the archive is edited below and written back.
  std::string archive = dir.Read("inst/Saves/USER01/G03c.SAV");
  const size_t eng = archive.find("[Eng]"), adv = archive.find("[Adv]"), in = archive.find("[Int]");
  ASSERT_NE(eng, std::string::npos);
  ASSERT_NE(adv, std::string::npos);  // the adventure engine writes its own section
  ASSERT_NE(in, std::string::npos);
  EXPECT_LT(eng, adv);
  EXPECT_LT(adv, in);
  // The first game is gone before its save is changed and before a second game uses the static
  // archive and configuration.
  game.reset();

  // The chapter's variable as the player left it, after its prologue had set it to 3.
  const size_t name = archive.find("porte", in);
  ASSERT_NE(name, std::string::npos);
  // The search starts at the variable's name inside [Int], so the first digit found is its value.
  // One digit replaces another, so the file keeps its length and nothing after it moves.
  const size_t value = archive.find_first_of("0123456789", name);
  ASSERT_EQ(archive[value], '3');
  // The value 9 is one that no script sets. Finding it after the restore proves that it came from
  // the save; running the INIT section again would give 3.
  archive[value] = '9';
  dir.Write("inst/Saves/USER01/G03c.SAV", archive);

  const size_t from = Traced().size();
  game = std::make_unique<CGame>(3, false, 1, 256, false, false, 80, false,
                                 std::make_unique<EnginesWithFakeScreens>(log, answers));
  // Saved without a place, the world has no tracker block; restored without a place, it needs
  // none, and the restore goes to its end.
  EXPECT_TRUE(game->Init()) << Traced().substr(from);
  EXPECT_TRUE(game->m_bReady);
  const std::string traced = Traced().substr(from);
  EXPECT_EQ(game->m_nQuest, 1);
  EXPECT_EQ(game->m_nChapter, 1);
  EXPECT_FALSE(CRestore::IsOpen());
  // Global, quest and chapter values must all come back, the last with the edited 9, and the
  // interpreter must reach the end of its restore.
  for (const char* line : {"restauration var $score=7\n", "restauration var $etape=2\n",
                           "restauration var $porte=9\n", "INFO: fin CInterp::Restore()...\n"})
    EXPECT_NE(traced.find(line), std::string::npos) << line;
  EXPECT_EQ(traced.find("CAEngine::Restore() : section 'Adv' introuvable"), std::string::npos);
  EXPECT_EQ(traced.find("CGEngine::Restore() : objet 'Tracker' introuvable"), std::string::npos);
  EXPECT_NE(traced.find("INFO: fin CGEngine::Restore ()...\n"), std::string::npos);
}

}  // namespace
