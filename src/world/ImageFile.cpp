#include "world/ImageFile.h"

#include <string>
#include <vector>

#include "common/File.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "image/Image.h"
#include "image/Tga.h"

namespace {

// Larger files are refused before anything is read: no picture of the game comes near it.
constexpr uint32_t kMaxImageFile = 64u << 20;

bool ReadWhole(const std::string& name, bool forceDisk, std::vector<uint8_t>& bytes) {
  CFile file;
  if (!file.Open(name.c_str(), CFile::kAccessRead | CFile::kShareRead, forceDisk)) return false;
  uint32_t length = 0;
  bool ok = file.GetLength(length) && length <= kMaxImageFile;
  if (ok) {
    bytes.resize(length);
    ok = file.Read(bytes.data(), length);
  }
  file.Close();
  return ok;
}

CImage* NewScreenshot() { return new CMipImage; }
void DeleteScreenshot(CImage* image) { delete image; }

}  // namespace

bool LoadImageFile(const char* name, CImage& image, uint32_t flags, bool forceDisk) {
  (void)flags;  // the image always takes the file's size and format
  CMipImage* target = dynamic_cast<CMipImage*>(&image);
  if (!target) return false;
  std::vector<uint8_t> bytes;
  if (!ReadWhole(std::string(name) + ".tga", forceDisk, bytes)) return false;
  CMipImage palette;
  return LoadTga(bytes.data(), bytes.size(), *target, palette);
}

void InstallSaveScreenshots() {
  CSaver::SetScreenshotWriter(SaveTga);
  CRestore::SetImageServices(NewScreenshot, DeleteScreenshot, LoadImageFile);
}
