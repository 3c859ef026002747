// Raw pictures from arbitrary bytes through the bitmap widget's loader: a picture comes only from a
// file that holds all its pixels, the image is asked for only then, and every pixel read is the
// file's own. No crash, no read past the data, no allocation beyond what the file holds.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "../parser/FuzzDisk.h"
#include "image/Image.h"
#include "ui/widgets/Bitmap.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr size_t kMaxInput = 70000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxInput) return 0;
  fuzzdisk::WriteBytes(fuzzdisk::Init("raw_work") / "input.raw", data, size);

  bool made = false;
  std::unique_ptr<CImage> picture =
      ui::LoadRawPicture("input.raw", [&](uint32_t w, uint32_t h) -> std::unique_ptr<CImage> {
        made = true;
        // The size was checked against the file before the image is asked for.
        Check(w > 0 && h > 0 && 4 + uint64_t(w) * h * 2 <= size);
        return std::make_unique<CMipImage>(w, h, CPixelFormat(PFID_R5G6B5), 0, 1);
      });
  const uint32_t w = size >= 4 ? uint32_t(data[0] | data[1] << 8) : 0;
  const uint32_t h = size >= 4 ? uint32_t(data[2] | data[3] << 8) : 0;
  const bool whole = w > 0 && h > 0 && 4 + uint64_t(w) * h * 2 <= size;
  Check(bool(picture) == whole);
  Check(made == whole);
  if (picture) {
    CImageLockScope lock(*picture, IMAGE_LOCK_READ);
    for (uint32_t y = 0; y < h; ++y)
      Check(std::memcmp(picture->PixelAddress(0, int32_t(y)), data + 4 + size_t(y) * w * 2,
                        size_t(w) * 2) == 0);
  }
  return 0;
}
