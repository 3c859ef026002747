#pragma once
// Packed depth buffers (".zbf3"): a grid of 16-bit depth samples on the corners of every 4 x 4
// pixel block, run-length coded, interpolated bilinearly and then mended by sparse per-pixel
// corrections. Decoded, every pixel holds its reciprocal depth 1/z.
//
// File: the 88-byte header, then the payload: seven streams back to back,
//   A run-length control bytes, B grid samples (uint16), C block codes (uint32, 16 blocks a word),
//   D byte corrections (int8), E word corrections (int16), F 16-bit pixel masks,
//   G 32-bit pixel masks (to the end of the payload).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "render/WarpView.h"

// Results of UnpackZBuffer.
enum : int32_t {
  ZBF3_OK = 0,
  ZBF3_NO_PAYLOAD = 1,
  ZBF3_NO_HEADER = 2,
  ZBF3_NO_MEMORY = 12,
  // The header or the streams break the format's limits (a size that is not a multiple of 4,
  // streams past the end of the payload, a run-length code that overflows the grid, a code, mask
  // or correction missing); nothing is decoded.
  ZBF3_BAD_DATA = 13,
};

struct CZbf3Header {
  static constexpr size_t kSize = 88;
  // The streams whose lengths the header holds; G takes the rest of the payload.
  enum Stream { kStreamA, kStreamB, kStreamC, kStreamD, kStreamE, kStreamF, kStreamCount };

  char magic[4] = {'Z', 'B', '3', '\0'};
  char version[4] = {'0', '1', '0', '0'};
  CWarpView view;  // width and height are the depth buffer's size
  float nearPlane = 100.0f;
  float farPlane = 10000.0f;
  float tolerance = 10.0f;  // the producer's; the decoder does not read it
  int32_t bias = 31;        // K, added to or taken from every byte correction
  uint32_t streamLength[kStreamCount] = {};
  uint32_t reserved = 0;

  // The 88 little-endian bytes. Reading checks nothing (neither magic nor version).
  void Read(const uint8_t* bytes);
  void Write(uint8_t* bytes) const;
  // Offset of a stream in the payload (kStreamCount gives the start of G), in 64 bits so that
  // lengths from a file cannot wrap.
  uint64_t StreamOffset(int stream) const;
};

// Decodes a payload into view.width x view.height floats, row after row from the top, each the
// reciprocal depth of its pixel. On ZBF3_OK `out` holds the new array (no elements for a size
// of 0); on any other result it is null. Each stream is read from its start without regard to
// its length, so one may run on into the next, as files have always been read; no read passes
// the end of the payload's payloadSize bytes. Grid samples the run-length code leaves out are 0.
int32_t UnpackZBuffer(const uint8_t* payload, size_t payloadSize, std::unique_ptr<float[]>& out,
                      const CZbf3Header* header);

// The decoder's last step: a whole sample value v as the reciprocal depth
// 1/far + (1/near - 1/far) x v / 65536, the planes' reciprocals rounded to float first.
struct CZbf3Scale {
  explicit CZbf3Scale(const CZbf3Header& header);
  float operator()(float sample) const { return float(base + range * double(sample)); }
  double base = 0.0;
  double range = 0.0;
};

// UnpackZBuffer without its last step: every pixel holds its whole sample value, corrections
// included (neither clamped nor cut to 16 bits), as a float. The same results and refusals.
int32_t UnpackZBufferSamples(const uint8_t* payload, size_t payloadSize,
                             std::unique_ptr<float[]>& out, const CZbf3Header* header);
