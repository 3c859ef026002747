// The scene-database loader against bytes written by hand, its edge cases and its refusals.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "DbTestUtil.h"
#include "GeometryTestUtil.h"
#include "TestSupport.h"

namespace {

// A version-5 file laid out byte by byte: old mesh, frame, material and animation records, a
// camera, a light and the obsolete section.
const char kHandMadeHex[] = R"(
78563412                        // leading word, not examined
05000000                        // file version 5
01000000                        // texts: 1 entry
  02000000 7400                 //   "t"
  06000000 61626300 6465        //   "abc\0de": reads as "abc"
01000000                        // meshes: 1 entry
  02000000 6D00                 //   "m"
  05000000                      //   record version 5
  00000000                      //   name: empty
  02000000 7832                 //   text2 "x2", no zero byte
  0000803F 00000040 00004040    //   box centre (1, 2, 3)
  0000803F 00000000 00000000 00004040   // axis (1, 0, 0), half-extent 3
  00000000 0000803F 00000000 00008040   // axis (0, 1, 0), half-extent 4
  00000000 00000000 0000803F 00004041   // axis (0, 0, 1), half-extent 12
  03000000 01000000 03000000    //   3 vertices, 1 face, 3 corners
  01000000 02000000 7700        //   material names: "w"
  03000000                      //   vertices
    00000000 00000000 00000040  //     (0, 0, 2)
    0000803F 00000000 00000040  //     (1, 0, 2)
    00000000 0000803F 00000040  //     (0, 1, 2)
  00000000                      //   words1
  01000000 3412                 //   u16 list of versions below 8, dropped
  01000000 00                   //   face materials: 0
  01000000 00000000 00000000 0000803F   // old face normal (0, 0, 1)
  00000000                      //   words2
  03000000 0000 0100 0200       //   indices 0 1 2
  00000000 00000000 00000000    //   corner colours, corner normals, texture coordinates
  00000000 00000000 00000000    //   pairs1, pairs2, words3
  00000000                      //   vector list of versions below 6, dropped
  00000000                      //   shorts1
  01000000 0100                 //   material face counts: 1
  02000000 07000000 08000000    //   u32 list of versions 4 and 5, dropped
  00000000 00000000 00000000    //   bone names, vertex bones, corner render vertices
  00000000 00000000 00000000    //   material render vertex counts, sources, normal indices
  00000000                      //   normals
  01000000 0900                 //   u16 list of version 5, dropped
01000000                        // frames: 1 entry
  02000000 6600                 //   "f"
  07000000                      //   record version 7
  02000000 6600                 //   name "f"
  09000000 736B656C65746F6E00   //   class "skeleton"
  02000000 6D00                 //   mesh "m"
  00000000                      //   parent: none
  00000000 00000000 00000000 0000803F   // rotation
  0000803F 00000040 00004040    //   position (1, 2, 3)
  00000040                      //   scale 2
  01000000                      //   kind 1
01000000                        // materials: 1 entry
  02000000 7700                 //   "w"
  03000000                      //   record version 3: no extra float
  02000000 7700                 //   names[0] "w"
  00000000                      //   names[1]
  0D000000 2E2E5C7465785C772E74676100   // names[2] "..\tex\w.tga"
  00000000 00000000 00000000 00000000   // names[3] to names[6]
  30201000 FFFFFFFF 00000000 00000000   // ambient, diffuse, emissive, specular
  00002041 0000003F 01000000    //   power 10, transparency 0.5, flags 1
01000000                        // animations: 1 entry
  02000000 6100                 //   "a"
  08000000                      //   record version 8
  02000000 6100                 //   name "a"
  00000000                      //   text2
  07000000                      //   word 7
  01000000                      //   rotation keys: 1
    0A000000                    //     time 10
    00000000 00000000 00000000 0000803F // value
    00001041 00001041 00001041 00001041 // dropped below version 9
    00000000 00000000 00000000 0000803F // aux1
    00000000 00000000 00000000 0000803F // aux2
    03000000                    //     word
    01000000 02000000 03000000 04000000 05000000 // parameters
  00000000                      //   scale keys
  01000000                      //   position keys: 1
    14000000                    //     time 20
    0000803F 00000040 00004040  //     value (1, 2, 3)
    00001041 00001041 00001041  //     dropped below version 9
    00000000 00000000 00000000  //     aux1
    00000000 00000000 00000000  //     aux2
    00000000 00000000 00000000 00000000 00000000 // parameters
  00000000                      //   named keys
  01000000 1E000000 03000000 686900    // note keys: 30 "hi"
01000000                        // cameras: 1 entry
  02000000 6300                 //   "c"
  02000000 6300                 //   name "c"
  00000000                      //   text2
  00000000 00000000 00000000 0000803F   // rotation
  00000000 00000000 0000A0C0    //   position (0, 0, -5)
  0000803F 0000003F 0000C842    //   fov 1, near 0.5, far 100
  00000000                      //   word
01000000                        // lights: 1 entry
  02000000 6C00                 //   "l"
  07000000 4F6D6272653100       //   name "Ombre1"
  00000000                      //   text2
  00000000 00000000 00000000 0000803F   // rotation
  00000000 00002041 00000000    //   position (0, 10, 0)
  30201000 FFFFFFFF 80808080    //   ambient, diffuse, specular
  00000000 00002041 0000C842    //   ranges 0, 10, 100
  0000003F 0000803F 41000000    //   cone 0.5, intensity 1, flags 0x41
01000000                        // obsolete section: 1 entry, discarded
  02000000 6F00 02000000 01000000 02000000
)";

// What dbtool dump must print for that file, written from the layout above.
const char kHandMadeDump[] = R"(version 5
text "t" "abc"
mesh "m"
  name ""
  text2 "x2"
  box 1.0 2.0 3.0 1.0 0.0 0.0 3.0 0.0 1.0 0.0 4.0 0.0 0.0 1.0 12.0
  counts 3 1 3
  materials "w"
  vertex 0.0 0.0 2.0
  vertex 1.0 0.0 2.0
  vertex 0.0 1.0 2.0
  face 0 1 2 0
  materialFaceCounts 1
  facePlanes 0.0 0.0 1.0 2.0
end
frame "f"
  class "skeleton"
  mesh "m"
  rotation 0.0 0.0 0.0 1.0
  position 1.0 2.0 3.0
  scale 2.0
  kind 1
end
material "w"
  texture "w.tga"
  ambient 0x00102030
  diffuse 0xFFFFFFFF
  emissive 0x00000000
  specular 0x00000000
  power 10.0
  transparency 0.5
  flags 0x00000001
  extra 1.0
end
animation "a"
  word 0x00000007
  rotkey 10 0.0 0.0 0.0 1.0 0.0 0.0 0.0 1.0 0.0 0.0 0.0 1.0 0x00000003 0x00000001 0x00000002 0x00000003 0x00000004 0x00000005
  poskey 20 1.0 2.0 3.0 0.0 0.0 0.0 0.0 0.0 0.0 0x00000000 0x00000000 0x00000000 0x00000000 0x00000000
  notekey 30 "hi"
end
camera "c"
  rotation 0.0 0.0 0.0 1.0
  position 0.0 0.0 -5.0
  fov 1.0
  near 0.5
  far 100.0
end
light "l"
  name "Ombre1"
  rotation 0.0 0.0 0.0 1.0
  position 0.0 10.0 0.0
  ambient 0x00102030
  diffuse 0xFFFFFFFF
  specular 0x80808080
  range 0.0 10.0 100.0
  cone 0.5
  intensity 1.0
  flags 0x00000041
end
)";

TEST(DbFileHandMade, LoaderReadsEveryField) {
  // The layout notes are part of the string literal, so HexBytes has to skip them along with the
  // white space and turn only the digit pairs into bytes.
  const std::string bytes = HexBytes(kHandMadeHex);
  CDbFile db;
  // An empty message means the load succeeded. The check is fatal because the rest of the test
  // looks entries up with at(), which throws when a key is absent.
  ASSERT_EQ(LoadError(bytes, &db), "");
  EXPECT_EQ(db.version, 5u);
  ASSERT_EQ(db.texts.size(), 1u);
  EXPECT_EQ(db.texts.at("t"), "abc");

  ASSERT_EQ(db.meshes.count("m"), 1u);
  const CDbMesh& m = db.meshes.at("m");
  EXPECT_EQ(m.name, "");
  // The stored length is 2 and there is no zero byte, so both characters belong to the text.
  EXPECT_EQ(m.text2, "x2");
  EXPECT_EQ(m.box.centre, CVector(1, 2, 3));
  EXPECT_EQ(m.box.axis[2], CVector(0, 0, 1));
  // Each axis is followed directly by its own half-extent, so the stored order is axis, 3, axis,
  // 4, axis, 12. Reading three axes and then three extents would put the wrong number here.
  EXPECT_EQ(m.box.halfExtent[1], 4.0f);
  // The radius is not stored; it has to be derived from the three half-extents on loading.
  EXPECT_EQ(m.box.radius, 13.0f);  // sqrt(9 + 16 + 144)
  EXPECT_EQ(m.vertexCount, 3u);
  EXPECT_EQ(m.faceCount, 1u);
  EXPECT_EQ(m.cornerCount, 3u);
  EXPECT_EQ(m.materialNames, std::vector<std::string>{"w"});
  ASSERT_EQ(m.vertices.size(), 3u);
  EXPECT_EQ(m.vertices[1], CVector(1, 0, 2));
  EXPECT_EQ(m.faceMaterials, std::vector<uint8_t>{0});
  EXPECT_EQ(m.indices, (std::vector<uint16_t>{0, 1, 2}));
  EXPECT_EQ(m.materialFaceCounts, std::vector<uint16_t>{1});
  // The record also carries u16 lists that are dropped, holding 0x1234 and 9. They still have to
  // be read past, or later fields would start at the wrong byte, and their values must not end up
  // in a list that is kept.
  EXPECT_TRUE(m.shorts1.empty());
  // Rebuilt from the old normal through the first vertex of the triangle.
  ASSERT_EQ(m.facePlanes.size(), 1u);
  // The old layout stores four-byte counts followed by normals only, so the normal comes straight
  // from the file while the distance has to be computed.
  EXPECT_EQ(m.facePlanes[0].normal, CVector(0, 0, 1));
  // The distance is the dot product of the normal and the first vertex: (0, 0, 1) with (0, 0, 2)
  // gives 2.
  EXPECT_EQ(m.facePlanes[0].d, 2.0f);
  // This old layout has nothing from which edge planes are filled, so the list stays empty.
  EXPECT_TRUE(m.edgePlanes.empty());

  const CDbFrame& f = db.frames.at("f");
  EXPECT_EQ(f.name, "f");
  EXPECT_EQ(f.className, "skeleton");
  EXPECT_EQ(f.meshName, "m");
  EXPECT_EQ(f.parentName, "");
  EXPECT_EQ(f.position, CVector(1, 2, 3));
  EXPECT_EQ(f.scale, 2.0f);
  EXPECT_EQ(f.kind, 1u);
  // The frame is stored as record version 7, whose layout ends with the kind; the word list
  // belongs to newer records.
  EXPECT_TRUE(f.words.empty());

  const CDbMaterial& mat = db.materials.at("w");
  EXPECT_EQ(mat.names[0], "w");
  EXPECT_EQ(mat.names[2], "w.tga");  // the stored path is cut to its file name
  // Words are little-endian: the bytes 30 20 10 00 read as 0x00102030.
  EXPECT_EQ(mat.params[0], 0x00102030u);
  EXPECT_EQ(mat.params[1], 0xFFFFFFFFu);
  // The parameter array holds raw 32-bit words. Power and transparency are floats kept as their
  // bit patterns, so they are compared through FloatBits and not as numbers.
  EXPECT_EQ(mat.params[4], FloatBits(10.0f));
  EXPECT_EQ(mat.params[5], FloatBits(0.5f));
  EXPECT_EQ(mat.params[6], 1u);
  // Record version 3 does not store this float, so the expected value is the default, which is 1
  // and not 0.
  EXPECT_EQ(mat.extra, 1.0f);

  const CDbAnimation& a = db.animations.at("a");
  EXPECT_EQ(a.word, 7u);
  ASSERT_EQ(a.rotationKeys.size(), 1u);
  EXPECT_EQ(a.rotationKeys[0].time, 10u);
  // The four floats between the value and aux1 are each 9.0 in the file. If the loader did not
  // skip them, aux1.w would be 9 instead of 1.
  EXPECT_EQ(a.rotationKeys[0].aux1.w, 1.0f);
  EXPECT_EQ(a.rotationKeys[0].word, 3u);
  // The last of the five parameters is checked because it is right only if the word and the four
  // parameters before it were read at their proper size.
  EXPECT_EQ(a.rotationKeys[0].params.words[4], 5u);
  ASSERT_EQ(a.positionKeys.size(), 1u);
  EXPECT_EQ(a.positionKeys[0].value, CVector(1, 2, 3));
  // The position key also has dropped floats of 9.0, here three of them, so a loader that kept
  // them would give (9, 9, 9).
  EXPECT_EQ(a.positionKeys[0].aux1, CVector(0, 0, 0));
  ASSERT_EQ(a.noteKeys.size(), 1u);
  EXPECT_EQ(a.noteKeys[0].time, 30u);
  EXPECT_EQ(a.noteKeys[0].text, "hi");
  // Record version 8 has no simple key lists, and nothing from the note keys that end the record
  // may spill into them.
  EXPECT_TRUE(a.simpleRotationKeys.empty());

  const CDbCamera& c = db.cameras.at("c");
  EXPECT_EQ(c.position, CVector(0, 0, -5));
  EXPECT_EQ(c.fov, 1.0f);
  EXPECT_EQ(c.near, 0.5f);
  EXPECT_EQ(c.far, 100.0f);

  const CDbLight& l = db.lights.at("l");
  EXPECT_EQ(l.name, "Ombre1");
  EXPECT_EQ(l.position, CVector(0, 10, 0));
  EXPECT_EQ(l.ambient, 0x00102030u);
  EXPECT_EQ(l.specular, 0x80808080u);
  // The three ranges are stored in a row as 0, 10 and 100, so this is the last one.
  EXPECT_EQ(l.range2, 100.0f);
  EXPECT_EQ(l.coneAngle, 0.5f);
  EXPECT_EQ(l.flags, 0x41u);
}

TEST(DbFileHandMade, DbtoolDumpPrintsIt) {
  testsupport::TempDir dir;
  // The same bytes go through the command-line tool here, so the expected text checks the loader
  // and the printing together, in a separate process.
  const std::string db = dir.Write("hand.db", HexBytes(kHandMadeHex));
  const std::string command =
      std::string(DBTOOL_PATH) + " dump '" + db + "' '" + (dir / "hand.txt") + "'";
  // A non-zero status stops the test before the output is read, and the message shows the command
  // so that it can be run by hand.
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  // The whole text is compared, so a change in field order, indentation or number format in the
  // dump also needs a change in kHandMadeDump.
  EXPECT_EQ(dir.Read("hand.txt"), kHandMadeDump);
}

TEST(DbFileHandMade, EveryStrictPrefixIsRefused) {
  const std::string bytes = HexBytes(kHandMadeHex);
  // The cut falls at each byte position in turn, inside counts, texts and records alike. A short
  // file must give the one fixed error and never a partly filled success. The loop stops at the
  // first prefix that is wrongly accepted, because later ones would mostly repeat the failure.
  for (size_t n = 0; n < bytes.size(); ++n)
    ASSERT_EQ(LoadError(bytes.substr(0, n)), kInvalidDbFile) << "prefix of " << n << " bytes";
}

TEST(DbFileVersions, VersionZeroIsTheTwoLeadingWordsOnly) {
  CDbFile db;
  // The first word is set to all ones to show that its value does not matter; eight bytes are then
  // a complete file.
  ASSERT_EQ(LoadError(HexBytes("FFFFFFFF 00000000"), &db), "");
  EXPECT_EQ(db.version, 0u);
  EXPECT_TRUE(db.texts.empty() && db.meshes.empty() && db.cameras.empty());
}

TEST(DbFileVersions, VersionAboveElevenIsRefusedAfterEightBytes) {
  CDbFile db;
  // Old content is put in first to show that a refused load does not leave it behind.
  db.texts["old"] = "x";
  // Nothing follows the version: the refusal comes before any section is read.
  EXPECT_EQ(LoadError(HexBytes("00000000 0C000000"), &db), kInvalidDbFile);
  // The version is stored before it is checked, so the caller can still see which one was refused:
  // 0x0C is 12.
  EXPECT_EQ(db.version, 12u);
  EXPECT_TRUE(db.texts.empty());
  // The largest unsigned value has to be refused too. Read as a signed number it would be -1 and
  // slip under an upper limit of 11.
  EXPECT_EQ(LoadError(HexBytes("00000000 FFFFFFFF")), kInvalidDbFile);
}

TEST(DbFileVersions, VersionOneEndsAfterTheAnimations) {
  // Five empty sections; any byte after them is never looked at.
  CDbFile db;
  // The five counts are texts, meshes, frames, materials and animations. If the loader went on to
  // a camera section, it would take FFFFFFFF as the count and refuse the file.
  ASSERT_EQ(LoadError(HexBytes("00000000 01000000 00000000 00000000 00000000 00000000 00000000"
                               "FFFFFFFF"),
                      &db),
            "");
  EXPECT_EQ(db.version, 1u);
}

TEST(DbFileVersions, ReadEmptiesTheTablesFirst) {
  CDbFile db;
  // HexBytes is called twice, giving two equal temporary strings. Both live until the end of this
  // statement, so the pointer stays valid for the whole call.
  db.Read(HexBytes(kHandMadeHex).data(), HexBytes(kHandMadeHex).size());
  // Without this check the test could pass simply because the first read had stored nothing.
  ASSERT_FALSE(db.meshes.empty());
  // Version 2 adds cameras and lights, so seven zero counts follow the two leading words, 36 bytes
  // in all.
  const std::string v2 = HexBytes(
      "00000000 02000000 00000000 00000000 00000000 00000000"
      "00000000 00000000 00000000");
  db.Read(v2.data(), v2.size());
  EXPECT_EQ(db.version, 2u);
  EXPECT_TRUE(db.texts.empty() && db.meshes.empty() && db.frames.empty() && db.materials.empty() &&
              db.animations.empty() && db.cameras.empty() && db.lights.empty());
}

TEST(DbFileVersions, ReadsFromAStreamAndFromDisk) {
  const std::string bytes = HexBytes(kHandMadeHex);
  std::istringstream in(bytes);
  CDbFile fromStream;
  fromStream.Read(in);
  // Lights are the last section of this file that is kept, so finding one shows that the stream
  // was read through all the earlier sections.
  EXPECT_EQ(fromStream.lights.at("l").name, "Ombre1");

  testsupport::TempDir dir;
  CDbFile fromDisk;
  // ReadDbFile tells two failures apart: it returns false when the file is not there and throws
  // when the file is there but its content is refused. Callers have to handle both.
  ASSERT_TRUE(ReadDbFile(dir.Write("scene.db", bytes), fromDisk));
  EXPECT_EQ(dbtool::DumpDb(fromDisk), kHandMadeDump);
  EXPECT_FALSE(ReadDbFile(dir / "missing.db", fromDisk));
  // Forty bytes end in the middle of the mesh's record version, which occupies bytes 38 to 41.
  EXPECT_THROW(ReadDbFile(dir.Write("short.db", bytes.substr(0, 40)), fromDisk),
               Vexagen::CException);
}

// ---- Texts ----

TEST(DbFileTexts, LengthAndZeroByteRules) {
  // Each case is a four-byte length followed by that many bytes, with the text expected from them.
  struct Case {
    const char* hex;
    const char* value;
  } cases[] = {
      {"00000000", ""},                  // length 0
      {"01000000 00", ""},               // only the terminating zero
      {"06000000 616263006465", "abc"},  // a zero inside: the bytes before it
      {"03000000 616263", "abc"},        // no zero: all the bytes
      {"04000000 61626300", "abc"},      // as writers store it
      {"02000000 E900", "\xE9"},         // bytes are kept as they are
  };
  for (const Case& c : cases) {
    const std::string bytes = HexBytes(std::string(c.hex));
    // The stream is given a pointer and a size, so the string holding the bytes is kept in a named
    // variable for as long as the stream is used.
    CDbStream s(bytes.data(), bytes.size());
    // The target starts out filled, so the empty cases show that the old text is replaced and not
    // left standing.
    std::string text = "previous";
    ReadDbString(s, text);
    EXPECT_EQ(text, c.value) << c.hex;
    // The full stored length has to be consumed even when the text ends early. For the bytes of
    // "abc", zero, "de" three characters are kept but all six are read; otherwise the next field
    // would start at "de".
    EXPECT_EQ(s.Remaining(), 0u) << c.hex;
  }
}

TEST(DbFileTexts, TablesAreOrderedByBytes) {
  // The description has its own escapes, so the doubled backslash in this literal reaches the
  // parser as \xE9 and becomes one byte.
  const CDbFile db = LoadText(
      "version 1\n"
      "text \"b\" \"\"\ntext \"\\xE9\" \"\"\ntext \"B\" \"\"\ntext \"ab\" \"\"\ntext \"a\" \"\"\n");
  std::vector<std::string> keys;
  for (const auto& [key, value] : db.texts) keys.push_back(key);
  // Bytes compare as unsigned values: B is 0x42, a is 0x61 and 0xE9 comes last. A signed
  // comparison would put 0xE9 first, and a comparison ignoring case would move B.
  EXPECT_EQ(keys, (std::vector<std::string>{"B", "a", "ab", "b", "\xE9"}));
}

TEST(DbFileTexts, TextureNamesStayBareNames) {
  // The backslashes are escaped twice, once for C++ and once for the description format, so four
  // in this source are one in the stored name.
  struct Case {
    const char* stored;
    const char* kept;
  } cases[] = {
      {"wood.tga", "wood.tga"},
      {"", ""},
      {"C:\\\\textures\\\\wood.tga", "wood.tga"},
      {"..\\\\..\\\\WINDOWS\\\\win.ini", "win.ini"},
      {"../../etc/passwd", "passwd"},
      {"D:wood.tga", "wood.tga"},
      {"textures/..", ""},
      {"..", ""},
      {".", ""},
      {"dir\\\\", ""},
      {"a..b.tga", "a..b.tga"},
  };
  for (const Case& c : cases) {
    // The name is given both as the texture and as the third entry of names, since both denote the
    // same slot. What follows the last slash, backslash or colon is kept, and a remainder of "."
    // or ".." becomes empty: "textures/.." is first cut to ".." and then to nothing. Dots inside a
    // name, as in "a..b.tga", do no harm.
    const CDbFile db = LoadText(std::string("material \"m\"\n  texture \"") + c.stored +
                                "\"\n  names \"m\" \"\" \"" + c.stored + "\"\nend\n");
    EXPECT_EQ(db.materials.at("m").names[2], c.kept) << c.stored;
  }
  // Only the texture file name is a path; the other names are kept as stored.
  const CDbFile db = LoadText("material \"m\"\n  names \"a\\\\b\" \"c/d\"\nend\n");
  // A backslash in another slot survives, which shows that the cut is tied to the slot and not to
  // what the text looks like.
  EXPECT_EQ(db.materials.at("m").names[0], "a\\b");
  EXPECT_EQ(db.materials.at("m").names[1], "c/d");
}

// ---- Refusals of corrupt files ----

// A v11 file whose only content is one entry of the given section, each field given as hex.
std::string FileWith(const std::string& sections) {
  // The two leading words are zero and version 11, the newest file version accepted.
  return HexBytes("00000000 0B000000" + sections);
}

TEST(DbFileCorrupt, CountsLargerThanTheFileAreRefusedWithoutAllocating) {
  // Each body holds one count, written N; with N = 0 the file is sound (the zeros that follow
  // end every later list and section), with a huge N it must be refused, not allocated.
  struct Case {
    const char* what;
    // The zero runs stand for fixed-size fields. In a mesh, 60 bytes are the 15 floats of the box
    // and 12 more are the three counts. In a frame, 16 bytes are four empty texts and 36 are
    // rotation, position, scale and kind: 16 + 12 + 4 + 4.
    std::string body;
  } cases[] = {
      {"texts section count", "N"},
      {"text length", "01000000 N"},
      {"mesh material names", "00000000 01000000 02000000 6D00 08000000 00000000 00000000" +
                                  std::string(60 * 2, '0') + "000000000000000000000000 N"},
      {"mesh vertices", "00000000 01000000 02000000 6D00 08000000 00000000 00000000" +
                            std::string(60 * 2, '0') + "000000000000000000000000 00000000 N"},
      {"frame words", "00000000 00000000 01000000 02000000 6600 09000000" +
                          std::string(4 * 4 * 2, '0') + std::string(36 * 2, '0') + "N"},
      {"rotation keys",
       "00000000 00000000 00000000 00000000 01000000 02000000 6100 0B000000"
       "00000000 00000000 00000000 N"},
      {"note keys",
       "00000000 00000000 00000000 00000000 01000000 02000000 6100 0B000000"
       "00000000 00000000 00000000 00000000 00000000 00000000 00000000 N"},
      {"camera section", "00000000 00000000 00000000 00000000 00000000 N"},
  };
  // These 512 zero bytes are enough to finish any of the sound files, yet far too few for the
  // smallest of the bad counts.
  const std::string padding(512 * 2, '0');
  for (const Case& c : cases) {
    // N is not a hex digit, so the search can only find the placeholder.
    const size_t at = c.body.find('N');
    // Stored little-endian, these are 4294967295, 1073741823 and 4096. The second is chosen for
    // size checks: times 4 it still fits in 32 bits, but times any larger element size the product
    // would wrap round and could look small. The third is a modest count that the remaining bytes
    // still cannot fill.
    for (const char* count : {"FFFFFFFF", "FFFFFF3F", "00100000"}) {
      std::string body = c.body;
      body.replace(at, 1, count);
      EXPECT_EQ(LoadError(FileWith(body + padding)), kInvalidDbFile) << c.what << " " << count;
    }
    std::string sound = c.body;
    sound.replace(at, 1, "00000000");
    // The same body with a zero count must load, which proves that the count alone caused the
    // refusals. Zeros left over after the last section are ignored.
    EXPECT_EQ(LoadError(FileWith(sound + padding)), "") << c.what;
  }
}

TEST(DbFileCorrupt, ObsoleteSectionCountIsBounded) {
  // Version 3 has seven ordinary sections before the obsolete one. Their counts are 28 zero bytes,
  // so FFFFFFFF lands on the obsolete count, which needs the same limit although its entries are
  // thrown away.
  const std::string v3 = HexBytes("00000000 03000000" + std::string(7 * 8, '0') + "FFFFFFFF");
  EXPECT_EQ(LoadError(v3), kInvalidDbFile);
}

TEST(DbFileCorrupt, OldPlaneRebuildChecksItsLists) {
  // A version-5 mesh whose counts ask for more than its lists hold, or whose index names no
  // vertex, cannot have its planes rebuilt.
  auto mesh = [](const char* counts, const char* vertices, const char* indices) {
    // The counts are written out by hand, so they can disagree with the lists that follow. Record
    // version 5 is what makes the loader rebuild the planes.
    return std::string("mesh \"m\" version 5\n  counts ") + counts + "\n" + vertices +
           "  facePlanes 0 0 1 0\n" + indices + "end\n";
  };
  // These three vertices allow indices 0 to 2, so the 7 used below is out of range.
  const char* triangle = "  vertex 0 0 0\n  vertex 1 0 0\n  vertex 0 1 0\n";
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"fewer indices than faces", mesh("3 2 6", triangle, "  face 0 1 2\n")},
      {"index past the vertices", mesh("3 1 3", triangle, "  face 7 1 2\n")},
      {"no vertices", mesh("0 1 3", "", "  face 0 1 2\n")},
  };
  for (const Case& c : cases) {
    // The writer produces complete, well-formed bytes even for these meshes, so the refusal comes
    // from the plane rebuild and not from a file that ends too early.
    const std::string bytes = dbtool::WriteDb(dbtool::ParseDbText(c.text));
    EXPECT_EQ(LoadError(bytes), kInvalidDbFile) << c.what;
  }
  // The same mesh with consistent lists loads.
  EXPECT_EQ(
      LoadError(dbtool::WriteDb(dbtool::ParseDbText(mesh("3 1 3", triangle, "  face 0 1 2\n")))),
      "");
}

}  // namespace
