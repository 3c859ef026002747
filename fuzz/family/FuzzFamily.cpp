// Fuzz target of the animation families: each input is an animation database that a family
// adds in skeleton and in mesh order. Null with a trace line, or an animation; never a hang.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "common/File.h"
#include "platform/Drives.h"
#include "platform/Path.h"
#include "world/Family.h"

namespace {

const std::filesystem::path& Folder() {
  static const std::filesystem::path folder = std::filesystem::absolute("family_drive");
  return folder;
}

bool SetUp() {
  std::filesystem::create_directories(Folder());
  platform::SetDrive({'C', platform::DriveType::Fixed, Folder().string(), "FUZZ", true, true});
  platform::SetCurrentDirectory("C:\\");
  CFile::ClearRoots();
  CFile::AddRoot("C:\\");
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = SetUp();
  (void)ready;
  {
    std::ofstream file(Folder() / "anim.db", std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  for (bool skeleton : {true, false}) {
    CFamily family("fuzz", 1, "", skeleton);
    int32_t length = 0;
    family.AddAnim("walk", "anim", 1, length, skeleton);
    family.AddAnim("WALK", "anim", 2, length, skeleton);
  }
  return 0;
}
