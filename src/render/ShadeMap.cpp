#include "render/ShadeMap.h"

#include <cstdint>
#include <cstring>
#include <new>

#include "common/File.h"
#include "common/Log.h"
#include "image/Decompress.h"
#include "render/LittleEndian.h"

namespace {

// The densest packed token gives 257 bytes for three bytes and two control bits: data that
// claim much more than this could never unpack to the size, so no block is made for them.
constexpr size_t kMaxShadeUnpackRatio = 128;

}  // namespace

CShadeMap::CShadeMap(const char* fileName) {
  CFile file;
  uint32_t length = 0;
  if (!file.Open(fileName, CFile::kAccessRead | CFile::kShareRead) || !file.GetLength(length))
    return;
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[length ? length : 1]);
  if (bytes && (length == 0 || file.Read(bytes.get(), length))) Load(bytes.get(), length);
}

bool CShadeMap::Load(const uint8_t* bytes, size_t size) {
  Release();
  // Shorter than its header, the file holds no map.
  if (bytes == nullptr || size < kFileHeaderSize) return false;
  const size_t dataSize = size - kFileHeaderSize;
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[dataSize ? dataSize : 1]);
  if (!data) return false;
  m_nWidth = int32_t(render_le::U32(bytes));
  m_nHeight = int32_t(render_le::U32(bytes + 4));
  std::memcpy(m_header, bytes + 8, kHeaderBlockSize);
  if (dataSize != 0) std::memcpy(data.get(), bytes + kFileHeaderSize, dataSize);
  m_pData = std::move(data);
  m_nDataSize = dataSize;
  return true;
}

void CShadeMap::Release() {
  m_pData.reset();
  m_nDataSize = 0;
}

std::unique_ptr<uint8_t[]> CShadeMap::Unpack() const {
  if (!m_pData) return nullptr;
  // Negative sizes, a cell count past the signed range, or a count that does not fill whole
  // bytes (the last cells would have no bits) are refused like a failed unpacking.
  const int64_t cells = int64_t(m_nWidth) * int64_t(m_nHeight);
  const bool usable = m_nWidth >= 0 && m_nHeight >= 0 && cells <= INT32_MAX && cells % 8 == 0 &&
                      uint64_t(cells / 8) <= uint64_t(m_nDataSize) * kMaxShadeUnpackRatio + 1024;
  if (usable) {
    const size_t size = size_t(cells / 8);
    std::unique_ptr<uint8_t[]> bits(new (std::nothrow) uint8_t[size ? size : 1]());
    if (bits && Decompress(m_pData.get(), m_nDataSize, bits.get(), size) == int64_t(size))
      return bits;
  }
  Trace(
      "** WARNING: erreur d\xE9"
      "compression shade map...\n");
  return nullptr;
}

bool CShadeMap::ShadedCell(const uint8_t* bits, float u, float v) const {
  // Written so that NaN fails every test.
  if (bits == nullptr || !(u >= 0.0f) || !(v >= 0.0f) || !(u < float(m_nWidth)) ||
      !(v < float(m_nHeight)))
    return false;
  const int64_t column = int64_t(u), row = int64_t(v);
  if (column >= m_nWidth || row >= m_nHeight) return false;
  const int64_t k = row * m_nWidth + column;
  return (bits[k / 8] >> (k % 8) & 1) == 0;
}

bool CShadeMap::Shaded(const uint8_t* bits, float x, float y, float scaleX, float scaleY) const {
  const float u = x * scaleX + float(m_nWidth / 2);
  const float v = float(m_nHeight) - (y * scaleY + float(m_nHeight / 2));
  return ShadedCell(bits, u, v);
}
