#pragma once
// Records and constants of the display stand-in: the values the game code passes to and reads
// from the drawing and 3D interfaces, with the platform's numeric values.
#include <array>
#include <cstdint>
#include <optional>

namespace platform {

// A driver or device identifier.
struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0, data3 = 0;
  std::array<uint8_t, 8> data4{};
  bool operator==(const Guid&) const = default;
};

struct Rect {
  int32_t left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
  bool operator==(const Rect&) const = default;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
};
struct Point {
  int32_t x = 0, y = 0;
};

// ---------------------------------------------------------------------------------------------
// Pixel format record: eight 32-bit words. Words 3 to 7 are shared between meanings; the named
// accessors give the meaning, and writing one meaning overwrites the others of its word.
struct DDPixelFormat {
  uint32_t dwSize = 32;
  uint32_t dwFlags = 0;
  uint32_t dwFourCC = 0;
  uint32_t dwRGBBitCount = 0;      // also z-buffer, alpha, luminance and bump bit depths
  uint32_t dwRBitMask = 0;         // also stencil bit depth, luminance mask, bump du mask
  uint32_t dwGBitMask = 0;         // also z mask, bump dv mask
  uint32_t dwBBitMask = 0;         // also stencil mask, bump luminance mask
  uint32_t dwRGBAlphaBitMask = 0;  // also luminance alpha mask, rgb z mask

  uint32_t& ZBufferBitDepth() { return dwRGBBitCount; }
  uint32_t& LuminanceBitCount() { return dwRGBBitCount; }
  uint32_t& StencilBitDepth() { return dwRBitMask; }
  uint32_t& LuminanceBitMask() { return dwRBitMask; }
  uint32_t& ZBitMask() { return dwGBitMask; }
  uint32_t& StencilBitMask() { return dwBBitMask; }
  uint32_t ZBufferBitDepth() const { return dwRGBBitCount; }
  uint32_t LuminanceBitMask() const { return dwRBitMask; }
  uint32_t ZBitMask() const { return dwGBitMask; }
  uint32_t StencilBitMask() const { return dwBBitMask; }
  bool operator==(const DDPixelFormat&) const = default;
};
static_assert(sizeof(DDPixelFormat) == 32);

enum : uint32_t {
  DDPF_ALPHAPIXELS = 0x1,
  DDPF_ALPHA = 0x2,
  DDPF_FOURCC = 0x4,
  DDPF_PALETTEINDEXED4 = 0x8,
  DDPF_PALETTEINDEXEDTO8 = 0x10,
  DDPF_PALETTEINDEXED8 = 0x20,
  DDPF_RGB = 0x40,
  DDPF_COMPRESSED = 0x80,
  DDPF_ZBUFFER = 0x400,
  DDPF_PALETTEINDEXED1 = 0x800,
  DDPF_PALETTEINDEXED2 = 0x1000,
  DDPF_ZPIXELS = 0x2000,
  DDPF_STENCILBUFFER = 0x4000,
  DDPF_LUMINANCE = 0x20000,
  DDPF_BUMPLUMINANCE = 0x40000,
  DDPF_BUMPDUDV = 0x80000,
};

// Common formats of the stand-in.
DDPixelFormat RgbFormat(uint32_t bits, uint32_t red, uint32_t green, uint32_t blue,
                        uint32_t alpha = 0);
DDPixelFormat DepthFormat(uint32_t bits, uint32_t zMask);
inline DDPixelFormat R5G6B5() { return RgbFormat(16, 0xF800, 0x07E0, 0x001F); }
inline DDPixelFormat R5G5B5() { return RgbFormat(16, 0x7C00, 0x03E0, 0x001F); }

// ---------------------------------------------------------------------------------------------
// Surface description.
enum : uint32_t {
  DDSD_CAPS = 0x1,
  DDSD_HEIGHT = 0x2,
  DDSD_WIDTH = 0x4,
  DDSD_PITCH = 0x8,
  DDSD_BACKBUFFERCOUNT = 0x20,
  DDSD_LPSURFACE = 0x800,
  DDSD_PIXELFORMAT = 0x1000,
  DDSD_MIPMAPCOUNT = 0x20000,
  DDSD_LINEARSIZE = 0x80000,
  DDSD_TEXTURESTAGE = 0x100000,
};

enum : uint32_t {
  DDSCAPS_BACKBUFFER = 0x4,
  DDSCAPS_COMPLEX = 0x8,
  DDSCAPS_FLIP = 0x10,
  DDSCAPS_FRONTBUFFER = 0x20,
  DDSCAPS_OFFSCREENPLAIN = 0x40,
  DDSCAPS_PRIMARYSURFACE = 0x200,
  DDSCAPS_SYSTEMMEMORY = 0x800,
  DDSCAPS_TEXTURE = 0x1000,
  DDSCAPS_3DDEVICE = 0x2000,
  DDSCAPS_VIDEOMEMORY = 0x4000,
  DDSCAPS_ZBUFFER = 0x20000,
  DDSCAPS_MIPMAP = 0x400000,
  DDSCAPS_ALLOCONLOAD = 0x4000000,
  DDSCAPS_LOCALVIDMEM = 0x10000000,
  DDSCAPS_NONLOCALVIDMEM = 0x20000000,
};
enum : uint32_t {
  DDSCAPS2_HINTDYNAMIC = 0x4,
  DDSCAPS2_HINTSTATIC = 0x8,
  DDSCAPS2_TEXTUREMANAGE = 0x10,
  DDSCAPS2_OPAQUE = 0x80,
};

struct DDSurfaceCaps {
  uint32_t dwCaps = 0;
  uint32_t dwCaps2 = 0;
};

struct DDSurfaceDesc {
  uint32_t dwSize = 124;
  uint32_t dwFlags = 0;
  uint32_t dwHeight = 0;
  uint32_t dwWidth = 0;
  int32_t lPitch = 0;  // bytes per row; the linear size for a block-compressed surface
  uint32_t dwBackBufferCount = 0;
  uint32_t dwMipMapCount = 0;
  uint8_t* lpSurface = nullptr;  // the pixels, set by Lock
  DDPixelFormat ddpfPixelFormat;
  DDSurfaceCaps ddsCaps;
  uint32_t dwTextureStage = 0;
  uint32_t& LinearSize() { return reinterpret_cast<uint32_t&>(lPitch); }
};

// Driver capabilities (the parts the game reads).
enum : uint32_t { DDCAPS2_CANRENDERWINDOWED = 0x80000 };
struct DDCaps {
  uint32_t dwSize = 380;
  uint32_t dwCaps = 0;
  uint32_t dwCaps2 = 0;
  uint32_t dwVidMemTotal = 0;
};

enum : uint32_t {
  DDSCL_FULLSCREEN = 0x1,
  DDSCL_ALLOWREBOOT = 0x2,
  DDSCL_NORMAL = 0x8,
  DDSCL_EXCLUSIVE = 0x10,
};
enum : uint32_t {
  DDEDM_REFRESHRATES = 0x1,
  DDEDM_STANDARDVGAMODES = 0x2,
};
enum : uint32_t {
  DDENUM_ATTACHEDSECONDARYDEVICES = 0x1,
  DDENUM_DETACHEDSECONDARYDEVICES = 0x2,
  DDENUM_NONDISPLAYDEVICES = 0x4,
};
enum : uint32_t {
  DDLOCK_WAIT = 0x1,
  DDLOCK_READONLY = 0x10,
  DDLOCK_WRITEONLY = 0x20,
};
enum : uint32_t {
  DDBLT_COLORFILL = 0x400,
  DDBLT_WAIT = 0x1000000,
};
enum : uint32_t { DDFLIP_WAIT = 0x1 };

struct DDBltFx {
  uint32_t dwSize = 100;
  uint32_t dwFillColor = 0;
};

enum : uint32_t {
  DDPCAPS_4BIT = 0x1,
  DDPCAPS_8BIT = 0x4,
  DDPCAPS_ALLOW256 = 0x40,
  DDPCAPS_1BIT = 0x100,
  DDPCAPS_2BIT = 0x200,
};

// ---------------------------------------------------------------------------------------------
// Direct3D device description (the parts the game reads).
struct D3DPrimCaps {
  uint32_t dwSize = 56;
  uint32_t dwMiscCaps = 0;
  uint32_t dwRasterCaps = 0;
  uint32_t dwZCmpCaps = 0;
  uint32_t dwSrcBlendCaps = 0;
  uint32_t dwDestBlendCaps = 0;
  uint32_t dwAlphaCmpCaps = 0;
  uint32_t dwShadeCaps = 0;
  uint32_t dwTextureCaps = 0;
  uint32_t dwTextureFilterCaps = 0;
  uint32_t dwTextureBlendCaps = 0;
  uint32_t dwTextureAddressCaps = 0;
};

struct D3DDeviceDesc {
  uint32_t dwSize = 252;
  uint32_t dwFlags = 0;  // non-zero: the description is valid (a hardware device has one)
  uint32_t dwDevCaps = 0;
  D3DPrimCaps dpcLineCaps;
  D3DPrimCaps dpcTriCaps;
  uint32_t dwDeviceRenderBitDepth = 0;
  uint32_t dwDeviceZBufferBitDepth = 0;
  uint32_t dwMaxTextureWidth = 0;
  uint32_t dwMaxTextureHeight = 0;
  uint32_t dwTextureOpCaps = 0;
  uint16_t wMaxTextureBlendStages = 0;
  uint16_t wMaxSimultaneousTextures = 0;
};

enum : uint32_t {
  D3DDEVCAPS_TEXTURESYSTEMMEMORY = 0x100,
  D3DDEVCAPS_TEXTUREVIDEOMEMORY = 0x200,
  D3DDEVCAPS_DRAWPRIMTLVERTEX = 0x400,
  D3DDEVCAPS_TEXTURENONLOCALVIDMEM = 0x1000,
  D3DDEVCAPS_HWRASTERIZATION = 0x80000,
};
enum : uint32_t {
  D3DPRASTERCAPS_DITHER = 0x1,
  D3DPRASTERCAPS_ZTEST = 0x10,
  D3DPRASTERCAPS_FOGVERTEX = 0x80,
  D3DPRASTERCAPS_ZBUFFERLESSHSR = 0x8000,
  D3DPRASTERCAPS_WBUFFER = 0x40000,
  D3DPRASTERCAPS_TRANSLUCENTSORTINDEPENDENT = 0x80000,
};
enum : uint32_t {
  D3DPBLENDCAPS_ZERO = 0x1,
  D3DPBLENDCAPS_ONE = 0x2,
  D3DPBLENDCAPS_SRCALPHA = 0x10,
  D3DPBLENDCAPS_INVSRCALPHA = 0x20,
  D3DPBLENDCAPS_BOTHSRCALPHA = 0x800,
  D3DPBLENDCAPS_BOTHINVSRCALPHA = 0x1000,
};
enum : uint32_t {
  D3DTEXOPCAPS_DISABLE = 0x1,
  D3DTEXOPCAPS_SELECTARG1 = 0x2,
  D3DTEXOPCAPS_SELECTARG2 = 0x4,
  D3DTEXOPCAPS_MODULATE = 0x8,
  D3DTEXOPCAPS_MODULATE2X = 0x10,
};

enum : uint32_t {
  D3DCLEAR_TARGET = 0x1,
  D3DCLEAR_ZBUFFER = 0x2,
  D3DCLEAR_STENCIL = 0x4,
};

struct D3DViewport2 {
  uint32_t dwSize = 44;
  uint32_t dwX = 0, dwY = 0, dwWidth = 0, dwHeight = 0;
  float dvClipX = 0, dvClipY = 0, dvClipWidth = 0, dvClipHeight = 0;
  float dvMinZ = 0, dvMaxZ = 0;
  bool operator==(const D3DViewport2&) const = default;
};
static_assert(sizeof(D3DViewport2) == 44);

// A rectangle of a viewport clear: inclusive left and top, exclusive right and bottom.
struct D3DRect {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool operator==(const D3DRect&) const = default;
};

}  // namespace platform
