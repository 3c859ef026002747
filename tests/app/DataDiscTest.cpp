#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "AppFakes.h"
#include "app/Config.h"
#include "app/ResidentTasks.h"
#include "common/File.h"
#include "platform/CodePage.h"
#include "platform/Drives.h"
#include "platform/display/Window.h"

namespace {

// The installation on C:, the data disc in drive D: (host folder "disc").
class DataDiscTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    CConfig::Reset();
    CFile::ClearRoots();
    CApp::DiscLocked = 0;
    std::filesystem::create_directories(dir.Path() / "disc");
    std::string install = "C:" + (dir.Path() / "inst").string() + "/";
    for (char& c : install)
      if (c == '/') c = '\\';
    CConfig::InstallPath = install.c_str();
    CConfig::DiscPath = "D:\\";
    Disc("WENDRIK");
  }
  void TearDown() override {
    platform::RemoveDrive('D');
    CFile::EnableBigFile(false);
    CFile::ClearRoots();
    CConfig::Reset();
    CApp::DiscLocked = 0;
    ShellFixture::TearDown();
  }
  // The disc in the drive: its label, or no medium at all (null).
  void Disc(const char* label) {
    platform::Drive d;
    d.letter = 'D';
    d.type = platform::DriveType::CdRom;
    d.hostFolder = label ? (dir.Path() / "disc").string() : "";
    d.label = label ? label : "";
    d.mediumPresent = label != nullptr;
    platform::SetDrive(d);
  }
};

TEST_F(DataDiscTest, TheDiscIsLookedForOnlyByCdInstalls) {
  struct Case {
    int32_t installType;
    const char* disc;  // label in the drive, null: empty drive
    bool labelled;     // IsDataDiscPresent("WENDRIK")
    bool any;          // IsDataDiscPresent(null)
  };
  const Case cases[] = {
      {CConfig::INSTALL_CD, "WENDRIK", true, true}, {CConfig::INSTALL_CD, "wendrik", true, true},
      {CConfig::INSTALL_CD, "OTHER", false, true},  {CConfig::INSTALL_CD, nullptr, false, false},
      {CConfig::INSTALL_FLAT, nullptr, true, true}, {CConfig::INSTALL_DVD, "OTHER", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.installType) + " " + (c.disc ? c.disc : "empty"));
    CConfig::InstallType = c.installType;
    Disc(c.disc);
    EXPECT_EQ(CApp::IsDataDiscPresent("WENDRIK"), c.labelled);
    EXPECT_EQ(CApp::IsDataDiscPresent(nullptr), c.any);
  }
}

TEST_F(DataDiscTest, ValidatingLocksAndEjectingLetsGoOfTheDisc) {
  CConfig::InstallType = CConfig::INSTALL_CD;
  const int pointer = platform::CursorShowCount();
  ASSERT_TRUE(CApp::ValidateNewCD());
  EXPECT_EQ(CApp::DiscLocked, 1);
  // Asking the same state again is traced and changes nothing.
  EXPECT_TRUE(CApp::LockCD(true));
  EXPECT_NE(Traced().find("CApp::LockCD(true) : lecteur d\xE9j\xE0 dans l'\xE9tat demand\xE9..."),
            std::string::npos);
  EXPECT_EQ(platform::CursorShowCount(), pointer - 2);  // each lock hides the pointer

  EXPECT_TRUE(CApp::EjectCD());

  Disc(nullptr);
  EXPECT_FALSE(CApp::EjectCD());
  EXPECT_FALSE(CApp::ValidateNewCD());
  EXPECT_NE(Traced().find("CApp::EjectCD() : pas de CD dans le lecteur..."), std::string::npos);
  EXPECT_NE(Traced().find("\xE9"
                          "chec CApp::ValidateNewCD() : pas de CD dans le lecteur..."),
            std::string::npos);
}

// The insert-disc prompt before a game: the interface's box, answered by the test, which may put
// a disc in the drive while the box is up.
class PromptedDisc : public IGestionInt {
 public:
  PromptedDisc(EventLog& log, std::function<void(int)> duringPrompt)
      : m_log(log), m_duringPrompt(std::move(duringPrompt)) {}
  int MessageBoxModal(const char* templateName, const char16_t* text, int style) override {
    CMouseTask* mouse = FindMouseTask();
    m_log.push_back(std::string("Box ") + templateName + " " + std::to_string(style) + " " +
                    platform::WideToNarrow(text) + (mouse && mouse->visible ? " (pointer)" : ""));
    ++prompts;
    m_duringPrompt(prompts);
    return answers.empty() ? 1 : answers[size_t(prompts - 1) % answers.size()];
  }
  std::vector<int> answers;
  int prompts = 0;

 private:
  EventLog& m_log;
  std::function<void(int)> m_duringPrompt;
};

TEST_F(DataDiscTest, CheckCDAsksUntilTheDataDiscIsInOrThePlayerGivesUp) {
  CConfig::InstallType = CConfig::INSTALL_CD;
  CConfig::DataPaths[CConfig::PATH_SCREENS] = "Screens";
  CoverScreens screens{log};
  AppServices().screens = &screens;
  struct Case {
    const char* name;
    const char* before;        // the disc in the drive at the start; null: none
    int insertAt;              // the prompt during which a disc goes in (0: never)
    const char* inserted;      // its label
    std::vector<int> answers;  // the player's answers, repeated
    bool found;
    int prompts;
    uint8_t locked;
  };
  const Case cases[] = {
      {"any disc in: no prompt", "OTHER", 0, nullptr, {1}, true, 0, 0},
      {"inserted at the third prompt", nullptr, 3, "wendrik", {1}, true, 3, 1},
      {"a wrong disc keeps the prompt up", nullptr, 1, "OTHER", {1, 1, 0}, false, 3, 1},
      {"given up on an empty drive", nullptr, 0, nullptr, {0}, false, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetShell();
    log.clear();
    Disc(c.before);
    PromptedDisc prompt(log, [&](int n) {
      if (n == c.insertAt) Disc(c.inserted);
    });
    prompt.answers = c.answers;
    AppServices().gestionInt = &prompt;
    EXPECT_EQ(CApp::CheckCD(), c.found);
    EXPECT_EQ(prompt.prompts, c.prompts);
    EXPECT_EQ(CApp::DiscLocked, c.locked);
    if (c.prompts == 0) {
      EXPECT_TRUE(log.empty());
      continue;
    }
    // The cover behind the prompt, a mouse task made for it, the pointer shown around each box.
    std::vector<std::string> expected{"Screen Screens\\640x480\\ Couv 0001", "Init Cover"};
    for (int i = 0; i < c.prompts; ++i)
      expected.push_back("Box c8msb 130 Please insert\nWendrik CD \nin your CD player (pointer)");
    expected.push_back("delete Cover");
    EXPECT_EQ(Only({"Screen", "Init", "Box", "delete"}), expected);
    ASSERT_NE(FindMouseTask(), nullptr);
    EXPECT_FALSE(FindMouseTask()->visible);
    EXPECT_NE(Traced().find("** WARNING: CAPP::CheckCD() : t\xE2"
                            "che 'Mouse' inexistante..."),
              std::string::npos);
    AppServices().gestionInt = &gestionInt;
  }
}

}  // namespace
