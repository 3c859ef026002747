#pragma once
// Writer of TGA files of every kind the reader accepts: raw or run-length coded, with an image
// id, with a colour map, stored top row first or bottom row first.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tgawrite {

struct TgaFixture {
  uint8_t imageType = 2;  // 1, 2, 9 or 10 (or anything, for damaged files)
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t pixelDepth = 24;
  bool topDown = true;
  uint8_t otherDescriptorBits = 0;
  std::vector<uint8_t> imageId;
  // Colour map: entry size in bits and the raw entries (colorMapLength entries).
  uint8_t colorMapType = 0;
  uint8_t colorMapEntrySize = 0;
  uint16_t colorMapLength = 0;
  std::vector<uint8_t> colorMap;
  // Pixel values, top row first, (pixelDepth + 7) / 8 bytes each, lowest byte first.
  std::vector<uint8_t> pixels;
};

// The whole file. Run-length types code the pixels as one stream whose packets run across row
// ends; runs of two or more equal pixels become run packets, the rest raw packets.
std::vector<uint8_t> WriteTga(const TgaFixture& fixture);

// A square picture of a disc whose alpha falls off evenly from opaque at the centre to clear at
// its rim (a soft blob: shadows, the plate under translucent rectangles): grey inside the disc,
// black outside, 32-bit true colour with 8 alpha bits, top row first.
TgaFixture RadialDisc(uint16_t size, uint8_t grey);

// A texture of plain colour cells: the picture is cut into `columns` x `rows` cells of equal
// size, and cell n (row n / columns, column n % columns, top row first) is filled with
// colours[n] (0xRRGGBB); cells past the list are white. 24-bit true colour, top row first. The
// width and height must be multiples of the column and row counts.
TgaFixture ColourCells(uint16_t width, uint16_t height, uint16_t columns, uint16_t rows,
                       const std::vector<uint32_t>& colours);

// A plain panel: every row of one colour, going evenly from `top` (0xRRGGBB) on the first row to
// `bottom` on the last, inside a border `frameWidth` pixels wide of `frameColour` (no border when
// 0). 24-bit true colour, top row first.
TgaFixture Panel(uint16_t width, uint16_t height, uint32_t top, uint32_t bottom,
                 uint16_t frameWidth, uint32_t frameColour);

// Draws the opaque pixels of `art` (32-bit with alpha, top row first) onto `picture` (24-bit, top
// row first), each as a `scale` x `scale` block, the whole centred; what falls outside is cut.
void DrawOver(TgaFixture& picture, const TgaFixture& art, uint16_t scale);

// Run-length packets for a stream of pixels of the given size.
std::vector<uint8_t> EncodeRunLength(const uint8_t* pixels, size_t count, size_t pixelBytes);

}  // namespace tgawrite
