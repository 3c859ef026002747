/*
 * Converts the 44-byte header of a packed picture to and from its struct, validates a file held in
 * memory and unpacks its pixels. CheckTgpFile fills the header that UnpackTgpPixels takes and that
 * gives the output buffer its size, so the check comes first.
 */
#include "image/Tgp.h"

#include "image/Decompress.h"

namespace {

uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Offset of the packed size within block, which begins 8 bytes into the file: 40 - 8 = 32, the
// last four of its 36 bytes.
constexpr size_t kBlockSizeOffset = TgpPackedSizeOffset - 8;

}  // namespace

uint32_t TgpHeader::PackedSize() const { return Get32(block + kBlockSizeOffset); }
void TgpHeader::SetPackedSize(uint32_t size) { Put32(block + kBlockSizeOffset, size); }

void EncodeTgpHeader(const TgpHeader& header, uint8_t bytes[TgpHeaderSize]) {
  Put32(bytes, header.width);
  Put32(bytes + 4, header.height);
  for (size_t i = 0; i < sizeof header.block; ++i) bytes[8 + i] = header.block[i];
}

TgpHeader DecodeTgpHeader(const uint8_t bytes[TgpHeaderSize]) {
  TgpHeader header;
  header.width = Get32(bytes);
  header.height = Get32(bytes + 4);
  for (size_t i = 0; i < sizeof header.block; ++i) header.block[i] = bytes[8 + i];
  return header;
}

const char* CheckTgpFile(const uint8_t* data, size_t size, TgpHeader& header) {
  if (size < TgpHeaderSize) return "file shorter than its header";
  header = DecodeTgpHeader(data);
  // The subtraction cannot wrap, because sizes below 44 have already returned.
  if (header.PackedSize() > size - TgpHeaderSize) return "packed size beyond the end of the file";
  if (header.width == 0 || header.height == 0) return "empty picture";
  if (header.width > TgpMaxSide || header.height > TgpMaxSide) return "picture too large";
  return nullptr;
}

bool UnpackTgpPixels(const uint8_t* data, size_t size, const TgpHeader& header, uint8_t* pixels) {
  if (size < TgpHeaderSize || header.PackedSize() > size - TgpHeaderSize) return false;
  const uint64_t expected = header.UnpackedSize();
  const int64_t written =
      Decompress(data + TgpHeaderSize, header.PackedSize(), pixels, size_t(expected));
  // The sign is tested before the cast, which would turn a negative result into a huge count.
  return written >= 0 && uint64_t(written) == expected;
}
