/*
 * Converts between ".raw" bytes, RawPicture and the image module's images. EncodeTga runs LoadTga,
 * FromImage and WriteRaw in turn; DecodeToTga runs ReadRaw, ToImage and SaveTga. RawPicture is the
 * meeting point of both directions and does not record its pixel format, so the caller must pass
 * the same Format when encoding and decoding. Colour conversion is left to CopyImage and
 * PackColor, while the code here moves the 16-bit values low byte first.
 */
#include "rawimg/RawImg.h"

#include <sstream>

#include "image/Blit.h"
#include "image/Tga.h"

namespace rawimg {

CPixelFormat PixelFormatOf(Format format) {
  return CPixelFormat(format == Format::R5G6B5 ? PFID_R5G6B5 : PFID_R5G5B5);
}

// The match is exact, including case; format keeps its value when the name is unknown, so a
// caller's default survives.
bool ParseFormat(const std::string& name, Format& format) {
  if (name == "r5g6b5") {
    format = Format::R5G6B5;
    return true;
  }
  if (name == "r5g5b5") {
    format = Format::R5G5B5;
    return true;
  }
  return false;
}

// Writes as many pixels as the vector holds, so pixels.size() must equal width x height for the
// header to be true.
std::vector<uint8_t> WriteRaw(const RawPicture& picture) {
  std::vector<uint8_t> bytes;
  bytes.reserve(4 + picture.pixels.size() * 2);
  auto put16 = [&](uint16_t v) {
    bytes.push_back(uint8_t(v & 0xFF));
    bytes.push_back(uint8_t(v >> 8));
  };
  put16(picture.width);
  put16(picture.height);
  for (uint16_t v : picture.pixels) put16(v);
  return bytes;
}

// The picture is changed only after the checks have passed.
bool ReadRaw(const std::vector<uint8_t>& bytes, RawPicture& picture, std::string& error) {
  if (bytes.size() < 4) {
    error = "shorter than its 4-byte header";
    return false;
  }
  // The low byte comes first: bytes 40 01 (hex) give 0x0140, a width of 320.
  const uint16_t width = uint16_t(bytes[0] | bytes[1] << 8);
  const uint16_t height = uint16_t(bytes[2] | bytes[3] << 8);
  if (width == 0 || height == 0) {
    error = "picture of size " + std::to_string(width) + "x" + std::to_string(height);
    return false;
  }
  const size_t count = size_t(width) * height;
  // The size is at least 4 here, so the subtraction cannot wrap. A 2x2 picture needs 4 + 2 * 4 =
  // 12 bytes.
  if (bytes.size() - 4 < count * 2) {
    error = "holds " + std::to_string(bytes.size()) + " bytes, its " + std::to_string(width) + "x" +
            std::to_string(height) + " pixels need " + std::to_string(4 + count * 2);
    return false;
  }
  picture.width = width;
  picture.height = height;
  picture.pixels.resize(count);
  for (size_t i = 0; i < count; ++i)
    picture.pixels[i] = uint16_t(bytes[4 + 2 * i] | bytes[5 + 2 * i] << 8);
  return true;
}

RawPicture FromArgb(uint16_t width, uint16_t height, const std::vector<uint32_t>& argb,
                    Format format) {
  RawPicture picture;
  picture.width = width;
  picture.height = height;
  const CPixelFormat pf = PixelFormatOf(format);
  picture.pixels.resize(size_t(width) * height);
  // If argb is shorter than the picture, the remaining pixels stay 0; surplus values are ignored.
  for (size_t i = 0; i < picture.pixels.size() && i < argb.size(); ++i)
    picture.pixels[i] = uint16_t(PackColor(pf, argb[i]));
  return picture;
}

bool FromImage(CImage& image, Format format, RawPicture& picture, std::string& error) {
  // Must come before the casts to uint16_t below, where a width of 65536 would turn into 0.
  if (image.Width() == 0 || image.Height() == 0 || image.Width() > 0xFFFF ||
      image.Height() > 0xFFFF) {
    error = "a picture of " + std::to_string(image.Width()) + "x" + std::to_string(image.Height()) +
            " pixels cannot be stored (1 to 65535 each way)";
    return false;
  }
  // CopyImage converts the colours because the target is created in the wanted format.
  CMipImage target(image.Width(), image.Height(), PixelFormatOf(format), 0, 1);
  CopyImage(target, image);
  picture.width = uint16_t(image.Width());
  picture.height = uint16_t(image.Height());
  picture.pixels.resize(size_t(picture.width) * picture.height);
  // Keeps the target locked while its rows are read; the lock ends with the function.
  CImageLockScope lock(target, IMAGE_LOCK_READ);
  for (uint32_t y = 0; y < image.Height(); ++y) {
    // The address is fetched anew for each row, so the loop does not depend on the distance
    // between rows in memory.
    const uint8_t* row = target.PixelAddress(0, int32_t(y));
    for (uint32_t x = 0; x < image.Width(); ++x)
      picture.pixels[size_t(y) * picture.width + x] = uint16_t(row[2 * x] | row[2 * x + 1] << 8);
  }
  return true;
}

// Fills a 16-bit image with the raw values, then lets CopyImage widen them to a8r8g8b8. The pixels
// vector must hold width x height values, as it does after ReadRaw.
void ToImage(const RawPicture& picture, Format format, CMipImage& image) {
  CMipImage source(picture.width, picture.height, PixelFormatOf(format), 0, 1);
  {
    // The inner block ends the write lock before CopyImage reads the source.
    CImageLockScope lock(source, IMAGE_LOCK_WRITE);
    for (uint32_t y = 0; y < picture.height; ++y) {
      uint8_t* row = source.PixelAddress(0, int32_t(y));
      for (uint32_t x = 0; x < picture.width; ++x) {
        const uint16_t v = picture.pixels[size_t(y) * picture.width + x];
        row[2 * x] = uint8_t(v & 0xFF);
        row[2 * x + 1] = uint8_t(v >> 8);
      }
    }
  }
  image.Create(picture.width, picture.height, CPixelFormat(PFID_A8R8G8B8), 0, 1);
  CopyImage(image, source);
}

bool EncodeTga(const std::vector<uint8_t>& tga, Format format, std::vector<uint8_t>& raw,
               std::string& error) {
  CMipImage image, palette;
  if (!LoadTga(tga.data(), tga.size(), image, palette)) {
    error = "is not a TGA picture this engine reads";
    return false;
  }
  RawPicture picture;
  // FromImage takes no palette, so a paletted picture is first expanded to a8r8g8b8; other
  // pictures are converted directly.
  if (palette.Pixels() != nullptr) {
    CMipImage direct(image.Width(), image.Height(), CPixelFormat(PFID_A8R8G8B8), 0, 1);
    CopyPalettedImage(direct, image, palette);
    if (!FromImage(direct, format, picture, error)) return false;
  } else if (!FromImage(image, format, picture, error)) {
    return false;
  }
  raw = WriteRaw(picture);
  return true;
}

bool DecodeToTga(const std::vector<uint8_t>& raw, Format format, std::vector<uint8_t>& tga,
                 std::string& error) {
  RawPicture picture;
  if (!ReadRaw(raw, picture, error)) return false;
  CMipImage image;
  ToImage(picture, format, image);
  // SaveTga writes to a stream, so the file is collected in a string and then copied to the byte
  // vector.
  std::ostringstream out;
  SaveTga(out, image);
  const std::string bytes = out.str();
  tga.assign(bytes.begin(), bytes.end());
  return true;
}

}  // namespace rawimg
