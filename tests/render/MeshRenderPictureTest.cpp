// The translucent flush drawn by the reference device: what the player sees.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "../framework/DisplayFixture.h"
#include "geometry3d/Camera.h"
#include "platform/device3d/D3DStates.h"
#include "platform/device3d/ReferenceDevice.h"
#include "platform/display/Direct3D.h"
#include "render/D3DDrawState.h"
#include "render/MeshRender.h"
#include "render/PolyBuffer.h"
#include "world/Texture.h"

namespace {

using namespace platform;

struct Rgb {
  int r, g, b;
};

class MeshPictureTest : public DisplayTest {
 protected:
  static constexpr uint32_t kSize = 16;

  void SetUp() override {
    DisplayTest::SetUp();
    Choose();
    DDSurfaceDesc desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = kSize;
    desc.dwHeight = kSize;
    desc.ddpfPixelFormat = R5G6B5();
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    ASSERT_EQ(Vexagen::DDInterface->CreateSurface(desc, target), DD_OK);
    device = std::make_shared<ReferenceDevice>(target, std::vector<DDPixelFormat>{});
    // The states every pass starts from: no culling, stage 0 texture by diffuse, point
    // sampling.
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
    buffer.SetDevice(device.get());
    renderer.polyBuffer = &buffer;
    renderer.drawState = &state;
  }
  void TearDown() override {
    device.reset();
    target.reset();
    DisplayTest::TearDown();
  }

  // A texture of 2 x 2 texels in a format, one value per texel.
  void MakeTexture(CTexture& texture, uint32_t format, const uint16_t (&texels)[4]) {
    texture.surface.Initialize(2, 2, CPixelFormat(format), Vexagen::DDS_TEXTURE);
    ASSERT_NE(texture.surface.Texture(), nullptr);
    texture.surface.Lock(IMAGE_LOCK_WRITE, 0);
    for (int i = 0; i < 4; ++i)
      std::memcpy(texture.surface.PixelAddress(i % 2, i / 2), &texels[i], 2);
    texture.surface.UnlockAll();
  }
  void Flush() {
    ASSERT_EQ(device->BeginScene(), DD_OK);
    renderer.FlushAlphaD3D();
    ASSERT_EQ(device->EndScene(), DD_OK);
    EXPECT_TRUE(device->Faults().empty());
  }
  // The pixel's channels scaled to 0..255.
  Rgb At(uint32_t x, uint32_t y) const {
    const uint32_t p = target->PixelAt(x, y);
    return {int((p >> 11) & 31) * 255 / 31, int((p >> 5) & 63) * 255 / 63, int(p & 31) * 255 / 31};
  }
  // An axis-aligned rectangle of screen pixels as one deferred face.
  void Rectangle(float x0, float y0, float x1, float y1, float rhw, uint32_t diffuse,
                 const CMaterial* material) {
    DeferredFace face;
    face.attributeMask = DEFERRED_DIFFUSE | DEFERRED_UV0;
    face.vertexCount = 4;
    face.depthKey = rhw;
    face.material = material;
    face.firstVertex = uint32_t(renderer.deferredVertices.size());
    renderer.deferredFaces.push_back(face);
    const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    for (const auto& c : corners) {
      DeferredVertex v;
      v.x = c[0];
      v.y = c[1];
      v.z = 0.5f;
      v.rhw = rhw;
      v.diffuse = diffuse;
      renderer.deferredVertices.push_back(v);
    }
  }

  SurfacePtr target;
  std::shared_ptr<ReferenceDevice> device;
  CD3DPolyBuffer buffer;
  CD3DDrawState state;
  CMeshRender renderer{16, 16, 0};
};

TEST_F(MeshPictureTest, OverlappingTranslucentFacesAreBlendedFarthestFirst) {
  target->FillRect({0, 0, kSize, kSize}, 0);
  CTexture white;
  MakeTexture(white, PFID_R5G6B5, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
  CMaterial half, halfToo;
  half.texture = halfToo.texture = &white;
  half.diffuse = halfToo.diffuse = {1.0f, 1.0f, 1.0f, 0.5f};
  // The nearer red face is recorded first, the farther blue one second.
  Rectangle(0, 0, 12, 16, 0.5f, 0xFFFF0000, &half);
  Rectangle(4, 0, 16, 16, 0.25f, 0xFF0000FF, &halfToo);
  Flush();
  // Alpha 127 of 255: blue over black, then red over that.
  const double a = 127.0 / 255.0;
  const Rgb red = At(2, 8), blue = At(14, 8), both = At(8, 8);
  EXPECT_NEAR(red.r, 255 * a, 10);
  EXPECT_EQ(red.b, 0);
  EXPECT_NEAR(blue.b, 255 * a, 10);
  EXPECT_EQ(blue.r, 0);
  EXPECT_NEAR(both.r, 255 * a, 10);
  EXPECT_NEAR(both.b, 255 * a * (1 - a), 10);
  EXPECT_GT(both.r, both.b + 40);  // red drawn last, on top
}

TEST_F(MeshPictureTest, APlaqueWithAFourBitAlphaTextureShowsItsAlpha) {
  target->FillRect({0, 0, kSize, kSize}, 0xFFFF);
  // Black texels: opaque on the left, clear on the right.
  CTexture shadow;
  MakeTexture(shadow, PFID_A4R4G4B4, {0xF000, 0x0000, 0xF000, 0x0000});
  CMaterial material;
  material.texture = &shadow;
  material.diffuse = {0.5f, 0.5f, 0.5f, 0.5f};  // the plaque's grey
  // A quad at depth 100 covering the screen, built corner by corner.
  CCamera camera;
  camera.SetProjection(CCamera::kDefaultFov, kSize, kSize, 1, 1);
  camera.SetCenter(8.0f, 8.0f);
  camera.SetViewport(0, kSize - 1, kSize - 1, 0);
  renderer.quadCamera = &camera;
  renderer.quadMaterial = &material;
  renderer.quadTransform.translation = {0.0f, 0.0f, 100.0f};
  DeferredFace face;
  face.attributeMask = 15;
  face.material = &material;
  renderer.deferredFaces.push_back(face);
  const float screen[4][2] = {{0, 0}, {0, 16}, {16, 16}, {16, 0}};
  const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
  for (int i = 0; i < 4; ++i) {
    renderer.cornerTemplate.u0 = uv[i][0];
    renderer.cornerTemplate.v0 = uv[i][1];
    renderer.AddQuadCorner({(screen[i][0] - 8.0f) * 100.0f / camera.focalX,
                            (screen[i][1] - 8.0f) * 100.0f / camera.focalY, 0.0f});
  }
  ASSERT_EQ(renderer.deferredFaces.back().vertexCount, 4u);
  renderer.deferredFaces.back().depthKey /= 4.0f;
  Flush();
  // Left: black at the plaque's alpha (127 of 255) over white; right: untouched.
  const Rgb left = At(3, 8), right = At(12, 8);
  EXPECT_NEAR(left.r, 255 - 127, 10);
  EXPECT_NEAR(left.g, 255 - 127, 10);
  EXPECT_EQ(right.r, 255);
  EXPECT_EQ(right.g, 255);
  EXPECT_EQ(right.b, 255);
}

}  // namespace
