/*
 * Checks the frame around software mesh drawing, where a CSoftFrame works on a rasterizer state
 * and a target image, with Begin opening a frame and End closing it. The fixture supplies both
 * tests with a state, a frame built on it and a 16 x 16 target over a plain vector, and resets the
 * global raster context before and after. One test looks at what Begin sets up or refuses; the
 * other fills a mesh renderer by hand, draws between Begin and End, and reads the result from the
 * vector.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "geometry3d/Camera.h"
#include "geometry3d/Material.h"
#include "geometry3d/Mesh.h"
#include "image/PixelFormat.h"
#include "meshsoft/MeshSoft.h"
#include "meshsoft/SoftFrame.h"
#include "raster/RasterContext.h"
#include "render/MeshRender.h"
#include "world/Texture.h"

namespace {

using meshsoft::CSoftFrame;

class SoftFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRasterContext();
    meshsoft::RegisterSoftDrawers();
    state.SetCpuClass(0);
    target.Attach(16, 16, CPixelFormat(PFID_R5G6B5), pixels.data());
  }
  void TearDown() override { ResetRasterContext(); }

  static void Fill(CTexture& texture, uint16_t texel) {
    texture.image.Create(4, 4, CPixelFormat(PFID_R5G6B5), 0, 1);
    texture.image.Lock(IMAGE_LOCK_WRITE, 0);
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 4; ++x)
        std::memcpy(texture.image.Pixels() + y * texture.image.RowStep() + x * 2, &texel, 2);
    texture.image.UnlockAll();
  }

  RasterState state;
  // Built from state, so state has to stay declared above it: members are constructed in
  // declaration order.
  CSoftFrame frame{state};
  std::vector<uint16_t> pixels = std::vector<uint16_t>(16 * 16, 0);
  CMemoryImage target;
};

TEST_F(SoftFrameTest, TheDepthImageTakesTheRasterizersFormatAndIsClearedEachFrame) {
  ASSERT_TRUE(frame.Begin(target));
  CPixelFormat expected;
  state.GetZBufferFormat(expected);
  EXPECT_EQ(frame.Depth().Format(), expected);
  EXPECT_EQ(frame.Depth().Width(), 16u);
  EXPECT_EQ(frame.Depth().Height(), 16u);
  EXPECT_EQ(state.zBuffer, &frame.Depth());
  EXPECT_EQ(Raster.target, &target);
  EXPECT_EQ(frame.Options()[0], 1);
  EXPECT_EQ(frame.Options()[1], 1);
  frame.End();
  // Dirties the whole depth image, so that the zeros found after the next Begin can only come from
  // its clearing.
  std::memset(frame.Depth().Pixels(), 0x5a, 16 * 16 * expected.BytesPerPixel());
  ASSERT_TRUE(frame.Begin(target));
  const uint8_t* depth = frame.Depth().Pixels();
  for (size_t i = 0; i < 16 * 16 * expected.BytesPerPixel(); ++i) ASSERT_EQ(depth[i], 0) << i;
  frame.End();

  // A target of another size gets a depth image of its own size; one without pixels is refused.
  CMemoryImage wide;
  std::vector<uint16_t> widePixels(32 * 8);
  wide.Attach(32, 8, CPixelFormat(PFID_R5G6B5), widePixels.data());
  ASSERT_TRUE(frame.Begin(wide));
  EXPECT_EQ(frame.Depth().Width(), 32u);
  EXPECT_EQ(frame.Depth().Height(), 8u);
  frame.End();
  CMemoryImage empty;
  EXPECT_FALSE(frame.Begin(empty));
}

// Two textured quads overlapping in x 6..9: the nearer, drawn first, keeps the overlap.
TEST_F(SoftFrameTest, TexturedMeshesAreDepthTested) {
  CTexture red, blue;
  Fill(red, 0xF800);
  Fill(blue, 0x001F);
  CMaterial nearer, farther;
  nearer.diffuse = farther.diffuse = {1, 1, 1, 1};
  nearer.texture = &red;
  farther.texture = &blue;
  CMeshRender renderer(16, 16, 0);
  frame.Connect(renderer);
  // The fourth component is the larger one for the nearer quad, 0.5 against 0.1, as with a
  // reciprocal depth; a cleared depth of 0 thus lies behind both.
  const CVector4 points[8] = {{2, 2, 0, 0.5f},   {10, 2, 0, 0.5f}, {10, 10, 0, 0.5f},
                              {2, 10, 0, 0.5f},  {6, 2, 0, 0.1f},  {14, 2, 0, 0.1f},
                              {14, 10, 0, 0.1f}, {6, 10, 0, 0.1f}};
  for (int i = 0; i < 8; ++i) renderer.screenPositions[i] = points[i];
  CMesh mesh;
  mesh.materialCount = 2;
  mesh.materialFaceCounts = {2, 2};
  // Two triangles per quad; with face counts {2, 2} the first two faces take the red material and
  // the last two the blue one.
  mesh.indices = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
  mesh.cornerNormalIndices = mesh.indices;
  mesh.materials = {&nearer, &farther};
  for (int f = 0; f < 4; ++f) renderer.faceFlags[f] = 0;
  renderer.currentFaceFlags = renderer.faceFlags.data();
  renderer.stageResults[0] = renderer.stageCoords[0].data();
  CCamera camera;
  ASSERT_TRUE(frame.Begin(target));
  renderer.BuildFaceList(mesh, 1);
  renderer.DrawMeshSoft(camera, mesh, 1);
  renderer.FlushAlphaSoft();
  frame.End();
  EXPECT_FALSE(red.image.IsLocked());
  std::string row;
  for (int x = 0; x < 16; ++x) {
    const uint16_t p = pixels[5 * 16 + x];
    row += (p >> 11) > (p & 0x1f) ? 'r' : (p & 0x1f) > (p >> 11) ? 'b' : '.';
  }
  // Row 5 crosses both quads. Right edges are exclusive: red fills x 2..9, and blue is left with
  // 10..13.
  EXPECT_EQ(row, "..rrrrrrrrbbbb..");
}

}  // namespace
