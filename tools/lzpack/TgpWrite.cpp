/*
 * Converts TGA pictures to packed pictures. TgaToTgp decodes the TGA, checks its size, converts it
 * to r5g6b5 and hands the pixels to WriteTgp, which packs them and puts the header in front. The
 * output is assigned on success only, so a refused picture leaves the caller's vector as it was.
 */
#include "lzpack/TgpWrite.h"

#include <cstring>

#include "image/Blit.h"
#include "image/Tga.h"
#include "image/Tgp.h"
#include "lzpack/LzPack.h"

namespace lzpack {

std::vector<uint8_t> WriteTgp(uint32_t width, uint32_t height, const uint16_t* pixels) {
  const size_t count = size_t(width) * height;
  std::vector<uint8_t> raw(count * 2);
  for (size_t i = 0; i < count; ++i) {
    // Low byte first, whatever the byte order of the host.
    raw[2 * i] = uint8_t(pixels[i]);
    raw[2 * i + 1] = uint8_t(pixels[i] >> 8);
  }
  const std::vector<uint8_t> packed = Pack(raw.data(), raw.size());
  TgpHeader header;
  header.width = width;
  header.height = height;
  // The header stores the packed size, so packing has to come before encoding it.
  header.SetPackedSize(uint32_t(packed.size()));
  std::vector<uint8_t> file(TgpHeaderSize);
  EncodeTgpHeader(header, file.data());
  file.insert(file.end(), packed.begin(), packed.end());
  return file;
}

bool TgaToTgp(const std::vector<uint8_t>& tga, std::vector<uint8_t>& tgp, std::string& error) {
  CMipImage image, palette;
  if (!LoadTga(tga.data(), tga.size(), image, palette)) {
    error = "not a picture the TGA reader takes";
    return false;
  }
  // Tested before the buffers below are sized from width and height.
  if (image.Width() == 0 || image.Height() == 0 || image.Width() > TgpMaxSide ||
      image.Height() > TgpMaxSide) {
    error = "a packed picture holds 1 to 8192 pixels a side";
    return false;
  }
  CMipImage screen(image.Width(), image.Height(), CPixelFormat(PFID_R5G6B5), 0, 1);
  std::memset(screen.DataStart(), 0, size_t(image.Width()) * image.Height() * 2);
  // Paletted pixels are indices and need the palette to become colours.
  if (image.Format().flags & PF_PALETTED) {
    CopyPalettedImage(screen, image, palette);
  } else {
    CopyImage(screen, image);
  }
  std::vector<uint16_t> pixels(size_t(image.Width()) * image.Height());
  // Copies the picture as one block, which relies on its rows lying back to back at 2 bytes per
  // pixel.
  std::memcpy(pixels.data(), screen.DataStart(), pixels.size() * 2);
  tgp = WriteTgp(image.Width(), image.Height(), pixels.data());
  return true;
}

}  // namespace lzpack
