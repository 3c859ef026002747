// The mmio input procedure that reads files out of the archives ("theme.VBFM+apc" is theme.apc).
#include <atomic>
#include <string>

#include "common/bigfile/BigFileArchive.h"
#include "sound/SoundInternal.h"
#include "sound/SoundManager.h"

using namespace platform;
using sound_detail::ClearError;
using sound_detail::Fail;

namespace {
// Consulted only when a file is opened; an open file keeps its own archive pointer, so a later
// SetArchive does not redirect it.
std::atomic<BigFileArchive*> g_archive{nullptr};

// Drops the ".VBFM+" that begins the extension of the last path element.
std::string RealName(const std::string& name) {
  size_t element = name.find_last_of("\\/:");
  size_t dot = name.rfind('.');
  // A dot before the last separator belongs to a folder, as in "music.d/theme"; such a name has no
  // extension and is returned unchanged.
  if (dot == std::string::npos || (element != std::string::npos && dot < element)) return name;
  // Six is the length of ".VBFM+", counted and not compared. The minimum keeps the second substr
  // within the string when the extension is shorter: "a.b" becomes "a.".
  size_t drop = std::min<size_t>(6, name.size() - dot);
  return name.substr(0, dot) + "." + name.substr(dot + drop);
}
}  // namespace

void SoundManager::SetArchive(BigFileArchive* archive) { g_archive = archive; }
BigFileArchive* SoundManager::Archive() { return g_archive; }

int SoundManager::InstallArchiveProc() {
  ClearError();
  if (!mmioInstallIOProc(VBFM_FOURCC, ArchiveMmioProc, MMIO_INSTALLPROC))
    return Fail(SND_ERR_ARCHIVE_PROC, 1);
  return 1;
}

int SoundManager::RemoveArchiveProc() {
  ClearError();
  if (!mmioInstallIOProc(VBFM_FOURCC, nullptr, MMIO_REMOVEPROC))
    return Fail(SND_ERR_ARCHIVE_PROC, 0);
  return 1;
}

// Opening stores the file handle in adwInfo[0] and its archive in adwInfo[1]; every later message
// finds its file through these two.
intptr_t ArchiveMmioProc(MmioInfo* info, uint32_t message, intptr_t param1, intptr_t param2) {
  auto* archive = reinterpret_cast<BigFileArchive*>(info->adwInfo[1]);
  int handle = int(info->adwInfo[0]);
  switch (message) {
    case MMIOM_OPEN: {
      BigFileArchive* source = g_archive;
      const char* name = reinterpret_cast<const char*>(param1);
      int opened = 0;
      if (!source || !name) return MMIOERR_CANNOTOPEN;
      std::string path = RealName(name);
      if (!source->OpenFile(path.c_str(), &opened, BIGFILE_BINARY)) return MMIOERR_CANNOTOPEN;
      // lDiskOffset is refreshed from the archive's own position here and after each read and
      // seek, so it follows where the file really stands.
      info->lDiskOffset = int32_t(source->TellFile(opened));
      info->adwInfo[0] = uintptr_t(opened);
      info->adwInfo[1] = reinterpret_cast<uintptr_t>(source);
      return 0;
    }
    case MMIOM_READ: {
      uint32_t got = 0;
      // A negative length is refused before the cast, which would turn -1 into a request for
      // 4294967295 bytes.
      if (!archive || param2 < 0 ||
          !archive->ReadFile(handle, reinterpret_cast<void*>(param1), uint32_t(param2), &got))
        return -1;
      info->lDiskOffset = int32_t(archive->TellFile(handle));
      return intptr_t(got);
    }
    case MMIOM_SEEK: {
      // param1 is the distance and param2 the origin: 0 from the start, 1 from the current
      // position, 2 from the end.
      if (param2 != 0 && param2 != 1 && param2 != 2) return -1;
      if (!archive || !archive->SeekFile(handle, int32_t(param1), int(param2))) return -1;
      info->lDiskOffset = int32_t(archive->TellFile(handle));
      return info->lDiskOffset;
    }
    case MMIOM_CLOSE:
      if (archive) {
        info->lDiskOffset = int32_t(archive->TellFile(handle));
        archive->CloseFile(handle);
      }
      return 0;
    default:
      return -1;  // the procedure only reads
  }
}
