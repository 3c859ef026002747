/*
 * Turns a mask picture into a packed shade map. ReadMaskTga reduces each pixel to a 0 or 1 cell,
 * ShadeBits squeezes eight cells into a byte, and WriteShadeMap checks the size, packs those bits
 * and puts the header in front. The ShadeMask is the only thing handed from the reading half to
 * the writing half.
 */
#include "zbf3/ShadeMapTool.h"

#include <optional>

#include "image/Image.h"
#include "image/Tga.h"
#include "lzpack/LzPack.h"
#include "render/ShadeMap.h"

namespace zbf3tool {

namespace {

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Low byte first whatever the host's byte order; bytes must not exceed 4, the width of the result.
uint32_t ReadPixel(const uint8_t* p, uint32_t bytes) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}

// Whether a pixel value of this format is some colour other than black.
bool IsLit(uint32_t value, const CPixelFormat& format) {
  // Only colour bits count, so black with its alpha bit set is still black. A format without
  // colour masks is judged by the whole value.
  const uint32_t colour = format.redMask | format.greenMask | format.blueMask;
  return (value & (colour ? colour : 0xFFFFFFFFu)) != 0;
}

}  // namespace

bool ReadMaskTga(const std::vector<uint8_t>& file, ShadeMask& mask, std::string& error) {
  CMipImage image, palette;
  if (!LoadTga(file.data(), file.size(), image, palette)) {
    error = "not a TGA picture the reader takes";
    return false;
  }
  const bool paletted = palette.Width() != 0;
  mask.width = image.Width();
  mask.height = image.Height();
  mask.lit.assign(size_t(mask.width) * mask.height, 0);
  CImageLockScope lock(image, IMAGE_LOCK_READ);
  std::optional<CImageLockScope> paletteLock;
  if (paletted) paletteLock.emplace(palette, IMAGE_LOCK_READ);
  const uint32_t bytes = image.BytesPerPixel();
  for (uint32_t y = 0; y < mask.height; ++y) {
    for (uint32_t x = 0; x < mask.width; ++x) {
      uint32_t value = ReadPixel(image.PixelAddress(int32_t(x), int32_t(y)), bytes);
      bool lit;
      if (paletted) {
        // An index outside the colour map counts as black.
        lit = value < palette.Width() &&
              IsLit(ReadPixel(palette.PixelAddress(int32_t(value), 0), palette.BytesPerPixel()),
                    palette.Format());
      } else {
        lit = IsLit(value, image.Format());
      }
      mask.lit[size_t(y) * mask.width + x] = lit;
    }
  }
  return true;
}

// Cells 0 and 9 lit give the bytes 0x01 0x02; a last partial byte is filled up with clear bits.
std::vector<uint8_t> ShadeBits(const ShadeMask& mask) {
  std::vector<uint8_t> bits((mask.lit.size() + 7) / 8, 0);
  for (size_t k = 0; k < mask.lit.size(); ++k)
    if (mask.lit[k]) bits[k / 8] |= uint8_t(1u << (k % 8));
  return bits;
}

bool WriteShadeMap(const ShadeMask& mask, std::vector<uint8_t>& file, std::string& error) {
  // Multiplied in 64 bits, so large sides cannot wrap round and match a short mask.
  const uint64_t cells = uint64_t(mask.width) * mask.height;
  if (mask.lit.size() != cells) {
    error = "the mask must hold width x height cells";
    return false;
  }
  // 12 x 2 = 24 cells pass and make 3 bytes; 5 x 5 = 25 are refused.
  if (cells % 8 != 0 || cells > 0x7FFFFFFF) {
    error = "width x height must be a multiple of 8 (below 2^31)";
    return false;
  }
  const std::vector<uint8_t> bits = ShadeBits(mask);
  const std::vector<uint8_t> packed = lzpack::Pack(bits.data(), bits.size());
  file.assign(CShadeMap::kFileHeaderSize, 0);
  PutU32(&file[0], mask.width);
  PutU32(&file[4], mask.height);
  // The packing header starts at byte 8, so its last word is at 8 + 32 = 40. The words between
  // stay zero.
  PutU32(&file[8 + 32], uint32_t(packed.size()));
  file.insert(file.end(), packed.begin(), packed.end());
  return true;
}

}  // namespace zbf3tool
