#pragma once
// Writer of packed pictures (".tgp"): any picture the TGA reader takes, converted to r5g6b5 and
// packed behind the 44-byte header.
#include <cstdint>
#include <string>
#include <vector>

namespace lzpack {

// The whole file for width x height r5g6b5 pixels, rows from the top. The packing header's
// first 32 bytes are written as zeros.
std::vector<uint8_t> WriteTgp(uint32_t width, uint32_t height, const uint16_t* pixels);

// Converts a TGA file (paletted or true colour, raw or run-length coded, either row order);
// false with the reason in error when the file is refused or too large for a packed picture.
bool TgaToTgp(const std::vector<uint8_t>& tga, std::vector<uint8_t>& tgp, std::string& error);

}  // namespace lzpack
