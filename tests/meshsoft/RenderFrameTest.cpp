// A whole frame of the scene renderer in software mode: a textured box over a background whose
// depth holds a near wall on its left half, drawn by the software drawers and hidden exactly
// where the wall is nearer, with no 3D device touched; on a screen larger than the background,
// drawn beyond it too.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../geometry3d/PipelineTestUtil.h"
#include "../render/WarpFiles.h"
#include "DiskFixture.h"
#include "TestSupport.h"
#include "image/Pixel16.h"
#include "meshsoft/MeshSoft.h"
#include "platform/display/Direct3D.h"
#include "raster/RasterContext.h"
#include "render/Display.h"
#include "render/Render.h"
#include "render/WarpMan.h"
#include "world/Entity.h"
#include "world/GCamera.h"
#include "world/GLight.h"
#include "world/Objet.h"

namespace {

constexpr uint32_t kWidth = 64, kHeight = 48;
const int32_t kGrey[3] = {64, 64, 64};

class OneEntityWorld : public IRenderWorld {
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
  bool ShadowFrame(int32_t, CFrame&) override { return false; }
  bool ShadowLightFrame(int32_t, CFrame&) override { return false; }
  int32_t ModuleShadowLevel(int32_t) override { return 50; }
  bool Shaded(const CVector&, int32_t) override { return false; }
  CGLight* GetAmbientLight(int32_t) override { return nullptr; }
  CGLight* GetFirstLight(int32_t) override { return nullptr; }
  CGLight* GetNextLight(int32_t) override { return nullptr; }
  CGLight* GetFirstMapLight(int32_t) override { return nullptr; }
  CGLight* GetNextMapLight(int32_t) override { return nullptr; }
  bool ShadeMap(int32_t) override { return false; }
  const char* TextureFolder() override { return "TEXTURES\\"; }
  CEntite* entity = nullptr;
  bool given = false;
};

class RenderFrameTest : public DiskFixture {
 protected:
  void SetUp() override {
    DiskFixture::SetUp();
    ResetDisplayGlobals();
    ResetRasterContext();
    ScreenWidth = int32_t(kWidth);
    ScreenHeight = int32_t(kHeight);
    ScreenPixelFormat = CPixelFormat(PFID_R5G6B5);
    SoftwareRendering = true;
    meshsoft::RegisterSoftDrawers();
    Background("NEAR", kWidth, kHeight);
    Background("FAR", kWidth, kHeight);
    Make(kWidth, kHeight);

    // A red box of half side 50 at depth 400, across the middle of the screen.
    texture.image.Create(4, 4, CPixelFormat(PFID_R5G6B5), 0, 1);
    texture.image.Lock(IMAGE_LOCK_WRITE, 0);
    for (uint32_t i = 0; i < 16; ++i) std::memcpy(texture.image.Pixels() + 2 * i, &kRed, 2);
    texture.image.UnlockAll();
    material.diffuse = {1, 1, 1, 1};
    material.texture = &texture;
    mesh = BuiltMesh(CubeText());
    mesh.materials = {&material};
    type = std::make_unique<CObjet>("box", 1);
    CFrame spawn;
    box = std::make_unique<CEntite>(nullptr, "box", "objet", 5, type.get(), nullptr, 0, 0, spawn,
                                    100, 0.0f, 0.0f, 0.0f, -1, 1, 0, kGrey, kGrey);
    box->m_bCastsShadow = false;
    box->m_MeshSet.AddElement("B", nullptr, CVector(0, 0, 400), CQuaternion(), 50.0f).mesh = &mesh;
  }
  void TearDown() override {
    render.reset();
    warps.reset();
    box.reset();
    type.reset();
    ResetDisplayGlobals();
    ResetRasterContext();
    DiskFixture::TearDown();
  }
  // The named background's files: "NEAR" holds a wall on its left half at depth 200, the rest
  // (and every other background) lies far away at 5000.
  void Background(const std::string& name, uint32_t width, uint32_t height) {
    zbf3tool::DepthImage depth = warpfiles::Depth(width, height, {0, 0, 0}, {0, 0, 1}, 60.0f);
    for (uint32_t y = 0; y < height; ++y)
      for (uint32_t x = 0; x < width; ++x)
        depth.pixels[y * width + x] =
            name == "NEAR" && x < width / 2 ? 1.0f / 200.0f : 1.0f / 5000.0f;
    Install("WARPS/" + name + ".zbf3", warpfiles::Str(warpfiles::Zbf3(depth)));
    Install("WARPS/" + name + ".tgp", warpfiles::Str(warpfiles::Tgp(width, height)));
  }
  // The background manager (its backgrounds kWidth x kHeight unless given) and the renderer of
  // a screen of the given size.
  void Make(uint32_t width, uint32_t height, uint32_t backWidth = kWidth,
            uint32_t backHeight = kHeight) {
    render.reset();
    ScreenWidth = int32_t(width);
    ScreenHeight = int32_t(height);
    warps = std::make_unique<CWarpMan>("WARPS\\", CPixelFormat(PFID_D16), false, false, nullptr,
                                       int32_t(backWidth), int32_t(backHeight), 0, 0, 0);
    render = std::make_unique<CRender>(warps.get(), nullptr, 0, 256, 256, 0, &world);
    render->SetDevice(&device);
    render->m_RasterState.SetCpuClass(0);
  }
  // One frame of the screen over the named background, with or without the box.
  std::vector<uint16_t> Frame(const char* background, bool withBox) {
    CGCamera camera("C01", CVector(0, 0, 0), CQuaternion(), 0);
    EXPECT_TRUE(warps->SetWarp(background, camera.m_Camera));
    world.entity = withBox ? box.get() : nullptr;
    const auto width = uint32_t(ScreenWidth), height = uint32_t(ScreenHeight);
    std::vector<uint16_t> pixels(size_t(width) * height, 0);
    CMemoryImage target;
    target.Attach(width, height, ScreenPixelFormat, pixels.data());
    render->Render(camera, target, nullptr);
    return pixels;
  }

  static constexpr uint16_t kRed = 0xF800;
  testsupport::QuietPlatform quiet;
  ForcedCpuFeatures portable;
  OneEntityWorld world;
  platform::RecordingDevice device{nullptr, {}};
  std::unique_ptr<CWarpMan> warps;
  std::unique_ptr<CRender> render;
  CTexture texture;
  CMaterial material;
  CMesh mesh;
  std::unique_ptr<CObjet> type;
  std::unique_ptr<CEntite> box;
};

TEST_F(RenderFrameTest, TheBoxIsHiddenExactlyWhereTheWallIsNearer) {
  const std::vector<uint16_t> background = Frame("NEAR", false);
  const std::vector<uint16_t> alone = Frame("FAR", true);
  const std::vector<uint16_t> frame = Frame("NEAR", true);
  EXPECT_EQ(Frame("FAR", false), background);  // the same picture behind both depths
  size_t boxPixels = 0, shown = 0;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const size_t i = y * kWidth + x;
      if (alone[i] == background[i]) {
        ASSERT_EQ(frame[i], background[i]) << x << "," << y;
        continue;
      }
      ++boxPixels;
      if (x < kWidth / 2) {
        ASSERT_EQ(frame[i], background[i]) << x << "," << y;
      } else {
        ASSERT_EQ(frame[i], alone[i]) << x << "," << y;
        ++shown;
      }
    }
  // The box stands across the wall's edge: part of it hidden, part shown.
  EXPECT_GT(shown, 20u);
  EXPECT_GT(boxPixels, shown + 20u);
  EXPECT_TRUE(device.Calls().empty());
}

// A screen larger than the backgrounds (as 1024 x 768 over 800 x 600): the box stands across the
// background's bottom-right corner and is drawn whole, beyond the background too, over the black
// there: as over a background as large as the screen and far everywhere, as on the 3D device,
// whose z-buffer holds the farthest depth beyond the background.
TEST_F(RenderFrameTest, AFigureBeyondTheBackgroundIsDrawnWholeOverTheFarDepth) {
  constexpr uint32_t kScreenWidth = kWidth * 3 / 2, kScreenHeight = kHeight * 3 / 2;
  Background("WIDE", kScreenWidth, kScreenHeight);
  box->m_MeshSet.elements[0]->frame.SetPosition(RootFrame, CVector(70, 50, 400));
  Make(kScreenWidth, kScreenHeight, kScreenWidth, kScreenHeight);
  const std::vector<uint16_t> wideBackground = Frame("WIDE", false);
  const std::vector<uint16_t> wide = Frame("WIDE", true);
  Make(kScreenWidth, kScreenHeight);
  const std::vector<uint16_t> background = Frame("FAR", false);
  const std::vector<uint16_t> frame = Frame("FAR", true);
  size_t inside = 0, beyond = 0;
  for (uint32_t y = 0; y < kScreenHeight; ++y)
    for (uint32_t x = 0; x < kScreenWidth; ++x) {
      const size_t i = size_t(y) * kScreenWidth + x;
      const bool outside = x >= kWidth || y >= kHeight;
      if (outside) ASSERT_EQ(background[i], 0) << x << "," << y;
      const bool drawn = wide[i] != wideBackground[i];
      ASSERT_EQ(frame[i] != background[i], drawn) << x << "," << y;
      if (!drawn) continue;
      ASSERT_EQ(frame[i], wide[i]) << x << "," << y;
      ++(outside ? beyond : inside);
    }
  EXPECT_GT(inside, 20u);
  EXPECT_GT(beyond, 20u);
}

TEST_F(RenderFrameTest, AlphaRectanglesChangeOnlyTheirAreaAndNoDeviceIsCalled) {
  const std::vector<uint16_t> background = Frame("FAR", false);
  render->AddAlphaRect(1, CRect(4, 4, 19, 11), 128);
  const std::vector<uint16_t> frame = Frame("FAR", false);
  size_t changed = 0;
  for (uint32_t y = 0; y < kHeight; ++y)
    for (uint32_t x = 0; x < kWidth; ++x) {
      const size_t i = y * kWidth + x;
      const bool inside = x >= 4 && x <= 19 && y >= 4 && y <= 11;
      if (!inside) ASSERT_EQ(frame[i], background[i]) << x << "," << y;
      changed += frame[i] != background[i];
    }
  EXPECT_GT(changed, 16u * 8u / 2);
  EXPECT_TRUE(device.Calls().empty());
}

}  // namespace
