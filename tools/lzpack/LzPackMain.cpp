// lzpack: packs a file into the packed-data format, or unpacks one with -d; "tgp" converts a
// TGA picture into a packed picture.
//   lzpack [-d] INPUT OUTPUT
//   lzpack tgp IN.tga OUT.tgp
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "image/Decompress.h"
#include "lzpack/LzPack.h"
#include "lzpack/TgpWrite.h"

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
  std::fprintf(stderr, "usage: lzpack [-d] INPUT OUTPUT\n       lzpack tgp IN.tga OUT.tgp\n");
  return 2;
}

int PackPicture(const char* in, const char* out) {
  std::vector<uint8_t> tga, tgp;
  if (!ReadAll(in, tga)) {
    std::fprintf(stderr, "lzpack: cannot read %s\n", in);
    return 1;
  }
  std::string error;
  if (!lzpack::TgaToTgp(tga, tgp, error)) {
    std::fprintf(stderr, "lzpack: %s: %s\n", in, error.c_str());
    return 1;
  }
  if (!WriteAll(out, tgp.data(), tgp.size())) {
    std::fprintf(stderr, "lzpack: cannot write %s\n", out);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "tgp") == 0) {
    if (argc != 4) return Usage();
    return PackPicture(argv[2], argv[3]);
  }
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
