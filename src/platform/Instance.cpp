#include "platform/Instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <utility>

#include "platform/DebugOutput.h"
#include "platform/Errors.h"
#include "platform/Path.h"

namespace platform {

namespace {
std::mutex instanceMutex;
std::string folder;
std::string heldElsewhereIn;  // where the last marker asked for was found held by another copy
}  // namespace

void SetRuntimeFolder(const std::string& hostFolder) {
  std::lock_guard lock(instanceMutex);
  folder = hostFolder;
}

std::string GetRuntimeFolder() {
  {
    std::lock_guard lock(instanceMutex);
    if (!folder.empty()) return folder;
  }
  if (const char* v = std::getenv("WENDRIK_RUNTIME_DIR"); v && *v) return v;
  if (const char* v = std::getenv("XDG_RUNTIME_DIR"); v && *v) return v;
  return "/tmp/wendrik-" + std::to_string(::getuid());
}

namespace {

// A folder fit for the marker: a real folder (not a link) of this user that nobody else can
// write, so no other user can plant or hold the marker. Made (mode 0700) when missing.
bool PrivateFolder(const std::string& dir, bool makeParents) {
  if (dir.empty()) return false;
  if (makeParents) {
    for (size_t slash = dir.find('/', 1); slash != std::string::npos;
         slash = dir.find('/', slash + 1))
      ::mkdir(dir.substr(0, slash).c_str(), 0700);
  }
  ::mkdir(dir.c_str(), 0700);
  struct stat st;
  return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         !(st.st_mode & (S_IWGRP | S_IWOTH));
}

// Opens and locks the marker file in a folder: the descriptor + 1, or 0 when it cannot be had.
int LockIn(const std::string& dir, const std::string& file, bool& alreadyExisted) {
  const std::string path = dir + "/wendrik-marker-" + file + ".lock";
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return 0;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return 0;
  }
  // The first holder keeps an exclusive lock; later ones find it taken.
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) {
      ::close(fd);
      return 0;
    }
    alreadyExisted = true;
  }
  return fd + 1;
}

}  // namespace

int CreateInstanceMarker(const std::string& name, bool& alreadyExisted) {
  alreadyExisted = false;
  {
    std::lock_guard lock(instanceMutex);
    heldElsewhereIn.clear();
  }
  // The name becomes a file name: only letters, digits, '_', '-' and '.' are kept as they are.
  std::string file;
  for (char c : name) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '_' || c == '-' || c == '.';
    file += plain ? c : '%';
  }
  // A runtime folder that is shared, another user's, a link or missing must not make every copy
  // believe it runs alone: the marker then goes to a private folder of the user's own. Every
  // copy tries the same folders in the same order, so they meet in the first usable one.
  const std::string overlay = GetOverlayFolder();
  const std::pair<std::string, bool> candidates[] = {
      {GetRuntimeFolder(), false},
      {overlay.empty() ? std::string() : overlay + "/run", true},
      {"/tmp/wendrik-" + std::to_string(::getuid()), false},
  };
  for (const auto& [dir, makeParents] : candidates) {
    if (!PrivateFolder(dir, makeParents)) continue;
    if (int marker = LockIn(dir, file, alreadyExisted)) {
      if (alreadyExisted) {
        std::lock_guard lock(instanceMutex);
        heldElsewhereIn = dir;
      }
      SetLastError(alreadyExisted ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
      return marker;
    }
  }
  OutputDebugString(
      "** WARNING: no private folder for the single-instance marker: another copy may run at "
      "the same time\n");
  SetLastError(ERROR_ACCESS_DENIED);
  return 0;
}

std::string MarkerHeldElsewhereIn() {
  std::lock_guard lock(instanceMutex);
  return heldElsewhereIn;
}

void CloseInstanceMarker(int marker) {
  if (marker > 0) ::close(marker - 1);
}

}  // namespace platform
