#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/device3d/D3DStates.h"
#include "platform/display/Direct3D.h"
#include "render/PolyBuffer.h"

namespace {

using platform::DeviceCall;
using platform::GameVertex;
using Triangle = std::array<int, 3>;

// Vertices are told apart by their x: vertex i of a test is at x = i.
class PolyBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    buffer.SetDevice(&device);
    device.BeginScene();
    device.ClearCalls();
  }

  // Adds one polygon of n vertices numbered from next.
  void Polygon(int n) {
    buffer.BeginFan();
    for (int i = 0; i < n; ++i) buffer.AddVertex(float(next++), 0.0f, 0.5f, 1.0f);
  }
  static std::vector<GameVertex> Records(const DeviceCall& call) {
    std::vector<GameVertex> v(call.count);
    std::memcpy(v.data(), call.vertices.data(), v.size() * sizeof(GameVertex));
    return v;
  }
  // The triangles of every draw, in order.
  std::vector<Triangle> Drawn() const {
    std::vector<Triangle> triangles;
    for (const DeviceCall& call : device.Calls()) {
      if (call.kind != DeviceCall::DrawPrimitive) continue;
      EXPECT_EQ(call.count % 3, 0u);
      std::vector<GameVertex> v = Records(call);
      for (size_t i = 0; i + 2 < v.size(); i += 3)
        triangles.push_back({int(v[i].sx), int(v[i + 1].sx), int(v[i + 2].sx)});
    }
    return triangles;
  }
  // The fans of the given sizes, vertices numbered from first.
  static std::vector<Triangle> Fans(const std::vector<int>& sizes, int first = 0) {
    std::vector<Triangle> triangles;
    for (int n : sizes) {
      if (n >= 3) triangles.push_back({first, first + 1, first + 2});
      for (int k = 3; k < n; ++k) triangles.push_back({first + k - 1, first, first + k});
      first += n;
    }
    return triangles;
  }

  platform::RecordingDevice device{nullptr, {}};
  CD3DPolyBuffer buffer;
  int next = 0;
};

TEST_F(PolyBufferTest, FansBecomeTrianglesInOneDrawCall) {
  const struct {
    int vertices;
    uint32_t records;
  } cases[] = {{3, 3}, {4, 6}, {5, 9}, {8, 18}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vertices);
    device.ClearCalls();
    next = 0;
    Polygon(c.vertices);
    EXPECT_EQ(buffer.Count(), c.records);
    buffer.Flush();
    ASSERT_EQ(device.Calls().size(), 1u);
    const DeviceCall& call = device.Calls()[0];
    EXPECT_EQ(call.kind, DeviceCall::DrawPrimitive);
    EXPECT_EQ(call.a, platform::D3DPT_TRIANGLELIST);
    EXPECT_EQ(call.b, 0x2c4u);
    EXPECT_EQ(call.c, 0x18u);
    EXPECT_EQ(call.count, c.records);
    EXPECT_EQ(Drawn(), Fans({c.vertices}));
    EXPECT_EQ(buffer.Count(), 0u);
  }
  // The pentagon in the order the device receives it.
  EXPECT_EQ(Fans({5}), (std::vector<Triangle>{{0, 1, 2}, {2, 0, 3}, {3, 0, 4}}));
}

TEST_F(PolyBufferTest, NothingIsDrawnWithoutAFinishedTriangle) {
  buffer.Flush();
  Polygon(2);  // an unfinished fan, dropped by the flush
  buffer.Flush();
  EXPECT_TRUE(device.Calls().empty());
  EXPECT_EQ(buffer.Count(), 0u);
}

TEST_F(PolyBufferTest, AnUnfinishedFanIsDroppedAndShiftsNothing) {
  // Dropped by the next polygon's BeginFan, then by the flush.
  Polygon(3);
  Polygon(2);
  Polygon(4);
  Polygon(1);
  buffer.Flush();
  std::vector<Triangle> expected = Fans({3});
  for (const Triangle& t : Fans({4}, 5)) expected.push_back(t);
  EXPECT_EQ(Drawn(), expected);
  ASSERT_EQ(device.Calls().size(), 1u);
  EXPECT_EQ(device.Calls()[0].count, 9u);
}

TEST_F(PolyBufferTest, AFanOpenAtAFlushGoesOnAfterIt) {
  buffer.SetColor(0x80123456);
  buffer.m_bAlphaOnly = 1;
  Polygon(4);
  buffer.Flush();
  buffer.AddVertex(4.0f, 0.0f, 0.5f, 1.0f);
  buffer.Flush();
  EXPECT_EQ(Drawn(), Fans({5}));
  ASSERT_EQ(device.Calls().size(), 2u);
  EXPECT_EQ(device.Calls()[1].count, 3u);
  // Modes and colours stay.
  EXPECT_EQ(buffer.m_nColor, 0x80123456u);
  EXPECT_EQ(buffer.m_nAlpha, 0x80000000u);
  EXPECT_EQ(buffer.m_bAlphaOnly, 1);
}

TEST_F(PolyBufferTest, TheColourRuleSetsTheDiffuseColour) {
  const struct {
    uint8_t colourMode, alphaOnly;
    uint32_t expected;
  } cases[] = {
      {0, 0, 0x11223344},  // as the caller wrote it
      {1, 0, 0x80ABCDEF},  // the buffer colour
      {0, 1, 0x80223344},  // the caller's red, green and blue with the buffer alpha
      {1, 1, 0x80ABCDEF},  // colour mode first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.colourMode) << int(c.alphaOnly));
    buffer.Reset();
    buffer.SetColor(0x80ABCDEF);
    buffer.m_bColorMode = c.colourMode;
    buffer.m_bAlphaOnly = c.alphaOnly;
    buffer.BeginFan();
    buffer.Current().diffuse = 0x11223344;
    buffer.Current().specular = 0x55667788;
    buffer.SetUV0(0.25f, 0.5f);
    buffer.SetUV1(0.75f, 1.0f);
    buffer.AddVertex(1.0f, 2.0f, 0.5f, 0.25f);
    const GameVertex& v = buffer.Records()[0];
    EXPECT_EQ(v.diffuse, c.expected);
    EXPECT_EQ(v.specular, 0x55667788u);
    EXPECT_EQ((std::array<float, 8>{v.sx, v.sy, v.sz, v.rhw, v.tu, v.tv, v.tu2, v.tv2}),
              (std::array<float, 8>{1.0f, 2.0f, 0.5f, 0.25f, 0.25f, 0.5f, 0.75f, 1.0f}));
  }
}

TEST_F(PolyBufferTest, FlipZStoresOneMinusZAndZAsReciprocalW) {
  buffer.BeginFan();
  buffer.AddVertexFlipZ(3.0f, 4.0f, 0.99999f);
  const GameVertex& v = buffer.Records()[0];
  EXPECT_NEAR(v.sz, 0.00001f, 1e-6f);
  EXPECT_EQ(v.rhw, 0.99999f);
  EXPECT_EQ(v.sx, 3.0f);
  EXPECT_EQ(v.sy, 4.0f);
}

// A run of one material longer than the buffer: it is drawn in pieces of at most 65,535 records,
// every triangle whole and in order, including fans cut by the end of the buffer after their
// first, second, third or a later vertex.
TEST_F(PolyBufferTest, LongRunsAreDrawnInPiecesWithEveryTriangleIntact) {
  const struct {
    const char* name;
    std::vector<int> sizes;
  } cases[] = {
      {"30,000 quads", std::vector<int>(30000, 4)},
      {"one fan of 40,000 vertices", {40000}},
      {"fans of 3 to 8 vertices",
       [] {
         std::vector<int> sizes;
         for (int i = 0; i < 12000; ++i) sizes.push_back(3 + i % 6);
         return sizes;
       }()},
      // 21,844 triangles leave three records: a quad then needs six.
      {"a quad across the end",
       [] {
         std::vector<int> sizes(21844, 3);
         sizes.insert(sizes.end(), {4, 3, 2, 5});
         return sizes;
       }()},
      // Every count of open fan vertices meets the end at some point.
      {"triangles, then pentagons",
       [] {
         std::vector<int> sizes(21843, 3);
         for (int i = 0; i < 40; ++i) sizes.push_back(i % 3 ? 5 : 3);
         return sizes;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    device.ClearCalls();
    buffer.Reset();
    next = 0;
    for (int n : c.sizes) Polygon(n);
    buffer.Flush();
    EXPECT_EQ(Drawn(), Fans(c.sizes));
    EXPECT_GE(device.Calls().size(), 2u);
    for (const DeviceCall& call : device.Calls()) EXPECT_LE(call.count, CD3DPolyBuffer::kCapacity);
  }
}

}  // namespace
