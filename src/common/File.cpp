/*
 * Finds, opens, reads and writes files under an ordered list of data roots, where a root's index
 * is its channel number. Names are joined to a root and checked to stay inside it before the
 * platform layer sees them. The roots, the archive switch and the archive pointer are shared by
 * all CFile objects, and while the switch is on, existence and size questions go to the archive
 * unless forceDisk is set. Add the roots and set the archive before EnableBigFile, which passes
 * the roots on.
 */
#include "common/File.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/FileArchive.h"
#include "common/Log.h"
#include "common/Node.h"
#include "platform/ErrorCodes.h"
#include "platform/File.h"
#include "platform/NoCase.h"
#include "platform/Path.h"

namespace {

// Positions and sizes are 32-bit: the all-ones value is the failure mark.
constexpr uint64_t kMaxPosition = 0xFFFFFFFEu;

// The caller owns the copy and frees it with delete[], as the destructor and Open do with m_pName.
char* CopyName(const char* name) {
  size_t n = std::strlen(name) + 1;
  char* copy = new char[n];
  std::memcpy(copy, name, n);
  return copy;
}


}  // namespace

CFile::~CFile() {
  // The handle is closed directly, since Close asserts that a file is open.
  if (m_hFile) platform::CloseFile(m_hFile);
  m_hFile = nullptr;
  delete[] m_pName;
  m_pName = nullptr;
}

namespace {

// The data roots: string nodes, index = channel. Never destroyed, so files closed by static
// destructors (the trace file) never meet a dead list.
class CRootNode : public CNode {
 public:
  explicit CRootNode(const char* folder) : m_Folder(folder) {}
  CStrn m_Folder;
};

CNodeList& Roots() {
  static CNodeList* roots = new CNodeList;
  return *roots;
}

// Both are process-wide. The archive pointer is borrowed and never deleted here, and it may be
// null, so its users test it.
bool bigFile = false;
IFileArchive* archive = nullptr;

// root + name, when the name stays inside the root: ".." may not climb above the root's folder,
// and nothing may leave the drive. The platform's error otherwise.
uint32_t JoinInsideRoot(const CStrn& root, const char* name, CStrn& full) {
  full = root + name;
  platform::WinPath whole, base;
  if (uint32_t e = platform::ParsePath(full.GetBuffer(), whole)) return e;
  // Without a root there is no folder to stay inside, so any name that parses is accepted.
  if (root.IsEmpty()) return platform::ERROR_SUCCESS;
  if (platform::ParsePath(root.GetBuffer(), base)) return platform::ERROR_BAD_PATHNAME;
  // The length test also protects the loop below, which reads as many parts of the whole path as
  // the root has.
  if (whole.drive != base.drive || whole.parts.size() < base.parts.size())
    return platform::ERROR_BAD_PATHNAME;
  // With the root "C:\GAME\", the name "..\X" leads to "C:\X": its first part is X and not GAME,
  // so it is refused. Case does not matter.
  for (size_t i = 0; i < base.parts.size(); ++i)
    if (!platform::EqualNoCase(whole.parts[i], base.parts[i])) return platform::ERROR_BAD_PATHNAME;
  return platform::ERROR_SUCCESS;
}

void WarnOutsideRoots(const char* name) {
  Trace("** WARNING: CFile : nom \"%s\" hors des dossiers de donn\xE9" "es, refus\xE9...\n", name);
}

}  // namespace

void CFile::AddRoot(const char* folder) {
  VX_ASSERT(folder != nullptr);
  CRootNode* node = new CRootNode(folder);
  // Names are appended to the root as they are, so it must end with a backslash: "C:\GAME" is
  // stored as "C:\GAME\". An empty folder becomes "\".
  if (node->m_Folder.IsEmpty() ||
      node->m_Folder.GetAt(node->m_Folder.GetLength() - 1) != '\\')
    node->m_Folder += '\\';
  Roots().Insert(node);
}

int32_t CFile::GetRootCount() {
  int32_t count = Roots().GetCount();
  // At least 1, so loops over the channels still try channel 0 when no root was added. GetRoot
  // then gives an empty string and names are used as they stand.
  return count ? count : 1;
}

CStrn CFile::GetRoot(int32_t channel) {
  VX_ASSERT(channel >= 0 && channel < GetRootCount());
  if (channel < 0 || channel >= Roots().GetCount()) return CStrn();
  return static_cast<CRootNode*>(Roots().GetAt(channel))->m_Folder;
}

void CFile::ClearRoots() { Roots().DeleteAll(); }

CNodeList& CFile::GetRootList() { return Roots(); }

void CFile::SetArchive(IFileArchive* newArchive) { archive = newArchive; }

bool CFile::IsBigFileEnabled() { return bigFile; }

void CFile::EnableBigFile(bool on) {
  // Nothing happens when the state does not change, so roots added while the archives are on are
  // not passed on until they are switched off and on again.
  if (on == bigFile) return;
  if (bigFile && archive) archive->DeleteAllChannels();
  if (on && archive) {
    // The root strings are temporaries that end with this statement, so the receiver must not keep
    // the pointers. With a single root the second one is passed as an empty string.
    archive->SetChannelRoots(GetRoot(0), Roots().GetCount() > 1 ? GetRoot(1).GetBuffer() : "");
    for (int32_t channel = 0; channel < Roots().GetCount(); ++channel)
      if (!archive->ChannelExists(channel)) archive->CreateChannel(channel);
  }
  // Set last: creating a channel can throw when its archive does not open, and the switch then
  // stays off.
  bigFile = on;
}

bool CFile::Exist(const char* name, int32_t channel, bool forceDisk, bool isFolder) {
  VX_ASSERT(name != nullptr);
  VX_ASSERT(channel >= 0 && channel < GetRootCount());
  if (!name || channel < 0 || channel >= GetRootCount()) return false;
  CStrn wanted = name;
  // A folder's final backslash is dropped, except in a drive root such as "C:\".
  if (isFolder && wanted.GetLength() > 3 && wanted.GetAt(wanted.GetLength() - 1) == '\\')
    wanted.Truncate(wanted.GetLength() - 1);
  if (!bigFile || forceDisk) {
    CStrn full;
    // Any error from the join, a bad name or one outside the root, simply means that the file does
    // not exist.
    if (JoinInsideRoot(GetRoot(channel), wanted, full)) return false;
    platform::FindData found;
    // isFolder plays no part in the disk search. Open depends on this when it looks for the folder
    // of a new file through SelectChannel, which passes isFolder as false.
    return platform::FindFirstFile(full.GetBuffer(), found);
  }
  // A missing channel is created on first use. Creation can fail, for instance for a number that
  // has no archive, so the channel is looked up again below.
  if (archive && !archive->ChannelExists(channel)) archive->CreateChannel(channel);
  if (!archive || !archive->ChannelExists(channel)) {
    Trace("** WARNING: \xE9" "chec CBigFile::Exist(%u, \"%s\", %s) : canal #%u inexistant...\n",
          unsigned(channel), name, isFolder ? "true" : "false", unsigned(channel));
    return false;
  }
  return archive->Exist(channel, name, isFolder);
}

bool CFile::FileSize(const char* name, uint32_t& size, int32_t channel, bool forceDisk) {
  VX_ASSERT(name != nullptr);
  VX_ASSERT(channel >= 0 && channel < GetRootCount());
  if (!name || channel < 0 || channel >= GetRootCount()) return false;
  if (!bigFile || forceDisk) {
    CStrn full;
    // The size is written only on success, so callers must test the result before using it.
    if (JoinInsideRoot(GetRoot(channel), name, full)) return false;
    platform::FindData found;
    if (!platform::FindFirstFile(full.GetBuffer(), found)) return false;
    size = uint32_t(found.size);  // the low 32 bits
    return true;
  }
  if (archive && !archive->ChannelExists(channel)) archive->CreateChannel(channel);
  if (!archive || !archive->ChannelExists(channel)) return false;
  return archive->EntrySize(channel, name, size);
}

bool CFile::SelectChannel(const char* name, bool forceDisk) {
  if (!name || !*name) {
    m_nChannel = 0;
    return true;
  }
  // Channels are tried in order and the first match wins, so a file under root 0 hides one of the
  // same name under root 1. When nothing matches, m_nChannel keeps its former value.
  for (int32_t channel = 0; channel < GetRootCount(); ++channel) {
    if (Exist(name, channel, forceDisk, false)) {
      m_nChannel = channel;
      return true;
    }
  }
  return false;
}

bool CFile::OpenEntry(const char* name, uint32_t access, uint32_t share) {
  // Archive entries are read-only.
  VX_ASSERT(access == kAccessRead);
  VX_ASSERT(share >= kShareExclusive && share <= kShareReadWrite);
  if (access != kAccessRead || share < kShareExclusive || share > kShareReadWrite) return false;
  if (!SelectChannel(name, false)) {
    TraceCheck(name, false);
    return false;
  }
  // The entry itself is opened by the archive library, which is not there yet.
  TraceCheck(name, false);
  return false;
}

bool CFile::Open(const char* name, uint32_t flags, bool forceDisk) {
  VX_ASSERT(name != nullptr);
  if (!name) return false;
  // An object can be opened again. The earlier file and name are dropped before any check of the
  // flags, so a failed Open also leaves the object closed.
  if (IsOpen()) Close();
  delete[] m_pName;
  m_pName = nullptr;

  uint32_t access = flags & kAccessMask;
  uint32_t share = flags & kShareMask;
  if (bigFile && !forceDisk) return OpenEntry(name, access, share);
  VX_ASSERT(access != 3);
  VX_ASSERT(share >= kShareExclusive && share <= kShareReadWrite);
  if (access == 3 || share < kShareExclusive || share > kShareReadWrite) return false;

  unsigned hostAccess = access == kAccessRead    ? platform::kGenericRead
                        : access == kAccessWrite ? platform::kGenericWrite
                                                 : platform::kGenericRead | platform::kGenericWrite;
  unsigned hostShare = share == kShareRead        ? platform::kShareRead
                       : share == kShareWrite     ? platform::kShareWrite
                       : share == kShareReadWrite ? platform::kShareRead | platform::kShareWrite
                                                  : 0u;
  // kNoTruncate counts only together with kCreate. Without kCreate the file must already exist.
  platform::FileCreation creation = !(flags & kCreate)      ? platform::FileCreation::OpenExisting
                                    : (flags & kNoTruncate) ? platform::FileCreation::OpenAlways
                                                            : platform::FileCreation::CreateAlways;

  // A file to create is placed by its folder: the text before the last backslash (none, or a
  // backslash in first place, means channel 0).
  CStrn target = name;
  if (flags & kCreate) {
    const char* slash = std::strrchr(name, '\\');
    // For "SAVE\A.DAT" the backslash is at index 4, so the first 4 characters, "SAVE", are
    // searched for. For "A.DAT" the target is empty and SelectChannel picks channel 0.
    target = slash && slash != name ? CStrn(name, int32_t(slash - name)) : CStrn();
  }
  CStrn fullName;
  // Root 0 serves here to refuse a bad name before the search and to give a full path for the
  // error lookup below. The path that is really opened is joined again once the channel is known.
  uint32_t placed = JoinInsideRoot(GetRoot(0), name, fullName);
  if (placed == platform::ERROR_SUCCESS && !SelectChannel(target, true)) {
    platform::Resolved missing = platform::ResolveRead(fullName.GetBuffer());
    // The resolver's own error is preferred, as it can say more than "not found", which is used
    // when it reports none.
    placed = missing.error ? missing.error : platform::ERROR_FILE_NOT_FOUND;
  }
  if (placed == platform::ERROR_SUCCESS) placed = JoinInsideRoot(GetRoot(m_nChannel), name, fullName);
  if (placed != platform::ERROR_SUCCESS) {
    if (placed == platform::ERROR_BAD_PATHNAME) WarnOutsideRoots(name);
    m_nLastError = placed;
    TraceCheck(name, false);
    return false;
  }

  // Reads come from the overlay or the drive; anything that may write goes to the overlay, and
  // opening an existing file for update copies it there first.
  bool writes = access != kAccessRead || (flags & kCreate);
  // With CreateAlways the old contents are about to be discarded, so ResolveWrite is told not to
  // bring them over. The other modes need them.
  platform::Resolved where =
      writes ? platform::ResolveWrite(fullName.GetBuffer(),
                                      creation != platform::FileCreation::CreateAlways)
             : platform::ResolveRead(fullName.GetBuffer());
  // A folder cannot be opened as a file, and the error is the one Windows gives in that case.
  if (!where.error && where.isDirectory) where.error = platform::ERROR_ACCESS_DENIED;
  if (!where.error && writes) {
    // The read-only mark is tested here by the game's path, because the write goes to where.host,
    // which may be another file. Invalid attributes are no obstacle: a file about to be created
    // has none yet.
    uint32_t attributes = platform::GetFileAttributes(fullName.GetBuffer());
    if (attributes != platform::INVALID_FILE_ATTRIBUTES &&
        (attributes & platform::FILE_ATTRIBUTE_READONLY))
      where.error = platform::ERROR_ACCESS_DENIED;
  }
  if (where.error) {
    m_nLastError = where.error;
    TraceCheck(name, false);
    return false;
  }
  m_hFile = platform::CreateFile(where.host, hostAccess, hostShare, creation,
                                 !(flags & kNoInherit));
  if (!m_hFile) {
    // Fetched at once, before another platform call can replace it.
    m_nLastError = platform::GetLastFileError();
    TraceCheck(name, false);
    return false;
  }
  m_bOnDisk = true;
  // The name is kept as the caller gave it, while the trace shows the full path with its root.
  m_pName = CopyName(name);
  TraceCheck(fullName.GetBuffer(), true);
  return true;
}

bool CFile::Close() {
  VX_ASSERT(IsOpen());
  // The handle is taken out of the object before closing, so IsOpen cannot stay true after a
  // failed close and the destructor does not close it twice. m_pName remains until the next Open
  // or the destructor.
  platform::HostFile* file = m_hFile;
  m_hFile = nullptr;  // the host releases the handle even when it reports an error
  if (!platform::CloseFile(file)) {
    m_nLastError = platform::GetLastFileError();
    return false;
  }
  return true;
}

bool CFile::Read(void* buffer, uint32_t count) {
  VX_ASSERT(IsOpen());
  VX_ASSERT(buffer != nullptr);
  // A zero count succeeds without touching m_nBytesTransferred, which still holds the count of the
  // previous transfer.
  if (count == 0) return true;
  uint32_t done = 0;
  bool ok = platform::ReadFile(m_hFile, buffer, count, &done);
  m_nBytesTransferred = done;
  if (!ok) m_nLastError = platform::GetLastFileError();
  // At the end of the file the platform call may succeed with fewer bytes. The result is then
  // false while m_nLastError keeps its old value, and m_nBytesTransferred tells how much arrived.
  return ok && done == count;
}

bool CFile::ReadRest(void* buffer) {
  VX_ASSERT(IsOpen());
  VX_ASSERT(buffer != nullptr);
  uint32_t position = 0, length = 0;
  if (!GetPosition(position) || !GetLength(length)) return false;
  // At position 30 of 100 bytes, 70 are read, and the buffer must have room for them. At or beyond
  // the end the count is 0, which Read accepts as a success.
  return Read(buffer, length > position ? length - position : 0);
}

bool CFile::Write(const void* buffer, uint32_t count) {
  VX_ASSERT(IsOpen());
  VX_ASSERT(buffer != nullptr);
  if (count == 0) return true;
  uint32_t done = 0;
  bool ok = platform::WriteFile(m_hFile, buffer, count, &done);
  m_nBytesTransferred = done;
  if (!ok) m_nLastError = platform::GetLastFileError();
  return ok && done == count;
}

bool CFile::Printf(const char* format, ...) {
  VX_ASSERT(IsOpen());
  char buffer[1024];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (n < 0) return false;
  // vsnprintf returns the length the whole text would have had, so the length is measured in the
  // buffer instead. A text of 2000 characters is written as its first 1023.
  return Write(buffer, uint32_t(std::strlen(buffer)));
}

bool CFile::Seek(int32_t offset, int origin, uint32_t* newPosition) {
  VX_ASSERT(IsOpen());
  VX_ASSERT(origin >= 0 && origin <= 2);
  uint64_t position = 0;
  if (!platform::SetFilePointer(m_hFile, offset, origin, &position)) {
    m_nLastError = platform::GetLastFileError();
    return false;
  }
  // The platform works with 64-bit positions, but callers get 32 bits. 0xFFFFFFFE is the highest
  // accepted value, and newPosition is written only on success.
  if (position > kMaxPosition) {
    m_nLastError = platform::ERROR_INVALID_PARAMETER;
    return false;
  }
  if (newPosition) *newPosition = uint32_t(position);
  return true;
}

bool CFile::GetPosition(uint32_t& position) {
  VX_ASSERT(IsOpen());
  // Moving by 0 from the current place (origin 1) changes nothing and reports the position.
  return Seek(0, 1, &position);
}

bool CFile::GetLength(uint32_t& length) {
  VX_ASSERT(IsOpen());
  uint64_t position = 0, end = 0, back = 0;
  // The length is found by moving to the end, so the present position is noted first and restored
  // last. The order of the three calls matters, and a failure stops the chain at once.
  if (!platform::SetFilePointer(m_hFile, 0, 1, &position) ||
      !platform::SetFilePointer(m_hFile, 0, 2, &end) ||
      !platform::SetFilePointer(m_hFile, int64_t(position), 0, &back)) {
    m_nLastError = platform::GetLastFileError();
    return false;
  }
  VX_ASSERT(back == position);
  if (end > kMaxPosition) {
    m_nLastError = platform::ERROR_INVALID_PARAMETER;
    return false;
  }
  length = uint32_t(end);
  return true;
}
