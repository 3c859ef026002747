#pragma once
// The save-archive readers' fuzz targets put their input after a valid archive header.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "common/Saver.h"

namespace fuzzdisk {

// The archive's header as the writer makes it in folder (drive C), up to the first section.
inline const std::string& ArchiveHeader(const std::filesystem::path& folder) {
  static const std::string header = [&folder] {
    std::filesystem::create_directories(folder / "SAVES" / "USER01");
    CSaver::Create("SAVES\\", 1, 2, nullptr, false);
    CSaver::WriteSection("End");
    CSaver::Close();
    std::ifstream in(folder / "SAVES" / "USER01" / "G02c.SAV", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.substr(0, text.find("[End]"));
  }();
  return header;
}

}  // namespace fuzzdisk
