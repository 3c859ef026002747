/*
 * Carries out the game's file calls on POSIX descriptors and turns host errors into the platform's
 * codes. CreateFile opens the host file and then enters it in a process-wide registry, where its
 * share mode is checked against the other opens; CloseFile takes it out again. The same registry
 * holds the injected faults, under the same mutex. The calls on handles leave their outcome in a
 * per-thread error, to be read before the next file call. ReplaceHostFile chains create, write,
 * close and move, while ReadWholeHostFile bypasses the registry and reports in words.
 */
#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/ErrorCodes.h"
#include "platform/Options.h"
#include "platform/OutputFile.h"

namespace platform {

// The device and inode are kept so that CloseFile can find the registry entry again; later opens
// are compared with access and share.
struct HostFile {
  int fd;
  dev_t device;
  ino_t inode;
  unsigned access;
  unsigned share;
};

namespace {

thread_local uint32_t fileLastError = ERROR_SUCCESS;

struct FileRegistry {
  std::mutex mutex;
  // The opens of each file (device, inode), for the share check.
  std::map<std::pair<dev_t, ino_t>, std::vector<HostFile*>> opens;
  struct Fault {
    FileCall call;
    int remaining;
    uint32_t error;
  };
  std::vector<Fault> faults;
};
// Never destroyed: files still open at exit (the trace file) are closed by static destructors
// that may run after this one would have.
FileRegistry& R() {
  static FileRegistry* r = new FileRegistry;
  return *r;
}

bool FileFail(uint32_t error) {
  fileLastError = error;
  return false;
}

// True when an injected fault takes this call; the thread's error is then set.
bool Faulted(FileCall call) {
  FileRegistry& r = R();
  // The mutex is not recursive, so callers must ask for faults before they take it themselves, as
  // CreateFile and CloseFile do.
  std::lock_guard lock(r.mutex);
  bool fired = false;
  for (auto it = r.faults.begin(); it != r.faults.end();) {
    // Pending faults of one kind count down together: with nth values 1 and 2, the first call
    // takes one and lowers the other to 1, so the next call fails too. When two fall due at once,
    // the earlier injected one sets the error.
    if (it->call == call && --it->remaining == 0) {
      if (!fired) fileLastError = it->error;
      fired = true;
      it = r.faults.erase(it);
    } else {
      ++it;
    }
  }
  return fired;
}

bool ParentExists(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return true;
  if (slash == 0) return true;
  struct stat st;
  return ::stat(path.substr(0, slash).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The path serves to split ENOENT: a missing file in an existing folder gives code 2, a missing
// folder code 3. Calls on an open descriptor pass an empty path, for which ParentExists is true.
uint32_t ErrorFromErrno(int e, const std::string& path) {
  switch (e) {
    case ENOENT:
      return ParentExists(path) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// Two opens of one file agree when each allows what the other does.
bool SharesAgree(const HostFile& a, unsigned access, unsigned share) {
  // Tested in both directions. An earlier reader that shares reading alone refuses a new writer at
  // the second line, whatever the writer itself shares.
  if ((access & kGenericRead) && !(a.share & kShareRead)) return false;
  if ((access & kGenericWrite) && !(a.share & kShareWrite)) return false;
  if ((a.access & kGenericRead) && !(share & kShareRead)) return false;
  if ((a.access & kGenericWrite) && !(share & kShareWrite)) return false;
  return true;
}

}  // namespace

HostFile* CreateFile(const std::string& hostPath, unsigned access, unsigned share,
                     FileCreation creation, bool inheritable) {
  if (Faulted(FileCall::Create)) return nullptr;
  if (hostPath.empty() || !(access & (kGenericRead | kGenericWrite))) {
    FileFail(hostPath.empty() ? ERROR_PATH_NOT_FOUND : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int flags = (access & kGenericWrite) ? ((access & kGenericRead) ? O_RDWR : O_WRONLY) : O_RDONLY;
  if (!inheritable) flags |= O_CLOEXEC;
  switch (creation) {
    case FileCreation::OpenExisting:
      break;
    case FileCreation::CreateAlways:
    case FileCreation::OpenAlways:
      flags |= O_CREAT;  // truncation waits for the share check
      break;
    case FileCreation::CreateNew:
      flags |= O_CREAT | O_EXCL;
      break;
  }
  // Creating a file needs write access on the host even when the caller only reads it.
  bool existed = creation != FileCreation::CreateNew && ::access(hostPath.c_str(), F_OK) == 0;
  int fd = ::open(hostPath.c_str(), flags, 0666);
  if (fd < 0) {
    FileFail(ErrorFromErrno(errno, hostPath));
    return nullptr;
  }
  struct stat st;
  // The host lets a folder be opened for reading, so the open descriptor is checked as well.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    FileFail(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  auto* file = new HostFile{fd, st.st_dev, st.st_ino, access, share};
  {
    FileRegistry& r = R();
    std::lock_guard lock(r.mutex);
    // Keyed by device and inode, so opens through different links to one file meet in the same
    // list. The lock covers check and entry together, or two conflicting opens could both pass.
    auto& opens = r.opens[{st.st_dev, st.st_ino}];
    for (HostFile* other : opens) {
      if (!SharesAgree(*other, access, share)) {
        ::close(fd);
        delete file;
        if (opens.empty()) r.opens.erase({st.st_dev, st.st_ino});
        FileFail(ERROR_SHARING_VIOLATION);
        return nullptr;
      }
    }
    opens.push_back(file);
  }
  // Truncating after the share check means that a refused open leaves the contents alone.
  // CloseFile sets an error of its own, hence the code is saved first and put back.
  if (creation == FileCreation::CreateAlways && existed && ::ftruncate(fd, 0) != 0) {
    uint32_t error = ErrorFromErrno(errno, hostPath);
    CloseFile(file);
    FileFail(error);
    return nullptr;
  }
  fileLastError =
      existed && (creation == FileCreation::CreateAlways || creation == FileCreation::OpenAlways)
          ? ERROR_ALREADY_EXISTS
          : ERROR_SUCCESS;
  return file;
}

bool ReadFile(HostFile* file, void* buffer, uint32_t count, uint32_t* transferred) {
  uint32_t done = 0;
  if (transferred) *transferred = 0;
  if (!file) return FileFail(ERROR_INVALID_HANDLE);
  if (Faulted(FileCall::Read)) return false;
  if (!(file->access & kGenericRead)) return FileFail(ERROR_ACCESS_DENIED);
  auto* out = static_cast<char*>(buffer);
  // The host may return fewer bytes than asked, so reading goes on until count is met or the file
  // ends. A failure midway still reports the bytes already placed in the buffer.
  while (done < count) {
    ssize_t n = ::read(file->fd, out + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (transferred) *transferred = done;
      return FileFail(ErrorFromErrno(errno, {}));
    }
    if (n == 0) break;  // end of file
    done += uint32_t(n);
  }
  if (transferred) *transferred = done;
  fileLastError = ERROR_SUCCESS;
  return true;
}

bool WriteFile(HostFile* file, const void* buffer, uint32_t count, uint32_t* transferred) {
  uint32_t done = 0;
  if (transferred) *transferred = 0;
  if (!file) return FileFail(ERROR_INVALID_HANDLE);
  if (Faulted(FileCall::Write)) return false;
  if (!(file->access & kGenericWrite)) return FileFail(ERROR_ACCESS_DENIED);
  const auto* in = static_cast<const char*>(buffer);
  // Short writes are continued where the host stopped: if 1000 of 4096 bytes are taken, the next
  // round offers 3096.
  while (done < count) {
    ssize_t n = ::write(file->fd, in + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (transferred) *transferred = done;
      return FileFail(ErrorFromErrno(errno, {}));
    }
    done += uint32_t(n);
  }
  if (transferred) *transferred = done;
  fileLastError = ERROR_SUCCESS;
  return true;
}

bool SetFilePointer(HostFile* file, int64_t offset, int origin, uint64_t* newPosition) {
  if (!file) return FileFail(ERROR_INVALID_HANDLE);
  if (Faulted(FileCall::Seek)) return false;
  int64_t base;
  switch (origin) {
    case 0:
      base = 0;
      break;
    case 1:
      base = ::lseek(file->fd, 0, SEEK_CUR);
      break;
    case 2: {
      struct stat st;
      base = ::fstat(file->fd, &st) == 0 ? int64_t(st.st_size) : -1;
      break;
    }
    default:
      return FileFail(ERROR_INVALID_PARAMETER);
  }
  if (base < 0) return FileFail(ErrorFromErrno(errno, {}));
  // The target is worked out before lseek so that a refusal leaves the position alone. With base
  // 100, offset -100 gives 0 and -101 is refused. The second test subtracts from INT64_MAX because
  // adding first could overflow; such a target gets the same code.
  if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset))
    return FileFail(ERROR_NEGATIVE_SEEK);
  int64_t target = base + offset;
  if (::lseek(file->fd, target, SEEK_SET) < 0) return FileFail(ErrorFromErrno(errno, {}));
  if (newPosition) *newPosition = uint64_t(target);
  fileLastError = ERROR_SUCCESS;
  return true;
}

bool GetFileSize(HostFile* file, uint64_t* size) {
  if (!file) return FileFail(ERROR_INVALID_HANDLE);
  struct stat st;
  if (::fstat(file->fd, &st) != 0) return FileFail(ErrorFromErrno(errno, {}));
  if (size) *size = uint64_t(st.st_size);
  fileLastError = ERROR_SUCCESS;
  return true;
}

bool CloseFile(HostFile* file) {
  if (!file) return FileFail(ERROR_INVALID_HANDLE);
  // An injected fault changes just the result: the entry, the descriptor and the memory are still
  // released, so the handle is gone after a failure too.
  bool injected = Faulted(FileCall::Close);
  uint32_t injectedError = fileLastError;
  {
    FileRegistry& r = R();
    std::lock_guard lock(r.mutex);
    auto it = r.opens.find({file->device, file->inode});
    if (it != r.opens.end()) {
      // The entry goes before the descriptor closes: once closed, a deleted file's inode number
      // may pass to a new file, which would then meet a stale entry.
      std::erase(it->second, file);
      if (it->second.empty()) r.opens.erase(it);
    }
  }
  int rc = ::close(file->fd);
  // Saved at once, because the delete below may change errno. An interrupted close counts as
  // success.
  int e = errno;
  delete file;
  if (injected) return FileFail(injectedError);
  if (rc != 0 && e != EINTR) return FileFail(ErrorFromErrno(e, {}));
  fileLastError = ERROR_SUCCESS;
  return true;
}

bool MoveFileReplace(const std::string& fromHostPath, const std::string& toHostPath) {
  if (Faulted(FileCall::Move)) return false;
  int fd = ::open(fromHostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FileFail(ErrorFromErrno(errno, fromHostPath));
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return FileFail(ERROR_ACCESS_DENIED);
  }
  // EINVAL and EROFS mean that the host cannot sync here, which does not stop the move.
  int synced = ::fsync(fd);
  int e = errno;
  ::close(fd);
  if (synced != 0 && e != EINVAL && e != EROFS) return FileFail(ErrorFromErrno(e, fromHostPath));
  if (::rename(fromHostPath.c_str(), toHostPath.c_str()) != 0)
    return FileFail(ErrorFromErrno(errno, toHostPath));
  // The new name itself reaches the disk with its folder.
  auto slash = toHostPath.find_last_of('/');
  // '/a/b.ini' gives '/a', '/b.ini' gives '/' and a bare name gives '.'.
  std::string folder = slash == std::string::npos ? "." : toHostPath.substr(0, slash ? slash : 1);
  // The rename has already happened, so failing to open or sync the folder is not reported.
  int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  fileLastError = ERROR_SUCCESS;
  return true;
}

bool DeleteFile(const std::string& hostPath) {
  if (Faulted(FileCall::Delete)) return false;
  struct stat st;
  // lstat looks at the name itself, so a link to a folder is removed as a link and not refused.
  if (::lstat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return FileFail(ERROR_ACCESS_DENIED);
  if (::unlink(hostPath.c_str()) != 0) return FileFail(ErrorFromErrno(errno, hostPath));
  fileLastError = ERROR_SUCCESS;
  return true;
}

bool ReadWholeHostFile(const std::string& hostPath, uint64_t limit, std::string& bytes,
                       std::string& error) {
  bytes.clear();
  const std::string name = QuoteValue(hostPath);
  struct stat st {};
  if (::stat(hostPath.c_str(), &st) != 0) {
    error = "cannot read " + name + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    error = name + (S_ISDIR(st.st_mode) ? " is a folder" : " is not a regular file");
    return false;
  }
  if (uint64_t(st.st_size) > limit) {
    error = name + " is larger than " + std::to_string(limit) + " bytes";
    return false;
  }
  // Non-blocking: a name swapped for a FIFO since the check does not wait for a writer.
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    error = "cannot read " + name + ": " + std::strerror(errno);
    return false;
  }
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (!ok) error = name + " is not a regular file";
  char buffer[65536];
  // The limit is enforced per block as well: with limit 100 and 90 bytes held, a block of 20 fails
  // and is not appended.
  while (ok) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = "cannot read " + name + ": " + std::strerror(errno);
      ok = false;
    } else if (got == 0) {
      break;
    } else if (bytes.size() + uint64_t(got) > limit) {
      // The file grew while it was read.
      error = name + " is larger than " + std::to_string(limit) + " bytes";
      ok = false;
    } else {
      bytes.append(buffer, size_t(got));
    }
  }
  ::close(fd);
  if (!ok) bytes.clear();
  return ok;
}

bool ResolveOutputTarget(const std::string& hostPath, OutputTarget& target, std::string& reason) {
  // The same bound on a chain of links as the host's own path lookup.
  constexpr int kMaxLinks = 40;
  std::string path = hostPath;
  struct stat info {};
  // Each round follows one link. Up to 40 are followed; a path that is still a link then fails. A
  // link to a missing name ends at that name, ready to be created.
  for (int links = 0;; ++links) {
    if (::lstat(path.c_str(), &info) != 0) {
      // A name that does not exist yet is created; any other trouble shows when it is opened.
      target = {path, false};
      return true;
    }
    if (!S_ISLNK(info.st_mode)) break;
    if (links == kMaxLinks) {
      reason = std::strerror(ELOOP);
      return false;
    }
    std::string next(4096, '\0');
    const ssize_t length = ::readlink(path.c_str(), next.data(), next.size());
    if (length < 0) {
      reason = std::strerror(errno);
      return false;
    }
    next.resize(size_t(length));
    // A relative link counts from the folder of the link: '/a/b/log' pointing to '../c' becomes
    // '/a/b/../c'.
    if (next.empty() || next[0] != '/') {
      const size_t slash = path.rfind('/');
      if (slash != std::string::npos) next = path.substr(0, slash + 1) + next;
    }
    path = next;
  }
  if (S_ISDIR(info.st_mode)) {
    reason = "it is a folder";
    return false;
  }
  // Anything but a regular file is written in place, since a rename would put a plain file there
  // instead.
  target = {path, !S_ISREG(info.st_mode)};
  return true;
}

bool ReplaceHostFile(const std::string& hostPath, const std::string& bytes, std::string& error) {
  OutputTarget target;
  std::string reason;
  if (!ResolveOutputTarget(hostPath, target, reason)) {
    error = "cannot write '" + hostPath + "': " + reason;
    fileLastError = ERROR_ACCESS_DENIED;
    return false;
  }
  // Named after the resolved target, so the rename stays within one folder and a link to the file
  // survives.
  const std::string temp = target.inPlace ? target.path : target.path + ".tmp~";
  // The first failure's codes: the platform's, and the host's own words when the host reported
  // it (an injected fault has only the code).
  uint32_t code = 0;
  int hostCode = 0;
  // Keeps the first failure, as later calls overwrite both codes. errno is zeroed before each step
  // so that an old value is not taken for that step's.
  const auto succeeded = [&code, &hostCode](bool ok) {
    if (!ok && code == 0) {
      code = fileLastError;
      hostCode = errno;
    }
    return ok;
  };
  errno = 0;
  HostFile* file =
      CreateFile(temp, kGenericWrite, 0,
                 target.inPlace ? FileCreation::OpenExisting : FileCreation::CreateAlways, false);
  bool ok = succeeded(file != nullptr);
  for (size_t at = 0; ok && at < bytes.size();) {
    // WriteFile takes a 32-bit count, so blocks are capped at 1 GiB: 2.5 GiB go out as 1, 1 and
    // 0.5.
    const uint32_t count = uint32_t(std::min<size_t>(bytes.size() - at, 1u << 30));
    uint32_t written = 0;
    errno = 0;
    ok = succeeded(WriteFile(file, bytes.data() + at, count, &written) && written == count);
    at += count;
  }
  if (file) {
    errno = 0;
    // CloseFile stands first in the expression so that it runs even after a failed write.
    ok = succeeded(CloseFile(file)) && ok;
  }
  if (ok && !target.inPlace) {
    errno = 0;
    ok = succeeded(MoveFileReplace(temp, target.path));
  }
  if (!ok) {
    // Never the device or FIFO itself: only our own temporary goes.
    if (!target.inPlace) ::unlink(temp.c_str());
    error = "cannot write '" + hostPath +
            "': " + (hostCode ? std::string(std::strerror(hostCode)) + " " : std::string()) +
            "(error " + std::to_string(code) + ")";
    // A successful close after a failed write has reset the thread's error, so the first code is
    // put back.
    fileLastError = code;
  }
  return ok;
}

uint32_t GetLastFileError() { return fileLastError; }

void InjectFileFault(FileCall call, int nth, uint32_t error) {
  std::lock_guard lock(R().mutex);
  // An nth below 1 is raised to 1, because Faulted lowers the count before it compares with zero.
  R().faults.push_back({call, nth < 1 ? 1 : nth, error});
}

void ClearFileFaults() {
  std::lock_guard lock(R().mutex);
  R().faults.clear();
}

}  // namespace platform
