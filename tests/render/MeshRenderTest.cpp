#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "../framework/DisplayFixture.h"
#include "geometry3d/Camera.h"
#include "geometry3d/Mesh.h"
#include "platform/Clock.h"
#include "platform/device3d/D3DStates.h"
#include "platform/display/Direct3D.h"
#include "raster/RasterContext.h"
#include "raster/RasterState.h"
#include "render/D3DDrawState.h"
#include "render/MeshRaster.h"
#include "render/MeshRender.h"
#include "render/PolyBuffer.h"
#include "world/Texture.h"

namespace {

using namespace platform;

// ---------------------------------------------------------------------------------------------
// Dispatch.

struct Drawn {
  int drawer;
  uint32_t textureLevel;
  bool operator==(const Drawn&) const = default;
};
// The drawers are plain functions in a table with no object of their own, so they report through
// this global. SetUp empties it.
std::vector<Drawn> g_drawn;
// How far each recorded draw moves the virtual clock, which stands for the cost of drawing.
uint64_t g_drawMicroseconds = 0;

// Drawer I of a family records itself (D3D 0..11, software 100..111) and the level it saw.
template <int I>
uint32_t RecordingDrawer(CMeshRender& renderer, CCamera&, const CMesh&) {
  // The level has to be read here, during the draw, because the renderer sets it back to 0 once
  // the drawer returns.
  g_drawn.push_back({I, renderer.textureLevel});
  AdvanceVirtualClock(g_drawMicroseconds);
  return 0;
}
template <int Base, int... I>
CMeshDrawerTable MakeTable(std::integer_sequence<int, I...>) {
  // The pack expands to one drawer per index, so a base of 100 with indices 0 to 11 fills the
  // slots with drawers 100 to 111.
  return {{RecordingDrawer<Base + I>...}};
}
const CMeshDrawerTable kD3DTable = MakeTable<0>(std::make_integer_sequence<int, 12>());
const CMeshDrawerTable kSoftTable = MakeTable<100>(std::make_integer_sequence<int, 12>());

class MeshDispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock mode belongs to the whole process; it is saved here so that TearDown can hand it
    // back to the tests that follow.
    m_mode = GetClockMode();
    SetClockMode(ClockMode::Virtual);
    g_drawn.clear();
    g_drawMicroseconds = 0;
    renderer.drawersD3D = &kD3DTable;
    renderer.drawersSoft = &kSoftTable;
  }
  void TearDown() override { SetClockMode(m_mode); }

  CMeshRender renderer{64, 64, 0};
  CCamera camera;
  CMesh mesh;
  ClockMode m_mode = ClockMode::Real;
};

TEST_F(MeshDispatchTest, TheKeyChoosesTheDrawerAndAnyOtherKeyTheBasicOne) {
  // The key is the flags masked with 0x60eff, and it must match a listed value exactly. For
  // example, 0x60001 | 0x1000000 masks to 0x60001 and finds its drawer, while 0x60001 | 0x200
  // stays 0x60201, matches nothing and falls back to the basic one.
  const struct {
    uint32_t flags;
    int drawer;
  } cases[] = {
      {0, kDrawBasic},
      {1, kDrawTexGen1},
      {3, kDrawTexGen2},
      {0x20000, kDrawLit},
      {0x20001, kDrawTexGen1Lit},
      {0x20003, kDrawTexGen2Lit},
      {0x40000, kDrawSpec},
      {0x40001, kDrawTexGen1Spec},
      {0x40003, kDrawTexGen2Spec},
      {0x60000, kDrawLitSpec},
      {0x60001, kDrawTexGen1LitSpec},
      {0x60003, kDrawTexGen2LitSpec},
      // Bits outside 0x60eff do not count.
      {0x60001 | 0x1000000, kDrawTexGen1LitSpec},
      {0x60003 | 0x10000000 | 0x2000 | 0x100, kDrawTexGen2LitSpec},
      {0x20001 | 0x4000000 | 0x80000, kDrawTexGen1Lit},
      // Parallel and toward-a-point cameras, stage 1 alone, other low bits.
      {0x60001 | 0x200, kDrawBasic},
      {0x3 | 0x400, kDrawBasic},
      {2, kDrawBasic},
      {4, kDrawBasic},
      {0x20002, kDrawBasic},
      {0x800, kDrawBasic},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flags);
    g_drawn.clear();
    // Different levels for the two families, 3 and then 2, show in the record that each drawer saw
    // the value set just before its own call.
    renderer.textureLevel = 3;
    renderer.DrawMeshD3D(camera, mesh, c.flags);
    EXPECT_EQ(renderer.textureLevel, 0u);
    renderer.textureLevel = 2;
    renderer.DrawMeshSoft(camera, mesh, c.flags);
    EXPECT_EQ(renderer.textureLevel, 0u);
    // Each family its own table; the drawer still sees the level the caller set.
    EXPECT_EQ(g_drawn, (std::vector<Drawn>{{c.drawer, 3}, {100 + c.drawer, 2}}));
  }
  // Falling back to the basic drawer is not a missing drawer, so unknown keys leave this count
  // alone.
  EXPECT_EQ(renderer.undrawnMeshes, 0u);
}

TEST_F(MeshDispatchTest, WithoutItsOwnTableARendererUsesTheFamilysTableAndCountsMissingDrawers) {
  // Null table pointers send the renderer to the tables shared by the whole family.
  renderer.drawersD3D = nullptr;
  renderer.drawersSoft = nullptr;
  // These are copies, taken before the shared tables are emptied. The checks below do not leave
  // the test early on failure, so the restoring lines at its end are reached.
  const CMeshDrawerTable savedD3D = MeshDrawersD3D(), savedSoft = MeshDrawersSoft();
  MeshDrawersSoft() = {};
  MeshDrawersD3D() = {};
  MeshDrawersD3D().drawers[kDrawLit] = RecordingDrawer<7>;

  renderer.textureLevel = 4;
  renderer.DrawMeshD3D(camera, mesh, 0x20000);
  renderer.DrawMeshD3D(camera, mesh, 0x40000);  // no drawer
  // Set again because the draw before it reset the level, even though it found no drawer.
  renderer.textureLevel = 4;
  renderer.DrawMeshSoft(camera, mesh, 0x20000);  // no drawer
  EXPECT_EQ(g_drawn, (std::vector<Drawn>{{7, 4}}));
  // One missing drawer in each family: the 0x40000 draw in Direct3D and the 0x20000 draw in
  // software.
  EXPECT_EQ(renderer.undrawnMeshes, 2u);
  EXPECT_EQ(renderer.textureLevel, 0u);

  MeshDrawersD3D() = savedD3D;
  MeshDrawersSoft() = savedSoft;
}

TEST_F(MeshDispatchTest, EveryDrawIsTimedIntoTheDrawTime) {
  g_drawMicroseconds = 2500;
  // A starting value other than 0 tells adding to the total from overwriting it. The unit is
  // seconds, so two draws of 2500 microseconds bring 1.0 to 1.005.
  renderer.statistics.drawing = 1.0;
  renderer.DrawMeshD3D(camera, mesh, 1);
  renderer.DrawMeshSoft(camera, mesh, 0);
  // Two draws of 2.5 ms each; every read of the virtual clock adds a microsecond.
  EXPECT_NEAR(renderer.statistics.drawing, 1.005, 0.00001);
}

// ---------------------------------------------------------------------------------------------
// Material list.

TEST(MeshFaceList, OverrideMaterialThenOverrideTableThenTheMeshsOwnWithCopies) {
  // One material of each origin carries the copy flag, own1, overCopied and table1, so that each
  // path is tried with and without a copy.
  CMaterial own0, own1, own2, over, overCopied, table0, table1;
  own1.flags = CMeshRender::kMaterialCopied;
  own1.name = "copied";
  overCopied.flags = CMeshRender::kMaterialCopied | 1;
  table1.flags = CMeshRender::kMaterialCopied;
  CMesh mesh;
  // Four slots with a null in the third: a mesh may have a slot without a material, and the list
  // must keep that slot empty.
  mesh.materialCount = 4;
  mesh.materials = {&own0, &own1, nullptr, &own2};
  // One entry shorter than the mesh's four slots, and its last entry is null.
  CMaterial* table[] = {&table0, &table1, nullptr};

  const struct {
    const char* name;
    const CMaterial* material;
    std::span<CMaterial* const> table;
    std::vector<const CMaterial*> expected;  // nullptr for a copy where copies says so
    std::vector<bool> copies;
  } cases[] = {
      {"the mesh's own",
       nullptr,
       {},
       {&own0, nullptr, nullptr, &own2},
       {false, true, false, false}},
      {"override material", &over, {}, {&over, &over, &over, &over}, {false, false, false, false}},
      {"override material copied", &overCopied, {}, {}, {true, true, true, true}},
      {"override material before the table",
       &over,
       table,
       {&over, &over, &over, &over},
       {false, false, false, false}},
      // Slots past a short table keep the mesh's own material.
      {"override table",
       nullptr,
       table,
       {&table0, nullptr, nullptr, &own2},
       {false, true, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CMeshRender renderer(16, 16, 0);
    renderer.overrideMaterial = c.material;
    renderer.overrideTable = c.table;
    renderer.BuildFaceList(mesh, 0);
    // One slot per mesh material plus a closing null, which gives faces without a material
    // something to point at.
    ASSERT_EQ(renderer.materials.size(), 5u);
    EXPECT_EQ(renderer.materials[4], nullptr);
    size_t copies = 0;
    for (size_t i = 0; i < 4; ++i) {
      const CMaterial* m = renderer.materials[i];
      if (c.copies[i]) {
        // A copy of its own, with the material's values, at an address in the copies.
        ++copies;
        ASSERT_NE(m, nullptr);
        // Copies are stored in slot order, so the first flagged slot gets copy 0, the next one
        // copy 1, and so on.
        EXPECT_EQ(m, &renderer.materialCopies[copies - 1]);
        // Repeats the order of choice: the override material wins, then a table entry for slots 0
        // to 2, and the mesh's own material for slot 3 or without a table.
        const CMaterial* source =
            c.material ? c.material : (c.table.empty() || i >= 3 ? mesh.materials[i] : table[i]);
        EXPECT_NE(m, source);
        EXPECT_EQ(m->flags, source->flags);
        EXPECT_EQ(m->name, source->name);
      } else {
        EXPECT_EQ(m, c.expected[i]) << i;
      }
    }
    EXPECT_EQ(renderer.materialCopies.size(), copies);

    // Copies of later draws leave the earlier ones where they are, until the pass ends.
    std::vector<const CMaterial*> firstCopies;
    // Deferred faces keep such pointers until the flush, so the store of copies may grow but must
    // not move what it already holds.
    for (size_t i = 0; i < 4; ++i)
      if (c.copies[i]) firstCopies.push_back(renderer.materials[i]);
    for (int draw = 0; draw < 100; ++draw) renderer.BuildFaceList(mesh, 0);
    // The first build plus 100 more, each adding its own copies; with the copied override material
    // that makes 4 x 101 = 404.
    EXPECT_EQ(renderer.materialCopies.size(), 101 * copies);
    for (size_t i = 0; i < copies; ++i) {
      EXPECT_EQ(firstCopies[i], &renderer.materialCopies[i]);
      EXPECT_NE(firstCopies[i]->flags & CMeshRender::kMaterialCopied, 0u);
    }
    // Ends the life of the copies, so the pointers gathered above must not be followed after this
    // call.
    renderer.ClearDeferred();
    EXPECT_TRUE(renderer.materialCopies.empty());
  }
}

// ---------------------------------------------------------------------------------------------
// Deferred faces.

// Appends a face whose vertex k is at x = 10 * id + k with reciprocal w = key.
void AddFace(CMeshRender& r, int id, float key, const CMaterial* material, uint32_t count = 3,
             uint32_t tag = 0, uint32_t mask = 0) {
  DeferredFace f;
  // The software tests expect clip word 5 from this value, so the upper bits 0xC0 are not passed
  // on to the rasterizer.
  f.faceFlags = 0xC5;
  f.attributeMask = mask;
  f.vertexCount = count;
  f.depthKey = key;
  f.material = material;
  f.faceTag = tag;
  // Taken before any vertex is added, so it is the index at which this face's own vertices begin.
  f.firstVertex = uint32_t(r.deferredVertices.size());
  r.deferredFaces.push_back(f);
  // kDropped is a marker held in the count field, not a number of vertices, so it must not drive
  // the loop.
  for (uint32_t k = 0; k < (count == DeferredFace::kDropped ? 0 : count); ++k) {
    DeferredVertex v;
    // The position names the vertex in the recorded draws: x = 32 is vertex 2 of face 3.
    v.x = float(10 * id + int(k));
    v.y = float(k);
    v.z = 0.5f;
    v.rhw = key;
    v.u0 = 0.25f * float(k);
    v.v0 = 0.5f;
    v.u1 = 0.75f;
    v.v1 = float(id);
    v.diffuse = 0x80FF4000;
    v.specular = 0x00102030;
    r.deferredVertices.push_back(v);
  }
}

using State = DeviceState;
constexpr auto RS = DeviceCall::SetRenderState;
constexpr auto TS = DeviceCall::SetTextureStageState;
constexpr auto DP = DeviceCall::DrawPrimitive;

class MeshFlushD3DTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    Choose();
    buffer.SetDevice(&device);
    renderer.polyBuffer = &buffer;
    renderer.drawState = &state;
    state.m_bDepthTest = 2;
    device.BeginScene();
    // Drops the calls made by the set-up itself, so that an empty list later means that the flush
    // did nothing.
    device.ClearCalls();
  }
  // The device's calls; draws as {DP, count, first vertex's x, 0}.
  std::vector<State> Calls() const {
    std::vector<State> calls;
    for (const DeviceCall& call : device.Calls()) {
      if (call.kind == DP) {
        // A draw is reduced to its vertex count and the x of its first vertex, enough to tell
        // which face opened the run.
        calls.push_back({DP, call.count, uint32_t(Vertices(call)[0].sx), 0});
      } else if (call.kind == RS || call.kind == TS) {
        calls.push_back({call.kind, call.a, call.b, call.c});
      } else {
        // Calls of other kinds keep their first argument only; a test that cares about a texture
        // reads it from the device's own list.
        calls.push_back({call.kind, call.a, 0, 0});
      }
    }
    return calls;
  }
  static std::vector<GameVertex> Vertices(const DeviceCall& call) {
    std::vector<GameVertex> v(call.count);
    // The device keeps the vertices as raw bytes, so they are copied into typed storage before
    // being read.
    std::memcpy(v.data(), call.vertices.data(), v.size() * sizeof(GameVertex));
    return v;
  }
  std::vector<std::vector<int>> DrawnX() const {
    std::vector<std::vector<int>> draws;
    for (const DeviceCall& call : device.Calls()) {
      if (call.kind != DP) continue;
      draws.emplace_back();
      for (const GameVertex& v : Vertices(call)) draws.back().push_back(int(v.sx));
    }
    return draws;
  }
  // A texture of 4 x 4 in a format.
  void MakeTexture(CTexture& texture, uint32_t format) {
    texture.surface.Initialize(4, 4, CPixelFormat(format), Vexagen::DDS_TEXTURE);
    // A failed ASSERT leaves this helper only, and the calling test goes on.
    ASSERT_NE(texture.surface.Texture(), nullptr);
  }

  // Declared before the buffer that holds its address, so it is destroyed after that buffer.
  RecordingDevice device{nullptr, {}};
  CD3DPolyBuffer buffer;
  CD3DDrawState state;
  CMeshRender renderer{16, 16, 0};
};

TEST_F(MeshFlushD3DTest, WithoutFacesTheDeviceIsNotTouched) {
  renderer.FlushAlphaD3D();
  EXPECT_TRUE(device.Calls().empty());
  // Faces without a polygon do not count either.
  CMaterial m;
  // Two vertices make no polygon, so neither this face nor the dropped one may cause even a state
  // call.
  AddFace(renderer, 0, 0.5f, &m, 2);
  AddFace(renderer, 1, 0.5f, &m, DeferredFace::kDropped);
  renderer.FlushAlphaD3D();
  EXPECT_TRUE(device.Calls().empty());
}

TEST_F(MeshFlushD3DTest, FarthestFirstEqualKeysInTheirOrderOneDrawPerRun) {
  // The keys sort to faces 1, 2, 0, 3, 4. Faces 1 and 2 share 0.25 and stay in the order they were
  // added, and face 0 joins them because it has the same material.
  CMaterial m1, m2;
  AddFace(renderer, 0, 0.5f, &m1);
  AddFace(renderer, 1, 0.25f, &m1);
  AddFace(renderer, 2, 0.25f, &m1);
  AddFace(renderer, 3, 0.75f, &m2, 4);
  AddFace(renderer, 4, 0.9f, &m2, 3, 1);  // another face word: another run
  // No polygon: skipped without breaking the run of m1.
  AddFace(renderer, 5, 0.3f, &m2, 2);
  AddFace(renderer, 6, 0.3f, &m2, 0);
  AddFace(renderer, 7, 0.3f, &m2, DeferredFace::kDropped);
  // Only 18 vertices are stored at this point, so a face starting at 1000 cannot be read and is
  // passed over.
  renderer.deferredFaces.push_back({0, 0, 3, 0.3f, &m2, 0, 1000, 0});  // vertices out of range
  renderer.FlushAlphaD3D();

  const std::vector<State> untextured = {{TS, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG2},
                                         {RS, D3DRENDERSTATE_ALPHATESTENABLE, 0, 0}};
  // The states are expected again before each draw, even between the last two runs, which share a
  // material and differ in the face word alone.
  std::vector<State> expected;
  for (const auto& [count, x] :
       std::vector<std::pair<uint32_t, uint32_t>>{{9, 10}, {6, 30}, {3, 40}}) {
    expected.insert(expected.end(), untextured.begin(), untextured.end());
    expected.push_back({DP, count, x, 0});
  }
  EXPECT_EQ(Calls(), expected);
  // A face of four vertices is drawn as two triangles, so face 3 appears as 30, 31, 32 and then
  // 32, 30, 33, six vertices in all.
  EXPECT_EQ(DrawnX(),
            (std::vector<std::vector<int>>{
                {10, 11, 12, 20, 21, 22, 0, 1, 2}, {30, 31, 32, 32, 30, 33}, {40, 41, 42}}));
}

TEST_F(MeshFlushD3DTest, TheFaceComponentsChooseWhatTheVerticesGive) {
  CMaterial m;
  const struct {
    uint32_t mask;
    uint32_t diffuse, specular;
    float u0, u1;
  } cases[] = {
      {0, 0xFFFFFFFF, 0, 0.0f, 0.0f},
      {DEFERRED_DIFFUSE, 0x80FF4000, 0, 0.0f, 0.0f},
      {DEFERRED_SPECULAR, 0xFFFFFFFF, 0x00102030, 0.0f, 0.0f},
      {DEFERRED_UV0, 0xFFFFFFFF, 0, 0.25f, 0.0f},
      {DEFERRED_UV1, 0xFFFFFFFF, 0, 0.0f, 0.75f},
      {0xF, 0x80FF4000, 0x00102030, 0.25f, 0.75f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mask);
    // A new buffer: the fields a face does not give keep the zeros of a new buffer, but for
    // the diffuse colour, white without one.
    CD3DPolyBuffer fresh;
    fresh.SetDevice(&device);
    renderer.polyBuffer = &fresh;
    // Both the recorded calls and the deferred faces are cleared, so each round sees exactly one
    // draw.
    device.ClearCalls();
    renderer.ClearDeferred();
    AddFace(renderer, 1, 0.5f, &m, 3, 0, c.mask);
    renderer.FlushAlphaD3D();
    ASSERT_EQ(DrawnX().size(), 1u);
    // The draw is the last call of the flush. Vertex 1 is read because its x, y and first u differ
    // from 0, which vertex 0 could not show for y and u.
    const GameVertex v = Vertices(device.Calls().back())[1];
    EXPECT_EQ(v.diffuse, c.diffuse);
    EXPECT_EQ(v.specular, c.specular);
    EXPECT_EQ(v.tu, c.u0);
    EXPECT_EQ(v.tu2, c.u1);
    // AddFace stores the face's id as the second v, here 1, so 1 appears when that coordinate pair
    // is given and 0 when it is not.
    EXPECT_EQ(v.tv2, c.u1 == 0.0f ? 0.0f : 1.0f);
    EXPECT_EQ((std::array<float, 4>{v.sx, v.sy, v.sz, v.rhw}),
              (std::array<float, 4>{11.0f, 1.0f, 0.5f, 0.5f}));
  }
}

TEST_F(MeshFlushD3DTest, MaterialStatesByTextureAlphaBitsAndColourKey) {
  CTexture alpha4, alpha1, opaque;
  MakeTexture(alpha4, PFID_A4R4G4B4);
  MakeTexture(alpha1, PFID_A1R5G5B5);
  MakeTexture(opaque, PFID_R5G6B5);
  // With one alpha bit or none in the texture, the blending alpha is the vertex colour's:
  // SELECTARG2 takes the diffuse argument, which holds the alpha of the material.
  const std::vector<State> blendAlpha = {{TS, 0, D3DTSS_COLOROP, D3DTOP_MODULATE},
                                         {TS, 0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2},
                                         {RS, D3DRENDERSTATE_ALPHABLENDENABLE, 1, 0},
                                         {RS, D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA, 0},
                                         {RS, D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA, 0}};
  auto with = [](std::vector<State> a, const std::vector<State>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // A reference of 1 with GREATEREQUAL rejects alpha 0 and lets any other value through.
  const std::vector<State> alphaTest = {{RS, D3DRENDERSTATE_ALPHATESTENABLE, 1, 0},
                                        {RS, D3DRENDERSTATE_ALPHAREF, 1, 0},
                                        {RS, D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATEREQUAL, 0}};
  const std::vector<State> noAlphaTest = {{RS, D3DRENDERSTATE_ALPHATESTENABLE, 0, 0}};
  // With several alpha bits the texture's alpha is multiplied by the diffuse one, and depth
  // writing is turned off. The alpha test is off as well, since partly clear texels are to be
  // blended and not cut away.
  const std::vector<State> multiBit = {{RS, D3DRENDERSTATE_ALPHATESTENABLE, 0, 0},
                                       {TS, 0, D3DTSS_COLOROP, D3DTOP_MODULATE},
                                       {TS, 0, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
                                       {RS, D3DRENDERSTATE_ALPHABLENDENABLE, 1, 0},
                                       {RS, D3DRENDERSTATE_SRCBLEND, D3DBLEND_BOTHSRCALPHA, 0},
                                       {RS, D3DRENDERSTATE_ZENABLE, 2, 0},  // blended-depth byte
                                       {RS, D3DRENDERSTATE_ZWRITEENABLE, 0, 0}};
  const struct {
    const char* name;
    CTexture* texture;
    uint32_t flags;
    std::vector<State> states;
  } cases[] = {
      {"4-bit alpha", &alpha4, 0, multiBit},
      // No alpha test whatever the key bit says.
      {"4-bit alpha, keyed", &alpha4, 1, multiBit},
      {"1-bit alpha, keyed", &alpha1, 1, with(blendAlpha, alphaTest)},
      {"1-bit alpha", &alpha1, 0, with(blendAlpha, noAlphaTest)},
      {"no alpha, keyed", &opaque, 1, with(blendAlpha, alphaTest)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    device.ClearCalls();
    CMaterial m;
    m.texture = c.texture;
    m.flags = c.flags;
    m.diffuse = {1.0f, 0.5f, 0.0f, 0.5f};
    buffer.m_bColorMode = 1;  // left on by a face without material
    renderer.SetMaterialD3D(buffer, &m);
    ASSERT_FALSE(device.Calls().empty());
    // The texture is bound before any state. It is checked here through the call itself and then
    // removed from the list, so the tables above hold states alone.
    EXPECT_EQ(device.Calls()[0].kind, DeviceCall::SetTexture);
    EXPECT_EQ(device.Calls()[0].texture, c.texture->surface.Texture().get());
    std::vector<State> states = Calls();
    states.erase(states.begin());
    EXPECT_EQ(states, c.states);
    // Vertex colours with the material's alpha.
    EXPECT_EQ(buffer.m_bColorMode, 0);
    EXPECT_EQ(buffer.m_bAlphaOnly, 1);
    // Each channel is scaled by 255 and truncated: 0.5 gives 127 or 0x7F, 1.0 gives 0xFF and 0
    // gives 0, in the order alpha, red, green, blue.
    EXPECT_EQ(buffer.m_nColor, 0x7FFF7F00u);
    EXPECT_EQ(buffer.m_nAlpha, 0x7F000000u);
  }
}

TEST_F(MeshFlushD3DTest, FacesWithoutMaterialShowAColourThatStepsAtEveryRun) {
  // The starting point of the colour shown for faces without a material; each such run first adds
  // 0x102030 and then draws.
  state.m_nFalseColor = 0x10;
  CMaterial plain;
  AddFace(renderer, 0, 0.1f, nullptr);  // the first face has no material
  // Also without a material, but the other face word starts a new run and therefore takes another
  // colour step.
  AddFace(renderer, 1, 0.2f, nullptr, 3, 5);
  // This face gives a diffuse colour of its own, yet it is drawn in the last stepped colour
  // because the colour mode is still on.
  AddFace(renderer, 2, 0.3f, &plain, 3, 0, DEFERRED_DIFFUSE);
  renderer.FlushAlphaD3D();
  const std::vector<State> diffuse = {{TS, 0, D3DTSS_COLOROP, D3DTOP_SELECTARG2},
                                      {RS, D3DRENDERSTATE_ALPHATESTENABLE, 0, 0}};
  std::vector<State> expected;
  for (uint32_t x : {0u, 10u, 20u}) {
    expected.insert(expected.end(), diffuse.begin(), diffuse.end());
    expected.push_back({DP, 3, x, 0});
  }
  EXPECT_EQ(Calls(), expected);
  // Two runs without a material make two steps; the third run has a material and adds none.
  EXPECT_EQ(state.m_nFalseColor, 0x10u + 2 * 0x102030u);
  // 0x10 + 0x102030 is 0x102040, and one more step makes 0x204070.
  std::vector<uint32_t> colours;
  for (const DeviceCall& call : device.Calls())
    if (call.kind == DP) colours.push_back(Vertices(call)[0].diffuse);
  // The untextured material keeps the colour mode the last face without material left.
  EXPECT_EQ(colours, (std::vector<uint32_t>{0x102040, 0x204070, 0x204070}));
  EXPECT_EQ(buffer.m_bColorMode, 1);
}

// ---------------------------------------------------------------------------------------------
// The software flush.

class RecordingRaster : public CMeshRasterState {
 public:
  // Locking and unlocking are logged and then passed on to the real state, so images are truly
  // locked during a flush; the setters and draws are only logged.
  explicit RecordingRaster(RasterState& state) : CMeshRasterState(state) {}
  void Name(const CImage& image, const std::string& name) { names[&image] = name; }
  std::string NameOf(const CImage* image) const {
    if (!image) return "none";
    auto it = names.find(image);
    // An image that was never named is logged as a question mark, so a wrong binding shows up in
    // the comparison and is not lost.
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
  void SetBlendFactors(const CColor& c) override {
    // The log says only that a blend was set; the colour itself is kept here for tests that
    // compare its value.
    blends.push_back(c);
    Log("blend");
  }
  void SelectRoutine(uint32_t flags) override {
    selected = flags;
    Log("select " + Hex(flags));
  }
  // What was selected last, plus bits a test adds, so a test can pretend that the chosen routine
  // has a property such as drawing through the state.
  uint32_t RoutineFlags() const override { return selected | extraFlags; }
  void DrawTriangle() override { Draw("triangle"); }
  void DrawPolygon() override { Draw("polygon"); }

  static std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", v);
    return text;
  }
  void Log(const std::string& line) { log.push_back(line); }
  void Draw(const char* how) {
    Log(std::string(how) + " " + std::to_string(Raster.VertexCount()) + " clip " + Hex(ClipWord()));
    // The vertices are copied out of the shared raster context, because the next face writes into
    // the same list.
    polygons.emplace_back(Raster.vertices, Raster.vertexEnd);
  }

  std::map<const CImage*, std::string> names;
  std::vector<std::string> log;
  std::vector<CColor> blends;
  std::vector<std::vector<RasterVertex>> polygons;
  uint32_t selected = 0;
  uint32_t extraFlags = 0;
};

class MeshFlushSoftTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The raster context is global and its vertex list outlives a flush, so it is cleared before
    // and after each test.
    ResetRasterContext();
    renderer.raster = &raster;
    // The renderer is given the array itself, so a test can change an option between flushes
    // without setting it again.
    renderer.softOptions = options;
    // Three levels of true colour; 8-bit indices behind a 35-row palette.
    plain.image.Create(4, 4, CPixelFormat(PFID_R5G6B5), 0, 3);
    keyed.image.Create(4, 4, CPixelFormat(PFID_R5G6B5), 0, 1);
    paletted.image.CreatePaletted(4, 4, CPixelFormat(PFID_PALETTE8), 256, 35,
                                  CPixelFormat(PFID_R5G6B5));
    palettedKeyed.image.CreatePaletted(4, 4, CPixelFormat(PFID_PALETTE8), 256, 35,
                                       CPixelFormat(PFID_R5G6B5));
    raster.Name(plain.image, "plain");
    raster.Name(keyed.image, "keyed");
    raster.Name(paletted.image, "pal");
    raster.Name(paletted.image.Palette(), "pal.palette");
    raster.Name(palettedKeyed.image, "palkey");
    raster.Name(palettedKeyed.image.Palette(), "palkey.palette");
  }
  void TearDown() override { ResetRasterContext(); }

  RasterState state;
  RecordingRaster raster{state};
  uint8_t options[2] = {0, 0};
  CMeshRender renderer{16, 16, 0};
  CTexture plain, keyed, paletted, palettedKeyed;
};

TEST_F(MeshFlushSoftTest, RunsBindTheirTexturesAndSelectTheirRoutines) {
  CMaterial mPlain, mKeyed, mPal, mPalKeyed, mFlat;
  mPlain.texture = &plain;
  mPlain.diffuse = {0.5f, 0.25f, 0.1f, 1.0f};
  mKeyed.texture = &keyed;
  mKeyed.flags = 1;
  mPal.texture = &paletted;
  mPalKeyed.texture = &palettedKeyed;
  mPalKeyed.flags = 1;
  for (uint8_t depth : {0, 1}) {
    SCOPED_TRACE(int(depth));
    options[1] = depth;
    // The depth option adds the bits 6 to the routine of each textured run; the untextured run is
    // expected as plain 1 with the option on or off.
    const uint32_t d = depth ? 6 : 0;
    raster.log.clear();
    raster.blends.clear();
    renderer.ClearDeferred();
    AddFace(renderer, 0, 0.1f, &mPlain);
    // The deepest of the three levels, so it is used as it stands.
    renderer.deferredFaces.back().textureLevel = 2;
    AddFace(renderer, 1, 0.2f, &mKeyed);
    AddFace(renderer, 2, 0.3f, &mPal, 4);
    AddFace(renderer, 3, 0.4f, &mPalKeyed);
    AddFace(renderer, 4, 0.45f, &mPalKeyed, 2);  // no polygon, no run
    AddFace(renderer, 5, 0.5f, &mFlat);
    AddFace(renderer, 6, 0.6f, nullptr);
    AddFace(renderer, 7, 0.7f, &mPlain, 3, 1);       // another face word
    renderer.deferredFaces.back().textureLevel = 9;  // past the chain: its last level
    renderer.FlushAlphaSoft();

    auto h = [d](uint32_t flags) { return RecordingRaster::Hex(flags | d); };
    // A colour key adds 0x400000 to the routine flags and a palette adds 0x8000, so 0x1030000a
    // becomes 0x1070800a with both. True colour is keyed by a colour, indexed textures by index 0.
    // Each run unlocks what it locked and unbinds it before the next run binds, with the palette
    // locked after its texture and released after it.
    const std::vector<std::string> expected = {
        "lock plain 10000000 2", "texture plain", "blend", "select " + h(0x1030000a),
        "polygon 3 clip 5", "unlock plain", "texture none", "lock keyed 10000000 0",
        "texture keyed", "key ff000000", "blend", "select " + h(0x1070000a), "polygon 3 clip 5",
        "unlock keyed", "texture none", "lock pal 10000000 0", "texture pal",
        "lock pal.palette 20000000 0", "palette pal.palette", "blend", "select " + h(0x1030800a),
        "polygon 4 clip 5", "unlock pal", "texture none", "unlock pal.palette", "palette none",
        "lock palkey 10000000 0", "texture palkey", "lock palkey.palette 20000000 0",
        "palette palkey.palette", "key index 0", "blend", "select " + h(0x1070800a),
        "polygon 3 clip 5", "unlock palkey", "texture none", "unlock palkey.palette",
        "palette none", "select 1", "polygon 3 clip 5",
        // No material: the routine stays.
        "polygon 3 clip 5", "lock plain 10000000 2", "texture plain", "blend",
        "select " + h(0x1030000a), "polygon 3 clip 5", "unlock plain", "texture none"};
    EXPECT_EQ(raster.log, expected);
    // Textures and palettes alike must be unlocked when the flush ends, since the lock calls were
    // passed on to the real images.
    for (const CImage* image :
         {static_cast<const CImage*>(&plain.image), static_cast<const CImage*>(&keyed.image),
          static_cast<const CImage*>(&paletted.image),
          static_cast<const CImage*>(&paletted.image.Palette()),
          static_cast<const CImage*>(&palettedKeyed.image),
          static_cast<const CImage*>(&palettedKeyed.image.Palette())})
      EXPECT_FALSE(image->IsLocked());
    // The blend factors: the material colour in 8-bit steps.
    ASSERT_FALSE(raster.blends.empty());
    // Truncated to bytes: 0.5, 0.25 and 0.1 times 255 give 127, 63 and 25, or 0x7F, 0x3F and 0x19.
    EXPECT_EQ(raster.blends[0], CColor::FromARGB(0xFF7F3F19));
    // 127/255 lies just below one half, so an exact 0.5 would mean that the colour had skipped the
    // 8-bit step.
    EXPECT_NE(raster.blends[0].r, 0.5f);
  }
}

TEST_F(MeshFlushSoftTest, VerticesCarryTheirComponentsAndKeepTheRestOfTheList) {
  CMaterial m;
  AddFace(renderer, 1, 0.2f, &m, 3, 0, DEFERRED_DIFFUSE | DEFERRED_UV0 | DEFERRED_SPECULAR);
  // No components at all in the mask, so the flush writes just the position and reciprocal w of
  // this face.
  AddFace(renderer, 2, 0.4f, &m, 3, 0, 0);
  renderer.FlushAlphaSoft();
  ASSERT_EQ(raster.polygons.size(), 2u);
  // Vertex 2 of face 1: x is 10 x 1 + 2 and u is 0.25 x 2. The diffuse colour 0x80FF4000 splits
  // into red 255, green 64 and blue 0, each divided by 255.
  const RasterVertex& a = raster.polygons[0][2];
  EXPECT_EQ(a.x, 12.0f);
  EXPECT_EQ(a.y, 2.0f);
  EXPECT_EQ(a.rhw, 0.2f);
  EXPECT_EQ(a.u, 0.5f);
  EXPECT_EQ(a.v, 0.5f);
  EXPECT_EQ(a.c0, 1.0f);
  EXPECT_EQ(a.c1, 64.0f / 255.0f);
  EXPECT_EQ(a.c2, 0.0f);
  // The second face gives positions only; colours and coordinates stay as the first left them.
  const RasterVertex& b = raster.polygons[1][2];
  // Position and reciprocal w are the second face's own, while u and the green value below are
  // those of vertex 2 of the first face.
  EXPECT_EQ(b.x, 22.0f);
  EXPECT_EQ(b.rhw, 0.4f);
  EXPECT_EQ(b.u, 0.5f);
  EXPECT_EQ(b.c1, 64.0f / 255.0f);
}

TEST_F(MeshFlushSoftTest, RoutinesThatDrawThroughTheStateGetTheirPolygonsThatWay) {
  raster.extraFlags = RASTER_DRAW_THROUGH_STATE;
  CMaterial m;
  AddFace(renderer, 1, 0.2f, &m, 4);
  renderer.FlushAlphaSoft();
  // All four vertices go out in one call by the other entry point; the polygon is not cut into
  // triangles here.
  EXPECT_EQ(raster.log, (std::vector<std::string>{"select 1", "triangle 4 clip 5"}));
}

// Through the real rasterizer state: an untextured face fills its pixels with the state's colour.
TEST(MeshFlushSoftRasterTest, AFlatFaceIsFilledOnTheTarget) {
  // There is no fixture behind this test, so it clears the shared raster context itself at the
  // start and at the end.
  ResetRasterContext();
  std::vector<uint16_t> pixels(16 * 16, 0);
  CMemoryImage target;
  // The image draws straight into the vector, which therefore has to stay alive and keep its size
  // until the flush is done.
  target.Attach(16, 16, CPixelFormat(PFID_R5G6B5), pixels.data());
  RasterState state;
  state.SetTarget(&target);
  state.SetClipRect(CRect(0, 0, 15, 15));
  state.SetColor(0xFFFF0000);
  // The target, clip rectangle and colour are in place before Begin, and the flush runs between
  // Begin and End.
  state.Begin();
  CMeshRasterState raster(state);
  CMeshRender renderer(16, 16, 0);
  renderer.raster = &raster;
  CMaterial flat;
  // Four vertices starting at index 0, with an untextured material, so the flat routine is chosen
  // and the colour comes from the state.
  renderer.deferredFaces.push_back({0, 0, 4, 0.5f, &flat, 0, 0, 0});
  for (auto [x, y] : {std::pair{2.0f, 2.0f}, {10.0f, 2.0f}, {10.0f, 10.0f}, {2.0f, 10.0f}}) {
    DeferredVertex v;
    v.x = x;
    v.y = y;
    v.rhw = 0.5f;
    renderer.deferredVertices.push_back(v);
  }
  renderer.FlushAlphaSoft();
  state.End();
  EXPECT_EQ(Raster.curFlags, uint32_t(RASTER_FLAT));
  // Row 5, column 5 lies inside the square from 2 to 10; full red in this format is 31 << 11, or
  // 0xF800. The two pixels checked after it lie outside, beyond the lower right corner and above
  // the top edge.
  EXPECT_EQ(pixels[5 * 16 + 5], 0xF800);
  EXPECT_EQ(pixels[12 * 16 + 12], 0);
  EXPECT_EQ(pixels[1 * 16 + 5], 0);
  ResetRasterContext();
}

TEST_F(MeshFlushSoftTest, WithoutFacesNothingIsBoundOrDrawn) {
  renderer.FlushAlphaSoft();
  AddFace(renderer, 0, 0.5f, nullptr, 2);
  AddFace(renderer, 1, 0.5f, nullptr, DeferredFace::kDropped);
  renderer.FlushAlphaSoft();
  // Not even an unbinding call is logged, so the flush makes its calls per run and none of its
  // own.
  EXPECT_TRUE(raster.log.empty());
}

// ---------------------------------------------------------------------------------------------
// Quad corners.

class QuadCornerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    camera.SetCenter(320.0f, 240.0f);
    camera.SetViewport(0, 479, 639, 0);
    camera.SetNear(10.0f);
    camera.SetFar(1000.0f);
    renderer.quadCamera = &camera;
    renderer.quadMaterial = &material;
    // Added to each corner before projection: a corner at z = -20 ends at depth 80, one at z = 20
    // at depth 120.
    renderer.quadTransform.translation = {5.0f, -3.0f, 100.0f};
  }
  // The face protocol of the blob shadows: a face of no vertices, four corners, the key
  // averaged unless a corner dropped the face.
  DeferredFace& Quad(const std::vector<CVector>& corners) {
    DeferredFace f;
    f.attributeMask = 15;
    f.material = renderer.quadMaterial;
    f.firstVertex = uint32_t(renderer.deferredVertices.size());
    // The face has to be in the list before its corners, because AddQuadCorner receives only a
    // position and extends the last face.
    renderer.deferredFaces.push_back(f);
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (size_t i = 0; i < corners.size(); ++i) {
      // The template supplies everything but the position, so its coordinates must be set before
      // each corner is added.
      renderer.cornerTemplate.u0 = uv[i % 4][0];
      renderer.cornerTemplate.v0 = uv[i % 4][1];
      renderer.AddQuadCorner(corners[i]);
    }
    DeferredFace& face = renderer.deferredFaces.back();
    // While corners are added the key is a sum of reciprocal depths, and the division makes it a
    // mean. A dropped face is left out, since its count is a marker and not a number of corners.
    if (face.vertexCount != DeferredFace::kDropped) face.depthKey /= float(face.vertexCount);
    // Read the returned face before calling Quad again, since the next call adds to the same list.
    return face;
  }

  CCamera camera;
  CMaterial material;
  CMeshRender renderer{16, 16, 0};
};

TEST_F(QuadCornerTest, CornersAreProjectedAndTheKeyIsTheMeanReciprocalDepth) {
  const DeferredFace& face = Quad({{-10, -10, -20}, {-10, 10, -20}, {10, 10, 20}, {10, -10, 20}});
  ASSERT_EQ(face.vertexCount, 4u);
  // Two corners at depth 80 and two at 120 give a mean of 1/96, nearer to the viewer than the
  // average depth of 100.
  EXPECT_FLOAT_EQ(face.depthKey, (2.0f / 80.0f + 2.0f / 120.0f) / 4.0f);
  EXPECT_EQ(face.faceFlags, 0u);
  ASSERT_EQ(renderer.deferredVertices.size(), 4u);
  // By hand: the corner (10, 10, 20) lands at (15, 7, 120) in the camera's space.
  const DeferredVertex& v = renderer.deferredVertices[2];
  EXPECT_FLOAT_EQ(v.x, camera.centreX + camera.focalX * 15.0f / 120.0f);
  EXPECT_FLOAT_EQ(v.y, camera.centreY + camera.focalY * 7.0f / 120.0f);
  // Depth is stored as a scale minus an offset over the distance, so it changes with the
  // reciprocal of the distance; 120 lies between the near and far planes at 10 and 1000 and lands
  // between 0 and 1.
  EXPECT_FLOAT_EQ(v.z, camera.depthScale - camera.depthOffset / 120.0f);
  EXPECT_FLOAT_EQ(v.rhw, 1.0f / 120.0f);
  EXPECT_GT(v.z, 0.0f);
  EXPECT_LT(v.z, 1.0f);
  // The template gives the rest.
  EXPECT_EQ(v.u0, 1.0f);
  EXPECT_EQ(v.v0, 1.0f);
  // The test sets only the coordinates in the template, so white and a zero specular are what the
  // template starts with.
  EXPECT_EQ(v.diffuse, 0xffffffffu);
  EXPECT_EQ(v.specular, 0u);
}

TEST_F(QuadCornerTest, ACornerNearerThanTheNearPlaneDropsTheFace) {
  // The third corner is at depth 5, nearer than 10: the face is dropped and the fourth corner
  // adds nothing.
  const DeferredFace& face = Quad({{-10, -10, 0}, {-10, 10, 0}, {10, 10, -95}, {10, -10, 0}});
  EXPECT_EQ(face.vertexCount, DeferredFace::kDropped);
  // The two corners added before the drop stay in the vertex list; the marker in the face is what
  // keeps them from being drawn.
  EXPECT_EQ(renderer.deferredVertices.size(), 2u);
  // Corners off the screen are kept and mark the face's clip flags.
  const DeferredFace& wide = Quad({{-5000, -10, 0}, {-10, 10, 0}, {10, 10, 0}, {10, 5000, 0}});
  EXPECT_EQ(wide.vertexCount, 4u);
  // The flags of the corners are combined: x = -5000 on the first adds the left flag and y = 5000
  // on the last adds the bottom one, as screen y grows downward.
  EXPECT_EQ(wide.faceFlags, uint32_t(CCamera::kLeft | CCamera::kBottom));
}

}  // namespace
