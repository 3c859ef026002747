// bf: writes and inspects .BF archives.
//   bf pack DIR OUT.BF     every file under DIR, names as spelled on disk
//   bf list FILE.BF        one line per entry: the path, then the size of a file
//   bf cat FILE.BF NAME    the entry's bytes on standard output
#include <cstdio>
#include <string>
#include <vector>

#include "BfWriter.h"
#include "common/bigfile/BigFileArchive.h"
#include "platform/CodePage.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: bf pack DIR OUT.BF\n"
               "       bf list FILE.BF\n"
               "       bf cat FILE.BF NAME\n");
  return 2;
}

bool OpenArchive(BigFileArchive& archive, const char* path) {
  if (archive.Init(BIGFILE_VERSION) && archive.Open(path)) return true;
  std::fprintf(stderr, "bf: cannot read %s (error %d, detail %d)\n", path, archive.GetLastError(),
               archive.GetLastErrorDetail());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "pack") {
    bftool::Archive archive;
    std::string error;
    if (!bftool::PackFolder(args[1], archive, error)) {
      std::fprintf(stderr, "bf: %s\n", error.c_str());
      return 1;
    }
    if (!archive.Write(args[2])) {
      std::fprintf(stderr, "bf: cannot write %s\n", args[2].c_str());
      return 1;
    }
    return 0;
  }
  if (args.size() == 2 && args[0] == "list") {
    BigFileArchive archive(1);
    if (!OpenArchive(archive, args[1].c_str())) return 1;
    archive.ForEachEntry([](const std::string& path, const BigFileEntry& entry) {
      std::string shown = platform::Cp1252ToUtf8(path);
      if (entry.dir)
        std::printf("%s\\\n", shown.c_str());
      else
        std::printf("%s\t%u\n", shown.c_str(), unsigned(entry.file->size));
    });
    return 0;
  }
  if (args.size() == 3 && args[0] == "cat") {
    BigFileArchive archive(1);
    if (!OpenArchive(archive, args[1].c_str())) return 1;
    std::string name = platform::WideToNarrow(platform::Utf8ToUtf16(args[2]));
    int handle;
    if (!archive.OpenFile(name.c_str(), &handle, BIGFILE_BINARY)) {
      std::fprintf(stderr, "bf: no entry %s in %s\n", args[2].c_str(), args[1].c_str());
      return 1;
    }
    std::vector<char> buffer(1 << 16);
    for (;;) {
      uint32_t got = 0;
      if (!archive.ReadFile(handle, buffer.data(), uint32_t(buffer.size()), &got)) {
        std::fprintf(stderr, "bf: read error %d\n", archive.GetLastError());
        return 1;
      }
      if (got) std::fwrite(buffer.data(), 1, got, stdout);
      if (archive.IsEof(handle) || got == 0) break;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  return Usage();
}
