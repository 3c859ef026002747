// The home sequencer over scripted screens: the way from screen to screen, the result codes, the
// leave with and without music, and the game database's choice of the best save.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "DiskFixture.h"
#include "common/File.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "image/Image.h"
#include "image/PixelFormat.h"
#include "platform/Clock.h"
#include "render/Fade16.h"
#include "ui/screens/Accueil.h"
#include "ui/widgets/GestionInt.h"

namespace {

using ui::CAccueil;

// Writes into the host's own log and looks at the host's flag through a pointer, so a test can end
// the music after the sequencer has taken ownership of this object. The host must therefore
// outlive the sequencer.
struct RecMusic : ui::IFrontMusic {
  std::vector<std::string>& log;
  bool finished = false;
  bool* finishedFlag;
  RecMusic(std::vector<std::string>& l, bool* flag) : log(l), finishedFlag(flag) {}
  void Stop() override { log.push_back("music stop"); }
  bool Finished() override { return *finishedFlag; }
};

struct RecAlbum : ui::IAlbumScreen {
  std::vector<std::string>& log;
  explicit RecAlbum(std::vector<std::string>& l) : log(l) {}
  void UnlockAll() override { log.push_back("album unlock all"); }
  void Restore() override {
    // The slot is read from the static CRestore at the moment of the call, so the log line proves
    // which save was open when the album was asked to restore.
    log.push_back("album restore slot " + std::to_string(CRestore::GetSlot()));
  }
  void RunModal() override { log.push_back("album run"); }
};

// Screens answer from queues in the order they are opened; every opening is logged.
class ScriptedHost : public ui::IAccueilHost {
 public:
  // One answer is used up by each opening of a screen. A test queues exactly as many as the path
  // needs: too few make Pop throw, and the screens really opened are then checked through the log.
  std::deque<ui::CLoginAnswer> logins;
  std::deque<ui::CMenuAnswer> menus;
  std::deque<int32_t> options;
  std::deque<ui::CLoadAnswer> loads;
  std::vector<std::string> log;
  bool withMusic = false;
  bool musicFinished = false;
  bool withAlbum = false;
  std::string archive;
  // A real picture for BackBuffer to hand out, in the same 5-6-5 format that IsR5G6B5 reports; the
  // two have to agree.
  CMipImage back{16, 8, CPixelFormat(PFID_R5G6B5), 0, 1};

  ui::CLoginAnswer RunLogin(int32_t user) override {
    log.push_back("login " + std::to_string(user));
    return Pop(logins);
  }
  ui::CMenuAnswer RunMenu(int32_t user, int32_t quest) override {
    log.push_back("menu " + std::to_string(user) + " " + std::to_string(quest));
    return Pop(menus);
  }
  int32_t RunOptions() override {
    log.push_back("options");
    return Pop(options);
  }
  ui::CLoadAnswer RunLoad(int32_t user, int32_t quest) override {
    log.push_back("load " + std::to_string(user) + " " + std::to_string(quest));
    return Pop(loads);
  }
  std::unique_ptr<ui::IAlbumScreen> CreateAlbum() override {
    // Null stands for a game without an album screen; choosing the game database then leads back
    // to the menu.
    if (!withAlbum) return nullptr;
    return std::make_unique<RecAlbum>(log);
  }
  std::unique_ptr<ui::IFrontMusic> StartMusic(const char* folder, const char* name,
                                              int32_t volume) override {
    // Logged before the null return below, so the folder, name and volume can be checked even when
    // no music is supplied.
    log.push_back(std::string("music ") + folder + name + " " + std::to_string(volume));
    if (!withMusic) return nullptr;
    return std::make_unique<RecMusic>(log, &musicFinished);
  }
  // The two volumes are percentages that get multiplied: 80 x 55 / 100 = 44, the figure the music
  // test expects in the log.
  int32_t VolumeGeneral() override { return 80; }
  int32_t VolumeMusic() override { return 55; }
  const char* ArchiveFolder() override { return archive.c_str(); }
  void ShowCursor(bool show) override { log.push_back(show ? "cursor on" : "cursor off"); }
  CImage* BackBuffer() override { return &back; }
  bool IsR5G6B5() override { return true; }

 private:
  template <class T>
  static T Pop(std::deque<T>& q) {
    // Calling front on an empty deque is undefined, so a screen opened more often than scripted
    // ends the test with a readable exception instead.
    if (q.empty()) throw std::runtime_error("screen opened once too often");
    T answer = q.front();
    q.pop_front();
    return answer;
  }
};

class AccueilTest : public ::testing::Test {
 protected:
  // The clock is virtual, so the two-second leave passes only through RunFrames and takes no real
  // time. The interface state, its width of 800 (which the login insists on) and the fade tables
  // are shared by the whole process, so they are put back to a known state before each test.
  void SetUp() override {
    platform::SetClockMode(platform::ClockMode::Virtual);
    platform::ResetVirtualClock(1000000);
    CGestionInt::Reset();
    CGestionInt::OnResolutionChange(800);
    ResetFadeTables();
  }
  // Closes a save that a failed test may have left open and gives the real clock back to whatever
  // tests run next in the same process.
  void TearDown() override {
    CRestore::Close();
    CGestionInt::Reset();
    platform::SetClockMode(platform::ClockMode::Real);
  }

  // Runs frames (Run then Render, one 60 Hz frame apart) until the end request; the number of
  // frames, or -1 when it does not end within the limit.
  static int RunFrames(CAccueil& a, int limit = 1000, uint64_t frameUs = 16667) {
    for (int frame = 1; frame <= limit; ++frame) {
      a.Run();
      a.Render();
      if (a.m_bEndRequest) return frame;
      platform::AdvanceVirtualClock(frameUs);
    }
    return -1;
  }

  ScriptedHost host;
};

// An answer of the menu: the first field is 0 for a choice and 1 for quitting, the third is true
// when the game has been finished. In the paths below, choice 0 shows the credits, 1 starts a new
// game, 2 opens the game database, 3 loads, 4 opens the options, 5 changes the user and 6 goes
// back one level.
ui::CMenuAnswer Choice(int32_t choice, int32_t quest = 1) { return {0, quest, false, choice}; }

TEST_F(AccueilTest, PathsThroughTheScreens) {
  struct Case {
    const char* name;
    bool skipLogin;
    std::vector<ui::CLoginAnswer> logins;
    std::vector<ui::CMenuAnswer> menus;
    std::vector<int32_t> options;
    std::vector<ui::CLoadAnswer> loads;
    // What the sequencer reports at the end: result 1 for quit, 2 for a new game, 4 for a loaded
    // save. The slot stays -1 unless a load answered one; 0 is the automatic save. The user
    // follows the login's answer even when that answer quits, as in {1, 4}, which ends with user
    // 4.
    int32_t result, user, quest, slot;
    std::vector<std::string> screens;
  };
  const Case cases[] = {
      {"skip login, new game", true, {}, {Choice(1, 7)}, {}, {}, 2, 3, 7, -1, {"menu 3 1"}},
      {"change user then quit in the login",
       true,
       {{1, 4}},
       {Choice(5)},
       {},
       {},
       1,
       4,
       1,
       -1,
       {"menu 3 1", "login 3"}},
      {"login picks user 2, then new game",
       false,
       {{0, 2}},
       {Choice(1)},
       {},
       {},
       2,
       2,
       1,
       -1,
       {"login 3", "menu 2 1"}},
      {"automatic save in the load screen",
       true,
       {},
       {Choice(3, 5)},
       {},
       {{0, 0}},
       4,
       3,
       5,
       0,
       {"menu 3 1", "load 3 5"}},
      {"load cancelled, then slot 6",
       true,
       {},
       {Choice(3), Choice(3)},
       {},
       {{1, -1}, {0, 6}},
       4,
       3,
       1,
       6,
       {"menu 3 1", "load 3 1", "menu 3 1", "load 3 1"}},
      {"credits come back to the menu, then the menu's quit",
       true,
       {},
       {Choice(0), {1, 1, false, 0}},
       {},
       {},
       1,
       3,
       1,
       -1,
       {"menu 3 1", "menu 3 1"}},
      {"options stay open until left; back one level",
       true,
       {},
       {Choice(4), Choice(6), Choice(1)},
       {0, 1},
       {},
       2,
       3,
       1,
       -1,
       {"menu 3 1", "options", "options", "menu 3 1", "menu 3 1"}},
      {"game database without a screen goes back to the menu",
       true,
       {},
       {Choice(2), Choice(1)},
       {},
       {},
       2,
       3,
       1,
       -1,
       {"menu 3 1", "menu 3 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A host of its own for each case keeps queues and log apart. It is declared before the
    // sequencer, which holds a reference to it, so it is destroyed after it.
    ScriptedHost h;
    h.logins.assign(c.logins.begin(), c.logins.end());
    h.menus.assign(c.menus.begin(), c.menus.end());
    h.options.assign(c.options.begin(), c.options.end());
    h.loads.assign(c.loads.begin(), c.loads.end());
    // Each case starts as user 3, so a different number in the log or the result can only come
    // from a login answer.
    CAccueil a(h, 3, c.skipLogin);
    ASSERT_TRUE(a.Init());
    // RunFrames gives -1 when the end never comes; stopping here keeps the checks below from
    // reading a half-finished path.
    ASSERT_GT(RunFrames(a), 0);
    EXPECT_EQ(a.ResultCode(), c.result);
    EXPECT_EQ(a.User(), c.user);
    EXPECT_EQ(a.Quest(), c.quest);
    EXPECT_EQ(a.Slot(), c.slot);
    // The end result is 1 on each path, whether it quits, starts or loads; only ResultCode tells
    // them apart.
    EXPECT_EQ(a.m_nResult, 1);
    // Music and cursor lines are dropped because they belong to starting and leaving, not to the
    // path. What remains is the exact order of the openings with their user and quest, so "load 3
    // 5" shows that the quest chosen in the menu was handed on.
    std::vector<std::string> screens;
    for (const std::string& line : h.log)
      if (line.rfind("music", 0) != 0 && line.rfind("cursor", 0) != 0) screens.push_back(line);
    EXPECT_EQ(screens, c.screens);
  }
}

TEST_F(AccueilTest, SetEcranGoesUpOneLevelAndRefusesToLeaveTheLogin) {
  CAccueil a(host, 1, false);
  EXPECT_THROW(a.SetEcran(0, 0), std::domain_error);
  // Pairs of a state and the state above it. The menu (2) goes up to the login (1), and 3, 4, 5
  // and 7 go up to the menu, while 6 has nothing above it and stays.
  const int32_t up[][2] = {{2, 1}, {3, 2}, {4, 2}, {5, 2}, {7, 2}, {6, 6}};
  for (const auto& [from, to] : up) {
    // Enters the state directly with 9 as a code that no pair uses. The next call, with 0 as its
    // target, goes up one level and must replace the 9 by its own code, which the ResultCode check
    // shows.
    a.SetEcran(from, 9);
    a.SetEcran(0, from);
    EXPECT_EQ(a.State(), to) << "from " << from;
    EXPECT_EQ(a.ResultCode(), from);
  }
  // SetEcran takes the unknown state 8 without complaint; the error comes only when Run has to act
  // on it.
  a.SetEcran(8, 0);
  EXPECT_THROW(a.Run(), std::domain_error);
}

TEST_F(AccueilTest, LoginNeedsAnEightHundredPixelScreen) {
  CGestionInt::OnResolutionChange(640);
  // An answer is ready, so the script cannot be what fails: the domain_error must come from the
  // width of 640, and the empty log shows that it came before the login was opened.
  host.logins.push_back({1, 1});
  CAccueil a(host, 1, false);
  EXPECT_THROW(a.Run(), std::domain_error);
  EXPECT_TRUE(host.log.empty());
}

TEST_F(AccueilTest, MusicStartsFromTheInterfaceSoundsFolderAtTheMixedVolume) {
  CGestionInt::Init("Interface\\", ".int", "", "", "", 12);
  CGestionInt::OnResolutionChange(800);
  CAccueil a(host, 1, true);
  ASSERT_TRUE(a.Init());
  // The log must hold this one line and nothing else, so Init starts the music but opens no screen
  // yet. HasMusic is false below because this host answers null, which Init accepts without
  // failing.
  EXPECT_EQ(host.log, std::vector<std::string>{"music Interface\\Sounds\\ACCUEIL1 44"});
  EXPECT_FALSE(a.HasMusic());
}

TEST_F(AccueilTest, LeaveLastsTheFadeWithoutMusic) {
  host.menus.push_back(Choice(1));
  CAccueil a(host, 1, true);
  a.Init();
  // Run alone, without moving the clock, so the leave begins at the very time of the first frame
  // counted below.
  a.Run();  // the menu chooses a new game
  int frames = RunFrames(a);
  // 2000 ms at 60 Hz: about 120 frames, the fade's last level reached a little after.
  EXPECT_GE(frames, 120);
  // Frame 121 is the first to see the full two seconds, at 120 x 16667 = 2000040 microseconds. The
  // upper bound leaves nine frames, about 150 ms, for the last fade level.
  EXPECT_LE(frames, 130);
  EXPECT_EQ(a.ResultCode(), 2);
  EXPECT_EQ(host.log.back(), "cursor off");
}

TEST_F(AccueilTest, LeaveWaitsForTheMusicToFadeOut) {
  host.withMusic = true;
  host.menus.push_back(Choice(1));
  CAccueil a(host, 1, true);
  a.Init();
  ASSERT_TRUE(a.HasMusic());
  a.Run();
  // 300 frames are five seconds, well past the two-second fade, so only the music can still be
  // holding the leave back.
  EXPECT_EQ(RunFrames(a, 300), -1);
  // The order matters: the cursor goes off first, then the music is told to stop, and nothing is
  // logged while waiting.
  EXPECT_EQ(std::vector<std::string>(host.log.end() - 2, host.log.end()),
            (std::vector<std::string>{"cursor off", "music stop"}));
  EXPECT_EQ(a.m_bEndRequest, 0);
  host.musicFinished = true;
  // Once the music says it has finished, the very next frame must end the leave; no new fade is
  // started.
  EXPECT_EQ(RunFrames(a, 2), 1);
  EXPECT_FALSE(a.HasMusic());
}

TEST(AlbumProgress, BestSlotComparesSheetThenImageThenTextAndKeepsTheEarlierOnATie) {
  struct Case {
    const char* name;
    // Ten slots, each given as sheet, image, text. Slots left out of a case are zero, which is why
    // "nothing anywhere" answers 0, and why a sheet of -1 in slot 1 loses to the empty slot 0;
    // compared unsigned it would win.
    ui::CAlbumProgress progress[10];
    int32_t best;
  };
  const Case cases[] = {
      {"nothing anywhere", {}, 0},
      {"higher sheet wins over more images", {{1, 9, 9}, {}, {2, 0, 0}}, 2},
      {"same sheet: images before texts", {{}, {3, 1, 9}, {3, 2, 0}}, 2},
      {"same sheet and images: texts", {{}, {}, {}, {3, 2, 4}, {3, 2, 5}}, 4},
      {"a tie keeps the earlier slot", {{}, {}, {4, 4, 4}, {}, {}, {4, 4, 4}}, 2},
      {"the automatic save wins a tie", {{4, 4, 4}, {4, 4, 4}}, 0},
      {"negative values compare signed", {{}, {-1, 0, 0}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ui::BestAlbumSlot(c.progress), c.best);
  }
}

// Gives the home tests a disk to save on: drive C lies in the temporary folder, and "SAVES\" is
// found under the root C:\GAME.
class AlbumSaves : public AccueilTest {
 protected:
  void SetUp() override {
    AccueilTest::SetUp();
    platform::ClearDrives();
    platform::SetDrive({'C', platform::DriveType::Fixed, tmp / "install", "DISK", true, false});
    // The readme files are there only to create the save folders of users 1 and 7, the two the
    // tests write for.
    for (const char* user : {"USER01", "USER07"})
      tmp.Write(std::string("install/GAME/SAVES/") + user + "/readme.txt", "x");
    platform::SetOverlayFolder(tmp / "overlay");
    ASSERT_TRUE(platform::SetCurrentDirectory("C:\\"));
    CFile::ClearRoots();
    CFile::AddRoot("C:\\GAME");
    host.archive = "SAVES\\";
  }
  void TearDown() override {
    // The base class goes first because it closes CRestore; an open save must be let go before the
    // roots and drives it was read through disappear.
    AccueilTest::TearDown();
    CFile::ClearRoots();
    platform::ClearDrives();
    platform::SetOverlayFolder("");
  }

  struct Block {
    const char* cls;
    uint32_t id;
    bool active;
  };
  struct Sheet {
    uint32_t id;
    bool active;
    std::vector<std::vector<Block>> pages;
  };
  // Writes a save with just enough in it for the album: sheets hold pages and pages hold blocks,
  // each opened and closed as a nested block, so BeginBlock and EndBlock must stay paired. A
  // failed Create returns from this helper only, and the test itself goes on.
  void WriteSave(uint32_t user, uint32_t slot, const std::vector<Sheet>& sheets) {
    ASSERT_TRUE(CSaver::Create(host.archive.c_str(), user, slot, nullptr, slot == 0));
    // Every save opens with the interpreter's section, which the reader checks.
    CSaver::WriteSection("Int");
    CSaver::WriteUInt("Quest", 1);
    CSaver::WriteUInt("Chapt", 1);
    CSaver::WriteSection("BJeu");
    for (const Sheet& s : sheets) {
      CSaver::BeginBlock();
      CSaver::WriteString("Class", "CBDFicheBaseJeu");
      CSaver::WriteUInt("ID", s.id);
      CSaver::WriteBool("Active", s.active);
      // Pages are numbered from 1 again in every sheet and carry no Active value; only sheets and
      // blocks do.
      uint32_t pageId = 1;
      for (const auto& page : s.pages) {
        CSaver::BeginBlock();
        CSaver::WriteString("Class", "CBDPageBaseJeu");
        CSaver::WriteUInt("ID", pageId++);
        for (const Block& b : page) {
          CSaver::BeginBlock();
          CSaver::WriteString("Class", b.cls);
          CSaver::WriteUInt("ID", b.id);
          CSaver::WriteBool("Active", b.active);
          CSaver::EndBlock();
        }
        CSaver::EndBlock();
      }
      CSaver::EndBlock();
    }
    // The save has to be closed here, since the tests read it back as soon as this returns.
    CSaver::Close();
  }

  testsupport::TempDir tmp;
};

TEST_F(AlbumSaves, ProgressCountsOnlyActiveSheetsAndBlocks) {
  WriteSave(
      1, 3,
      {{5, true, {{{"CBlocTexte", 4, true}, {"CBlocImage", 9, false}}, {{"CBlocImage", 2, true}}}},
       {8, false, {{{"CBlocTexte", 40, true}}}},
       {5, true, {{{"CBlocTexte", 6, true}, {"CBlocImage", 1, true}}}},
       {3, true, {{{"CBlocTexte", 70, true}}}}});
  // The highest active sheet is 5, as sheet 8 is not active. Its two entries are taken together:
  // image 2 comes from the first, text 6 from the second. Image 9 is inactive and text 70 belongs
  // to the lower sheet 3, so neither counts. The figures are the highest IDs, not how many blocks
  // there are.
  ui::CAlbumProgress p = ui::ReadAlbumProgress(host.archive.c_str(), 1, 3, false);
  EXPECT_EQ(p.sheet, 5);
  EXPECT_EQ(p.image, 2);
  EXPECT_EQ(p.text, 6);
  EXPECT_FALSE(CRestore::IsOpen());
  // Slot 4 was never written: a missing save reads as zero progress and is not an error.
  ui::CAlbumProgress none = ui::ReadAlbumProgress(host.archive.c_str(), 1, 4, false);
  EXPECT_EQ(none.sheet, 0);
}

TEST_F(AlbumSaves, GameDatabaseOpensTheBestSaveOrGoesBackAtOnce) {
  host.withAlbum = true;
  // Slot 4 shows an image of sheet 2 where the automatic save only has a text; slot 6 ties
  // with slot 4, and slot 5's higher sheet is not active.
  WriteSave(1, 0, {{2, true, {{{"CBlocTexte", 1, true}}}}});
  // As sheet, image, text this is {2, 1, 0} against {2, 0, 1} for the automatic save, so the image
  // decides before the text. Slot 6 gives the same figures as slot 4, and the earlier slot is
  // kept.
  WriteSave(1, 4, {{2, true, {{{"CBlocImage", 1, true}}}}});
  WriteSave(1, 5, {{9, false, {{{"CBlocImage", 5, true}}}}});
  WriteSave(1, 6, {{2, true, {{{"CBlocImage", 1, true}}}}});
  host.menus = {Choice(2), Choice(1)};
  {
    // Saves, but none with an active sheet: straight back to the menu.
    ScriptedHost empty;
    empty.withAlbum = true;
    empty.archive = host.archive;
    // The sheet is inactive, so the progress is all zero although a save exists. The menu must
    // then open twice with no album run in between.
    WriteSave(7, 1, {{3, false, {}}});
    empty.menus = {Choice(2), Choice(1)};
    CAccueil a(empty, 7, true);
    RunFrames(a);
    EXPECT_EQ(std::count(empty.log.begin(), empty.log.end(), "album run"), 0);
    EXPECT_EQ(std::count(empty.log.begin(), empty.log.end(), "menu 7 1"), 2);
  }
  CAccueil a(host, 1, true);
  RunFrames(a);
  ASSERT_GE(host.log.size(), 4u);
  // Init was not called, so no music line comes first: entry 0 is the menu, and the album's three
  // lines follow it.
  std::vector<std::string> album(host.log.begin() + 1, host.log.begin() + 4);
  EXPECT_EQ(album, (std::vector<std::string>{"album restore slot 4", "album run", "cursor on"}));
  EXPECT_FALSE(CRestore::IsOpen());
}

TEST_F(AccueilTest, FinishedGameUnlocksEveryEntryWithoutReadingSaves) {
  host.withAlbum = true;
  // The true in the first answer marks the game as finished. Every entry is then unlocked and no
  // "album restore" line appears, so no save is chosen, and this test needs none on disk.
  host.menus = {{0, 1, true, 2}, Choice(1)};
  CAccueil a(host, 1, true);
  RunFrames(a);
  std::vector<std::string> album(host.log.begin() + 1, host.log.begin() + 4);
  EXPECT_EQ(album, (std::vector<std::string>{"album unlock all", "album run", "cursor on"}));
}

}  // namespace
