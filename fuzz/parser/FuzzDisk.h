#pragma once
// The fuzz targets and their seed writer read and write files through the game's paths: drive C
// is a work folder under the current folder, written in place.
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Drives.h"
#include "platform/Path.h"

namespace fuzzdisk {

// Inputs beyond this size are skipped: a few long lines already cross every buffer limit.
constexpr size_t kMaxInput = 8192;

// Sets drive C once; returns the host folder behind "C:\".
inline const std::filesystem::path& Init(const char* name) {
  static std::filesystem::path folder = [name] {
    std::filesystem::path p = std::filesystem::current_path() / name;
    std::filesystem::create_directories(p);
    platform::ClearDrives();
    platform::SetDrive({'C', platform::DriveType::Fixed, p.string(), "FUZZ", true, true});
    platform::SetCurrentDirectory("C:\\");
    return p;
  }();
  return folder;
}

inline void WriteBytes(const std::filesystem::path& path, const void* data, size_t size) {
  std::filesystem::create_directories(path.parent_path());
  // A new file each time: truncating one in place makes some file systems flush it on close.
  std::filesystem::remove(path);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(data), std::streamsize(size));
}

}  // namespace fuzzdisk
