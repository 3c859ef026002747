// Fuzz target of the packed-picture loader: arbitrary bytes loaded as a ".tgp" created in the
// screen's format, in its own format, and into an image the caller made.
#include <cstddef>
#include <cstdint>

#include "image/Image.h"
#include "image/Pixel16.h"
#include "world/ImageFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ScreenPixelFormat = CPixelFormat(PFID_R5G5B5);
  CMipImage screen, own;
  LoadTgpImage("fuzz.tgp", data, size, screen, kImageCreate | kImageToScreen);
  LoadTgpImage("fuzz.tgp", data, size, own, kImageCreate);
  CMipImage given(7, 5, CPixelFormat(PFID_R5G6B5), 0, 1);
  LoadTgpImage("fuzz.tgp", data, size, given, 0);
  return 0;
}
