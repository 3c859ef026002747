#include "framework/Screenshot.h"

#include "framework/Direct3D.h"
#include "image/Image.h"
#include "image/Tga.h"
#include "platform/display/DisplayBackend.h"

namespace Vexagen {

bool SaveScreenshot(const std::string& path) {
  const platform::PresentedFrame* frame = platform::DisplayBackend().LastFrame();
  if (!frame || frame->width == 0 || frame->height == 0) return false;
  // The writer only reads the pixels; the frame's rows are packed.
  std::vector<uint8_t> pixels = frame->pixels;
  CMemoryImage image;
  image.Attach(frame->width, frame->height, FromDDPixelFormat(frame->format), pixels.data());
  return SaveTgaFile(path, image);
}

}  // namespace Vexagen
