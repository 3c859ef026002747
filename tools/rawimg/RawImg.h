#pragma once
// ".raw" pictures: a little-endian header of width and height (16 bits each), then the rows from
// the top, each pixel a 16-bit value in the display's format (r5g6b5 or r5g5b5). The engine copies
// the pixels as they are, so a picture must be encoded in the format of the display that shows it.
#include <cstdint>
#include <string>
#include <vector>

#include "image/Image.h"
#include "image/PixelFormat.h"

namespace rawimg {

enum class Format { R5G6B5, R5G5B5 };

CPixelFormat PixelFormatOf(Format format);
// "r5g6b5" or "r5g5b5"; false for another name.
bool ParseFormat(const std::string& name, Format& format);

struct RawPicture {
  uint16_t width = 0;
  uint16_t height = 0;
  std::vector<uint16_t> pixels;  // width x height, rows from the top
};

// The bytes of a file.
std::vector<uint8_t> WriteRaw(const RawPicture& picture);
// The picture of a file's bytes. False with an error for a zero size or bytes shorter than the
// header says; bytes past the pixels are ignored.
bool ReadRaw(const std::vector<uint8_t>& bytes, RawPicture& picture, std::string& error);

// A picture of 32-bit ARGB pixels (width x height), converted to the format.
RawPicture FromArgb(uint16_t width, uint16_t height, const std::vector<uint32_t>& argb,
                    Format format);
// The picture of any image the image module can read (converted to the format). False when the
// image is empty or wider or higher than 65535.
bool FromImage(CImage& image, Format format, RawPicture& picture, std::string& error);
// The picture as a 32-bit a8r8g8b8 image.
void ToImage(const RawPicture& picture, Format format, CMipImage& image);

// TGA file bytes to ".raw" bytes and back.
bool EncodeTga(const std::vector<uint8_t>& tga, Format format, std::vector<uint8_t>& raw,
               std::string& error);
bool DecodeToTga(const std::vector<uint8_t>& raw, Format format, std::vector<uint8_t>& tga,
                 std::string& error);

}  // namespace rawimg
