#include "render/Zbf3.h"

#include <cstring>
#include <new>

#include "render/LittleEndian.h"

using namespace render_le;

void CZbf3Header::Read(const uint8_t* bytes) {
  std::memcpy(magic, bytes, 4);
  std::memcpy(version, bytes + 4, 4);
  view.Read(bytes + 8);
  nearPlane = F32(bytes + 44);
  farPlane = F32(bytes + 48);
  tolerance = F32(bytes + 52);
  bias = int32_t(U32(bytes + 56));
  for (int s = 0; s < kStreamCount; ++s) streamLength[s] = U32(bytes + 60 + 4 * s);
  reserved = U32(bytes + 84);
}

void CZbf3Header::Write(uint8_t* bytes) const {
  std::memcpy(bytes, magic, 4);
  std::memcpy(bytes + 4, version, 4);
  view.Write(bytes + 8);
  PutF32(bytes + 44, nearPlane);
  PutF32(bytes + 48, farPlane);
  PutF32(bytes + 52, tolerance);
  PutU32(bytes + 56, uint32_t(bias));
  for (int s = 0; s < kStreamCount; ++s) PutU32(bytes + 60 + 4 * s, streamLength[s]);
  PutU32(bytes + 84, reserved);
}

uint64_t CZbf3Header::StreamOffset(int stream) const {
  uint64_t offset = 0;
  for (int s = 0; s < stream && s < kStreamCount; ++s) offset += streamLength[s];
  return offset;
}

namespace {

// A stream's read position; reads fail instead of passing the end of the payload.
class CStreamReader {
 public:
  CStreamReader(const uint8_t* payload, size_t size, uint64_t offset)
      : m_data(payload), m_size(size), m_pos(offset) {}
  bool Has(uint64_t bytes) const { return m_pos <= m_size && bytes <= m_size - m_pos; }
  bool U8(uint8_t& v) {
    if (!Has(1)) return false;
    v = m_data[m_pos++];
    return true;
  }
  bool U16(uint16_t& v) {
    if (!Has(2)) return false;
    v = render_le::U16(m_data + m_pos);
    m_pos += 2;
    return true;
  }
  bool U32(uint32_t& v) {
    if (!Has(4)) return false;
    v = render_le::U32(m_data + m_pos);
    m_pos += 4;
    return true;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  uint64_t m_pos;
};

// Run-length decoding of the grid from streams A and B: 1..127 zeros, 128 nothing, 129..255
// that many minus 128 samples from B, 0 the end. A null grid only checks the code. False when
// the code overflows the grid or runs past the payload.
bool DecodeGrid(const uint8_t* payload, size_t size, const CZbf3Header& header, uint16_t* grid,
                uint64_t gridSamples) {
  CStreamReader control(payload, size, 0);
  CStreamReader samples(payload, size, header.StreamOffset(CZbf3Header::kStreamB));
  uint64_t n = 0;
  for (;;) {
    uint8_t c;
    if (!control.U8(c)) return false;
    if (c == 0) return true;
    if (c == 128) continue;
    const uint32_t count = c < 128 ? c : c - 128u;
    if (count > gridSamples - n) return false;
    if (c < 128) {
      if (grid) std::memset(grid + n, 0, count * sizeof(uint16_t));
    } else {
      if (!samples.Has(2ull * count)) return false;
      for (uint32_t k = 0; k < count; ++k) {
        uint16_t v = 0;
        samples.U16(v);
        if (grid) grid[n + k] = v;
      }
    }
    n += count;
  }
}

// Bilinear interpolation of one block at its pixel centres by forward differences. Every
// intermediate is a multiple of 1/64 below 65536, exact in a float; the values are then cut to
// their integer part (all non-negative, so truncation keeps the low 16 bits as they are).
void InterpolateBlock(float* out, size_t pitch, float tl, float tr, float bl, float br) {
  const float t = (bl - tl) * 0.25f;
  const float u = (tl + br - bl - tr) * 0.0625f;
  float o = tl + t * 0.5f;
  float v = (tr - tl) * 0.25f + u * 0.5f;
  for (int j = 0; j < 4; ++j, out += pitch) {
    const float w = o + v * 0.5f;
    out[0] = float(int32_t(w) & 0xFFFF);
    out[1] = float(int32_t(w + v) & 0xFFFF);
    out[2] = float(int32_t(w + 2.0f * v) & 0xFFFF);
    out[3] = float(int32_t(w + 3.0f * v) & 0xFFFF);
    o += t;
    v += u;
  }
}

// The corrections of one block: code 2 a 16-bit mask of byte corrections, code 3 a 32-bit mask of
// two bits a pixel (2 byte, 3 word correction); pixels in raster order from the top bit.
bool CorrectBlock(float* out, size_t pitch, uint32_t code, int32_t bias, CStreamReader& bytes,
                  CStreamReader& words, CStreamReader& masks16, CStreamReader& masks32) {
  if (code < 2) return true;
  uint32_t kinds[16] = {};
  if (code == 2) {
    uint16_t mask;
    if (!masks16.U16(mask)) return false;
    for (int p = 0; p < 16; ++p) kinds[p] = (mask >> (15 - p)) & 1 ? 2 : 0;
  } else {
    uint32_t mask;
    if (!masks32.U32(mask)) return false;
    for (int p = 0; p < 16; ++p) kinds[p] = (mask >> (30 - 2 * p)) & 3;
  }
  for (int p = 0; p < 16; ++p) {
    int64_t delta;
    if (kinds[p] == 2) {
      uint8_t raw;
      if (!bytes.U8(raw)) return false;
      const int64_t b = int8_t(raw);
      delta = b > 0 ? b + bias : b - bias;
    } else if (kinds[p] == 3) {
      uint16_t raw;
      if (!words.U16(raw)) return false;
      delta = 2 * int64_t(int16_t(raw));
    } else {
      continue;
    }
    float& value = out[size_t(p / 4) * pitch + size_t(p % 4)];
    // The value is a whole number here and a pixel gets at most one correction.
    value = float(int64_t(value) + delta);
  }
  return true;
}

}  // namespace

CZbf3Scale::CZbf3Scale(const CZbf3Header& header) {
  const float invNear = 1.0f / header.nearPlane;
  const float invFar = 1.0f / header.farPlane;
  // The difference of the two floats and the scaling in double, which holds the sum exactly for
  // the near and far planes backgrounds use; one rounding to float.
  base = invFar;
  range = (double(invNear) - double(invFar)) * 0x1p-16;
}

int32_t UnpackZBuffer(const uint8_t* payload, size_t payloadSize, std::unique_ptr<float[]>& out,
                      const CZbf3Header* header) {
  const int32_t result = UnpackZBufferSamples(payload, payloadSize, out, header);
  if (result != ZBF3_OK) return result;
  // Back to reciprocal depths.
  const CZbf3Scale scale(*header);
  float* p = out.get();
  for (uint64_t i = 0, count = uint64_t(header->view.width) * header->view.height; i < count; ++i)
    p[i] = scale(p[i]);
  return ZBF3_OK;
}

int32_t UnpackZBufferSamples(const uint8_t* payload, size_t payloadSize,
                             std::unique_ptr<float[]>& out, const CZbf3Header* header) {
  out.reset();
  if (payload == nullptr) return ZBF3_NO_PAYLOAD;
  if (header == nullptr) return ZBF3_NO_HEADER;

  const uint64_t width = header->view.width;
  const uint64_t height = header->view.height;
  // Whole 4 x 4 blocks are written: any other size would write past the rows.
  if (width % 4 != 0 || height % 4 != 0) return ZBF3_BAD_DATA;
  if (header->StreamOffset(CZbf3Header::kStreamCount) > payloadSize) return ZBF3_BAD_DATA;
  const uint64_t blocksX = width / 4, blocksY = height / 4;
  const uint64_t blocks = blocksX * blocksY;
  const uint64_t gridPitch = blocksX + 1;
  const uint64_t gridSamples = gridPitch * (blocksY + 1);
  // Every block's code must be there before anything is allocated: this also bounds the
  // output by the payload's size (four code bytes per 16 blocks of 16 pixels).
  CStreamReader codes(payload, payloadSize, header->StreamOffset(CZbf3Header::kStreamC));
  if (!codes.Has((blocks + 15) / 16 * 4)) return ZBF3_BAD_DATA;

  if (blocks == 0) {
    // Nothing to draw; the run-length code must still be sound.
    if (!DecodeGrid(payload, payloadSize, *header, nullptr, gridSamples)) return ZBF3_BAD_DATA;
    out.reset(new (std::nothrow) float[0]);
    return out ? ZBF3_OK : ZBF3_NO_MEMORY;
  }

  std::unique_ptr<float[]> pixels(new (std::nothrow) float[width * height]);
  if (!pixels) return ZBF3_NO_MEMORY;
  // Samples the code does not reach stay 0.
  std::unique_ptr<uint16_t[]> grid(new (std::nothrow) uint16_t[gridSamples]());
  if (!grid) return ZBF3_NO_MEMORY;
  if (!DecodeGrid(payload, payloadSize, *header, grid.get(), gridSamples)) return ZBF3_BAD_DATA;

  const size_t pitch = size_t(width);
  for (uint64_t by = 0; by < blocksY; ++by) {
    const uint16_t* top = grid.get() + by * gridPitch;
    const uint16_t* bottom = top + gridPitch;
    float* row = pixels.get() + by * 4 * pitch;
    for (uint64_t bx = 0; bx < blocksX; ++bx)
      InterpolateBlock(row + bx * 4, pitch, top[bx], top[bx + 1], bottom[bx], bottom[bx + 1]);
  }
  grid.reset();

  CStreamReader bytes(payload, payloadSize, header->StreamOffset(CZbf3Header::kStreamD));
  CStreamReader words(payload, payloadSize, header->StreamOffset(CZbf3Header::kStreamE));
  CStreamReader masks16(payload, payloadSize, header->StreamOffset(CZbf3Header::kStreamF));
  CStreamReader masks32(payload, payloadSize, header->StreamOffset(CZbf3Header::kStreamCount));
  uint32_t word = 0;
  uint64_t n = 0;
  for (uint64_t by = 0; by < blocksY; ++by) {
    float* row = pixels.get() + by * 4 * pitch;
    for (uint64_t bx = 0; bx < blocksX; ++bx, ++n) {
      // A word holds the codes of 16 blocks, the first in its top two bits. The word the file
      // has after a last full group is never needed, so it is not asked for.
      if (n % 16 == 0) codes.U32(word);
      const uint32_t code = (word >> (30 - 2 * (n % 16))) & 3;
      if (!CorrectBlock(row + bx * 4, pitch, code, header->bias, bytes, words, masks16, masks32))
        return ZBF3_BAD_DATA;
    }
  }

  out = std::move(pixels);
  return ZBF3_OK;
}
