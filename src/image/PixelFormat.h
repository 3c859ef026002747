#pragma once
// Pixel formats: the layout of one pixel's bits, the table of named formats, and operations on
// single pixel values (packing a colour, converting between formats, describing a format).
#include <cstdint>
#include <string>

// A packed 32-bit colour: alpha, red, green, blue from the high byte down (for paletted targets,
// the palette index).
using CColor32 = uint32_t;

// Kind bits of CPixelFormat::flags.
enum : uint32_t {
  PF_RGB = 0x1,
  PF_YUV = 0x2,
  PF_ALPHA = 0x4,
  PF_DEPTH = 0x8,
  PF_COMPRESSED = 0x10,
  PF_FOURCC = 0x20,
  PF_PALETTED = 0x40,
  PF_INTENSITY = 0x80,
  PF_LUMINANCE = 0x100,
  PF_STENCIL = 0x200,
  PF_BUMP = 0x400,
  PF_INTEGER = 0x800,
};

// Ids of the table records the rest of the engine creates formats from.
enum : uint32_t {
  PFID_UNKNOWN = 128,
  PFID_PALETTE8 = 132,
  PFID_PALETTE16 = 133,
  PFID_R3G3B2 = 134,
  PFID_R5G5B5 = 136,
  PFID_R5G6B5 = 138,
  PFID_A4R4G4B4 = 140,
  PFID_A1R5G5B5 = 142,
  PFID_R8G8B8 = 148,
  PFID_X8R8G8B8 = 150,
  PFID_X8B8G8R8 = 151,
  PFID_A8R8G8B8 = 154,
  PFID_L8 = 158,
  PFID_D16 = 161,
  PFID_D32 = 165,
  PFID_Z16 = 166,
  PFID_Z32 = 168,
  PFID_DXT1 = 177,
  PFID_DXT5 = 181,
};

// Seven words; non-colour formats reuse the masks: luminance in blue, depth in alpha, stencil in
// red.
struct CPixelFormat {
  uint32_t flags = 0;
  uint32_t bitsPerPixel = 0;
  uint32_t fourCC = 0;
  uint32_t redMask = 0;
  uint32_t greenMask = 0;
  uint32_t blueMask = 0;
  uint32_t alphaMask = 0;

  CPixelFormat() = default;
  // The table record with this id; an id missing from the table gives the "unknown" format.
  explicit CPixelFormat(uint32_t id);
  // Note the argument order: bits per pixel before the flags.
  CPixelFormat(uint32_t bpp, uint32_t flagBits, uint32_t fourcc, uint32_t red, uint32_t green,
               uint32_t blue, uint32_t alpha)
      : flags(flagBits),
        bitsPerPixel(bpp),
        fourCC(fourcc),
        redMask(red),
        greenMask(green),
        blueMask(blue),
        alphaMask(alpha) {}

  // Id of the first table record equal to this value; 128 when none is.
  uint32_t GetId() const;
  bool operator==(const CPixelFormat& other) const = default;
  uint32_t BytesPerPixel() const { return bitsPerPixel / 8; }
};
static_assert(sizeof(CPixelFormat) == 28);

struct PixelFormatRecord {
  uint32_t id;
  const char* name;
  CPixelFormat format;
};
inline constexpr int PixelFormatCount = 47;
extern const PixelFormatRecord PixelFormatTable[PixelFormatCount];

// Index of the lowest set bit; 0 for an empty mask.
uint32_t MaskShift(uint32_t mask);
// Width of a channel: contiguous set bits from the lowest set bit; 0 for an empty mask.
int32_t CountMaskBits(uint32_t mask);
// Right shift for positive n, left shift for negative n.
inline uint32_t ShiftSigned(uint32_t value, int32_t n) {
  if (n > 0) return n >= 32 ? 0 : value >> n;
  if (n < 0) return n <= -32 ? 0 : value << -n;
  return value;
}

// The colour word (red in bits 16-23, green 8-15, blue 0-7) packed into the format; paletted
// formats take the word as the index unchanged, formats without rgb give 0. Alpha is never set.
uint32_t PackColor(const CPixelFormat& format, const CColor32& colour);
// One pixel from source to destination layout, channel by channel, top bits aligned.
uint32_t ConvertPixel(const CPixelFormat& destination, const CPixelFormat& source, uint32_t pixel);
// The table name, or a description of the words for a format outside the table.
std::string DescribePixelFormat(const CPixelFormat& format);

// Channel rule shared by ConvertPixel and the blit routines, precomputed for one mask pair: the
// signed shift is split into a right and a left shift, one of them 0, so a pixel needs no branch.
struct ChannelMap {
  uint32_t sourceMask = 0;
  uint32_t right = 0;
  uint32_t left = 0;
  uint32_t destinationMask = 0;

  ChannelMap() = default;
  ChannelMap(uint32_t destinationChannel, uint32_t sourceChannel);
  uint32_t operator()(uint32_t pixel) const {
    return (((pixel & sourceMask) >> right) << left) & destinationMask;
  }
};
