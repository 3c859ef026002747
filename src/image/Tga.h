#pragma once
// TGA images: reading the header, the formats it implies and the pixel data of types 1 and 2
// (raw) and 9 and 10 (run-length coded), and writing an image as an uncompressed type-2 file.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "image/Image.h"
#include "image/PixelFormat.h"

struct TgaHeader {
  uint8_t idLength = 0;
  uint8_t colorMapType = 0;
  uint8_t imageType = 0;
  uint16_t firstEntry = 0;
  uint16_t colorMapLength = 0;
  uint8_t colorMapEntrySize = 0;
  uint16_t xOrigin = 0;
  uint16_t yOrigin = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t pixelDepth = 0;
  uint8_t descriptor = 0;
};
inline constexpr size_t TgaHeaderSize = 18;
// Descriptor bit: rows stored top row first.
inline constexpr uint8_t TgaTopDown = 0x20;

// The 18 bytes of a header, little-endian, and back.
void EncodeTgaHeader(const TgaHeader& header, uint8_t bytes[TgaHeaderSize]);
TgaHeader DecodeTgaHeader(const uint8_t bytes[TgaHeaderSize]);

CPixelFormat TgaPixelFormat(const TgaHeader& header);
CPixelFormat TgaPaletteFormat(const TgaHeader& header);

// Reads the header and skips the image id; the stream then stands at the colour map or the
// pixels. A short read leaves the stream's fail state set.
void ReadTgaHeader(std::istream& stream, TgaHeader& header);
// Reads the colour map into a one-row image of TgaPaletteFormat. An entry size without a format
// skips the colour map and leaves the palette empty; returns whether a palette was read.
bool ReadTgaColorMap(std::istream& stream, const TgaHeader& header, CMipImage& palette);
// Reads the pixel data into a locked image of at least the header's size whose bytes per pixel
// match the header's. Reads nothing for another image type, a pixel depth without a format, or
// an image that is smaller than the header or of another pixel size.
void ReadTgaPixels(std::istream& stream, const TgaHeader& header, CImage& image);
// Writes the image as type 2, top row first: a8r8g8b8 for 24 bits and more, r5g5b5 below.
void SaveTga(std::ostream& stream, CImage& image);

// Whole-file helpers: image in the file's own format (TgaPixelFormat) and, when the file has a
// colour map, its palette. False for a damaged, truncated or unsupported file.
bool LoadTga(const uint8_t* data, size_t size, CMipImage& image, CMipImage& palette);
bool LoadTgaFile(const std::string& path, CMipImage& image, CMipImage& palette);
// On failure `error`, when given, names the file and says what the host reported.
bool SaveTgaFile(const std::string& path, CImage& image, std::string* error = nullptr);

// File access used by the whole-file helpers; the one place to change to read through the
// engine's file layer.
bool TgaReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes);
bool TgaWriteFileBytes(const std::string& path, const std::string& bytes,
                       std::string* error = nullptr);
