/*
 * Sends multimedia file operations to input procedures found by FOURCC. Opening a name settles on
 * one procedure and stores its pointer in a heap-allocated handle; reads, seeks and the close then
 * reach it as messages carrying that handle's MmioInfo. The registry is shared under a mutex,
 * while a handle has no lock of its own. A handle lives from a successful open until its close,
 * which frees it.
 */
#include "platform/audio/Mmio.h"

#include <cctype>
#include <map>
#include <mutex>
#include <string>

#include "platform/File.h"
#include "platform/Path.h"
#include "platform/audio/AudioFaults.h"

namespace platform {

struct MmioFile {
  MmioInfo info;
};

namespace {

struct MmioRegistry {
  std::mutex lock;
  std::map<uint32_t, MmioProc> procs;
};
// The registry is never deleted, so calls made while static objects are being destroyed at exit
// still find a live mutex and map.
MmioRegistry& Procs() {
  static MmioRegistry* registry = new MmioRegistry;
  return *registry;
}

constexpr uint32_t kDosFourCC = MmioFourCC('D', 'O', 'S', ' ');

// The built-in procedure: game files through the path resolver, read only.
intptr_t DosProc(MmioInfo* info, uint32_t message, intptr_t param1, intptr_t param2) {
  // Null during MMIOM_OPEN, since mmioOpen passes zeroed words; the other messages rely on the
  // open having filled it.
  HostFile* file = reinterpret_cast<HostFile*>(info->adwInfo[0]);
  switch (message) {
    case MMIOM_OPEN: {
      Resolved where = ResolveRead(reinterpret_cast<const char*>(param1));
      if (where.error || where.isDirectory) return MMIOERR_FILENOTFOUND;
      HostFile* opened =
          CreateFile(where.host, kGenericRead, kShareRead, FileCreation::OpenExisting, false);
      if (!opened) return MMIOERR_CANNOTOPEN;
      info->adwInfo[0] = reinterpret_cast<uintptr_t>(opened);
      info->lDiskOffset = 0;
      return 0;
    }
    case MMIOM_READ: {
      uint32_t got = 0;
      // The sign is tested before the cast, which would turn -1 into a request for 4294967295
      // bytes.
      if (param2 < 0 || !ReadFile(file, reinterpret_cast<void*>(param1), uint32_t(param2), &got))
        return -1;
      info->lDiskOffset += int32_t(got);
      return intptr_t(got);
    }
    case MMIOM_SEEK: {
      uint64_t position = 0;
      if (param2 < 0 || param2 > 2 || !SetFilePointer(file, param1, int(param2), &position) ||
          position > 0x7FFFFFFF)
        return -1;
      info->lDiskOffset = int32_t(position);
      return intptr_t(position);
    }
    case MMIOM_CLOSE:
      CloseFile(file);
      info->adwInfo[0] = 0;
      return 0;
    default:
      return -1;
  }
}

// The FOURCC named by the extension of the last element ("theme.VBFM+apc"), or 0.
uint32_t RoutedFourCC(const std::string& name) {
  // A dot before the last separator belongs to a directory and is ignored. In "theme.VBFM+apc" the
  // dot is at 5 and the plus at 10, giving VBFM; "a.VBFM+b.c" gives 0 because only the last dot
  // counts.
  size_t slash = name.find_last_of("\\/:");
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return 0;
  if (name.size() < dot + 6 || name[dot + 5] != '+') return 0;
  return MmioFourCC(name[dot + 1], name[dot + 2], name[dot + 3], name[dot + 4]);
}

// The lock is dropped on return, so a procedure called by mmioOpen can itself install or remove
// procedures without deadlock.
MmioProc Find(uint32_t fourcc) {
  if (fourcc == kDosFourCC) return DosProc;
  MmioRegistry& r = Procs();
  std::lock_guard<std::mutex> guard(r.lock);
  auto it = r.procs.find(fourcc);
  return it == r.procs.end() ? nullptr : it->second;
}

}  // namespace

MmioProc mmioInstallIOProc(uint32_t fourcc, MmioProc proc, uint32_t flags) {
  if (AudioFault(AudioCall::MmioInstallIOProc)) return nullptr;
  MmioRegistry& r = Procs();
  std::lock_guard<std::mutex> guard(r.lock);
  if (flags & MMIO_INSTALLPROC) {
    if (!proc) return nullptr;
    r.procs[fourcc] = proc;
    return proc;
  }
  auto it = r.procs.find(fourcc);
  if (it == r.procs.end()) return nullptr;
  MmioProc found = it->second;
  if (flags & MMIO_REMOVEPROC) {
    // A null proc removes whatever is installed under the code; otherwise it must match. Handles
    // already open keep their own pointer and go on calling the removed procedure.
    if (proc && proc != found) return nullptr;
    r.procs.erase(it);
  }
  return found;
}

HMMIO mmioOpen(const char* name, MmioInfo* info, uint32_t) {
  if (!name) {
    if (info) info->wErrorRet = MMIOERR_FILENOTFOUND;
    return nullptr;
  }
  MmioInfo local;
  if (info) {
    local.fccIOProc = info->fccIOProc;
    local.pIOProc = info->pIOProc;
  }
  MmioProc proc = local.pIOProc;
  // Precedence is pIOProc, fccIOProc, the extension, then DosProc. A code with no procedure fails
  // the open instead of falling back to DosProc.
  if (!proc) {
    uint32_t fourcc = local.fccIOProc ? local.fccIOProc : RoutedFourCC(name);
    proc = fourcc ? Find(fourcc) : DosProc;
    local.fccIOProc = fourcc ? fourcc : kDosFourCC;
  }
  if (!proc) {
    if (info) info->wErrorRet = MMIOERR_INVALIDFILE;
    return nullptr;
  }
  auto* file = new MmioFile;
  file->info = local;
  file->info.pIOProc = proc;
  intptr_t result = proc(&file->info, MMIOM_OPEN, reinterpret_cast<intptr_t>(name), 0);
  // No MMIOM_CLOSE follows a failed open, so the procedure must release whatever it acquired
  // before returning an error.
  if (result != 0) {
    if (info) info->wErrorRet = uint32_t(result);
    delete file;
    return nullptr;
  }
  // The caller gets a snapshot: later reads and seeks update lDiskOffset in the handle only.
  if (info) *info = file->info;
  return file;
}

int32_t mmioRead(HMMIO file, void* buffer, int32_t bytes) {
  if (!file || !buffer || bytes < 0) return -1;
  return int32_t(
      file->info.pIOProc(&file->info, MMIOM_READ, reinterpret_cast<intptr_t>(buffer), bytes));
}

int32_t mmioSeek(HMMIO file, int32_t offset, int origin) {
  if (!file) return -1;
  return int32_t(file->info.pIOProc(&file->info, MMIOM_SEEK, offset, origin));
}

uint32_t mmioClose(HMMIO file, uint32_t) {
  if (!file) return MMIOERR_INVALIDFILE;
  intptr_t result = file->info.pIOProc(&file->info, MMIOM_CLOSE, 0, 0);
  // The handle is freed even when the procedure reports an error, so a failed close can't be
  // retried.
  delete file;
  return uint32_t(result);
}

}  // namespace platform
