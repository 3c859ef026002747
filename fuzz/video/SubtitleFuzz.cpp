// Loads a video's subtitles: the input up to its first 0xFF byte is the catalog, the rest the
// timing file. A malformed catalog entry is the catalog's own fatal error.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "common/File.h"
#include "platform/Drives.h"
#include "sound/Bink.h"

namespace {

std::string& Folder() {
  static std::string path = [] {
    platform::ClearDrives();
    platform::SetDrive({'C', platform::DriveType::Fixed, "/", "HOST", true, true});
    const char* dir = std::getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/fuzz_subtitles_XXXXXX";
    if (!mkdtemp(name.data())) std::abort();
    std::string game = "C:" + name + "/";
    for (char& c : game)
      if (c == '/') c = '\\';
    CFile::ClearRoots();
    CFile::AddRoot(game.c_str());
    return name;
  }();
  return path;
}

void Save(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& folder = Folder();
  size_t split = 0;
  while (split < size && data[split] != 0xFF) ++split;
  Save(folder + "/v.cat", data, split);
  Save(folder + "/v.tmc", data + (split < size ? split + 1 : size),
       split < size ? size - split - 1 : 0);
  CBink bink(nullptr, 800, 600, 640, 480, 0, 0);
  try {
    bink.Play("", "v", 0, "", "", nullptr, 20, 0);
  } catch (const std::domain_error&) {
  }
  return 0;
}
