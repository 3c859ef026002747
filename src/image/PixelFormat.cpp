/*
 * Describes pixel formats by channel masks and converts colours between them. One table links ids,
 * names and formats, and the lookups search it from the top, so the first match wins. Packing and
 * converting work from the masks alone once the flags allow it: MaskShift and CountMaskBits give a
 * channel's position and width, and the shifts follow from those. A format that is not in the
 * table can still be packed, converted and described.
 */
#include "image/PixelFormat.h"

#include <bit>
#include <cstdio>

namespace {

// The first character goes in the lowest byte, so DXT1 becomes 0x31545844. Casting to uint8_t
// first keeps a negative char from spreading its sign over the higher bytes.
constexpr uint32_t FourCC(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
         uint32_t(uint8_t(d)) << 24;
}

// Takes the flags before the bit depth, as the table columns do, while the CPixelFormat
// constructor wants the depth first.
PixelFormatRecord Record(uint32_t id, const char* name, uint32_t flags, uint32_t bpp,
                         uint32_t fourcc, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return PixelFormatRecord{id, name, CPixelFormat(bpp, flags, fourcc, r, g, b, a)};
}

// The index is the number of the flag bit, so the order must not change: flags 0x208 have bits 3
// and 9 set and read as depth and stencil.
const char* const FlagWords[12] = {"rgb",        "yuv",     "alpha",    "depth",
                                   "compressed", "fourcc",  "paletted", "intensity",
                                   "luminance",  "stencil", "bump",     "integer"};

}  // namespace

// clang-format off
const PixelFormatRecord PixelFormatTable[PixelFormatCount] = {
    Record(128, "unknown",   0x0,   0,  0, 0x0,        0x0,      0x0,        0x0),
    Record(129, "palette1",  0x40,  1,  0, 0x0,        0x0,      0x0,        0x0),
    Record(130, "palette2",  0x40,  2,  0, 0x0,        0x0,      0x0,        0x0),
    Record(131, "palette4",  0x40,  4,  0, 0x0,        0x0,      0x0,        0x0),
    Record(132, "palette8",  0x40,  8,  0, 0x0,        0x0,      0x0,        0x0),
    Record(133, "palette16", 0x40,  16, 0, 0x0,        0x0,      0x0,        0x0),
    Record(134, "r3g3b2",    0x1,   8,  0, 0xe0,       0x1c,     0x3,        0x0),
    Record(135, "b3g3r2",    0x1,   8,  0, 0x3,        0x1c,     0xe0,       0x0),
    Record(136, "r5g5b5",    0x1,   16, 0, 0x7c00,     0x3e0,    0x1f,       0x0),
    Record(137, "b5g5r5",    0x1,   16, 0, 0x1f,       0x3e0,    0x7c00,     0x0),
    Record(138, "r5g6b5",    0x1,   16, 0, 0xf800,     0x7e0,    0x1f,       0x0),
    Record(139, "b5g6r5",    0x1,   16, 0, 0x1f,       0x7e0,    0xf800,     0x0),
    Record(140, "a4r4g4b4",  0x5,   16, 0, 0xf00,      0xf0,     0xf,        0xf000),
    Record(141, "r4g4b4a4",  0x5,   16, 0, 0xf000,     0xf00,    0xf0,       0xf),
    Record(142, "a1r5g5b5",  0x5,   16, 0, 0x7c00,     0x3e0,    0x1f,       0x8000),
    Record(148, "r8g8b8",    0x1,   24, 0, 0xff0000,   0xff00,   0xff,       0x0),
    Record(149, "b8g8r8",    0x1,   24, 0, 0xff,       0xff00,   0xff0000,   0x0),
    Record(150, "x8r8g8b8",  0x1,   32, 0, 0xff0000,   0xff00,   0xff,       0x0),
    Record(151, "x8b8g8r8",  0x1,   32, 0, 0xff,       0xff00,   0xff0000,   0x0),
    Record(152, "r8g8b8x8",  0x1,   32, 0, 0xff000000, 0xff0000, 0xff00,     0x0),
    Record(153, "b8g8r8x8",  0x1,   32, 0, 0xff00,     0xff0000, 0xff000000, 0x0),
    Record(154, "a8r8g8b8",  0x5,   32, 0, 0xff0000,   0xff00,   0xff,       0xff000000),
    Record(155, "a8b8g8r8",  0x5,   32, 0, 0xff,       0xff00,   0xff0000,   0xff000000),
    Record(158, "l8",        0x100, 8,  0, 0x0,        0x0,      0xff,       0x0),
    Record(159, "a8l8",      0x104, 16, 0, 0x0,        0x0,      0xff,       0xff00),
    Record(160, "l8a8",      0x104, 16, 0, 0x0,        0x0,      0xff00,     0xff),
    Record(161, "d16",       0x8,   16, 0, 0x0,        0x0,      0x0,        0xffff),
    Record(162, "d24",       0x8,   24, 0, 0x0,        0x0,      0x0,        0xffffff),
    Record(163, "d24x8",     0x8,   32, 0, 0x0,        0x0,      0x0,        0xffffff00),
    Record(164, "x8d24",     0x8,   32, 0, 0x0,        0x0,      0x0,        0xffffff),
    Record(165, "d32",       0x8,   32, 0, 0x0,        0x0,      0x0,        0xffffffff),
    Record(166, "z16",       0x808, 16, 0, 0x0,        0x0,      0x0,        0xffff),
    Record(167, "z24",       0x808, 24, 0, 0x0,        0x0,      0x0,        0xffffff),
    Record(168, "z32",       0x808, 32, 0, 0x0,        0x0,      0x0,        0xffffffff),
    Record(169, "s8",        0x200, 8,  0, 0xff,       0x0,      0x0,        0x0),
    Record(170, "s16",       0x200, 16, 0, 0xffff,     0x0,      0x0,        0x0),
    Record(171, "s24",       0x200, 24, 0, 0xffffff,   0x0,      0x0,        0x0),
    Record(172, "s32",       0x200, 32, 0, 0xffffffff, 0x0,      0x0,        0x0),
    Record(175, "d24s8",     0x208, 32, 0, 0xff,       0x0,      0x0,        0xffffff00),
    Record(176, "s8d24",     0x208, 32, 0, 0xff000000, 0x0,      0x0,        0xffffff),
    Record(174, "s1d15",     0x208, 16, 0, 0x8000,     0x0,      0x0,        0x7fff),
    Record(173, "d15s1",     0x208, 16, 0, 0x1,        0x0,      0x0,        0xfffe),
    Record(177, "dxt1",      0x20,  0,  FourCC('D', 'X', 'T', '1'), 0x0, 0x0, 0x0, 0x0),
    Record(178, "dxt2",      0x20,  0,  FourCC('D', 'X', 'T', '2'), 0x0, 0x0, 0x0, 0x0),
    Record(179, "dxt3",      0x20,  0,  FourCC('D', 'X', 'T', '3'), 0x0, 0x0, 0x0, 0x0),
    Record(180, "dxt4",      0x20,  0,  FourCC('D', 'X', 'T', '4'), 0x0, 0x0, 0x0, 0x0),
    Record(181, "dxt5",      0x20,  0,  FourCC('D', 'X', 'T', '5'), 0x0, 0x0, 0x0, 0x0),
};
// clang-format on

CPixelFormat::CPixelFormat(uint32_t id) {
  // An id that is not in the table leaves the members at their defaults; nothing reports the
  // failure.
  for (const PixelFormatRecord& record : PixelFormatTable) {
    if (record.id == id) {
      *this = record.format;
      return;
    }
  }
}

uint32_t CPixelFormat::GetId() const {
  for (const PixelFormatRecord& record : PixelFormatTable) {
    if (record.format == *this) return record.id;
  }
  return PFID_UNKNOWN;
}

// countr_zero gives 32 for an empty mask, which is no valid shift for a 32-bit value, so 0 is
// returned instead. Mask 0x7e0 gives 5.
uint32_t MaskShift(uint32_t mask) { return mask == 0 ? 0 : uint32_t(std::countr_zero(mask)); }

int32_t CountMaskBits(uint32_t mask) {
  if (mask == 0) return 0;
  // Counts the lowest unbroken run of ones: 0x7e0 gives 6, while a mask with a gap such as 0xF0F
  // gives 4. The zero test above is needed because the inner shift would be by 32.
  return std::countr_one(mask >> std::countr_zero(mask));
}

// For a paletted format the argument is taken as a ready index and returned unchanged, and a
// format without PF_RGB gives 0. Alpha is never packed, so an alpha channel in the result stays 0.
// Colour 0xFF8040 in r5g6b5 gives red 31, green 32 and blue 8, together 0xFC08.
uint32_t PackColor(const CPixelFormat& format, const CColor32& colour) {
  if (format.flags & PF_PALETTED) return colour;
  if (!(format.flags & PF_RGB)) return 0;
  uint32_t result = 0;
  // Blue comes first so that the index times 8 is the component's position in the colour.
  const uint32_t masks[3] = {format.blueMask, format.greenMask, format.redMask};
  for (int channel = 0; channel < 3; ++channel) {
    const uint32_t component = (colour >> (8 * channel)) & 0xFF;
    const int32_t width = CountMaskBits(masks[channel]);
    if (width == 0) continue;
    // A channel wider than 8 bits keeps the component in its top bits.
    result |= ShiftSigned(component, 8 - width) << MaskShift(masks[channel]);
  }
  return result;
}

// Lines up the highest bits of the two channels, so that a change of width loses or adds low bits.
// From r5g6b5 red (top at 11 + 5 = 16) to x8r8g8b8 red (16 + 8 = 24) the shift is -8, that is 8 to
// the left; full red 0xF800 becomes 0xF80000, and the new low bits stay 0.
ChannelMap::ChannelMap(uint32_t destinationChannel, uint32_t sourceChannel)
    : sourceMask(sourceChannel), destinationMask(destinationChannel) {
  const int32_t shift = int32_t(MaskShift(sourceChannel)) + CountMaskBits(sourceChannel) -
                        int32_t(MaskShift(destinationChannel)) - CountMaskBits(destinationChannel);
  // Reached when one mask is empty and the other ends at bit 31, as from no alpha to a8r8g8b8: 0 -
  // 32 = -32. A shift by 32 is undefined, so the source mask is emptied instead.
  if (shift >= 32 || shift <= -32) {
    sourceMask = 0;  // everything shifted out
  } else if (shift > 0) {
    right = uint32_t(shift);
  } else {
    left = uint32_t(-shift);
  }
}

// Only the masks matter here, not the flags. A channel the source lacks comes out as 0: x8r8g8b8
// to a8r8g8b8 gives alpha 0, which the caller must fill in if it wants opaque pixels, and an l8
// pixel lands in blue alone.
uint32_t ConvertPixel(const CPixelFormat& destination, const CPixelFormat& source, uint32_t pixel) {
  return ChannelMap(destination.redMask, source.redMask)(pixel) |
         ChannelMap(destination.greenMask, source.greenMask)(pixel) |
         ChannelMap(destination.blueMask, source.blueMask)(pixel) |
         ChannelMap(destination.alphaMask, source.alphaMask)(pixel);
}

// A format from the table yields just its name; another one yields a line of its raw fields, led
// by the four-character code if it has one and by the flag words otherwise.
std::string DescribePixelFormat(const CPixelFormat& format) {
  for (const PixelFormatRecord& record : PixelFormatTable) {
    if (record.format == format) return record.name;
  }
  char text[256];
  if (format.flags & PF_FOURCC) {
    const uint32_t f = format.fourCC;
    // Printing the lowest byte first undoes the order used by FourCC, so the code reads as it was
    // written.
    std::snprintf(text, sizeof text, "%s : bpp %d, fourCC %c%c%c%c, r %x, g %x, b %x, a %x",
                  "unknown", int(format.bitsPerPixel), char(f & 0xFF), char((f >> 8) & 0xFF),
                  char((f >> 16) & 0xFF), char((f >> 24) & 0xFF), format.redMask, format.greenMask,
                  format.blueMask, format.alphaMask);
    return text;
  }
  std::string words;
  // Bits above the twelve named ones show up only in the hexadecimal value. Flags 0x5 print as
  // "rgb alpha (5)", the space after the last word included.
  for (int bit = 0; bit < 12; ++bit) {
    if (format.flags & (1u << bit)) {
      words += FlagWords[bit];
      words += ' ';
    }
  }
  // All the flag words together stay under 90 characters, so the line fits in the buffer; snprintf
  // bounds it in any case.
  std::snprintf(text, sizeof text, "%s : %s(%x), bpp %d, r %x, g %x, b %x, a %x", "unknown",
                words.c_str(), format.flags, int(format.bitsPerPixel), format.redMask,
                format.greenMask, format.blueMask, format.alphaMask);
  return text;
}
