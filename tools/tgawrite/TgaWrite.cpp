/*
 * Builds pictures in memory and encodes them as TGA bytes. RadialDisc, ColourCells and Panel each
 * generate a TgaFixture, DrawOver puts one picture on top of another, and WriteTga turns a fixture
 * into a file, using EncodeRunLength for the run-length types. Fixture pixels are kept with the
 * top row first and blue, green, red in that order; WriteTga alone deals with the row order of the
 * file.
 */
#include "tgawrite/TgaWrite.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tgawrite {

namespace {

void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(uint8_t(v));
  out.push_back(uint8_t(v >> 8));
}

}  // namespace

// Makes a grey disc whose alpha falls evenly from the centre to 0 at the edge. For size 4, pixel
// (1, 1) lies at d = 0.354 and gets alpha 164, while corner (0, 0) has d = 1.06 and becomes fully
// zero.
TgaFixture RadialDisc(uint16_t size, uint8_t grey) {
  TgaFixture tga;
  tga.width = tga.height = size;
  tga.pixelDepth = 32;
  // The low four bits of the TGA descriptor give the number of alpha bits.
  tga.otherDescriptorBits = 8;
  tga.pixels.reserve(size_t(size) * size * 4);
  const float half = float(size) / 2.0f;
  for (uint16_t y = 0; y < size; ++y)
    for (uint16_t x = 0; x < size; ++x) {
      // Adding 0.5 measures from the pixel's centre, which keeps the disc symmetric; dividing by
      // half makes 1 the radius.
      const float d = std::hypot(float(x) + 0.5f - half, float(y) + 0.5f - half) / half;
      const uint8_t a = uint8_t(255.0f * std::max(0.0f, 1.0f - d));
      const uint8_t c = d < 1.0f ? grey : 0;
      tga.pixels.insert(tga.pixels.end(), {c, c, c, a});
    }
  return tga;
}

// Each packet starts with a byte holding its pixel count minus 1 in the low seven bits, hence the
// limit of 128; the top bit marks a run. Pixels A A A B C become 0x82 A, then 0x01 B C. Rows are
// unknown here, so a packet may span two of them.
std::vector<uint8_t> EncodeRunLength(const uint8_t* pixels, size_t count, size_t pixelBytes) {
  std::vector<uint8_t> out;
  auto same = [&](size_t a, size_t b) {
    return std::memcmp(pixels + a * pixelBytes, pixels + b * pixelBytes, pixelBytes) == 0;
  };
  size_t i = 0;
  while (i < count) {
    size_t run = 1;
    while (i + run < count && run < 128 && same(i, i + run)) ++run;
    if (run >= 2) {
      out.push_back(uint8_t(0x80 | (run - 1)));
      out.insert(out.end(), pixels + i * pixelBytes, pixels + (i + 1) * pixelBytes);
      i += run;
      continue;
    }
    size_t raw = 1;
    // Collects literal pixels until the next two are equal, leaving those for a run packet: A B B
    // gives 0x00 A, then 0x81 B.
    while (i + raw < count && raw < 128 && !(i + raw + 1 < count && same(i + raw, i + raw + 1))) {
      ++raw;
    }
    out.push_back(uint8_t(raw - 1));
    out.insert(out.end(), pixels + i * pixelBytes, pixels + (i + raw) * pixelBytes);
    i += raw;
  }
  return out;
}

// Numbers the cells row by row from the top left and paints each in its colour, white where the
// list is too short. With 8x4 pixels and 2x2 cells, pixel (5, 3) is in column 5 / 4 = 1 and row 3
// / 2 = 1, so it takes colour 3.
TgaFixture ColourCells(uint16_t width, uint16_t height, uint16_t columns, uint16_t rows,
                       const std::vector<uint32_t>& colours) {
  TgaFixture f;
  f.imageType = 2;
  f.pixelDepth = 24;
  f.width = width;
  f.height = height;
  f.topDown = true;
  // The size becomes 0 for no columns or for more columns than pixels; the index below then uses 0
  // instead of dividing by it.
  const size_t cellWidth = columns ? width / columns : 0;
  const size_t cellHeight = rows ? height / rows : 0;
  f.pixels.reserve(size_t(width) * height * 3);
  for (size_t y = 0; y < height; ++y) {
    for (size_t x = 0; x < width; ++x) {
      const size_t n =
          (cellHeight ? y / cellHeight : 0) * columns + (cellWidth ? x / cellWidth : 0);
      const uint32_t rgb = n < colours.size() ? colours[n] : 0xFFFFFFu;
      // Taking the low byte first stores 0xRRGGBB as blue, green, red: 0xFF8000 becomes 00 80 FF.
      for (int b = 0; b < 3; ++b) f.pixels.push_back(uint8_t(rgb >> (8 * b)));
    }
  }
  return f;
}

TgaFixture Panel(uint16_t width, uint16_t height, uint32_t top, uint32_t bottom,
                 uint16_t frameWidth, uint32_t frameColour) {
  TgaFixture f;
  f.width = width;
  f.height = height;
  f.pixels.reserve(size_t(width) * height * 3);
  for (size_t y = 0; y < height; ++y) {
    // Each channel moves from top to bottom in equal steps, rounded to the nearest level.
    uint32_t row = 0;
    for (int b = 0; b < 3; ++b) {
      const int from = int((top >> (8 * b)) & 0xFF), to = int((bottom >> (8 * b)) & 0xFF);
      // The last row reaches exactly 1, the bottom colour. A single row has no distance to divide
      // by and takes the top colour.
      const double t = height > 1 ? double(y) / (height - 1) : 0.0;
      const int level = int(std::lround(from + (to - from) * t));
      row |= uint32_t(level) << (8 * b);
    }
    // With height 10 and frameWidth 2 this holds for rows 0, 1, 8 and 9; with frameWidth 0 it
    // holds for none. Adding on the left avoids a negative difference when the frame is wider than
    // the picture.
    const bool edgeRow = y < frameWidth || y + frameWidth >= height;
    for (size_t x = 0; x < width; ++x) {
      const bool edge = edgeRow || x < frameWidth || x + frameWidth >= width;
      const uint32_t rgb = edge ? frameColour : row;
      for (int b = 0; b < 3; ++b) f.pixels.push_back(uint8_t(rgb >> (8 * b)));
    }
  }
  return f;
}

// Draws the art centred and enlarged by whole pixels. The art must have 4 bytes per pixel and the
// picture 3, both with full pixel arrays, as neither depth is checked.
void DrawOver(TgaFixture& picture, const TgaFixture& art, uint16_t scale) {
  const long width = long(art.width) * scale, height = long(art.height) * scale;
  // Negative when the art is larger than the picture: 4 pixels at scale 3 over a width of 10 give
  // left = -1, so drawing starts one pixel inside the art.
  const long left = (long(picture.width) - width) / 2;
  const long top = (long(picture.height) - height) / 2;
  // Only the picture's pixels under the art are visited, however large the art is drawn.
  for (long py = std::max(0L, top); py < std::min(long(picture.height), top + height); ++py) {
    for (long px = std::max(0L, left); px < std::min(long(picture.width), left + width); ++px) {
      // A scale of 0 makes the loops empty, so this division is not reached with it.
      const size_t ax = size_t((px - left) / scale), ay = size_t((py - top) / scale);
      const uint8_t* from = &art.pixels[(ay * art.width + ax) * 4];
      // Alpha only switches pixels on or off: any value above 0 copies the colour unblended.
      if (from[3] == 0) continue;
      uint8_t* to = &picture.pixels[(size_t(py) * picture.width + size_t(px)) * 3];
      for (int b = 0; b < 3; ++b) to[b] = from[b];
    }
  }
}

// Writes the 18-byte header, the image id, the colour map and then the pixels. The id length is a
// single byte, so imageId may hold at most 255 bytes.
std::vector<uint8_t> WriteTga(const TgaFixture& f) {
  std::vector<uint8_t> out;
  out.push_back(uint8_t(f.imageId.size()));
  out.push_back(f.colorMapType);
  out.push_back(f.imageType);
  Put16(out, 0);
  Put16(out, f.colorMapLength);
  out.push_back(f.colorMapEntrySize);
  Put16(out, 0);
  Put16(out, 0);
  Put16(out, f.width);
  Put16(out, f.height);
  out.push_back(f.pixelDepth);
  // Bit 0x20 means top row first; it is masked out of the other bits so that topDown alone decides
  // it.
  out.push_back(uint8_t((f.topDown ? 0x20 : 0) | (f.otherDescriptorBits & ~0x20)));
  out.insert(out.end(), f.imageId.begin(), f.imageId.end());
  out.insert(out.end(), f.colorMap.begin(), f.colorMap.end());
  // Rounds up to whole bytes, so a depth of 15 takes 2.
  const size_t pixelBytes = (size_t(f.pixelDepth) + 7) / 8;
  const size_t rowBytes = pixelBytes * f.width;
  std::vector<uint8_t> stored;
  if (f.topDown || rowBytes == 0) {
    stored = f.pixels;
  } else {
    // Stores the rows from last to first. The decrement inside the test lets the unsigned counter
    // reach row 0 and stop without wrapping.
    for (size_t y = f.height; y-- > 0;) {
      const size_t from = y * rowBytes;
      // Rows not fully present in pixels are left out, so a fixture with too few pixels yields a
      // short file.
      if (from + rowBytes <= f.pixels.size()) {
        stored.insert(stored.end(), f.pixels.begin() + std::ptrdiff_t(from),
                      f.pixels.begin() + std::ptrdiff_t(from + rowBytes));
      }
    }
  }
  // Types 9 and 10 are the run-length forms of paletted and true-colour pictures; other types are
  // stored raw.
  if ((f.imageType == 9 || f.imageType == 10) && pixelBytes != 0) {
    const std::vector<uint8_t> packets =
        EncodeRunLength(stored.data(), stored.size() / pixelBytes, pixelBytes);
    out.insert(out.end(), packets.begin(), packets.end());
  } else {
    out.insert(out.end(), stored.begin(), stored.end());
  }
  return out;
}

}  // namespace tgawrite
