#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../framework/DisplayFixture.h"
#include "geometry3d/Camera.h"
#include "geometry3d/Mesh.h"
#include "image/PixelFormat.h"
#include "meshd3d/MeshD3D.h"
#include "platform/device3d/D3DStates.h"
#include "platform/display/Direct3D.h"
#include "render/D3DDrawState.h"
#include "render/DeferredClip.h"
#include "render/MeshRender.h"
#include "render/PolyBuffer.h"
#include "world/Texture.h"

namespace {

using namespace platform;
using namespace meshd3d;

using State = DeviceState;
constexpr auto RS = DeviceCall::SetRenderState;
constexpr auto TS = DeviceCall::SetTextureStageState;
constexpr auto TX = DeviceCall::SetTexture;
constexpr auto DP = DeviceCall::DrawPrimitive;

// A mesh over vertices 0..3 (screen and camera space, clip codes set straight in the pipeline's
// arrays) drawn into a polygon buffer on a recording device.
class MeshD3DTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    Choose();
    buffer.SetDevice(&device);
    renderer.polyBuffer = &buffer;
    renderer.drawState = &state;
    state.m_nDepthMode = 1;
    camera.near = 1.0f;
    camera.far = 100.0f;
    camera.depthScale = 100.0f / 99.0f;
    camera.depthOffset = 100.0f / 99.0f;
    camera.focalX = camera.focalY = 100.0f;
    camera.centreX = 320.0f;
    camera.centreY = 240.0f;
    // Camera space: (x, y, z); screen from the same projection.
    const float cam[4][3] = {{0, 0, 2}, {4, 0, 4}, {4, 4, 8}, {0, 4, 2}};
    for (int i = 0; i < 4; ++i) {
      const float w = 1.0f / cam[i][2];
      renderer.cameraPositions[i] = {cam[i][0], cam[i][1], cam[i][2], 1.0f};
      renderer.screenPositions[i] = {320.0f + cam[i][0] * 100.0f * w,
                                     240.0f + cam[i][1] * 100.0f * w,
                                     camera.depthScale - camera.depthOffset * w, w};
      renderer.vertexCodes[i] = 0;
      renderer.litColors[i] = 0x80000000u | (0x102030u * (i + 1));
      renderer.specularValues[i] = 0xAB000000u + i;
    }
    renderer.currentFaceFlags = renderer.faceFlags.data();
    renderer.currentLitColors = renderer.litColors.data();
    renderer.currentSpecularValues = renderer.specularValues.data();
    device.BeginScene();
    device.ClearCalls();
  }

  // Faces alternate (0, 1, 2) and (0, 2, 3); stage coordinates (10 f + k, 20 f + k) for stage
  // 0 and (30 + 10 f + k, 40 + 20 f + k) for stage 1.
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
        renderer.stageCoords[1][3 * f + k] = {float(30 + 10 * f + k), float(40 + 20 * f + k)};
      }
    }
    mesh.cornerNormalIndices = mesh.indices;
    mesh.faceCount = uint32_t(flags.size());
    renderer.stageResults[0] = renderer.stageCoords[0].data();
    renderer.stageResults[1] = renderer.stageCoords[1].data();
    renderer.materials = materials;
  }
  void MakeTexture(CTexture& texture, uint32_t format) {
    texture.surface.Initialize(4, 4, CPixelFormat(format), Vexagen::DDS_TEXTURE);
    ASSERT_NE(texture.surface.Texture(), nullptr);
  }
  std::vector<State> StateCalls() const {
    std::vector<State> calls;
    for (const DeviceCall& call : device.Calls()) {
      if (call.kind == RS)
        calls.push_back({RS, call.a, call.b, 0});
      else if (call.kind == TS)
        calls.push_back({TS, call.b, call.c, 0});
      else if (call.kind == TX)
        calls.push_back({TX, call.a, 0, 0});
    }
    return calls;
  }
  std::vector<std::vector<GameVertex>> Draws() const {
    std::vector<std::vector<GameVertex>> draws;
    for (const DeviceCall& call : device.Calls()) {
      if (call.kind != DP) continue;
      draws.emplace_back(call.count);
      std::memcpy(draws.back().data(), call.vertices.data(), call.count * sizeof(GameVertex));
    }
    return draws;
  }

  RecordingDevice device{nullptr, {}};
  CD3DPolyBuffer buffer;
  CD3DDrawState state;
  CMeshRender renderer{16, 16, 0};
  CCamera camera;
  CMesh mesh;
};

TEST_F(MeshD3DTest, GroupMaterialStatesFollowTheMaterial) {
  CTexture opaque, alpha;
  MakeTexture(opaque, PFID_R5G6B5);
  MakeTexture(alpha, PFID_A4R4G4B4);
  const std::vector<State> depthOn = {{RS, D3DRENDERSTATE_ZWRITEENABLE, 1, 0},
                                      {RS, D3DRENDERSTATE_ZENABLE, 1, 0}};
  const std::vector<State> depthOff = {{RS, D3DRENDERSTATE_ZWRITEENABLE, 0, 0},
                                       {RS, D3DRENDERSTATE_ZENABLE, 0, 0}};
  auto cat = [](std::vector<State> a, const std::vector<State>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const std::vector<State> blendTail = {{RS, D3DRENDERSTATE_ALPHATESTENABLE, 0, 0},
                                        {RS, D3DRENDERSTATE_ZWRITEENABLE, 0, 0},
                                        {RS, D3DRENDERSTATE_ZENABLE, 1, 0}};
  const std::vector<State> add = {{TX, 0, 0, 0},
                                  {RS, D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE, 0},
                                  {RS, D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO, 0},
                                  {RS, D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE, 0},
                                  {RS, D3DRENDERSTATE_ALPHABLENDENABLE, 1, 0}};
  const std::vector<State> sub = {{TX, 0, 0, 0},
                                  {RS, D3DRENDERSTATE_SRCBLEND, D3DBLEND_ZERO, 0},
                                  {RS, D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO, 0},
                                  {RS, D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCCOLOR, 0},
                                  {RS, D3DRENDERSTATE_ALPHABLENDENABLE, 1, 0}};
  const std::vector<State> keyed = {{RS, D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE, 0},
                                    {RS, D3DRENDERSTATE_DESTBLEND, D3DBLEND_ZERO, 0},
                                    {RS, D3DRENDERSTATE_ALPHABLENDENABLE, 1, 0},
                                    {TS, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1, 0},
                                    {RS, D3DRENDERSTATE_ALPHATESTENABLE, 1, 0},
                                    {RS, D3DRENDERSTATE_ALPHAREF, 1, 0},
                                    {RS, D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL, 0}};
  const std::vector<State> unblended = {{RS, D3DRENDERSTATE_ALPHABLENDENABLE, 0, 0},
                                        {RS, D3DRENDERSTATE_ALPHATESTENABLE, 0, 0}};
  const State modulate{TS, D3DTSS_COLOROP, D3DTOP_MODULATE, 0};
  const State modulate2x{TS, D3DTSS_COLOROP, D3DTOP_MODULATE2X, 0};
  const State arg1{TS, D3DTSS_COLOROP, D3DTOP_SELECTARG1, 0};
  const State arg2{TS, D3DTSS_COLOROP, D3DTOP_SELECTARG2, 0};
  struct Case {
    const char* name;
    bool material;
    CTexture* texture;
    uint32_t flags;
    uint32_t caps;
    uint8_t depth, modulate;
    uint32_t result;
    uint8_t colourMode;  // 2: untouched
    std::vector<State> states;
  };
  const Case cases[] = {
      {"null",
       false,
       nullptr,
       0,
       0,
       1,
       1,
       kGroupFlat,
       1,
       {arg2, {RS, D3DRENDERSTATE_ALPHATESTENABLE, 0, 0}}},
      {"untextured",
       true,
       nullptr,
       0,
       0,
       1,
       1,
       kGroupFlat,
       2,
       {arg2, {RS, D3DRENDERSTATE_ALPHABLENDENABLE, 0, 0}}},
      {"additive", true, &opaque, 0x2, 0, 1, 1, kGroupDraw, 0, cat(cat(add, {arg1}), blendTail)},
      {"additive blend colour", true, &opaque, 0x2000002, 0, 1, 1, kGroupDraw, 1,
       cat(cat(add, {modulate}), blendTail)},
      {"additive blend colour 2x", true, &opaque, 0x2000002, DRAWCAPS_MODULATE2X, 1, 1, kGroupDraw,
       1, cat(cat(add, {modulate2x}), blendTail)},
      {"subtractive", true, &opaque, 0x4, 0, 1, 1, kGroupDraw, 0, cat(cat(sub, {arg1}), blendTail)},
      {"opaque depth modulate", true, &opaque, 0, 0, 1, 1, kGroupDraw, 0,
       cat(cat(cat({{TX, 0, 0, 0}}, depthOn), {modulate}), unblended)},
      {"opaque plain", true, &opaque, 0, 0, 0, 0, kGroupDraw, 0,
       cat(cat(cat({{TX, 0, 0, 0}}, depthOff), {arg1}), unblended)},
      {"keyed alpha texture", true, &alpha, 0x1, 0, 1, 1, kGroupDraw, 0,
       cat(cat(cat({{TX, 0, 0, 0}}, depthOn), {modulate}), keyed)},
      {"alpha texture", true, &alpha, 0, 0, 1, 1, kGroupDefer, 2, {}},
      {"alpha texture ignored", true, &alpha, 0x10000, 0, 0, 0, kGroupDraw, 0,
       cat(cat(cat({{TX, 0, 0, 0}}, depthOff), {arg1}), unblended)},
      {"variable blend", true, &opaque, 0x2000000, 0, 1, 1, kGroupDefer, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CMaterial m;
    m.texture = c.texture;
    m.flags = c.flags;
    // The blend colour is the second colour, not the material's own.
    m.diffuse = CColor{0.25f, 0.25f, 0.25f, 1.0f};
    m.specular = CColor{1.0f, 0.5f, 0.25f, 0.5f};
    state.m_nCaps = c.caps | DRAWCAPS_DEFER_TRANSLUCENT;
    state.m_bDepthTest = c.depth;
    state.m_bModulate = c.modulate;
    buffer.m_bColorMode = 2;
    buffer.m_bAlphaOnly = 1;
    device.ClearCalls();
    EXPECT_EQ(SetGroupMaterialD3D(renderer, buffer, c.material ? &m : nullptr), c.result);
    EXPECT_EQ(StateCalls(), c.states);
    EXPECT_EQ(buffer.m_bColorMode, c.colourMode);
    // The alpha rule goes off for everything drawn that is not keyed.
    if (c.result != kGroupDefer && c.material) EXPECT_EQ(buffer.m_bAlphaOnly, 0);
    if (c.colourMode == 1 && c.material) EXPECT_EQ(buffer.m_nColor, 0x7FFF7F3Fu);
  }
}

TEST_F(MeshD3DTest, TheFalseColourStepsAndWraps) {
  state.m_nFalseColor = 0xFFFFFFF0u;
  SetGroupMaterialD3D(renderer, buffer, nullptr);
  EXPECT_EQ(state.m_nFalseColor, 0x00102020u);
  EXPECT_EQ(buffer.m_nColor, 0x00102020u);
}

TEST_F(MeshD3DTest, EveryKeyReachesItsDrawerAndOthersTheBasicOne) {
  RegisterD3DDrawers();
  CMaterial m;
  CTexture opaque;
  MakeTexture(opaque, PFID_R5G6B5);
  m.texture = &opaque;
  state.m_bDepthTest = 1;
  MakeMesh({1}, {0}, {&m});
  const struct {
    uint32_t key;
    bool lit, spec;
    int stages;
  } cases[] = {{0, false, false, 0},     {2, false, false, 0},      {0x200, false, false, 0},
               {0x400, false, false, 0}, {0x20001, true, false, 1}, {0x40003, false, true, 2},
               {0x60003, true, true, 2}, {0x60000, true, true, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    device.ClearCalls();
    renderer.stageResults[0] = renderer.stageCoords[0].data();
    renderer.stageResults[1] = renderer.stageCoords[1].data();
    // Slots keep what they held in the fields a drawer does not write: mark them. The diffuse
    // colour is always written: white without lit colours.
    for (uint32_t i = 0; i < 3; ++i) {
      GameVertex& v = const_cast<GameVertex&>(buffer.Records()[i]);
      v.diffuse = v.specular = 0x11111111;
      v.tu = v.tv = v.tu2 = v.tv2 = -1.0f;
    }
    renderer.DrawMeshD3D(camera, mesh, c.key);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].size(), 3u);
    const GameVertex& v = draws[0][1];
    EXPECT_EQ(v.sx, renderer.screenPositions[1].x);
    EXPECT_EQ(v.rhw, 0.25f);
    EXPECT_EQ(v.diffuse, c.lit ? renderer.litColors[1] : 0xFFFFFFFFu);
    EXPECT_EQ(v.specular, c.spec ? renderer.specularValues[1] : 0x11111111u);
    EXPECT_EQ(v.tu, c.stages >= 1 ? 1.0f : -1.0f);
    EXPECT_EQ(v.tu2, c.stages == 2 ? 31.0f : -1.0f);
  }
  EXPECT_EQ(renderer.undrawnMeshes, 0u);
}

TEST_F(MeshD3DTest, SkippedFacesEmptyGroupsAndOneDrawPerGroup) {
  CMaterial m;
  CTexture opaque;
  MakeTexture(opaque, PFID_R5G6B5);
  m.texture = &opaque;
  // Group 0: a skipped face and a drawn one; group 1 empty; groups 2 and 3 one face each, of the
  // same material.
  MakeMesh({2, 0, 1, 1}, {0x40, 0x01, 0x02, 0x00}, {&m, &m, &m, &m});
  EXPECT_EQ(DrawMeshD3DVariant(renderer, camera, mesh, 15), 4u);
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 3u);
  for (const auto& d : draws) EXPECT_EQ(d.size(), 3u);
  // Face 1 is (0, 2, 3) with its own stage coordinates: the cursors passed the skipped face.
  EXPECT_EQ(draws[0][2].sx, renderer.screenPositions[3].x);
  EXPECT_EQ(draws[0][2].tu, 12.0f);
  EXPECT_EQ(draws[0][2].tu2, 42.0f);
  EXPECT_EQ(draws[0][2].diffuse, renderer.litColors[3]);
  EXPECT_EQ(draws[2][0].tu, 30.0f);
  // The stage cursors are the pipeline's; the drawer leaves them.
  EXPECT_EQ(renderer.stageResults[0], renderer.stageCoords[0].data());
}

TEST_F(MeshD3DTest, ColourAndAlphaRulesReachLitVertices) {
  CMaterial add;
  CTexture opaque, alpha;
  MakeTexture(opaque, PFID_R5G6B5);
  MakeTexture(alpha, PFID_A4R4G4B4);
  add.texture = &opaque;
  add.flags = 0x2000002;
  // The blend colour, not the material's colour, is the stream colour.
  add.diffuse = CColor{1.0f, 0.0f, 0.0f, 1.0f};
  add.specular = CColor{0.0f, 1.0f, 0.0f, 1.0f};
  MakeMesh({1}, {0}, {&add});
  DrawMeshD3DVariant(renderer, camera, mesh, DEFERRED_DIFFUSE);
  auto draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  for (const GameVertex& v : draws[0]) EXPECT_EQ(v.diffuse, 0xFF00FF00u);
  // A keyed additive material leaves the alpha rule as it stands: the lit RGB stays, the alpha
  // is the buffer's.
  CMaterial keyed;
  keyed.texture = &alpha;
  keyed.flags = 0x3;
  MakeMesh({1}, {0}, {&keyed});
  buffer.m_bColorMode = 0;
  buffer.m_bAlphaOnly = 1;
  buffer.SetColor(0x40000000);
  device.ClearCalls();
  DrawMeshD3DVariant(renderer, camera, mesh, DEFERRED_DIFFUSE);
  draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(draws[0][k].diffuse, 0x40000000u | (renderer.litColors[k] & 0xFFFFFFu));
}

TEST_F(MeshD3DTest, GroupsWithoutTextureAreDrawnFlat) {
  CMaterial plain;
  plain.diffuse = CColor{1.0f, 0.0f, 0.0f, 1.0f};
  MakeMesh({1, 1}, {0, 0}, {nullptr, &plain});
  DrawMeshD3DVariant(renderer, camera, mesh, 0);
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0][0].diffuse, state.m_nFalseColor);
  EXPECT_EQ(draws[1][0].diffuse, 0xFFFF0000u);
  // The lit variant shows the lit colours.
  device.ClearCalls();
  DrawMeshD3DVariant(renderer, camera, mesh, DEFERRED_DIFFUSE);
  EXPECT_EQ(Draws()[1][2].diffuse, renderer.litColors[3]);
}

TEST_F(MeshD3DTest, DeferredFacesAreQueuedWithTheirKeyAndDefaults) {
  CMaterial pane;
  CTexture opaque;
  MakeTexture(opaque, PFID_R5G6B5);
  pane.texture = &opaque;
  pane.flags = 0x2000000;
  renderer.screenPositions[0].w = 0.5f;
  renderer.screenPositions[1].w = 0.25f;
  renderer.screenPositions[2].w = 0.25f;
  renderer.textureLevel = 2;
  MakeMesh({2}, {0, 0}, {&pane});
  DrawMeshD3DVariant(renderer, camera, mesh, DEFERRED_DIFFUSE | DEFERRED_UV0);
  EXPECT_TRUE(Draws().empty());
  ASSERT_EQ(renderer.deferredFaces.size(), 2u);
  const DeferredFace& f = renderer.deferredFaces[0];
  const float key = (0.5f + 0.25f + 0.25f) * 0.33333334f;
  EXPECT_EQ(std::memcmp(&f.depthKey, &key, 4), 0);
  EXPECT_EQ(f.vertexCount, 3u);
  EXPECT_EQ(f.attributeMask, 5u);
  EXPECT_EQ(f.material, &pane);
  EXPECT_EQ(f.textureLevel, 2u);
  EXPECT_EQ(renderer.deferredFaces[1].firstVertex, 3u);
  const DeferredVertex& v = renderer.deferredVertices[1];
  EXPECT_EQ(v.diffuse, renderer.litColors[1]);
  EXPECT_EQ(v.specular, 0u);
  EXPECT_EQ(v.u0, 1.0f);
  EXPECT_EQ(v.u1, 0.0f);
  EXPECT_EQ(v.x, renderer.screenPositions[1].x);
}

TEST_F(MeshD3DTest, ANearAndFarFaceIsCutOnBothPlanesDrawnAndOnTheNearOneDeferred) {
  // Corner 0 nearer than near, corner 2 beyond far.
  renderer.cameraPositions[0].z = 0.5f;
  renderer.vertexCodes[0] = 0x10;
  renderer.cameraPositions[2].z = 200.0f;
  renderer.screenPositions[2].z = 1.005f;
  renderer.vertexCodes[2] = 0x20;
  CMaterial m;
  CTexture opaque;
  MakeTexture(opaque, PFID_R5G6B5);
  m.texture = &opaque;
  MakeMesh({1}, {0x30}, {&m});
  DrawMeshD3DVariant(renderer, camera, mesh, 0);
  const auto draws = Draws();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].size(), 9u);
  m.flags = 0x2000000;
  DrawMeshD3DVariant(renderer, camera, mesh, 0);
  ASSERT_EQ(renderer.deferredFaces.size(), 1u);
  const DeferredFace& f = renderer.deferredFaces[0];
  EXPECT_EQ(f.vertexCount, 4u);
  bool farCornerKept = false;
  for (uint32_t k = 0; k < f.vertexCount; ++k)
    farCornerKept |= renderer.deferredVertices[f.firstVertex + k].z > 1.0f;
  EXPECT_TRUE(farCornerKept);
}

// The clipper on its own, the cursor on face (0, 1, 2).
class ClipD3DTest : public MeshD3DTest {
 protected:
  void Clip(uint8_t c0, uint8_t c1, uint8_t c2, uint32_t mask) {
    MakeMesh({1}, {uint8_t(c0 | c1 | c2)}, {});
    renderer.vertexCodes[0] = c0;
    renderer.vertexCodes[1] = c1;
    renderer.vertexCodes[2] = c2;
    const MeshFaceCursor at{renderer.faceFlags.data(), mesh.indices.data(),
                            mesh.cornerNormalIndices.data(), renderer.stageCoords[0].data(),
                            renderer.stageCoords[1].data()};
    buffer.Reset();
    DrawClippedD3D(renderer, camera, at, mask);
  }
  std::vector<GameVertex> Slots() const {
    return {buffer.Records(), buffer.Records() + buffer.Count()};
  }
};

TEST_F(ClipD3DTest, TheNineCasesGiveTheirPolygons) {
  // Positions as in the fixture: z 2, 4, 8 for corners 0, 1, 2.
  struct Case {
    const char* name;
    uint8_t c0, c1, c2;
    uint32_t slots;
  } cases[] = {
      {"all near", 0x10, 0x10, 0x10, 0},
      {"all far", 0x20, 0x20, 0x20, 0},
      {"inside", 0, 0, 0, 3},
      {"one near", 0x10, 0, 0, 6},
      {"two near", 0x10, 0x10, 0, 3},
      {"near and far", 0x10, 0, 0x20, 9},
      {"two far one near", 0x10, 0x20, 0x20, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clip(c.c0, c.c1, c.c2, 15);
    EXPECT_EQ(buffer.Count(), c.slots);
    EXPECT_EQ(buffer.FanVertices() == 0, c.slots == 0);
  }
}

// A clipped polygon is written as one fan: the triangles and the open fan that BeginFan and
// AddVertex leave (a further vertex pairs with the last and the first), under every colour rule;
// near a full buffer the polygon goes through AddVertex and draws the same triangles.
TEST_F(ClipD3DTest, AFanWrittenAsOneIsTheFanOfAddedVerticesEvenNearAFullBuffer) {
  struct Rule {
    const char* what;
    uint8_t colourMode, alphaOnly;
  };
  const Rule rules[] = {{"own colours", 0, 0}, {"buffer colour", 1, 0}, {"buffer alpha", 0, 1}};
  struct Polygon {
    const char* what;
    uint8_t c0, c1, c2;
  };
  const Polygon polygons[] = {{"one near", 0x10, 0, 0}, {"near and far", 0x10, 0, 0x20}};
  for (const Rule& rule : rules)
    for (const Polygon& polygon : polygons) {
      SCOPED_TRACE(std::string(rule.what) + ", " + polygon.what);
      buffer.SetColor(0x80123456);
      buffer.m_bColorMode = rule.colourMode;
      buffer.m_bAlphaOnly = rule.alphaOnly;
      Clip(polygon.c0, polygon.c1, polygon.c2, 15);
      const std::vector<GameVertex> fan = Slots();
      ASSERT_GE(fan.size(), 6u);
      const size_t vertices = fan.size() / 3 + 2;
      EXPECT_EQ(buffer.FanVertices(), vertices);
      // Triangle k > 0 is (v k, v0, v k+1): the first vertex in the middle of each.
      for (size_t t = 1; t < fan.size() / 3; ++t) {
        EXPECT_EQ(std::memcmp(&fan[3 * t + 1], &fan[0], sizeof(GameVertex)), 0) << t;
        EXPECT_EQ(std::memcmp(&fan[3 * t], &fan[3 * t - 1], sizeof(GameVertex)), 0) << t;
      }
      for (const GameVertex& v : fan) {
        if (rule.colourMode) EXPECT_EQ(v.diffuse, 0x80123456u);
        if (rule.alphaOnly) EXPECT_EQ(v.diffuse >> 24, 0x80u);
      }
      buffer.AddVertex(1, 2, 3, 4);
      ASSERT_EQ(buffer.Count(), fan.size() + 3);
      EXPECT_EQ(std::memcmp(&buffer.Records()[fan.size()], &fan.back(), sizeof(GameVertex)), 0);
      EXPECT_EQ(std::memcmp(&buffer.Records()[fan.size() + 1], &fan[0], sizeof(GameVertex)), 0);
      EXPECT_EQ(buffer.Records()[fan.size() + 2].sx, 1.0f);

      // Six records of room: the buffer draws what it holds part way and carries the fan on.
      buffer.Reset();
      buffer.m_bColorMode = buffer.m_bAlphaOnly = 0;
      while (buffer.Count() + 6 < CD3DPolyBuffer::kCapacity) {
        buffer.BeginFan();
        for (int k = 0; k < 3; ++k) buffer.AddVertex(0, 0, 0, 1);
      }
      ASSERT_EQ(buffer.Count(), CD3DPolyBuffer::kCapacity - 6);
      buffer.m_bColorMode = rule.colourMode;
      buffer.m_bAlphaOnly = rule.alphaOnly;
      device.ClearCalls();
      const MeshFaceCursor at{renderer.faceFlags.data(), mesh.indices.data(),
                              mesh.cornerNormalIndices.data(), renderer.stageCoords[0].data(),
                              renderer.stageCoords[1].data()};
      DrawClippedD3D(renderer, camera, at, 15);
      buffer.Flush();
      std::vector<GameVertex> drawn;
      for (const auto& draw : Draws()) drawn.insert(drawn.end(), draw.begin(), draw.end());
      ASSERT_GE(drawn.size(), fan.size());
      EXPECT_EQ(std::memcmp(&drawn[drawn.size() - fan.size()], fan.data(),
                            fan.size() * sizeof(GameVertex)),
                0);
    }
}

TEST_F(ClipD3DTest, PlanePointsAreProjectedAndCarryTheirAttributes) {
  // Corner 0 near (z 0.5): edges 2→0 and 0→1 give A on 2→0, B on 0→1.
  renderer.cameraPositions[0] = {0.0f, 0.0f, 0.5f, 1.0f};
  renderer.litColors[0] = 0xFFFFFFFF;
  renderer.litColors[2] = 0x00000000;
  camera.near = 1.0f;
  Clip(0x10, 0, 0, 15);
  const auto s = Slots();
  ASSERT_EQ(s.size(), 6u);
  // Emission A (on 2→0), B (on 0→1), c1, c2: triangles (A, B, c1), (c1, A, c2).
  const GameVertex& A = s[0];
  const GameVertex& B = s[1];
  EXPECT_EQ(A.rhw, 1.0f);
  EXPECT_EQ(B.rhw, 1.0f);
  EXPECT_NEAR(A.sz, 0.0f, 1e-6f);
  EXPECT_EQ(s[2].sx, renderer.screenPositions[1].x);
  EXPECT_EQ(s[3].sx, s[2].sx);
  EXPECT_EQ(s[4].sx, A.sx);
  EXPECT_EQ(s[5].sx, renderer.screenPositions[2].x);
  // B: t = (1 - 0.5) / (4 - 0.5) on 0→1: x = 4t, u = 0 + t.
  const float t = (1.0f - 0.5f) / (4.0f - 0.5f);
  EXPECT_EQ(B.sx, 320.0f + (4.0f * t) * 100.0f * 1.0f);
  EXPECT_EQ(B.tu, t * 1.0f);
  // A on 2→0: t from corner 2, colour from 0 (black) toward 1.0 (white).
  const float ta = (1.0f - 8.0f) / (0.5f - 8.0f);
  EXPECT_EQ(A.tu, 2.0f + ta * (0.0f - 2.0f));
  EXPECT_EQ(A.diffuse & 0xFF, uint32_t(ta * 255.0f));
  // A corner shared with the unclipped face keeps its colours and its own coordinates.
  EXPECT_EQ(s[2].diffuse, renderer.litColors[1]);
  EXPECT_EQ(s[2].specular, renderer.specularValues[1]);
  EXPECT_EQ(s[2].tu2, 31.0f);
}

TEST_F(ClipD3DTest, FarPlanePointsSitAtDepthOneAndWhiteStaysWhite) {
  renderer.cameraPositions[2].z = 200.0f;
  for (int i = 0; i < 3; ++i) renderer.litColors[i] = 0xFFFFFFFF;
  Clip(0, 0, 0x20, DEFERRED_DIFFUSE);
  const auto s = Slots();
  ASSERT_EQ(s.size(), 6u);
  int onFar = 0;
  for (const GameVertex& v : s) {
    EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
    if (v.rhw == 1.0f / 100.0f) {
      ++onFar;
      EXPECT_NEAR(v.sz, 1.0f, 1e-5f);
    }
  }
  EXPECT_GE(onFar, 2);
}

// The cut of a deferred face on its own (one plane, t from the inside corner, key = mean rhw),
// the cursor on face 0 = positions (0, 1, 2) at z 2, 4, 8 unless a case moves them.
class DeferredCutTest : public MeshD3DTest {
 protected:
  void SetUp() override {
    MeshD3DTest::SetUp();
    MakeMesh({2}, {0, 0}, {});
  }
  // Moves position i to depth z with clip code c (screen position unchanged: only the cut's own
  // points are projected).
  void Place(int i, float z, uint8_t code) {
    renderer.cameraPositions[i].z = z;
    renderer.vertexCodes[i] = code;
  }
  std::vector<DeferredVertex> Cut(int face, uint8_t faceFlags, uint32_t mask = 15) {
    renderer.ClearDeferred();
    renderer.faceFlags[face] = faceFlags;
    MeshFaceCursor at{renderer.faceFlags.data(), mesh.indices.data(),
                      mesh.cornerNormalIndices.data(), renderer.stageCoords[0].data(),
                      renderer.stageCoords[1].data()};
    for (int f = 0; f < face; ++f) at.Advance();
    ClipDeferredFace(renderer, camera, at, mask, &material, 7);
    if (renderer.deferredFaces.empty()) return {};
    const DeferredFace& f = renderer.deferredFaces.back();
    return {renderer.deferredVertices.begin() + f.firstVertex,
            renderer.deferredVertices.begin() + f.firstVertex + f.vertexCount};
  }
  CMaterial material;
};

TEST_F(DeferredCutTest, OnePlaneIsCutAndTheKeyIsTheMeanRhw) {
  const float near = 1.0f / camera.near, far = 1.0f / camera.far;
  struct Case {
    const char* what;
    float z0, z1, z2;
    uint8_t c0, c1, c2, faceFlags;
    // rhw of the emitted vertices, in order (plane points 1/near or 1/far, corners 1/z).
    std::vector<float> rhw;
  };
  const Case cases[] = {
      {"corner 0 near", 0.5f, 4, 8, 0x10, 0, 0, 0x10, {near, near, 0.25f, 0.125f}},
      {"corners 0 and 1 near", 0.5f, 0.5f, 8, 0x10, 0x10, 0, 0x10, {near, near, 0.125f}},
      {"corner 2 far", 2, 4, 200, 0, 0, 0x20, 0x20, {far, 0.5f, 0.25f, far}},
      {"near and far: the near plane only",
       0.5f,
       4,
       200,
       0x10,
       0,
       0x20,
       0x30,
       {near, near, 0.25f, 1.0f / 200}},
      {"no corner carries the plane's bit", 2, 4, 8, 0, 0, 0, 0x10, {0.5f, 0.25f, 0.125f}},
      {"a far corner counts as inside the near cut",
       2,
       4,
       200,
       0,
       0,
       0x20,
       0x10,
       {0.5f, 0.25f, 1.0f / 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Place(0, c.z0, c.c0);
    Place(1, c.z1, c.c1);
    Place(2, c.z2, c.c2);
    // The corners' own screen rhw.
    renderer.screenPositions[0].w = 1.0f / c.z0;
    renderer.screenPositions[1].w = 1.0f / c.z1;
    renderer.screenPositions[2].w = 1.0f / c.z2;
    const std::vector<DeferredVertex> v = Cut(0, c.faceFlags);
    ASSERT_EQ(v.size(), c.rhw.size());
    float sum = 0.0f;
    for (size_t k = 0; k < v.size(); ++k) {
      EXPECT_EQ(v[k].rhw, c.rhw[k]) << k;
      sum += c.rhw[k];
    }
    const DeferredFace& f = renderer.deferredFaces[0];
    EXPECT_EQ(f.depthKey, sum / float(v.size()));
    EXPECT_EQ(f.faceFlags, c.faceFlags);
    EXPECT_EQ(f.attributeMask, 15u);
    EXPECT_EQ(f.material, &material);
    EXPECT_EQ(f.faceTag, 7u);
    EXPECT_EQ(f.firstVertex, 0u);
  }
  // (2 / near + rhw1 + rhw2) / 4 exactly.
  Place(0, 0.5f, 0x10);
  Place(1, 4, 0);
  Place(2, 8, 0);
  renderer.screenPositions[1].w = 0.25f;
  renderer.screenPositions[2].w = 0.125f;
  Cut(0, 0x10);
  EXPECT_EQ(renderer.deferredFaces[0].depthKey, (2.0f + 0.25f + 0.125f) / 4.0f);
}

TEST_F(DeferredCutTest, PlanePointsAreMeasuredFromTheInsideCorner) {
  // Corners 0 and 1 near: both points measured from corner 2 (z 8, x 4, y 4, u 2).
  Place(0, 0.5f, 0x10);
  Place(1, 0.25f, 0x10);
  Place(2, 8, 0);
  std::vector<DeferredVertex> v = Cut(0, 0x10);
  ASSERT_EQ(v.size(), 3u);
  const float t20 = (1.0f - 8.0f) / (0.5f - 8.0f);   // edge 2-0, from corner 2
  const float t12 = (1.0f - 8.0f) / (0.25f - 8.0f);  // edge 1-2, from corner 2
  EXPECT_EQ(v[0].u0, 2.0f + t20 * (0.0f - 2.0f));
  EXPECT_EQ(v[1].u0, 2.0f + t12 * (1.0f - 2.0f));
  EXPECT_EQ(v[0].u1, 32.0f + t20 * (30.0f - 32.0f));
  EXPECT_FLOAT_EQ(v[0].x, 320.0f + (4.0f + t20 * (0.0f - 4.0f)) * 100.0f);
  EXPECT_FLOAT_EQ(v[1].y, 240.0f + (4.0f + t12 * (0.0f - 4.0f)) * 100.0f);
  for (int k : {0, 1}) EXPECT_NEAR(v[k].z, 0.0f, 1e-6f);
  EXPECT_EQ(v[2].x, renderer.screenPositions[2].x);
  EXPECT_EQ(v[2].diffuse, renderer.litColors[2]);
  EXPECT_EQ(v[2].specular, renderer.specularValues[2]);

  // Far cut: t = (far - z_in) / (z_out - z_in), depth 1 on the plane.
  Place(0, 2, 0);
  Place(1, 4, 0);
  Place(2, 300, 0x20);
  v = Cut(0, 0x20);
  ASSERT_EQ(v.size(), 4u);
  const float tFar = (100.0f - 2.0f) / (300.0f - 2.0f);  // edge 2-0, from corner 0
  EXPECT_EQ(v[0].u0, 0.0f + tFar * (2.0f - 0.0f));
  EXPECT_NEAR(v[0].z, 1.0f, 1e-5f);
  EXPECT_NEAR(v[3].z, 1.0f, 1e-5f);
}

// Faces 0 (0, 1, 2) and 1 (0, 2, 3) share the edge between positions 0 and 2: cut at the same
// point, each with its own texture coordinates there.
TEST_F(DeferredCutTest, AFaceCarriesItsOwnCoordinatesAtASharedVertex) {
  Place(0, 0.5f, 0x10);
  const std::vector<DeferredVertex> first = Cut(0, 0x10);
  const std::vector<DeferredVertex> second = Cut(1, 0x10);
  ASSERT_EQ(first.size(), 4u);
  ASSERT_EQ(second.size(), 4u);
  // Face 0's point on edge 2-0, face 1's on edge 0-1: both the point of positions 2 and 0.
  EXPECT_EQ(first[0].x, second[1].x);
  EXPECT_EQ(first[0].y, second[1].y);
  const float t = (1.0f - 8.0f) / (0.5f - 8.0f);
  EXPECT_EQ(first[0].u0, 2.0f + t * (0.0f - 2.0f));
  EXPECT_EQ(second[1].u0, 11.0f + t * (10.0f - 11.0f));
}

// A face none of whose corners lies inside the chosen plane has no polygon: nothing is queued.
TEST_F(DeferredCutTest, AFaceWithNoCornerInsideIsNotQueued) {
  for (int i = 0; i < 3; ++i) Place(i, 0.5f, 0x10);
  EXPECT_TRUE(Cut(0, 0x10).empty());
  EXPECT_TRUE(renderer.deferredFaces.empty());
  EXPECT_TRUE(renderer.deferredVertices.empty());
}

// The queue and the cut are one routine per attribute set: each writes the fields of its set and
// leaves the others at the defaults, whatever else the renderer holds, and the queue of a whole
// face and the cut of a face with no corner beyond its plane give the same vertices.
TEST_F(DeferredCutTest, EachSetsQueueAndCutWriteThatSetsFieldsOnly) {
  using Queue = void (*)(CMeshRender&, const MeshFaceCursor&, uint32_t, const CMaterial*, uint32_t);
  using Cutter = void (*)(CMeshRender&, const CCamera&, const MeshFaceCursor&, uint32_t,
                          const CMaterial*, uint32_t);
  constexpr auto kQueues =
      AttributeSetTable<Queue>([]<uint32_t kSet>() { return &QueueDeferredFace<kSet>; });
  constexpr auto kCuts =
      AttributeSetTable<Cutter>([]<uint32_t kSet>() { return &ClipDeferredFace<kSet>; });
  // Handed to the cut as a near face, though no corner is nearer than the near plane.
  renderer.faceFlags[0] = 0x10;
  const MeshFaceCursor at{renderer.faceFlags.data(), mesh.indices.data(),
                          mesh.cornerNormalIndices.data(), renderer.stageCoords[0].data(),
                          renderer.stageCoords[1].data()};
  for (uint32_t set = 0; set < 16; ++set) {
    SCOPED_TRACE(set);
    renderer.ClearDeferred();
    kQueues[set](renderer, at, 15, &material, 7);
    kCuts[set](renderer, camera, at, 15, &material, 7);
    ASSERT_EQ(renderer.deferredFaces.size(), 2u);
    ASSERT_EQ(renderer.deferredVertices.size(), 6u);
    EXPECT_EQ(renderer.deferredFaces[0].attributeMask, 15u);
    EXPECT_EQ(renderer.deferredFaces[0].depthKey, (0.5f + 0.25f + 0.125f) * 0.33333334f);
    for (int k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      const DeferredVertex& whole = renderer.deferredVertices[k];
      const DeferredVertex& cut = renderer.deferredVertices[3 + k];
      EXPECT_EQ(whole.rhw, renderer.screenPositions[k].w);
      EXPECT_EQ(whole.diffuse, (set & DEFERRED_DIFFUSE) ? renderer.litColors[k] : 0xFFFFFFFFu);
      EXPECT_EQ(whole.specular, (set & DEFERRED_SPECULAR) ? renderer.specularValues[k] : 0u);
      EXPECT_EQ(whole.u0, (set & DEFERRED_UV0) ? float(k) : 0.0f);
      EXPECT_EQ(whole.v1, (set & DEFERRED_UV1) ? float(40 + k) : 0.0f);
      EXPECT_EQ(std::memcmp(&whole, &cut, sizeof(DeferredVertex)), 0);
    }
  }
}

// SetDiffuse and SetSpecular pack the vertex being built by truncation, 1.0 to 255.
TEST_F(MeshD3DTest, ThePolygonBufferPacksColoursOfTheVertexBeingBuilt) {
  buffer.BeginFan();
  buffer.SetDiffuse(CColor{1.0f, 0.5f, 0.0f, 1.0f});
  buffer.SetSpecular(CColor{0.25f, 2.0f, 1.0f, 0.5f});
  buffer.AddVertex(0, 0, 0, 1);
  EXPECT_EQ(buffer.Records()[0].diffuse, 0xFFFF7F00u);
  EXPECT_EQ(buffer.Records()[0].specular, 0x7F3FFFFFu);
}

// A triangle written straight into its records gives the records of BeginFan and three
// AddVertex calls under every colour rule, and closes its polygon.
TEST_F(MeshD3DTest, ATriangleWrittenInPlaceMatchesThreeAddedVertices) {
  struct Rule {
    const char* what;
    uint8_t colourMode, alphaOnly;
  };
  const Rule rules[] = {{"own colours", 0, 0}, {"buffer colour", 1, 0}, {"buffer alpha", 0, 1}};
  for (const Rule& rule : rules) {
    SCOPED_TRACE(rule.what);
    CD3DPolyBuffer added, inPlace;
    for (CD3DPolyBuffer* b : {&added, &inPlace}) {
      b->SetColor(0x80123456);
      b->m_bColorMode = rule.colourMode;
      b->m_bAlphaOnly = rule.alphaOnly;
      // An unfinished fan left open is dropped by the next polygon.
      b->BeginFan();
      b->AddVertex(9, 9, 9, 9);
      b->BeginFan();
    }
    for (int k = 0; k < 3; ++k) {
      added.Current().diffuse = 0xFF000000u + uint32_t(k);
      added.SetUV0(float(k), 0.5f);
      added.AddVertex(float(k), 1, 0.5f, 0.25f);
    }
    GameVertex* v = inPlace.TriangleSlots();
    for (int k = 0; k < 3; ++k) {
      v[k].sx = float(k);
      v[k].sy = 1;
      v[k].sz = 0.5f;
      v[k].rhw = 0.25f;
      v[k].diffuse = 0xFF000000u + uint32_t(k);
      v[k].tu = float(k);
      v[k].tv = 0.5f;
    }
    inPlace.EndTriangle();
    ASSERT_EQ(added.Count(), 3u);
    ASSERT_EQ(inPlace.Count(), 3u);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(inPlace.Records()[k].sx, added.Records()[k].sx);
      EXPECT_EQ(inPlace.Records()[k].diffuse, added.Records()[k].diffuse);
      EXPECT_EQ(inPlace.Records()[k].tu, added.Records()[k].tu);
    }
    // The next polygon starts after it.
    inPlace.BeginFan();
    EXPECT_EQ(inPlace.Count(), 3u);
  }
}

}  // namespace
