// FlatC and Zi32b32C over full 640-pixel rows against memset of the same bytes in the same run
// (the goal: FlatC at least half the memset rate), and flat triangles of 4, 16 and 64 pixels, which
// measure the set-up cost per triangle.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "BenchBaseline.h"
#include "image/Image.h"
#include "image/PixelFormat.h"
#include "raster/RasterRoutines.h"
#include "raster/RasterState.h"
#include "raster/mmx_p2/K6Routines.h"
#include "raster/mmx_p2/MxRoutines.h"

WENDRIK_BENCH_BASELINE(
    "BM_FlatC and BM_FlatTriangle against BM_MemsetRow16; BM_Zi32b32C against BM_MemsetRow32; "
    "BM_TexturedSpan and BM_MxSpan against BM_NaiveTexturedLoop; BM_MxBlendSpan, BM_K6Span, "
    "BM_TexturedTriangle and BM_ClassRow against their portable (or MMX-class) rows, as their "
    "labels say");

namespace {

constexpr int kWidth = 640, kRows = 480;

struct Images {
  std::vector<uint16_t> pixels = std::vector<uint16_t>(kWidth * kRows);
  std::vector<uint32_t> depth = std::vector<uint32_t>(kWidth * kRows);
  CMemoryImage target, zBuffer;
  Images() {
    target.Attach(kWidth, kRows, CPixelFormat(PFID_R5G6B5), pixels.data());
    zBuffer.Attach(kWidth, kRows, CPixelFormat(PFID_Z32), depth.data());
  }
};

void SetRowSpan(Images& images, int row) {
  static RasterEdge edge;
  edge.x = 1.0f;
  edge.z = 1e6f;
  Raster.curLeftEdge = &edge;
  Raster.spanStart = 0;
  Raster.spanEnd = kWidth;
  Raster.rowPtr = reinterpret_cast<uint8_t*>(images.pixels.data() + row * kWidth);
  Raster.zRowPtr = reinterpret_cast<uint8_t*>(images.depth.data() + row * kWidth);
  Raster.dzdx = 1.0f;
  Raster.dzdxFixed = 1;
}

void BM_MemsetRow16(benchmark::State& state) {
  Images images;
  int row = 0;
  for (auto _ : state) {
    std::memset(images.pixels.data() + row * kWidth, row, kWidth * 2);
    benchmark::ClobberMemory();
    row = (row + 1) % kRows;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * 2);
}
BENCHMARK(BM_MemsetRow16);

void BM_FlatC(benchmark::State& state) {
  Images images;
  Raster.packedColor = 0xf81f;
  int row = 0;
  for (auto _ : state) {
    SetRowSpan(images, row);
    FlatC(0, kWidth, nullptr, nullptr);
    benchmark::ClobberMemory();
    row = (row + 1) % kRows;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * 2);
}
BENCHMARK(BM_FlatC);

void BM_MemsetRow32(benchmark::State& state) {
  Images images;
  int row = 0;
  for (auto _ : state) {
    std::memset(images.depth.data() + row * kWidth, row, kWidth * 4);
    benchmark::ClobberMemory();
    row = (row + 1) % kRows;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * 4);
}
BENCHMARK(BM_MemsetRow32);

void BM_Zi32b32C(benchmark::State& state) {
  Images images;
  int row = 0;
  for (auto _ : state) {
    SetRowSpan(images, row);
    Zi32b32C(0, kWidth, nullptr, nullptr);
    benchmark::ClobberMemory();
    row = (row + 1) % kRows;
    if (row == 0) std::fill(images.depth.begin(), images.depth.end(), 0u);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * 4);
}
BENCHMARK(BM_Zi32b32C);

// Right triangles of about n pixels (legs of sqrt(2n)), spread over the target.
void BM_FlatTriangle(benchmark::State& state) {
  Images images;
  ResetRasterContext();
  RasterState raster;
  raster.SetCpuClass(0);
  raster.SetTarget(&images.target);
  raster.SetClipRect(CRect(0, 0, kWidth - 1, kRows - 1));
  raster.SetColor(0xffffffff);
  raster.Begin();
  raster.SelectRoutine(RASTER_FLAT);
  const float leg = float(std::sqrt(2.0 * double(state.range(0))));
  int n = 0;
  for (auto _ : state) {
    const float x = float((n * 37) % (kWidth - 20)), y = float((n * 53) % (kRows - 20));
    Raster.ClearVertices();
    Raster.AddVertex({x, y});
    Raster.AddVertex({x + leg, y});
    Raster.AddVertex({x, y + leg});
    Raster.triangleRoutine();
    ++n;
  }
  raster.End();
  state.SetItemsProcessed(state.iterations());
  state.counters["triangles/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FlatTriangle)->Arg(4)->Arg(16)->Arg(64);

// Textured spans. The baseline is the naive loop such a span replaces, measured in the same run
// (about 0.71 Gpix/s when written): plain scalar C++, per pixel 16.16 affine coordinates with a
// perspective division every 16 pixels, the nearest texel of a 256 x 256 r5g6b5 texture, a 16-bit
// depth test and write. Goal: row 90 (32-bit depth, perspective, 16-bit texels) over 640-pixel
// spans at least 1.4 times the baseline and at least 1.0 Gpix/s (items are pixels).

struct TexturedImages : Images {
  std::vector<uint16_t> texels = std::vector<uint16_t>(256 * 256);
  std::vector<uint8_t> indexes = std::vector<uint8_t>(256 * 256);
  std::vector<uint16_t> paletteEntries = std::vector<uint16_t>(256 * 35);
  std::vector<uint16_t> depth16 = std::vector<uint16_t>(kWidth * kRows);
  CMemoryImage texture, texture8, palette;
  RasterState raster;
  RasterEdge edge;
  TexturedImages() {
    for (size_t i = 0; i < texels.size(); ++i) {
      texels[i] = uint16_t(i * 2654435761u >> 7);
      indexes[i] = uint8_t(i * 40503u >> 5);
    }
    for (size_t i = 0; i < paletteEntries.size(); ++i) paletteEntries[i] = uint16_t(i * 31);
    texture.Attach(256, 256, CPixelFormat(PFID_R5G6B5), texels.data());
    texture8.Attach(256, 256, CPixelFormat(PFID_PALETTE8), indexes.data());
    palette.Attach(256, 35, CPixelFormat(PFID_R5G6B5), paletteEntries.data());
    ResetRasterContext();
    raster.SetCpuClass(0);
    raster.SetTarget(&target);
    raster.SetPalette(&palette);
    raster.SetBlendFactors(0.5f, 0.5f, 0.5f, 1.0f);
  }
  // A span of n pixels on a row: texture coordinates sweeping about one texel per pixel with a
  // gentle perspective, depth rising slowly from a little above 0.5.
  void SetTexture(bool paletted) {
    raster.SetTexture(paletted ? &texture8 : &texture);
    raster.SetColorKey(0x00123456);
  }
  void SetSpan(int row, int n) {
    edge = {};
    edge.x = 1.0f;
    edge.z = 0.5f;
    // One texel is 2^10 units of u and 2^18 of v; the perspective values carry rhw = 0.5.
    edge.u = 0.5f * 3.0f * 1024.0f;
    edge.v = 0.5f * float(row) * 65536.0f;
    edge.intensity = 20000.0f;
    Raster.curLeftEdge = &edge;
    Raster.spanStart = 0;
    Raster.spanEnd = n;
    Raster.rowPtr = reinterpret_cast<uint8_t*>(pixels.data() + row * kWidth);
    Raster.zRowPtr = reinterpret_cast<uint8_t*>(depth.data() + row * kWidth);
    Raster.dzdx = 1e-6f;
    Raster.dzdx32 = 32.0f * Raster.dzdx;
    Raster.dzdxFixed = uint32_t(RasterTrunc(Raster.dzdx * 2147483648.0f));
    Raster.dudx = 0.5f * 1024.0f;
    Raster.dvdx = 0.5f * 65536.0f;
    Raster.dudx32 = 32.0f * Raster.dudx;
    Raster.dvdx32 = 32.0f * Raster.dvdx;
    Raster.dudxFixed = uint32_t(RasterTrunc(Raster.dudx * 2)) << 6;
    Raster.dvdxFixed = uint32_t(RasterTrunc(Raster.dvdx * 2)) << 6;
    Raster.didx = 3.0f;
    Raster.didxFixed = 3;
  }
};

// Stored depths: 0 lets every pixel pass, all ones none, and the alternating pattern every other.
enum DepthPattern { kAllPass, kNonePass, kAlternate };
void FillDepth(std::vector<uint32_t>& depth, DepthPattern pattern) {
  for (size_t i = 0; i < depth.size(); ++i)
    depth[i] = pattern == kAllPass ? 0 : pattern == kNonePass ? ~0u : (i & 1 ? 0 : ~0u);
}

void BM_NaiveTexturedLoop(benchmark::State& state) {
  TexturedImages images;
  std::fill(images.depth16.begin(), images.depth16.end(), 0);
  int row = 0;
  for (auto _ : state) {
    uint16_t* out = images.pixels.data() + row * kWidth;
    uint16_t* z = images.depth16.data() + row * kWidth;
    const uint16_t* tex = images.texels.data();
    float zw = 0.5f, uw = 0.5f * 3.0f, vw = 0.5f * float(row);
    const float dzw = 1e-6f * 16, duw = 0.5f * 16, dvw = 0.5f * 0.25f * 16;
    int32_t u = int32_t(uw / zw * 65536.0f), v = int32_t(vw / zw * 65536.0f);
    uint32_t depth = 0x40000000u, dz = 2147;
    for (int x = 0; x < kWidth; x += 16) {
      zw += dzw;
      uw += duw;
      vw += dvw;
      const int32_t u1 = int32_t(uw / zw * 65536.0f), v1 = int32_t(vw / zw * 65536.0f);
      const int32_t du = (u1 - u) / 16, dv = (v1 - v) / 16;
      for (int i = 0; i < 16; ++i) {
        const uint16_t d16 = uint16_t(depth >> 16);
        if (d16 >= z[x + i]) {
          out[x + i] = tex[((v >> 16) & 255) * 256 + ((u >> 16) & 255)];
          z[x + i] = d16;
        }
        u += du;
        v += dv;
        depth += dz;
      }
      u = u1;
      v = v1;
    }
    benchmark::ClobberMemory();
    row = (row + 1) % kRows;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth);
}
BENCHMARK(BM_NaiveTexturedLoop);

// Args: table row, span length, depth pattern, 1 for the reference twin.
void BM_TexturedSpan(benchmark::State& state) {
  TexturedImages images;
  const int row = int(state.range(0)), n = int(state.range(1));
  const bool reference = state.range(3) != 0;
  const RasterRoutine& record = RasterRoutineTable[row];
  FillDepth(images.depth, DepthPattern(state.range(2)));
  images.SetTexture(record.flags & RASTER_PALETTED);
  int targetRow = 0;
  for (auto _ : state) {
    images.SetSpan(targetRow, n);
    if (reference)
      RasterTexturedSpanReference(record.flags);
    else
      record.span(0, n, &images.edge, &images.edge);
    benchmark::ClobberMemory();
    targetRow = (targetRow + 1) % kRows;
  }
  state.SetLabel(record.name);
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
}
BENCHMARK(BM_TexturedSpan)
    ->Args({90, 640, kAllPass, 0})
    ->Args({90, 640, kAllPass, 1})
    ->Args({78, 640, kAllPass, 0})
    ->Args({42, 640, kAllPass, 0})
    ->Args({92, 640, kAllPass, 0})
    ->Args({91, 640, kAllPass, 0})
    ->Args({94, 640, kAllPass, 0})
    ->Args({100, 640, kAllPass, 0})
    ->Args({90, 1, kAllPass, 0})
    ->Args({90, 2, kAllPass, 0})
    ->Args({90, 31, kAllPass, 0})
    ->Args({90, 32, kAllPass, 0})
    ->Args({90, 33, kAllPass, 0})
    ->Args({90, 64, kAllPass, 0})
    ->Args({90, 640, kNonePass, 0})
    ->Args({90, 640, kAlternate, 0});

// MMX-class spans over 640-pixel rows, scalar and SSE2 pixel paths, beside the portable row of
// the same flags and the naive loop above (same run). Goal: the SSE2 path of
// Zi32Texture16FastPerspective1516MX at least 1.0 Gpix/s. Args: span (0 perspective with depth,
// 1 8-bit perspective shaded with depth, 2 linear with depth), path (0 scalar, 1 SSE2).
void BM_MxSpan(benchmark::State& state) {
  TexturedImages images;
  using Span = void (*)(int32_t, int32_t, RasterEdge*, RasterEdge*);
  const Span spans[] = {Zi32Texture16FastPerspective1516MX,
                        Zi32Texture8FastPerspectiveGouraudmono1516MX, Zi32Texture16Linear1516MX};
  const char* names[] = {"Zi32Texture16FastPerspective1516MX",
                         "Zi32Texture8FastPerspectiveGouraudmono1516MX",
                         "Zi32Texture16Linear1516MX"};
  const int which = int(state.range(0));
  SetMxPixelPath(state.range(1) ? MxPixelPath::Sse2 : MxPixelPath::Scalar);
  FillDepth(images.depth, kAllPass);
  images.SetTexture(which == 1);
  // The MMX spans read the palette block at row 3 for shading (the bound palette).
  int targetRow = 0;
  for (auto _ : state) {
    images.SetSpan(targetRow, kWidth);
    MxScratch.lineAddress = reinterpret_cast<uint8_t*>(images.pixels.data() + targetRow * kWidth);
    MxScratch.zLineAddress = reinterpret_cast<uint8_t*>(images.depth.data() + targetRow * kWidth);
    MxScratch.uStepFixed = uint32_t(RasterTrunc(Raster.dudx)) << 6;
    MxScratch.vStepFixed = uint32_t(RasterTrunc(Raster.dvdx)) << 6;
    MxScratch.zStepFixed = uint32_t(RasterTrunc(Raster.dzdx * 2147483648.0));
    MxScratch.intensityStepFixed = 3;
    for (uint16_t& lane : MxScratch.intensityStepQuad) lane = 6;
    spans[which](0, kWidth, &images.edge, &images.edge);
    benchmark::ClobberMemory();
    targetRow = (targetRow + 1) % kRows;
  }
  SetMxPixelPath(MxPixelPath::Sse2);
  state.SetLabel(std::string(names[which]) + (state.range(1) ? " sse2" : " scalar"));
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth);
}
BENCHMARK(BM_MxSpan)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Args({2, 0})->Args(
    {2, 1});

// MMX-class blend spans over 640-pixel rows (SSE2 pixel path) against the portable row of the
// same flags in the same run. Goal: no blend slower than its portable row. Args: blend (0 add,
// 1 variable-factor add, 2 interpolating with shading), 1 for the portable row.
void BM_MxBlendSpan(benchmark::State& state) {
  TexturedImages images;
  using Span = void (*)(int32_t, int32_t, RasterEdge*, RasterEdge*);
  const Span spans[] = {Zi32Texture16LinearAddTransparency1516MX,
                        Zi32Texture16LinearAddVarTransparency1516MX,
                        Zi32Texture16LinearVarTransparencyGouraudmono1516MX};
  const char* portable[] = {"Zi32Texture1516LinearAddTransparency1516C",
                            "Zi32Texture1516LinearAddVarTransparencyGouraudmono1516C",
                            "Zi32Texture1516LinearVarTransparencyGouraudmono1516C"};
  const int which = int(state.range(0));
  const RasterRoutine* record = nullptr;
  for (const RasterRoutine& r : RasterRoutineTable)
    if (r.name && std::string(r.name) == portable[which]) record = &r;
  if (state.range(1) && !record) {
    state.SkipWithError("no portable row of these flags");
    return;
  }
  RasterState factors;
  factors.SetBlendFactors(0.5f, 0.75f, 0.25f, 0);
  FillDepth(images.depth, kAllPass);
  images.SetTexture(false);
  int targetRow = 0;
  for (auto _ : state) {
    images.SetSpan(targetRow, kWidth);
    if (state.range(1)) {
      record->span(0, kWidth, &images.edge, &images.edge);
    } else {
      MxScratch.lineAddress = reinterpret_cast<uint8_t*>(images.pixels.data() + targetRow * kWidth);
      MxScratch.zLineAddress = reinterpret_cast<uint8_t*>(images.depth.data() + targetRow * kWidth);
      MxScratch.uStepFixed = uint32_t(RasterTrunc(Raster.dudx)) << 6;
      MxScratch.vStepFixed = uint32_t(RasterTrunc(Raster.dvdx)) << 6;
      MxScratch.zStepFixed = uint32_t(RasterTrunc(Raster.dzdx));
      MxScratch.intensityStepFixed = 3;
      for (uint16_t& lane : MxScratch.intensityStepQuad) lane = 6;
      spans[which](0, kWidth, &images.edge, &images.edge);
    }
    benchmark::ClobberMemory();
    targetRow = (targetRow + 1) % kRows;
  }
  state.SetLabel(state.range(1) ? portable[which] : "MX");
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth);
}
BENCHMARK(BM_MxBlendSpan)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({2, 0})
    ->Args({2, 1});

// K6-3D spans over 640-pixel rows against the MMX-class spans of the same flags (the shadow span
// against the Pentium II/III ones, the MMX class having none), same run, SSE2 pixel path. Goal:
// Zi32Texture16FastPerspective1516K63D at least 1.0 Gpix/s; the rest reported. Args: span (0
// perspective with depth, 1 8-bit perspective shaded with depth, 2 add blend, 3 32-bit depth
// only, 4 16-bit depth only, 5 shadow), class (0 K6-3D, 1 MMX or "ShadowFlatPII", 2
// "ShadowFlatP!!!").
void BM_K6Span(benchmark::State& state) {
  TexturedImages images;
  using Span = void (*)(int32_t, int32_t, RasterEdge*, RasterEdge*);
  const Span spans[][3] = {
      {Zi32Texture16FastPerspective1516K63D, Zi32Texture16FastPerspective1516MX, nullptr},
      {Zi32Texture8FastPerspectiveGouraudmono1516K63D, Zi32Texture8FastPerspectiveGouraudmono1516MX,
       nullptr},
      {Zi32Texture16LinearAddTransparency1516K63D, Zi32Texture16LinearAddTransparency1516MX,
       nullptr},
      {Zi32b32K63D, Zi32b32AsmMMX3, nullptr},
      {Zi32b15K63D, Zi32b15AsmMMX3, nullptr},
      {ShadowFlatK63D, ShadowFlatPII, ShadowFlatP3}};
  const char* names[][3] = {
      {"Zi32Texture16FastPerspective1516K63D", "Zi32Texture16FastPerspective1516MX", ""},
      {"Zi32Texture8FastPerspectiveGouraudmono1516K63D",
       "Zi32Texture8FastPerspectiveGouraudmono1516MX", ""},
      {"Zi32Texture16LinearAddTransparency1516K63D", "Zi32Texture16LinearAddTransparency1516MX",
       ""},
      {"Zi32b32 K63D", "Zi32b32AsmMMX3", ""},
      {"Zi32b15 K63D", "Zi32b15AsmMMX3", ""},
      {"ShadowFlatK63D", "ShadowFlatPII", "ShadowFlatP!!!"}};
  const int which = int(state.range(0)), cls = int(state.range(1));
  const Span span = spans[which][cls];
  if (!span) {
    state.SkipWithError("no span of this class");
    return;
  }
  SetMxPixelPath(MxPixelPath::Sse2);
  FillDepth(images.depth, kAllPass);
  images.SetTexture(which == 1);
  std::vector<uint16_t> depth16(kWidth);
  if (which == 5) {
    // The shadow map is the 256 x 256 texture; every scene depth is set and every pixel lands in
    // the map, half of them in shadow.
    images.raster.SetTexture(&images.texture);
    for (uint32_t& d : images.depth) d = 0x40000000;
    Raster.shadowCoef[1][0] = 0.0f, Raster.shadowCoef[1][2] = 0.25f, Raster.shadowCoef[1][3] = 0;
    Raster.shadowRow[0] = 1.0f, Raster.shadowRow[2] = 0.0f, Raster.shadowRow[3] = 0.0f;
    for (float& t : Raster.shadowCoef[3]) t = 0;
    Raster.shadowCoef[3][0] = 0.5f;
    Raster.shadowOffsetX = Raster.shadowOffsetY = 0;
    Raster.shadowBias = 0;
    Raster.packedColor = 0x1234;
  }
  int targetRow = 0;
  for (auto _ : state) {
    images.SetSpan(targetRow, kWidth);
    MxScratch.lineAddress = reinterpret_cast<uint8_t*>(images.pixels.data() + targetRow * kWidth);
    MxScratch.zLineAddress =
        which == 4 ? reinterpret_cast<uint8_t*>(depth16.data())
                   : reinterpret_cast<uint8_t*>(images.depth.data() + targetRow * kWidth);
    MxScratch.uStepFixed = uint32_t(RasterTrunc(Raster.dudx)) << 6;
    MxScratch.vStepFixed = uint32_t(RasterTrunc(Raster.dvdx)) << 6;
    MxScratch.zStepFixed = uint32_t(RasterTrunc(Raster.dzdx * 2147483648.0));
    MxScratch.intensityStepFixed = 3;
    for (uint16_t& lane : MxScratch.intensityStepQuad) lane = 6;
    span(0, kWidth, &images.edge, &images.edge);
    benchmark::ClobberMemory();
    targetRow = (targetRow + 1) % kRows;
    if (which >= 3 && which <= 4 && targetRow == 0) FillDepth(images.depth, kAllPass);
  }
  state.SetLabel(names[which][cls]);
  state.SetItemsProcessed(int64_t(state.iterations()) * kWidth);
}
BENCHMARK(BM_K6Span)
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->Args({5, 0})
    ->Args({5, 1})
    ->Args({5, 2});

// Small textured triangles (about 4 and 16 pixels) per second through the whole set-up, MMX class
// against the portable rows. Args: pixels, processor class (1 portable, 4 MMX).
void BM_TexturedTriangle(benchmark::State& state) {
  TexturedImages images;
  ResetRasterContext();
  RasterState raster;
  raster.SetCpuClass(state.range(1) == 4 ? 0x800001 : 0);
  raster.SetTarget(&images.target);
  raster.SetZBuffer(&images.zBuffer);
  raster.SetTexture(&images.texture);
  raster.SetClipRect(CRect(0, 0, kWidth - 1, kRows - 1));
  raster.Begin();
  raster.SelectRoutine(0x10e);
  FillDepth(images.depth, kAllPass);
  const float leg = float(std::sqrt(2.0 * double(state.range(0))));
  int n = 0;
  for (auto _ : state) {
    const float x = float((n * 37) % (kWidth - 20)), y = float((n * 53) % (kRows - 20));
    Raster.ClearVertices();
    Raster.AddVertex({x, y, 0.5f, 0, 0});
    Raster.AddVertex({x + leg, y, 0.5f, 0.1f, 0});
    Raster.AddVertex({x, y + leg, 0.5f, 0, 0.1f});
    Raster.triangleRoutine();
    ++n;
  }
  raster.End();
  state.SetLabel(Raster.routineName ? Raster.routineName : "");
  state.counters["triangles/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TexturedTriangle)->Args({4, 1})->Args({4, 4})->Args({16, 1})->Args({16, 4});

// Whole rows (set-up, stepping and spans) of each processor class against the portable row of the
// same flags, same run: a 16-bit textured add, variable-factor add and interpolating (shaded)
// row, the two depth-only rows and the shadow row, over large triangles (items are pixels, each
// triangle counting its area). Goal: no class slower than the portable row. Args: row (0 add, 1
// variable-factor add, 2 interpolating, 3 16-bit depth only, 4 32-bit depth only, 5 shadow),
// class (0 portable, 1 MMX, 2 Pentium II, 3 Pentium III).
void BM_ClassRow(benchmark::State& state) {
  struct Row {
    uint32_t flags, target;
  };
  const Row rows[] = {{0x200010e, RASTER_TARGET_R5G6B5},  {0x1200010e, RASTER_TARGET_R5G6B5},
                      {0x1010010e, RASTER_TARGET_R5G6B5}, {0x806, RASTER_TARGET_R5G6B5},
                      {0x106, RASTER_TARGET_R5G6B5},      {0x10117, RASTER_TARGET_OTHER16}};
  const uint32_t classes[] = {RASTER_CPU_PORTABLE, RASTER_CPU_MMX, RASTER_CPU_PENTIUM2,
                              RASTER_CPU_PENTIUM3};
  const Row& row = rows[state.range(0)];
  TexturedImages images;
  CMemoryImage zBuffer16;
  zBuffer16.Attach(kWidth, kRows, CPixelFormat(PFID_Z16), images.depth16.data());
  RasterState& raster = images.raster;
  raster.SetZBuffer(row.flags == 0x806 ? &zBuffer16 : &images.zBuffer);
  raster.SetTexture(&images.texture);
  raster.SetClipRect(CRect(0, 0, kWidth - 1, kRows - 1));
  raster.SetColor(0xff808080);
  raster.SetBlendFactors(0.5f, 0.75f, 0.25f, 0);
  raster.Begin();
  std::vector<uint16_t> shadowDepths(256 * 256);
  CMemoryImage shadowMap;
  if (row.flags == 0x10117) {
    // A scene drawn everywhere at depth 0.5 whose every pixel lands in the 256 x 256 shadow map
    // (map column 0.2 x, row 0.2 y, divisor 1), half of the map's texels shadowing.
    for (size_t i = 0; i < shadowDepths.size(); ++i) shadowDepths[i] = i & 1 ? 0 : 0xffff;
    shadowMap.Attach(256, 256, CPixelFormat(PFID_Z16), shadowDepths.data());
    raster.SetTexture(&shadowMap);
    std::fill(images.depth.begin(), images.depth.end(), 0x40000000u);
    for (auto* lanes : Raster.shadowCoef)
      for (int lane = 0; lane < 4; ++lane) lanes[lane] = 0;
    Raster.shadowCoef[1][2] = 0.1f;  // per column
    Raster.shadowCoef[0][3] = 0.1f;  // per row
    Raster.shadowCoef[3][0] = 1.0f;  // the divisor's constant
    Raster.shadowXLow = Raster.shadowYLow = -1.0f;
    Raster.shadowXHigh = Raster.shadowYHigh = 256.0f;
    Raster.shadowOffsetX = Raster.shadowOffsetY = 0;
    Raster.shadowBias = 0;
    Raster.packedColor = 0x1234;
  }
  raster.SelectRoutine(row.flags, row.target << 8 | classes[state.range(1)]);
  const std::string name = Raster.routineName ? Raster.routineName : "";
  if (Raster.triangleRoutine == RasterRoutineTable[0].triangle) {
    state.SkipWithError("no row of these flags for this class");
    return;
  }
  constexpr float kLeg = 300.0f;
  int n = 0;
  for (auto _ : state) {
    // Depths and rhw rise from frame to frame, so the depth test keeps passing.
    const float x = float((n * 37) % (kWidth - 310)), y = float((n * 53) % (kRows - 310));
    const float z = 0.25f + float(n % 1024) / 4096.0f;
    Raster.ClearVertices();
    Raster.AddVertex({x, y, z, 0, 0, 8000, 8000, 8000, 16000});
    Raster.AddVertex({x + kLeg, y, z, 255.0f * z, 0, 30000, 20000, 10000, 16000});
    Raster.AddVertex({x, y + kLeg, z, 0, 255.0f * z, 1000, 2000, 3000, 16000});
    Raster.triangleRoutine();
    if (++n % 1024 == 0 && row.flags != 0x10117) {
      FillDepth(images.depth, kAllPass);
      std::fill(images.depth16.begin(), images.depth16.end(), 0);
    }
  }
  raster.End();
  if (row.flags == 0x10117 &&
      std::count(images.pixels.begin(), images.pixels.end(), uint16_t(0x1234)) == 0) {
    state.SkipWithError("the shadow row shadowed nothing");
    return;
  }
  state.SetLabel(name);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kLeg * kLeg / 2));
}
BENCHMARK(BM_ClassRow)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1, 2, 3}});

}  // namespace
