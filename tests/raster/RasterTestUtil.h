#pragma once
// Shared set-up of the rasterizer tests: the global context reset around each test, the processor
// word fixed, and small images over vectors.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "image/Image.h"
#include "image/PixelFormat.h"
#include "raster/RasterContext.h"
#include "raster/RasterRoutines.h"
#include "raster/RasterState.h"

namespace rastertest {

// Feature words that give each processor class.
inline constexpr uint32_t kFeaturesPortable = 0x0, kFeaturesFpu = 0x1, kFeaturesMmx = 0x800001,
                          kFeaturesPentium2 = 0x808001, kFeaturesK63D = 0x80000000,
                          kFeaturesPentium3 = 0x2800001;

inline uint32_t FeaturesOfClass(uint32_t cpuClass) {
  switch (cpuClass) {
    case 0x02:
      return kFeaturesFpu;
    case 0x04:
      return kFeaturesMmx;
    case 0x08:
      return kFeaturesPentium2;
    case 0x10:
      return kFeaturesK63D;
    case 0x20:
      return kFeaturesPentium3;
    default:
      return kFeaturesPortable;
  }
}

// An image over its own zeroed memory, with an explicit pitch in pixels.
class TestImage : public CMemoryImage {
 public:
  TestImage(uint32_t width, uint32_t height, uint32_t formatId, int32_t pitch = 0)
      : m_bytes(size_t(pitch > 0 ? pitch : width) * height *
                    CPixelFormat(formatId).BytesPerPixel() +
                16) {
    Attach(width, height, CPixelFormat(formatId), m_bytes.data());
    if (pitch > 0) m_pitch = pitch;
  }
  template <typename T>
  T& At(int32_t x, int32_t y) {
    return *reinterpret_cast<T*>(PixelAddress(x, y));
  }
  template <typename T>
  void Fill(T value) {
    for (uint32_t y = 0; y < Height(); ++y)
      for (uint32_t x = 0; x < Width(); ++x) At<T>(int32_t(x), int32_t(y)) = value;
  }

 private:
  std::vector<uint8_t> m_bytes;
};

class RasterFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRasterContext();
    SetRasterFeatureSource([] { return kFeaturesPortable; });
  }
  void TearDown() override {
    SetRasterFeatureSource(nullptr);
    ResetRasterContext();
  }
  static int RowOf(const RasterState& state) { return int(state.routine - RasterRoutineTable); }
  static void Vertex(float x, float y, float rhw = 0.5f, float u = 0, float v = 0, float c2 = 0) {
    RasterVertex vertex;
    vertex.x = x;
    vertex.y = y;
    vertex.rhw = rhw;
    vertex.u = u;
    vertex.v = v;
    vertex.c2 = c2;
    Raster.AddVertex(vertex);
  }
  // Draws the list the way every caller does.
  static void Draw(RasterState& state) {
    if (Raster.curFlags & RASTER_DRAW_THROUGH_STATE)
      state.DrawTriangle();
    else
      Raster.triangleRoutine();
  }
};

}  // namespace rastertest
