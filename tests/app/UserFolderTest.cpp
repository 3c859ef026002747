/*
 * Checks that validating the current user's folder makes the save folder and the USER03 folder
 * only where neither the installation nor the disc has them. Each case lays out folders on the
 * host, calls the shell once, and compares the return value, the newly traced messages and the
 * folders on disk. CurrentUser, the roots and the settings are static, so the fixture sets them up
 * for each test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "AppFakes.h"
#include "app/Config.h"
#include "common/File.h"

namespace {

// The installation in "inst" (root 0), the disc in "disc" (root 1), saves in [Paths] Archive.
class UserFolderTest : public ShellFixture {
 protected:
  void SetUp() override {
    ShellFixture::SetUp();
    CConfig::Reset();
    CFile::ClearRoots();
    // The order matters: the first folder added becomes root 0, the installation.
    for (const char* root : {"inst", "disc"}) {
      std::filesystem::create_directories(dir.Path() / root);
      CFile::AddRoot(Folder(root).c_str());
    }
    // Folder() gives no trailing separator, so one is added here before the save folder's name is
    // joined on.
    CConfig::InstallPath = (Folder("inst") + "\\").c_str();
    CConfig::DataPaths[CConfig::PATH_ARCHIVE] = "Save\\";
    CApp::CurrentUser = 3;
  }
  void TearDown() override {
    CFile::ClearRoots();
    CConfig::Reset();
    ShellFixture::TearDown();
  }
  std::string Folder(const char* name) {
    std::string path = "C:" + (dir.Path() / name).string();
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  }
};

TEST_F(UserFolderTest, CreatesWhatNoRootHas) {
  struct Case {
    const char* name;
    std::vector<std::string> existing;  // host folders made first
    bool ok;
    // Whether the trace must tell of making the save folder; the next field is the same for
    // USER03.
    bool saveTraced;
    bool userTraced;
  };
  const Case cases[] = {
      {"nothing yet", {}, true, true, true},
      {"both in the installation", {"inst/Save/USER03"}, true, false, false},
      {"both on the disc", {"disc/Save/USER03"}, true, false, false},
      {"save folder only", {"inst/Save"}, true, false, true},
      // The save folder is on the disc only: the user folder cannot be made in the installation.
      {"save folder on the disc only", {"disc/Save"}, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Folders made by the case before would count as present, so both trees go first; remove_all
    // accepts a missing path.
    std::filesystem::remove_all(dir.Path() / "inst" / "Save");
    std::filesystem::remove_all(dir.Path() / "disc" / "Save");
    for (const std::string& folder : c.existing)
      std::filesystem::create_directories(dir.Path() / folder);
    // The trace keeps growing from case to case, so only the text added after this point is
    // searched.
    size_t start = Traced().size();
    EXPECT_EQ(CApp::ValidateCurrentUserFolder(), c.ok);
    std::string traced = Traced().substr(start);
    // The literal is split after \xE9 because the letter a is a hex digit too and would be taken
    // into the escape.
    EXPECT_EQ(traced.find("cr\xE9"
                          "ation dossier sauvegarde \"" +
                          Folder("inst") + "\\Save\"") != std::string::npos,
              c.saveTraced)
        << traced;
    // The case with the save folder on the disc only expects this message and the failure below,
    // so the message tells of an attempt, not of a success.
    EXPECT_EQ(traced.find("cr\xE9"
                          "ation dossier utilisateur \"" +
                          Folder("inst") + "\\Save\\USER03\"") != std::string::npos,
              c.userTraced)
        << traced;
    EXPECT_EQ(traced.find("impossible de cr\xE9"
                          "er") != std::string::npos,
              !c.ok)
        << traced;
    // Either root will do, since a folder found on the disc is not made again in the installation.
    if (c.ok)
      EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "inst/Save/USER03") ||
                  std::filesystem::is_directory(dir.Path() / "disc/Save/USER03"));
  }
}

TEST_F(UserFolderTest, AFileInTheWayIsAWarning) {
  // A file named like the save folder counts as present; the user folder then cannot be made.
  std::ofstream(dir.Path() / "inst" / "Save") << "a file";
  EXPECT_FALSE(CApp::ValidateCurrentUserFolder());
  const std::string warning =
      "impossible de cr\xE9"
      "er \"" +
      Folder("inst") + "\\Save\\USER03\"";
  EXPECT_NE(Traced().find(warning), std::string::npos);
}

}  // namespace
