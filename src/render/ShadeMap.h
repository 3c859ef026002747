#pragma once
// Shade maps (".smc"): one bit per cell of a decor module's floor, packed. The file: width and
// height in cells (uint32 each), a 36-byte header block kept as read, then the packed bits to
// the end of the file. Unpacked, cell k = row x width + column is bit k mod 8 of byte k / 8,
// and a clear bit means shade.
#include <cstddef>
#include <cstdint>
#include <memory>

class CShadeMap {
 public:
  static constexpr size_t kHeaderBlockSize = 36;
  static constexpr size_t kFileHeaderSize = 8 + kHeaderBlockSize;

  // Reads the file (read access, others may only read). A missing, unreadable or short file
  // leaves the map without data.
  explicit CShadeMap(const char* fileName);
  // A map without data; Load gives it the bytes of a file held in memory.
  CShadeMap() = default;
  ~CShadeMap() { Release(); }
  CShadeMap(const CShadeMap&) = delete;
  CShadeMap& operator=(const CShadeMap&) = delete;

  // Frees the packed data.
  void Release();
  // Takes the contents of a file: false (and no data) when it is shorter than its header.
  bool Load(const uint8_t* bytes, size_t size);

  // A new block of width x height / 8 bytes, or none: without data, or (with the trace line
  // "** WARNING: erreur décompression shade map...") when the sizes are unusable or the data do
  // not unpack to exactly that many bytes.
  std::unique_ptr<uint8_t[]> Unpack() const;

  // Whether cell (u, v) (column, row, cut to whole cells) of bits unpacked from this map is
  // shaded. Cells outside the map, NaN coordinates and missing bits are never shaded.
  bool ShadedCell(const uint8_t* bits, float u, float v) const;
  // The same for a point (x, y) of the floor's own space, scaled to cells by scaleX and scaleY:
  // the origin is the cell at column width / 2, row height - height / 2, and rows count up
  // against y.
  bool Shaded(const uint8_t* bits, float x, float y, float scaleX, float scaleY) const;

  bool HasData() const { return m_pData != nullptr; }
  int32_t Width() const { return m_nWidth; }
  int32_t Height() const { return m_nHeight; }
  const uint8_t* HeaderBlock() const { return m_header; }
  const uint8_t* Data() const { return m_pData.get(); }
  size_t DataSize() const { return m_nDataSize; }

 private:
  uint8_t m_header[kHeaderBlockSize] = {};
  std::unique_ptr<uint8_t[]> m_pData;
  size_t m_nDataSize = 0;
  int32_t m_nWidth = 0;
  int32_t m_nHeight = 0;
};
