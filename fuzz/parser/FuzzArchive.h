#pragma once
// A save archive's header as the writer makes it, for the fuzz targets that append a section of
// their own input to it.
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "common/Saver.h"

namespace fuzzdisk {

// Writes an archive of user 1, slot 2 under folder's "SAVES" with the sections `sections` writes
// (none when empty), and gives its text up to the section after them.
inline std::string ArchiveHeader(const std::filesystem::path& folder,
                                 const std::function<void()>& sections = nullptr) {
  std::filesystem::create_directories(folder / "SAVES" / "USER01");
  CSaver::Create("SAVES\\", 1, 2, nullptr, false);
  if (sections) sections();
  CSaver::WriteSection("End");
  CSaver::Close();
  std::ifstream in(folder / "SAVES" / "USER01" / "G02c.SAV", std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return text.substr(0, text.find("[End]"));
}

}  // namespace fuzzdisk
