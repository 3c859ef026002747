// What the Direct3D mesh drawers put on the screen, drawn by the reference device.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../framework/DisplayFixture.h"
#include "geometry3d/Camera.h"
#include "geometry3d/Material.h"
#include "geometry3d/Mesh.h"
#include "image/PixelFormat.h"
#include "meshd3d/MeshD3D.h"
#include "platform/device3d/D3DStates.h"
#include "platform/device3d/ReferenceDevice.h"
#include "platform/display/Direct3D.h"
#include "render/D3DDrawState.h"
#include "render/MeshRender.h"
#include "render/PolyBuffer.h"
#include "world/Texture.h"

namespace {

using namespace platform;
using namespace meshd3d;

struct Rgb {
  int r, g, b;
};

// A quad of four camera-space corners, faces (0, 1, 2) and (0, 2, 3), projected by the camera
// into a 64 x 48 target of the reference device.
class MeshD3DPictureTest : public DisplayTest {
 protected:
  static constexpr uint32_t kWidth = 64, kHeight = 48;

  void SetUp() override {
    DisplayTest::SetUp();
    Choose();
    DDSurfaceDesc desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    desc.dwWidth = kWidth;
    desc.dwHeight = kHeight;
    desc.ddpfPixelFormat = R5G6B5();
    desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE;
    ASSERT_EQ(Vexagen::DDInterface->CreateSurface(desc, target), DD_OK);
    device = std::make_shared<ReferenceDevice>(target, std::vector<DDPixelFormat>{});
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    buffer.SetDevice(device.get());
    renderer.polyBuffer = &buffer;
    renderer.drawState = &state;
    state.m_nDepthMode = 1;
    state.m_bModulate = 1;
    camera.near = 1.0f;
    camera.far = 100.0f;
    camera.depthScale = 100.0f / 99.0f;
    camera.depthOffset = 100.0f / 99.0f;
    camera.focalX = camera.focalY = 40.0f;
    camera.centreX = 32.0f;
    camera.centreY = 24.0f;
    mesh.indices = {0, 1, 2, 0, 2, 3};
    mesh.cornerNormalIndices = mesh.indices;
    mesh.materialFaceCounts = {2};
    mesh.faceCount = 2;
    for (int k = 0; k < 6; ++k) renderer.stageCoords[0][k] = {0.25f, 0.25f};
    renderer.stageResults[0] = renderer.stageCoords[0].data();
    renderer.currentFaceFlags = renderer.faceFlags.data();
    target->FillRect({0, 0, kWidth, kHeight}, 0);
  }
  void TearDown() override {
    device.reset();
    target.reset();
    DisplayTest::TearDown();
  }

  // Places the quad's corners in camera space, projected as the pipeline does, with their clip
  // codes and the faces' flag bytes.
  void Quad(const CVector4 (&corners)[4]) {
    for (int i = 0; i < 4; ++i) {
      const CVector4& c = corners[i];
      const float w = 1.0f / c.z;
      renderer.cameraPositions[i] = {c.x, c.y, c.z, 1.0f};
      renderer.screenPositions[i] = {camera.centreX + c.x * camera.focalX * w,
                                     camera.centreY + c.y * camera.focalY * w,
                                     camera.depthScale - camera.depthOffset * w, w};
      renderer.vertexCodes[i] = c.z < camera.near ? 0x10 : c.z > camera.far ? 0x20 : 0;
    }
    for (int f = 0; f < 2; ++f) {
      uint8_t flags = 0;
      for (int k = 0; k < 3; ++k) flags |= renderer.vertexCodes[mesh.indices[3 * f + k]];
      renderer.faceFlags[f] = flags;
    }
  }
  void MakeTexture(CTexture& texture, uint16_t texel) {
    texture.surface.Initialize(2, 2, CPixelFormat(PFID_R5G6B5), Vexagen::DDS_TEXTURE);
    ASSERT_NE(texture.surface.Texture(), nullptr);
    texture.surface.Lock(IMAGE_LOCK_WRITE, 0);
    for (int i = 0; i < 4; ++i) std::memcpy(texture.surface.PixelAddress(i % 2, i / 2), &texel, 2);
    texture.surface.UnlockAll();
  }
  void Draw(const CMaterial* material, uint32_t mask) {
    renderer.materials = {material};
    renderer.currentFaceFlags = renderer.faceFlags.data();
    ASSERT_EQ(device->BeginScene(), DD_OK);
    DrawMeshD3DVariant(renderer, camera, mesh, mask);
    ASSERT_EQ(device->EndScene(), DD_OK);
    EXPECT_TRUE(device->Faults().empty());
  }
  Rgb At(uint32_t x, uint32_t y) const {
    const uint32_t p = target->PixelAt(x, y);
    return {int((p >> 11) & 31) * 255 / 31, int((p >> 5) & 63) * 255 / 63, int(p & 31) * 255 / 31};
  }

  SurfacePtr target;
  std::shared_ptr<ReferenceDevice> device;
  CD3DPolyBuffer buffer;
  CD3DDrawState state;
  CMeshRender renderer{16, 16, 0};
  CCamera camera;
  CMesh mesh;
};

// A textured wall running from before the near plane (z 0.5) to z 4: both faces are cut, and the
// part on screen is filled without a gap along the cut or the faces' shared edge.
TEST_F(MeshD3DPictureTest, ATexturedWallCrossingTheNearPlaneHasNoGap) {
  CTexture white;
  MakeTexture(white, 0xFFFF);
  CMaterial wall;
  wall.texture = &white;
  renderer.litColors[0] = renderer.litColors[1] = renderer.litColors[2] = renderer.litColors[3] =
      0xFFFFFFFF;
  renderer.currentLitColors = renderer.litColors.data();
  Quad({{-0.5f, -0.5f, 0.5f, 1}, {1, -0.5f, 4, 1}, {1, 0.5f, 4, 1}, {-0.5f, 0.5f, 0.5f, 1}});
  ASSERT_EQ(renderer.faceFlags[0], 0x10);
  ASSERT_EQ(renderer.faceFlags[1], 0x10);
  Draw(&wall, DEFERRED_DIFFUSE | DEFERRED_UV0);
  // On the near plane x = -0.5 + 0.5 x 1.5 / 3.5: the cut edge stands at column 20.57, rows 4 to
  // 44; the far edge at column 42, rows 19 to 29.
  const float leftX = 32.0f + (-0.5f + 0.5f * 1.5f / 3.5f) * 40.0f, rightX = 42.0f;
  std::string holes;
  for (uint32_t x = 22; x <= 40; ++x) {
    const float s = (float(x) - leftX) / (rightX - leftX);
    const float top = 4.0f + s * 15.0f, bottom = 44.0f - s * 15.0f;
    for (uint32_t y = 0; y < kHeight; ++y) {
      if (float(y) < top + 1.5f || float(y) > bottom - 1.5f) continue;
      const Rgb c = At(x, y);
      if (c.r < 200 || c.g < 200 || c.b < 200)
        holes += "(" + std::to_string(x) + "," + std::to_string(y) + ")";
    }
  }
  EXPECT_EQ(holes, "");
  // What lay before the near plane is cut away: the uncut corner would reach column -8.
  for (uint32_t x = 0; x < 19; ++x) EXPECT_EQ(At(x, 24).r, 0) << x;
}

// Groups without a texture are drawn in a flat colour: the material's own, or the false colour
// without a material.
TEST_F(MeshD3DPictureTest, APlainColouredBoxShows) {
  struct Case {
    const char* what;
    bool material;
    Rgb expected;
  };
  const Case cases[] = {
      {"untextured red material", true, {255, 0, 0}},
      {"no material: the false colour 0x102030", false, {0x10, 0x20, 0x30}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    target->FillRect({0, 0, kWidth, kHeight}, 0);
    state.m_nFalseColor = 0;
    CMaterial red;
    red.diffuse = {1.0f, 0.0f, 0.0f, 1.0f};
    Quad({{-0.5f, -0.5f, 2, 1}, {0.5f, -0.5f, 2, 1}, {0.5f, 0.5f, 2, 1}, {-0.5f, 0.5f, 2, 1}});
    Draw(c.material ? &red : nullptr, 0);
    const Rgb inside = At(32, 24), outside = At(2, 2);
    EXPECT_NEAR(inside.r, c.expected.r, 8);
    EXPECT_NEAR(inside.g, c.expected.g, 8);
    EXPECT_NEAR(inside.b, c.expected.b, 8);
    EXPECT_EQ(outside.r + outside.g + outside.b, 0);
  }
}

// An unlit textured mesh has no vertex colours: it shows its texture as it is, whatever colour
// the buffer's records held from what was drawn before (here a red flat-coloured quad), for whole
// faces and for faces cut by the near plane.
TEST_F(MeshD3DPictureTest, AnUnlitTexturedMeshShowsItsTextureWhateverWasDrawnBefore) {
  struct Case {
    const char* what;
    CVector4 corners[4];
  };
  const Case cases[] = {
      {"whole faces",
       {{-0.5f, -0.5f, 2, 1}, {0.5f, -0.5f, 2, 1}, {0.5f, 0.5f, 2, 1}, {-0.5f, 0.5f, 2, 1}}},
      {"cut faces",
       {{-0.5f, -0.5f, 0.5f, 1}, {1, -0.5f, 4, 1}, {1, 0.5f, 4, 1}, {-0.5f, 0.5f, 0.5f, 1}}},
  };
  CTexture white;
  MakeTexture(white, 0xFFFF);
  CMaterial textured;
  textured.texture = &white;
  CMaterial red;
  red.diffuse = {1.0f, 0.0f, 0.0f, 1.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    target->FillRect({0, 0, kWidth, kHeight}, 0);
    Quad(c.corners);
    Draw(&red, 0);
    ASSERT_EQ(At(32, 24).g, 0);
    Draw(&textured, DEFERRED_UV0);
    const Rgb inside = At(32, 24);
    EXPECT_GE(inside.r, 247);
    EXPECT_GE(inside.g, 247);
    EXPECT_GE(inside.b, 247);
  }
}

// A specular-lit mesh: its specular values brighten its pixels while the device adds specular
// (its initial state), and do not when it is turned off.
TEST_F(MeshD3DPictureTest, ASpecularHighlightBrightensItsPixels) {
  CTexture white;
  MakeTexture(white, 0xFFFF);
  CMaterial m;
  m.texture = &white;
  for (int i = 0; i < 4; ++i) {
    renderer.litColors[i] = 0xFF808080;
    renderer.specularValues[i] = 0xFF404040;
  }
  renderer.currentLitColors = renderer.litColors.data();
  renderer.currentSpecularValues = renderer.specularValues.data();
  Quad({{-0.5f, -0.5f, 2, 1}, {0.5f, -0.5f, 2, 1}, {0.5f, 0.5f, 2, 1}, {-0.5f, 0.5f, 2, 1}});
  const uint32_t litSpec = DEFERRED_DIFFUSE | DEFERRED_SPECULAR | DEFERRED_UV0;
  Draw(&m, litSpec);
  const Rgb on = At(32, 24);
  device->SetRenderState(D3DRENDERSTATE_SPECULARENABLE, 0);
  Draw(&m, litSpec);
  const Rgb off = At(32, 24);
  EXPECT_NEAR(off.g, 0x80, 4);
  EXPECT_NEAR(on.g, 0xC0, 4);
  EXPECT_GT(on.r, off.r + 50);
}

}  // namespace
