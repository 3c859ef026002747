// Writes the seed files of the TGA fuzz target into the current folder: every image type the
// reader accepts, both row orders, an image id, colour maps and a few unusual headers.
#include <cstdio>
#include <fstream>
#include <string>

#include "tgawrite/TgaWrite.h"

namespace {

// Opens the file in binary so that no byte is translated, and truncates it so that a second run
// replaces the seed instead of extending it.
void Write(const std::string& name, const tgawrite::TgaFixture& f) {
  const std::vector<uint8_t> bytes = tgawrite::WriteTga(f);
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

int main() {
  // Numbers the seeds and also varies their contents. Each pair of row orders takes two numbers,
  // so top-down files have even ones and bottom-up files odd ones.
  int n = 0;
  for (uint8_t type : {1, 2, 9, 10}) {
    for (uint8_t depth : {8, 15, 16, 24, 32}) {
      for (bool topDown : {true, false}) {
        tgawrite::TgaFixture f;
        f.imageType = type;
        f.width = 7;
        f.height = 5;
        f.pixelDepth = depth;
        f.topDown = topDown;
        if (n % 3 == 0) f.imageId = {'s', 'e', 'e', 'd'};
        const bool mapped = type == 1 || type == 9 || depth == 8;
        if (mapped) {
          f.colorMapType = 1;
          // Even seeds get 16-bit entries, 16 * 2 = 32 map bytes; odd ones get 24-bit entries, 16
          // * 3 = 48.
          f.colorMapEntrySize = (n % 2) ? 24 : 16;
          f.colorMapLength = 16;
          f.colorMap.assign(size_t(f.colorMapLength) * ((f.colorMapEntrySize + 7) / 8), 0);
          for (size_t i = 0; i < f.colorMap.size(); ++i) f.colorMap[i] = uint8_t(i * 37);
        }
        const size_t pixelBytes = (depth + 7) / 8;
        for (int i = 0; i < f.width * f.height; ++i) {
          // Groups of three equal pixels give the run-length types something to pack. The 35
          // pixels take values 0 to 11, so a mapped index stays inside the 16 entries.
          const uint32_t v = uint32_t((i / 3) % 16) * (mapped ? 1u : 0x01020305u);
          // Low byte first, as TGA stores its pixels.
          for (size_t b = 0; b < pixelBytes; ++b) f.pixels.push_back(uint8_t(v >> (8 * b)));
        }
        Write("seed" + std::to_string(n++) + ".tga", f);
      }
    }
  }
  tgawrite::TgaFixture odd;
  odd.imageType = 3;
  odd.width = 2;
  odd.height = 2;
  odd.pixelDepth = 8;
  odd.pixels = {1, 2, 3, 4};
  Write("type3.tga", odd);
  odd.imageType = 2;
  odd.pixelDepth = 12;
  Write("depth12.tga", odd);
  return 0;
}
