#pragma once
// Writer of shade maps (".smc") from a mask picture: one cell a pixel, rows from the top; a
// black pixel is a shaded cell (a clear bit), any other colour a lit one (a set bit).
#include <cstdint>
#include <string>
#include <vector>

namespace zbf3tool {

struct ShadeMask {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> lit;  // width x height, 1 lit, 0 shaded
};

// Any TGA picture the image reader takes (paletted or true colour, raw or run-length coded).
bool ReadMaskTga(const std::vector<uint8_t>& file, ShadeMask& mask, std::string& error);

// The unpacked bits: cell k is bit k mod 8 of byte k / 8.
std::vector<uint8_t> ShadeBits(const ShadeMask& mask);

// The file: width, height, the 36-byte packing header (packed size in its last word), the packed
// bits. The cell count must fill whole bytes.
bool WriteShadeMap(const ShadeMask& mask, std::vector<uint8_t>& file, std::string& error);

}  // namespace zbf3tool
