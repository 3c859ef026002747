#include "framework/Screenshot.h"

#include "framework/Direct3D.h"
#include "image/Image.h"
#include "image/Tga.h"
#include "platform/display/DisplayBackend.h"

namespace Vexagen {

bool SaveScreenshot(const std::string& path, std::string* error) {
  const platform::PresentedFrame* frame = platform::DisplayBackend().LastFrame();
  if (!frame || frame->width == 0 || frame->height == 0) {
    if (error) *error = "nothing was shown yet";
    return false;
  }
  // The writer only reads the pixels; the frame's rows are packed.
  std::vector<uint8_t> pixels = frame->pixels;
  CMemoryImage image;
  image.Attach(frame->width, frame->height, FromDDPixelFormat(frame->format), pixels.data());
  std::string reason;
  if (SaveTgaFile(path, image, &reason)) return true;
  // The caller names the file already: only what the host said.
  const std::string named = "cannot write '" + path + "': ";
  if (error)
    *error = reason.compare(0, named.size(), named) == 0 ? reason.substr(named.size()) : reason;
  return false;
}

}  // namespace Vexagen
