// Whole frames of the reference device, hashed: a change of arithmetic anywhere in the pipeline
// (a faster inner loop, another way of stepping attributes) that moves one pixel or one depth
// value changes a hash. Each frame is drawn with one thread and with several, which must agree
// byte for byte, and with the same pixel count and call log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "platform/DirectXErrors.h"
#include "platform/device3d/D3DStates.h"
#include "platform/device3d/Rasterizer.h"
#include "platform/device3d/ReferenceDevice.h"
#include "platform/device3d/RunKernel.h"
#include "platform/display/Direct3D.h"
#include "platform/display/DirectDraw.h"

namespace {

using namespace platform;

constexpr uint32_t kWidth = 96, kHeight = 72;

const DDPixelFormat kA4R4G4B4 = RgbFormat(16, 0x0F00, 0x00F0, 0x000F, 0xF000);

uint64_t Fnv(uint64_t hash, const uint8_t* bytes, size_t size) {
  for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
  return hash;
}

// The bytes of a 16-bit surface of the test's size, row after row without the pitch's padding.
std::vector<uint8_t> Rows(DirectDrawSurface& surface) {
  std::vector<uint8_t> out;
  for (uint32_t y = 0; y < kHeight; ++y) {
    const uint8_t* row = surface.Memory() + y * surface.PitchBytes();
    out.insert(out.end(), row, row + kWidth * 2);
  }
  return out;
}

// A fixed sequence of numbers, the same on every host.
struct Sequence {
  uint32_t state;
  uint32_t Next() {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  }
  float Between(float low, float high) { return low + (high - low) * float(Next() % 10001) / 1e4f; }
};

struct Pass {
  std::vector<std::pair<uint32_t, uint32_t>> renderStates;
  std::vector<std::pair<uint32_t, uint32_t>> stageStates;
  bool textured;
  int triangles;
};

struct Frame {
  const char* name;
  std::vector<Pass> passes;
  bool handFilledDepth;  // the z-buffer holds a pattern instead of a clear
  uint64_t golden;
};

const std::pair<uint32_t, uint32_t> kOpaque[] = {{D3DRENDERSTATE_ALPHABLENDENABLE, 0}};

std::vector<std::pair<uint32_t, uint32_t>> Blend(uint32_t source, uint32_t destination) {
  return {{D3DRENDERSTATE_ALPHABLENDENABLE, 1},
          {D3DRENDERSTATE_SRCBLEND, source},
          {D3DRENDERSTATE_DESTBLEND, destination},
          {D3DRENDERSTATE_ZWRITEENABLE, 0}};
}

const std::vector<std::pair<uint32_t, uint32_t>> kModulateLinear = {
    {D3DTSS_COLOROP, D3DTOP_MODULATE}, {D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {D3DTSS_COLORARG2, D3DTA_DIFFUSE}, {D3DTSS_ALPHAOP, D3DTOP_MODULATE},
    {D3DTSS_ALPHAARG1, D3DTA_TEXTURE}, {D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
    {D3DTSS_MAGFILTER, D3DTFG_LINEAR}, {D3DTSS_MINFILTER, D3DTFN_LINEAR},
    {D3DTSS_MIPFILTER, D3DTFP_LINEAR}};
// Linear filtering on the top level only, wrapped: the game's usual textured faces.
const std::vector<std::pair<uint32_t, uint32_t>> kModulateTopLevel = {
    {D3DTSS_COLOROP, D3DTOP_MODULATE}, {D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {D3DTSS_COLORARG2, D3DTA_DIFFUSE}, {D3DTSS_ALPHAOP, D3DTOP_MODULATE},
    {D3DTSS_ALPHAARG1, D3DTA_TEXTURE}, {D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
    {D3DTSS_MAGFILTER, D3DTFG_LINEAR}, {D3DTSS_MINFILTER, D3DTFN_LINEAR},
    {D3DTSS_MIPFILTER, D3DTFP_NONE},   {D3DTSS_ADDRESS, D3DTADDRESS_WRAP}};
const std::vector<std::pair<uint32_t, uint32_t>> kGouraud = {{D3DTSS_COLOROP, D3DTOP_SELECTARG2},
                                                             {D3DTSS_COLORARG2, D3DTA_DIFFUSE},
                                                             {D3DTSS_ALPHAOP, D3DTOP_SELECTARG2},
                                                             {D3DTSS_ALPHAARG2, D3DTA_DIFFUSE}};
const std::vector<std::pair<uint32_t, uint32_t>> kPointNoMip = {
    {D3DTSS_COLOROP, D3DTOP_MODULATE}, {D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
    {D3DTSS_MAGFILTER, D3DTFG_POINT},  {D3DTSS_MINFILTER, D3DTFN_POINT},
    {D3DTSS_MIPFILTER, D3DTFP_POINT},  {D3DTSS_ADDRESS, D3DTADDRESS_MIRROR}};

class DeviceGoldenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetDisplaySystem(DefaultDisplayConfig());
    ASSERT_EQ(DirectDrawCreate(nullptr, draw), DD_OK);
    MakeTexture();
  }
  void TearDown() override { ResetDisplaySystem(DefaultDisplayConfig()); }

  SurfacePtr Surface(uint32_t width, uint32_t height, const DDPixelFormat& format, uint32_t caps,
                     uint32_t mipLevels = 0) {
    DDSurfaceDesc desc;
    desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
    if (mipLevels) desc.dwFlags |= DDSD_MIPMAPCOUNT;
    desc.dwWidth = width;
    desc.dwHeight = height;
    desc.dwMipMapCount = mipLevels;
    desc.ddpfPixelFormat = format;
    desc.ddsCaps.dwCaps = caps;
    SurfacePtr s;
    EXPECT_EQ(draw->CreateSurface(desc, s), DD_OK);
    return s;
  }

  // A 32 x 32 a4r4g4b4 texture with its mip chain down to 1 x 1, every level a different
  // pattern with alpha from clear to opaque, so that filters, levels and alpha all show.
  void MakeTexture() {
    textureTop = Surface(32, 32, kA4R4G4B4, DDSCAPS_TEXTURE | DDSCAPS_MIPMAP | DDSCAPS_COMPLEX, 6);
    SurfacePtr level = textureTop;
    for (uint32_t n = 0; level; ++n) {
      for (uint32_t y = 0; y < level->Height(); ++y)
        for (uint32_t x = 0; x < level->Width(); ++x) {
          uint16_t texel = uint16_t(((x * 7 + y * 3 + n * 5) * 2654435761u) >> 16);
          std::memcpy(level->Memory() + y * level->PitchBytes() + x * 2, &texel, 2);
        }
      SurfacePtr next;
      DDSurfaceCaps caps;
      caps.dwCaps = DDSCAPS_MIPMAP;
      level->GetAttachedSurface(caps, next);
      level = next;
    }
    ASSERT_EQ(textureTop->QueryTexture(texture), DD_OK);
  }

  struct Result {
    std::vector<uint8_t> colour, depth;
    uint64_t pixels = 0;
    size_t calls = 0;
    uint64_t Hash() const {
      return Fnv(Fnv(0xCBF29CE484222325ull, colour.data(), colour.size()), depth.data(),
                 depth.size());
    }
  };

  struct Drawing {
    SurfacePtr target, depth;
    std::shared_ptr<ReferenceDevice> device;
  };
  // A fresh 16-bit target with its d16 buffer, and a device drawing on it with `threads`.
  Drawing MakeDevice(uint32_t threads) {
    Drawing d;
    d.target = Surface(kWidth, kHeight, R5G6B5(), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    d.depth = Surface(kWidth, kHeight, DepthFormat(16, 0xFFFF), DDSCAPS_ZBUFFER);
    EXPECT_EQ(d.target->AddAttachedSurface(d.depth), DD_OK);
    d.device = std::make_shared<ReferenceDevice>(d.target, std::vector<DDPixelFormat>{}, true);
    d.device->SetThreads(threads);
    // These frames are small: every call and clear is shared all the same, so that the threads'
    // stripes are what is checked.
    d.device->SetSharing({0, 0});
    return d;
  }

  // Draws the frame on a fresh target with `threads` threads.
  Result DrawFrame(const Frame& frame, uint32_t threads) {
    auto [target, depth, device] = MakeDevice(threads);
    target->FillRect({0, 0, int32_t(kWidth), int32_t(kHeight)}, 0x39E7);
    if (frame.handFilledDepth) {
      // Bands of depth the faces pass and fail, one of them exactly at a face's trunc(z x 65535).
      for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
          uint16_t d = (x / 12) % 3 == 0 ? 0x2000 : (x / 12) % 3 == 1 ? 0xF000 : 32767;
          std::memcpy(depth->Memory() + y * depth->PitchBytes() + x * 2, &d, 2);
        }
    } else {
      depth->FillRect({0, 0, int32_t(kWidth), int32_t(kHeight)}, 0xFFFF);
    }
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    Sequence random{12345};
    EXPECT_EQ(device->BeginScene(), DD_OK);
    for (const Pass& pass : frame.passes) {
      for (auto [state, value] : pass.renderStates) device->SetRenderState(state, value);
      for (auto [type, value] : pass.stageStates) device->SetTextureStageState(0, type, value);
      device->SetTexture(0, pass.textured ? texture : nullptr);
      std::vector<GameVertex> vertices;
      for (int t = 0; t < pass.triangles * 3; ++t) {
        GameVertex v{};
        v.sx = random.Between(-20, kWidth + 20);
        v.sy = random.Between(-20, kHeight + 20);
        v.sz = frame.handFilledDepth && t % 6 < 3 ? 0.5f : random.Between(0, 1);
        v.rhw = random.Between(0.2f, 2);
        v.diffuse = random.Next() | (t % 2 ? 0xFF000000u : 0);
        v.tu = random.Between(-2, 3);
        v.tv = random.Between(-2, 3);
        vertices.push_back(v);
      }
      EXPECT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, kGameVertexFormat, vertices.data(),
                                      uint32_t(vertices.size()),
                                      D3DDP_DONOTUPDATEEXTENTS | D3DDP_DONOTLIGHT),
                DD_OK);
    }
    EXPECT_EQ(device->EndScene(), DD_OK);
    EXPECT_TRUE(device->Faults().empty());
    Result r;
    r.colour = Rows(*target);
    r.depth = Rows(*depth);
    r.pixels = device->PixelsDrawn();
    r.calls = device->Calls().size();
    return r;
  }

  DirectDrawPtr draw;
  SurfacePtr textureTop;
  TexturePtr texture;
};

TEST_F(DeviceGoldenTest, FramesKeepTheirPixelsForAnyNumberOfThreads) {
  const std::vector<std::pair<uint32_t, uint32_t>> opaque(std::begin(kOpaque), std::end(kOpaque));
  auto alphaTest = opaque;
  alphaTest.insert(alphaTest.end(), {{D3DRENDERSTATE_ALPHATESTENABLE, 1},
                                     {D3DRENDERSTATE_ALPHAREF, 0x80},
                                     {D3DRENDERSTATE_ALPHAFUNC, D3DCMP_GREATER}});
  const Frame frames[] = {
      {"opaque bilinear mip-mapped",
       {{opaque, kModulateLinear, true, 24}},
       false,
       0x8a77f7157238aeb7ull},
      {"point sampled mirrored", {{opaque, kPointNoMip, true, 24}}, false, 0xc4a9984daeecafbull},
      {"alpha tested", {{alphaTest, kModulateLinear, true, 24}}, false, 0x8dde50c9931fcb44ull},
      {"alpha tested, top level",
       {{alphaTest, kModulateTopLevel, true, 24}},
       false,
       0x7fd6d62a334f583aull},
      {"alpha blended over opaque",
       {{opaque, kModulateTopLevel, true, 12},
        {Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA), kModulateTopLevel, true, 12}},
       false,
       0xd5c3e68a4796b85ull},
      // The second blend takes the factors the other way round from the first: each draw call
      // must start from its own states, not from what the last call left.
      {"alpha blended both ways over opaque",
       {{opaque, kModulateTopLevel, true, 12},
        {Blend(D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA), kModulateTopLevel, true, 12},
        {Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA), kModulateTopLevel, true, 12}},
       false,
       0x63852078b03b1e60ull},
      {"additive over opaque",
       {{opaque, kModulateTopLevel, true, 12},
        {Blend(D3DBLEND_ONE, D3DBLEND_ONE), kModulateTopLevel, true, 12}},
       false,
       0x659faf714a0adf3eull},
      {"subtractive over opaque",
       {{opaque, kModulateLinear, true, 12},
        {Blend(D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR), kModulateLinear, true, 12}},
       false,
       0xe6ca9b4a81a827d9ull},
      {"untextured Gouraud with blending",
       {{opaque, kGouraud, false, 12},
        {Blend(D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO), kGouraud, false, 12}},
       false,
       0xf5c276836b4001a6ull},
      {"z-tested against a hand-filled d16 buffer",
       {{opaque, kModulateLinear, true, 24}},
       true,
       0xa18a4a7aaf2d0442ull},
  };
  for (const Frame& frame : frames) {
    SCOPED_TRACE(frame.name);
    Result one = DrawFrame(frame, 1);
    EXPECT_GT(one.pixels, 0u);
    for (uint32_t threads : {2u, 3u, 8u}) {
      SCOPED_TRACE(threads);
      Result many = DrawFrame(frame, threads);
      EXPECT_TRUE(many.colour == one.colour);
      EXPECT_TRUE(many.depth == one.depth);
      EXPECT_EQ(many.pixels, one.pixels);
      EXPECT_EQ(many.calls, one.calls);
    }
    EXPECT_EQ(one.Hash(), frame.golden) << std::hex << "0x" << one.Hash();
  }
}

// Long calls, whose vertices the calling thread reads before the threads share their triangles:
// lists with corners that cannot be drawn, strips, fans and indexed lists, after a clear of
// several overlapping rectangles that each band clears its share of. Every thread count leaves
// the same picture, depth, pixel count and faults.
TEST_F(DeviceGoldenTest, LongCallsAndClearsKeepTheirPixelsForAnyNumberOfThreads) {
  struct Outcome {
    std::vector<uint8_t> colour, depth;
    uint64_t pixels = 0;
    std::vector<std::pair<int, uint32_t>> faults;
  };
  auto draw = [&](uint32_t threads) {
    auto [target, depth, device] = MakeDevice(threads);
    target->FillRect({0, 0, int32_t(kWidth), int32_t(kHeight)}, 0x1234);
    depth->FillRect({0, 0, int32_t(kWidth), int32_t(kHeight)}, 0x4321);
    // Overlapping, partly outside the target, one empty and one upside down.
    std::vector<D3DRect> rects{
        {-5, -5, 40, 30}, {20, 10, 90, 80}, {50, 50, 50, 60}, {60, 40, 70, 20}, {0, 65, 96, 72}};
    EXPECT_EQ(device->Clear(rects, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699, 0.75f, 0),
              DD_OK);
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetTexture(0, texture);
    for (auto [type, value] : kModulateLinear) device->SetTextureStageState(0, type, value);
    Sequence random{4242};
    auto vertices = [&](int count) {
      std::vector<GameVertex> out;
      for (int i = 0; i < count; ++i) {
        GameVertex v{};
        v.sx = random.Between(-20, kWidth + 20);
        v.sy = random.Between(-20, kHeight + 20);
        v.sz = random.Between(0, 1);
        v.rhw = random.Between(0.2f, 2);
        v.diffuse = random.Next() | 0xFF000000u;
        v.tu = random.Between(-2, 3);
        v.tv = random.Between(-2, 3);
        out.push_back(v);
      }
      return out;
    };
    const uint32_t flags = D3DDP_DONOTUPDATEEXTENTS | D3DDP_DONOTLIGHT;
    EXPECT_EQ(device->BeginScene(), DD_OK);
    std::vector<GameVertex> list = vertices(3 * 700);
    list[3 * 10 + 1].rhw = 0;  // two triangles left out, the rest drawn
    list[3 * 650].sx = std::numeric_limits<float>::quiet_NaN();
    device->DrawPrimitive(D3DPT_TRIANGLELIST, kGameVertexFormat, list.data(), uint32_t(list.size()),
                          flags);
    std::vector<GameVertex> strip = vertices(600);
    device->DrawPrimitive(D3DPT_TRIANGLESTRIP, kGameVertexFormat, strip.data(),
                          uint32_t(strip.size()), flags);
    std::vector<GameVertex> fan = vertices(500);
    device->DrawPrimitive(D3DPT_TRIANGLEFAN, kGameVertexFormat, fan.data(), uint32_t(fan.size()),
                          flags);
    std::vector<GameVertex> shared = vertices(64);
    std::vector<uint16_t> indices;
    for (int i = 0; i < 3 * 400; ++i) indices.push_back(uint16_t(random.Next() % 64));
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, kGameVertexFormat, shared.data(),
                                 uint32_t(shared.size()), indices.data(), uint32_t(indices.size()),
                                 flags);
    EXPECT_EQ(device->EndScene(), DD_OK);
    Outcome o;
    o.colour = Rows(*target);
    o.depth = Rows(*depth);
    o.pixels = device->PixelsDrawn();
    for (const DeviceFault& f : device->Faults()) o.faults.push_back({int(f.kind), f.call});
    if (threads > 1) EXPECT_GT(device->SharedJobs(), 0u);
    return o;
  };
  Outcome one = draw(1);
  // The bad corners are reported once, for the list's call, and the rest of it is drawn.
  ASSERT_EQ(one.faults.size(), 1u);
  EXPECT_EQ(one.faults[0].first, int(DeviceFault::BadVertex));
  EXPECT_GT(one.pixels, 0u);
  for (uint32_t threads : {2u, 3u, 8u}) {
    SCOPED_TRACE(threads);
    Outcome many = draw(threads);
    EXPECT_TRUE(many.colour == one.colour);
    EXPECT_TRUE(many.depth == one.depth);
    EXPECT_EQ(many.pixels, one.pixels);
    EXPECT_EQ(many.faults, one.faults);
  }
}

// A target and depth buffer, drawn on by copies of a pipeline.
struct Buffers {
  std::vector<uint8_t> colour, depth;
  bool withDepth = true;
  uint64_t written = 0;
  // The triangles of `vertices` drawn on a copy of these buffers, by the general loop or by the
  // loop the pipeline's states choose.
  Buffers Draw(PixelPipeline p, bool general, const std::vector<RasterVertex>& vertices) const {
    Buffers out = *this;
    p.generalPathOnly = general;
    p.target = out.colour.data();
    p.depth = withDepth ? out.depth.data() : nullptr;
    for (size_t v = 0; v + 2 < vertices.size(); v += 3)
      out.written += DrawTriangle(p, vertices[v], vertices[v + 1], vertices[v + 2]);
    return out;
  }
};

// The row loops made for the game's usual states against the general loop: random states
// (including those that fall back to the general loop), random triangles partly off the target,
// the same target, depth buffer and pixel count from both. The run loops are kept out: they
// step between perspective-correct points and have a test of their own.
TEST(DeviceFastPathTest, UsualStateLoopsDrawWhatTheGeneralLoopDraws) {
  Sequence random{777};
  auto pick = [&](std::initializer_list<uint32_t> values) {
    return *(values.begin() + random.Next() % values.size());
  };
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    // The texture: 16-bit (the fast loops) or 32-bit, sides a power of two or not, one or two
    // levels.
    const DDPixelFormat textureFormat = pick({0, 1, 2}) == 0 ? R5G6B5()
                                        : random.Next() % 2
                                            ? kA4R4G4B4
                                            : RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    PixelLayout textureLayout;
    ASSERT_TRUE(LayoutOf(textureFormat, textureLayout));
    PixelDecoder textureDecoder;
    ASSERT_TRUE(textureDecoder.Build(textureLayout));
    const uint32_t levelWidths[2] = {pick({16, 12, 32}), 0};
    const uint32_t levelHeights[2] = {pick({8, 16, 6}), 0};
    std::vector<uint8_t> texels[2];
    PixelPipeline p;
    TextureView& tex = p.texture;
    tex.levelCount = random.Next() % 4 == 0 ? 0 : random.Next() % 3 == 0 ? 2 : 1;
    for (uint32_t level = 0; level < tex.levelCount; ++level) {
      uint32_t w = level ? std::max(1u, levelWidths[0] / 2) : levelWidths[0];
      uint32_t h = level ? std::max(1u, levelHeights[0] / 2) : levelHeights[0];
      texels[level].resize(size_t(w) * h * textureLayout.bytes);
      for (uint8_t& b : texels[level]) b = uint8_t(random.Next());
      tex.levels[level] = {texels[level].data(), int32_t(w * textureLayout.bytes), w, h};
    }
    tex.layout = textureLayout;
    tex.decoder = random.Next() % 5 ? &textureDecoder : nullptr;
    tex.addressU = pick({D3DTADDRESS_WRAP, D3DTADDRESS_WRAP, D3DTADDRESS_MIRROR, D3DTADDRESS_CLAMP,
                         D3DTADDRESS_BORDER});
    tex.addressV = random.Next() % 4 ? tex.addressU : uint32_t(D3DTADDRESS_WRAP);
    tex.border = random.Next();
    tex.linearMagnify = random.Next() % 2;
    tex.linearMinify = random.Next() % 4 ? tex.linearMagnify : !tex.linearMagnify;
    tex.mipFilter = pick({D3DTFP_NONE, D3DTFP_POINT, D3DTFP_LINEAR});

    // The target: r5g6b5 or a8r8g8b8, with a d16 or d32 buffer or none.
    constexpr uint32_t kW = 40, kH = 30;
    const DDPixelFormat targetFormat =
        random.Next() % 4 ? R5G6B5() : RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    ASSERT_TRUE(LayoutOf(targetFormat, p.targetLayout));
    PixelDecoder targetDecoder;
    ASSERT_TRUE(targetDecoder.Build(p.targetLayout));
    p.targetDecoder = &targetDecoder;
    p.targetPitch = int32_t(kW * p.targetLayout.bytes);
    p.depthBytes = random.Next() % 5 ? 2 : 4;
    p.depthMask = p.depthBytes == 2 ? 0xFFFF : 0xFFFFFF;
    p.depthPitch = int32_t(kW * p.depthBytes);
    bool withDepth = random.Next() % 6 != 0;
    p.clip = {int32_t(random.Next() % 4), int32_t(random.Next() % 4),
              int32_t(kW - random.Next() % 4), int32_t(kH - random.Next() % 4)};
    p.depthTest = random.Next() % 4 != 0;
    p.depthWrite = random.Next() % 3 != 0;
    p.depthFunc = pick({D3DCMP_LESSEQUAL, D3DCMP_LESSEQUAL, D3DCMP_LESS, D3DCMP_GREATER,
                        D3DCMP_EQUAL, D3DCMP_ALWAYS});
    p.alphaTest = random.Next() % 3 == 0;
    p.alphaRef = random.Next();
    p.alphaFunc = pick({D3DCMP_GREATER, D3DCMP_GREATEREQUAL, D3DCMP_NOTEQUAL, D3DCMP_LESS});
    p.blend = random.Next() % 2;
    p.srcBlend = 1 + random.Next() % 13;
    p.destBlend = 1 + random.Next() % 11;
    const uint32_t ops[] = {D3DTOP_DISABLE,  D3DTOP_SELECTARG1, D3DTOP_SELECTARG2, D3DTOP_MODULATE,
                            D3DTOP_MODULATE, D3DTOP_MODULATE2X, D3DTOP_ADD};
    const uint32_t args[] = {D3DTA_TEXTURE,
                             D3DTA_DIFFUSE,
                             D3DTA_TEXTURE,
                             D3DTA_DIFFUSE,
                             D3DTA_TFACTOR,
                             D3DTA_CURRENT,
                             D3DTA_DIFFUSE | D3DTA_COMPLEMENT,
                             D3DTA_TEXTURE | D3DTA_ALPHAREPLICATE};
    p.colorOp = ops[random.Next() % std::size(ops)];
    p.colorArg1 = args[random.Next() % std::size(args)];
    p.colorArg2 = args[random.Next() % std::size(args)];
    p.alphaOp = ops[random.Next() % std::size(ops)];
    p.alphaArg1 = args[random.Next() % std::size(args)];
    p.alphaArg2 = args[random.Next() % std::size(args)];
    p.textureFactor = random.Next() * 2654435761u;

    std::vector<uint8_t> startColour(size_t(kW) * kH * p.targetLayout.bytes);
    std::vector<uint8_t> startDepth(size_t(kW) * kH * p.depthBytes);
    for (uint8_t& b : startColour) b = uint8_t(random.Next());
    for (uint8_t& b : startDepth) b = uint8_t(random.Next());
    std::vector<RasterVertex> vertices;
    for (int v = 0; v < 3 * 6; ++v) {
      RasterVertex r;
      r.x = random.Between(-10, kW + 10);
      r.y = random.Between(-10, kH + 10);
      r.z = random.Between(-0.2f, 1.2f);
      r.rhw = random.Between(0.05f, 3);
      r.diffuse = random.Next() * 2654435761u;
      r.u = random.Between(-3, 4);
      r.v = random.Between(-3, 4);
      vertices.push_back(r);
    }

    Buffers start{startColour, startDepth, withDepth};
    p.runLoops = false;
    Buffers general = start.Draw(p, true, vertices), fast = start.Draw(p, false, vertices);
    EXPECT_EQ(fast.written, general.written);
    EXPECT_TRUE(fast.colour == general.colour);
    EXPECT_TRUE(fast.depth == general.depth);
  }
}

// A texel of a smooth picture in a 16-bit layout: red rises and falls across the texture, green
// down it, blue with both, alpha against green (a one-bit alpha stays opaque), one level every two
// texels of the top level and continuous where the texture wraps. Level n shows the same picture
// (its texel (x, y) is the top level's (x << n, y << n)), so neighbouring texels and levels differ
// by little.
uint16_t SmoothTexel(const PixelLayout& l, uint32_t x, uint32_t y, uint32_t width,
                     uint32_t height) {
  auto tent = [](uint32_t i, uint32_t n) { return std::min(i % n, n - i % n) / 2; };
  auto put = [](const ChannelPlace& c, uint32_t value) {
    uint32_t top = (1u << c.width) - 1;
    return c.width ? std::min(value, top) << c.shift : 0u;
  };
  uint32_t across = tent(x, width), down = tent(y, height);
  // A one-bit alpha cannot change by little: it stays opaque.
  uint32_t alphaTop = l.a.width ? (1u << l.a.width) - 1 : 0;
  uint32_t alpha = l.a.width > 1 ? alphaTop - std::min(alphaTop, down) : alphaTop;
  return uint16_t(put(l.r, across) | put(l.g, down) | put(l.b, (across + down) / 2) |
                  put(l.a, alpha));
}

// The run loops against the general loop on random states and triangles, within the documented
// bound: the perspective error is kept small (1/w varies by at most 2% over a triangle) and the
// texture is smooth, so a pixel may differ by a few levels of a channel, where a wrong texel, a
// swapped channel, a missed product or a wrong blend would differ by far more. Depth values, depth
// tests and the pixel count are exact unless alpha testing decides.
TEST(DeviceFastPathTest, RunLoopsStayWithinTheirBoundOfTheGeneralLoop) {
  Sequence random{4242};
  auto pick = [&](std::initializer_list<uint32_t> values) {
    return *(values.begin() + random.Next() % values.size());
  };
  const DDPixelFormat a1r5g5b5 = RgbFormat(16, 0x7C00, 0x03E0, 0x001F, 0x8000);
  constexpr uint32_t kW = 64, kH = 40;
  constexpr int kTolerance = 40;  // per 8-bit channel of the target
  int differing = 0;
  for (int round = 0; round < 240; ++round) {
    SCOPED_TRACE(round);
    const uint32_t formatPick = random.Next() % 3;
    const DDPixelFormat textureFormat = formatPick == 0   ? R5G6B5()
                                        : formatPick == 1 ? kA4R4G4B4
                                                          : a1r5g5b5;
    PixelLayout textureLayout;
    ASSERT_TRUE(LayoutOf(textureFormat, textureLayout));
    PixelDecoder textureDecoder;
    ASSERT_TRUE(textureDecoder.Build(textureLayout));
    PixelPipeline p;
    TextureView& tex = p.texture;
    const uint32_t width = pick({8, 16, 32}), height = pick({8, 16, 32});
    tex.levelCount = random.Next() % 6 == 0 ? 0 : 1 + random.Next() % 3;
    std::vector<uint8_t> texels[3];
    for (uint32_t level = 0; level < tex.levelCount; ++level) {
      uint32_t w = std::max(1u, width >> level), h = std::max(1u, height >> level);
      texels[level].resize(size_t(w) * h * 2);
      for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
          uint16_t t = SmoothTexel(textureLayout, x << level, y << level, width, height);
          std::memcpy(texels[level].data() + (y * w + x) * 2, &t, 2);
        }
      tex.levels[level] = {texels[level].data(), int32_t(w * 2), w, h};
    }
    tex.layout = textureLayout;
    tex.decoder = &textureDecoder;
    tex.addressU = random.Next() % 8 ? uint32_t(D3DTADDRESS_WRAP) : uint32_t(D3DTADDRESS_MIRROR);
    tex.addressV = D3DTADDRESS_WRAP;
    tex.linearMagnify = random.Next() % 2;
    tex.linearMinify = random.Next() % 4 ? tex.linearMagnify : !tex.linearMagnify;
    tex.mipFilter = pick({D3DTFP_NONE, D3DTFP_POINT, D3DTFP_LINEAR});

    const DDPixelFormat targetFormat =
        random.Next() % 4 ? R5G6B5() : RgbFormat(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    ASSERT_TRUE(LayoutOf(targetFormat, p.targetLayout));
    PixelDecoder targetDecoder;
    ASSERT_TRUE(targetDecoder.Build(p.targetLayout));
    p.targetDecoder = &targetDecoder;
    p.targetPitch = int32_t(kW * p.targetLayout.bytes);
    p.depthBytes = random.Next() % 6 ? 2 : 4;
    p.depthMask = p.depthBytes == 2 ? 0xFFFF : 0xFFFFFF;
    p.depthPitch = int32_t(kW * p.depthBytes);
    const bool withDepth = random.Next() % 5 != 0;
    p.clip = {int32_t(random.Next() % 4), int32_t(random.Next() % 4),
              int32_t(kW - random.Next() % 4), int32_t(kH - random.Next() % 4)};
    p.depthTest = random.Next() % 5 != 0;
    p.depthWrite = random.Next() % 3 != 0;
    p.depthFunc = pick({D3DCMP_LESSEQUAL, D3DCMP_LESSEQUAL, D3DCMP_LESS, D3DCMP_GREATER});
    p.alphaTest = random.Next() % 4 == 0;
    p.alphaRef = random.Next();
    p.alphaFunc = pick({D3DCMP_GREATER, D3DCMP_GREATEREQUAL, D3DCMP_LESS});
    p.blend = random.Next() % 3 != 0;
    const std::pair<uint32_t, uint32_t> blends[] = {{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                                                    {D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA},
                                                    {D3DBLEND_ONE, D3DBLEND_ONE},
                                                    {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR},
                                                    {D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO},
                                                    {D3DBLEND_BOTHINVSRCALPHA, D3DBLEND_ONE},
                                                    {D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR},
                                                    {D3DBLEND_ONE, D3DBLEND_ZERO}};
    std::tie(p.srcBlend, p.destBlend) = blends[random.Next() % std::size(blends)];
    // The stage settings the game uses, and a few that the run loops leave to the row loops.
    const std::pair<uint32_t, std::pair<uint32_t, uint32_t>> colour[] = {
        {D3DTOP_MODULATE, {D3DTA_TEXTURE, D3DTA_DIFFUSE}},
        {D3DTOP_MODULATE, {D3DTA_DIFFUSE, D3DTA_TEXTURE}},
        {D3DTOP_MODULATE, {D3DTA_TEXTURE, D3DTA_CURRENT}},
        {D3DTOP_SELECTARG2, {D3DTA_TEXTURE, D3DTA_DIFFUSE}},
        {D3DTOP_SELECTARG1, {D3DTA_DIFFUSE, D3DTA_TEXTURE}},
        {D3DTOP_DISABLE, {D3DTA_TEXTURE, D3DTA_DIFFUSE}},
        {D3DTOP_SELECTARG1, {D3DTA_TEXTURE, D3DTA_DIFFUSE}},
        {D3DTOP_MODULATE2X, {D3DTA_TEXTURE, D3DTA_DIFFUSE}}};
    const auto& c = colour[random.Next() % std::size(colour)];
    p.colorOp = c.first;
    std::tie(p.colorArg1, p.colorArg2) = c.second;
    const auto& a = colour[random.Next() % std::size(colour)];
    p.alphaOp = a.first;
    std::tie(p.alphaArg1, p.alphaArg2) = a.second;
    p.specular = random.Next() % 2;
    p.fog = random.Next() % 10 == 0;
    p.fogColor = random.Next();

    std::vector<uint8_t> startColour(size_t(kW) * kH * p.targetLayout.bytes);
    std::vector<uint8_t> startDepth(size_t(kW) * kH * p.depthBytes);
    for (uint8_t& b : startColour) b = uint8_t(random.Next());
    for (uint8_t& b : startDepth) b = uint8_t(random.Next());
    std::vector<RasterVertex> vertices;
    const bool specularColours = random.Next() % 2;
    for (int t = 0; t < 5; ++t) {
      const float rhw = random.Between(0.3f, 2);
      for (int corner = 0; corner < 3; ++corner) {
        RasterVertex r;
        r.x = random.Between(-10, kW + 10);
        r.y = random.Between(-10, kH + 10);
        r.z = random.Between(-0.2f, 1.2f);
        r.rhw = rhw * random.Between(1, 1.02f);
        r.diffuse = random.Next() * 2654435761u;
        r.specular = specularColours ? random.Next() * 2654435761u : 0;
        r.u = random.Between(-2, 3);
        r.v = random.Between(-2, 3);
        vertices.push_back(r);
      }
    }

    Buffers start{startColour, startDepth, withDepth};
    Buffers general = start.Draw(p, true, vertices), fast = start.Draw(p, false, vertices);

    // Pixels beyond the bound; with alpha testing a pixel near the reference may go either way.
    int beyond = 0;
    for (size_t i = 0; i < size_t(kW) * kH; ++i) {
      uint32_t g = 0, f = 0;
      std::memcpy(&g, general.colour.data() + i * p.targetLayout.bytes, p.targetLayout.bytes);
      std::memcpy(&f, fast.colour.data() + i * p.targetLayout.bytes, p.targetLayout.bytes);
      g = DecodePixel(p.targetLayout, g);
      f = DecodePixel(p.targetLayout, f);
      for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((g >> shift) & 255) - int((f >> shift) & 255)) > kTolerance) {
          ++beyond;
          break;
        }
      if (g != f) ++differing;
    }
    if (p.alphaTest) {
      EXPECT_LE(beyond, int(kW * kH / 20));
    } else {
      EXPECT_EQ(beyond, 0);
      EXPECT_EQ(fast.written, general.written);
      EXPECT_TRUE(fast.depth == general.depth);
    }
  }
  // The run loops did draw: their stepping leaves some pixels a level or two away.
  EXPECT_GT(differing, 0);
}

// A 16-bit (5-6-5) target of w x h pixels and a depth buffer of the same pitch, depth tested and
// written with the given comparison, for the loops' own tests. Not to be moved once made: the
// pipeline points at the decoder beside it.
struct SmallTarget {
  PixelDecoder decoder;
  PixelPipeline p;
  bool Make(uint32_t w, uint32_t h, uint32_t depthFunc) {
    if (!LayoutOf(R5G6B5(), p.targetLayout) || !decoder.Build(p.targetLayout)) return false;
    p.targetDecoder = &decoder;
    p.targetPitch = p.depthPitch = int32_t(w * 2);
    p.clip = {0, 0, int32_t(w), int32_t(h)};
    p.depthTest = p.depthWrite = true;
    p.depthFunc = depthFunc;
    return true;
  }
};

// The stripes of several threads drawn one after the other give what one thread draws: small
// triangles at every height, many of them inside one stripe or touching another by one row, so
// a thread that left out a triangle with a row in its stripes (or drew another's) is seen.
TEST(DeviceFastPathTest, StripesOfSeveralThreadsDrawWhatOneThreadDraws) {
  Sequence random{4242};
  constexpr uint32_t kW = 64, kH = 80;
  SmallTarget target;
  ASSERT_TRUE(target.Make(kW, kH, D3DCMP_LESSEQUAL));
  PixelPipeline& p = target.p;
  std::vector<RasterVertex> vertices;
  for (int t = 0; t < 300; ++t) {
    const float x = random.Between(-4, kW), y = random.Between(-4, kH);
    const float height = random.Between(0.2f, 20);
    for (int corner = 0; corner < 3; ++corner) {
      RasterVertex r;
      r.x = x + random.Between(0, 12);
      r.y = y + (corner == 0 ? 0 : corner == 1 ? height : random.Between(0, height));
      r.z = random.Between(0, 1);
      r.diffuse = random.Next() * 2654435761u;
      vertices.push_back(r);
    }
  }
  const Buffers start{std::vector<uint8_t>(kW * kH * 2, 0x11),
                      std::vector<uint8_t>(kW * kH * 2, 0xFF)};
  const Buffers one = start.Draw(p, false, vertices);
  ASSERT_GT(one.written, 0u);
  for (uint32_t bands : {2u, 3u, 8u}) {
    SCOPED_TRACE(bands);
    Buffers striped = start;
    p.bandCount = bands;
    for (p.band = 0; p.band < bands; ++p.band) striped = striped.Draw(p, false, vertices);
    EXPECT_EQ(striped.written, one.written);
    EXPECT_TRUE(striped.colour == one.colour);
    EXPECT_TRUE(striped.depth == one.depth);
  }
}

// Positions halfway between two sixteenths of a pixel snap away from zero, on both sides of the
// origin and from even and odd sixteenths: a triangle drawn from such corners gives what it gives
// from its corners snapped beforehand. A steep depth and colour slope shows a sixteenth's move.
TEST(DeviceFastPathTest, HalfwayCornersSnapAwayFromZero) {
  constexpr uint32_t kW = 48, kH = 40;
  SmallTarget target;
  ASSERT_TRUE(target.Make(kW, kH, D3DCMP_ALWAYS));
  PixelPipeline& p = target.p;
  constexpr double kHalf = 1.0 / 32, kSixteenth = 1.0 / 16;
  // Corners (whole part, sixteenths) in x and y; each coordinate gets a half sixteenth more.
  const double corners[][3][2] = {
      {{2, 1}, {30, 4}, {9, 28}},
      {{-3, -2}, {20, 0}, {0, 20}},
      {{44, 38}, {10, 35}, {40, 2}},
  };
  const double offsets[] = {kHalf, kSixteenth + kHalf, -kHalf, -kSixteenth - kHalf};
  std::vector<RasterVertex> halfway, snapped;
  int n = 0;
  for (const auto& triangle : corners) {
    for (const auto& corner : triangle) {
      RasterVertex v;
      v.x = corner[0] + offsets[n % 4];
      v.y = corner[1] + offsets[(n + 1) % 4];
      v.z = n % 2 ? 0.0 : 1.0;
      v.diffuse = 0xFF000000u | uint32_t(n * 0x3F1D57u);
      ++n;
      halfway.push_back(v);
      v.x = double(std::llround(v.x * 16)) / 16;
      v.y = double(std::llround(v.y * 16)) / 16;
      snapped.push_back(v);
    }
  }
  const Buffers start{std::vector<uint8_t>(kW * kH * 2, 0x11),
                      std::vector<uint8_t>(kW * kH * 2, 0xFF)};
  for (bool general : {true, false}) {
    SCOPED_TRACE(general);
    const Buffers expected = start.Draw(p, general, snapped);
    const Buffers drawn = start.Draw(p, general, halfway);
    ASSERT_GT(expected.written, 0u);
    EXPECT_EQ(drawn.written, expected.written);
    EXPECT_TRUE(drawn.colour == expected.colour);
    EXPECT_TRUE(drawn.depth == expected.depth);
  }
}

// Each of the processor's vector forms of the run loop against the portable one, on random
// triangles and states around the usual face: every 16-bit layout shape (absent, 1- to 8-bit
// channels), every alpha source, blend and alpha function, point and linear filters, narrow and
// wide textures, levels below the top, no texture, runs cut short by the row or the triangle, a
// z-buffer that fails some pixels or none, z outside [0, 1], and states that the vector forms
// leave to the portable one. They must agree on every byte of the target and the z-buffer and on
// the pixel count.
TEST(DeviceFastPathTest, VectorRunLoopsDrawWhatThePortableRunLoopsDraw) {
  const std::vector<RunKernelSet>& forms = HostRunKernelSets();
  if (forms.empty()) GTEST_SKIP() << "this processor has no vector run loop";
  Sequence random{9090};
  auto pick = [&](std::initializer_list<uint32_t> values) {
    return *(values.begin() + random.Next() % values.size());
  };
  const DDPixelFormat formats[] = {R5G6B5(),
                                   kA4R4G4B4,
                                   RgbFormat(16, 0x7C00, 0x03E0, 0x001F, 0x8000),
                                   RgbFormat(16, 0x00E0, 0x001C, 0x0003, 0xFF00),
                                   RgbFormat(16, 0x0F00, 0x00F0, 0x000F, 0),
                                   RgbFormat(16, 0xF800, 0x07C0, 0x003E, 0x0001)};
  constexpr uint32_t kW = 150, kH = 48;
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    const DDPixelFormat& textureFormat = formats[random.Next() % std::size(formats)];
    PixelLayout textureLayout;
    ASSERT_TRUE(LayoutOf(textureFormat, textureLayout));
    PixelDecoder textureDecoder;
    ASSERT_TRUE(textureDecoder.Build(textureLayout));
    PixelPipeline p;
    TextureView& tex = p.texture;
    const uint32_t width = pick({1, 2, 4, 32, 256}), height = pick({1, 2, 16, 64});
    tex.levelCount = random.Next() % 6 == 0 ? 0 : 1 + random.Next() % 3;
    std::vector<uint8_t> texels[3];
    for (uint32_t level = 0; level < tex.levelCount; ++level) {
      uint32_t w = std::max(1u, width >> level), h = std::max(1u, height >> level);
      texels[level].resize(size_t(w) * h * 2);
      for (uint8_t& b : texels[level]) b = uint8_t(random.Next());
      tex.levels[level] = {texels[level].data(), int32_t(w * 2), w, h};
    }
    tex.layout = textureLayout;
    tex.decoder = &textureDecoder;
    tex.linearMagnify = random.Next() % 2;
    tex.linearMinify = random.Next() % 3 ? tex.linearMagnify : !tex.linearMagnify;
    tex.mipFilter = pick({D3DTFP_NONE, D3DTFP_NONE, D3DTFP_POINT, D3DTFP_LINEAR});

    ASSERT_TRUE(LayoutOf(formats[random.Next() % 3], p.targetLayout));
    PixelDecoder targetDecoder;
    ASSERT_TRUE(targetDecoder.Build(p.targetLayout));
    p.targetDecoder = &targetDecoder;
    p.targetPitch = int32_t(kW * 2);
    p.depthBytes = 2;
    p.depthMask = 0xFFFF;
    p.depthPitch = int32_t(kW * 2);
    p.clip = {int32_t(random.Next() % 4), int32_t(random.Next() % 4),
              int32_t(kW - random.Next() % 4), int32_t(kH - random.Next() % 4)};
    p.depthTest = random.Next() % 8 != 0;
    p.depthWrite = random.Next() % 3 != 0;
    p.depthFunc = random.Next() % 8 ? uint32_t(D3DCMP_LESSEQUAL) : uint32_t(D3DCMP_GREATER);
    p.alphaTest = random.Next() % 3 == 0;
    p.alphaRef = random.Next();
    p.alphaFunc = 1 + random.Next() % 8;
    p.blend = random.Next() % 3 != 0;
    const std::pair<uint32_t, uint32_t> blends[] = {{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                                                    {D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA},
                                                    {D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO},
                                                    {D3DBLEND_BOTHINVSRCALPHA, D3DBLEND_ONE},
                                                    {D3DBLEND_ONE, D3DBLEND_ONE},
                                                    {D3DBLEND_ONE, D3DBLEND_ZERO},
                                                    {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO}};
    std::tie(p.srcBlend, p.destBlend) = blends[random.Next() % std::size(blends)];
    const std::pair<uint32_t, std::pair<uint32_t, uint32_t>> stages[] = {
        {D3DTOP_MODULATE, {D3DTA_TEXTURE, D3DTA_DIFFUSE}},
        {D3DTOP_MODULATE, {D3DTA_DIFFUSE, D3DTA_TEXTURE}},
        {D3DTOP_SELECTARG1, {D3DTA_TEXTURE, D3DTA_DIFFUSE}},
        {D3DTOP_SELECTARG2, {D3DTA_TEXTURE, D3DTA_DIFFUSE}},
        {D3DTOP_SELECTARG1, {D3DTA_DIFFUSE, D3DTA_TEXTURE}}};
    const auto& colour = stages[random.Next() % 3 ? random.Next() % 2 : random.Next() % 5];
    p.colorOp = colour.first;
    std::tie(p.colorArg1, p.colorArg2) = colour.second;
    const auto& alpha = stages[random.Next() % std::size(stages)];
    p.alphaOp = alpha.first;
    std::tie(p.alphaArg1, p.alphaArg2) = alpha.second;
    p.specular = random.Next() % 4 == 0;

    std::vector<uint8_t> startColour(size_t(kW) * kH * 2), startDepth(size_t(kW) * kH * 2);
    for (uint8_t& b : startColour) b = uint8_t(random.Next());
    for (size_t i = 0; i < startDepth.size(); i += 2) {
      // Mostly far, so that most pixels pass, with nearer patches that fail some.
      uint16_t d = random.Next() % 4 ? uint16_t(0xFFFF) : uint16_t(random.Next());
      std::memcpy(startDepth.data() + i, &d, 2);
    }
    std::vector<RasterVertex> vertices;
    const float uvRange = random.Between(0.5f, 40);
    for (int t = 0; t < 6; ++t) {
      for (int corner = 0; corner < 3; ++corner) {
        RasterVertex r;
        r.x = random.Between(-20, kW + 20);
        r.y = random.Between(-10, kH + 10);
        r.z = random.Between(-0.3f, 1.3f);
        r.rhw = random.Between(0.05f, 3);
        r.diffuse = random.Next() * 2654435761u;
        r.specular = random.Next() % 2 ? random.Next() * 2654435761u : 0;
        r.u = random.Between(-uvRange, uvRange);
        r.v = random.Between(-uvRange, uvRange);
        vertices.push_back(r);
      }
    }

    Buffers start{startColour, startDepth, random.Next() % 6 != 0};
    p.vectorLoops = false;
    Buffers portable = start.Draw(p, false, vertices);
    p.vectorLoops = true;
    for (uint32_t form = 0; form < forms.size(); ++form) {
      SCOPED_TRACE(forms[form].name);
      p.vectorForm = form;
      Buffers vector = start.Draw(p, false, vertices);
      EXPECT_EQ(vector.written, portable.written);
      EXPECT_TRUE(vector.colour == portable.colour);
      EXPECT_TRUE(vector.depth == portable.depth);
    }
  }
}

// By default the threads draw only heavy scenes: a frame like a puzzle's at rest (a full-screen
// clear, a board across most of the screen and fifty small pieces) is drawn by the calling
// thread alone, frame after frame, with no thread woken. A game's world frame is several scenes:
// one per shadow plaque, the world, and the overlay rectangles (empty here). Its world scene is
// heavy: the first time, the threads join once its work passes the mark; the next frame, they
// draw its first call already, though the scenes just before it were light. Some scenes after
// the last heavy one, light frames are again drawn alone. The pictures are those of one thread.
TEST_F(DeviceGoldenTest, ThreadsDrawOnlyHeavyScenes) {
  constexpr uint32_t kW = 800, kH = 600;
  auto quad = [](std::vector<GameVertex>& out, float x0, float y0, float x1, float y1, float z) {
    auto corner = [&](float x, float y) {
      GameVertex v{};
      v.sx = x, v.sy = y, v.sz = z, v.rhw = 1;
      v.diffuse = 0xFF000000u | uint32_t(x) << 8 | uint32_t(y);
      v.tu = x / 37, v.tv = y / 41;
      return v;
    };
    GameVertex a = corner(x0, y0), b = corner(x1, y0), c = corner(x1, y1), d = corner(x0, y1);
    out.insert(out.end(), {a, b, c, a, c, d});
  };
  enum FrameKind { Puzzle, World };
  constexpr int kLightFrames = 40;  // well past the scenes a heavy one is remembered
  std::vector<FrameKind> frames = {Puzzle, Puzzle, World, World};
  frames.insert(frames.end(), kLightFrames, Puzzle);
  struct Run {
    std::vector<uint8_t> colour, depth;
    std::vector<uint64_t> sharedByFrame;       // jobs shared while each frame was drawn
    std::vector<uint64_t> sharedByFirstCall;   // of them, by the world scene's first call
  };
  auto run = [&](uint32_t threads) {
    SurfacePtr target = Surface(kW, kH, R5G6B5(), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    SurfacePtr depth = Surface(kW, kH, DepthFormat(16, 0xFFFF), DDSCAPS_ZBUFFER);
    EXPECT_EQ(target->AddAttachedSurface(depth), DD_OK);
    ReferenceDevice device(target, {});
    device.SetThreads(threads);
    device.SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_TRUE);
    device.SetRenderState(D3DRENDERSTATE_ZFUNC, D3DCMP_LESSEQUAL);
    device.SetTexture(0, texture);
    for (auto [type, value] : kModulateLinear) device.SetTextureStageState(0, type, value);
    const uint32_t flags = D3DDP_DONOTUPDATEEXTENTS | D3DDP_DONOTLIGHT;
    auto draw = [&](const std::vector<GameVertex>& v) {
      EXPECT_EQ(device.DrawPrimitive(D3DPT_TRIANGLELIST, kGameVertexFormat, v.data(),
                                     uint32_t(v.size()), flags),
                DD_OK);
    };
    Run r;
    for (FrameKind kind : frames) {
      const uint64_t before = device.SharedJobs();
      device.Clear({{0, 0, int32_t(kW), int32_t(kH)}}, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER,
                   0x202020, 1.0f, 0);
      std::vector<GameVertex> v;
      if (kind == Puzzle) {
        EXPECT_EQ(device.BeginScene(), DD_OK);
        quad(v, 60, 220, 740, 600, 0.8f);  // the board, 258,400 pixels
        draw(v);
        for (int piece = 0; piece < 50; ++piece) {
          v.clear();
          const float x = float(80 + piece % 10 * 64), y = float(260 + piece / 10 * 64);
          quad(v, x, y, x + 60, y + 60, 0.5f);
          draw(v);
        }
        EXPECT_EQ(device.EndScene(), DD_OK);
      } else {
        for (float x : {100.0f, 500.0f}) {  // two shadow plaques, a scene each
          EXPECT_EQ(device.BeginScene(), DD_OK);
          v.clear();
          quad(v, x, 500, x + 48, 520, 0.95f);
          draw(v);
          EXPECT_EQ(device.EndScene(), DD_OK);
        }
        // The world: three layers of strips 100 rows high, 80,000 pixels a call.
        EXPECT_EQ(device.BeginScene(), DD_OK);
        const uint64_t atWorld = device.SharedJobs();
        for (float z : {0.9f, 0.6f, 0.3f})
          for (uint32_t top = 0; top < kH; top += 100) {
            v.clear();
            quad(v, 0, float(top), kW, float(top + 100), z);
            draw(v);
            if (z == 0.9f && top == 0) r.sharedByFirstCall.push_back(device.SharedJobs() - atWorld);
          }
        EXPECT_EQ(device.EndScene(), DD_OK);
        EXPECT_EQ(device.BeginScene(), DD_OK);  // the overlay rectangles: none
        EXPECT_EQ(device.EndScene(), DD_OK);
      }
      r.sharedByFrame.push_back(device.SharedJobs() - before);
    }
    EXPECT_TRUE(device.Faults().empty());
    r.colour = std::vector<uint8_t>(target->Memory(), target->Memory() + target->PitchBytes() * kH);
    r.depth = std::vector<uint8_t>(depth->Memory(), depth->Memory() + depth->PitchBytes() * kH);
    return r;
  };
  const Run one = run(1);
  const Run eight = run(8);
  EXPECT_TRUE(eight.colour == one.colour);
  EXPECT_TRUE(eight.depth == one.depth);
  const std::vector<uint64_t>& shared = eight.sharedByFrame;
  EXPECT_EQ(shared[0], 0u);
  EXPECT_EQ(shared[1], 0u);
  ASSERT_EQ(eight.sharedByFirstCall.size(), 2u);
  EXPECT_EQ(eight.sharedByFirstCall[0], 0u) << "a first world scene shares only past the mark";
  EXPECT_GT(shared[2], 0u);
  EXPECT_EQ(eight.sharedByFirstCall[1], 1u) << "the next world scene shares from its first call";
  EXPECT_GT(shared[3], shared[2]);
  EXPECT_EQ(shared.back(), 0u) << "light frames long after a heavy one are drawn alone";
}

// A screen-aligned quad over the whole target with coordinates 0 to 1 puts every texel of a
// texture of the target's size on its own pixel, whatever its (constant) 1/w.
TEST_F(DeviceGoldenTest, FullScreenQuadStaysTexelExact) {
  constexpr uint32_t kQuadW = 64, kQuadH = 32;
  SurfacePtr picture = Surface(kQuadW, kQuadH, R5G6B5(), DDSCAPS_TEXTURE);
  Sequence random{99};
  for (uint32_t y = 0; y < kQuadH; ++y)
    for (uint32_t x = 0; x < kQuadW; ++x) {
      uint16_t t = uint16_t(random.Next());
      std::memcpy(picture->Memory() + y * picture->PitchBytes() + x * 2, &t, 2);
    }
  TexturePtr pictureTexture;
  ASSERT_EQ(picture->QueryTexture(pictureTexture), DD_OK);
  for (float rhw : {1.0f, 0.37f, 2.5f}) {
    SCOPED_TRACE(rhw);
    SurfacePtr target =
        Surface(kQuadW, kQuadH, R5G6B5(), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    auto device = std::make_shared<ReferenceDevice>(target, std::vector<DDPixelFormat>{});
    device->SetRenderState(D3DRENDERSTATE_ZENABLE, D3DZB_FALSE);
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_MAGFILTER, D3DTFG_POINT);
    device->SetTextureStageState(0, D3DTSS_MINFILTER, D3DTFN_POINT);
    device->SetTexture(0, pictureTexture);
    auto corner = [&](float x, float y) {
      GameVertex v{};
      v.sx = x * kQuadW;
      v.sy = y * kQuadH;
      v.rhw = rhw;
      v.diffuse = 0xFFFFFFFF;
      v.tu = x;
      v.tv = y;
      return v;
    };
    const GameVertex quad[] = {corner(0, 0), corner(1, 0), corner(1, 1),
                               corner(0, 0), corner(1, 1), corner(0, 1)};
    ASSERT_EQ(device->BeginScene(), DD_OK);
    ASSERT_EQ(device->DrawPrimitive(D3DPT_TRIANGLELIST, kGameVertexFormat, quad, 6,
                                    D3DDP_DONOTUPDATEEXTENTS | D3DDP_DONOTLIGHT),
              DD_OK);
    ASSERT_EQ(device->EndScene(), DD_OK);
    EXPECT_EQ(device->PixelsDrawn(), uint64_t(kQuadW) * kQuadH);
    for (uint32_t y = 0; y < kQuadH; ++y)
      EXPECT_EQ(std::memcmp(target->Memory() + y * target->PitchBytes(),
                            picture->Memory() + y * picture->PitchBytes(), kQuadW * 2),
                0)
          << "row " << y;
  }
}

}  // namespace
