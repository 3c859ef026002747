// lzpack: packs a file into the packed-data format, or unpacks one with -d.
//   lzpack [-d] INPUT OUTPUT
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/Decompress.h"
#include "lzpack/LzPack.h"

namespace {

bool ReadAll(const char* path, std::vector<uint8_t>& bytes) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

bool WriteAll(const char* path, const uint8_t* data, size_t size) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  return bool(file.flush());
}

int Usage() {
  std::fprintf(stderr, "usage: lzpack [-d] INPUT OUTPUT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool unpack = false;
  int arg = 1;
  if (arg < argc && std::strcmp(argv[arg], "-d") == 0) {
    unpack = true;
    ++arg;
  }
  if (argc - arg != 2) return Usage();
  std::vector<uint8_t> input;
  if (!ReadAll(argv[arg], input)) {
    std::fprintf(stderr, "lzpack: cannot read %s\n", argv[arg]);
    return 1;
  }
  std::vector<uint8_t> output;
  if (unpack) {
    output.resize(lzpack::MaxUnpackedSize(input.size()));
    const int64_t size = Decompress(input.data(), input.size(), output.data(), output.size());
    if (size < 0) {
      std::fprintf(stderr, "lzpack: %s is not valid packed data\n", argv[arg]);
      return 1;
    }
    output.resize(size_t(size));
  } else {
    output = lzpack::Pack(input.data(), input.size());
  }
  if (!WriteAll(argv[arg + 1], output.data(), output.size())) {
    std::fprintf(stderr, "lzpack: cannot write %s\n", argv[arg + 1]);
    return 1;
  }
  return 0;
}
