#pragma once
// A presented frame as 32-bit pixels 0xFFRRGGBB, the form a window's texture takes. Each channel
// is widened to 8 bits by repeating its high bits (5-bit 31 gives 255), so white stays white in
// every display format. Every bit of such a pixel is a copy of one bit of the frame's pixel (or
// a constant), so a pixel is the OR of one table entry per byte. The two display formats are
// widened in plain arithmetic that the compiler makes vector code of: widening the three channels
// of every pixel one by one cost a window most of its frame time.
#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/display/DisplayBackend.h"

namespace platform {

class FrameToXrgb {
 public:
  // Writes the frame as rows of frame.width pixels, `pitch` bytes apart from `out`. A frame whose
  // pixels are not 1 to 4 bytes, or that holds fewer pixels than its size says, comes out black.
  void Convert(const PresentedFrame& frame, uint8_t* out, size_t pitch);

 private:
  void Prepare(const DDPixelFormat& format);

  DDPixelFormat m_format;
  bool m_prepared = false;
  std::array<std::array<uint32_t, 256>, 4> m_bytes{};  // per byte of a pixel, per byte value
};

}  // namespace platform
