// Writes the seed files of the decoder's fuzz target into the current folder: packed streams of
// texts, runs, gradients and noise, and streams that use every token form.
#include <fstream>
#include <string>
#include <vector>

#include "lzpack/LzPack.h"

namespace {

void Write(const std::string& name, const std::vector<uint8_t>& packed) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  const char capacity = 0;  // first byte: a capacity large enough for the stream
  out.write(&capacity, 1);
  out.write(reinterpret_cast<const char*>(packed.data()), std::streamsize(packed.size()));
}

}  // namespace

int main() {
  std::vector<std::vector<uint8_t>> inputs;
  const std::string text = "the packed backgrounds, the shade maps and packed images. ";
  std::vector<uint8_t> repeated;
  for (int i = 0; i < 40; ++i) repeated.insert(repeated.end(), text.begin(), text.end());
  inputs.push_back(repeated);
  inputs.push_back(std::vector<uint8_t>(3000, 0x11));
  std::vector<uint8_t> gradient;
  for (int i = 0; i < 4096; ++i) gradient.push_back(uint8_t((i / 24) ^ (i % 7)));
  inputs.push_back(gradient);
  std::vector<uint8_t> noise;
  uint32_t state = 1;
  for (int i = 0; i < 2000; ++i) {
    state = state * 1664525u + 1013904223u;
    noise.push_back(uint8_t(state >> 24));
  }
  inputs.push_back(noise);
  int n = 0;
  for (const auto& input : inputs) {
    Write("seed" + std::to_string(n++) + ".bin", lzpack::Pack(input.data(), input.size()));
  }
  lzpack::CPackWriter writer;
  for (int i = 0; i < 40; ++i) writer.Literal(uint8_t(i));
  writer.ShortMatch(20, 5);
  writer.LongMatch(30, 9);
  writer.LongMatch(40, 100, true);
  writer.End();
  Write("tokens.bin", writer.Bytes());
  return 0;
}
