#pragma once
// Comparison of two pictures of the same size, pixel by pixel: a pixel differs when one of its
// red, green or blue levels (0 to 255) differs by more than the tolerance. Alpha is not compared:
// screenshots carry none that means anything.
#include <cstdint>
#include <string>
#include <vector>

namespace imgcmp {

// A picture as 0xRRGGBB values, top row first.
struct Picture {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> rgb;
};

struct Result {
  uint64_t differing = 0;  // pixels over the tolerance
  unsigned largest = 0;    // the largest channel difference anywhere
  uint32_t firstX = 0;     // the first differing pixel, in reading order (when any)
  uint32_t firstY = 0;
};

// Any TGA picture the engine reads (colour-mapped ones through their map). False, with a reason,
// for anything else.
bool ReadPicture(const std::vector<uint8_t>& tga, Picture& picture, std::string& error);

// The pictures must have the same size (the caller checks).
Result Compare(const Picture& a, const Picture& b, unsigned tolerance);

// Where the pictures differ: the first picture dimmed to a third of its grey level, and every
// pixel over the tolerance in full red. A 24-bit TGA file, top row first.
std::vector<uint8_t> DifferencePicture(const Picture& a, const Picture& b, unsigned tolerance);

}  // namespace imgcmp
