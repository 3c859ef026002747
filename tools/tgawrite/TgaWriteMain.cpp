// tgawrite: writes a test picture as a TGA file of the given type, depth and row order.
//   tgawrite OUTPUT [--type 1|2|9|10] [--depth 8|16|24|32] [--size WxH] [--bottom-up]
// Type 1 and 8-bit files get a 256-entry grey colour map of 24-bit entries.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "tgawrite/TgaWrite.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: tgawrite OUTPUT [--type T] [--depth D] [--size WxH] [--bottom-up]\n");
    return 2;
  }
  tgawrite::TgaFixture f;
  f.width = 64;
  f.height = 48;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--type" && i + 1 < argc) {
      f.imageType = uint8_t(std::atoi(argv[++i]));
    } else if (a == "--depth" && i + 1 < argc) {
      f.pixelDepth = uint8_t(std::atoi(argv[++i]));
    } else if (a == "--size" && i + 1 < argc) {
      unsigned w = 0, h = 0;
      if (std::sscanf(argv[++i], "%ux%u", &w, &h) != 2 || w > 65535 || h > 65535) {
        std::fprintf(stderr, "tgawrite: bad size\n");
        return 2;
      }
      f.width = uint16_t(w);
      f.height = uint16_t(h);
    } else if (a == "--bottom-up") {
      f.topDown = false;
    } else {
      std::fprintf(stderr, "tgawrite: unknown option %s\n", a.c_str());
      return 2;
    }
  }
  const size_t pixelBytes = (size_t(f.pixelDepth) + 7) / 8;
  if (pixelBytes == 0 || pixelBytes > 4) {
    std::fprintf(stderr, "tgawrite: unsupported depth\n");
    return 2;
  }
  if (f.pixelDepth == 8) {
    f.colorMapType = 1;
    f.colorMapEntrySize = 24;
    f.colorMapLength = 256;
    for (int i = 0; i < 256; ++i) f.colorMap.insert(f.colorMap.end(), 3, uint8_t(i));
  }
  // Diagonal bands of 8 pixels: runs for the run-length types, variety for the raw ones.
  for (size_t y = 0; y < f.height; ++y) {
    for (size_t x = 0; x < f.width; ++x) {
      const uint32_t v = uint32_t(((x + y) / 8) * 0x2F1D37u);
      for (size_t b = 0; b < pixelBytes; ++b) f.pixels.push_back(uint8_t(v >> (8 * b)));
    }
  }
  const std::vector<uint8_t> bytes = tgawrite::WriteTga(f);
  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!file.flush()) {
    std::fprintf(stderr, "tgawrite: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
