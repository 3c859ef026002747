/*
 * Reads TGA pictures into plain RGB values, compares two of them and draws where they differ.
 * ReadPicture brings the formats it accepts to one layout, so Compare and DifferencePicture can go
 * through two pixel lists by the same index. Both use ChannelDifference with the same strict test,
 * so for pictures of equal size the red pixels are the ones Compare counts.
 */
#include "imgcmp/ImgCmp.h"

#include <algorithm>
#include <cstdlib>

#include "image/Blit.h"
#include "image/Tga.h"

namespace imgcmp {

namespace {

unsigned ChannelDifference(uint32_t a, uint32_t b) {
  unsigned largest = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    // Signed values keep a negative difference from wrapping. 0x102030 against 0x122830 differs by
    // 2, 8 and 0, so the result is 8.
    int d = std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF));
    largest = std::max(largest, unsigned(d));
  }
  return largest;
}

}  // namespace

bool ReadPicture(const std::vector<uint8_t>& tga, Picture& picture, std::string& error) {
  CMipImage image, palette;
  if (!LoadTga(tga.data(), tga.size(), image, palette)) {
    // The error is a phrase without a subject; the caller puts the file's name before it.
    error = "is not a TGA picture this engine reads";
    return false;
  }
  if (image.Width() == 0 || image.Height() == 0) {
    error = "is a picture without pixels";
    return false;
  }
  CMipImage direct(image.Width(), image.Height(), CPixelFormat(PFID_A8R8G8B8), 0, 1);
  if (palette.Pixels() != nullptr)
    CopyPalettedImage(direct, image, palette);
  else
    CopyImage(direct, image);
  picture.width = image.Width();
  picture.height = image.Height();
  picture.rgb.assign(size_t(picture.width) * picture.height, 0);
  CImageLockScope lock(direct, IMAGE_LOCK_READ);
  for (uint32_t y = 0; y < picture.height; ++y) {
    const uint8_t* row = direct.PixelAddress(0, int32_t(y));
    for (uint32_t x = 0; x < picture.width; ++x) {
      // A8R8G8B8 lies in memory as blue, green, red, alpha, so red is at offset 2.
      const uint8_t* p = row + 4 * x;
      picture.rgb[size_t(y) * picture.width + x] = uint32_t(p[2]) << 16 | p[1] << 8 | p[0];
    }
  }
  return true;
}

Result Compare(const Picture& a, const Picture& b, unsigned tolerance) {
  Result result;
  const size_t count = std::min(a.rgb.size(), b.rgb.size());
  for (size_t i = 0; i < count; ++i) {
    unsigned d = ChannelDifference(a.rgb[i], b.rgb[i]);
    // Taken before the tolerance test, so the largest difference also covers pixels that pass.
    result.largest = std::max(result.largest, d);
    if (d <= tolerance) continue;
    if (result.differing++ == 0 && a.width != 0) {
      // The index runs row by row: index 13 in a picture 5 wide is x 3, y 2.
      result.firstX = uint32_t(i % a.width);
      result.firstY = uint32_t(i / a.width);
    }
  }
  return result;
}

std::vector<uint8_t> DifferencePicture(const Picture& a, const Picture& b, unsigned tolerance) {
  TgaHeader header;
  header.imageType = 2;
  header.width = uint16_t(a.width);
  header.height = uint16_t(a.height);
  header.pixelDepth = 24;
  header.descriptor = TgaTopDown;
  std::vector<uint8_t> bytes(TgaHeaderSize);
  EncodeTgaHeader(header, bytes.data());
  bytes.reserve(TgaHeaderSize + a.rgb.size() * 3);
  for (size_t i = 0; i < a.rgb.size(); ++i) {
    const uint32_t c = a.rgb[i];
    if (i < b.rgb.size() && ChannelDifference(c, b.rgb[i]) > tolerance) {
      // TGA stores blue first, so this is red.
      bytes.insert(bytes.end(), {0, 0, 255});
      continue;
    }
    // Dividing by 3 averages the levels and by 3 again dims them: white, 765 / 9, becomes 85.
    const uint8_t grey = uint8_t((((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF)) / 9);
    bytes.insert(bytes.end(), {grey, grey, grey});
  }
  return bytes;
}

}  // namespace imgcmp
