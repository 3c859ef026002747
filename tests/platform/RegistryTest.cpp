/*
 * Exercises the registry calls end to end against a text file in a temporary directory. Each test
 * creates keys or writes the file itself, then reads values back through a key handle. Calling
 * SetRegistryFile again with the same path makes the registry reread the file, which is how the
 * tests tell stored state from state held in memory. Handles are closed before such a reload and
 * opened anew after it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "TestSupport.h"
#include "platform/Errors.h"
#include "platform/Registry.h"

using namespace platform;

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { SetRegistryFile(tmp / "registry.txt"); }
  // Runs before tmp is destroyed, so the registry leaves the file while its directory still
  // exists.
  void TearDown() override { SetRegistryFile(""); }
  // Uses EXPECT because gtest's ASSERT macros need a void function; after a failure the test still
  // continues with the returned key.
  RegKey Create(const char* path, uint32_t access = KEY_ALL_ACCESS) {
    RegKey key = 0;
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path, access, key), ERROR_SUCCESS);
    return key;
  }
  testsupport::TempDir tmp;
};

TEST_F(RegistryTest, KeysAndValuesIgnoreCaseAndPersist) {
  RegKey key = Create("software\\Maker\\Product");
  // Starts as true so that the false expected below can only come from the call.
  bool created = true;
  RegKey again = 0;
  EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\maker\\PRODUCT", KEY_READ, again, &created),
            ERROR_SUCCESS);
  EXPECT_FALSE(created);
  const char text[] = "Jean";
  // The size counts the terminating zero: four letters plus one gives 5, the size read back later.
  ASSERT_EQ(RegSetValueEx(key, "User", REG_SZ, reinterpret_cast<const uint8_t*>(text), 5),
            ERROR_SUCCESS);
  uint32_t number = 0x01020304;
  ASSERT_EQ(RegSetValueEx(key, "FVInstalled", REG_DWORD, reinterpret_cast<uint8_t*>(&number), 4),
            ERROR_SUCCESS);
  RegCloseKey(key);
  RegCloseKey(again);

  SetRegistryFile(tmp / "registry.txt");  // read the file again
  RegKey read = 0;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\MAKER\\product", KEY_READ, read),
            ERROR_SUCCESS);
  // size goes in as the buffer's capacity and comes back as the value's length, so it is set again
  // before the next query.
  uint32_t type = 0, size = 16;
  uint8_t data[16];
  ASSERT_EQ(RegQueryValueEx(read, "user", &type, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 5u);
  EXPECT_STREQ(reinterpret_cast<char*>(data), "Jean");
  size = 4;
  ASSERT_EQ(RegQueryValueEx(read, "fvinstalled", &type, data, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  uint32_t back;
  std::memcpy(&back, data, 4);
  EXPECT_EQ(back, 0x01020304u);
  // A read-only key refuses writes.
  EXPECT_EQ(RegSetValueEx(read, "x", REG_DWORD, data, 4), ERROR_ACCESS_DENIED);
  RegCloseKey(read);
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Other", KEY_READ, read), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Maker", KEY_READ, read), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, SmallBufferReportsMoreDataAndTheSizeNeeded) {
  RegKey key = Create("software\\M\\P");
  ASSERT_EQ(RegSetValueEx(key, "v", REG_SZ, reinterpret_cast<const uint8_t*>("abcdef"), 7),
            ERROR_SUCCESS);
  uint8_t data[4] = {'#', '#', '#', '#'};
  uint32_t type = 0, size = sizeof data;
  EXPECT_EQ(RegQueryValueEx(key, "v", &type, data, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 7u);
  // The '#' fill shows that a failed query leaves the start of the buffer untouched.
  EXPECT_EQ(data[0], '#');
  // With a null data pointer the call only reports the size, and succeeds even though the capacity
  // passed is 0.
  size = 0;
  EXPECT_EQ(RegQueryValueEx(key, "v", &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(RegQueryValueEx(key, "none", &type, data, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST_F(RegistryTest, DeletingAValueLeavesTheKey) {
  RegKey key = Create("software\\M\\P\\Sub");
  // The explicit length 3 is needed because the first byte is zero; a quote and a backslash
  // follow.
  ASSERT_EQ(RegSetValueEx(key, "v", REG_BINARY, reinterpret_cast<const uint8_t*>("\x00\"\\"), 3),
            ERROR_SUCCESS);
  // An empty value whose name holds a quote and ends in a backslash, characters that could break
  // the quoted names in the file.
  ASSERT_EQ(RegSetValueEx(key, "odd \"name\\", REG_NONE, nullptr, 0), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(key, "V"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(key, "V"), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
  SetRegistryFile(tmp / "registry.txt");
  RegKey sub = 0;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "software\\M\\P\\Sub", KEY_READ, sub), ERROR_SUCCESS);
  uint32_t size = 0;
  EXPECT_EQ(RegQueryValueEx(sub, "v", nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueEx(sub, "odd \"name\\", nullptr, nullptr, &size), ERROR_SUCCESS);
  RegCloseKey(sub);
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "software\\M"), ERROR_ACCESS_DENIED);  // has sub keys
  // The key still holds the oddly named value, so values do not block deletion as sub keys do.
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, "software\\M\\P\\Sub"), ERROR_SUCCESS);
}

TEST_F(RegistryTest, DamagedLinesAreSkipped) {
  // A value line is a quoted name, the type number, a colon and hex bytes: 4:01000000 is a
  // REG_DWORD of 1, low byte first. "bad" has a non-hex digit and "short" has no colon or data.
  tmp.Write("registry.txt",
            "[HKEY_CURRENT_USER\\software\\M]\r\n\"good\"=4:01000000\r\n\"bad\"=4:0z\r\n"
            "garbage\r\n\"short\"=4\r\n[NOWHERE\\x]\r\n\"lost\"=1:00\r\n");
  SetRegistryFile(tmp / "registry.txt");
  RegKey key = 0;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "software\\M", KEY_READ, key), ERROR_SUCCESS);
  uint32_t size = 0;
  EXPECT_EQ(RegQueryValueEx(key, "good", nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueEx(key, "bad", nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueEx(key, "short", nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

}  // namespace
