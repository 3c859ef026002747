#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "DbText.h"
#include "DiskFixture.h"
#include "TestSupport.h"
#include "common/Log.h"
#include "geometry3d/Camera.h"
#include "geometry3d/DbFile.h"
#include "geometry3d/Frame.h"
#include "geometry3d/Material.h"
#include "geometry3d/Mesh.h"
#include "image/PixelFormat.h"
#include "meshsoft/MeshSoft.h"
#include "raster/RasterContext.h"
#include "raster/RasterState.h"
#include "render/MeshRaster.h"
#include "render/MeshRender.h"
#include "world/Texture.h"

namespace {

using namespace meshsoft;

// Records the calls the drawers make on the rasterizer; images are really locked and unlocked
// so a test can see none is left locked.
class RecordingRaster : public CMeshRasterState {
 public:
  explicit RecordingRaster(RasterState& state) : CMeshRasterState(state) {}
  void Name(const CImage& image, const std::string& name) { names[&image] = name; }
  std::string NameOf(const CImage* image) const {
    if (!image) return "none";
    auto it = names.find(image);
    return it == names.end() ? "?" : it->second;
  }
  void LockImage(CImage& image, uint32_t mode, uint32_t level) override {
    Log("lock " + NameOf(&image) + " " + Hex(mode) + " " + std::to_string(level));
    CMeshRasterState::LockImage(image, mode, level);
  }
  void UnlockImage(CImage& image) override {
    Log("unlock " + NameOf(&image));
    CMeshRasterState::UnlockImage(image);
  }
  void SetColor(uint32_t argb) override { Log("color " + Hex(argb)); }
  void SetTexture(CImage* image) override { Log("texture " + NameOf(image)); }
  void SetPalette(CImage* image) override { Log("palette " + NameOf(image)); }
  void SetColorKey(uint32_t argb) override { Log("key " + Hex(argb)); }
  void SetColorKeyIndex(int index) override { Log("key index " + std::to_string(index)); }
  void SetBlendFactors(const CColor&) override { Log("blend"); }
  void SelectRoutine(uint32_t flags) override {
    selected = flags;
    Log("select " + Hex(flags));
  }
  uint32_t RoutineFlags() const override { return selected; }
  bool SelectedRecordZero() const override { return false; }
  void DrawTriangle() override { Draw(); }
  void DrawPolygon() override { Draw(); }

  static std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", v);
    return text;
  }
  void Log(const std::string& line) { log.push_back(line); }
  void Draw() {
    Log("draw " + std::to_string(Raster.VertexCount()) + " clip " + Hex(ClipWord()));
    polygons.emplace_back(Raster.vertices, Raster.vertexEnd);
  }

  std::map<const CImage*, std::string> names;
  std::vector<std::string> log;
  std::vector<std::vector<RasterVertex>> polygons;
  uint32_t selected = 0;
};

// A mesh of `faces` triangles over vertices 0..3 in screen space, with per-face flags, lit
// colours per normal and stage coordinates set straight in the pipeline's arrays.
class MeshSoftTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRasterContext();
    RegisterSoftDrawers();
    renderer.raster = &raster;
    renderer.softOptions = options;
    plain.image.Create(4, 4, CPixelFormat(PFID_R5G6B5), 0, 1);
    paletted.image.CreatePaletted(4, 4, CPixelFormat(PFID_PALETTE8), 256, 35,
                                  CPixelFormat(PFID_R5G6B5));
    raster.Name(plain.image, "plain");
    raster.Name(paletted.image, "pal");
    raster.Name(paletted.image.Palette(), "pal.palette");
    const CVector4 points[4] = {
        {2, 2, 0.1f, 0.5f}, {12, 2, 0.2f, 0.25f}, {12, 12, 0.3f, 0.125f}, {2, 12, 0.4f, 0.5f}};
    for (int i = 0; i < 4; ++i) renderer.screenPositions[i] = points[i];
    renderer.currentFaceFlags = renderer.faceFlags.data();
    for (int i = 0; i < 4; ++i) renderer.litColors[i] = 0xFF000000u | (0x10101u * (i + 1));
    renderer.currentLitColors = renderer.litColors.data();
    for (int i = 0; i < 4; ++i) renderer.specularValues[i] = 0xAB000000u + i;
    renderer.currentSpecularValues = renderer.specularValues.data();
  }
  void TearDown() override { ResetRasterContext(); }

  // Faces i use positions (0, 1, 2) or (0, 2, 3) alternately, normals the same, and stage
  // coordinates (10 f + k, 20 f + k) for stage 0, (30 f + k, ...) for stage 1.
  void MakeMesh(std::vector<uint16_t> groupFaces, std::vector<uint8_t> flags,
                std::vector<const CMaterial*> materials) {
    mesh.materialFaceCounts = groupFaces;
    mesh.indices.clear();
    for (size_t f = 0; f < flags.size(); ++f) {
      const uint16_t tri[2][3] = {{0, 1, 2}, {0, 2, 3}};
      for (int k = 0; k < 3; ++k) mesh.indices.push_back(tri[f % 2][k]);
      renderer.faceFlags[f] = flags[f];
      for (int k = 0; k < 3; ++k) {
        renderer.stageCoords[0][3 * f + k] = {float(10 * f + k), float(20 * f + k)};
        renderer.stageCoords[1][3 * f + k] = {float(30 * f + k), float(40 * f + k)};
      }
    }
    mesh.cornerNormalIndices = mesh.indices;
    mesh.faceCount = uint32_t(flags.size());
    renderer.stageResults[0] = renderer.stageCoords[0].data();
    renderer.stageResults[1] = renderer.stageCoords[1].data();
    renderer.materials = materials;
  }

  RasterState state;
  RecordingRaster raster{state};
  uint8_t options[2] = {0, 0};
  CMeshRender renderer{16, 16, 0};
  CCamera camera;
  CMesh mesh;
  CTexture plain, paletted;
};

TEST_F(MeshSoftTest, AMeshWithoutGroupsDrawsNothing) {
  MakeMesh({}, {}, {});
  EXPECT_EQ(DrawMeshSoftVariant(renderer, camera, mesh, 15), 0u);
  EXPECT_TRUE(raster.log.empty());
  EXPECT_TRUE(renderer.deferredFaces.empty());
}

TEST_F(MeshSoftTest, AnEmptyGroupBindsAndUnbindsItsMaterial) {
  CMaterial m;
  m.texture = &plain;
  m.diffuse = CColor{1.0f, 0.5f, 0.25f, 1.0f};
  MakeMesh({0}, {}, {&m});
  EXPECT_EQ(DrawMeshSoftVariant(renderer, camera, mesh, 4), 1u);
  EXPECT_EQ(raster.log,
            (std::vector<std::string>{"color ffff7f3f", "lock plain 10000000 0", "texture plain",
                                      "select 20000a", "unlock plain", "texture none"}));
  EXPECT_FALSE(plain.image.IsLocked());
}

// Every configuration the material set-up can produce.
TEST_F(MeshSoftTest, MaterialSetUpSelectsTheRoutineOfEachConfiguration) {
  struct Case {
    const char* what;
    bool material;
    int texture;  // 0 none, 1 16-bit, 2 palette
    uint32_t flags;
    uint8_t shading, depth;
    bool drawnNow;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"no material", false, 0, 0, 1, 1, true, {"color ffffffff", "select 1"}},
      {"variable alone", true, 1, kMaterialVariable, 1, 1, false, {}},
      {"untextured with depth", true, 0, 0, 1, 1, true, {"color ff000000", "select 1"}},
      {"16-bit",
       true,
       1,
       0,
       0,
       0,
       true,
       {"color ff000000", "lock plain 10000000 0", "texture plain", "select 20000a"}},
      {"16-bit keyed, depth, shading",
       true,
       1,
       kMaterialKey,
       1,
       1,
       true,
       {"color ff000000", "lock plain 10000000 0", "texture plain", "key ff000000",
        "select 70000e"}},
      {"palette keyed",
       true,
       2,
       kMaterialKey,
       0,
       0,
       true,
       {"color ff000000", "lock pal 10000000 0", "texture pal", "lock pal.palette 20000000 0",
        "palette pal.palette", "key index 0", "select 60800a"}},
      {"variable + add",
       true,
       1,
       kMaterialVariable | kMaterialAdd,
       1,
       0,
       true,
       {"color ff000000", "lock plain 10000000 0", "texture plain", "blend", "select 1220000a"}},
      {"palette, subtract wins over shading",
       true,
       2,
       kMaterialSubtract,
       1,
       1,
       true,
       {"color ff000000", "lock pal 10000000 0", "texture pal", "lock pal.palette 20000000 0",
        "palette pal.palette", "select 820800e"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    raster.log.clear();
    CMaterial m;
    m.diffuse = CColor{0.0f, 0.0f, 0.0f, 1.0f};
    m.flags = c.flags;
    m.texture = c.texture == 1 ? &plain : c.texture == 2 ? &paletted : nullptr;
    options[0] = c.shading;
    options[1] = c.depth;
    EXPECT_EQ(SetMaterialSoft(renderer, c.material ? &m : nullptr, nullptr, 0),
              c.drawnNow ? kSoftDrawNow : kSoftDefer);
    EXPECT_EQ(raster.log, c.log);
    if (m.texture) CMeshRender::UnbindTextureSoft(raster, &m);
  }
}

// The feature word of every kind of material with the renderer's own draw state (shade and depth
// flags both set): the routine named by the word is the one the group is filled with.
TEST_F(MeshSoftTest, FeatureWordsWithTheRenderersDrawState) {
  struct Case {
    const char* what;
    bool material;
    int texture;  // 0 none, 1 16-bit, 2 palette
    uint32_t flags;
    uint32_t result;
    uint32_t word;  // 0: nothing selected
  };
  const Case cases[] = {
      {"none", false, 0, 0, kSoftDrawNow, 0x1},
      {"without texture", true, 0, kMaterialAdd, kSoftDrawNow, 0x1},
      {"textured, opaque", true, 1, 0, kSoftDrawNow, 0x20000a | 0x6 | 0x100000},
      {"textured, colour key", true, 1, kMaterialKey, kSoftDrawNow, 0x60000a | 0x6 | 0x100000},
      {"palettised, opaque", true, 2, 0, kSoftDrawNow, 0x20800a | 0x6 | 0x100000},
      {"palettised, colour key", true, 2, kMaterialKey, kSoftDrawNow, 0x60800a | 0x6 | 0x100000},
      {"textured, additive", true, 1, kMaterialAdd, kSoftDrawNow, 0x20000a | 0x6 | 0x2000000},
      {"textured, subtractive", true, 1, kMaterialSubtract, kSoftDrawNow,
       0x20000a | 0x6 | 0x8000000},
      {"additive and subtractive: add wins", true, 1, kMaterialAdd | kMaterialSubtract,
       kSoftDrawNow, 0x20000a | 0x6 | 0x2000000},
      {"textured, additive with variable blend", true, 1, kMaterialVariable | kMaterialAdd,
       kSoftDrawNow, 0x20000a | 0x6 | 0x10000000 | 0x2000000},
      {"textured, variable blend alone", true, 1, kMaterialVariable, kSoftDefer, 0},
      {"untextured, variable blend alone", true, 0, kMaterialVariable, kSoftDefer, 0},
  };
  options[0] = options[1] = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    raster.log.clear();
    raster.selected = 0;
    CMaterial m;
    m.flags = c.flags;
    m.texture = c.texture == 1 ? &plain : c.texture == 2 ? &paletted : nullptr;
    const CMaterial* material = c.material ? &m : nullptr;
    EXPECT_EQ(SetMaterialSoft(renderer, material, nullptr, 0), c.result);
    EXPECT_EQ(raster.selected, c.word);
    // A deferred group leaves the state and the texture alone.
    if (c.result == kSoftDefer) EXPECT_TRUE(raster.log.empty());
    CMeshRender::UnbindTextureSoft(raster, material);
  }

  // With the depth flag clear the per-vertex depth bit stays and the depth-buffer step goes.
  options[1] = 0;
  CMaterial m;
  m.texture = &plain;
  SetMaterialSoft(renderer, &m, nullptr, 0);
  EXPECT_EQ(raster.selected, 0x30000au);
  CMeshRender::UnbindTextureSoft(raster, &m);
}

// The flat colour packs by truncation; the lock bits are set on the texture and palette images
// while the group draws, and UnbindTextureSoft clears them; the mip level locks that level of the
// chain, and a level past it the last one.
TEST_F(MeshSoftTest, MaterialColourLocksAndLevel) {
  struct Colour {
    CColor colour;
    uint32_t packed;
  };
  const Colour colours[] = {
      {{1.0f, 0.5f, 0.0f, 1.0f}, 0xFFFF7F00},
      {{2.0f, 1.0f, 0.25f, 0.5f}, 0x7FFFFF3F},
      // A negative channel packs to 0.
      {{-0.5f, 0.0f, 1.0f, 1.0f}, 0xFF0000FF},
  };
  for (const Colour& c : colours) {
    raster.log.clear();
    CMaterial m;
    m.diffuse = c.colour;
    SetMaterialSoft(renderer, &m, nullptr, 0);
    ASSERT_FALSE(raster.log.empty());
    EXPECT_EQ(raster.log[0], "color " + RecordingRaster::Hex(c.packed));
  }

  CMaterial keyed;
  keyed.flags = kMaterialKey;
  keyed.texture = &paletted;
  ASSERT_EQ(SetMaterialSoft(renderer, &keyed, nullptr, 0), kSoftDrawNow);
  EXPECT_EQ(paletted.image.Flags() & 0x30000000u, 0x10000000u);
  EXPECT_EQ(paletted.image.Palette().Flags() & 0x30000000u, 0x20000000u);
  CMeshRender::UnbindTextureSoft(raster, &keyed);
  EXPECT_EQ(paletted.image.Flags() & 0x30000000u, 0u);
  EXPECT_EQ(paletted.image.Palette().Flags() & 0x30000000u, 0u);
  EXPECT_FALSE(paletted.image.IsLocked());
  EXPECT_FALSE(paletted.image.Palette().IsLocked());

  CTexture mipped;
  mipped.image.Create(8, 8, CPixelFormat(PFID_R5G6B5), 0, 2);
  raster.Name(mipped.image, "mipped");
  CMaterial m;
  m.texture = &mipped;
  for (uint32_t level : {1u, 7u}) {
    raster.log.clear();
    SetMaterialSoft(renderer, &m, nullptr, level);
    EXPECT_EQ(raster.log[1], "lock mipped 10000000 1");
    EXPECT_EQ(mipped.image.Width(), 4u);
    CMeshRender::UnbindTextureSoft(raster, &m);
    EXPECT_EQ(mipped.image.Width(), 8u);
  }
}

// Lit colour (128, 255, 64, 0): c0 1.0, c1 64/255, c2 0; stage-0 coordinates per corner; the
// Spec member draws exactly as the member without it; a culled face advances every cursor.
TEST_F(MeshSoftTest, FacesDrawnNowCarryTheirCornersAttributes) {
  renderer.litColors[2] = 0x80FF4000;
  MakeMesh({3}, {0x40, 0x05, 0x00}, {nullptr});
  for (uint32_t mask : {5u, 7u}) {
    SCOPED_TRACE(mask);
    raster.polygons.clear();
    raster.log.clear();
    renderer.currentFaceFlags = renderer.faceFlags.data();
    DrawMeshSoftVariant(renderer, camera, mesh, mask);
    EXPECT_EQ(raster.log, (std::vector<std::string>{"color ffffffff", "select 1", "draw 3 clip 5",
                                                    "draw 3 clip 0"}));
    ASSERT_EQ(raster.polygons.size(), 2u);
    // Face 1 is (0, 2, 3): corner 1 uses normal 2.
    const RasterVertex& c = raster.polygons[0][1];
    EXPECT_EQ(c.c0, 1.0f);
    EXPECT_EQ(c.c1, 0.2509804f);
    EXPECT_EQ(c.c2, 0.0f);
    EXPECT_EQ(c.x, 12.0f);
    EXPECT_EQ(c.y, 12.0f);
    EXPECT_EQ(c.rhw, 0.125f);
    EXPECT_EQ(c.u, 11.0f);
    EXPECT_EQ(c.v, 21.0f);
    EXPECT_EQ(raster.polygons[1][2].u, 22.0f);
    EXPECT_EQ(raster.polygons[1][2].v, 42.0f);
  }
  EXPECT_TRUE(renderer.deferredFaces.empty());
}

// Members without lit colours or stage-0 coordinates write fixed values, so a polygon never
// takes what the one before it left in the list.
TEST_F(MeshSoftTest, FieldsAVariantDoesNotCarryAreFixed) {
  MakeMesh({1}, {0}, {nullptr});
  Raster.vertices[0].u = 7.0f;
  Raster.vertices[0].c0 = 0.3f;
  DrawMeshSoftVariant(renderer, camera, mesh, 0);
  ASSERT_EQ(raster.polygons.size(), 1u);
  for (const RasterVertex& v : raster.polygons[0]) {
    EXPECT_EQ(v.u, 0.0f);
    EXPECT_EQ(v.v, 0.0f);
    EXPECT_EQ(v.c0, 1.0f);
    EXPECT_EQ(v.c1, 1.0f);
    EXPECT_EQ(v.c2, 1.0f);
  }
}

TEST_F(MeshSoftTest, VariableTransparencyAloneIsQueuedWithEveryAttribute) {
  renderer.litColors[2] = 0x80FF4000;
  CMaterial glass;
  glass.flags = kMaterialVariable;
  glass.texture = &plain;
  CMaterial wall;
  renderer.faceTag = 0x77;
  renderer.textureLevel = 2;
  // Group 0 (wall) draws now; group 1 (glass) is queued, its culled face skipped.
  MakeMesh({1, 3}, {0, 0x40, 0x02, 0}, {&wall, &glass});
  DrawMeshSoftVariant(renderer, camera, mesh, 15);
  EXPECT_EQ(raster.log, (std::vector<std::string>{"color 0", "select 1", "draw 3 clip 0"}));
  ASSERT_EQ(renderer.deferredFaces.size(), 2u);
  const DeferredFace& a = renderer.deferredFaces[0];
  EXPECT_EQ(a.faceFlags, 0x02u);
  EXPECT_EQ(a.attributeMask, 15u);
  EXPECT_EQ(a.vertexCount, 3u);
  EXPECT_EQ(a.material, &glass);
  EXPECT_EQ(a.faceTag, 0x77u);
  EXPECT_EQ(a.firstVertex, 0u);
  EXPECT_EQ(a.textureLevel, 2u);
  // Face 2 uses (0, 1, 2): rhw 0.5, 0.25, 0.125.
  EXPECT_EQ(a.depthKey, 0.29166669f);
  EXPECT_EQ(renderer.deferredFaces[1].firstVertex, 3u);
  ASSERT_EQ(renderer.deferredVertices.size(), 6u);
  const DeferredVertex& v = renderer.deferredVertices[2];
  EXPECT_EQ(v.x, 12.0f);
  EXPECT_EQ(v.z, 0.3f);
  EXPECT_EQ(v.rhw, 0.125f);
  EXPECT_EQ(v.u0, 22.0f);
  EXPECT_EQ(v.v0, 42.0f);
  EXPECT_EQ(v.u1, 62.0f);
  EXPECT_EQ(v.v1, 82.0f);
  EXPECT_EQ(v.diffuse, 0x80FF4000u);
  EXPECT_EQ(v.specular, 0xAB000002u);
  // Without lit colours or specular values a queued vertex keeps the defaults.
  renderer.ClearDeferred();
  renderer.currentFaceFlags = renderer.faceFlags.data();
  DrawMeshSoftVariant(renderer, camera, mesh, 4);
  ASSERT_EQ(renderer.deferredVertices.size(), 6u);
  EXPECT_EQ(renderer.deferredVertices[2].diffuse, 0xFFFFFFFFu);
  EXPECT_EQ(renderer.deferredVertices[2].specular, 0u);
  EXPECT_EQ(renderer.deferredVertices[2].u1, 0.0f);
  EXPECT_FALSE(plain.image.IsLocked());
}

// A two-group mesh draws its opaque group now and queues the other; the flush then draws the
// queued faces farthest first (smallest DepthKey), equal keys in queue order.
TEST_F(MeshSoftTest, QueuedFacesAreFlushedFarthestFirst) {
  CMaterial wall, glass;
  glass.flags = kMaterialVariable;
  // Faces 1..3: (0, 2, 3) key 0.375, (0, 1, 2) key 0.29166669, (0, 2, 3) key 0.375.
  MakeMesh({1, 3}, {0, 0, 0, 0}, {&wall, &glass});
  renderer.DrawMeshSoft(camera, mesh, 0x1);
  ASSERT_EQ(raster.polygons.size(), 1u);
  ASSERT_EQ(renderer.deferredFaces.size(), 3u);
  raster.polygons.clear();
  renderer.FlushAlphaSoft();
  ASSERT_EQ(raster.polygons.size(), 3u);
  // Stage-0 u of corner 1 tells the face: 10 f + 1.
  EXPECT_EQ(raster.polygons[0][1].u, 21.0f);
  EXPECT_EQ(raster.polygons[1][1].u, 11.0f);
  EXPECT_EQ(raster.polygons[2][1].u, 31.0f);
}

// One face (0, 1, 2) whose corners lie at given camera-space depths, with a camera whose near
// plane is at 2 and far plane at 10. A corner's projected vertex is a marker (x 1000 + k) that
// the clipped polygon must take over as it is; an intersection must come from the camera-space
// positions instead, so its rhw names its plane.
class MeshSoftClipTest : public MeshSoftTest {
 protected:
  void SetUp() override {
    MeshSoftTest::SetUp();
    camera.SetNear(2.0f);
    camera.SetFar(10.0f);
    camera.SetFocal(100.0f, 100.0f);
    camera.SetCenter(50.0f, 50.0f);
  }
  // Corner k at (x, y, z); its outcode from z; the face flag is the OR of the corners'.
  void Face(std::array<CVector4, 3> corners) {
    uint8_t flags = 0;
    for (int k = 0; k < 3; ++k) {
      const CVector4& c = corners[k];
      renderer.cameraPositions[k] = c;
      renderer.vertexCodes[k] = c.z < camera.near ? 0x10 : c.z > camera.far ? 0x20 : 0;
      renderer.screenPositions[k] = {1000.0f + k, 2000.0f + k, 0.25f * k, 1.0f / c.z};
      flags |= renderer.vertexCodes[k];
    }
    MakeMesh({1}, {flags}, {material});
    renderer.currentFaceFlags = renderer.faceFlags.data();
  }
  // "c<k>" for a corner, "N" or "F" for an intersection with the near or the far plane.
  template <typename Vertex>
  std::string Describe(const std::vector<Vertex>& polygon) const {
    std::string text;
    for (const Vertex& v : polygon) {
      if (!text.empty()) text += ' ';
      if (v.x >= 1000.0f)
        text += "c" + std::to_string(int(v.x - 1000.0f));
      else
        text += v.rhw == 1.0f / camera.near ? "N" : v.rhw == 1.0f / camera.far ? "F" : "?";
    }
    return text;
  }
  std::string Drawn() const {
    return raster.polygons.size() == 1 ? Describe(raster.polygons[0])
                                       : "polygons: " + std::to_string(raster.polygons.size());
  }
  std::vector<DeferredVertex> Queued(size_t i = 0) const {
    const DeferredFace& f = renderer.deferredFaces.at(i);
    return {renderer.deferredVertices.begin() + f.firstVertex,
            renderer.deferredVertices.begin() + f.firstVertex + f.vertexCount};
  }

  const CMaterial* material = nullptr;
};

constexpr float kIn = 5.0f;
constexpr float kNearZ = 1.0f;
constexpr float kFarZ = 20.0f;

// Drawn faces are cut against both planes in one pass.
TEST_F(MeshSoftClipTest, DrawnFacesAreCutAgainstTheSlab) {
  struct Case {
    const char* what;
    float z0, z1, z2;
    const char* polygon;
  };
  const Case cases[] = {
      {"corner 0 near", kNearZ, kIn, kIn, "N N c1 c2"},
      {"corner 1 near", kIn, kNearZ, kIn, "c0 N N c2"},
      {"two near", kNearZ, kNearZ, kIn, "N N c2"},
      {"near, far, inside", kNearZ, kFarZ, kIn, "N N F F c2"},
      {"far to near edge", kFarZ, kNearZ, kIn, "F F N N c2"},
      {"two near, one far", kNearZ, kNearZ, kFarZ, "F N N F"},
      {"corner 0 far", kFarZ, kIn, kIn, "F F c1 c2"},
      {"on the near plane", 2.0f, kNearZ, kIn, "c0 N N c2"},
      {"on the far plane", 10.0f, kFarZ, kIn, "c0 F F c2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    raster.polygons.clear();
    Face({CVector4{0, 0, c.z0}, CVector4{1, 0, c.z1}, CVector4{0, 1, c.z2}});
    DrawMeshSoftVariant(renderer, camera, mesh, 5);
    EXPECT_EQ(Drawn(), c.polygon);
  }
  EXPECT_TRUE(renderer.deferredFaces.empty());
}

// An intersection takes its screen position from the interpolated camera-space point (t from P),
// rhw 1/d, and interpolated u, v and colours; Spec and two-stage members draw the same.
TEST_F(MeshSoftClipTest, IntersectionsAreProjectedFromCameraSpace) {
  renderer.litColors[0] = 0x80FF4000;  // red 255, green 64, blue 0
  renderer.litColors[1] = 0x00000000;
  // Edge 0 -> 1 reaches the near plane (2) at t = 0.25: x = -4 + 0.25 * 8 = -2, y = 2.
  Face({CVector4{-4, 2, 1}, CVector4{4, 2, 5}, CVector4{0, 6, 5}});
  for (uint32_t mask : {5u, 7u, 13u, 15u}) {
    SCOPED_TRACE(mask);
    raster.polygons.clear();
    renderer.currentFaceFlags = renderer.faceFlags.data();
    DrawMeshSoftVariant(renderer, camera, mesh, mask);
    ASSERT_EQ(Drawn(), "N N c1 c2");
    const RasterVertex& i = raster.polygons[0][1];
    EXPECT_EQ(i.x, 50.0f + (-2.0f * 100.0f) * 0.5f);
    EXPECT_EQ(i.y, 50.0f + (2.0f * 100.0f) * 0.5f);
    EXPECT_EQ(i.rhw, 0.5f);
    EXPECT_EQ(i.c0, 0.75f);
    EXPECT_EQ(i.c1, 0.2509804f * 0.75f);
    EXPECT_EQ(i.c2, 0.0f);
    // Stage 0 of face 0: u = k, v = k.
    EXPECT_EQ(i.u, 0.25f);
    EXPECT_EQ(i.v, 0.25f);
    const RasterVertex& corner = raster.polygons[0][2];
    EXPECT_EQ(corner.x, 1001.0f);
    EXPECT_EQ(corner.rhw, 0.2f);
    EXPECT_EQ(corner.c0, 0.0f);
  }
}

// The clipped-face routine is one per pair of the attributes the rasterizer draws (lit colours,
// stage 0): each writes its pair's fields and white and 0 for the others, whatever the list held
// and the renderer holds; each of the twelve members draws with the routine of its key's pair, so
// specular values and stage 1 change nothing.
TEST_F(MeshSoftClipTest, EachMemberDrawsWithTheClippedRoutineOfItsPair) {
  renderer.litColors[0] = 0xFF000000;
  renderer.litColors[1] = 0x80204080;
  Face({CVector4{-4, 2, kNearZ}, CVector4{4, 2, kFarZ}, CVector4{0, 6, kIn}});
  using Routine = void (*)(CMeshRender&, const CCamera&, const MeshFaceCursor&);
  const Routine routines[2][2] = {{&DrawClippedSoft<false, false>, &DrawClippedSoft<false, true>},
                                  {&DrawClippedSoft<true, false>, &DrawClippedSoft<true, true>}};
  const MeshFaceCursor at{renderer.faceFlags.data(), mesh.indices.data(),
                          mesh.cornerNormalIndices.data(), renderer.stageCoords[0].data(),
                          renderer.stageCoords[1].data()};
  const auto stale = [] {
    for (RasterVertex& v : Raster.vertices) v.u = v.v = v.c0 = v.c1 = v.c2 = 0.3f;
  };
  std::vector<RasterVertex> drawn[2][2];
  for (int lit = 0; lit < 2; ++lit)
    for (int uv0 = 0; uv0 < 2; ++uv0) {
      SCOPED_TRACE(std::to_string(lit) + " " + std::to_string(uv0));
      raster.polygons.clear();
      stale();
      routines[lit][uv0](renderer, camera, at);
      ASSERT_EQ(Drawn(), "N N F F c2");
      drawn[lit][uv0] = raster.polygons[0];
      for (size_t k = 0; k < drawn[lit][uv0].size(); ++k) {
        const RasterVertex& v = drawn[lit][uv0][k];
        EXPECT_EQ(v.x, drawn[0][0][k].x);
        EXPECT_EQ(v.rhw, drawn[0][0][k].rhw);
        if (!lit) EXPECT_EQ(v.c0 + v.c1 + v.c2, 3.0f);
        if (!uv0) EXPECT_EQ(v.u + v.v, 0.0f);
      }
      // Edge 0 -> 1, from corner 0 (black, stage 0 (0, 0)) to corner 1 (blue 0x80, (1, 1)),
      // meets the far plane after the near one.
      const RasterVertex& far = drawn[lit][uv0][2];
      const float t = (10.0f - kNearZ) / (kFarZ - kNearZ);
      EXPECT_EQ(far.u, uv0 ? t : 0.0f);
      EXPECT_EQ(far.c2, lit ? 0.0f + t * (float(0x80) * 0.003921569f - 0.0f) : 1.0f);
    }
  for (uint32_t mask : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 12u, 13u, 14u, 15u}) {
    SCOPED_TRACE(mask);
    raster.polygons.clear();
    stale();
    renderer.currentFaceFlags = renderer.faceFlags.data();
    DrawMeshSoftVariant(renderer, camera, mesh, mask);
    ASSERT_EQ(raster.polygons.size(), 1u);
    const std::vector<RasterVertex>& pair =
        drawn[(mask & DEFERRED_DIFFUSE) ? 1 : 0][(mask & DEFERRED_UV0) ? 1 : 0];
    ASSERT_EQ(raster.polygons[0].size(), pair.size());
    for (size_t k = 0; k < pair.size(); ++k) {
      const RasterVertex& v = raster.polygons[0][k];
      EXPECT_EQ(v.x, pair[k].x);
      EXPECT_EQ(v.y, pair[k].y);
      EXPECT_EQ(v.rhw, pair[k].rhw);
      EXPECT_EQ(v.u, pair[k].u);
      EXPECT_EQ(v.v, pair[k].v);
      EXPECT_EQ(v.c0, pair[k].c0);
      EXPECT_EQ(v.c1, pair[k].c1);
      EXPECT_EQ(v.c2, pair[k].c2);
    }
  }
}

// A crossing face all of whose corners lie beyond one plane draws nothing.
TEST_F(MeshSoftClipTest, AFaceWithFewerThanThreeVerticesDrawsNothing) {
  Face({CVector4{0, 0, kNearZ}, CVector4{1, 0, kNearZ}, CVector4{0, 1, kNearZ}});
  DrawMeshSoftVariant(renderer, camera, mesh, 4);
  EXPECT_EQ(Drawn(), "polygons: 0");
}

// Queued faces are cut against one plane: the near plane when the face has 0x10, else the far.
TEST_F(MeshSoftClipTest, QueuedFacesAreCutAgainstOnePlane) {
  CMaterial glass;
  glass.flags = kMaterialVariable;
  material = &glass;
  struct Case {
    const char* what;
    float z0, z1, z2;
    const char* polygon;
  };
  const Case cases[] = {
      {"corner 0 near", kNearZ, kIn, kIn, "N N c1 c2"},
      {"corner 1 near", kIn, kNearZ, kIn, "c0 N N c2"},
      {"two near", kNearZ, kNearZ, kIn, "N N c2"},
      {"near and far: near only", kNearZ, kFarZ, kIn, "N N c1 c2"},
      {"corner 2 far", kIn, kIn, kFarZ, "F c0 c1 F"},
      {"on the plane", 2.0f, kNearZ, kIn, "c0 N N c2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    renderer.ClearDeferred();
    Face({CVector4{0, 0, c.z0}, CVector4{1, 0, c.z1}, CVector4{0, 1, c.z2}});
    DrawMeshSoftVariant(renderer, camera, mesh, 7);
    ASSERT_EQ(renderer.deferredFaces.size(), 1u);
    EXPECT_EQ(Describe(Queued()), c.polygon);
    const DeferredFace& f = renderer.deferredFaces[0];
    EXPECT_EQ(f.faceFlags, renderer.faceFlags[0]);
    EXPECT_EQ(f.attributeMask, 7u);
    EXPECT_EQ(f.material, &glass);
    float sum = 0.0f;
    for (const DeferredVertex& v : Queued()) sum += v.rhw;
    EXPECT_EQ(f.depthKey, sum / float(f.vertexCount));
  }
  EXPECT_TRUE(raster.polygons.empty());
}

// Device depth 0 on the near plane and 1 on the far; colours interpolated from the inner end and
// packed by truncation; corners keep their words; members fill only their own fields.
TEST_F(MeshSoftClipTest, QueuedIntersectionsCarryDepthAndPackedColours) {
  CMaterial glass;
  glass.flags = kMaterialVariable;
  material = &glass;
  renderer.litColors[0] = 0xFFFF0000;
  renderer.litColors[1] = 0x00000000;
  renderer.specularValues[0] = 0x80FF0000;
  renderer.specularValues[1] = 0x8000FF00;
  renderer.faceTag = 9;
  renderer.textureLevel = 1;
  // Edge 0 -> 1: corner 0 at z 1, corner 1 at z 3: the near plane (2) is halfway.
  Face({CVector4{0, 0, 1}, CVector4{4, 0, 3}, CVector4{0, 4, 3}});
  DrawMeshSoftVariant(renderer, camera, mesh, 7);
  std::vector<DeferredVertex> v = Queued();
  ASSERT_EQ(Describe(v), "N N c1 c2");
  EXPECT_EQ(renderer.deferredFaces[0].faceTag, 9u);
  EXPECT_EQ(renderer.deferredFaces[0].textureLevel, 1u);
  EXPECT_EQ(v[1].z, 0.0f);
  EXPECT_EQ(v[1].x, 50.0f + 0.5f * (100.0f * 2.0f));
  EXPECT_EQ(v[1].diffuse, 0x7F7F0000u);
  EXPECT_EQ(v[1].specular, 0x807F7F00u);
  EXPECT_EQ(v[1].u0, 0.5f);
  EXPECT_EQ(v[1].u1, 0.0f);
  EXPECT_EQ(v[2].diffuse, renderer.litColors[1]);
  EXPECT_EQ(v[2].specular, renderer.specularValues[1]);
  EXPECT_EQ(v[2].z, 0.25f);

  struct Member {
    uint32_t mask;
    uint32_t diffuse, specular;
    float u0, u1;
  };
  const Member members[] = {{4, 0xFFFFFFFF, 0, 0.5f, 0.0f},
                            {3, 0x7F7F0000, 0x807F7F00, 0.0f, 0.0f},
                            {12, 0xFFFFFFFF, 0, 0.5f, 0.5f}};
  for (const Member& m : members) {
    SCOPED_TRACE(m.mask);
    renderer.ClearDeferred();
    renderer.currentFaceFlags = renderer.faceFlags.data();
    DrawMeshSoftVariant(renderer, camera, mesh, m.mask);
    v = Queued();
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[1].diffuse, m.diffuse);
    EXPECT_EQ(v[1].specular, m.specular);
    EXPECT_EQ(v[1].u0, m.u0);
    // Stage 1 of face 0: u = 30 f + k.
    EXPECT_EQ(v[1].u1, m.u1 == 0.0f ? 0.0f : 0.5f);
  }

  // On the far plane the device depth is 1.
  renderer.ClearDeferred();
  Face({CVector4{0, 0, 5}, CVector4{4, 0, 15}, CVector4{0, 4, 5}});
  DrawMeshSoftVariant(renderer, camera, mesh, 4);
  v = Queued();
  ASSERT_EQ(Describe(v), "c0 F F c2");
  EXPECT_NEAR(v[1].z, 1.0f, 1e-6f);
  EXPECT_EQ(v[1].rhw, 0.1f);
}

// A queued face none of whose corners is on the inner side is not queued: its key would be 0/0.
TEST_F(MeshSoftClipTest, AQueuedFaceWithNoVertexLeftIsDropped) {
  CMaterial glass;
  glass.flags = kMaterialVariable;
  material = &glass;
  Face({CVector4{0, 0, kNearZ}, CVector4{1, 0, kNearZ}, CVector4{0, 1, kNearZ}});
  DrawMeshSoftVariant(renderer, camera, mesh, 4);
  EXPECT_TRUE(renderer.deferredFaces.empty());
  EXPECT_TRUE(renderer.deferredVertices.empty());
}

// Every configuration the material set-up can produce, selected by the real rasterizer on a
// 16-bit target with a depth image bound, for every processor class: those no row serves fall
// to record 0 (wireframe) and are listed here.
TEST(MeshSoftRoutineTest, ConfigurationsNoRowServesAreKnown) {
  ResetRasterContext();
  CMipImage target, depth;
  target.Create(16, 16, CPixelFormat(PFID_R5G6B5), 0, 1);
  depth.Create(16, 16, CPixelFormat(PFID_Z32), 0, 1);
  CTexture plain, paletted;
  plain.image.Create(4, 4, CPixelFormat(PFID_R5G6B5), 0, 1);
  paletted.image.CreatePaletted(4, 4, CPixelFormat(PFID_PALETTE8), 256, 35,
                                CPixelFormat(PFID_R5G6B5));
  struct Processor {
    const char* name;
    uint32_t features;
  };
  const Processor processors[] = {{"portable", 0},
                                  {"fpu", 1},
                                  {"mmx", 1u << 23 | 1},
                                  {"pentium2", 1u << 23 | 1u << 15 | 1},
                                  {"pentium3", 1u << 23 | 1u << 25 | 1u << 15 | 1},
                                  {"k6-3d", 1u << 31 | 1u << 23 | 1}};
  // Texture (16-bit, palette), key, depth, variable, then add / subtract / shading / none.
  const uint32_t effects[] = {kMaterialAdd, kMaterialSubtract, 0, 0};
  std::map<std::string, std::string> unserved;
  for (const Processor& p : processors) {
    RasterState state;
    state.SetCpuClass(p.features);
    state.SetTarget(&target);
    state.SetZBuffer(&depth);
    CMeshRasterState raster(state);
    CMeshRender renderer(4, 4, 0);
    renderer.raster = &raster;
    uint8_t options[2] = {0, 0};
    renderer.softOptions = options;
    for (int texture = 0; texture < 3; ++texture)
      for (uint32_t key : {0u, kMaterialKey})
        for (uint8_t depthOption : {0, 1})
          for (uint32_t variable : {0u, kMaterialVariable})
            for (int e = 0; e < 4; ++e) {
              CMaterial m;
              m.texture = texture == 1 ? &plain : texture == 2 ? &paletted : nullptr;
              m.flags = key | variable | effects[e];
              options[0] = e == 2;
              options[1] = depthOption;
              ResetRoutineWarnings();
              if (SetMaterialSoft(renderer, &m, nullptr, 0) != kSoftDrawNow) continue;
              if (raster.SelectedRecordZero())
                unserved[p.name] += RecordingRaster::Hex(Raster.curFlags) + " ";
              CMeshRender::UnbindTextureSoft(raster, &m);
            }
  }
  ResetRoutineWarnings();
  ResetRasterContext();
  // A colour key (0x400000) with add (0x2000000) or subtract (0x8000000), 16-bit or palette
  // (0x800), with or without depth (0x6 and the z32 bit 0x100) and variable weights
  // (0x10000000): sixteen configurations, whatever the processor.
  const std::string keyedBlends =
      "260000a 860000a 1260000a 1860000a 260010e 860010e 1260010e 1860010e "
      "260800a 860800a 1260800a 1860800a 260810e 860810e 1260810e 1860810e ";
  for (const Processor& p : processors) EXPECT_EQ(unserved[p.name], keyedBlends) << p.name;
}

// A configuration that reaches record 0 is drawn as it gives it and said once per material.
TEST(MeshSoftRoutineTest, RecordZeroIsReportedOncePerMaterial) {
  testsupport::TempDir dir;
  HostPathsOnDriveC hostPaths;
  ASSERT_TRUE(OpenTraceFile((dir / "trace.txt").c_str()));
  ResetRasterContext();
  ResetRoutineWarnings();
  CMipImage target;
  target.Create(16, 16, CPixelFormat(PFID_R5G6B5), 0, 1);
  CTexture plain;
  plain.image.Create(4, 4, CPixelFormat(PFID_R5G6B5), 0, 1);
  RasterState state;
  state.SetCpuClass(0);
  state.SetTarget(&target);
  CMeshRasterState raster(state);
  CMeshRender renderer(4, 4, 0);
  renderer.raster = &raster;
  // Depth test asked with no depth image bound: no row can serve it.
  uint8_t options[2] = {0, 1};
  renderer.softOptions = options;
  CMaterial a, b, flat;
  a.name = "A";
  b.name = "B";
  a.texture = b.texture = &plain;
  for (CMaterial* m : {&a, &a, &b, &flat}) {
    SetMaterialSoft(renderer, m, nullptr, 0);
    CMeshRender::UnbindTextureSoft(raster, m);
  }
  EXPECT_FALSE(raster.SelectedRecordZero());  // the flat material has its row
  TraceFile.Close();
  std::string trace = dir.Read("trace.txt");
  trace.erase(0, trace.find("**"));  // the trace's own first line
  const std::string line =
      "** WARNING: CMeshRender::SetMaterialSoft() : no rasterizer routine for flags 0x20000e "
      "(material '%s'), drawn as lines\r\n";
  auto named = [&](const char* name) {
    std::string text = line;
    text.replace(text.find("%s"), 2, name);
    return text;
  };
  EXPECT_EQ(trace, named("A") + named("B"));
  ResetRoutineWarnings();
  ResetRasterContext();
}

TEST(MeshSoftKeyTest, EachKeyGetsItsAttributeMask) {
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0, 0},       {0x20000, 1}, {0x40000, 2}, {0x60000, 3},  {0x1, 4},      {0x20001, 5},
      {0x40001, 6}, {0x60001, 7}, {0x3, 12},    {0x20003, 13}, {0x40003, 14}, {0x60003, 15},
      {0x2, 0},     {0x20002, 0}, {0x80001, 4}, {0x4, 0},      {0x100, 0}};
  for (auto [key, mask] : cases) EXPECT_EQ(AttributeMaskOfKey(key), mask) << std::hex << key;
}

// End to end through the real rasterizer: a two-triangle quad of an untextured material is filled
// with its colour on a 16 x 16 target, a culled face leaves its pixels alone.
TEST(MeshSoftRasterTest, AnOpaqueMeshIsFilledOnTheTarget) {
  ResetRasterContext();
  RegisterSoftDrawers();
  std::vector<uint16_t> pixels(16 * 16, 0);
  CMemoryImage target;
  target.Attach(16, 16, CPixelFormat(PFID_R5G6B5), pixels.data());
  RasterState state;
  state.SetTarget(&target);
  state.SetClipRect(CRect(0, 0, 15, 15));
  state.Begin();
  CMeshRasterState raster(state);
  CMeshRender renderer(16, 16, 0);
  renderer.raster = &raster;
  const CVector4 points[6] = {{2, 2, 0, 1}, {8, 2, 0, 1},  {8, 8, 0, 1},
                              {2, 8, 0, 1}, {14, 8, 0, 1}, {14, 14, 0, 1}};
  for (int i = 0; i < 6; ++i) renderer.screenPositions[i] = points[i];
  CMesh mesh;
  mesh.materialFaceCounts = {3};
  mesh.indices = {0, 1, 2, 0, 2, 3, 2, 4, 5};
  mesh.cornerNormalIndices = mesh.indices;
  renderer.faceFlags[0] = 0;
  renderer.faceFlags[1] = 0;
  renderer.faceFlags[2] = 0x40;
  renderer.currentFaceFlags = renderer.faceFlags.data();
  CMaterial green;
  green.diffuse = CColor{0.0f, 1.0f, 0.0f, 1.0f};
  renderer.materials = {&green, nullptr};
  CCamera camera;
  renderer.DrawMeshSoft(camera, mesh, 0);
  state.End();
  EXPECT_EQ(renderer.undrawnMeshes, 0u);
  std::string picture;
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x)
      picture += pixels[y * 16 + x] == 0x07E0 ? '#' : pixels[y * 16 + x] ? '?' : '.';
    picture += '\n';
  }
  const std::string expected =
      "................\n"
      "................\n"
      "..######........\n"
      "..######........\n"
      "..######........\n"
      "..######........\n"
      "..######........\n"
      "..######........\n"
      "................\n"
      "................\n"
      "................\n"
      "................\n"
      "................\n"
      "................\n"
      "................\n"
      "................\n";
  EXPECT_EQ(picture, expected);
  ResetRasterContext();
}

// A scene-database triangle with render vertices stored in the file, drawn lit by the software
// drawers through the game's submitter and a renderer of the game's capacity (2048 render
// vertices). The drawers read a corner's lit colour at its normal index: an index inside the
// file's normal list but beyond the render vertices would be read past the lit colours, so such a
// mesh is refused when built and draws nothing.
TEST(MeshSoftRasterTest, ALitMeshFromAFileDrawsOnlyWithNormalIndicesItsColoursHold) {
  const struct {
    const char* normalIndices;
    bool built;
  } cases[] = {{"0 1 2", true}, {"0 1 2048", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.normalIndices);
    std::string text = R"(
mesh "M"
  materials "A"
  vertex 0 0 0
  vertex 1 0 0
  vertex 0 1 0
  face 0 2 1 0
  cornerRenderVertices 0 1 2
  materialRenderVertexCounts 3
  renderVertexSources 0 1 2
)";
    text += std::string("  renderVertexNormals ") + c.normalIndices + "\n";
    for (int i = 0; i < 2049; ++i) text += "  normals 0 0 -1\n";
    text += "end\n";
    const std::string bytes = dbtool::WriteDb(dbtool::ParseDbText(text));
    CDbFile db;
    db.Read(bytes.data(), bytes.size());
    CMesh mesh;
    EXPECT_EQ(mesh.Build(db.meshes.at("M"), CMesh::kBuildRender | CMesh::kBuildMarks), c.built);
    CMaterial white;
    white.diffuse = CColor{1.0f, 1.0f, 1.0f, 1.0f};
    mesh.materials = {&white};

    ResetRasterContext();
    RegisterSoftDrawers();
    std::vector<uint16_t> pixels(64 * 48, 0);
    CMemoryImage target;
    target.Attach(64, 48, CPixelFormat(PFID_R5G6B5), pixels.data());
    RasterState state;
    state.SetTarget(&target);
    state.SetClipRect(CRect(0, 0, 63, 47));
    state.Begin();
    CMeshRasterState raster(state);
    CMeshRender renderer(2048, 2048, 16);
    renderer.raster = &raster;
    std::fill(renderer.litColors.begin(), renderer.litColors.end(), 0xFFFFFFFFu);
    renderer.litColorMode = CGeometryPipeline::kLitColorOn;
    CCamera camera;
    camera.SetViewport(0, 47, 63, 0);
    camera.SetCenter(32.0f, 24.0f);
    CFrame frame(RootFrame, {0, 0, 10}, CQuaternion(), 1.0f);
    const uint32_t flags = SubmitMeshSoft(renderer, camera, frame, mesh);
    state.End();
    ResetRasterContext();
    EXPECT_EQ((flags & 0x20000) != 0, c.built);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), 0) != std::ptrdiff_t(pixels.size()),
              c.built);
  }
}

}  // namespace
