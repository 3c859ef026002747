/*
 * Runs the program's start-up, CApp::Init, against fake display, sound, interface and video
 * objects and emulated drives, registry and message boxes. A test first writes the INI file and
 * sets up the drives, then calls RunInit, and afterwards reads the evidence: the call log that the
 * fakes share, the trace text, the recorded boxes, and the static members of CConfig, CFile and
 * CApp. Those statics outlive a start, so a test that starts the program several times has to shut
 * down or reset the shell between rounds.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "AppFakes.h"
#include "app/Config.h"
#include "app/Locale.h"
#include "common/File.h"
#include "common/System.h"
#include "framework/Application.h"
#include "framework/Cpu.h"
#include "platform/CodePage.h"
#include "platform/Drives.h"
#include "platform/Instance.h"
#include "platform/MessageBox.h"
#include "platform/Options.h"
#include "platform/Path.h"
#include "platform/Registry.h"
#include "raster/RasterState.h"
#include "render/MeshRender.h"

namespace {

// A start of the program in the test's folder: the installation in "inst" (the current folder,
// so the working folder), the data disc in CD-ROM drive D: (host folder "disc"), a removable
// drive E: (host folder "usb"). The exit function is the program's: it shuts the shell down.
// Each run marks itself in the test's own runtime folder, so parallel runs never meet.
class AppInitTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    platform::SetRuntimeFolder(dir.Path().string());
    // Timer, active flag, file roots and locale are shared by the whole test process, so they are
    // cleared before a test and must not carry over from the one that ran before.
    AppTimer.Stop();
    CApp::AppActive = 0;
    CFile::ClearRoots();
    CLocale::Reset();
    // The folders must exist before the current folder can move into "inst". "other" is the target
    // of the App Paths entry.
    for (const char* folder : {"inst/System", "disc", "usb/System", "other/System"})
      std::filesystem::create_directories(dir.Path() / folder);
    ASSERT_TRUE(platform::SetCurrentDirectory(GameFolder("inst").c_str()));
    Disc('D', "WENDRIK");
    platform::SetDrive(
        {'E', platform::DriveType::Removable, (dir.Path() / "usb").string(), "USB", true, false});
    AppServices().video = &video;
    Vexagen::SetExitCallback(Vexagen::CFunctionCallback<Vexagen::CApplication&>(OnAppExit));
    // The result is dropped: the call serves to empty the record, so a later check for "no box"
    // sees only this test's boxes.
    platform::TakeBoxRecords();
  }
  void TearDown() override {
    Vexagen::SetExitCallback(Vexagen::CApplicationCallback());
    // Released while the runtime folder is still the one in which the marker was made; that
    // setting is cleared below.
    ReleaseInstanceMarker();
    AppTimer.Stop();
    // A presenter can capture locals of the test body by reference, as the CD prompt test does, so
    // it must not outlive the test.
    platform::SetBoxPresenter(nullptr);
    platform::SetRuntimeFolder("");
    platform::SetCurrentDirectory("C:\\");
    platform::RemoveDrive('D');
    platform::RemoveDrive('E');
    CFile::ClearRoots();
    CLocale::Reset();
    ShellFixture::TearDown();
  }
  // A CD-ROM drive with a disc of that label in it; null: no disc.
  void Disc(char letter, const char* label) {
    // A null label leaves the drive in place with no host folder and its disc flag false. That
    // differs from RemoveDrive, after which there is no such drive at all; start-up answers the
    // two cases differently.
    platform::SetDrive({letter, platform::DriveType::CdRom,
                        label ? (dir.Path() / "disc").string() : "", label ? label : "",
                        label != nullptr, false});
  }
  void Settings(const std::string& text, const char* folder = "inst") {
    dir.Write(std::string(folder) + "/System/WENDRIK.INI", text);
  }
  // The App Paths entry of the program.
  void AppPath(const std::string& path) {
    // A failed ASSERT leaves only this helper, not the calling test.
    platform::RegKey key = 0;
    ASSERT_EQ(platform::RegCreateKeyEx(
                  platform::HKEY_LOCAL_MACHINE,
                  "software\\Microsoft\\windows\\CurrentVersion\\App Paths\\DEMO_WENDRIK.EXE",
                  platform::KEY_ALL_ACCESS, key),
              0u);
    // The size of a REG_SZ value counts the terminating zero, hence the + 1.
    platform::RegSetValueEx(key, "Path", platform::REG_SZ,
                            reinterpret_cast<const uint8_t*>(path.c_str()),
                            uint32_t(path.size() + 1));
    platform::RegCloseKey(key);
  }
  static std::string Upper(std::string text) {
    // The cast matters for bytes above 127: toupper has undefined behaviour for a negative char
    // other than EOF.
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }
  // Init to its end: the code of the process's end, or -1 when Init returned (with `result`).
  int RunInit(bool& result) {
    // While this object lives, the end of the process arrives as a ProcessExit exception, so the
    // test carries on. On that path `result` keeps the caller's value. Expected exit codes must
    // not be -1, which is taken for a normal return.
    testsupport::TerminatorThrows terminator;
    try {
      result = CApp::Init(application);
      return -1;
    } catch (const testsupport::ProcessExit& exit) {
      return exit.code;
    }
  }
  // The positions of the texts in the trace, each after the one before; npos when one is missing.
  bool TracedInOrder(const std::vector<std::string>& texts) {
    const std::string traced = Traced();
    size_t at = 0;
    // Each search begins where the last match ended, so one piece of trace cannot serve two texts.
    // Splitting a line into two texts skips the part between them, such as a task id that is not
    // fixed. A missing text is reported with the whole trace.
    for (const std::string& text : texts) {
      at = traced.find(text, at);
      if (at == std::string::npos) {
        ADD_FAILURE() << "not traced in order: " << text << "\n" << traced;
        return false;
      }
      at += text.size();
    }
    return true;
  }

  Vexagen::CApplication application;
  // `log` belongs to the base class and so is constructed before this member takes it.
  FakeVideo video{log};
};

TEST_F(AppInitTest, AFlatStartRunsItsStepsInOrder) {
  // Values that can be recognised in the calls below: Inversion=1 becomes SetReverseStereo 1, the
  // driver name Second becomes device 1, and the width of 800 selects MovieSize800, so the movie
  // font size is 13 and not 11. No interface font is given, which leaves arial 18.
  Settings(
      "[Paths]\r\nInterface=Interface\r\nMovies=Movies\r\nLocale=Locale\r\n"
      "[Display]\r\nWidth=800\r\nHeight=600\r\nFullScreen=0\r\n"
      "[Sound]\r\nsound drv=Second\r\nInversion=1\r\nMinDist=200\r\n"
      "[Fonts]\r\nMovieName=movie\r\nMovieSize640=11\r\nMovieSize800=13\r\n");
  bool result = false;
  ASSERT_EQ(RunInit(result), -1);
  EXPECT_TRUE(result);
  const std::string interfaceInit = "GestionInt Init Interface\\ .txt Interface\\ " +
                                    std::string(CConfig::GetCatalogPath().GetBuffer()) +
                                    "Wendrik.cat arial 18";
  const std::string movies = "Movies\\ ";
  // The fakes write to one log, so this comparison also fixes the order between them: display,
  // then sound, then interface, then logos. Both logos go through one player and one movie object,
  // which is initialised and run twice but closed and deleted once.
  EXPECT_EQ(Only({"Open", "IconBig", "Sound", "OpenDevice", "SetReverse", "Stream", "GestionInt",
                  "Init", "Player", "Movie"}),
            (std::vector<std::string>{
                "Open display 800x600 full=0 \"Demo_Wendrik\" 1 mode=0", "IconBig",
                "SoundInitialize 2.00 30.00 1.00", "OpenDevice 1 3D", "SetReverseStereo 1",
                "StreamInitialize", interfaceInit, "Player 800x600 640x480",
                "Movie Init Movies\\ vexa 0x8000 " +
                    std::string(CConfig::GetCatalogPath().GetBuffer()) + " Movies\\ movie 13 15 1",
                "Movie Run",
                "Movie Init Movies\\ bink 0x8000 " +
                    std::string(CConfig::GetCatalogPath().GetBuffer()) + " Movies\\ movie 13 15 1",
                "Movie Run", "Movie Close", "Movie delete"}));
  EXPECT_TRUE(TracedInOrder({"INFO: CPU = ", "Load Config : ",
                             "INFO: AddTask \"Master Input\" id=2 pri=500 rpri=100  [ASYNC]",
                             "INFO: AddTask \"Mouse\" id=", " pri=100 rpri=30200 [SUP] [ASYNC]",
                             "INFO: AddTask \"Bulle\" id=", " pri=100 rpri=30190 [SUP] [ASYNC]",
                             "PLAY logo\n", "PLAY logo vexa \n", "debut PLAY logo \n",
                             "fin PLAY logo \n", "fini PLAY logo\n"}));
  // rfind with position 0 can match only at the very start, so this requires the CPU line to be
  // the first thing traced.
  EXPECT_EQ(Traced().rfind("INFO: CPU = ", 0), 0u);
  EXPECT_EQ(Traced().find("pas de gestionnaire"), std::string::npos);
  // No App Paths entry: the installation is the current folder; the data are on it.
  const std::string install = Upper(GameFolder("inst"));
  EXPECT_EQ(CConfig::InstallPath.GetBuffer(), install);
  EXPECT_EQ(CConfig::DiscPath.GetBuffer(), install);
  // The CD-ROM drive is still registered as the second root, although DiscPath names the
  // installation.
  EXPECT_EQ(CFile::GetRootList().GetCount(), 2);
  EXPECT_STREQ(CFile::GetRoot(1).GetBuffer(), "D:\\");
  EXPECT_TRUE(AppTimer.scheduled);
  EXPECT_EQ(CApp::AppActive, 1);
  EXPECT_TRUE(platform::TakeBoxRecords().empty());

  // The end of the program releases what the start built, in order.
  CApp::AddTask(new CRecTask(log, "Game", 1, 100, 100), false, false, false);
  // Three resident tasks from the start (Master Input, Mouse, Bulle) plus the one just added.
  EXPECT_EQ(CApp::TaskList.GetCount(), 4);
  log.clear();
  OnAppExit(application);
  // The game's task goes first, while sound and interface are still up; a task's destructor may
  // therefore still use them.
  EXPECT_EQ(log, (std::vector<std::string>{"delete Game", "StreamRelease", "SoundTerminate",
                                           "GestionInt Exit"}));
  EXPECT_EQ(CApp::TaskList.GetCount(), 0);  // the resident tasks are deleted too
  EXPECT_EQ(CFile::GetRootList().GetCount(), 0);
  EXPECT_FALSE(IsAlreadyRunning("_WENDRIK_")) << "the marker is released";
}

TEST_F(AppInitTest, TheLogosAreCentredOnTheScreenInUse) {
  // 800 x 600 centres them at (80, 60); on a 640 x 480 screen those offsets would cut off their
  // right and bottom edges, so they fill it. Without the start-up videos (--no-logos) no player
  // is made.
  struct Case {
    const char* display;
    bool noLogos;
    std::vector<std::string> players;
  };
  // The offsets are half the spare room: (800 - 640) / 2 = 80 and (600 - 480) / 2 = 60. Kept on a
  // 640 wide screen, the right edge would fall at 80 + 640 = 720. The first size in the player's
  // log entry must follow the configured display.
  const Case cases[] = {
      {"Width=800\r\nHeight=600", false, {"Player 800x600 640x480"}},
      {"Width=640\r\nHeight=480", false, {"Player 640x480 640x480"}},
      {"Width=640\r\nHeight=480", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display);
    Settings(std::string("[Paths]\r\nMovies=Movies\r\n[Display]\r\n") + c.display +
             "\r\nFullScreen=0\r\n");
    // Starting from the current options changes noLogos alone and leaves the other switches as
    // they are.
    platform::Options options = platform::CurrentOptions();
    options.noLogos = c.noLogos;
    platform::ApplyOptions(options);
    log.clear();
    bool result = false;
    ASSERT_EQ(RunInit(result), -1);
    platform::ApplyOptions(platform::Options{});
    EXPECT_EQ(Only({"Player"}), c.players);
    // Shuts down what this round's Init built, including its instance marker, so the next round
    // starts from an empty shell.
    OnAppExit(application);
  }
}

TEST_F(AppInitTest, TheInstallationAndTheDataDiscAreFound) {
  struct Case {
    const char* name;
    bool appPath;          // an App Paths entry naming "other"
    const char* dLabel;    // disc in D:, null: none
    const char* eCdLabel;  // E: a CD-ROM drive with this disc (null: E: stays removable)
    const char* root1;
  };
  // Two rules are covered. A CD-ROM drive whose label matches, ignoring case, wins wherever it is;
  // if none matches, the first CD-ROM drive is taken, even when it is empty or holds another disc.
  const Case cases[] = {
      {"no registry entry", false, "WENDRIK", nullptr, "D:\\"},
      {"the App Paths entry", true, "WENDRIK", nullptr, "D:\\"},
      {"a wrong label: the first CD-ROM drive", false, "OTHER", nullptr, "D:\\"},
      {"an empty first drive: the first CD-ROM drive", false, nullptr, nullptr, "D:\\"},
      {"the labelled disc in the second drive, any case", false, "OTHER", "wendrik", "E:\\"},
  };
  int run = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetShell();
    // Init leaves its marker behind here, as no exit function runs in this loop. The next round
    // would take it for another copy and end with code 0.
    ReleaseInstanceMarker();
    CFile::ClearRoots();
    CConfig::Reset();
    log.clear();
    // A registry of its own for each case.
    platform::SetRegistryFile(dir.Path() / ("registry" + std::to_string(++run) + ".txt"));
    // GameFolder ends in a backslash, which is cut off here. The expected InstallPath has it, so
    // Init must add the separator to a registry path that lacks one.
    if (c.appPath) AppPath(GameFolder("other").substr(0, GameFolder("other").size() - 1));
    Disc('D', c.dLabel);
    if (c.eCdLabel) Disc('E', c.eCdLabel);
    bool result = false;
    ASSERT_EQ(RunInit(result), -1);
    const std::string install = Upper(GameFolder(c.appPath ? "other" : "inst"));
    EXPECT_EQ(CConfig::InstallPath.GetBuffer(), install);
    EXPECT_EQ(CConfig::DiscPath.GetBuffer(), install) << "a flat install reads its data on disk";
    ASSERT_EQ(CFile::GetRootList().GetCount(), 2);
    // The root is compared regardless of case, while InstallPath above must already be in upper
    // case.
    EXPECT_EQ(Upper(CFile::GetRoot(0).GetBuffer()), install);
    EXPECT_STREQ(CFile::GetRoot(1).GetBuffer(), c.root1);
    // Makes E: removable again after the row that turned it into a CD-ROM drive; D: is set afresh
    // in each round.
    platform::SetDrive(
        {'E', platform::DriveType::Removable, (dir.Path() / "usb").string(), "USB", true, false});
  }
}

TEST_F(AppInitTest, FailedStartsEndWithTheirCodeAndBox) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    int code;            // -1: Init returns false
    std::u16string box;  // empty: no box
  };
  // The arrange functions run inside the loop, after the defaults are restored, so a row states
  // only its difference from a good start. They change fixture state through the captured
  // references.
  const Case cases[] = {
      {"a second copy ends quietly", [] {}, 0, u""},
      {"no CD-ROM drive", [&] { platform::RemoveDrive('D'); }, 1,
       u"Could not find CD-ROM drive:\nApplication aborted..."},
      {"a removable drive with a flat install",
       [&] { ASSERT_TRUE(platform::SetCurrentDirectory("E:\\")); }, 1,
       u"Could not locate game installation:\nApplication aborted..."},
      {"a DVD install", [&] { Settings("[Install]\r\nType=DVD\r\n"); }, 1,
       u"DVD install type not yet supported:\nApplication aborted..."},
      {"a CD install whose prompt is cancelled",
       [&] {
         // The type is in lower case here and in upper case in the prompt test; both lead to the
         // prompt. No presenter is installed in this test, and the prompt then counts as
         // cancelled, so Init returns false instead of ending the process.
         Settings("[Install]\r\nType=cd\r\n");
         Disc('D', nullptr);
       },
       -1, u"Please insert\nWendrik CD \nin your CD player"},
      {"the display cannot be opened", [&] { display.openSucceeds = false; }, 1,
       u"Could not initialize display:\nApplication aborted..."},
      {"the install catalog's text",
       [&] {
         Settings("[Paths]\r\nLocale=Locale\r\n");
         // The catalog entry replaces the built-in message, and its "|" becomes a line break:
         // "CD-ROM|Abandon..." is shown as two lines.
         dir.Write("inst/Locale/french/Catalogs/Install.cat",
                   "VEXA_CATALOG\r\n101 \"Pas de lecteur de CD-ROM|Abandon...\"\r\n");
         platform::RemoveDrive('D');
       },
       1, u"Pas de lecteur de CD-ROM\nAbandon..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetShell();
    ReleaseInstanceMarker();
    CFile::ClearRoots();
    CConfig::Reset();
    CLocale::Reset();
    log.clear();
    // An empty file replaces the settings of the row before, which might have asked for a DVD or
    // CD install.
    Settings("");
    Disc('D', "WENDRIK");
    display.openSucceeds = true;
    bool existed = false;
    // The other copy's marker.
    const int other = c.code == 0 ? platform::CreateInstanceMarker("_WENDRIK_", existed) : 0;
    c.arrange();
    // Starts as true so that the false expected for code -1 can only come from Init.
    bool result = true;
    EXPECT_EQ(RunInit(result), c.code);
    if (c.code == -1) EXPECT_FALSE(result);
    auto boxes = platform::TakeBoxRecords();
    if (c.box.empty()) {
      EXPECT_TRUE(boxes.empty());
      EXPECT_TRUE(Only({"Open"}).empty()) << "a second copy must not open the display";
    } else {
      // Fatal, because back() on an empty vector is undefined.
      ASSERT_FALSE(boxes.empty());
      EXPECT_EQ(boxes.back().text, c.box);
    }
    if (c.code >= 0) {
      // The exit function ran: the shell is shut down.
      EXPECT_EQ(Only({"StreamRelease", "SoundTerminate", "GestionInt Exit"}),
                (std::vector<std::string>{"StreamRelease", "SoundTerminate", "GestionInt Exit"}));
      EXPECT_FALSE(AppTimer.scheduled);
    }
    if (other != 0) platform::CloseInstanceMarker(other);
    // Undoes the row that moved to E:, and the lines below undo the missing drive and the added
    // catalog.
    platform::SetCurrentDirectory(GameFolder("inst").c_str());
    Disc('D', "WENDRIK");
    std::filesystem::remove_all(dir.Path() / "inst/Locale");
  }
}

TEST_F(AppInitTest, ACdInstallPromptsUntilTheDataDiscIsInserted) {
  Settings("[Install]\r\nType=CD\r\n");
  Disc('D', nullptr);
  int prompts = 0;
  // The first prompt is answered with the drive still empty, the second after inserting a wrong
  // disc, the third after inserting the right one under a lower-case label. OK alone is never
  // enough; the label is checked again after each answer, which makes three prompts.
  platform::SetBoxPresenter([&](const platform::BoxRecord& box) {
    EXPECT_EQ(box.text, u"Please insert\nWendrik CD \nin your CD player");
    EXPECT_EQ(box.buttons, platform::BoxButtons::OkCancel);
    ++prompts;
    if (prompts == 2) Disc('D', "OTHER");  // a wrong disc: asked again
    if (prompts == 3) Disc('D', "wendrik");
    return platform::IDOK;
  });
  bool result = false;
  ASSERT_EQ(RunInit(result), -1);
  EXPECT_TRUE(result);
  EXPECT_EQ(prompts, 3);
  EXPECT_EQ(CApp::DiscLocked, 1) << "the disc is validated";
  // Unlike a flat install, a CD install reads its data from the drive.
  EXPECT_STREQ(CConfig::DiscPath.GetBuffer(), "D:\\");
}

TEST_F(AppInitTest, StartingFromADiscIsAVolatileInstall) {
  // The disc holds the game itself and says so.
  dir.Write("disc/System/WENDRIK.INI", "[Install]\r\nType=VOLATILE\r\n");
  ASSERT_TRUE(platform::SetCurrentDirectory("D:\\"));
  bool result = false;
  ASSERT_EQ(RunInit(result), -1);
  EXPECT_TRUE(result);
  EXPECT_STREQ(CConfig::InstallPath.GetBuffer(), "D:\\");
  EXPECT_STREQ(CConfig::DiscPath.GetBuffer(), "D:\\");
  EXPECT_EQ(CFile::GetRootList().GetCount(), 1) << "one root, never twice";
  // \xE9 is a single byte, the e acute of the Windows Western code page; the escape ends at the
  // colon, which is not a hexadecimal digit.
  EXPECT_TRUE(TracedInOrder(
      {"INFO: lancement depuis CD/DVD: install volatile suppos\xE9:\n", "      \"D:\\\"\n"}));
}

TEST_F(AppInitTest, SoundRows) {
  struct Case {
    const char* name;
    const char* driver;  // [Sound] sound drv
    bool initializes;
    std::vector<std::string> devices;
    bool streams;
    std::vector<std::string> calls;
    std::vector<std::string> traces;  // "pas de gestionnaire" lines
    const char* written;              // sound drv in the file afterwards
  };
  const std::string noSound = "INFO: pas de gestionnaire de son...";
  const std::string noStream = "INFO: pas de gestionnaire de stream audio...";
  // The driver name is looked up in the device list and its position is opened; an unknown or
  // empty name gives device 0. Only an empty name is replaced in the file, so "Other" stays
  // "Other" while "" becomes "Primary". "_none_" opens nothing and is no error, hence no trace
  // line. StreamInitialize is called in every row, even when there is no sound manager.
  const Case cases[] = {
      {"a name found",
       "Second",
       true,
       {"Primary", "Second"},
       true,
       {"OpenDevice 1 3D", "SetReverseStereo 0", "StreamInitialize"},
       {},
       "Second"},
      {"an unknown name: the first device",
       "Other",
       true,
       {"Primary", "Second"},
       true,
       {"OpenDevice 0 3D", "SetReverseStereo 0", "StreamInitialize"},
       {},
       "Other"},
      {"empty: the opened name is written back",
       "",
       true,
       {"Primary", "Second"},
       true,
       {"OpenDevice 0 3D", "SetReverseStereo 0", "StreamInitialize"},
       {},
       "Primary"},
      {"no device wanted", "_none_", true, {"Primary"}, true, {"StreamInitialize"}, {}, "_none_"},
      {"no device", "", true, {}, true, {"StreamInitialize"}, {noSound}, ""},
      {"no sound manager",
       "Second",
       false,
       {"Primary", "Second"},
       true,
       {"StreamInitialize"},
       {noSound},
       "Second"},
      {"no stream manager",
       "Second",
       true,
       {"Primary", "Second"},
       false,
       {"OpenDevice 1 3D", "SetReverseStereo 0", "StreamInitialize"},
       {noStream},
       "Second"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetShell();
    ReleaseInstanceMarker();
    CFile::ClearRoots();
    CConfig::Reset();
    log.clear();
    Settings(std::string("[Sound]\r\nsound drv=") + c.driver + "\r\n");
    sound.initializes = c.initializes;
    sound.devices = c.devices;
    sound.streams = c.streams;
    // The trace file keeps growing from row to row; starting at its present size limits Traced()
    // to this row.
    traceStart = dir.Read("trace.txt").size();
    bool result = false;
    ASSERT_EQ(RunInit(result), -1);
    std::vector<std::string> calls = Only({"OpenDevice", "SetReverse", "Stream"});
    EXPECT_EQ(calls, c.calls);
    EXPECT_EQ(Only({"SoundInitialize"}).size(), 1u);
    const std::string traced = Traced();
    // Checked both ways: a line the row lists must appear, and one it does not list must be
    // absent.
    for (const std::string& line : {noSound, noStream}) {
      bool expected = std::find(c.traces.begin(), c.traces.end(), line) != c.traces.end();
      EXPECT_EQ(traced.find(line) != std::string::npos, expected) << line;
    }
    char written[64];
    // Reads the file itself, since the write-back is what is tested. A missing key also reads as
    // empty.
    IniReadString((GameFolder("inst") + "System\\WENDRIK.INI").c_str(), "Sound", "sound drv",
                  written, sizeof written, "");
    EXPECT_STREQ(written, c.written);
  }
}

TEST_F(AppInitTest, TheInterfaceTakesTheLocalesFontAndReadingDirection) {
  // Verdana must lose to the David 15 of locale.ini below: the locale's fonts take precedence over
  // the program's settings. RTLReading=true arrives as SetRightToLeft 1.
  Settings("[Paths]\r\nLocale=Loc\r\nInterface=Int\r\n[Fonts]\r\nInterfName=Verdana\r\n");
  dir.Write("inst/Loc/hebrew/Catalogs/Wendrik.cat", "VEXA_CATALOG\r\n");
  dir.Write("inst/Loc/hebrew/locale.ini",
            "[Language]\r\nRTLReading=true\r\n[Fonts]\r\nInterfName=David\r\nInterfSize=15\r\n");
  bool result = false;
  ASSERT_EQ(RunInit(result), -1);
  EXPECT_EQ(Only({"GestionInt Init", "SetRightToLeft"}),
            (std::vector<std::string>{
                "GestionInt Init Int\\ .txt Int\\ Loc\\hebrew\\Catalogs\\Wendrik.cat David 15",
                "SetRightToLeft 1"}));
}

TEST_F(AppInitTest, ALogoThatCannotBeOpenedIsSkipped) {
  // The first logo fails to open, so only one run remains, against two in a full start. "PLAY logo
  // vexa" is still traced, and the movie is still closed.
  video.missing = {"vexa"};
  bool result = false;
  ASSERT_EQ(RunInit(result), -1);
  EXPECT_TRUE(result);
  EXPECT_EQ(Only({"Movie Run", "Movie Close"}),
            (std::vector<std::string>{"Movie Run", "Movie Close"}));
  EXPECT_TRUE(TracedInOrder(
      {"PLAY logo vexa \n", "debut PLAY logo \n", "fin PLAY logo \n", "fini PLAY logo\n"}));
}

// The software path is wired before anything draws: the rasterizer reads the framework's
// processor word, and the software mesh drawers are all in their table.
TEST_F(AppInitTest, TheSoftwareRasterizerIsWiredAtStartUp) {
  // Table and feature source are emptied first, so whatever is found afterwards was put there by
  // Init.
  MeshDrawersSoft() = CMeshDrawerTable{};
  SetRasterFeatureSource(nullptr);
  const uint32_t features = Vexagen::CpuFeatures;
  bool result = false;
  ASSERT_EQ(RunInit(result), -1);
  // Changed after Init, so the check passes only if the rasterizer reads the word on request and
  // not from a copy made at start-up. The real value is put back afterwards, as the word is
  // global.
  Vexagen::CpuFeatures = 0x00800001;
  EXPECT_EQ(RasterProcessorFeatures(), 0x00800001u);
  Vexagen::CpuFeatures = features;
  SetRasterFeatureSource(nullptr);
  for (MeshDrawerFunction drawer : MeshDrawersSoft().drawers) EXPECT_NE(drawer, nullptr);
}

}  // namespace
