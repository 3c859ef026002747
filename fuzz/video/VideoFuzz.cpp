// Opens a file through the video library, decodes its frames and copies each into a bounded
// destination whose guard words must stay untouched.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/Drives.h"
#include "platform/Path.h"
#include "platform/video/Bink.h"

namespace {

std::string& HostFile() {
  // Built on the first call alone; later inputs overwrite the same temporary file.
  static std::string path = [] {
    platform::ClearDrives();
    platform::SetDrive({'C', platform::DriveType::Fixed, "/", "HOST", true, true});
    const char* dir = std::getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/fuzz_video_XXXXXX";
    // mkstemp fills in the XXXXXX in place and creates the file. Just the name is kept, so the
    // descriptor is closed at once.
    int fd = mkstemp(name.data());
    if (fd >= 0) close(fd);
    return name;
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& host = HostFile();
  std::FILE* file = std::fopen(host.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  std::string game = "C:" + host;
  // Drive C: is mapped to the host's root, so /tmp/x is opened as C:\tmp\x.
  for (char& c : game)
    if (c == '/') c = '\\';
  platform::HBINK bink = platform::BinkOpen(game.c_str(), 0);
  if (!bink) return 0;
  constexpr int kWidth = 40, kHeight = 30, kGuard = 32;
  // 32 guard words, 40 * 30 = 1200 pixels and 32 more guard words: 1264 in all.
  std::vector<uint16_t> buffer(kGuard * 2 + kWidth * kHeight, 0xA5A5);
  // The frame count comes from the input, so it is capped to bound the time one input can take.
  const uint32_t frames = bink->Frames < 40 ? bink->Frames : 40;
  for (uint32_t k = 0; k < frames; ++k) {
    platform::BinkDoFrame(bink);
    platform::BinkCopyToBuffer(bink, buffer.data() + kGuard, kWidth * 2, kHeight - 3, 5, 3,
                               k % 2 ? platform::BINKSURFACE555 : platform::BINKSURFACE565);
    platform::BinkNextFrame(bink);
  }
  // One index checks both ends: i = 0 tests words 0 and 1263, i = 31 tests words 31 and 1232.
  for (int i = 0; i < kGuard; ++i)
    if (buffer[i] != 0xA5A5 || buffer[buffer.size() - 1 - i] != 0xA5A5) std::abort();
  platform::BinkClose(bink);
  return 0;
}
