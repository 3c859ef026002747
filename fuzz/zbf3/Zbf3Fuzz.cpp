// The packed depth decoder on arbitrary files: the header as read, the payload in a buffer of
// its exact size. A file is decoded or refused, never read past, and decodes the same twice.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "render/Zbf3.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < CZbf3Header::kSize) return 0;
  CZbf3Header header;
  header.Read(data);
  const size_t payloadSize = size - CZbf3Header::kSize;
  std::unique_ptr<uint8_t[]> payload(new uint8_t[payloadSize]);
  std::memcpy(payload.get(), data + CZbf3Header::kSize, payloadSize);

  std::unique_ptr<float[]> out;
  const int32_t result = UnpackZBuffer(payload.get(), payloadSize, out, &header);
  Check(result == ZBF3_OK || result == ZBF3_BAD_DATA);
  Check((result == ZBF3_OK) == (out != nullptr));
  if (result != ZBF3_OK) return 0;
  Check(header.view.width % 4 == 0 && header.view.height % 4 == 0);
  const size_t count = size_t(header.view.width) * header.view.height;
  std::unique_ptr<float[]> again;
  Check(UnpackZBuffer(payload.get(), payloadSize, again, &header) == ZBF3_OK);
  // Every float written (and the array as large as the header says): compared as bits, NaNs
  // included.
  Check(count == 0 || std::memcmp(out.get(), again.get(), count * sizeof(float)) == 0);
  return 0;
}
