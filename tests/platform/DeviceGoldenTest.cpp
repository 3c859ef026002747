// Whole frames of the reference device, hashed: a change of arithmetic anywhere in the pipeline
// (a faster inner loop, another way of stepping attributes) that moves one pixel or one depth
// value changes a hash. Each frame is drawn with one thread and with several, which must agree
// byte for byte, and with the same pixel count and call log.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/device3d/D3DStates.h"
#include "platform/device3d/ReferenceDevice.h"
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
    {D3DTSS_COLOROP, D3DTOP_MODULATE},  {D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {D3DTSS_COLORARG2, D3DTA_DIFFUSE},  {D3DTSS_ALPHAOP, D3DTOP_MODULATE},
    {D3DTSS_ALPHAARG1, D3DTA_TEXTURE},  {D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
    {D3DTSS_MAGFILTER, D3DTFG_LINEAR},  {D3DTSS_MINFILTER, D3DTFN_LINEAR},
    {D3DTSS_MIPFILTER, D3DTFP_LINEAR}};
const std::vector<std::pair<uint32_t, uint32_t>> kGouraud = {
    {D3DTSS_COLOROP, D3DTOP_SELECTARG2}, {D3DTSS_COLORARG2, D3DTA_DIFFUSE},
    {D3DTSS_ALPHAOP, D3DTOP_SELECTARG2}, {D3DTSS_ALPHAARG2, D3DTA_DIFFUSE}};
const std::vector<std::pair<uint32_t, uint32_t>> kPointNoMip = {
    {D3DTSS_COLOROP, D3DTOP_MODULATE},  {D3DTSS_ALPHAOP, D3DTOP_SELECTARG1},
    {D3DTSS_MAGFILTER, D3DTFG_POINT},   {D3DTSS_MINFILTER, D3DTFN_POINT},
    {D3DTSS_MIPFILTER, D3DTFP_POINT},   {D3DTSS_ADDRESS, D3DTADDRESS_MIRROR}};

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

  // Draws the frame on a fresh target with `threads` threads.
  Result DrawFrame(const Frame& frame, uint32_t threads) {
    SurfacePtr target =
        Surface(kWidth, kHeight, R5G6B5(), DDSCAPS_OFFSCREENPLAIN | DDSCAPS_3DDEVICE);
    SurfacePtr depth = Surface(kWidth, kHeight, DepthFormat(16, 0xFFFF), DDSCAPS_ZBUFFER);
    EXPECT_EQ(target->AddAttachedSurface(depth), DD_OK);
    auto device = std::make_shared<ReferenceDevice>(target, std::vector<DDPixelFormat>{}, true);
    device->SetThreads(threads);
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
    for (uint32_t y = 0; y < kHeight; ++y) {
      const uint8_t* row = target->Memory() + y * target->PitchBytes();
      r.colour.insert(r.colour.end(), row, row + kWidth * 2);
      const uint8_t* depthRow = depth->Memory() + y * depth->PitchBytes();
      r.depth.insert(r.depth.end(), depthRow, depthRow + kWidth * 2);
    }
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
      {"opaque bilinear mip-mapped", {{opaque, kModulateLinear, true, 24}}, false, 0},
      {"point sampled mirrored", {{opaque, kPointNoMip, true, 24}}, false, 0},
      {"alpha tested", {{alphaTest, kModulateLinear, true, 24}}, false, 0},
      {"alpha blended over opaque",
       {{opaque, kModulateLinear, true, 12},
        {Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA), kModulateLinear, true, 12}},
       false,
       0},
      {"additive over opaque",
       {{opaque, kModulateLinear, true, 12},
        {Blend(D3DBLEND_ONE, D3DBLEND_ONE), kModulateLinear, true, 12}},
       false,
       0},
      {"subtractive over opaque",
       {{opaque, kModulateLinear, true, 12},
        {Blend(D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR), kModulateLinear, true, 12}},
       false,
       0},
      {"untextured Gouraud with blending",
       {{opaque, kGouraud, false, 12},
        {Blend(D3DBLEND_BOTHSRCALPHA, D3DBLEND_ZERO), kGouraud, false, 12}},
       false,
       0},
      {"z-tested against a hand-filled d16 buffer",
       {{opaque, kModulateLinear, true, 24}},
       true,
       0},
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

}  // namespace
