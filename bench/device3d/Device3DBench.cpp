// Speed of the reference 3D device: one 800 x 600 frame of 2,016 textured, depth-tested
// triangles in three layers, each layer covering the whole target, measured beside a memset of
// the same target in the same run, on one thread and on all the process's. Both report pixels
// per second (wall-clock time, so that the threads count). A second frame adds the game's other
// states; a third draws the first as the game draws its world, among light scenes. The first two
// are also drawn with the portable run loops only, the baseline of the processor's vector loops,
// and with each vector form the processor has. Last, the paced frame of the rune duel: the
// processor time it costs, with every thread against one.
#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchBaseline.h"
#include "platform/device3d/D3DStates.h"
#include "platform/device3d/ReferenceDevice.h"
#include "platform/device3d/RunKernel.h"
#include "platform/display/DirectDraw.h"

WENDRIK_BENCH_BASELINE(
    "BM_ReferenceDeviceFrame and BM_ReferenceDeviceOtherStates against BM_MemsetTarget (pixel "
    "rates), and BM_ReferenceDeviceFrameForm and BM_ReferenceDeviceOtherStatesForm against "
    "BM_ReferenceDeviceFramePortable and BM_ReferenceDeviceOtherStatesPortable; "
    "BM_GameFrame/0 against BM_GameFrame/1 (speed-up, read beside BM_ReferenceDeviceFrame/0 "
    "against BM_ReferenceDeviceFrame/1); "
    "BM_PacedDuelFrame/0 (the process's threads) against BM_PacedDuelFrame/1 (counter "
    "cpu_ms_per_frame)");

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

  // `textureSize`: the side of the square texture every triangle samples; `layers`: whether to
  // fill `vertices` with the heavy frame's three layers.
  explicit Scene(uint32_t textureSize = 256, bool layers = true) {
    ResetDisplaySystem(DefaultDisplayConfig());
    DirectDrawCreate(nullptr, draw);
    target = MakeSurface(*draw, Width, Height, R5G6B5(), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    depth = MakeSurface(*draw, Width, Height, DepthFormat(16, 0xFFFF), DDSCAPS_ZBUFFER);
    target->AddAttachedSurface(depth);
    textureSurface = MakeSurface(*draw, textureSize, textureSize, R5G6B5(), DDSCAPS_TEXTURE);
    for (uint32_t y = 0; y < textureSize; ++y)
      for (uint32_t x = 0; x < textureSize; ++x) {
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
    if (!layers) return;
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

// The processor time of the whole process, every thread together.
double ProcessSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// A benchmark's argument as a number of threads: 0 for the process's (one per core it may use,
// the program's default).
uint32_t ThreadsOf(int64_t argument) {
  return argument > 0 ? uint32_t(argument) : MachineThreads();
}

// Draws a frame an iteration with the argument's number of threads, each frame a clear of the
// target and its z-buffer and then `draw()`; reports the pixel rate, the processor time per
// frame and how much of the target a frame covers.
template <typename Draw>
void MeasureFrames(benchmark::State& state, Draw draw) {
  Scene& s = Shared();
  const uint32_t threads = ThreadsOf(state.range(0));
  s.device->SetThreads(threads);
  std::vector<D3DRect> all{{0, 0, int32_t(Width), int32_t(Height)}};
  uint64_t before = s.device->PixelsDrawn();
  const double start = ProcessSeconds();
  for (auto _ : state) {
    s.device->Clear(all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    draw();
    benchmark::ClobberMemory();
  }
  const double spent = ProcessSeconds() - start;
  s.device->SetThreads(1);
  uint64_t pixels = s.device->PixelsDrawn() - before;
  state.counters["cpu_ms_per_frame"] = spent * 1e3 / double(state.iterations());
  state.SetItemsProcessed(int64_t(pixels));
  state.counters["threads"] = double(threads);
  state.counters["coverage"] = double(pixels) / double(state.iterations()) / double(Width * Height);
}

// One frame: the triangles in one draw call (and, for the second frame, the layers of the other
// states). The argument is the number of threads.
void Frame(benchmark::State& state, bool otherStates) {
  Scene& s = Shared();
  MeasureFrames(state, [&] {
    s.device->BeginScene();
    s.device->DrawPrimitive(D3DPT_TRIANGLELIST, kGameVertexFormat, s.vertices.data(),
                            uint32_t(s.vertices.size()),
                            D3DDP_DONOTUPDATEEXTENTS | D3DDP_DONOTLIGHT);
    if (otherStates) DrawOtherStates(s);
    s.device->EndScene();
  });
}

void BM_ReferenceDeviceFrame(benchmark::State& state) { Frame(state, false); }
BENCHMARK(BM_ReferenceDeviceFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReferenceDeviceOtherStates(benchmark::State& state) { Frame(state, true); }
BENCHMARK(BM_ReferenceDeviceOtherStates)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The heavy frame as the game draws it: a scene per shadow plaque (small quads), the world scene
// (the same three layers, a call each), then the overlay rectangles' scene, empty. The scenes
// before the world scene are light, so this shows whether the threads draw the world scene
// from its start; with all threads against one, its speed-up is read against the one-scene
// frame's (BM_ReferenceDeviceFrame).
void BM_GameFrame(benchmark::State& state) {
  Scene& s = Shared();
  std::vector<GameVertex> plaque;
  for (float x : {120.0f, 380.0f, 610.0f}) {
    GameVertex a{}, b{}, c{}, d{};
    a.sx = d.sx = x, b.sx = c.sx = x + 64;
    a.sy = b.sy = 520, c.sy = d.sy = 544;
    for (GameVertex* v : {&a, &b, &c, &d}) v->sz = 0.95f, v->rhw = 1, v->diffuse = 0x80000000u;
    plaque.insert(plaque.end(), {a, b, c, a, c, d});
  }
  const uint32_t flags = D3DDP_DONOTUPDATEEXTENTS | D3DDP_DONOTLIGHT;
  const size_t layer = s.vertices.size() / Layers;
  MeasureFrames(state, [&] {
    for (size_t p = 0; p < plaque.size(); p += 6) {
      s.device->BeginScene();
      s.device->DrawPrimitive(D3DPT_TRIANGLELIST, kGameVertexFormat, plaque.data() + p, 6, flags);
      s.device->EndScene();
    }
    s.device->BeginScene();
    for (size_t first = 0; first < s.vertices.size(); first += layer)
      s.device->DrawPrimitive(D3DPT_TRIANGLELIST, kGameVertexFormat, s.vertices.data() + first,
                              uint32_t(layer), flags);
    s.device->EndScene();
    s.device->BeginScene();
    s.device->EndScene();
  });
}
BENCHMARK(BM_GameFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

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

// The paced frame: one frame of the sample game's rune duel, its 47 draw calls as the device
// received them (duel_frame.txt), drawn every 16.7 ms for a second, as a window shows a puzzle
// standing still. What a player pays for it is the processor time of the whole process, every
// thread together, per frame: with the process's threads (argument 0) against one thread
// (argument 1). Goal: at most 1.3 times.
std::vector<std::vector<GameVertex>> LoadDuelFrame() {
  std::vector<std::vector<GameVertex>> calls;
  std::ifstream in(WENDRIK_DUEL_FRAME);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    if (line.rfind("call", 0) == 0) {
      calls.emplace_back();
      continue;
    }
    GameVertex v{};
    std::string diffuse;
    words >> v.sx >> v.sy >> v.sz >> v.rhw >> diffuse >> v.tu >> v.tv;
    if (!words || calls.empty()) return {};
    v.diffuse = uint32_t(std::stoul(diffuse, nullptr, 16));
    calls.back().push_back(v);
  }
  return calls;
}

void BM_PacedDuelFrame(benchmark::State& state) {
  static const std::vector<std::vector<GameVertex>> calls = LoadDuelFrame();
  if (calls.empty()) {
    state.SkipWithError("cannot read " WENDRIK_DUEL_FRAME);
    return;
  }
  static Scene scene(64, false);
  const uint32_t threads = ThreadsOf(state.range(0));
  scene.device->SetThreads(threads);
  std::vector<D3DRect> all{{0, 0, int32_t(Width), int32_t(Height)}};
  const auto period = std::chrono::nanoseconds(16666667);
  auto next = std::chrono::steady_clock::now();
  const double start = ProcessSeconds();
  for (auto _ : state) {
    scene.device->Clear(all, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.0f, 0);
    scene.device->BeginScene();
    for (const std::vector<GameVertex>& call : calls)
      scene.device->DrawPrimitive(D3DPT_TRIANGLELIST, kGameVertexFormat, call.data(),
                                  uint32_t(call.size()),
                                  D3DDP_DONOTUPDATEEXTENTS | D3DDP_DONOTLIGHT);
    scene.device->EndScene();
    benchmark::ClobberMemory();
    next += period;
    std::this_thread::sleep_until(next);
  }
  const double spent = ProcessSeconds() - start;
  scene.device->SetThreads(1);
  state.counters["threads"] = double(threads);
  state.counters["cpu_ms_per_frame"] = spent * 1e3 / double(state.iterations());
}
BENCHMARK(BM_PacedDuelFrame)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(60)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
