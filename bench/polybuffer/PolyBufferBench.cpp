// Filling the polygon buffer with fans of 3 to 8 vertices up to its 65,535 records and flushing
// it into a device that keeps nothing, against a memcpy of the same 2.6 MB. Goal: at most 3x the
// memcpy.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "render/PolyBuffer.h"

namespace {

// A device that takes every call and does nothing with it.
class NullDevice : public platform::IDirect3DDevice {
 public:
  int32_t BeginScene() override { return 0; }
  int32_t EndScene() override { return 0; }
  int32_t SetRenderState(uint32_t, uint32_t) override { return 0; }
  int32_t GetRenderState(uint32_t, uint32_t&) override { return 0; }
  int32_t SetTextureStageState(uint32_t, uint32_t, uint32_t) override { return 0; }
  int32_t GetTextureStageState(uint32_t, uint32_t, uint32_t&) override { return 0; }
  int32_t SetTexture(uint32_t, const platform::TexturePtr&) override { return 0; }
  int32_t DrawPrimitive(uint32_t, uint32_t, const void* vertices, uint32_t count,
                        uint32_t) override {
    benchmark::DoNotOptimize(vertices);
    drawn += count;
    return 0;
  }
  int32_t DrawIndexedPrimitive(uint32_t, uint32_t, const void*, uint32_t, const uint16_t*, uint32_t,
                               uint32_t) override {
    return 0;
  }
  int32_t AddViewport(const platform::ViewportPtr&) override { return 0; }
  int32_t SetCurrentViewport(const platform::ViewportPtr&) override { return 0; }
  int32_t EnumTextureFormats(const std::function<bool(const platform::DDPixelFormat&)>&) override {
    return 0;
  }
  int32_t ViewportChanged(const platform::D3DViewport2&) override { return 0; }
  int32_t Clear(const std::vector<platform::D3DRect>&, uint32_t, uint32_t, float,
                uint32_t) override {
    return 0;
  }
  const platform::SurfacePtr& RenderTarget() const override { return m_target; }
  uint64_t drawn = 0;

 private:
  platform::SurfacePtr m_target;
};

constexpr size_t kBytes = size_t(CD3DPolyBuffer::kCapacity) * sizeof(CD3DPolyBuffer::Vertex);

// Fan sizes 3, 4, ..., 8 over and over, 63 records a round, ending on exactly 65,535 records.
std::vector<int> FanSizes() {
  std::vector<int> sizes;
  uint32_t records = 0;
  for (int i = 0; records + 3 * (3 + i % 6 - 2) <= CD3DPolyBuffer::kCapacity - 15; ++i) {
    sizes.push_back(3 + i % 6);
    records += 3 * (3 + i % 6 - 2);
  }
  sizes.push_back(7);
  return sizes;
}

void BM_FillAndFlush(benchmark::State& state) {
  NullDevice device;
  CD3DPolyBuffer buffer;
  buffer.SetDevice(&device);
  buffer.m_bAlphaOnly = 1;
  buffer.SetColor(0x80FFFFFF);
  const std::vector<int> sizes = FanSizes();
  for (auto _ : state) {
    float x = 0.0f;
    for (int n : sizes) {
      buffer.BeginFan();
      for (int k = 0; k < n; ++k) {
        buffer.Current().diffuse = 0x00FF8040u + uint32_t(k);
        buffer.SetUV0(float(k) * 0.125f, 0.5f);
        buffer.AddVertex(x, float(k), 0.5f, 0.25f);
        x += 1.0f;
      }
    }
    buffer.Flush();
  }
  if (device.drawn != uint64_t(state.iterations()) * CD3DPolyBuffer::kCapacity)
    state.SkipWithError("the fans did not fill the buffer exactly");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_FillAndFlush);

void BM_MemcpySameBytes(benchmark::State& state) {
  std::vector<char> from(kBytes, 1), to(kBytes);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), kBytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_MemcpySameBytes);

}  // namespace
