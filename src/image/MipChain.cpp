/*
 * Fills the mip chain in one pass, each level read from the one just written. MakeMipLevel locks
 * level 0 and picks the pixel size; Filter then walks the levels, which lie back to back in
 * memory. It relies on Setup giving a multi-level image a pitch equal to its width.
 */
#include "image/MipChain.h"

#include "image/PixelAccess.h"

namespace {

template <int Bytes>
void Filter(CImage& image) {
  const CPixelFormat& f = image.Format();
  const uint32_t masks[3] = {f.redMask, f.greenMask, f.blueMask};
  uint8_t* source = image.Pixels();
  int64_t sourcePitch = image.Pitch();
  uint32_t rows = image.Height() / 2;
  uint32_t columns = image.Width() / 2;
  uint8_t* destination = source + sourcePitch * int64_t(image.Height()) * Bytes;
  for (uint32_t level = 1; level < image.Levels(); ++level) {
    uint8_t* s = source;
    uint8_t* d = destination;
    for (uint32_t y = 0; y < rows; ++y) {
      for (uint32_t x = 0; x < columns; ++x) {
        const uint32_t s0 = ReadPixel<Bytes>(s);
        const uint32_t s1 = ReadPixel<Bytes>(s + Bytes);
        const uint32_t s2 = ReadPixel<Bytes>(s + sourcePitch * Bytes);
        const uint32_t s3 = ReadPixel<Bytes>(s + (sourcePitch + 1) * Bytes);
        uint32_t out = 0;
        for (uint32_t m : masks) {
          // Summed in 64 bits: four values of a channel in the top byte overflow 32 bits.
          const uint64_t sum = uint64_t(s0 & m) + (s1 & m) + (s2 & m) + (s3 & m);
          // The mask drops fraction bits that slide into the channel below: r5g6b5 greens of 1, 1,
          // 1 and 0 sum to 0x60, and 0x60 >> 2 = 0x18 would otherwise show up as blue.
          out |= uint32_t(sum >> 2) & m;
        }
        WritePixel<Bytes>(d, out);
        d += Bytes;
        s += 2 * Bytes;
      }
      // Finishes the current row, then skips the next one, which the 2 x 2 blocks have already
      // used.
      s += sourcePitch * Bytes + (sourcePitch - 2 * int64_t(columns)) * Bytes;
    }
    source = destination;
    destination = d;
    sourcePitch /= 2;
    rows /= 2;
    columns /= 2;
  }
}

}  // namespace

void MakeMipLevel(CImage& image) {
  const uint32_t bits = image.Format().bitsPerPixel;
  if (bits != 16 && bits != 32) return;
  image.Lock(IMAGE_LOCK_READ | IMAGE_LOCK_WRITE, 0);
  if (image.Pixels() != nullptr) {
    if (bits == 16) {
      Filter<2>(image);
    } else {
      Filter<4>(image);
    }
  }
  image.UnlockAll();
}
