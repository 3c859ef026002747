/*
 * Checks the marker that lets a second running copy notice the first. Each test points the runtime
 * folder at a temporary place, opens the same name twice, and looks at `existed` and the folder
 * reported. Handles are closed before the folders are set back, because the marker is a lock file
 * inside them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "TestSupport.h"
#include "platform/Instance.h"
#include "platform/Path.h"

using namespace platform;

namespace {

TEST(InstanceMarker, SecondHolderSeesTheFirstUntilItCloses) {
  testsupport::TempDir tmp;
  SetRuntimeFolder(tmp.Path().string());
  bool existed = true;
  int first = CreateInstanceMarker("_WENDRIK_", existed);
  ASSERT_NE(first, 0);
  EXPECT_FALSE(existed);
  EXPECT_EQ(MarkerHeldElsewhereIn(), "");
  int second = CreateInstanceMarker("_WENDRIK_", existed);
  EXPECT_TRUE(existed);
  EXPECT_EQ(MarkerHeldElsewhereIn(), tmp.Path().string());  // the folder the holder's lock is in
  // Closing the second handle leaves the first one holding the marker. The next name differs, so
  // it is new, and the folder reported for the earlier clash is cleared.
  CloseInstanceMarker(second);
  // A name with a slash and dots must still yield a usable marker, although it could not serve as
  // a plain file name.
  int other = CreateInstanceMarker("another name/..", existed);
  EXPECT_FALSE(existed);
  EXPECT_EQ(MarkerHeldElsewhereIn(), "");
  CloseInstanceMarker(other);
  CloseInstanceMarker(first);
  // The same name is free again once its holder has closed, even though the folder is the same.
  int third = CreateInstanceMarker("_WENDRIK_", existed);
  EXPECT_FALSE(existed);
  CloseInstanceMarker(third);
  SetRuntimeFolder("");
}

}  // namespace

namespace {

// A runtime folder that cannot be trusted must never let two copies both think they run alone:
// the marker moves to a private folder under the overlay, where both copies meet.
TEST(InstanceMarker, AnUnfitRuntimeFolderFallsBackToAPrivateOne) {
  // `prepare` spoils the runtime folder in one way before the platform is told of it.
  struct Case {
    const char* name;
    void (*prepare)(const std::filesystem::path& runtime);
  };
  namespace fs = std::filesystem;
  const Case cases[] = {
      {"world-writable",
       [](const fs::path& r) {
         fs::create_directories(r);
         fs::permissions(r, fs::perms::others_write, fs::perm_options::add);
       }},
      {"a link to a folder",
       [](const fs::path& r) {
         fs::create_directories(r.string() + "-target");
         fs::create_directory_symlink(r.string() + "-target", r);
       }},
      {"the marker's name is a folder",
       [](const fs::path& r) { fs::create_directories(r / "wendrik-marker-_WENDRIK_.lock"); }},
      {"under a file", [](const fs::path& r) { std::ofstream(r.parent_path()) << "x"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir tmp;
    fs::path runtime = tmp.Path() / "runtime";
    // This case turns the parent into a file, so the parent must be a name not yet taken; the
    // temporary folder itself already exists as a folder.
    if (std::string(c.name) == "under a file") runtime = tmp.Path() / "f" / "runtime";
    c.prepare(runtime);
    SetRuntimeFolder(runtime.string());
    SetOverlayFolder((tmp.Path() / "overlay").string());
    bool existed = true;
    const int first = CreateInstanceMarker("_WENDRIK_", existed);
    ASSERT_NE(first, 0);
    EXPECT_FALSE(existed);
    // The second copy has to fall back to the same place as the first, or it would wrongly believe
    // it runs alone.
    const int second = CreateInstanceMarker("_WENDRIK_", existed);
    ASSERT_NE(second, 0);
    EXPECT_TRUE(existed);
    const fs::path run = tmp.Path() / "overlay" / "run";
    EXPECT_TRUE(fs::exists(run / "wendrik-marker-_WENDRIK_.lock"));
    // The mode must be exactly 0700; the mask leaves out special bits such as set-group-ID.
    EXPECT_EQ(fs::status(run).permissions() & fs::perms::all, fs::perms::owner_all);
    CloseInstanceMarker(second);
    CloseInstanceMarker(first);
    SetRuntimeFolder("");
    SetOverlayFolder("");
  }
}

}  // namespace
