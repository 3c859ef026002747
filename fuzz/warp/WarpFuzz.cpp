// Fuzz target of a background's file readers: each input is one background file, a raw depth
// file (".zbf#"), a packed picture (".tgp") or a packed depth (".zbf3") as the build chooses, read
// into shared images of the usual formats and of others. A file either loads, is refused, or ends
// in the background's fatal error; nothing is read or written outside the files and images.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "common/File.h"
#include "platform/Drives.h"
#include "platform/Path.h"
#include "render/Sprite.h"
#include "render/Warp.h"

namespace {

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = std::filesystem::absolute("warp_drive");
  return folder;
}

// Drive C: is a folder of the working directory.
bool SetUp() {
  std::filesystem::create_directories(Folder());
  platform::SetDrive({'C', platform::DriveType::Fixed, Folder().string(), "FUZZ", true, true});
  platform::SetCurrentDirectory("C:\\");
  CFile::ClearRoots();
  CFile::AddRoot("C:\\");
  return true;
}

// The file of this build: 0 raw depth, 1 packed picture, 2 packed depth.
constexpr const char* kExtensions[] = {".zbf#", ".tgp", ".zbf3"};
const std::string kExtension = kExtensions[WARP_FUZZ_KIND];

struct Set {
  CPixelFormat colour, depth;
  uint32_t width, height;
  int32_t shadowType;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUp();
  (void)ready;
  {
    std::ofstream file(Folder() / ("w" + kExtension), std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  const Set sets[] = {
      {CPixelFormat(PFID_R5G6B5), CPixelFormat(PFID_D16), 64, 48, 2},
      {CPixelFormat(PFID_R5G5B5), CPixelFormat(PFID_D32), 60, 20, 1},
  };
  const CStrn folder("");
  for (const Set& set : sets) {
    CMipImage colour(set.width, set.height, set.colour, int32_t(set.width), 1);
    CMipImage depth(set.width, set.height, set.depth, 0, 1);
    CMipImage shadow(16, 12, CPixelFormat(PFID_Z32), 0, 1);
    CSpriteMan* foreground = nullptr;
    CSpriteMan* background = nullptr;
    CWarp warp("w", &colour, &depth, &shadow, set.colour, set.depth, 800, 600, &folder,
               set.shadowType, &foreground, &background);
    try {
      if (WARP_FUZZ_KIND == 0) {
        warp.LoadRaw();
      } else if (WARP_FUZZ_KIND == 2) {
        warp.SetShadowType(2);  // finds the packed depth, reads and decodes it
      } else if (warp.LoadTexture()) {
        warp.UnpackTexture();
      }
    } catch (const std::domain_error&) {
      // The background's fatal error: a short read or a missing file.
    }
  }
  return 0;
}
