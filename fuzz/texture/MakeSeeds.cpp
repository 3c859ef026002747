// Writes the seed files of the texture fuzz target into the current folder: colour-mapped and
// true-colour textures, raw and run-length coded, both row orders, with and without an image id.
#include <fstream>
#include <string>
#include <vector>

#include "tgawrite/TgaWrite.h"

int main() {
  int n = 0;
  for (uint8_t type : {1, 2, 9, 10}) {
    for (uint8_t depth : {8, 16, 24, 32}) {
      const bool mapped = type == 1 || type == 9;
      if (mapped != (depth == 8)) continue;
      for (bool topDown : {true, false}) {
        tgawrite::TgaFixture f;
        f.imageType = type;
        f.width = 16;
        f.height = 8;
        f.pixelDepth = depth;
        f.topDown = topDown;
        if (n % 2) f.imageId = {'t', 'x'};
        if (mapped) {
          f.colorMapType = 1;
          f.colorMapEntrySize = topDown ? 24 : 15;
          f.colorMapLength = 6;
          f.colorMap.assign(size_t(f.colorMapLength) * ((f.colorMapEntrySize + 7) / 8), 0);
          for (size_t i = 0; i < f.colorMap.size(); ++i) f.colorMap[i] = uint8_t(i * 41);
        }
        const size_t pixelBytes = (depth + 7) / 8;
        for (int i = 0; i < f.width * f.height; ++i) {
          const uint32_t v = mapped ? uint32_t(i % 7) : uint32_t(i) * 0x01030507u;
          for (size_t b = 0; b < pixelBytes; ++b) f.pixels.push_back(uint8_t(v >> (8 * b)));
        }
        const std::vector<uint8_t> bytes = tgawrite::WriteTga(f);
        std::ofstream out("seed" + std::to_string(n++) + ".tga",
                          std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      }
    }
  }
  return 0;
}
