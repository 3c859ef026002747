#pragma once
// A small picture both the TGA converters' tests read.
#include <cstdint>
#include <vector>

#include "tgawrite/TgaWrite.h"

// A 3 x 2 colour-mapped picture stored bottom row first and run-length coded: top row red,
// green, blue; bottom row white.
inline std::vector<uint8_t> MappedTga() {
  tgawrite::TgaFixture f;
  f.imageType = 9;
  f.width = 3;
  f.height = 2;
  f.pixelDepth = 8;
  f.topDown = false;
  f.colorMapType = 1;
  f.colorMapEntrySize = 24;
  f.colorMapLength = 5;
  f.colorMap = {0, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF};
  f.pixels = {1, 2, 3, 4, 4, 4};
  return tgawrite::WriteTga(f);
}
