// Writes sprite bank seeds into the current folder with the spr command: banks of one and of
// several frames, with palettes, with both magics, and one cut short.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "spr/SprCommand.h"
#include "tgawrite/TgaWrite.h"

namespace {

bool WritePicture(const std::string& name, uint16_t width, uint16_t height, uint8_t depth) {
  tgawrite::TgaFixture tga;
  tga.width = width;
  tga.height = height;
  tga.pixelDepth = depth;
  // The low four bits of a TGA descriptor give the alpha bits per pixel: 8 for 32-bit pictures,
  // none for 24-bit ones.
  tga.otherDescriptorBits = depth == 32 ? 8 : 0;
  for (uint32_t i = 0; i < uint32_t(width) * height; ++i) {
    // Transparent, half and opaque texels in turn.
    const uint32_t alpha = i % 3 == 0 ? 0 : i % 3 == 1 ? 0x80 : 0xFF;
    // The mask keeps the colour product out of the alpha byte. For i = 2, alpha is 0xFF and the
    // colour 2 * 0x010305 = 0x02060A, giving 0xFF02060A.
    const uint32_t argb = alpha << 24 | (i * 0x010305u & 0xFFFFFF);
    // Low byte first gives TGA's order of blue, green, red, alpha; at depth 24 the loop stops
    // before alpha.
    for (int b = 0; b < depth / 8; ++b) tga.pixels.push_back(uint8_t(argb >> (8 * b)));
  }
  const std::vector<uint8_t> bytes = tgawrite::WriteTga(tga);
  std::ofstream file(name, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return bool(file);
}

// The arguments must hold the command and the bank's name, since the failure message reads
// args[1].
bool Pack(const std::vector<std::string>& args) {
  if (sprtool::SprCommand(args, std::cout, std::cerr) == 0) return true;
  std::fprintf(stderr, "spr_fuzz_seeds: packing %s failed\n", args[1].c_str());
  return false;
}

}  // namespace

int main() {
  bool ok = WritePicture("f1.tga", 5, 4, 32) && WritePicture("f2.tga", 2, 7, 24) &&
            WritePicture("f3.tga", 1, 1, 32);
  ok = ok && Pack({"pack", "one.spr", "f1.tga"});
  ok = ok && Pack({"pack", "three.spr", "f1.tga", "f2.tga", "f3.tga", "--hot", "2,-1"});
  ok = ok && Pack({"pack", "palettes.spr", "f2.tga", "f1.tga", "--palettes", "--magic1"});
  ok = ok && Pack({"pack", "convert.spr", "f3.tga", "--flags", "0x80"});
  // The cut seed is the first half of three.spr, so this has to come after that bank is packed.
  std::ifstream in("three.spr", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream cut("cut.spr", std::ios::binary);
  cut.write(bytes.data(), std::streamsize(bytes.size() / 2));
  for (const char* name : {"f1.tga", "f2.tga", "f3.tga"}) std::remove(name);
  return ok && cut ? 0 : 1;
}
