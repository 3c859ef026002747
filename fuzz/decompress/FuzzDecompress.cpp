// Fuzz target of the packed-data decoder: any stream either fails cleanly or decodes, and what
// it decodes survives a round trip through the packer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "image/Decompress.h"
#include "lzpack/LzPack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks a capacity, so that output limits are reached too.
  if (size == 0) return 0;
  const size_t capacity =
      data[0] & 0x80 ? size_t(data[0] & 0x7F) * 4 : lzpack::MaxUnpackedSize(size);
  std::vector<uint8_t> output(capacity);
  const int64_t n = Decompress(data + 1, size - 1, output.data(), output.size());
  if (n == DecompressError) return 0;
  if (n < 0 || size_t(n) > capacity) std::abort();
  output.resize(size_t(n));
  const std::vector<uint8_t> packed = lzpack::Pack(output.data(), output.size());
  std::vector<uint8_t> again(output.size());
  if (Decompress(packed.data(), packed.size(), again.data(), again.size()) != n) std::abort();
  if (again != output) std::abort();
  return 0;
}
