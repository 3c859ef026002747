#include "platform/Instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "platform/Errors.h"

namespace platform {

namespace {
std::mutex mutex;
std::string folder;
}  // namespace

void SetRuntimeFolder(const std::string& hostFolder) {
  std::lock_guard lock(mutex);
  folder = hostFolder;
}

std::string GetRuntimeFolder() {
  {
    std::lock_guard lock(mutex);
    if (!folder.empty()) return folder;
  }
  if (const char* v = std::getenv("WENDRIK_RUNTIME_DIR"); v && *v) return v;
  if (const char* v = std::getenv("XDG_RUNTIME_DIR"); v && *v) return v;
  return "/tmp/wendrik-" + std::to_string(::getuid());
}

int CreateInstanceMarker(const std::string& name, bool& alreadyExisted) {
  alreadyExisted = false;
  std::string dir = GetRuntimeFolder();
  ::mkdir(dir.c_str(), 0700);
  // The name becomes a file name: only letters, digits, '_', '-' and '.' are kept as they are.
  std::string file;
  for (char c : name) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '_' || c == '-' || c == '.';
    file += plain ? c : '%';
  }
  std::string path = dir + "/wendrik-marker-" + file + ".lock";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  // The first holder keeps an exclusive lock; later ones find it taken.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) {
      ::close(fd);
      SetLastError(ERROR_ACCESS_DENIED);
      return 0;
    }
    alreadyExisted = true;
    SetLastError(ERROR_ALREADY_EXISTS);
    return fd + 1;
  }
  SetLastError(ERROR_SUCCESS);
  return fd + 1;
}

void CloseInstanceMarker(int marker) {
  if (marker > 0) ::close(marker - 1);
}

}  // namespace platform
