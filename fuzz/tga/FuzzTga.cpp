// Fuzz target of the TGA reader: whole-file loading, the stream routines on an image of the
// header's size, and conversion of what was read, with the writer run on the result.
#include <cstddef>
#include <cstdint>
#include <sstream>

#include "image/Blit.h"
#include "image/MemoryStream.h"
#include "image/Tga.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CMipImage image, palette;
  if (LoadTga(data, size, image, palette)) {
    CMipImage screen(image.Width(), image.Height(), CPixelFormat(PFID_R5G6B5), 0, 1);
    if (palette.Pixels() != nullptr) {
      CopyPalettedImage(screen, image, palette);
    } else {
      CopyImage(screen, image);
    }
    std::ostringstream out;
    SaveTga(out, screen);
  }

  // The routines as the engine's loaders call them, on an image of the header's own size.
  CMemoryInputStream stream(data, size);
  TgaHeader header;
  ReadTgaHeader(stream, header);
  if (!stream || size_t(header.width) * header.height > (1u << 20)) return 0;
  CMipImage map;
  if (header.colorMapType != 0) ReadTgaColorMap(stream, header, map);
  CMipImage target(header.width, header.height, TgaPixelFormat(header), 0, 1);
  target.Lock(IMAGE_LOCK_READ | IMAGE_LOCK_WRITE, 0);
  ReadTgaPixels(stream, header, target);
  target.UnlockAll();
  return 0;
}
