#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "AppFakes.h"
#include "app/Config.h"
#include "platform/Registry.h"
#include "render/Display.h"

namespace {

// A disc install in the test's folder: the installation in "inst", the disc in "disc", the
// settings file in inst\System\WENDRIK.INI, the registry in the test's folder.
class SetupVoicesTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    AppServices().screens = &covers;  // the installation has no cover picture
    platform::SetRegistryFile(dir.Path() / "registry.txt");
    CConfig::Reset();
    CConfig::InstallPath = Folder("inst").c_str();
    CConfig::DiscPath = Folder("disc").c_str();
    CConfig::DataPaths[CConfig::PATH_LOCALE] = "Locale";
    ScreenWidth = 640;
    voices = CConfig::GetVoicesPath().GetBuffer();
    std::filesystem::create_directories(Host("disc", voices));
    std::filesystem::create_directories(dir.Path() / "inst" / "System");
    // The locale's folder is part of the installation; its voices folder is not.
    std::filesystem::create_directories(Host("inst", voices).parent_path().parent_path());
  }
  void TearDown() override {
    CConfig::Reset();
    platform::SetRegistryFile("");
    ResetDisplayGlobals();
    ShellFixture::TearDown();
  }
  std::string Folder(const char* name) {
    std::string path = "C:" + (dir.Path() / name).string() + "/";
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  }
  // The host path of a game folder below one of the test's folders.
  std::filesystem::path Host(const char* root, std::string folder) {
    for (char& c : folder)
      if (c == '\\') c = '/';
    return dir.Path() / root / folder;
  }
  void Settings(const std::string& text) { dir.Write("inst/System/WENDRIK.INI", text); }

  CoverScreens covers{log};
  std::string voices;
};

TEST_F(SetupVoicesTest, CopiesOnceAndRecordsTheSuccessInBothStores) {
  Settings("[Options]\r\nFastVoices=1\r\n");
  for (const char* name : {"a.apc", "b.apc"})
    std::filesystem::copy_file(dir.Write("voice.tmp", name), Host("disc", voices) / name);
  CApp::SetupVoices();
  EXPECT_TRUE(std::filesystem::exists(Host("inst", voices) / "a.apc"));
  EXPECT_TRUE(std::filesystem::exists(Host("inst", voices) / "b.apc"));
  EXPECT_TRUE(CConfig::ReadVoicesInstalled());
  EXPECT_EQ(CConfig::GetProfileInt("Current profile", "FVInstalled", 0, true), 1);
  EXPECT_EQ(CApp::TaskList.GetCount(), 0);

  // The next start reads the file: nothing is copied again.
  std::filesystem::remove(Host("inst", voices) / "a.apc");
  CApp::SetupVoices();
  EXPECT_FALSE(std::filesystem::exists(Host("inst", voices) / "a.apc"));
}

TEST_F(SetupVoicesTest, NothingWithoutFastVoicesOrWithoutADestination) {
  Settings("[Options]\r\nFastVoices=0\r\n");
  CApp::SetupVoices();
  EXPECT_FALSE(std::filesystem::exists(Host("inst", voices)));
  EXPECT_FALSE(CConfig::ReadVoicesInstalled());

  // A file in the way: the voices folder cannot be made.
  Settings("[Options]\r\nFastVoices=1\r\n");
  std::ofstream(Host("inst", voices).parent_path()) << "a file";
  CApp::SetupVoices();
  EXPECT_NE(Traced().find("CApp::SetupVoices() : impossible de cr\xE9"
                          "er \""),
            std::string::npos);
  EXPECT_FALSE(CConfig::ReadVoicesInstalled());
}

}  // namespace
