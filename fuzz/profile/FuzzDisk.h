#pragma once
// A scratch folder mapped as drive C: (written in place), made once per fuzz process.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Drives.h"
#include "platform/Path.h"

inline const std::string& FuzzDisk() {
  // Never destroyed, so the clean-up at exit can still read it.
  static const std::string* folder = new std::string([] {
    std::string pattern = (std::filesystem::temp_directory_path() / "wendrik-fuzz-XXXXXX").string();
    std::string made = ::mkdtemp(pattern.data()) ? pattern : std::string(".");
    platform::ClearDrives();
    platform::SetDrive({'C', platform::DriveType::Fixed, made, "FUZZ", true, true});
    platform::SetCurrentDirectory("C:\\");
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(FuzzDisk(), ec);
    });
    return made;
  }());
  return *folder;
}
