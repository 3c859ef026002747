// Opens arbitrary bytes as an archive, then opens, reads and seeks every entry in both modes.
// A corrupt archive must end in one of the library's error codes, never in a crash.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/bigfile/BigFileArchive.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// The reader opens archives by path: each input is written to one scratch file, removed at exit.
struct ScratchFile {
  std::string path = (std::filesystem::temp_directory_path() /
                      ("wendrik-fuzz-bf-" + std::to_string(getpid()) + ".bf"))
                         .string();
  ~ScratchFile() { std::remove(path.c_str()); }
};

const std::string& ScratchPath() {
  static ScratchFile scratch;
  return scratch.path;
}

void Exercise(BigFileArchive& bf, const std::string& name, int mode) {
  int h = -1;
  if (!bf.OpenFile(name.c_str(), &h, mode)) return;
  uint32_t size = bf.FileSize(h);
  std::vector<char> buffer(257);
  uint64_t total = 0;
  for (int guard = 0; !bf.IsEof(h) && guard < 100000; ++guard) {
    uint32_t got = 0;
    Check(bf.ReadFile(h, buffer.data(), uint32_t(buffer.size()), &got) == 1);
    Check(got <= buffer.size());
    total += got;
    Check(bf.TellFile(h) <= size);
  }
  Check(total <= size);
  Check(mode == BIGFILE_TEXT || total == size);
  Check(bf.SeekFile(h, 0, 2) == 1 && bf.TellFile(h) == size);
  Check(bf.SeekFile(h, -1, 2) == 0);
  Check(bf.SeekFile(h, int32_t(size / 2), 0) == 1 && bf.TellFile(h) == size / 2);
  uint32_t got = 0;
  Check(bf.ReadFile(h, buffer.data(), 1, &got) == 1);
  Check(bf.CloseFile(h) == 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = ScratchPath();
  {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  BigFileArchive bf(4);
  Check(bf.Init(BIGFILE_VERSION) == 1);
  if (!bf.Open(path.c_str())) {
    int e = bf.GetLastError();
    Check(e == BIGFILE_ERR_READ || e == BIGFILE_ERR_SIGNATURE || e == BIGFILE_ERR_SEEK || e == 0);
    return 0;
  }
  std::vector<std::string> files, dirs;
  bf.ForEachEntry([&](const std::string& p, const BigFileEntry& e) {
    if (e.dir) {
      if (dirs.size() < 32) dirs.push_back(p);
    } else if (files.size() < 32) {
      files.push_back(p);
    }
  });
  for (const std::string& name : files) {
    Exercise(bf, name, BIGFILE_BINARY);
    Exercise(bf, name, BIGFILE_TEXT);
  }
  for (const std::string& d : dirs) {
    if (bf.ChangeDir(d.c_str())) Check(bf.ChangeDir("\\") == 1);
  }
  Check(bf.GetOpenHandleCount() == 0);
  return 0;
}
