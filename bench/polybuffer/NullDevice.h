/*
 * Stands in for a real device so that a benchmark times the code issuing the calls and not any
 * drawing. The int32_t calls return 0 whatever their arguments, and no state set through one can
 * be read back through another. The running vertex total lets a caller check its work:
 * BM_FillAndFlush compares it with iterations times kCapacity after its loop.
 */
#pragma once
// A 3D device for benchmarks: it takes every call and keeps nothing but the number of vertices
// drawn.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/display/Direct3D.h"

namespace bench {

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
    // Makes the compiler treat the vertex pointer as used, though nothing here reads the vertices.
    benchmark::DoNotOptimize(vertices);
    drawn += count;
    return 0;
  }
  // Indexed draws add nothing to drawn, so the total covers DrawPrimitive alone.
  int32_t DrawIndexedPrimitive(uint32_t, uint32_t, const void*, uint32_t, const uint16_t*, uint32_t,
                               uint32_t) override {
    return 0;
  }
  int32_t AddViewport(const platform::ViewportPtr&) override { return 0; }
  int32_t SetCurrentViewport(const platform::ViewportPtr&) override { return 0; }
  // The callback is never called, so a caller is offered no texture formats.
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

}  // namespace bench
