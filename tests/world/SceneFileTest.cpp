/*
 * Checks where a scene database is read from and how the three kinds of failure differ. Sources
 * are added from lowest to highest precedence while the earlier ones stay in place, so each read
 * shows the new one winning. A missing file is a quiet false, an invalid one a traced false, and
 * one that exists but cannot be opened raises a fatal error.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "DbText.h"
#include "DbWriter.h"
#include "WorldTestSupport.h"
#include "geometry3d/DbFile.h"
#include "world/SceneFile.h"

namespace {

std::string SceneWithMesh(const char* mesh) {
  return dbtool::WriteDb(
      dbtool::ParseDbText(std::string("mesh \"") + mesh + "\"\n  vertex 0 0 0\nend\n"));
}

class OpenDbStreamTest : public WorldDiskTest {};

TEST_F(OpenDbStreamTest, FirstChannelThatHoldsTheFileIsRead) {
  Put(1, "SCENES/hall.db", SceneWithMesh("from_cd"));
  CDbFile db;
  ASSERT_TRUE(OpenDbStream("SCENES\\hall.db", db));
  EXPECT_EQ(db.meshes.count("from_cd"), 1u);

  Put(0, "SCENES/hall.db", SceneWithMesh("from_disk"));
  ASSERT_TRUE(OpenDbStream("SCENES\\hall.db", db));
  EXPECT_EQ(db.meshes.count("from_disk"), 1u);
  // A second read into the same object replaces its contents instead of adding to them.
  EXPECT_EQ(db.meshes.count("from_cd"), 0u);

  UseArchive();
  // The archive's channel 1 beats even channel 0 on disk: the archive is searched through before
  // loose files.
  archive.Add(1, "SCENES\\hall.db", SceneWithMesh("archive_cd"));
  ASSERT_TRUE(OpenDbStream("SCENES\\hall.db", db));
  EXPECT_EQ(db.meshes.count("archive_cd"), 1u);
  archive.Add(0, "SCENES\\hall.db", SceneWithMesh("archive_disk"));
  ASSERT_TRUE(OpenDbStream("SCENES\\hall.db", db));
  EXPECT_EQ(db.meshes.count("archive_disk"), 1u);
}

TEST_F(OpenDbStreamTest, MissingFileIsFalseAndAnInvalidOneIsFalseWithItsName) {
  CDbFile db;
  // Discards what the setup traced, so the empty trace expected below belongs to this call.
  trace->Take();
  EXPECT_FALSE(OpenDbStream("SCENES\\none.db", db));
  EXPECT_EQ(trace->Take(), "");

  const std::string good = SceneWithMesh("m");
  // An empty file, one with no valid start and one cut off after 20 bytes.
  for (const std::string& bytes : {std::string(), std::string("garbage"), good.substr(0, 20)}) {
    Put(0, "SCENES/bad.db", bytes);
    EXPECT_FALSE(OpenDbStream("SCENES\\bad.db", db)) << bytes.size();
    EXPECT_NE(trace->Take().find("OpenDbStream(\"SCENES\\bad.db\")"), std::string::npos)
        << bytes.size();
  }
}

TEST_F(OpenDbStreamTest, FoundButNotOpenableIsFatalWithTheFullPathOnDisk) {
  // A directory bearing the file's name exists but cannot be opened as a file.
  std::filesystem::create_directories(tmp.Path() / "install/CD/SCENES/odd.db");
  CDbFile db;
  try {
    OpenDbStream("SCENES\\odd.db", db);
    ADD_FAILURE() << "no fatal error";
  } catch (const std::domain_error& e) {
    EXPECT_STREQ(e.what(), "C:\\CD\\SCENES\\odd.db:\nfile not found...");
  }
}

}  // namespace
