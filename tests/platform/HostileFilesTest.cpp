// Readers of settings, tables and scripts given what is not a file of theirs (a folder, a FIFO,
// a device, a file far too big, a file cut short), and writers on a disk that refuses to write:
// each case is refused with a clear message and a failure, never a signal, a hang or a lost file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "DiskFixture.h"
#include "platform/DebugOutput.h"
#include "platform/Drives.h"
#include "platform/ErrorCodes.h"
#include "platform/File.h"
#include "platform/Profile.h"
#include "platform/Registry.h"
#include "platform/input/InputScript.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

enum class Hostile { Folder, Fifo, Device, Oversized, Truncated };

// One row for each kind. A null `message` marks the case whose outcome depends on the text that is
// left, so tests that expect a flat refusal skip it.
struct HostileCase {
  Hostile kind;
  const char* name;
  const char* message;  // what the refusal says; null for a file that is merely cut short
};

const HostileCase kHostile[] = {
    {Hostile::Folder, "folder", "is a folder"},
    {Hostile::Fifo, "FIFO", "is not a regular file"},
    {Hostile::Device, "/dev/zero", "is not a regular file"},
    {Hostile::Oversized, "oversized", "is larger than"},
    {Hostile::Truncated, "truncated", nullptr},
};

// Puts the hostile thing at `path`; `good` is a valid file's text (cut for Truncated).
void Make(Hostile kind, const fs::path& path, const std::string& good) {
  // Callers name paths in folders that may not exist yet, such as a numbered folder for each
  // registry case.
  fs::create_directories(path.parent_path());
  switch (kind) {
    case Hostile::Folder:
      fs::create_directories(path);
      break;
    case Hostile::Fifo:
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      break;
    case Hostile::Device:
      fs::create_symlink("/dev/zero", path);
      break;
    case Hostile::Oversized:
      // The temporary stream closes at the end of this statement, so the text is on disk before
      // the resize. The file still starts with valid text, and only its size can be the reason to
      // refuse it.
      std::ofstream(path) << good;
      fs::resize_file(path, uint64_t(64) << 20);  // sparse: no disk used
      break;
    case Hostile::Truncated:
      std::ofstream(path) << good.substr(0, good.size() / 2);
      break;
  }
}

TEST(HostileFiles, DriveTableAndInputScriptAreRefusedWithAMessage) {
  const std::string table = "D: cdrom WENDRIK = /disc\nE: fixed DATA = /data\n";
  const std::string script = "key tap a\nwait 4\nkey tap b\n";
  for (const HostileCase& c : kHostile) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir tmp;
    Make(c.kind, tmp.Path() / "drives.txt", table);
    Make(c.kind, tmp.Path() / "input.txt", script);
    // InitDrives gets the table's path through the environment. The variable is removed right
    // after the call, so that no later case or test picks up a path in a deleted folder.
    setenv("WENDRIK_DRIVE_TABLE", (tmp / "drives.txt").c_str(), 1);
    std::string error;
    const bool drives = InitDrives("/opt/wendrik", error);
    unsetenv("WENDRIK_DRIVE_TABLE");
    std::string scriptError;
    const bool loaded = InputScript::Load(tmp / "input.txt", scriptError) != nullptr;
    // Runs before the branch below, so the drives are cleared for the truncated case too, which
    // leaves the loop early.
    ClearDrives();
    if (!c.message) {
      // Half a table or a script is judged line by line: read, or refused naming the line.
      EXPECT_EQ(drives, error.empty()) << error;
      EXPECT_TRUE(loaded || scriptError.find("input.txt:2:") != std::string::npos) << scriptError;
      continue;
    }
    EXPECT_FALSE(drives);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_NE(error.find("drives.txt"), std::string::npos) << error;
    EXPECT_FALSE(loaded);
    EXPECT_NE(scriptError.find(c.message), std::string::npos) << scriptError;
  }
}

// Settings tests that reach one INI by its Windows name `kIni`, while the host files behind it lie
// under the install folder or the overlay.
class HostileSettings : public DiskFixture {
 protected:
  static constexpr const char* kIni = "C:\\SYSTEM\\WENDRIK.INI";
  fs::path IniHost() { return tmp.Path() / "install" / "SYSTEM" / "WENDRIK.INI"; }
};

TEST_F(HostileSettings, AnIniThatIsNotAFileGivesDefaultsAndIsNeverWrittenOver) {
  for (const HostileCase& c : kHostile) {
    if (!c.message) continue;
    SCOPED_TRACE(c.name);
    // Both places are emptied, since the last case's folder, FIFO or link would make the next Make
    // fail, and an overlay copy could hide the installed file. For the device case remove_all
    // deletes the link and does not follow it.
    fs::remove_all(tmp.Path() / "install" / "SYSTEM");
    fs::remove_all(tmp.Path() / "overlay");
    Make(c.kind, IniHost(), "[Display]\r\nWidth=800\r\n");
    char buffer[16] = "";
    // The result counts characters without the terminator: 3 for the default "640". The oversized
    // file really begins with Width=800, so getting 640 shows that its valid start was not used
    // either.
    EXPECT_EQ(GetPrivateProfileString("Display", "Width", "640", buffer, sizeof buffer, kIni), 3u);
    EXPECT_STREQ(buffer, "640");
    EXPECT_EQ(GetPrivateProfileInt("Display", "Width", 640, kIni), 640u);
  }
}

TEST_F(HostileSettings, AFullDiskFailsTheWriteAndKeepsThePreviousFile) {
  const std::string before = "[Display]\r\nWidth=800\r\n";
  tmp.Write("overlay/c/SYSTEM/WENDRIK.INI", before);
  const fs::path ini = tmp.Path() / "overlay" / "c" / "SYSTEM" / "WENDRIK.INI";
  // Each kind of file call fails in turn, because a save can break at any of these steps.
  // Whichever one it is, the old bytes must stay and no ".tmp~" file may remain beside them.
  for (FileCall call : {FileCall::Write, FileCall::Close, FileCall::Move, FileCall::Create}) {
    InjectFileFault(call, 1, ERROR_DISK_FULL);
    EXPECT_FALSE(WritePrivateProfileString("Display", "Width", "1024", kIni));
    ClearFileFaults();
    EXPECT_EQ(testsupport::ReadFileBytes(ini.string()), before);
    EXPECT_FALSE(fs::exists(ini.string() + ".tmp~"));
  }
  // With the faults cleared the same write succeeds, so the failures came from the faults and left
  // nothing behind that blocks a later save.
  EXPECT_TRUE(WritePrivateProfileString("Display", "Width", "1024", kIni));
  EXPECT_EQ(GetPrivateProfileInt("Display", "Width", 0, kIni), 1024u);
}

class HostileRegistry : public ::testing::Test {
 protected:
  // Faults, the registry file and the debug sink outlive a test, so they are put back even when an
  // ASSERT ends the body early. `tmp` is destroyed after this, once the registry no longer points
  // into it.
  void TearDown() override {
    ClearFileFaults();
    SetRegistryFile("");
    SetDebugSinkStderr();
  }
  // Returns the first error met, so a test sees a refused key and a refused value alike. The size
  // passed includes the terminator: "old" is stored as 4 bytes.
  uint32_t SetValue(const char* key, const char* value) {
    RegKey k = 0;
    uint32_t rc = RegCreateKeyEx(HKEY_CURRENT_USER, key, KEY_ALL_ACCESS, k, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    rc = RegSetValueEx(k, "v", REG_SZ, reinterpret_cast<const uint8_t*>(value),
                       uint32_t(std::strlen(value) + 1));
    RegCloseKey(k);
    return rc;
  }
  // Failures come back as marker texts, which lets one string comparison tell a missing key from a
  // missing value and from real data.
  std::string Value(const char* key) {
    RegKey k = 0;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, key, KEY_READ, k) != ERROR_SUCCESS) return "<no key>";
    char buffer[64] = "";
    uint32_t size = sizeof buffer;
    uint32_t rc = RegQueryValueEx(k, "v", nullptr, reinterpret_cast<uint8_t*>(buffer), &size);
    RegCloseKey(k);
    return rc == ERROR_SUCCESS ? std::string(buffer) : "<no value>";
  }
  testsupport::TempDir tmp;
};

TEST_F(HostileRegistry, AStoreThatIsNotAFileIsNeitherReadNorWrittenOver) {
  for (const HostileCase& c : kHostile) {
    if (!c.message) continue;
    SCOPED_TRACE(c.name);
    const fs::path store = tmp.Path() / std::to_string(int(c.kind)) / "registry.txt";
    Make(c.kind, store, "[HKEY_CURRENT_USER\\software]\r\n\"v\"=1:7800\r\n");
    // Capture starts before the store is chosen, so the refusal is caught whether it is reported
    // on loading or on saving.
    SetDebugSinkCapture();
    SetRegistryFile(store.string());
    // The text given to Make does hold this key, so "<no key>" proves that even the oversized
    // store's readable start was left alone.
    EXPECT_EQ(Value("software"), "<no key>");
    EXPECT_EQ(SetValue("software", "new"), ERROR_CANTWRITE);
    EXPECT_NE(TakeDebugCapture().find("registry store refused"), std::string::npos);
    EXPECT_FALSE(fs::exists(store.string() + ".tmp~"));
  }
}

TEST_F(HostileRegistry, AFullDiskFailsTheWriteAndKeepsThePreviousStore) {
  const std::string path = tmp / "registry.txt";
  SetRegistryFile(path);
  ASSERT_EQ(SetValue("software\\Maker", "old"), ERROR_SUCCESS);
  const std::string before = testsupport::ReadFileBytes(path);
  SetDebugSinkCapture();
  InjectFileFault(FileCall::Write, 1, ERROR_DISK_FULL);
  EXPECT_EQ(SetValue("software\\Maker", "new"), ERROR_CANTWRITE);
  ClearFileFaults();
  EXPECT_EQ(Value("software\\Maker"), "old");  // the keys stay as the file has them
  EXPECT_EQ(testsupport::ReadFileBytes(path), before);
  EXPECT_FALSE(fs::exists(path + ".tmp~"));
  // Choosing the file again makes the registry read it afresh, so this checks the saved store and
  // not just the keys in memory.
  SetRegistryFile(path);
  EXPECT_EQ(Value("software\\Maker"), "old");
}

TEST_F(HostileRegistry, KeysTooDeepAreRefusedAndDeepTreesNeitherRecurseNorCrash) {
  const std::string path = tmp / "registry.txt";
  std::string deep = "[HKEY_CURRENT_USER";
  // A single key 200000 levels deep, with an ordinary key after it. Refusing the first must not
  // stop the reader from reaching the second, which is why "fine" has to answer "ok".
  for (int i = 0; i < 200000; ++i) deep += "\\k";
  std::string text = deep + "]\r\n\"v\"=1:7800\r\n[HKEY_CURRENT_USER\\fine]\r\n\"v\"=1:6f6b00\r\n";
  testsupport::TempDir dir;
  std::ofstream(path) << text;
  SetDebugSinkCapture();
  SetRegistryFile(path);
  EXPECT_EQ(Value("fine"), "ok");
  EXPECT_NE(TakeDebugCapture().find("deeper than 512 levels refused"), std::string::npos);
  // 512 levels is the most a key may have: made, saved, read back and freed without recursion.
  std::string key = "k";
  // One level is there already and the loop adds 511, which makes exactly 512. The root is not
  // counted, and "one more" would be level 513.
  for (int i = 1; i < 512; ++i) key += "\\k";
  EXPECT_EQ(SetValue(key.c_str(), "deep"), ERROR_SUCCESS);
  EXPECT_NE(SetValue((key + "\\one more").c_str(), "x"), ERROR_SUCCESS);
  SetRegistryFile(path);
  EXPECT_EQ(Value(key.c_str()), "deep");
}

}  // namespace
