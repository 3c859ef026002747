// Writes shade map seeds into the current folder: maps of a few sizes and patterns, an empty one,
// one whose data unpack to a byte too many, and a cut one.
#include <cstdio>
#include <string>
#include <vector>

#include "lzpack/LzPack.h"
#include "zbf3/ShadeMapTool.h"
#include "zbf3/Zbf3Tool.h"

namespace {

bool Save(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::string error;
  if (!zbf3tool::SaveFile(name, bytes, error)) {
    std::fprintf(stderr, "smc_fuzz_seeds: %s: %s\n", name.c_str(), error.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main() {
  bool ok = true;
  const struct { uint32_t width, height; } sizes[] = {{64, 32}, {8, 5}, {24, 24}, {0, 0}};
  for (const auto& s : sizes) {
    zbf3tool::ShadeMask mask;
    mask.width = s.width;
    mask.height = s.height;
    for (uint32_t y = 0; y < s.height; ++y)
      for (uint32_t x = 0; x < s.width; ++x) mask.lit.push_back((x / 3 + y / 2) % 3 != 0);
    std::vector<uint8_t> file;
    std::string error;
    if (!zbf3tool::WriteShadeMap(mask, file, error)) {
      std::fprintf(stderr, "smc_fuzz_seeds: %s\n", error.c_str());
      return 1;
    }
    const std::string name = "map_" + std::to_string(s.width) + "x" + std::to_string(s.height);
    ok &= Save(name + ".smc", file);
    if (file.size() > 50) ok &= Save(name + "_cut.smc", {file.begin(), file.end() - 3});
  }
  // 8 x 8 cells are 8 bytes; these data unpack to 9.
  std::vector<uint8_t> big(44, 0);
  big[0] = 8;
  big[4] = 8;
  const std::vector<uint8_t> nine(9, 0xA5);
  const std::vector<uint8_t> packed = lzpack::Pack(nine.data(), nine.size());
  big.insert(big.end(), packed.begin(), packed.end());
  ok &= Save("one_byte_more.smc", big);
  return ok ? 0 : 1;
}
