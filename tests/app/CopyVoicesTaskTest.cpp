/*
 * Tests the task that copies the voice files from one folder to another: its passes, its prompts
 * and results, its cover screen and its progress bar. The fixture sets up a disc install with a
 * simulated drive D:, and fake interface objects write what they are asked into one shared log
 * that the tests compare. A test steps the task with Run until it asks to end, then reads its
 * result, its counters and the boxes shown. Drives, data roots and display settings are global, so
 * TearDown puts them back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "AppFakes.h"
#include "app/CopyVoicesTask.h"
#include "common/BigFile.h"
#include "common/File.h"
#include "image/Draw.h"
#include "platform/CodePage.h"
#include "platform/Drives.h"
#include "render/Display.h"

namespace {

// The interface's message box: records each text, answers from a queue (then yes).
class PromptBox : public IGestionInt {
 public:
  explicit PromptBox(EventLog& log) : m_log(log) {}
  int MessageBoxModal(const char* templateName, const char16_t* text, int style) override {
    m_log.push_back(std::string("Box ") + templateName + " " + std::to_string(style) + " " +
                    platform::WideToNarrow(text));
    // With the queue empty the answer is yes, so a test queues only the answers that matter, in
    // the order of the boxes.
    if (answers.empty()) return 1;
    int answer = answers.front();
    answers.erase(answers.begin());
    return answer;
  }
  std::vector<int> answers;

 private:
  EventLog& m_log;
};

class CopyVoicesTaskTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    // A disc install reading the archives, its disc in drive D:.
    CConfig::InstallType = CConfig::INSTALL_CD;
    CConfig::DiscPath = "D:\\";
    CConfig::UseArchives = 1;
    CFile::SetArchive(nullptr);  // archive reading only switches the data roots here
    Disc("WENDRIK");
    AppServices().gestionInt = &prompts;
    AppServices().screens = &screens;
    ScreenWidth = 640;
    std::filesystem::create_directories(dir.Path() / "src");
    std::filesystem::create_directories(dir.Path() / "dst");
  }
  void TearDown() override {
    // The archive, the roots and drive D: are not owned by this fixture, so they are restored
    // here, before the base fixture takes down the rest.
    ResetDisplayGlobals();
    CFile::EnableBigFile(false);
    CFile::SetArchive(&CBigFile::GetFileArchive());
    CFile::ClearRoots();
    platform::RemoveDrive('D');
    ShellFixture::TearDown();
  }
  // The disc in drive D: by its label; null: no disc.
  void Disc(const char* label) {
    // Calling this again changes the disc in the drive, which the endings test does for each of
    // its cases.
    std::filesystem::create_directories(dir.Path() / "disc");
    platform::SetDrive({'D', platform::DriveType::CdRom,
                        label ? (dir.Path() / "disc").string() : "", label ? label : "",
                        label != nullptr, false});
  }
  // The data roots in use with archive reading on: the installation and the disc.
  void ReadFromTheDisc() {
    // The roots are filled with archive reading off and it is turned on last. A case with a wrong
    // disc removes the disc's root, so the list is rebuilt before each run.
    CFile::EnableBigFile(false);
    CFile::ClearRoots();
    CFile::AddRoot(CConfig::InstallPath);
    CFile::AddRoot(CConfig::DiscPath);
    CFile::EnableBigFile(true);
  }
  // The game's name of a host folder, with its trailing backslash.
  std::string Folder(const char* name) {
    // A host folder /tmp/x/src becomes C:\tmp\x\src\.
    std::string path = "C:" + (dir.Path() / name).string() + "/";
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  }
  void Voices(int count) {
    // The text file is written even for a count of 0, so an "empty" folder still holds a file that
    // must not be copied.
    for (int i = 0; i < count; ++i) dir.Write("src/v" + std::to_string(i) + ".apc", "voice");
    dir.Write("src/notes.txt", "not a voice");
  }
  // Runs the task's steps until it asks to end (bounded); the number of steps.
  int RunToEnd(CCopyVoicesTask& task) {
    int steps = 0;
    // The bound turns a task that never ends into a failed check in the caller instead of a hang.
    while (!task.m_bEndRequest && steps < 1000) {
      EXPECT_EQ(task.Run(), 1);
      ++steps;
    }
    return steps;
  }
  std::vector<std::string> Boxes() { return Only({"Box"}); }

  PromptBox prompts{log};
  CoverScreens screens{log};
};

TEST_F(CopyVoicesTaskTest, CopiesTheFolderThreeTimesThenAsksOnceMore) {
  Voices(3);
  CCopyVoicesTask task(Folder("src").c_str(), Folder("dst").c_str(), 9);
  EXPECT_STREQ(task.GetName(), "Copy_Voices_Task");
  ASSERT_TRUE(task.Init());
  RunToEnd(task);
  EXPECT_EQ(task.m_nResult, 1);
  // Copies are counted, not distinct files: 3 voices in 3 passes make 9, the expected count given
  // to the constructor. The pass number has then moved on to 4.
  EXPECT_EQ(task.m_nCopiedCount, 9u);
  EXPECT_EQ(task.m_nPass, 4);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(dir.Read("dst/v" + std::to_string(i) + ".apc"), "voice");
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "dst/notes.txt"));
  // No catalog here: the prompt is the number alone, shown once at the end, with 1.
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Box c8msb 130 1\n"});
  EXPECT_NE(Traced().find("impossible de charger 'wendrik.cat'"), std::string::npos);
  // The literal is split because the c after \xE2 would be read as part of the hex escape.
  EXPECT_NE(Traced().find("t\xE2"
                          "che souris inexistante"),
            std::string::npos);
}

TEST_F(CopyVoicesTaskTest, EndingsAndTheirResults) {
  struct Case {
    const char* name;
    bool dataDisc;
    bool anyDisc;
    std::vector<int> answers;
    bool targetExists;
    int voices;
    uint8_t result;
    std::vector<std::string> boxes;
    bool ejected;
  };
  // A queued 0 refuses the request for the disc, which adds a box before the closing one; the
  // closing box gets the default yes. An empty folder is a success (1), a refusal or a failed copy
  // is not (0).
  const Case cases[] = {
      {"empty folder", true, true, {}, true, 0, 1, {"Box c8msb 130 1\n"}, false},
      {"disc refused",
       false,
       false,
       {0},
       true,
       2,
       0,
       {"Box c8msb 130 1\n", "Box c8msb 130 1\n"},
       false},
      {"wrong disc ejected, then refused",
       false,
       true,
       {0},
       true,
       2,
       0,
       {"Box c8msb 130 1\n", "Box c8msb 130 1\n"},
       true},
      {"copy failed", true, true, {}, false, 2, 0, {"Box c8msb 130 1\n"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    // Voices left by the previous case would be copied again, so the source starts empty each
    // time.
    std::filesystem::remove_all(dir.Path() / "src");
    std::filesystem::create_directories(dir.Path() / "src");
    Voices(c.voices);
    // The lower-case label must be accepted like the upper-case one of SetUp.
    Disc(c.dataDisc ? "wendrik" : c.anyDisc ? "OTHER" : nullptr);
    ReadFromTheDisc();
    prompts.answers = c.answers;
    std::string target = c.targetExists ? Folder("dst") : Folder("missing");
    // Init is not called here, so Run has to reach its ending without the cover.
    CCopyVoicesTask task(Folder("src").c_str(), target.c_str(), 10);
    RunToEnd(task);
    EXPECT_TRUE(task.m_bEndRequest);
    EXPECT_EQ(task.m_nResult, c.result);
    EXPECT_EQ(Boxes(), c.boxes);
    // A wrong disc is let go: only the installation stays a data root.
    EXPECT_EQ(CFile::GetRootList().GetCount(), c.ejected ? 1 : 2);
  }
  EXPECT_NE(Traced().find("\xE9"
                          "chec CCopyVoicesTask::CopyFile(\""),
            std::string::npos);
}

TEST_F(CopyVoicesTaskTest, TheCoverLivesWithTheTask) {
  {
    CCopyVoicesTask task(Folder("src").c_str(), Folder("dst").c_str(), 10);
    ASSERT_TRUE(task.Init());
    std::vector<std::string> made = Only({"Screen"});
    ASSERT_EQ(made.size(), 1u);
    EXPECT_NE(made[0].find("640x480\\ CouvBar 0001"), std::string::npos) << made[0];
    EXPECT_TRUE(CApp::FindTaskByName("Cover"));
  }
  // The inner block has destroyed the task, and its cover must be gone from the task list with it.
  EXPECT_FALSE(CApp::FindTaskByName("Cover"));
}

TEST_F(CopyVoicesTaskTest, TheBarGrowsOnItsRowsInTheScreenColours) {
  struct Case {
    int32_t width;
    uint32_t format;
    int32_t top;
    uint16_t base;
    uint16_t step;
  };
  // The same shades in two pixel formats. The base is red 5 in both: 5 << 11 is 0x2800, 5 << 10 is
  // 0x1400. A step adds red 2 and blue 1, and green 2 in six bits or 1 in five. The middle row of
  // the first case is 0x2800 + 4 * 0x1041 = 0x6904.
  const Case cases[] = {{640, PFID_R5G6B5, 460, 0x2800, 0x1041},
                        {800, PFID_R5G5B5, 580, 0x1400, 0x0821}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    ScreenWidth = c.width;
    ScreenPixelFormat = CPixelFormat(c.format);
    display.back.Create(uint32_t(c.width), uint32_t(c.width) * 3 / 4, CPixelFormat(c.format), 0, 1);
    ClearImage(display.back, 0);
    // Only Render is called on this task, so the folders are never read; 100 is the count that
    // fills the bar.
    CCopyVoicesTask task("C:\\", "C:\\", 100);
    auto pixel = [&](int32_t x, int32_t y) {
      return *reinterpret_cast<uint16_t*>(display.back.PixelAddress(x, y));
    };
    task.m_nCopiedCount = 0;  // nothing copied: nothing drawn
    EXPECT_TRUE(task.Render());
    EXPECT_EQ(pixel(2, c.top + 4), 0);
    task.m_nCopiedCount = 50;  // half
    EXPECT_TRUE(task.Render());
    // The bar starts at x = 2 and is at most width - 4 wide. At 640, half is 318 pixels, x = 2 to
    // 319; at 800 it is 398, ending at 399.
    const int32_t last = 1 + (c.width - 4) / 2;
    const int steps[9] = {0, 1, 2, 3, 4, 3, 2, 1, 0};
    for (int row = 0; row < 9; ++row) {
      const uint16_t colour = uint16_t(c.base + c.step * steps[row]);
      EXPECT_EQ(pixel(2, c.top + row), colour) << row;
      EXPECT_EQ(pixel(last, c.top + row), colour) << row;
      EXPECT_EQ(pixel(last + 1, c.top + row), 0) << row;
      EXPECT_EQ(pixel(1, c.top + row), 0) << row;
    }
    EXPECT_EQ(pixel(2, c.top - 1), 0);
    EXPECT_EQ(pixel(2, c.top + 9), 0);
    task.m_nCopiedCount = 250;  // past the expected count: full, never beyond
    EXPECT_TRUE(task.Render());
    // Full at 640 means x = 2 to 637, so 637 is lit and 638 is still black although the count is
    // 2.5 times the expected one.
    EXPECT_EQ(pixel(c.width - 3, c.top), c.base);
    EXPECT_EQ(pixel(c.width - 2, c.top), 0);
  }
}

}  // namespace
