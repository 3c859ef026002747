// The depth pyramid's layout and its occlusion test, against pyramids filled here by a min/max
// reduction of a base image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "PipelineTestUtil.h"
#include "geometry3d/DepthPyramid.h"
#include "geometry3d/GeometryPipeline.h"

namespace {

constexpr uint32_t kSize = 128;

// Base texel (x, y) := depth(x, y); every chain level from the one below it.
void Fill(CDepthPyramid& p, const std::function<uint16_t(uint32_t, uint32_t)>& depth) {
  for (uint32_t y = 0; y < p.size; ++y)
    for (uint32_t x = 0; x < p.size; ++x) p.Base()[(y << p.levelShifts[0]) + x] = depth(x, y);
  for (int l = 1; l <= p.LevelCount(); ++l) {
    const uint32_t side = p.size >> l;
    for (uint32_t y = 0; y < side; ++y)
      for (uint32_t x = 0; x < side; ++x) {
        uint16_t lo = 0xFFFF, hi = 0;
        for (uint32_t dy = 0; dy < 2; ++dy)
          for (uint32_t dx = 0; dx < 2; ++dx) {
            const uint32_t cx = 2 * x + dx, cy = 2 * y + dy;
            uint16_t a, b;
            if (l == 1) {
              a = b = p.Base()[(cy << p.levelShifts[0]) + cx];
            } else {
              const uint32_t t = p.Level(l - 1)[(cy << p.levelShifts[l - 1]) + cx];
              a = uint16_t(~(t >> 16));
              b = uint16_t(t & 0xFFFF);
            }
            lo = std::min(lo, a);
            hi = std::max(hi, b);
          }
        p.Level(l)[(y << p.levelShifts[l]) + x] = uint32_t(uint16_t(~lo)) << 16 | hi;
      }
  }
}

// Sets chain texel (x, y) of level l to the range lo..hi.
void SetTexel(CDepthPyramid& p, int l, uint32_t x, uint32_t y, uint16_t lo, uint16_t hi) {
  p.Level(l)[(y << p.levelShifts[l]) + x] = uint32_t(uint16_t(~lo)) << 16 | hi;
}

class Pyramid : public ::testing::Test {
 protected:
  Pyramid() {
    EXPECT_TRUE(pyramid.Create(kSize));
    pyramid.SetScreenSize(kSize, kSize);  // one texel per pixel
  }
  CDepthPyramid pyramid;
  static constexpr uint16_t e = 16384;  // depth 0.5
  static constexpr float kDepth = 0.5f;
};

TEST(DepthPyramidLayout, LevelsFollowOneAnotherWithHalvingPitches) {
  CDepthPyramid p;
  ASSERT_TRUE(p.Create(128));
  EXPECT_EQ(p.LevelCount(), 7);
  const uint8_t shifts[] = {7, 6, 5, 4, 3, 2, 1, 0};
  for (int l = 0; l <= 7; ++l) {
    EXPECT_EQ(p.levelShifts[l], shifts[l]) << l;
    EXPECT_EQ(p.levelPitches[l], 128 >> l) << l;
  }
  EXPECT_EQ(p.xMax, 127.0f);
  EXPECT_EQ(p.base.Format(), CPixelFormat(166));
  EXPECT_EQ(p.chain.Format(), CPixelFormat(154));
  EXPECT_EQ(p.levelBuffers[0], p.base.DataStart());
  EXPECT_EQ(p.levelBuffers[1], p.chain.DataStart());
  for (int l = 2; l <= 7; ++l)
    EXPECT_EQ(
        static_cast<uint8_t*>(p.levelBuffers[l]) - static_cast<uint8_t*>(p.levelBuffers[l - 1]),
        4 * p.levelPitches[l - 1] * p.levelPitches[l - 1]);
  // The last level ends inside the chain image.
  EXPECT_LE(static_cast<uint8_t*>(p.levelBuffers[7]) + 4, p.chain.DataStart() + p.chain.DataSize());

  p.SetScreenSize(640, 480);
  EXPECT_EQ(p.scaleX, 0.2f);
  EXPECT_EQ(p.scaleY, 0.26666668f);

  for (uint32_t bad : {0u, 100u, 1u << 16}) EXPECT_FALSE(CDepthPyramid().Create(bad)) << bad;
  CPixelFormat format;
  GetDepthFormat(format);
  EXPECT_EQ(format, CPixelFormat(165));
}

TEST_F(Pyramid, ARectangleInsideOneTexelComparesWithThatTexelAlone) {
  struct Case {
    uint16_t base;
    int visible;
  };
  const Case cases[] = {{e - 1, 1}, {e, 1}, {e + 1, 0}};
  for (const Case& c : cases) {
    // The texel's neighbours say the opposite.
    Fill(pyramid, [&](uint32_t x, uint32_t y) {
      return x == 10 && y == 20 ? c.base : uint16_t(c.visible ? e + 100 : 0);
    });
    EXPECT_EQ(pyramid.TestRect(10.2f, 20.3f, 10.8f, 20.9f, kDepth), c.visible) << c.base;
  }
}

TEST_F(Pyramid, TheCoarsestTexelDecidesWhenItIsWhollyInFrontOrBehind) {
  // Rectangle over texels 0..7: level 3 sees it as one texel. The finer levels are made to
  // contradict it, so any read past that texel would change the answer.
  struct Case {
    uint16_t lo, hi;
    uint16_t finer;
    int visible;
  };
  const Case cases[] = {{e + 1, 60000, 0, 0}, {0, e, 60000, 1}};
  for (const Case& c : cases) {
    Fill(pyramid, [&](uint32_t, uint32_t) { return c.finer; });
    SetTexel(pyramid, 3, 0, 0, c.lo, c.hi);
    EXPECT_EQ(pyramid.TestRect(0.5f, 0.5f, 7.5f, 7.5f, kDepth), c.visible) << c.lo;
  }
}

TEST_F(Pyramid, ARectangleStraddlingDownToLevelOneIsVisible) {
  // Texels 1..2 are all behind the background, their neighbours in front: every level's range
  // over the rectangle straddles the depth, and the base level is not read.
  Fill(pyramid, [](uint32_t x, uint32_t y) {
    return uint16_t(x >= 1 && x <= 2 && y >= 1 && y <= 2 ? e + 1 : e - 1);
  });
  EXPECT_EQ(pyramid.TestRect(1.5f, 1.5f, 2.5f, 2.5f, kDepth), 1);
  // Once level 1 shows a texel wholly behind, the scan goes on to the next one of that level.
  Fill(pyramid, [](uint32_t x, uint32_t) { return uint16_t(x < 2 ? e + 1 : 0); });
  EXPECT_EQ(pyramid.TestRect(1.5f, 1.5f, 2.5f, 2.5f, kDepth), 1);
  Fill(pyramid, [](uint32_t, uint32_t) { return uint16_t(e + 1); });
  EXPECT_EQ(pyramid.TestRect(1.5f, 1.5f, 2.5f, 2.5f, kDepth), 0);
}

TEST_F(Pyramid, RectanglesReachingPastTheScreenStayInsideTheBase) {
  Fill(pyramid, [](uint32_t x, uint32_t) { return uint16_t(x == kSize - 1 ? 0 : 60000); });
  // Both corners beyond the right edge (a viewport wider than the screen size) clamp to the
  // last column.
  EXPECT_EQ(pyramid.TestRect(500, 10, 900, 10.5f, kDepth), 1);
  EXPECT_EQ(pyramid.TestRect(-50, -50, -10, -10, kDepth), 0);
  EXPECT_EQ(pyramid.TestRect(NAN, NAN, NAN, NAN, NAN), 0);
  EXPECT_EQ(pyramid.TestRect(0, 0, 1e30f, 1e30f, 1e30f), 1);
}

// The pipeline culls a mesh whose box lies wholly behind the background of the attached pyramid.
TEST(PipelineOcclusion, AMeshBehindTheBackgroundIsCulled) {
  ForcedCpuFeatures portable;
  CCamera camera;
  SetupCamera(camera);
  CDepthPyramid pyramid;
  ASSERT_TRUE(pyramid.Create(kSize));
  pyramid.SetScreenSize(640, 480);
  const CMesh mesh = BuiltMesh(CubeText());
  CFrame frame(RootFrame, {0, 0, 10}, CQuaternion(), 1.0f);  // depths 9..11: e about 3640
  struct Case {
    uint16_t background;
    uint32_t flags;
    bool culled;
  };
  const Case cases[] = {{0x8000, 0x6300000, true},    // background at depth 1
                        {1000, 0x6300000, false},     // background at depth 32.8
                        {0x8000, 0x4300000, false},   // no occlusion request
                        {0x8000, 0x7300000, false}};  // camera-space meshes are not tested
  for (const Case& c : cases) {
    Fill(pyramid, [&](uint32_t, uint32_t) { return c.background; });
    CGeometryPipeline p(2048, 2048, 16);
    p.depthPyramid = &pyramid;
    p.TransformMesh(camera, frame, mesh, c.flags);
    EXPECT_EQ((p.clipAnd & 0x3F) != 0, c.culled) << c.background << " " << std::hex << c.flags;
  }
}

}  // namespace
