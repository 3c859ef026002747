// Files written by dbtool's writer in every file and record version, read back by the loader.
#include <gtest/gtest.h>

#include <functional>

#include "DbTestUtil.h"

namespace {

// Every field of every record set to something other than its default. Keys are sorted and
// unique, so the description equals the loaded tables in table order.
const char kFullScene[] = R"(
text "about" "a scene with everything"
text "credits" "\xE9quipe"
mesh "Hull"
  name "Hull mesh"
  text2 "exported"
  materials "Iron" "Wood"
  vertex 0 0 1
  vertex 2 0 1
  vertex 0 2 1
  vertex 2 2 3
  face 0 1 2 0
  face 1 3 2 1
  words1 1 2 3
  words2 0xDEADBEEF
  words3 7
  cornerColours 0x00FF0000 0xFFFFFFFF 0x80808080 0 1 2
  cornerNormals 0 0 1 0 0 1 0 0 1 0 0 -1 0 0 -1 0 0 -1
  texCoords 0 0 1 0 0 1 1 0 1 1 0 1
  pairs1 1 2
  pairs2 3 4 5 6
  shorts1 9 8
  materialFaceCounts 1 1
  boneNames "root" "arm"
  vertexBones 0 0 1 1
  cornerRenderVertices 0 1 2 3 4 5
  materialRenderVertexCounts 3 3
  renderVertexSources 0 1 2 1 3 2
  renderVertexNormals 0 0 0 1 1 1
  normals 0 0 1 0 0 -1
  edgePlanes 1 0 0 0.5 0 1 0 0.25 0 0 1 0.125
end
frame "Arm"
  name "Arm"
  class "bone"
  mesh "Hull"
  parent "Root"
  rotation 0 0.70710677 0 0.70710677
  position 1 2 3
  scale 0.5
  kind 1
  words 4 5
  pairs 6 7
  texts "one" "two"
  shorts 8 9 10
end
frame "Root"
  class "skeleton"
end
material "Iron"
  names "Iron" "n1" "iron.tga" "n3" "n4" "n5" "n6"
  ambient 0xFF101010
  diffuse 0xFF808080
  emissive 0x00000001
  specular 0xFFFFFFFF
  power 12.5
  transparency 0.25
  flags 0x40001
  extra 3.5
end
animation "Walk"
  text2 "loop"
  word 3
  rotkey 0 0 0 0 1 0.1 0.2 0.3 0.9 0.4 0.5 0.6 0.7 11 1 2 3 4 5
  rotkey 100 0 1 0 0
  scalekey 0 2 2 2 6 7 8 9 10
  poskey 5 1 2 3 4 5 6 7 8 9 10 11 12 13 14
  namedkey "grip" 4 1 2 3 4 5 0 0 1 1 0 0
  notekey 50 "step"
  simplerotkey 10 0 0 1 0
  simplescalekey 20 1.5 1 1
  simpleposkey 30 -1 -2 -3
end
camera "Main"
  text2 "cam"
  rotation 0 0 0 1
  position 0 5 -10
  fov 0.7853982
  near 0.5
  far 1000
  word 2
end
light "Ombre01"
  text2 "shadow"
  rotation 0.5 0.5 0.5 0.5
  position 1 10 1
  ambient 0xFF202020
  diffuse 0xFFFFFFFF
  specular 0xFF0000FF
  range 1 2 3
  cone 0.5
  intensity 2
  flags 0x10000041
end
obsolete "gone" 1 2 3
)";

// Each call parses the text afresh, so a test can change its copy without affecting another.
dbtool::DbDescription FullScene() { return dbtool::ParseDbText(kFullScene); }

// The loaded file as text, for whole-file comparisons with readable differences.
std::string RoundTrip(const dbtool::DbDescription& d) {
  // Writing, loading and dumping form one chain, so a field lost at any stage shows up as a
  // missing or changed line. A refused file throws from Read and fails the calling test.
  const std::string bytes = dbtool::WriteDb(d);
  CDbFile db;
  db.Read(bytes.data(), bytes.size());
  return dbtool::DumpDb(db);
}

TEST(DbRoundTrip, EveryFileVersion) {
  for (uint32_t version = 0; version <= 11; ++version) {
    dbtool::DbDescription d = FullScene();
    // Only the file version changes. The records keep their own versions, which is why they are
    // expected back with all their fields whatever the file version is.
    d.version = version;
    // The copy is taken so that only the expectation loses sections; d still holds them, and the
    // writer has to leave out what the version does not support.
    dbtool::DbDescription expected = d;
    // The obsolete section never reaches the tables; version 0 has no section, 1 no cameras
    // and lights.
    expected.obsolete.clear();
    if (version < 2) {
      expected.cameras.clear();
      expected.lights.clear();
    }
    // A version 0 file carries no entries at all, so the expectation is replaced by an empty
    // description.
    if (version < 1) expected = dbtool::DbDescription{0, 0, {}, {}, {}, {}, {}, {}, {}, {}};
    EXPECT_EQ(RoundTrip(d), dbtool::FormatDbText(expected)) << "file version " << version;
  }
}

TEST(DbRoundTrip, EveryStrictPrefixIsRefused) {
  // These versions cover a file without cameras and lights, the first one with them, one with the
  // obsolete section, and the newest.
  for (uint32_t version : {1u, 2u, 5u, 11u}) {
    dbtool::DbDescription d = FullScene();
    d.version = version;
    // Old files are paired with old record layouts, so the cuts also fall inside lists that are
    // read and dropped, such as those of mesh version 5.
    d.meshes[0].recordVersion = version < 6 ? 5 : 8;
    d.animations[0].recordVersion = version < 6 ? 8 : 11;
    const std::string bytes = dbtool::WriteDb(d);
    // The complete file must load first. If it were refused for another reason, the prefix checks
    // below would pass without showing anything.
    ASSERT_EQ(LoadError(bytes), "");
    for (size_t n = 0; n < bytes.size(); ++n)
      ASSERT_EQ(LoadError(bytes.substr(0, n)), kInvalidDbFile)
          << "file version " << version << ", prefix of " << n << " bytes";
  }
}

TEST(DbRoundTrip, DumpReadsBackToTheSameFile) {
  const std::string once = RoundTrip(FullScene());
  // The first pass already dropped what the tables do not keep, so a second pass must change
  // nothing.
  EXPECT_EQ(RoundTrip(dbtool::ParseDbText(once)), once);
  const dbtool::DbDescription d = FullScene();
  // This compares bytes without using the loader: formatting a description and parsing it again
  // must lose nothing that the writer would store.
  EXPECT_EQ(dbtool::WriteDb(dbtool::ParseDbText(dbtool::FormatDbText(d))), dbtool::WriteDb(d));
}

// What a record of each version keeps of the full one: the fields its layout lacks stay at
// their defaults, old meshes rebuild their planes and lose their edge planes.
struct RecordCase {
  const char* kind;
  uint32_t version;
  // Applied to the description that is written, and so decides which layout the writer uses.
  std::function<void(dbtool::DbDescription&)> setVersion;
  // Applied to the expected description, and removes what that layout cannot hold.
  std::function<void(dbtool::DbDescription&)> strip;
};

void SetMesh(dbtool::DbDescription& d, uint32_t v) { d.meshes[0].recordVersion = v; }
void SetFrame(dbtool::DbDescription& d, uint32_t v) {
  // The scene has two frames and both must change, while its single mesh, material and animation
  // are reached by index 0.
  for (auto& e : d.frames) e.recordVersion = v;
}
void SetMaterial(dbtool::DbDescription& d, uint32_t v) { d.materials[0].recordVersion = v; }
void SetAnimation(dbtool::DbDescription& d, uint32_t v) { d.animations[0].recordVersion = v; }

// The limits add up as the version falls: version 5 loses only the edge planes, while version 3
// loses those and all the lists of the block below 4. A new field needs its first version entered
// here, or the expectation will not match what the loader returns.
void StripMesh(CDbMesh& m, uint32_t v) {
  // A version 0 record has no stored fields, so the entry exists under its key with a default
  // record.
  if (v < 1) {
    m = CDbMesh();
    return;
  }
  if (v < 4) {
    m.shorts1.clear();
    m.materialFaceCounts.clear();
    m.boneNames.clear();
    m.vertexBones.clear();
    m.cornerRenderVertices.clear();
    m.materialRenderVertexCounts.clear();
    m.renderVertexSources.clear();
    m.renderVertexNormals.clear();
    m.normals.clear();
  }
  // The full scene's planes pass through the first vertex, so the rebuilt planes are the same.
  if (v < 6) m.edgePlanes.clear();
}

// The checks run one after another without returning. Version 8, for example, keeps the kind but
// loses words, pairs, texts and shorts.
void StripFrame(CDbFrame& f, uint32_t v) {
  if (v < 1) f = CDbFrame();
  if (v < 7) f.kind = 0;
  if (v < 9) f.words.clear();
  if (v < 10) {
    f.pairs.clear();
    f.texts.clear();
    f.shorts.clear();
  }
}

void StripMaterial(CDbMaterial& m, uint32_t v) {
  if (v < 1) m = CDbMaterial();
  // The default of this field is 1, so it is reset to that value and not to zero.
  if (v < 4) m.extra = 1.0f;
}

void StripAnimation(CDbAnimation& a, uint32_t v) {
  if (v < 1) a = CDbAnimation();
  // Note keys begin with version 4 and the simple key lists with version 11, so versions 4 to 10
  // lose only the simple ones.
  if (v < 4) a.noteKeys.clear();
  if (v < 11) {
    a.simpleRotationKeys.clear();
    a.simpleScaleKeys.clear();
    a.simplePositionKeys.clear();
  }
}

TEST(DbRoundTrip, EveryRecordVersion) {
  std::vector<RecordCase> cases;
  // One past the newest of each kind is read with the newest layout.
  for (uint32_t v = 0; v <= kDbNewestMeshVersion + 1; ++v)
    cases.push_back({"mesh", v, [v](auto& d) { SetMesh(d, v); },
                     [v](auto& d) { StripMesh(d.meshes[0].record, v); }});
  // The version is captured by value because the functions are stored and run only after this loop
  // has ended.
  for (uint32_t v = 0; v <= kDbNewestFrameVersion + 1; ++v)
    cases.push_back({"frame", v, [v](auto& d) { SetFrame(d, v); },
                     [v](auto& d) {
                       for (auto& e : d.frames) StripFrame(e.record, v);
                     }});
  for (uint32_t v = 0; v <= kDbNewestMaterialVersion + 1; ++v)
    cases.push_back({"material", v, [v](auto& d) { SetMaterial(d, v); },
                     [v](auto& d) { StripMaterial(d.materials[0].record, v); }});
  for (uint32_t v = 0; v <= kDbNewestAnimationVersion + 1; ++v)
    cases.push_back({"animation", v, [v](auto& d) { SetAnimation(d, v); },
                     [v](auto& d) { StripAnimation(d.animations[0].record, v); }});
  for (const RecordCase& c : cases) {
    dbtool::DbDescription d = FullScene();
    c.setVersion(d);
    // The expectation starts from a fresh scene and does not take over the record version, since a
    // dump of loaded tables does not show which version a record was stored in.
    dbtool::DbDescription expected = FullScene();
    expected.obsolete.clear();
    c.strip(expected);
    EXPECT_EQ(RoundTrip(d), dbtool::FormatDbText(expected)) << c.kind << " version " << c.version;
  }
}

TEST(DbRoundTrip, OldMeshPlanesComeFromTheOldNormals) {
  // Planes that do not pass through the first vertex: the old layout keeps only the normal.
  dbtool::DbDescription d = dbtool::ParseDbText(
      "mesh \"m\" version 5\n  vertex 0 0 4\n  vertex 1 0 4\n  vertex 0 1 4\n  face 0 1 2\n"
      "  facePlanes 0 0 1 99\n  edgePlanes 1 0 0 0 0 1 0 0 0 0 1 0\nend\n");
  CDbFile db = LoadText(dbtool::FormatDbText(d));
  const CDbMesh& m = db.meshes.at("m");
  ASSERT_EQ(m.facePlanes.size(), 1u);
  // The stored normal (0, 0, 1) and the first vertex (0, 0, 4) give 4; the 99 in the description
  // is not written to the old layout.
  EXPECT_EQ(m.facePlanes[0].d, 4.0f);
  EXPECT_TRUE(m.edgePlanes.empty());
}

TEST(DbRoundTrip, KeySizesByAnimationVersion) {
  struct Case {
    const char* key;
    uint32_t version;
    // A rotation key in version 8 takes 4 for the time, 16 each for the value, the dropped floats,
    // aux1 and aux2, 4 for the word and 20 for the parameters, 92 in all. Version 9 leaves out the
    // dropped 16 and needs 76. A note key "ab" takes 4 for the time, 4 for the length and 3 for
    // the text with its zero.
    size_t bytes;
  } cases[] = {
      {"rotkey 1 0 0 0 1", 8, 92},
      {"rotkey 1 0 0 0 1", 9, 76},
      {"scalekey 1 1 1 1", 8, 48},
      {"scalekey 1 1 1 1", 9, 36},
      {"poskey 1 1 2 3", 8, 72},
      {"poskey 1 1 2 3", 9, 60},
      {"notekey 1 \"ab\"", 4, 11},
      {"simplerotkey 1 0 0 0 1", 11, 20},
      {"simplescalekey 1 1 1 1", 11, 16},
      {"simpleposkey 1 1 1 1", 11, 16},
      {"namedkey \"n\" 1 0 0 0 0 0 1 2 3", 11, 46},
  };
  for (const Case& c : cases) {
    const std::string head = "animation \"a\" version " + std::to_string(c.version) + "\n";
    // The empty animation already contains the count of each key list, so the difference in size
    // is the key alone.
    const std::string without = dbtool::WriteDb(dbtool::ParseDbText(head + "end\n"));
    const std::string with = dbtool::WriteDb(dbtool::ParseDbText(head + "  " + c.key + "\nend\n"));
    EXPECT_EQ(with.size() - without.size(), c.bytes) << c.key << " version " << c.version;
    // And the loader reads exactly that many.
    CDbFile db;
    ASSERT_EQ(LoadError(with, &db), "") << c.key;
    // The full file is accepted and one byte less is refused, so the loader needs the file up to
    // its last byte.
    EXPECT_EQ(LoadError(with.substr(0, with.size() - 1)), kInvalidDbFile) << c.key;
  }
}

TEST(DbRoundTrip, RepeatedNamesKeepTheLastRecord) {
  struct Case {
    const char* section;
    const char* text;
    // Each check looks at the loaded tables for the second record's value and, in most cases, for
    // a single entry. The mesh case also shows that records are replaced and not merged: the
    // second mesh has no vertices, so those of the first must be gone.
    std::function<bool(const CDbFile&)> check;
  } cases[] = {
      {"texts", "text \"k\" \"first\"\ntext \"k\" \"second\"\n",
       [](const CDbFile& db) { return db.texts.size() == 1 && db.texts.at("k") == "second"; }},
      {"meshes", "mesh \"k\"\n  vertex 1 1 1\nend\nmesh \"k\"\n  text2 \"second\"\nend\n",
       [](const CDbFile& db) {
         const CDbMesh& m = db.meshes.at("k");
         return db.meshes.size() == 1 && m.text2 == "second" && m.vertices.empty();
       }},
      // A second record of an older version does not keep fields of the first one.
      {"frames", "frame \"k\"\n  words 1 2\n  kind 3\nend\nframe \"k\" version 1\n  scale 2\nend\n",
       [](const CDbFile& db) {
         const CDbFrame& f = db.frames.at("k");
         return db.frames.size() == 1 && f.scale == 2.0f && f.words.empty() && f.kind == 0;
       }},
      {"materials", "material \"k\"\n  extra 5\nend\nmaterial \"k\"\n  extra 6\nend\n",
       [](const CDbFile& db) { return db.materials.at("k").extra == 6.0f; }},
      {"animations",
       "animation \"k\"\n  notekey 1 \"a\"\nend\nanimation \"k\" version 3\n  word 9\nend\n",
       [](const CDbFile& db) {
         // Version 3 has no note keys in its layout, so one that is still present could only come
         // from the first record.
         const CDbAnimation& a = db.animations.at("k");
         return a.word == 9 && a.noteKeys.empty();
       }},
      {"cameras", "camera \"k\"\n  fov 1\nend\ncamera \"k\"\n  fov 2\nend\n",
       [](const CDbFile& db) { return db.cameras.size() == 1 && db.cameras.at("k").fov == 2.0f; }},
      {"lights", "light \"k\"\n  flags 1\nend\nlight \"k\"\n  flags 2\nend\n",
       [](const CDbFile& db) { return db.lights.size() == 1 && db.lights.at("k").flags == 2; }},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.check(LoadText(c.text))) << c.section;
}

TEST(DbRoundTrip, ObsoleteSectionOnlyInVersionsThreeToEight) {
  for (uint32_t version = 0; version <= 11; ++version) {
    dbtool::DbDescription d;
    d.version = version;
    // One entry is added for every file version, so its presence in the output depends on the
    // version alone.
    d.obsolete.push_back({"x", {1, 2, 3}});
    const size_t size = dbtool::WriteDb(d).size();
    const size_t sections = version == 0 ? 0 : version == 1 ? 5 : 7;
    // The section takes 4 bytes for its own count, 6 for the key "x" with length and zero, and 16
    // for a list count and three words.
    const size_t obsolete = version >= 3 && version <= 8 ? 4 + 6 + 16 : 0;
    // The two leading words take 8 bytes and each section count 4. Version 1 gives 8 + 20 = 28,
    // version 2 gives 8 + 28 = 36, and version 5 gives 36 + 26 = 62.
    EXPECT_EQ(size, 8 + 4 * sections + obsolete) << "file version " << version;
  }
}

}  // namespace
