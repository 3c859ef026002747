#pragma once
// Packed pictures (".tgp"): width and height (uint32 each, little-endian), a 36-byte packing
// header whose last word is the packed size, then the packed pixels: width x height r5g6b5
// pixels, rows from the top, packed as Decompress reads them. Shade maps and backgrounds start
// with the same 44 bytes.
#include <cstddef>
#include <cstdint>

struct TgpHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  // The packing header as stored; only its last word (the packed size) means anything here.
  uint8_t block[36] = {};

  uint32_t PackedSize() const;
  void SetPackedSize(uint32_t size);
  // Bytes of the unpacked pixels (two per pixel).
  uint64_t UnpackedSize() const { return uint64_t(width) * height * 2; }
};
inline constexpr size_t TgpHeaderSize = 44;
inline constexpr size_t TgpPackedSizeOffset = 40;
// No picture of the game comes near it; larger sizes are refused before anything is allocated.
inline constexpr uint32_t TgpMaxSide = 8192;

void EncodeTgpHeader(const TgpHeader& header, uint8_t bytes[TgpHeaderSize]);
TgpHeader DecodeTgpHeader(const uint8_t bytes[TgpHeaderSize]);

// Checks a whole file held in memory: nullptr when it is usable, else why not (shorter than its
// header, a packed size beyond the file, a side of 0 or over TgpMaxSide).
const char* CheckTgpFile(const uint8_t* data, size_t size, TgpHeader& header);

// Unpacks the pixels of a checked file into exactly header.UnpackedSize() bytes; false (with
// nothing promised about the output) when the data do not unpack to exactly that many bytes.
bool UnpackTgpPixels(const uint8_t* data, size_t size, const TgpHeader& header, uint8_t* pixels);
