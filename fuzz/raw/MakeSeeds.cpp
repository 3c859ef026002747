// Writes the seed files of the raw picture fuzz target into the current folder: pictures of a few
// sizes in both display formats, one cut short and one of no size.
#include <fstream>
#include <string>
#include <vector>

#include "rawimg/RawImg.h"

namespace {

void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

}  // namespace

int main() {
  int n = 0;
  for (auto format : {rawimg::Format::R5G6B5, rawimg::Format::R5G5B5}) {
    for (auto [w, h] : {std::pair<uint16_t, uint16_t>{1, 1}, {7, 5}, {64, 32}}) {
      std::vector<uint32_t> argb;
      for (uint32_t i = 0; i < uint32_t(w) * h; ++i)
        argb.push_back(i % 5 == 0 ? 0xFFFF00FFu : 0xFF000000u | (i * 0x010203u));
      const std::vector<uint8_t> bytes = rawimg::WriteRaw(rawimg::FromArgb(w, h, argb, format));
      Write("seed" + std::to_string(n++) + ".raw", bytes);
      if (w == 7) Write("short" + std::to_string(n) + ".raw", {bytes.begin(), bytes.end() - 3});
    }
  }
  Write("empty.raw", {0, 0, 3, 0, 1, 2, 3, 4, 5, 6});
  return 0;
}
