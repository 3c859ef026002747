/*
 * Checks the table of emulated drives: reading it from text, filling it from the environment, and
 * answering questions about types, labels and media. Entries come in through ParseDriveTable,
 * SetDrive or InitDrives, and the queries then look drives up by letter. The table outlives a
 * single test, so the fixture empties it after each one.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/MessageBox.h"

using namespace platform;

namespace {

class DrivesTest : public ::testing::Test {
 protected:
  void TearDown() override { ClearDrives(); }
};

TEST_F(DrivesTest, ParsesTheTextForm) {
  std::vector<Drive> drives;
  std::string error;
  ASSERT_TRUE(
      ParseDriveTable("# drives\nC: fixed = /opt/w\r\n\nd: CDROM Wendrik Disc 1 = /m/d;"
                      "E: cdrom =\nF: removable,direct FLOPPY = /f\n",
                      drives, error))
      << error;
  ASSERT_EQ(drives.size(), 4u);
  // Entries end at a line break or a semicolon; comments, blank lines and a carriage return are
  // skipped. The lower-case d: is stored as 'D'.
  EXPECT_EQ(drives[0].letter, 'C');
  EXPECT_EQ(drives[0].type, DriveType::Fixed);
  EXPECT_EQ(drives[0].hostFolder, "/opt/w");
  EXPECT_EQ(drives[1].letter, 'D');
  EXPECT_EQ(drives[1].type, DriveType::CdRom);
  EXPECT_EQ(drives[1].label, "Wendrik Disc 1");
  EXPECT_TRUE(drives[1].mediumPresent);
  // An entry with nothing after the equals sign is a drive without a medium.
  EXPECT_FALSE(drives[2].mediumPresent);
  EXPECT_EQ(drives[3].type, DriveType::Removable);
  EXPECT_TRUE(drives[3].direct);
  EXPECT_FALSE(drives[0].direct);
}

TEST_F(DrivesTest, RejectsBadEntriesNamingThem) {
  // In order: no colon, an unknown type, an unknown option, no equals sign, and a digit for a
  // letter.
  for (const char* bad :
       {"C fixed = /x", "C: tape = /x", "C: fixed,fast = /x", "C: fixed /x", "1: fixed = /x"}) {
    std::vector<Drive> drives;
    std::string error;
    EXPECT_FALSE(ParseDriveTable(bad, drives, error)) << bad;
    EXPECT_NE(error.find(bad), std::string::npos) << error;
  }
}

TEST_F(DrivesTest, DriveListTypesAndLabelsFollowMediaChanges) {
  SetDrive({'C', DriveType::Fixed, "/c", "HD", true});
  // Added before D and in lower case, yet the list comes back in letter order with capitals.
  SetDrive({'e', DriveType::CdRom, "", "", false});
  SetDrive({'D', DriveType::CdRom, "/d", "WENDRIK", true});
  // Bit 0 stands for A, so C, D and E are bits 2, 3 and 4: 4 + 8 + 16 = 28.
  EXPECT_EQ(GetLogicalDrives(), (1u << 2) | (1u << 3) | (1u << 4));
  auto list = ListDrives();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[1].letter, 'D');
  EXPECT_EQ(GetDriveType("d:\\"), DriveType::CdRom);
  EXPECT_EQ(GetDriveType("C:"), DriveType::Fixed);
  EXPECT_EQ(GetDriveType("Q:\\"), DriveType::NoRootDir);
  EXPECT_EQ(GetDriveType("nonsense"), DriveType::NoRootDir);

  std::string label;
  EXPECT_TRUE(GetVolumeInformation("D:\\", label));
  EXPECT_EQ(label, "WENDRIK");
  testsupport::QuietPlatform quiet;
  // An empty drive asks for a disk, unless critical-error boxes are off.
  EXPECT_FALSE(GetVolumeInformation("E:\\", label));
  EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
  // Taking the records also removes them, so the later check for none sees only newer boxes.
  auto boxes = TakeBoxRecords();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, u"Windows - No Disk");
  EXPECT_EQ(SetErrorMode(SEM_FAILCRITICALERRORS), 0u);
  EXPECT_FALSE(GetVolumeInformation("E:\\", label));
  EXPECT_EQ(GetLastError(), ERROR_NOT_READY);
  EXPECT_TRUE(TakeBoxRecords().empty());
  // The error mode is not part of the drive table and TearDown leaves it alone, so it is put back
  // here.
  SetErrorMode(0);
  EXPECT_FALSE(GetVolumeInformation("Q:\\", label));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  // Swap the disc from D: into E:.
  EXPECT_TRUE(EjectMedium('D'));
  EXPECT_TRUE(InsertMedium('E', "/d", "WENDRIK"));
  EXPECT_FALSE(GetVolumeInformation("D:\\", label));
  EXPECT_TRUE(GetVolumeInformation("E:\\", label));
  EXPECT_EQ(label, "WENDRIK");
  // A medium can only go into a drive that exists; none is created for it.
  EXPECT_FALSE(InsertMedium('Q', "/q", "X"));
  RemoveDrive('E');
  EXPECT_EQ(GetDriveType("E:\\"), DriveType::NoRootDir);
}

TEST_F(DrivesTest, InitMakesTheInstallationDriveC) {
  // Keeps a table set in the surrounding environment out of the test.
  unsetenv("WENDRIK_DRIVE_TABLE");
  setenv("WENDRIK_DRIVES", "D: cdrom WENDRIK = /disc", 1);
  std::string error;
  ASSERT_TRUE(InitDrives("/opt/wendrik", error)) << error;
  unsetenv("WENDRIK_DRIVES");
  auto c = GetDrive('C');
  ASSERT_TRUE(c);
  EXPECT_EQ(c->hostFolder, "/opt/wendrik");
  EXPECT_EQ(c->type, DriveType::Fixed);
  EXPECT_EQ(GetDriveType("D:\\"), DriveType::CdRom);
}

TEST_F(DrivesTest, WithoutACdRomDriveInTheTableDIsAnEmptyOne) {
  unsetenv("WENDRIK_DRIVE_TABLE");
  // D: becomes an empty CD-ROM drive only if the entries name neither D: nor a CD-ROM drive.
  struct Case {
    const char* entries;  // WENDRIK_DRIVES
    DriveType d;          // the type of D: after InitDrives
    bool dHasMedium;
    bool eIsCdRom;
  };
  const Case cases[] = {
      {"", DriveType::CdRom, false, false},
      {"D: cdrom WENDRIK = /disc", DriveType::CdRom, true, false},
      {"D: fixed DATA = /data", DriveType::Fixed, true, false},  // D: named: no CD-ROM drive
      {"E: cdrom = ", DriveType::NoRootDir, false, true},        // a CD-ROM drive named
      {"F: removable = /f", DriveType::CdRom, false, false},
  };
  // The table is not cleared between cases, so each InitDrives must also replace the drives of the
  // case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries);
    setenv("WENDRIK_DRIVES", c.entries, 1);
    std::string error;
    ASSERT_TRUE(InitDrives("/opt/wendrik", error)) << error;
    unsetenv("WENDRIK_DRIVES");
    EXPECT_EQ(GetDriveType("D:\\"), c.d);
    auto d = GetDrive('D');
    // With E: as the CD-ROM drive there is no D: at all, so the lookup is tested before its field
    // is read.
    EXPECT_EQ(d && d->mediumPresent, c.dHasMedium);
    EXPECT_EQ(GetDriveType("E:\\") == DriveType::CdRom, c.eIsCdRom);
  }
}

}  // namespace
