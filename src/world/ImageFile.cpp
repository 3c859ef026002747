#include "world/ImageFile.h"

#include <cstring>
#include <string>
#include <vector>

#include "common/File.h"
#include "common/Log.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "image/Blit.h"
#include "image/Image.h"
#include "image/Pixel16.h"
#include "image/Tga.h"
#include "image/Tgp.h"

namespace {

// Larger files are refused before anything is read; the largest packed picture fits.
constexpr uint32_t kMaxImageFile = 160u << 20;

bool Refuse(const char* name, const char* why) {
  Trace(
      "** WARNING: \xE9"
      "chec LoadImageFile(\"%s\") : %s...\n",
      name, why);
  return false;
}

// Reads an open file whole; false (with the file left to its destructor) when it cannot.
bool ReadOpenFile(CFile& file, std::vector<uint8_t>& bytes) {
  uint32_t length = 0;
  if (!file.GetLength(length) || length > kMaxImageFile) return false;
  bytes.resize(length);
  return length == 0 || file.Read(bytes.data(), length);
}

// The format a created picture takes: the screen's when asked and known, else its own.
CPixelFormat CreatedFormat(uint32_t flags, const CPixelFormat& own) {
  if ((flags & kImageToScreen) && ScreenPixelFormat.bitsPerPixel != 0) return ScreenPixelFormat;
  return own;
}

// Copies (converting) a picture into the destination, through its palette when it has one.
void CopyPicture(CImage& destination, CImage& source, CImage* palette) {
  if (palette) {
    CopyPalettedImage(destination, source, *palette);
  } else {
    CopyImage(destination, source);
  }
}

// Creates the destination at the source's size, or checks the caller's, then copies into it.
bool Deliver(const char* name, CImage& image, uint32_t flags, CImage& source, CImage* palette,
             const CPixelFormat& own, bool formatMustMatch) {
  if (flags & kImageCreate) {
    CMipImage* target = dynamic_cast<CMipImage*>(&image);
    if (!target) return Refuse(name, "image to create is not a memory image");
    target->Create(source.Width(), source.Height(), CreatedFormat(flags, own), 0, 1);
    const size_t bytes = size_t(source.Width()) * source.Height() * target->BytesPerPixel();
    if (bytes != 0 && target->DataStart() != nullptr) std::memset(target->DataStart(), 0, bytes);
  } else if (image.Width() != source.Width() || image.Height() != source.Height()) {
    return Refuse(name, "image of another size");
  } else if (formatMustMatch && !(image.Format() == own)) {
    return Refuse(name, "image of another pixel format");
  }
  CopyPicture(image, source, palette);
  return true;
}

CImage* NewScreenshot() { return new CMipImage; }
void DeleteScreenshot(CImage* image) { delete image; }

}  // namespace

bool LoadTgpImage(const char* name, const uint8_t* data, size_t size, CImage& image,
                  uint32_t flags) {
  TgpHeader header;
  if (const char* why = CheckTgpFile(data, size, header)) return Refuse(name, why);
  const CPixelFormat own(PFID_R5G6B5);
  // Unpacked aside first: a refused file leaves the caller's image as it was.
  CMipImage pixels(header.width, header.height, own, 0, 1);
  if (!UnpackTgpPixels(data, size, header, pixels.DataStart()))
    return Refuse(name, "packed data do not give width x height pixels");
  return Deliver(name, image, flags, pixels, nullptr, own, true);
}

bool LoadTgaImage(const char* name, const uint8_t* data, size_t size, CImage& image,
                  uint32_t flags) {
  CMipImage pixels, palette;
  if (!LoadTga(data, size, pixels, palette)) return Refuse(name, "damaged TGA file");
  // A colour-mapped picture is delivered in its colours, never as its indices.
  const bool mapped = (pixels.Format().flags & PF_PALETTED) != 0;
  const CPixelFormat own = mapped ? palette.Format() : pixels.Format();
  return Deliver(name, image, flags, pixels, mapped ? &palette : nullptr, own, false);
}

bool LoadImageFile(const char* name, CImage& image, uint32_t flags, bool forceDisk) {
  std::vector<uint8_t> bytes;
  const std::string tgp = std::string(name) + ".tgp";
  CFile file;
  if (file.Open(tgp.c_str(), CFile::kAccessRead | CFile::kShareRead, forceDisk)) {
    if (!ReadOpenFile(file, bytes)) return Refuse(tgp.c_str(), "file unreadable or too large");
    file.Close();
    return LoadTgpImage(tgp.c_str(), bytes.data(), bytes.size(), image, flags);
  }
  const std::string tga = std::string(name) + ".tga";
  bool found = false;
  for (int32_t channel = 0; channel < CFile::GetRootCount() && !found; ++channel)
    found = CFile::Exist(tga.c_str(), channel, forceDisk);
  if (!found) return false;
  if (!file.Open(tga.c_str(), CFile::kAccessRead | CFile::kShareRead, forceDisk))
    FatalError("%s:\nfile not found...", tga.c_str());
  if (!ReadOpenFile(file, bytes)) return Refuse(tga.c_str(), "file unreadable or too large");
  file.Close();
  return LoadTgaImage(tga.c_str(), bytes.data(), bytes.size(), image, flags);
}

void InstallSaveScreenshots() {
  CSaver::SetScreenshotWriter(SaveTga);
  CRestore::SetImageServices(NewScreenshot, DeleteScreenshot, LoadImageFile);
}
