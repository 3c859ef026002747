// The text form of dbtool: what it accepts, what it derives, what it refuses, and the command.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "DbTestUtil.h"
#include "DiskFixture.h"
#include "TestSupport.h"

namespace {

// Parses one description that mixes hex, decimal, escaped text, -0, NaN bits and infinity, and
// checks the parsed DbDescription directly, before anything is written as a database. The literal
// is raw, so its backslashes reach the parser as typed instead of being resolved by the compiler.
TEST(DbToolText, ValuesAndDefaults) {
  const dbtool::DbDescription d = dbtool::ParseDbText(R"(# a comment line
lead 0x12345678
version 7   # trailing comment
text "quote \" and \\ and \x41\xE9 \t" "#not a comment"
material "M"
  power 1
  transparency 0.5
  params 1 2 3 4 5 6 0xFFFFFFFF
  flags 1.5
end
frame "F" version 8
end
camera "C"
  fov -0
  near f:7FC00001
  far inf
  word 4294967295
end
)");
  EXPECT_EQ(d.lead, 0x12345678u);
  EXPECT_EQ(d.version, 7u);
  ASSERT_EQ(d.texts.size(), 1u);
  EXPECT_EQ(d.texts[0].first, "quote \" and \\ and A\xE9 \t");
  EXPECT_EQ(d.texts[0].second, "#not a comment");
  const CDbMaterial& m = d.materials[0].record;
  // A record that states no version gets the newest one; frame "F" states 8 and keeps it.
  EXPECT_EQ(d.materials[0].recordVersion, kDbNewestMaterialVersion);
  EXPECT_EQ(m.names[0], "M");  // the name defaults to the key
  EXPECT_EQ(m.extra, 1.0f);    // as an old record without it loads
  // params overrides the named words before it; a word written as a float keeps its bits.
  EXPECT_EQ(m.params[4], 5u);
  EXPECT_EQ(m.params[5], 6u);
  // flags comes after params, so it replaces the seventh word, 0xFFFFFFFF.
  EXPECT_EQ(m.params[6], FloatBits(1.5f));
  EXPECT_EQ(d.frames[0].recordVersion, 8u);
  EXPECT_EQ(d.frames[0].record.scale, 1.0f);
  const CDbCamera& c = d.cameras[0].second;
  // -0 compares equal to 0 and a NaN is unequal even to itself, so the sign and the bits are
  // checked instead of the values.
  EXPECT_TRUE(std::signbit(c.fov));
  EXPECT_EQ(FloatBits(c.near), 0x7FC00001u);
  EXPECT_EQ(c.far, std::numeric_limits<float>::infinity());
  EXPECT_EQ(c.word, 0xFFFFFFFFu);
}

// What a mesh block leaves out is computed from its vertices and faces; what it states is taken as
// given, even where it disagrees with the listed data.
TEST(DbToolText, MeshDerivations) {
  const dbtool::DbDescription d = dbtool::ParseDbText(R"(
mesh "Derived"
  vertex -1 0 2
  vertex 3 0 2
  vertex -1 4 2
  face 0 1 2
end
mesh "Given"
  vertex 0 0 0
  face 0 0 0
  counts 9 8 7
  box 1 1 1 1 0 0 2 0 1 0 3 0 0 1 6
  facePlanes
end
)");
  const CDbMesh& a = d.meshes[0].record;
  EXPECT_EQ(a.vertexCount, 3u);
  EXPECT_EQ(a.faceCount, 1u);
  EXPECT_EQ(a.cornerCount, 3u);
  // x runs from -1 to 3 and y from 0 to 4, which gives centres 1 and 2 with half extents of 2; z
  // is 2 throughout, so its half extent is 0.
  EXPECT_EQ(a.box.centre, CVector(1, 2, 2));
  EXPECT_EQ(a.box.halfExtent[0], 2.0f);
  EXPECT_EQ(a.box.halfExtent[1], 2.0f);
  EXPECT_EQ(a.box.halfExtent[2], 0.0f);
  EXPECT_EQ(a.box.axis[1], CVector(0, 1, 0));
  ASSERT_EQ(a.facePlanes.size(), 1u);
  EXPECT_EQ(a.facePlanes[0].normal, CVector(0, 0, 1));
  // d is the normal times a corner with no change of sign: (0, 0, 1) by (-1, 0, 2) gives 2.
  EXPECT_EQ(a.facePlanes[0].d, 2.0f);
  const CDbMesh& b = d.meshes[1].record;
  // The stated counts win over the one vertex and one face listed.
  EXPECT_EQ(b.vertexCount, 9u);
  EXPECT_EQ(b.faceCount, 8u);
  EXPECT_EQ(b.cornerCount, 7u);
  // The box line carries no radius; it follows from the half extents 2, 3 and 6 as sqrt(4 + 9 +
  // 36) = 7.
  EXPECT_EQ(b.box.radius, 7.0f);
  EXPECT_TRUE(b.facePlanes.empty());  // given empty: not derived
}

// cellCoords: each face's three corners take the centre of its material's cell of the atlas,
// cells numbered along the top row first; a face without a material byte is material 0.
TEST(DbToolText, CellCoordsPutEveryFaceOnItsMaterialsCell) {
  // cellCoords takes the columns, the rows, then one cell per material in the order of the
  // materials line: A is 5, B is 0 and C is 7 on a 4 by 2 grid. Cell 5 is column 5 % 4 = 1 and row
  // 5 / 4 = 1, so its centre is (1.5 / 4, 1.5 / 2) = (0.375, 0.75).
  const dbtool::DbDescription d = dbtool::ParseDbText(R"(
mesh "M"
  materials "A" "B" "C"
  vertex 0 0 0
  vertex 1 0 0
  vertex 0 1 0
  face 0 1 2 1
  face 0 2 1 0
  face 1 2 0 2
  cellCoords 4 2 5 0 7
end
mesh "Plain"
  materials "A"
  vertex 0 0 0
  vertex 1 0 0
  vertex 0 1 0
  face 0 1 2
  cellCoords 2 2 3
end
)");
  const CDbMesh& m = d.meshes[0].record;
  ASSERT_EQ(m.texCoords.size(), 9u);
  // Face 0 is material B (cell 0: column 0, row 0), face 1 material A (cell 5: column 1, row
  // 1), face 2 material C (cell 7: column 3, row 1).
  const float expected[3][2] = {{0.125f, 0.25f}, {0.375f, 0.75f}, {0.875f, 0.75f}};
  for (size_t c = 0; c < 9; ++c) {
    // The coordinates are held as raw 32-bit words and have to be turned back into floats. These
    // centres are exact in binary, so no tolerance is needed.
    EXPECT_EQ(std::bit_cast<float>(m.texCoords[c].first), expected[c / 3][0]) << c;
    EXPECT_EQ(std::bit_cast<float>(m.texCoords[c].second), expected[c / 3][1]) << c;
  }
  const CDbMesh& plain = d.meshes[1].record;
  ASSERT_EQ(plain.texCoords.size(), 3u);
  // Cell 3 of a 2 by 2 grid is column 1, row 1, and 1.5 / 2 = 0.75 both ways.
  EXPECT_EQ(std::bit_cast<float>(plain.texCoords[2].first), 0.75f);
  EXPECT_EQ(std::bit_cast<float>(plain.texCoords[2].second), 0.75f);
}

// Lines count from 1 and tell where the mistake is noticed, which may be later than where it was
// made: a missing 'end' is reported at the last line, and a face whose material has no cell at the
// block's 'end', not at the face or the cellCoords line.
TEST(DbToolText, MistakesNameTheirLine) {
  struct Case {
    const char* text;
    int line;
    // Only a part of the expected text; it is searched for inside what(), so the wording around it
    // may change freely.
    const char* message;
  } cases[] = {
      {"bogus 1\n", 1, "unknown keyword 'bogus'"},
      {"\nmesh \"m\"\n  vertex 1 2\nend\n", 3, "missing value"},
      {"mesh \"m\"\n  vertex 1 2 3\n", 2, "missing 'end'"},
      {"mesh \"m\"\n  kind 1\nend\n", 2, "unknown keyword 'kind' here"},
      {"version 70000000000\n", 1, "bad number"},
      {"version -1\n", 1, "bad number"},
      {"version 1 2\n", 1, "too many values"},
      {"text \"a\" b\n", 1, "expected a quoted text"},
      {"text \"a\n", 1, "unterminated string"},
      {"text \"a\\q\" \"\"\n", 1, "unknown escape"},
      {"text \"a\\x00\" \"\"\n", 1, "zero byte"},
      {"mesh \"m\"\n  face 1 2\nend\n", 2, "expected three indices"},
      {"mesh \"m\"\n  face 1 2 70000\nend\n", 2, "bad number"},
      {"mesh \"m\"\n  faceMaterials 256\nend\n", 2, "bad number"},
      {"mesh \"m\" 8\nend\n", 1, "expected 'version N'"},
      {"material \"m\"\n  names \"1\" \"2\" \"3\" \"4\" \"5\" \"6\" \"7\" \"8\"\nend\n", 2,
       "at most seven"},
      {"animation \"a\"\n  rotkey 1 0 0 0 1 0\nend\n", 2, "expected time"},
      {"animation \"a\"\n  namedkey \"n\" 1 0 0 0 0 0 1 2\nend\n", 2, "x y z"},
      {"camera \"c\"\n  fov \"wide\"\nend\n", 2, "expected a number"},
      {"camera \"c\"\n  fov 1.5x\nend\n", 2, "bad number"},
      {"end\n", 1, "unknown keyword 'end'"},
      {"mesh \"m\"\n  cellCoords 0 4 1\nend\n", 2, "the grid is 1 to 4096"},
      {"mesh \"m\"\n  cellCoords 2 2\nend\n", 2, "expected a cell for each material"},
      {"mesh \"m\"\n  cellCoords 2 2 4\nend\n", 2, "cell 4 is outside the grid"},
      {"mesh \"m\"\n  cellCoords 2 2 1\n  cellCoords 2 2 1\nend\n", 3, "given twice"},
      {"mesh \"m\"\n  texCoords 0 0 0 0 0 0\n  cellCoords 2 2 1\nend\n", 3,
       "cellCoords and texCoords"},
      {"mesh \"m\"\n  vertex 0 0 0\n  face 0 0 0 1\n  cellCoords 2 2 1\nend\n", 5,
       "face 0 has material 1 but cellCoords gives 1 cells"},
  };
  for (const Case& c : cases) {
    try {
      dbtool::ParseDbText(c.text);
      // Reached only when the parser threw nothing. The failure is not fatal, so the remaining
      // cases still run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const dbtool::DbTextError& e) {
      EXPECT_EQ(e.line, c.line) << c.text;
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << c.text << " gave " << e.what();
    }
  }
}

TEST(DbToolText, FloatsKeepEveryBitThroughADump) {
  // 1e-45f is the smallest denormal. 16777217 has no float of its own and is already rounded to
  // 16777216 here.
  const float values[] = {0.1f,
                          -0.0f,
                          1e-45f,
                          std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::infinity(),
                          -std::numeric_limits<float>::infinity(),
                          16777217.0f,
                          3.0f};
  // A quiet NaN, a negative quiet one with a payload bit, and a signalling one.
  const uint32_t nanBits[] = {0x7FC00000u, 0xFFC00001u, 0x7F800001u};
  dbtool::DbDescription d;
  d.cameras.push_back({"c", {}});
  d.meshes.push_back({"m", kDbNewestMeshVersion, {}});
  for (float f : values) d.meshes[0].record.vertices.push_back({f, f, f});
  for (uint32_t bits : nanBits) {
    float f;
    std::memcpy(&f, &bits, 4);
    d.meshes[0].record.vertices.push_back({f, 0, 0});
    d.meshes[0].record.texCoords.push_back({bits, FloatBits(0.5f)});
  }
  const dbtool::DbDescription back = dbtool::ParseDbText(dbtool::FormatDbText(d));
  // Comparing the written bytes tells -0 from 0 and one NaN from another, which comparing floats
  // cannot do.
  EXPECT_EQ(dbtool::WriteDb(back), dbtool::WriteDb(d));
}

// Runs the real dbtool program through the shell and checks its exit code, its two output streams
// and the files it leaves in the test's own folder.
class DbToolCommand : public testing::Test {
 protected:
  // Returns the exit code, or -1 when the program did not exit normally. The arguments go to the
  // shell unchanged, so file names must pass through Quoted. Each run overwrites stdout.txt and
  // stderr.txt, so read them before the next one.
  int Run(const std::string& args) {
    const std::string command = std::string(DBTOOL_PATH) + " " + args + " 2>'" +
                                (dir / "stderr.txt") + "' >'" + (dir / "stdout.txt") + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Quoted(const std::string& name) { return "'" + (dir / name) + "'"; }
  testsupport::TempDir dir;
  HostPathsOnDriveC hostPaths;  // the loader is given host paths
};

TEST_F(DbToolCommand, BuildThenDump) {
  dir.Write("scene.txt",
            "version 2\nmesh \"m\"\n  vertex 0 0 0\n  vertex 1 0 0\n"
            "  vertex 0 1 0\n  face 0 1 2\nend\n");
  ASSERT_EQ(Run("build " + Quoted("scene.txt") + " " + Quoted("scene.db")), 0);
  ASSERT_EQ(Run("dump " + Quoted("scene.db")), 0);
  // Kept in a string now, because the second build below overwrites stdout.txt.
  const std::string dumped = dir.Read("stdout.txt");
  CDbFile db;
  ASSERT_TRUE(ReadDbFile(dir / "scene.db", db));
  EXPECT_EQ(dumped, dbtool::DumpDb(db));
  EXPECT_EQ(db.meshes.at("m").faceCount, 1u);
  // The dump builds the same file again.
  dir.Write("again.txt", dumped);
  ASSERT_EQ(Run("build " + Quoted("again.txt") + " " + Quoted("again.db")), 0);
  EXPECT_EQ(dir.Read("again.db"), dir.Read("scene.db"));
}

TEST_F(DbToolCommand, BuildsSeveralIntoAFolder) {
  dir.Write("a.txt", "version 0\n");
  dir.Write("b.scene.txt", "version 1\n");
  // Writing a file inside it makes the folder that -d names exist before the command runs.
  dir.Write("out/.keep", "");
  ASSERT_EQ(Run("build " + Quoted("a.txt") + " " + Quoted("b.scene.txt") + " -d " + Quoted("out")),
            0);
  // Only the last extension is replaced, so b.scene.txt becomes b.scene.db. The differing sizes
  // also show that each input reached its own output.
  EXPECT_EQ(dir.Read("out/a.db").size(), 8u);
  EXPECT_EQ(dir.Read("out/b.scene.db").size(), 28u);
}

TEST_F(DbToolCommand, FailuresAreReported) {
  dir.Write("bad.txt", "version 1\nmesh \"m\"\n  vertex 1\nend\n");
  // Exit code 1 means that the input could not be processed, as for the damaged and the absent
  // database below; 2 is for an unknown command, and asking for help succeeds with 0.
  EXPECT_EQ(Run("build " + Quoted("bad.txt") + " " + Quoted("bad.db")), 1);
  EXPECT_NE(dir.Read("stderr.txt").find("line 3: vertex: missing value"), std::string::npos)
      << dir.Read("stderr.txt");
  // The explicit length is needed because the bytes start with zeros: without it the string would
  // end at the first one and the file would be empty. One stray byte follows the first eight.
  dir.Write("short.db", std::string("\0\0\0\0\x0B\0\0\0\x05", 9));
  EXPECT_EQ(Run("dump " + Quoted("short.db")), 1);
  EXPECT_NE(dir.Read("stderr.txt").find(kInvalidDbFile), std::string::npos);
  EXPECT_EQ(Run("dump " + Quoted("missing.db")), 1);
  EXPECT_EQ(Run("frobnicate"), 2);
  EXPECT_EQ(Run("--help"), 0);
  EXPECT_NE(dir.Read("stdout.txt").find("usage: dbtool"), std::string::npos);
}

}  // namespace
