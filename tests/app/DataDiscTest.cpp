#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "AppFakes.h"
#include "app/Config.h"
#include "common/File.h"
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

}  // namespace
