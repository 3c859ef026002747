// Projected shadows on the 3D device: a box on a floor, lit from above and to one side, casts its
// silhouette into the square shadow surface where the floor lies in its shadow, in the grey of
// its opacity and the module's level; the outline marks the screen at the view's scale; the
// multiply pass leaves the surface white again. In software mode the same shadows fall back to
// blob plaques.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "../framework/DisplayFixture.h"
#include "../geometry3d/PipelineTestUtil.h"
#include "geometry3d/ShadowProjector.h"
#include "image/Pixel16.h"
#include "platform/device3d/D3DStates.h"
#include "platform/device3d/ReferenceDevice.h"
#include "raster/RasterContext.h"
#include "render/Display.h"
#include "render/Render.h"
#include "render/WarpMan.h"
#include "world/Entity.h"
#include "world/GLight.h"
#include "world/Objet.h"

namespace {

using namespace platform;

constexpr int32_t kShadowSize = 256;
const int32_t kGrey[3] = {64, 64, 64};

// Whether the span buffer marks the pixel's cell.
bool Marked(const CSpanBuffer& spans, int32_t x, int32_t y) {
  if (y < 0 || y >= int32_t(spans.rows.size()) || x < 0 || x > spans.lastColumn) return false;
  return (spans.rows[size_t(y)] >> (63 - uint32_t(x) / spans.cellSize)) & 1;
}

// One box entity, the light of the projected shadows and a level of 50 %.
class LitWorld : public IRenderWorld {
 public:
  CEntite* GetFirstEntite(int32_t) override {
    given = false;
    return GetNextEntite(0);
  }
  CEntite* GetNextEntite(int32_t) override {
    if (given || !entity) return nullptr;
    given = true;
    return entity;
  }
  bool ShadowFrame(int32_t, CFrame& frame) override { return ShadowLightFrame(0, frame); }
  bool ShadowLightFrame(int32_t, CFrame& frame) override {
    frame.SetPosition(RootFrame, light);
    return true;
  }
  int32_t ModuleShadowLevel(int32_t) override { return 50; }
  bool Shaded(const CVector&, int32_t) override { return false; }
  CGLight* GetAmbientLight(int32_t) override { return nullptr; }
  CGLight* GetFirstLight(int32_t) override { return nullptr; }
  CGLight* GetNextLight(int32_t) override { return nullptr; }
  CGLight* GetFirstMapLight(int32_t) override { return nullptr; }
  CGLight* GetNextMapLight(int32_t) override { return nullptr; }
  bool ShadeMap(int32_t) override { return false; }
  const char* TextureFolder() override { return ""; }
  CEntite* entity = nullptr;
  bool given = false;
  CVector light{400, -1000, 400};
};

class ProjectedShadowTest : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    Choose();
    ResetDisplayGlobals();
    SoftwareRendering = false;
    ScreenPixelFormat = CPixelFormat(PFID_R5G6B5);
    mesh = BuiltMesh(CubeText());
    mesh.materials = {&material};
    type = std::make_unique<CObjet>("box", 1);
    CFrame spawn;
    spawn.SetPosition(RootFrame, CVector(0, 0, 400));
    box = std::make_unique<CEntite>(nullptr, "box", "objet", 5, type.get(), nullptr, 0, 0, spawn,
                                    100, 0.0f, 0.0f, 0.0f, -1, 1, 0, kGrey, kGrey);
    // A box of side 100 standing on the floor (y grows downward).
    box->m_MeshSet.AddElement("B", nullptr, CVector(0, -50, 0), CQuaternion(), 50.0f).mesh = &mesh;
    box->m_MeshSet.SetPosition(RootFrame, CVector(0, 0, 400));
    box->GetFrame()->SetPosition(RootFrame, CVector(0, 0, 400));
    box->m_fShadeFactor = 0.4f;
    world.entity = box.get();
  }
  void TearDown() override {
    render.reset();
    warps.reset();
    box.reset();
    type.reset();
    ResetDisplayGlobals();
    DisplayTest::TearDown();
  }
  CRender& Make(int32_t width, int32_t height) {
    ScreenWidth = width;
    ScreenHeight = height;
    warps = std::make_unique<CWarpMan>("WARPS\\", CPixelFormat(PFID_D16), false, false, nullptr,
                                       width, height, kShadowSize, kShadowSize, 2);
    render = std::make_unique<CRender>(nullptr, nullptr, 2, kShadowSize, kShadowSize, 0, &world);
    render->SetDevice(&device);
    render->SetWarpMan(warps.get());
    render->m_RasterState.SetCpuClass(0);
    return *render;
  }
  // The frame camera above and before the box, looking down at it, and the shadow and depth
  // cameras placed as the frame places them.
  CCamera Place(CRender& r) {
    CCamera camera;
    camera.SetWidth(ScreenWidth);
    camera.SetHeight(ScreenHeight);
    camera.SetCenter(float(ScreenWidth / 2), float(ScreenHeight / 2));
    camera.SetViewport(0, ScreenHeight - 1, ScreenWidth - 1, 0);
    camera.SetNear(10.0f);
    camera.SetFar(5000.0f);
    camera.frame.SetPosition(RootFrame, CVector(0, -300, 0));
    camera.frame.SetRotation(RootFrame, CQuaternion(CVector(1, 0, 0), -0.6435f));
    r.m_ShadowCamera.frame.SetPosition(RootFrame, world.light);
    r.m_DepthCamera.frame.SetPosition(RootFrame, CVector(0, -300, 0));
    r.m_DepthCamera.frame.SetRotation(RootFrame, CQuaternion(CVector(1, 0, 0), -0.6435f));
    r.m_DepthCamera.SetProjection(camera.fov, -1, 0, 0, 0);
    r.m_DepthCamera.SetNear(camera.near);
    r.m_DepthCamera.SetFar(camera.far);
    return camera;
  }
  // The shadow depth image holds the floor y = 0 as the depth camera sees it.
  void FloorDepth(CRender& r) {
    CCamera& d = r.m_DepthCamera;
    CVector position;
    CQuaternion rotation;
    d.frame.GetPosition(position, RootFrame);
    d.frame.GetRotation(rotation, RootFrame);
    CImageLockScope lock(r.m_ShadowDepth, IMAGE_LOCK_WRITE);
    for (int32_t y = 0; y < kShadowSize; ++y)
      for (int32_t x = 0; x < kShadowSize; ++x) {
        CVector view, ray;
        d.Unproject(view, CVector{float(x), float(y), 1.0f / d.far});
        CQuaternion::Rotate(ray, rotation, view);
        uint32_t z = 0;
        if (ray.y > 0.0f) {
          const float s = -position.y / ray.y;
          if (s <= 1.0f) z = uint32_t(2147483648.0 / double(s * view.z));
        }
        std::memcpy(r.m_ShadowDepth.PixelAddress(uint32_t(x), uint32_t(y)), &z, 4);
      }
  }
  // The shadow surface's pixels, their colour bits (the multiply pass reads no alpha).
  std::vector<uint16_t> Surface(CRender& r) {
    std::vector<uint16_t> out;
    CImageLockScope lock(r.m_ShadowSurface, IMAGE_LOCK_READ);
    for (uint32_t y = 0; y < r.m_ShadowSurface.Height(); ++y)
      for (uint32_t x = 0; x < r.m_ShadowSurface.Width(); ++x) {
        uint16_t p;
        std::memcpy(&p, r.m_ShadowSurface.PixelAddress(x, y), 2);
        out.push_back(p & 0x0fff);
      }
    return out;
  }

  RecordingDevice device{nullptr, {}};
  ForcedCpuFeatures portable;
  LitWorld world;
  CMaterial material;
  CMesh mesh;
  std::unique_ptr<CObjet> type;
  std::unique_ptr<CEntite> box;
  std::unique_ptr<CWarpMan> warps;
  std::unique_ptr<CRender> render;
  CNodeList plaques;
};

TEST_F(ProjectedShadowTest, TheBoxShadowsTheFloorInItsGreyInsideItsOutline) {
  CRender& r = Make(800, 600);
  ASSERT_TRUE(r.m_ShadowSurface.Surface());
  ASSERT_TRUE(r.m_ShadowDepth.Pixels());
  CCamera camera = Place(r);
  r.PrepareEntites(camera, 0, true, plaques);
  EXPECT_EQ(plaques.GetCount(), 0);  // no blob plaque with projected shadows
  ASSERT_NE(box->m_pShadowOutline, nullptr);
  const std::vector<CPoint> outline = box->m_pShadowOutline->outline;
  ASSERT_GE(outline.size(), 3u);
  // The light is back where the frame put it: every entity fits the camera from the light.
  CVector light;
  r.m_ShadowCamera.frame.GetPosition(light, RootFrame);
  EXPECT_EQ(light, world.light);

  FloorDepth(r);
  r.DrawEntiteShadowDepth(*box);
  r.DrawProjectedShadows(0);
  r.m_ShadowCamera.frame.GetPosition(light, RootFrame);
  EXPECT_EQ(light, world.light);

  // Opacity 0.4 at level 50: grey 153, 9 in each of the surface's 4-bit channels.
  const std::vector<uint16_t> surface = Surface(r);
  int32_t left = kShadowSize, right = -1, top = kShadowSize, bottom = -1;
  for (const CPoint& p : outline) {
    left = std::min(left, p.x), right = std::max(right, p.x);
    top = std::min(top, p.y), bottom = std::max(bottom, p.y);
  }
  size_t shadowed = 0;
  for (int32_t y = 0; y < kShadowSize; ++y)
    for (int32_t x = 0; x < kShadowSize; ++x) {
      const uint16_t p = surface[size_t(y) * kShadowSize + x];
      if (p == 0xfff) continue;
      ASSERT_EQ(p, 0x999) << x << "," << y;
      ASSERT_TRUE(x >= left && x <= right && y >= top && y <= bottom) << x << "," << y;
      ++shadowed;
    }
  EXPECT_GT(shadowed, 50u);

  // The multiply pass draws the surface over the screen and whitens it for the next frame.
  device.ClearCalls();
  r.RenderEntites(camera, 0, false, plaques);
  EXPECT_EQ(Surface(r), surface);  // shadows not wanted: the surface is left as it is
}

TEST_F(ProjectedShadowTest, AnEntityThatLeftTheViewCastsNoShadow) {
  CRender& r = Make(800, 600);
  CCamera camera = Place(r);
  r.PrepareEntites(camera, 0, true, plaques);
  ASSERT_NE(box->m_pShadowOutline, nullptr);
  ASSERT_FALSE(box->m_pShadowOutline->outline.empty());
  // Behind the camera next frame: its old outline is not drawn again.
  box->m_MeshSet.SetPosition(RootFrame, CVector(0, 0, -400));
  box->GetFrame()->SetPosition(RootFrame, CVector(0, 0, -400));
  box->ResetFrameCache();
  r.PrepareEntites(camera, 0, true, plaques);
  EXPECT_TRUE(box->m_pShadowOutline->outline.empty());
  FloorDepth(r);
  r.DrawEntiteShadowDepth(*box);
  r.DrawProjectedShadows(0);
  for (uint16_t p : Surface(r)) ASSERT_EQ(p, 0xfff);
}

TEST_F(ProjectedShadowTest, AFrameMultipliesTheShadowsAndLeavesTheSurfaceWhite) {
  CRender& r = Make(800, 600);
  CCamera camera = Place(r);
  r.PrepareEntites(camera, 0, true, plaques);
  FloorDepth(r);
  device.ClearCalls();
  r.RenderEntites(camera, 0, true, plaques);
  for (uint16_t p : Surface(r)) ASSERT_EQ(p, 0xfff);
  const auto& states = device.RenderStates();
  EXPECT_EQ(states.at(D3DRENDERSTATE_SRCBLEND), uint32_t(D3DBLEND_ZERO));
  EXPECT_EQ(states.at(D3DRENDERSTATE_DESTBLEND), uint32_t(D3DBLEND_SRCCOLOR));
  size_t fans = 0;
  for (const DeviceCall& c : device.Calls()) fans += c.kind == DeviceCall::DrawPrimitive;
  EXPECT_GE(fans, 1u);
}

// The multiply pass filters the surface linearly over the whole screen: a shadow on the surface's
// bottom rows darkens the screen's bottom and nothing at its top (the first rows are never
// blended with the last), and the pass leaves the entity pass's WRAP addressing behind it.
TEST_F(ProjectedShadowTest, AShadowOnTheBottomEdgeLeavesTheTopRowsAlone) {
  DDSurfaceDesc desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc.dwWidth = 800;
  desc.dwHeight = 600;
  desc.ddpfPixelFormat = R5G6B5();
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
  SurfacePtr screen;
  ASSERT_EQ(Vexagen::DDInterface->CreateSurface(desc, screen), DD_OK);
  ReferenceDevice reference(screen, {});
  reference.Clear({{0, 0, 800, 600}}, D3DCLEAR_TARGET, 0xffffffffu, 1.0f, 0);
  CRender& r = Make(800, 600);
  r.SetDevice(&reference);
  CCamera camera = Place(r);
  // The box behind the camera casts nothing; the surface's two bottom rows are black.
  box->m_MeshSet.SetPosition(RootFrame, CVector(0, 0, -400));
  box->GetFrame()->SetPosition(RootFrame, CVector(0, 0, -400));
  box->ResetFrameCache();
  r.PrepareEntites(camera, 0, true, plaques);
  FloorDepth(r);
  {
    CImageLockScope lock(r.m_ShadowSurface, IMAGE_LOCK_WRITE);
    for (uint32_t y = kShadowSize - 2; y < uint32_t(kShadowSize); ++y)
      for (uint32_t x = 0; x < uint32_t(kShadowSize); ++x) {
        const uint16_t black = 0xf000;
        std::memcpy(r.m_ShadowSurface.PixelAddress(x, y), &black, 2);
      }
  }
  r.RenderEntites(camera, 0, true, plaques);
  EXPECT_TRUE(reference.Faults().empty());
  for (uint32_t y : {0u, 1u, 2u})
    for (uint32_t x = 0; x < 800; x += 13) ASSERT_EQ(screen->PixelAt(x, y), 0xffffu) << x << "," << y;
  for (uint32_t x = 0; x < 800; x += 13) ASSERT_LT(screen->PixelAt(x, 599), 0x8000u) << x;
  uint32_t u = 0, v = 0;
  reference.GetTextureStageState(0, D3DTSS_ADDRESSU, u);
  reference.GetTextureStageState(0, D3DTSS_ADDRESSV, v);
  EXPECT_EQ(u, uint32_t(D3DTADDRESS_WRAP));
  EXPECT_EQ(v, uint32_t(D3DTADDRESS_WRAP));
}

TEST_F(ProjectedShadowTest, OutlinesMarkTheScreenAtTheViewsScale) {
  // The same shadow marks the same part of the view whatever the display's size.
  for (const auto& [width, height] : {std::pair{800, 600}, std::pair{640, 480}}) {
    SCOPED_TRACE(width);
    CRender& r = Make(width, height);
    CCamera camera = Place(r);
    warps->DirtySpans().Clear();
    r.PrepareEntites(camera, 0, true, plaques);
    ASSERT_NE(box->m_pShadowOutline, nullptr);
    const std::vector<CPoint>& outline = box->m_pShadowOutline->outline;
    ASSERT_GE(outline.size(), 3u);
    int32_t cx = 0, cy = 0;
    int32_t right = 0, bottom = 0;
    for (const CPoint& p : outline) {
      cx += p.x, cy += p.y;
      right = std::max(right, p.x), bottom = std::max(bottom, p.y);
    }
    cx /= int32_t(outline.size()), cy /= int32_t(outline.size());
    const CSpanBuffer& dirty = warps->DirtySpans();
    const CPoint centre = CRender::ScaleOutlinePoint({cx, cy}, kShadowSize, width, height);
    EXPECT_TRUE(Marked(dirty, centre.x, centre.y)) << centre.x << "," << centre.y;
    // Nothing is marked past the outline's scaled extent.
    const CPoint corner = CRender::ScaleOutlinePoint({right, bottom}, kShadowSize, width, height);
    for (int32_t y = corner.y + 2; y < height; y += 7)
      for (int32_t x = 0; x < width; x += 7) ASSERT_FALSE(Marked(dirty, x, y)) << x << "," << y;
    render.reset();
    box->m_pShadowOutline.reset();
  }
}

TEST_F(ProjectedShadowTest, InSoftwareModeProjectedShadowsFallBackToBlobPlaques) {
  SoftwareRendering = true;
  ScreenWidth = 800;
  ScreenHeight = 600;
  render = std::make_unique<CRender>(nullptr, nullptr, 2, kShadowSize, kShadowSize, 0, &world);
  render->SetDevice(&device);
  CCamera camera = Place(*render);
  render->PrepareEntites(camera, 0, true, plaques);
  EXPECT_EQ(plaques.GetCount(), 1);
  EXPECT_EQ(box->m_pShadowOutline, nullptr);
  EXPECT_EQ(render->FrameShadowType(), 1);
  plaques.DeleteAll();
}

}  // namespace
