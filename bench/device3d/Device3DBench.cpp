// Speed of the reference 3D device: one 800 x 600 frame of 2,016 textured, depth-tested
// triangles in three layers, each layer covering the whole target, measured beside a memset of
// the same target in the same run, on one thread and on eight. Both report pixels per second
// (wall-clock time, so that the threads count). A second frame adds the game's other states.
// Both frames are also drawn with the portable run loops only, the baseline of the processor's
// vector loops, and with each vector form the processor has.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "BenchBaseline.h"
#include "platform/device3d/D3DStates.h"
#include "platform/device3d/ReferenceDevice.h"
#include "platform/device3d/RunKernel.h"
#include "platform/display/DirectDraw.h"

WENDRIK_BENCH_BASELINE(
    "BM_ReferenceDeviceFrame and BM_ReferenceDeviceOtherStates against BM_MemsetTarget (pixel "
    "rates), and BM_ReferenceDeviceFrameForm and BM_ReferenceDeviceOtherStatesForm against "
    "BM_ReferenceDeviceFramePortable and BM_ReferenceDeviceOtherStatesPortable");

namespace {

using namespace platform;

constexpr uint32_t Width = 800, Height = 600;
constexpr int Columns = 21, Rows = 16, Layers = 3;

SurfacePtr MakeSurface(DirectDraw& draw, uint32_t width, uint32_t height,
                       const DDPixelFormat& format, uint32_t caps) {
  DDSurfaceDesc desc;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc.dwWidth = width;
  desc.dwHeight = height;
  desc.ddpfPixelFormat = format;
  desc.ddsCaps.dwCaps = caps;
  SurfacePtr s;
  draw.CreateSurface(desc, s);
  return s;
}

struct Scene {
  DirectDrawPtr draw;
  SurfacePtr target, depth, textureSurface;
  TexturePtr texture;
  std::shared_ptr<ReferenceDevice> device;
  std::vector<GameVertex> vertices;

  Scene() {
    ResetDisplaySystem(DefaultDisplayConfig());
    DirectDrawCreate(nullptr, draw);
    target = MakeSurface(*draw, Width, Height, R5G6B5(), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    depth = MakeSurface(*draw, Width, Height, DepthFormat(16, 0xFFFF), DDSCAPS_ZBUFFER);
    target->AddAttachedSurface(depth);
    textureSurface = MakeSurface(*draw, 256, 256, R5G6B5(), DDSCAPS_TEXTURE);
    for (uint32_t y = 0; y < 256; ++y)
      for (uint32_t x = 0; x < 256; ++x) {
        uint16_t texel = uint16_t((x * 2654435761u ^ y * 40503u) >> 7);
        std::memcpy(textureSurface->Memory() + y * textureSurface->PitchBytes() + x * 2, &texel, 2);
      }
    textureSurface->QueryTexture(texture);
    device = std::make_shared<ReferenceDevice>(target, std::vector<DDPixelFormat>{});
    // The states the game's renderer sets for an opaque textured mesh.
    device->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
    device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_LINEAR);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_LINEAR);
    device->SetTextureStageState(0, D3DTSS_ADDRESS, D3DTADDRESS_WRAP);
    device->SetTexture(0, texture);
    // Three layers from far to near, so that every pixel of every layer passes the depth test.
    for (int layer = 0; layer < Layers; ++layer) {
      float z = 0.9f - 0.4f * float(layer);
      for (int row = 0; row < Rows; ++row)
        for (int column = 0; column < Columns; ++column) {
          auto corner = [&](int c, int r) {
            GameVertex v{};
            v.sx = float(Width) * float(c) / Columns;
            v.sy = float(Height) * float(r) / Rows;
            v.sz = z;
            v.rhw = 1.0f / (1.0f + float(c + r) / 8.0f);
            v.diffuse = 0xFF000000u | uint32_t(c * 12) << 16 | uint32_t(r * 15) << 8 | 0x80;
            v.tu = float(c) * 0.7f;
            v.tv = float(r) * 0.9f;
            return v;
          };
          GameVertex a = corner(column, row), b = corner(column + 1, row);
          GameVertex c = corner(column + 1, row + 1), d = corner(column, row + 1);
          vertices.insert(vertices.end(), {a, b, c, a, c, d});
        }
    }
  }
};

Scene& Shared() {
  static Scene scene;
  return scene;
}

// Baseline: the 16-bit target filled with memset.
void BM_MemsetTarget(benchmark::State& state) {
  Scene& s = Shared();
  size_t bytes = size_t(s.target->PitchBytes()) * Height;
  for (auto _ : state) {
    std::memset(s.target->Memory(), 0x5A, bytes);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * Width * Height);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_MemsetTarget);

// The game's other states over the opaque frame: an untextured Gouraud layer, alpha-blended and
// additive faces, and an alpha-tested layer, each over the whole target.
void DrawOtherStates(Scene& s) {
  ReferenceDevice& d = *s.device;
  size_t layer = s.vertices.size() / Layers;
  auto draw = [&](size_t first) {
    d.DrawPrimitive(D3DPT_TRIANGLELIST, kGameVertexFormat, s.vertices.data() + first,
                    uint32_t(layer), D3DDP_DONOTUPDATEEXTENTS | D3DDP_DONOTLIGHT);
  };
  d.SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 0);
  d.SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 1);
  // Untextured Gouraud, alpha-blended.
  d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
  d.SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA);
  d.SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA);
  draw(layer * 2);
  // Textured, alpha-blended, then additive.
  d.SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
  draw(layer * 2);
  d.SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_ONE);
  d.SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_ONE);
  draw(layer * 2);
  // Alpha-tested, opaque.
  d.SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, 0);
  d.SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, 1);
  d.SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 1);
  d.SetRenderState(D3DRENDERSTATE_ALPHAREF, 0x40);
  d.SetRenderState(D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER);
  draw(layer * 2);
  d.SetRenderState(D3DRENDERSTATE_ALPHATESTENABLE, 0);
}

// One frame: clear of the target and its z-buffer, then the triangles in one draw call (and, for
// the second frame, the layers of the other states). The argument is the number of threads.
void Frame(benchmark::State& state, bool otherStates) {
  Scene& s = Shared();
  s.device->SetThreads(uint32_t(state.range(0)));
  std::vector<D3DRect> all{{0, 0, int32_t(Width), int32_t(Height)}};
  uint64_t before = s.device->PixelsDrawn();
  for (auto _ : state) {
    s.device->Clear(all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    s.device->BeginScene();
    s.device->DrawPrimitive(D3DPT_TRIANGLELIST, kGameVertexFormat, s.vertices.data(),
                            uint32_t(s.vertices.size()),
                            D3DDP_DONOTUPDATEEXTENTS | D3DDP_DONOTLIGHT);
    if (otherStates) DrawOtherStates(s);
    s.device->EndScene();
    benchmark::ClobberMemory();
  }
  s.device->SetThreads(1);
  uint64_t pixels = s.device->PixelsDrawn() - before;
  state.SetItemsProcessed(int64_t(pixels));
  state.counters["threads"] = double(state.range(0));
  state.counters["coverage"] = double(pixels) / double(state.iterations()) / double(Width * Height);
}

void BM_ReferenceDeviceFrame(benchmark::State& state) { Frame(state, false); }
BENCHMARK(BM_ReferenceDeviceFrame)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReferenceDeviceOtherStates(benchmark::State& state) { Frame(state, true); }
BENCHMARK(BM_ReferenceDeviceOtherStates)
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Baselines: the same frames on one thread with the portable run loops only, the reference the
// processor's vector loops are measured against (on a processor without them, the same loops).
void PortableFrame(benchmark::State& state, bool otherStates) {
  Shared().device->SetVectorLoops(false);
  Frame(state, otherStates);
  Shared().device->SetVectorLoops(true);
}
void BM_ReferenceDeviceFramePortable(benchmark::State& state) { PortableFrame(state, false); }
BENCHMARK(BM_ReferenceDeviceFramePortable)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReferenceDeviceOtherStatesPortable(benchmark::State& state) { PortableFrame(state, true); }
BENCHMARK(BM_ReferenceDeviceOtherStatesPortable)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The same frames with each of the processor's vector forms (AVX-512, AVX2...), fastest first:
// the argument is the form's place in that list. A form the processor lacks is not run.
void FormFrame(benchmark::State& state, bool otherStates) {
  const std::vector<RunKernelSet>& forms = HostRunKernelSets();
  const uint32_t form = uint32_t(state.range(1));
  if (form >= forms.size()) {
    for (auto _ : state) {
    }
    state.SetLabel("not on this processor");
    return;
  }
  state.SetLabel(forms[form].name);
  Shared().device->SetVectorForm(form);
  Frame(state, otherStates);
  Shared().device->SetVectorForm(0);
}
void BM_ReferenceDeviceFrameForm(benchmark::State& state) { FormFrame(state, false); }
BENCHMARK(BM_ReferenceDeviceFrameForm)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
void BM_ReferenceDeviceOtherStatesForm(benchmark::State& state) { FormFrame(state, true); }
BENCHMARK(BM_ReferenceDeviceOtherStatesForm)
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
