/*
 * Checks how records of a scene database become runtime materials, textures, meshes and frame
 * trees. Some cases go from database text through the writer and the reader, others fill records
 * by hand to reach odd values directly. The builders rely on order: textures are loaded first,
 * materials look them up by name, and meshes look up materials by name. What they hand on are
 * addresses into those tables, so a table has to outlive whatever was built from it. Frames are
 * sorted into a mesh set and a skeleton set by two passes over the same records.
 */
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "DbText.h"
#include "DbWriter.h"
#include "WorldTestSupport.h"
#include "tgawrite/TgaWrite.h"
#include "world/SceneBuilders.h"

namespace {

CDbFile Db(const std::string& text) {
  const std::string bytes = dbtool::WriteDb(dbtool::ParseDbText(text));
  CDbFile db;
  db.Read(bytes.data(), bytes.size());
  return db;
}

// The colour words are ARGB with alpha in the high byte: 0x80FF4020 is alpha 128/255, red 1, green
// 64/255 and blue 32/255. Float parameters are stored as their bit patterns, since the params are
// 32-bit words. The diffuse word has full alpha, so a different opacity in the result can come
// only from the transparency.
CDbMaterial MaterialRecord(float transparency, uint32_t flags, const char* texture = "") {
  CDbMaterial m;
  m.names[0] = "stone";
  m.names[2] = texture;
  m.params[0] = 0x80FF4020;  // ambient
  m.params[1] = 0xFF000000;  // diffuse
  m.params[2] = 0x00FFFFFF;  // emissive
  m.params[3] = 0xFF0000FF;  // specular
  m.params[4] = std::bit_cast<uint32_t>(12.5f);
  m.params[5] = std::bit_cast<uint32_t>(transparency);
  m.params[6] = flags;
  m.extra = 3.0f;
  return m;
}

TEST(BuildMaterial, ColoursOpacityAlphaByteFlagsAndTexture) {
  // Opacity is 1 minus transparency and is not clamped, so -1 gives 2. The alpha bytes fit opacity
  // times 127.5, truncated: 0.75 gives 95.625 and so 95, 1 gives 127, 2 gives 255. In the flags,
  // bits 28 to 30 are dropped while bit 31 and the low 28 bits survive: 0x70000001 becomes 0x1,
  // but 0x80040000 stays whole.
  const struct {
    float transparency;
    uint32_t flags;
    float alpha;
    int32_t alphaByte;
    uint32_t keptFlags;
  } cases[] = {
      {0.25f, 0x70000001, 0.75f, 95, 0x1},
      {0.0f, 0x80040000, 1.0f, 127, 0x80040000},
      {1.0f, 0x0FFFFFFF, 0.0f, 0, 0x0FFFFFFF},
      {-1.0f, 0, 2.0f, 255, 0},
  };
  CTextureTable textures;
  for (const auto& c : cases) {
    CMaterial m;
    BuildMaterial(MaterialRecord(c.transparency, c.flags), m, textures);
    EXPECT_EQ(m.name, "stone");
    EXPECT_EQ(m.diffuse.a, c.alpha) << c.transparency;
    EXPECT_EQ(m.alphaByte, c.alphaByte) << c.transparency;
    EXPECT_EQ(m.flags, c.keptFlags) << c.transparency;
    EXPECT_FLOAT_EQ(m.ambient.r, 1.0f);
    EXPECT_FLOAT_EQ(m.ambient.g, 0.2509804f);
    EXPECT_FLOAT_EQ(m.ambient.b, 0.1254902f);
    EXPECT_FLOAT_EQ(m.ambient.a, 0.5019608f);
    EXPECT_EQ(m.diffuse.r, 0.0f);
    EXPECT_FLOAT_EQ(m.emissive.b, 1.0f);
    // Emissive keeps the zero alpha of its own word; the transparency replaces the alpha of the
    // diffuse colour.
    EXPECT_EQ(m.emissive.a, 0.0f);
    EXPECT_FLOAT_EQ(m.specular.b, 1.0f);
    EXPECT_EQ(m.power, 12.5f);
    EXPECT_EQ(m.extra, 3.0f);
    EXPECT_EQ(m.texture, nullptr);
  }
  // A transparency that is no number gives the processor's "indefinite" byte, not a crash.
  CMaterial odd;
  BuildMaterial(MaterialRecord(std::numeric_limits<float>::quiet_NaN(), 0), odd, textures);
  EXPECT_EQ(odd.alphaByte, INT32_MIN);

  // The lookup goes by the texture name of the record, so the entry must be in the table before
  // the material is built. The material then points into that entry and holds no texture of its
  // own.
  textures["wood.tga"].name = "wood.tga";
  CMaterial textured;
  BuildMaterial(MaterialRecord(0, 0, "wood.tga"), textured, textures);
  EXPECT_EQ(textured.texture, &textures["wood.tga"].texture);
  CMaterial unlisted;
  BuildMaterial(MaterialRecord(0, 0, "other.tga"), unlisted, textures);
  EXPECT_EQ(unlisted.texture, nullptr);
}

class BuildTexturesTest : public WorldDiskTest {};

TEST_F(BuildTexturesTest, MaterialsNamingOneFileShareTheEntryOfTheFirst) {
  // An 8-bit palettised image: two 24-bit palette entries, black and white, with every pixel using
  // index 1.
  tgawrite::TgaFixture f;
  f.imageType = 1;
  f.width = 64;
  f.height = 64;
  f.pixelDepth = 8;
  f.colorMapType = 1;
  f.colorMapEntrySize = 24;
  f.colorMapLength = 2;
  f.colorMap = {0, 0, 0, 0xFF, 0xFF, 0xFF};
  f.pixels.assign(64 * 64, 1);
  Put(0, "TEX/wood.tga", Bytes(tgawrite::WriteTga(f)));
  // "a" comes first in name order and asks for mip levels; "b" does not.
  const CDbFile db =
      Db("material \"b\"\n  texture \"wood.tga\"\nend\n"
         "material \"a\"\n  texture \"wood.tga\"\n  flags 0x40000\nend\n"
         "material \"c\"\nend\n");
  CTextureTable textures;
  // The three records yield one entry: "a" and "b" name the same file, and "c" names none, which
  // adds nothing to the table.
  BuildTextures(db, textures, CMaterialTextureLoader("TEX\\", false));
  ASSERT_EQ(textures.size(), 1u);
  CTextureEntry& entry = textures.at("wood.tga");
  EXPECT_EQ(entry.name, "wood.tga");
  EXPECT_EQ(entry.texture.image.Width(), 64u);
  // The mip levels come from the flags of "a", although "b" stands first in the text. A later
  // record naming the same file reuses the entry, and its own flags do not change it.
  EXPECT_EQ(entry.texture.image.Levels(), 5u);

  CMaterialTable materials;
  // This has to follow BuildTextures, because a texture name not found in the table leaves the
  // material with a null texture.
  for (const auto& [name, record] : db.materials) BuildMaterial(record, materials[name], textures);
  EXPECT_EQ(materials["a"].texture, &entry.texture);
  EXPECT_EQ(materials["b"].texture, &entry.texture);
  EXPECT_EQ(materials["c"].texture, nullptr);
}

TEST(BuildMeshMaterials, MissingMaterialLeavesANullSlotInPlace) {
  const CDbFile db =
      Db("mesh \"box\"\n  materials \"red\" \"lost\" \"blue\" \"red\"\n"
         "  vertex 0 0 0\n  vertex 1 0 0\n  vertex 0 1 0\n  face 0 1 2 0\nend\n");
  CMaterialTable materials;
  materials["red"].name = "red";
  materials["blue"].name = "blue";
  CMesh mesh;
  BuildMeshMaterials(db.meshes.at("box"), mesh, materials, 0x12);
  EXPECT_EQ(mesh.name, "box");
  EXPECT_EQ(mesh.vertexCount, 3u);
  // Slots follow the order of the record, one per listed name, with repeats kept. Dropping the
  // unknown "lost" would move "blue" from slot 2 to slot 1 and shift everything that refers to
  // materials by slot; users of the array must therefore expect null entries.
  ASSERT_EQ(mesh.materials.size(), 4u);
  EXPECT_EQ(mesh.materials[0], &materials["red"]);
  EXPECT_EQ(mesh.materials[1], nullptr);
  EXPECT_EQ(mesh.materials[2], &materials["blue"]);
  EXPECT_EQ(mesh.materials[3], &materials["red"]);
}

TEST(MakeElementFrame, PlacesANormalisedElementUnderItsParent) {
  CFrameSet set;
  CMesh mesh;
  // The rotation has length 2 on purpose: it is stored normalised, so w comes back as 1, while the
  // scale of 2 is kept as given.
  CFrameElement& first = MakeElementFrame(set, &mesh, nullptr, "root", CQuaternion(0, 0, 0, 2),
                                          CVector(1, 2, 3), 2.0f, 1);
  // The reference to the first element is still used after this call, so adding an element must
  // not move those already in the set.
  CFrameElement& child = MakeElementFrame(set, nullptr, &first.frame, "child",
                                          CQuaternion(0, 0, 0, 1), CVector(0, 0, 1), 1.0f, 0);
  ASSERT_EQ(set.elements.size(), 2u);
  // A null parent means the set's own frame, which makes moving the set move its top-level
  // elements.
  EXPECT_EQ(first.frame.Parent(), &set);
  EXPECT_EQ(child.frame.Parent(), &first.frame);
  EXPECT_EQ(first.name, "root");
  EXPECT_EQ(first.flags, 0u);
  EXPECT_EQ(first.sceneWord, 1);
  EXPECT_EQ(first.mesh, &mesh);
  EXPECT_EQ(child.mesh, nullptr);
  EXPECT_FLOAT_EQ(first.frame.LocalRotation().w, 1.0f);
  EXPECT_FLOAT_EQ(first.frame.LocalScale(), 2.0f);
  EXPECT_FLOAT_EQ(first.frame.LocalPosition().y, 2.0f);
}

TEST(SkeletonRecord, KindOneOrTheWholeClassName) {
  // Either condition is enough: kind 1 wins even with class "mesh", and class "skeleton" wins with
  // kind 0. The class name is compared whole and with case, so "skeletons" and "Skeleton" do not
  // count.
  const struct {
    uint32_t kind;
    const char* className;
    bool skeleton;
  } cases[] = {{1, "", true},          {0, "skeleton", true}, {0, "skeletons", false},
               {0, "Skeleton", false}, {2, "mesh", false},    {1, "mesh", true}};
  for (const auto& c : cases) {
    CDbFrame frame;
    frame.kind = c.kind;
    frame.className = c.className;
    EXPECT_EQ(IsSkeletonRecord(frame), c.skeleton) << c.kind << " " << c.className;
    // The two predicates must stay exact opposites; otherwise a frame could land in both sets or
    // in neither.
    EXPECT_EQ(IsNotSkeletonRecord(frame), !c.skeleton) << c.kind << " " << c.className;
  }
}

// The two passes of an entity type's load: each top-level frame of the set's kind, then the
// builder for the levels below.
void BuildSets(const CDbFile& db, CMeshTable& meshes, CFrameSet& meshSet, CFrameSet& skeleton) {
  // An empty parent name marks a top-level frame. The builder below adds descendants and not the
  // starting frame, which is why the top level is made here.
  for (const auto& [name, frame] : db.frames) {
    if (!frame.parentName.empty()) continue;
    if (IsNotSkeletonRecord(frame))
      MakeElementFrame(meshSet, nullptr, nullptr, frame.name, frame.rotation, frame.position,
                       frame.scale, int32_t(frame.kind));
    // Called for skeleton roots too, since a mesh frame may hang anywhere below one.
    BuildMeshFrames(db, name, meshes, meshSet);
  }
  for (const auto& [name, frame] : db.frames) {
    if (!frame.parentName.empty()) continue;
    if (IsSkeletonRecord(frame))
      MakeElementFrame(skeleton, nullptr, nullptr, frame.name, frame.rotation, frame.position,
                       frame.scale, int32_t(frame.kind));
    // Likewise called for mesh roots: in the test below, "bone" is reached only through the mesh
    // frame "corps".
    BuildSkeletonFrames(db, name, meshes, skeleton);
  }
}

TEST(BuildFrames, SkeletonUnderAMeshFrameLandsInItsOwnSet) {
  const CDbFile db =
      Db("mesh \"body\"\n  vertex 0 0 0\nend\n"
         "frame \"corps\"\n  mesh \"body\"\nend\n"
         "frame \"bone\"\n  parent \"corps\"\n  class \"skeleton\"\n  position 0 1 0\nend\n"
         "frame \"arm\"\n  parent \"bone\"\n  kind 1\n  mesh \"body\"\nend\n"
         "frame \"hat\"\n  parent \"arm\"\n  mesh \"none\"\nend\n");
  CMeshTable meshes;
  meshes["body"].name = "body";
  CFrameSet meshSet, skeleton;
  // The chain is corps, bone, arm, hat. The mesh pass takes corps and hat and walks through the
  // two bones between them; the skeleton pass takes bone and arm.
  BuildSets(db, meshes, meshSet, skeleton);
  ASSERT_EQ(meshSet.elements.size(), 2u);
  EXPECT_EQ(meshSet.elements[0]->name, "corps");
  // A mesh frame under a skeleton frame: the parent is in the other set, so the set's frame.
  EXPECT_EQ(meshSet.elements[1]->name, "hat");
  EXPECT_EQ(meshSet.elements[1]->frame.Parent(), &meshSet);
  // A mesh name missing from the table still gives an element, with a null mesh.
  EXPECT_EQ(meshSet.elements[1]->mesh, nullptr);
  ASSERT_EQ(skeleton.elements.size(), 2u);
  EXPECT_EQ(skeleton.elements[0]->name, "bone");
  // The parent "corps" belongs to the mesh set, so the bone hangs from the skeleton set's frame
  // instead.
  EXPECT_EQ(skeleton.elements[0]->frame.Parent(), &skeleton);
  EXPECT_EQ(skeleton.elements[1]->name, "arm");
  EXPECT_EQ(skeleton.elements[1]->frame.Parent(), &skeleton.elements[0]->frame);
  EXPECT_EQ(skeleton.elements[1]->mesh, &meshes["body"]);
  EXPECT_EQ(skeleton.elements[1]->sceneWord, 1);
}

TEST(BuildFrames, CyclesEmptyNamesAndSelfParentsEndTheWalk) {
  CDbFile db;
  auto add = [&](const std::string& key, const std::string& name, const std::string& parent) {
    CDbFrame& f = db.frames[key];
    f.name = name;
    f.parentName = parent;
  };
  add("a", "a", "b");
  add("b", "b", "a");
  add("self", "self", "self");
  add("empty", "", "");
  add("top", "top", "");
  add("under", "under", "top");
  CMeshTable meshes;
  CFrameSet cycle;
  BuildMeshFrames(db, "a", meshes, cycle);
  // The loop a -> b -> a is cut once the walk is as deep as there are frames.
  EXPECT_GE(cycle.elements.size(), 2u);
  // Six frames bound the depth, so the two-frame loop may repeat but adds at most seven elements.
  EXPECT_LE(cycle.elements.size(), db.frames.size() + 1);
  CFrameSet self;
  BuildMeshFrames(db, "self", meshes, self);
  // The one child of "self" is itself, and a frame that is its own parent is skipped.
  EXPECT_TRUE(self.elements.empty());
  CFrameSet top;
  // Starting from the empty name walks the top-level frames themselves. The unnamed frame has an
  // empty parent as well, which makes it its own parent, so it is left out.
  BuildMeshFrames(db, "", meshes, top);
  ASSERT_EQ(top.elements.size(), 2u);
  EXPECT_EQ(top.elements[0]->name, "top");
  EXPECT_EQ(top.elements[1]->name, "under");
  EXPECT_EQ(top.elements[1]->frame.Parent(), &top.elements[0]->frame);
}

}  // namespace
