// The scene renderer: its rectangles, the arithmetic of lamps, shadows and shade tint, and the
// device calls of the alpha rectangles and the entity pass on a recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../geometry3d/PipelineTestUtil.h"
#include "DiskFixture.h"
#include "TestSupport.h"
#include "WarpFiles.h"
#include "common/Log.h"
#include "framework/Input.h"
#include "framework/Keys.h"
#include "geometry3d/Mesh.h"
#include "image/Pixel16.h"
#include "platform/device3d/D3DStates.h"
#include "platform/display/Direct3D.h"
#include "raster/RasterContext.h"
#include "render/Display.h"
#include "render/Render.h"
#include "render/WarpMan.h"
#include "world/Entity.h"
#include "world/GCamera.h"
#include "world/GLight.h"
#include "world/ObjMan.h"
#include "world/Objet.h"

// The decor manager's operations as the world engine's adapter calls them.
struct DecorOperations {
  bool ShadowFrame(int32_t, CFrame&, float&) { return false; }
  bool ShadowLightFrame(int32_t, CFrame&) { return false; }
  int32_t ModuleShadowLevel(int32_t) { return 50; }
  bool Shaded(const CVector&, int32_t) { return false; }
  CGLight* GetAmbientLight(int32_t) { return nullptr; }
  CGLight* GetFirstLight(int32_t) { return nullptr; }
  CGLight* GetNextLight(int32_t) { return nullptr; }
  CGLight* GetFirstMapLight(int32_t) { return nullptr; }
  CGLight* GetNextMapLight(int32_t) { return nullptr; }
  bool ShadeMap(int32_t) { return false; }
};

// Every operation of the adapter compiles against the object manager.
template class CRenderWorldOf<CObjMan, DecorOperations>;

namespace {

using namespace platform;

const int32_t kGrey[3] = {64, 64, 64};

// A recorded device call reduced to its words.
struct Call {
  DeviceCall::Kind kind;
  uint32_t a, b, c;
  bool operator==(const Call&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Call& s) {
  return os << "{" << int(s.kind) << ", " << s.a << ", " << s.b << ", " << s.c << "}";
}

// A world of entities and lamps given by the test, one module.
class FakeWorld : public IRenderWorld {
 public:
  CEntite* GetFirstEntite(int32_t) override {
    walk = 0;
    return walk < entities.size() ? entities[walk] : nullptr;
  }
  CEntite* GetNextEntite(int32_t) override {
    ++walk;
    return walk < entities.size() ? entities[walk] : nullptr;
  }
  bool ShadowFrame(int32_t, CFrame&) override { return true; }
  bool ShadowLightFrame(int32_t, CFrame&) override { return true; }
  int32_t ModuleShadowLevel(int32_t) override { return 50; }
  bool Shaded(const CVector&, int32_t) override { return shaded; }
  CGLight* GetAmbientLight(int32_t) override { return ambient; }
  CGLight* GetFirstLight(int32_t) override {
    lamp = 0;
    return lamp < lamps.size() ? lamps[lamp] : nullptr;
  }
  CGLight* GetNextLight(int32_t) override {
    ++lamp;
    return lamp < lamps.size() ? lamps[lamp] : nullptr;
  }
  CEntite* GetFirstEntiteVFX(int32_t) override {
    effectWalk = 0;
    return effectWalk < effects.size() ? effects[effectWalk] : nullptr;
  }
  CEntite* GetNextEntiteVFX(int32_t) override {
    ++effectWalk;
    return effectWalk < effects.size() ? effects[effectWalk] : nullptr;
  }
  CGLight* GetFirstMapLight(int32_t) override { return mapLight; }
  CGLight* GetNextMapLight(int32_t) override { return nullptr; }
  bool ShadeMap(int32_t) override { return mapLight != nullptr; }
  const char* TextureFolder() override { return "TEXTURES\\"; }

  std::vector<CEntite*> entities;
  std::vector<CEntite*> effects;
  std::vector<CGLight*> lamps;
  CGLight* ambient = nullptr;
  CGLight* mapLight = nullptr;
  bool shaded = false;
  size_t walk = 0, lamp = 0, effectWalk = 0;
};

class RenderTest : public DiskFixture {
 protected:
  void SetUp() override {
    DiskFixture::SetUp();
    ResetDisplayGlobals();
    ScreenWidth = 800;
    ScreenHeight = 600;
    ASSERT_TRUE(OpenTraceFile("TRACE.TXT"));
  }
  void TearDown() override {
    render.reset();
    warps.reset();
    if (TraceFile.IsOpen()) TraceFile.Close();
    ResetDisplayGlobals();
    DiskFixture::TearDown();
  }
  std::string TakeTrace() {
    TraceFile.Close();
    std::string text = tmp.Read("overlay/c/TRACE.TXT");
    EXPECT_TRUE(OpenTraceFile("TRACE.TXT"));
    return text;
  }
  CRender& Make(int32_t shadowType = 0, const CRect* view = nullptr, uint8_t perEntity = 0) {
    render = std::make_unique<CRender>(nullptr, view, shadowType, 256, 256, perEntity, &world);
    render->SetDevice(&device);
    return *render;
  }
  // A software screen of width x height whose background "A" has the depth given and a picture
  // whose pixels tell their place, set for the camera; the renderer drawing it.
  CRender& MakeSoftware(const zbf3tool::DepthImage& depth, uint32_t width, uint32_t height,
                        CGCamera& camera) {
    Install("WARPS/A.zbf3", warpfiles::Str(warpfiles::Zbf3(depth)));
    Install("WARPS/A.tgp", warpfiles::Str(warpfiles::Tgp(depth.view.width, depth.view.height)));
    SoftwareRendering = true;
    ScreenWidth = int32_t(width);
    ScreenHeight = int32_t(height);
    ScreenPixelFormat = CPixelFormat(PFID_R5G6B5);
    warps =
        std::make_unique<CWarpMan>("WARPS\\", CPixelFormat(PFID_D16), false, false, nullptr,
                                   int32_t(depth.view.width), int32_t(depth.view.height), 0, 0, 0);
    CRender& r = Make(0);
    r.SetWarpMan(warps.get());
    EXPECT_TRUE(warps->SetWarp("A", camera.m_Camera));
    return r;
  }
  std::vector<Call> States() const {
    std::vector<Call> out;
    for (const DeviceCall& c : device.Calls()) out.push_back({c.kind, c.a, c.b, c.c});
    return out;
  }

  FakeWorld world;
  RecordingDevice device{nullptr, {}};
  std::unique_ptr<CWarpMan> warps;
  std::unique_ptr<CRender> render;
  testsupport::QuietPlatform quiet;
};

// ---------------------------------------------------------------------------------------------
// Arithmetic.

TEST(RenderArithmetic, ShadeTintMovesTwentyFivePerFrameAndSnapsToWhiteAbove230) {
  uint32_t colour = 0xff7fffffu;
  std::vector<uint32_t> reds;
  for (int frame = 0; frame < 11; ++frame) {
    colour = CRender::ShadeTintStep(colour | 0x00ff0000u, true);
    reds.push_back(colour);
  }
  // Green and blue from 255: 230, 205, ..., 5, 0 in 11 frames; alpha stays 255.
  uint32_t expected = 255;
  for (uint32_t c : reds) {
    expected = expected >= 25 ? expected - 25 : 0;
    EXPECT_EQ(c & 0xff, expected);
    EXPECT_EQ((c >> 8) & 0xff, expected);
    EXPECT_EQ(c >> 24, 0xffu);
  }
  EXPECT_EQ(reds.back() & 0xffff, 0u);
  const struct {
    uint32_t in, out;
  } outOfShade[] = {
      {0x00000000u, 0xff191919u},  // alpha becomes 255
      {0xffe6e6e6u, 0xffffffffu},  // 230 + 25
      {0xffe7e7e7u, 0xffffffffu},  // above 230 snaps to 255
      {0xff10e6e7u, 0xff29ffffu},
  };
  for (const auto& c : outOfShade) EXPECT_EQ(CRender::ShadeTintStep(c.in, false), c.out) << c.in;
}

TEST(RenderArithmetic, ShadowGreysFollowOpacityAndTheModulesLevel) {
  EXPECT_EQ(CRender::ProjectedShadowGrey(0.4f, 50), 153u);
  EXPECT_EQ(CRender::ProjectedShadowGrey(0.9f, 50), 128u);
  EXPECT_EQ(CRender::ProjectedShadowGrey(0.0f, 0), 255u);
  EXPECT_EQ(CRender::PlaqueGrey(1.0f, 50, false), 255u);
  EXPECT_EQ(CRender::PlaqueGrey(0.5f, 50, false), 127u);
  // Software: the level scales the grey (50 x 255 / 100 = 127).
  EXPECT_EQ(CRender::PlaqueGrey(1.0f, 50, true), 127u);
  EXPECT_EQ(CRender::PlaqueGrey(2.0f, 100, false), 255u);
  EXPECT_EQ(CRender::PlaqueGrey(-1.0f, 100, false), 0u);
}

TEST(RenderArithmetic, LampsFadeBetweenTheirDistancesAndAreLeftOutOnThem) {
  const CColor base{0.8f, 0.6f, 0.4f, 1.0f};
  const struct {
    float distance;
    bool kept;
    CColor colour;
  } cases[] = {
      {200, true, {0.4f, 0.3f, 0.2f, 0.5f}},
      {50, true, base},
      {400, true, {0, 0, 0, 1.0f}},
      {100, false, {}},
      {300, false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    CColor out{9, 9, 9, 9};
    ASSERT_EQ(CRender::FadeLamp(c.distance, 100, 300, base, out), c.kept);
    if (!c.kept) continue;
    EXPECT_FLOAT_EQ(out.r, c.colour.r);
    EXPECT_FLOAT_EQ(out.g, c.colour.g);
    EXPECT_FLOAT_EQ(out.b, c.colour.b);
    EXPECT_FLOAT_EQ(out.a, c.colour.a);
  }
}

TEST(RenderArithmetic, ElementFlagsByObjectKindMeshFlagsCameraAndLamps) {
  const struct {
    int32_t mode;
    bool skinned;
    uint32_t meshFlags;
    bool lights;
    uint32_t flags;
  } cases[] = {
      {CCamera::kPerspective, true, 0, true, 0x7700000u},
      {CCamera::kPerspective, false, 0, true, 0x6700000u},
      {CCamera::kPerspective, false, 0x10, true, 0x7780000u},
      {CCamera::kPerspective, true, 0x10, true, 0x7700000u},
      {CCamera::kPerspective, false, 0, false, 0x6300000u & ~0x400000u},
      {CCamera::kPerspective, true, 0, false, 0x7300000u & ~0x400000u},
      {CCamera::kParallel, false, 0, true, 0x6700200u},
      {CCamera::kPointWithFar, true, 0, true, 0x7700400u},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CRender::ElementFlags(c.mode, c.skinned, c.meshFlags, c.lights), c.flags)
        << c.mode << " " << c.skinned << " " << c.meshFlags << " " << c.lights;
}

TEST(RenderArithmetic, OutlinePointsScaleByTheViewSize) {
  const struct {
    int32_t width, height, x, y;
  } cases[] = {{800, 600, 400, 150}, {640, 480, 320, 120}};
  for (const auto& c : cases) {
    const CPoint p = CRender::ScaleOutlinePoint({128, 64}, 256, c.width, c.height);
    EXPECT_EQ(p.x, c.x);
    EXPECT_EQ(p.y, c.y);
  }
}

// ---------------------------------------------------------------------------------------------
// Rectangles.

TEST_F(RenderTest, TheViewRectangleIsTheScreenUntilSetAndKeepsTopBottomRightLeft) {
  for (const auto& size : {std::pair{800, 600}, std::pair{640, 480}}) {
    ScreenWidth = size.first;
    ScreenHeight = size.second;
    CRender& r = Make();
    EXPECT_EQ(r.m_ViewRect, CRect(0, 0, size.first - 1, size.second - 1));
    int32_t x, y, w, h;
    r.GetViewRect(x, y, w, h);
    EXPECT_EQ((std::vector<int32_t>{x, y, w, h}),
              (std::vector<int32_t>{0, 0, size.first, size.second}));
  }
  CRender& r = Make();
  r.SetViewRect(10, 20, 100, 50);
  EXPECT_EQ(r.m_ViewRect.top, 20);
  EXPECT_EQ(r.m_ViewRect.bottom, 69);
  EXPECT_EQ(r.m_ViewRect.right, 109);
  EXPECT_EQ(r.m_ViewRect.left, 10);
  int32_t x, y, w, h;
  r.GetViewRect(x, y, w, h);
  EXPECT_EQ((std::vector<int32_t>{x, y, w, h}), (std::vector<int32_t>{10, 20, 100, 50}));
  const CRect given(5, 6, 7, 8);
  EXPECT_EQ(Make(0, &given).m_ViewRect, given);
}

TEST_F(RenderTest, RemovingAnUnknownAlphaRectangleWarnsAndKeepsTheOthers) {
  CRender& r = Make();
  TakeTrace();
  r.AddAlphaRect(3, CRect(0, 0, 9, 9), 100);
  r.AddAlphaRect(4, CRect(0, 0, 9, 9), 100);
  EXPECT_FALSE(r.RemAlphaRect(7));
  EXPECT_NE(TakeTrace().find("** WARNING: \xE9"
                             "chec CRender::RemAlphaRect (7)...\n"),
            std::string::npos);
  EXPECT_TRUE(r.RemAlphaRect(3));
  EXPECT_EQ(r.m_AlphaRects.GetCount(), 1);
  EXPECT_EQ(r.m_AlphaRects.GetHead()->m_nId, 4);
  EXPECT_FALSE(r.RemAlphaRect(3));
}

TEST_F(RenderTest, AlphaRectanglesDrawOneFanEachWithTheirLevelAsAlpha) {
  CRender& r = Make();
  r.AddAlphaRect(1, CRect(10, 20, 30, 40), 300);
  r.AddAlphaRect(2, CRect(50, 60, 70, 80), 64);
  device.ClearCalls();
  r.DrawAlphaRects();
  const auto& calls = device.Calls();
  std::vector<const DeviceCall*> draws;
  for (const DeviceCall& c : calls)
    if (c.kind == DeviceCall::DrawPrimitive) draws.push_back(&c);
  // Both rectangles in one draw: two triangles each; the second flush finds the buffer empty.
  ASSERT_EQ(draws.size(), 1u);
  ASSERT_EQ(draws[0]->count, 12u);
  std::vector<GameVertex> v(12);
  std::memcpy(v.data(), draws[0]->vertices.data(), sizeof(GameVertex) * 12);
  // Level 300 draws as 255: alpha 0xff over the plaque's own 0x808080.
  for (int k = 0; k < 6; ++k) EXPECT_EQ(v[k].diffuse, 0xff808080u) << k;
  for (int k = 6; k < 12; ++k) EXPECT_EQ(v[k].diffuse, 0x40808080u) << k;
  // The fan (left, top), (left, bottom), (right, bottom), (right, top) at the near end.
  EXPECT_EQ(v[0].sx, 10.0f);
  EXPECT_EQ(v[0].sy, 20.0f);
  EXPECT_EQ(v[1].sy, 40.0f);
  EXPECT_EQ(v[2].sx, 30.0f);
  EXPECT_FLOAT_EQ(v[0].sz, 1.0f - 0.99999f);
  EXPECT_FLOAT_EQ(v[0].rhw, 0.99999f);
  EXPECT_EQ(v[2].tu, 1.0f);
  EXPECT_EQ(v[2].tv, 1.0f);
  // Scene around the draw; states before it. A plaque without alpha bits blends by its
  // vertex alpha.
  EXPECT_EQ(calls.front().kind, DeviceCall::SetTexture);
  const std::vector<Call> all = States();
  const std::vector<Call> tail(all.end() - 3, all.end());
  EXPECT_EQ(tail, (std::vector<Call>{
                      {DeviceCall::BeginScene, 0, 0, 0},
                      {DeviceCall::DrawPrimitive, 4, kGameVertexFormat, CD3DPolyBuffer::kDrawFlags},
                      {DeviceCall::EndScene, 0, 0, 0}}));
  const auto& states = device.RenderStates();
  EXPECT_EQ(states.at(D3DRENDERSTATE_ALPHABLENDENABLE), 1u);
  EXPECT_EQ(states.at(D3DRENDERSTATE_SRCBLEND), uint32_t(D3DBLEND_SRCALPHA));
  EXPECT_EQ(states.at(D3DRENDERSTATE_DESTBLEND), uint32_t(D3DBLEND_INVSRCALPHA));
  EXPECT_EQ(r.m_DrawState.m_bModulate, 1);
  EXPECT_EQ(r.m_DrawState.m_bDepthTest, 0);
}

TEST_F(RenderTest, AFrameWithoutBackgroundManagerDrawsNothing) {
  CRender& r = Make(1);
  CGCamera camera("C01", CVector(0, 0, 0), CQuaternion(), 0);
  CMemoryImage target;
  std::vector<uint16_t> pixels(64 * 64, 0x1234);
  target.Attach(64, 64, ScreenPixelFormat, pixels.data());
  r.AddAlphaRect(1, CRect(0, 0, 63, 63), 128);
  device.ClearCalls();
  r.m_bPartialBlit = true;
  r.Render(camera, target, nullptr);
  EXPECT_TRUE(device.Calls().empty());
  for (uint16_t p : pixels) ASSERT_EQ(p, 0x1234);
}

// In software mode the rasterizer's depth image is the screen's, as the 3D device's z-buffer is:
// on a screen larger than the backgrounds (as 1024 x 768 over 800 x 600) it holds the background's
// depth over the background and the far plane's (10000 units) beyond it, on every frame, so that
// a figure there is depth-tested inside the image and drawn.
TEST_F(RenderTest, SoftwareDepthIsTheScreensAndFarBeyondTheBackground) {
  constexpr uint32_t kBackWidth = 40, kBackHeight = 32, kWidth = 64, kHeight = 48;
  constexpr double kUnits = 2147483648.0;  // rasterizer depth per unit of 1/z
  zbf3tool::DepthImage depth = warpfiles::Depth(kBackWidth, kBackHeight);
  for (float& w : depth.pixels) w = 1.0f / 5000.0f;
  CGCamera camera("C01", CVector(0, 0, 0), CQuaternion(), 0);
  CRender& r = MakeSoftware(depth, kWidth, kHeight, camera);
  std::vector<uint16_t> pixels(kWidth * kHeight, 0);
  CMemoryImage target;
  target.Attach(kWidth, kHeight, ScreenPixelFormat, pixels.data());
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    r.Render(camera, target, nullptr);
    ASSERT_EQ(r.m_SoftDepth.Width(), kWidth);
    ASSERT_EQ(r.m_SoftDepth.Height(), kHeight);
    for (uint32_t y = 0; y < kHeight; ++y)
      for (uint32_t x = 0; x < kWidth; ++x) {
        uint32_t z = 0;
        std::memcpy(&z, r.m_SoftDepth.PixelAddress(x, y), 4);
        // One step of the background's 16-bit depth is some 330 units at 5000.
        if (x < kBackWidth && y < kBackHeight)
          ASSERT_NEAR(double(z), kUnits / 5000.0, 400.0) << x << "," << y;
        else
          ASSERT_NEAR(double(z), kUnits / 10000.0, 2.0) << x << "," << y;
      }
    // What a figure drew beyond the background is far again at the next frame.
    const uint32_t near = uint32_t(kUnits / 200.0);
    std::memcpy(r.m_SoftDepth.PixelAddress(kWidth - 1, kHeight - 1), &near, 4);
  }
  EXPECT_TRUE(device.Calls().empty());
}

// A script may move the view partly or wholly off the screen: the software frame then draws
// the part of the view on the screen (background, depth, an alpha rectangle over it all) as a
// full view draws it there, and touches nothing else.
TEST_F(RenderTest, ASoftwareViewOffTheScreenDrawsOnlyWhatLiesOnIt) {
  constexpr uint32_t kBackWidth = 40, kBackHeight = 32, kWidth = 64, kHeight = 48;
  CGCamera camera("C01", CVector(0, 0, 0), CQuaternion(), 0);
  CRender& r = MakeSoftware(warpfiles::Depth(kBackWidth, kBackHeight), kWidth, kHeight, camera);
  r.AddAlphaRect(1, CRect(-100, -100, 200, 200), 128);
  std::vector<uint16_t> pixels(kWidth * kHeight);
  CMemoryImage target;
  target.Attach(kWidth, kHeight, ScreenPixelFormat, pixels.data());
  // The whole screen's frame: what each pixel of any view must show.
  r.Render(camera, target, nullptr);
  ASSERT_EQ(r.m_SoftDepthBytes.size(), size_t(kWidth) * kHeight * 4);
  const std::vector<uint16_t> fullPicture = pixels;
  const std::vector<uint8_t> fullDepth = r.m_SoftDepthBytes;
  ASSERT_NE(std::count(fullPicture.begin(), fullPicture.end(), fullPicture[0]),
            std::ptrdiff_t(fullPicture.size()));  // the background shows through

  struct Row {
    const char* name;
    int32_t left, top, right, bottom;
  };
  const Row rows[] = {
      {"the screen", 0, 0, 63, 47},
      {"left edge off", -10, 5, 30, 40},
      {"right edge off", 20, 5, 80, 40},
      {"top edge off", 5, -10, 50, 20},
      {"bottom edge off", 5, 20, 50, 60},
      {"every edge off", -10, -10, 80, 60},
      {"beyond the background", 30, 20, 63, 47},
      {"wholly off, left", -30, 5, -1, 40},
      {"wholly off, right", 64, 5, 90, 40},
      {"wholly off, above", 5, -30, 50, -1},
      {"wholly off, below", 5, 48, 50, 70},
      {"wholly off, a corner", -20, -20, -5, -5},
      {"far off", 100000, 100000, 100100, 100100},
      {"no width", 10, 10, 9, 20},
  };
  constexpr uint16_t kUntouched = 0x1234;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::fill(pixels.begin(), pixels.end(), kUntouched);
    std::fill(r.m_SoftDepthBytes.begin(), r.m_SoftDepthBytes.end(), uint8_t(0x5A));
    r.SetViewRect(row.left, row.top, row.right - row.left + 1, row.bottom - row.top + 1);
    r.Render(camera, target, nullptr);
    for (int32_t y = 0; y < int32_t(kHeight); ++y)
      for (int32_t x = 0; x < int32_t(kWidth); ++x) {
        const bool inView = x >= row.left && x <= row.right && y >= row.top && y <= row.bottom;
        const size_t at = size_t(y) * kWidth + size_t(x);
        ASSERT_EQ(pixels[at], inView ? fullPicture[at] : kUntouched) << x << "," << y;
        uint32_t z = 0, expected = 0x5A5A5A5Au;
        std::memcpy(&z, &r.m_SoftDepthBytes[at * 4], 4);
        if (inView) std::memcpy(&expected, &fullDepth[at * 4], 4);
        ASSERT_EQ(z, expected) << x << "," << y;
      }
  }
}

TEST_F(RenderTest, AnEmptyPlaqueListLeavesTheDeviceUntouched) {
  CRender& r = Make(1);
  CCamera camera;
  CNodeList plaques;
  device.ClearCalls();
  r.DrawShadowPlaques(camera, plaques, 0);
  EXPECT_TRUE(device.Calls().empty());
}

// ---------------------------------------------------------------------------------------------
// The entity pass.

struct Drawn {
  const CMesh* mesh;
  std::vector<CLight*> lights;
  CColor firstLight;
};
std::vector<Drawn> g_drawn;
uint32_t RecordDraw(CMeshRender& r, CCamera&, const CMesh& mesh) {
  g_drawn.push_back({&mesh, r.lights, r.lights.empty() ? CColor{} : r.lights[0]->diffuse});
  return 0;
}
const CMeshDrawerTable kRecordingTable = [] {
  CMeshDrawerTable t;
  for (auto& d : t.drawers) d = RecordDraw;
  return t;
}();

// A box entity of three cube elements, the second named "_bound", in front of the camera.
class EntityPassTest : public RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    g_drawn.clear();
    SetupCamera(camera);
    for (int i = 0; i < 3; ++i) {
      meshes[i] = BuiltMesh(CubeText());
      meshes[i].materials = {&materials[i]};
    }
  }
  CEntite& Entity(float x, float z) {
    auto type = std::make_unique<CObjet>("box", 1 + int32_t(types.size()));
    CFrame spawn;
    auto e = std::make_unique<CEntite>(nullptr, "box", "objet", 5, type.get(), nullptr, 0, 0, spawn,
                                       100, 0.0f, 0.0f, 0.0f, -1, 1, 0, kGrey, kGrey);
    const char* names[3] = {"A", "_bound", "B"};
    type->m_SavedMaterials = std::make_unique<CNodeList[]>(3);
    for (int i = 0; i < 3; ++i) {
      CFrameElement& element =
          e->m_MeshSet.AddElement(names[i], nullptr, CVector(0, 0, 0), CQuaternion(), 1.0f);
      element.mesh = &meshes[i];
      type->m_Elements.push_back(&element);
      type->m_SavedMaterials[i].Insert(new CSavedMaterial("m", 0, 70 + i, CColor{}, 0.0f, 127));
      e->m_ElementMaterials.push_back({uint32_t(10 + i), CColor{}, 0.0f});
    }
    type->m_nElements = 3;
    e->m_MeshSet.SetPosition(RootFrame, CVector(x, 0, z));
    e->GetFrame()->SetPosition(RootFrame, CVector(x, 0, z));
    world.entities.push_back(e.get());
    types.push_back(std::move(type));
    entities.push_back(std::move(e));
    return *entities.back();
  }
  CRender& Pass(uint8_t perEntity = 0) {
    CRender& r = Make(0, nullptr, perEntity);
    r.m_MeshRender.drawersD3D = &kRecordingTable;
    return r;
  }
  void TearDown() override {
    render.reset();
    entities.clear();
    types.clear();
    RenderTest::TearDown();
  }

  ForcedCpuFeatures portable;
  CCamera camera;
  CMesh meshes[3];
  CMaterial materials[3];
  std::vector<std::unique_ptr<CObjet>> types;
  std::vector<std::unique_ptr<CEntite>> entities;
  CNodeList plaques;
};

TEST_F(EntityPassTest, NamesWithAnUnderscoreAreSkippedButAdvanceTheOverrideIndex) {
  CRender& r = Pass();
  CEntite& box = Entity(0, 10);
  box.SetAccessLink(1);
  r.RenderEntites(camera, 0, false, plaques);
  ASSERT_EQ(g_drawn.size(), 2u);
  EXPECT_EQ(g_drawn[0].mesh, &meshes[0]);
  EXPECT_EQ(g_drawn[1].mesh, &meshes[2]);
  // "B" is element 2: its override entry is the third.
  EXPECT_EQ(materials[0].flags, 10u);
  EXPECT_EQ(materials[1].flags, 0u);
  EXPECT_EQ(materials[2].flags, 12u);
  // Without an override the saved materials come back.
  box.ClearAccessLink();
  r.RenderEntites(camera, 0, false, plaques);
  EXPECT_EQ(materials[0].flags, 70u);
  EXPECT_EQ(materials[2].flags, 72u);
  // The pass is one scene, with the deferred faces flushed before its end.
  EXPECT_EQ(device.Scenes(), 2u);
  EXPECT_FALSE(device.InScene());
  EXPECT_EQ(r.m_DrawState.m_bDepthTest, 1);
}

// A type whose scene database had no mesh element (its element count is 0) is drawn empty, with
// a material override and as an effect alike; the entities after it are still drawn.
TEST_F(EntityPassTest, ATypeWithoutMeshElementsIsDrawnEmpty) {
  CRender& r = Pass();
  auto type = std::make_unique<CObjet>("empty", 99);
  CFrame spawn;
  auto empty = std::make_unique<CEntite>(nullptr, "empty", "objet", 6, type.get(), nullptr, 0, 0,
                                         spawn, 100, 0.0f, 0.0f, 0.0f, -1, 1, 0, kGrey, kGrey);
  empty->m_MeshSet.AddElement("root", nullptr, CVector(0, 0, 0), CQuaternion(), 1.0f);
  ASSERT_EQ(type->m_nElements, 0u);
  empty->SetAccessLink(1);
  world.entities.push_back(empty.get());
  world.effects.push_back(empty.get());
  CEntite& box = Entity(0, 10);
  world.effects.push_back(&box);
  r.RenderEntites(camera, 0, false, plaques);
  // The box twice (its "_bound" element only in the effect pass), nothing of the empty type.
  EXPECT_EQ(g_drawn.size(), 5u);
  EXPECT_FALSE(device.InScene());
  world.entities.clear();
  world.effects.clear();
}

// The pass's own device calls, around meshes drawn by drawers that call nothing: the default
// states in their order, then one scene; each entity's blended-depth byte reaches its meshes and
// the pass leaves the byte at 1.
std::vector<uint8_t> g_depthBytes;
uint32_t RecordDepthByte(CMeshRender& r, CCamera&, const CMesh&) {
  g_depthBytes.push_back(r.drawState ? r.drawState->m_bDepthTest : 0xFF);
  return 0;
}
TEST_F(EntityPassTest, ThePassSetsItsDefaultStatesThenDrawsInOneScene) {
  CMeshDrawerTable table;
  for (auto& d : table.drawers) d = RecordDepthByte;
  CRender& r = Pass();
  r.m_MeshRender.drawersD3D = &table;
  g_depthBytes.clear();
  Entity(0, 10).m_nBlendedDepth = 0;
  Entity(0, 20).m_nBlendedDepth = 1;
  device.ClearCalls();
  r.RenderEntites(camera, 0, false, plaques);
  using K = DeviceCall;
  const auto stage = [](uint32_t type, uint32_t value) {
    return Call{K::SetTextureStageState, 0, type, value};
  };
  const auto state = [](uint32_t type, uint32_t value) {
    return Call{K::SetRenderState, type, value, 0};
  };
  EXPECT_EQ(States(), (std::vector<Call>{stage(D3DTSS_ADDRESSU, D3DTADDRESS_WRAP),
                                         stage(D3DTSS_ADDRESSV, D3DTADDRESS_WRAP),
                                         state(D3DRENDERSTATE_ALPHABLENDENABLE, 0),
                                         stage(D3DTSS_COLORARG1, D3DTA_TEXTURE),
                                         stage(D3DTSS_COLORARG2, D3DTA_DIFFUSE),
                                         stage(D3DTSS_COLOROP, D3DTOP_SELECTARG2),
                                         stage(D3DTSS_ALPHAARG1, D3DTA_TEXTURE),
                                         stage(D3DTSS_ALPHAARG2, D3DTA_DIFFUSE),
                                         stage(D3DTSS_ALPHAOP, D3DTOP_SELECTARG2),
                                         state(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE),
                                         state(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE),
                                         {K::BeginScene, 0, 0, 0},
                                         {K::EndScene, 0, 0, 0}}));
  EXPECT_EQ(g_depthBytes, (std::vector<uint8_t>{0, 0, 1, 1}));
  EXPECT_EQ(r.m_DrawState.m_bDepthTest, 1);
}

TEST_F(EntityPassTest, PerEntityLampsFadeWithDistanceAndTheShadeMapLampReachesEveryEntity) {
  CGLight lamp, mapLamp;
  lamp.m_nFlags = CGLight::kDistanceFaded;
  lamp.m_nFadeInner = 100;
  lamp.m_nFadeOuter = 300;
  lamp.m_BaseColors[0] = CColor{1.0f, 1.0f, 1.0f, 1.0f};
  lamp.m_Light.frame.SetPosition(RootFrame, CVector(0, 0, 200));
  world.lamps = {&lamp};
  world.mapLight = &mapLamp;
  CRender& r = Pass(1);
  // 200, 100 and 50 from the lamp.
  Entity(0, 400).m_nLightColour = 0xff808080u;
  Entity(0, 300).m_nLightColour = 0xff404040u;
  Entity(0, 250).m_nLightColour = 0xff202020u;
  r.RenderEntites(camera, 0, false, plaques);
  // Two drawn elements per entity.
  ASSERT_EQ(g_drawn.size(), 6u);
  const std::vector<CLight*> faded = {&lamp.m_Light, &mapLamp.m_Light};
  const std::vector<CLight*> leftOut = {&mapLamp.m_Light};
  EXPECT_EQ(g_drawn[0].lights, faded);
  EXPECT_FLOAT_EQ(g_drawn[0].firstLight.r, 0.5f);
  EXPECT_EQ(g_drawn[2].lights, leftOut);  // exactly at the inner distance
  EXPECT_EQ(g_drawn[4].lights, faded);
  EXPECT_FLOAT_EQ(g_drawn[4].firstLight.r, 1.0f);
  // The shade-map lamp carries the entity's tint.
  EXPECT_NEAR(mapLamp.m_Light.diffuse.r, float(0x20) / 255.0f, 1e-6f);
}

// The attenuation keys are the framework's key codes, held as the keyboard device marks them (1
// in KeyState at the key's scan code once the DirectInput keyboard is open).
TEST_F(EntityPassTest, HeldNumpadKeysScaleTheSharedLampsAttenuation) {
  const struct {
    int keyCode;
    float linear, quadratic;  // from 4 and 8
  } cases[] = {
      {72, 2.0f, 8.0f},   // numpad 8
      {80, 8.0f, 8.0f},   // numpad 2
      {71, 4.0f, 4.0f},   // numpad 7
      {79, 4.0f, 16.0f},  // numpad 1
      {73, 4.0f, 8.0f},   // numpad 9: not a key of the pass
  };
  const int modeBefore = Vexagen::KeyCodeMode;
  Vexagen::SetKeyCodeMode(1);
  CGLight lamp;
  world.lamps = {&lamp};
  CRender& r = Pass();
  Entity(0, 10);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyCode);
    lamp.m_Light.range1 = 4.0f;
    lamp.m_Light.range2 = 8.0f;
    Vexagen::KeyState[Vexagen::ScanCodeTable[c.keyCode]] = 1;
    r.RenderEntites(camera, 0, false, plaques);
    Vexagen::KeyState[Vexagen::ScanCodeTable[c.keyCode]] = 0;
    EXPECT_EQ(lamp.m_Light.range1, c.linear);
    EXPECT_EQ(lamp.m_Light.range2, c.quadratic);
  }
  // Released, nothing changes.
  r.RenderEntites(camera, 0, false, plaques);
  EXPECT_EQ(lamp.m_Light.range1, 4.0f);
  Vexagen::SetKeyCodeMode(modeBefore);
}

TEST_F(EntityPassTest, PartialBlittingMarksVisibleEntitiesOnlyAndDrawsTheLetterP) {
  ScreenPixelFormat = CPixelFormat(PFID_R5G6B5);
  CWarpMan warps("WARPS\\", CPixelFormat(PFID_D16), false, false, nullptr, 800, 600, 0, 0, 0);
  CRender& r = Pass();
  r.SetWarpMan(&warps);
  CSpanBuffer& spans = warps.DirtySpans();
  CEntite& seen = Entity(0, 400);
  CEntite& away = Entity(5000, 400);
  seen.m_bCastsShadow = away.m_bCastsShadow = false;
  r.UpdateEntiteVisibility(away, camera);
  EXPECT_EQ(away.m_MeshSet.visible, 0);
  EXPECT_FALSE(away.m_bOnScreen);
  EXPECT_EQ(spans.dirty, 0);
  r.UpdateEntiteVisibility(seen, camera);
  EXPECT_EQ(seen.m_MeshSet.visible, 1);
  EXPECT_TRUE(seen.m_bOnScreen);
  EXPECT_LE(spans.topRow, 240);
  EXPECT_GE(spans.bottomRow, 240);

  std::vector<uint16_t> pixels(800 * 600, 0);
  CMemoryImage target;
  target.Attach(800, 600, ScreenPixelFormat, pixels.data());
  CGCamera node("C01", CVector(0, 0, 0), CQuaternion(), 0);
  r.m_bPartialBlit = true;
  r.Render(node, target, nullptr);
  // The letter lies in its 10 x 16 cell at (10, 82); nothing else is written.
  size_t lit = 0;
  for (uint32_t y = 0; y < 600; ++y)
    for (uint32_t x = 0; x < 800; ++x) {
      if (!pixels[y * 800 + x]) continue;
      ASSERT_TRUE(x >= 10 && x < 20 && y >= 82 && y < 98) << x << "," << y;
      EXPECT_EQ(pixels[y * 800 + x], 0xffff);
      ++lit;
    }
  EXPECT_GT(lit, 8u);
}

// ---------------------------------------------------------------------------------------------
// Shadow variants.

class RecordingRaster : public CMeshRasterState {
 public:
  using CMeshRasterState::CMeshRasterState;
  void DrawPolygon() override { polygons.emplace_back(Raster.vertices, Raster.vertexEnd); }
  void DrawTriangle() override { DrawPolygon(); }
  uint32_t RoutineFlags() const override { return 0; }
  std::vector<std::vector<RasterVertex>> polygons;
};

TEST(ShadowVariants, FacesAreCutAtTheNearPlaneAndProjectedByTheVariant) {
  RasterState state;
  RecordingRaster raster(state);
  CMeshRender r(16, 16, 0);
  r.raster = &raster;
  CCamera camera;
  camera.SetCenter(100.0f, 50.0f);
  camera.SetFocal(10.0f, 20.0f);
  camera.SetNear(1.0f);
  // Vertex 0 nearer than the near plane; 1 and 2 at depth 2; 3 to 5 a face wholly inside.
  const CVector4 view[6] = {{0, 0, 0.5f, 1}, {4, 0, 2, 1}, {0, 4, 2, 1},
                            {1, 1, 3, 1},    {2, 1, 3, 1}, {1, 2, 3, 1}};
  for (int i = 0; i < 6; ++i) {
    r.cameraPositions[i] = view[i];
    r.screenPositions[i] = {float(i), float(10 * i), 0.0f, 1.0f / view[i].z};
    r.vertexCodes[i] = i == 0 ? 0x10 : 0;
  }
  CMesh mesh;
  mesh.indices = {0, 1, 2, 3, 4, 5, 3, 4, 5};
  uint8_t faceFlags[3] = {0x10, 0, 0x40};
  r.currentFaceFlags = faceFlags;

  r.DrawShadow(camera, mesh, 0);
  ASSERT_EQ(raster.polygons.size(), 2u);
  const std::vector<RasterVertex>& cutFace = raster.polygons[0];
  ASSERT_EQ(cutFace.size(), 4u);
  // Edge 2 -> 0 meets z = 1 two thirds along, at (0, 4/3); edge 0 -> 1 a third along, at
  // (4/3, 0); then vertices 1 and 2.
  EXPECT_FLOAT_EQ(cutFace[0].x, 100.0f);
  EXPECT_FLOAT_EQ(cutFace[0].y, 50.0f + 20.0f * 4.0f / 3.0f);
  EXPECT_FLOAT_EQ(cutFace[0].rhw, 1.0f);
  EXPECT_FLOAT_EQ(cutFace[1].x, 100.0f + 10.0f * 4.0f / 3.0f);
  EXPECT_FLOAT_EQ(cutFace[1].y, 50.0f);
  EXPECT_FLOAT_EQ(cutFace[2].x, 1.0f);
  EXPECT_FLOAT_EQ(cutFace[3].x, 2.0f);
  EXPECT_FLOAT_EQ(cutFace[3].rhw, 0.5f);
  // The face inside keeps its screen vertices; the third face is skipped.
  ASSERT_EQ(raster.polygons[1].size(), 3u);
  EXPECT_FLOAT_EQ(raster.polygons[1][2].y, 50.0f);
  EXPECT_EQ(r.shadowFaces, 3u);
  EXPECT_EQ(r.shadowFacesDrawn, 2u);
  EXPECT_EQ(raster.ClipWord(), 0u);

  // A parallel camera projects a cut point without dividing by its depth (the plane moved so
  // that the two rules differ).
  raster.polygons.clear();
  camera.near = 0.25f;
  r.DrawShadow(camera, mesh, 0x200);
  ASSERT_EQ(raster.polygons.size(), 2u);
  const float t = (0.25f - 2.0f) / (0.5f - 2.0f);
  EXPECT_FLOAT_EQ(raster.polygons[0][0].y, 50.0f + 20.0f * (4.0f + t * (0.0f - 4.0f)));
  EXPECT_FLOAT_EQ(raster.polygons[0][0].rhw, 4.0f);

  // Bits 0x600 together have no variant.
  raster.polygons.clear();
  r.DrawShadow(camera, mesh, 0x600);
  EXPECT_TRUE(raster.polygons.empty());
}

}  // namespace
