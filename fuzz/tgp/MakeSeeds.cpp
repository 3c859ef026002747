// Writes the seed files of the packed-picture fuzz target into the current folder: pictures of a
// few sizes and contents, as the writer makes them.
#include <fstream>
#include <string>
#include <vector>

#include "lzpack/TgpWrite.h"

int main() {
  const struct { uint32_t width, height; } sizes[] = {{1, 1}, {4, 2}, {7, 5}, {32, 16}, {64, 48}};
  int n = 0;
  for (const auto& s : sizes) {
    std::vector<uint16_t> pixels(size_t(s.width) * s.height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint16_t((i / 3) * 0x0841 ^ (i % 5));
    const std::vector<uint8_t> file = lzpack::WriteTgp(s.width, s.height, pixels.data());
    std::ofstream out("seed" + std::to_string(n++) + ".tgp", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  }
  return 0;
}
