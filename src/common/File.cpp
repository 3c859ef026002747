#include "common/File.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "common/Log.h"
#include "platform/CodePage.h"
#include "platform/ErrorCodes.h"
#include "platform/File.h"

namespace {

// Positions and sizes are 32-bit: the all-ones value is the failure mark.
constexpr uint64_t kMaxPosition = 0xFFFFFFFEu;

char* CopyName(const char* name) {
  size_t n = std::strlen(name) + 1;
  char* copy = new char[n];
  std::memcpy(copy, name, n);
  return copy;
}

// The host path of a full data name. Names are Windows-1252; host paths are UTF-8.
std::string HostPathOf(const CStrn& fullName) {
  return platform::Cp1252ToUtf8(fullName.GetBuffer());
}

}  // namespace

CFile::~CFile() {
  if (m_hFile) platform::CloseFile(m_hFile);
  m_hFile = nullptr;
  delete[] m_pName;
  m_pName = nullptr;
}

bool CFile::SelectDiskRoot(const char* name, uint32_t /*flags*/, CStrn& fullName) {
  // Names are opened as given until data roots are registered.
  m_nChannel = 0;
  fullName = name;
  return true;
}

bool CFile::Open(const char* name, uint32_t flags, bool forceDisk) {
  (void)forceDisk;  // archive entries are never opened while no archive is switched on
  VX_ASSERT(name != nullptr);
  if (IsOpen()) Close();
  delete[] m_pName;
  m_pName = nullptr;

  uint32_t access = flags & kAccessMask;
  uint32_t share = flags & kShareMask;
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
  platform::FileCreation creation = !(flags & kCreate)      ? platform::FileCreation::OpenExisting
                                    : (flags & kNoTruncate) ? platform::FileCreation::OpenAlways
                                                            : platform::FileCreation::CreateAlways;

  CStrn fullName;
  if (!SelectDiskRoot(name, flags, fullName)) {
    TraceCheck(name, false);
    return false;
  }
  m_hFile = platform::CreateFile(HostPathOf(fullName), hostAccess, hostShare, creation,
                                 !(flags & kNoInherit));
  if (!m_hFile) {
    m_nLastError = platform::GetLastFileError();
    TraceCheck(name, false);
    return false;
  }
  m_bOnDisk = true;
  m_pName = CopyName(name);
  TraceCheck(fullName.GetBuffer(), true);
  return true;
}

bool CFile::Close() {
  VX_ASSERT(IsOpen());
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
  if (count == 0) return true;
  uint32_t done = 0;
  bool ok = platform::ReadFile(m_hFile, buffer, count, &done);
  m_nBytesTransferred = done;
  if (!ok) m_nLastError = platform::GetLastFileError();
  return ok && done == count;
}

bool CFile::ReadRest(void* buffer) {
  VX_ASSERT(IsOpen());
  VX_ASSERT(buffer != nullptr);
  uint32_t position = 0, length = 0;
  if (!GetPosition(position) || !GetLength(length)) return false;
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
  if (position > kMaxPosition) {
    m_nLastError = platform::ERROR_INVALID_PARAMETER;
    return false;
  }
  if (newPosition) *newPosition = uint32_t(position);
  return true;
}

bool CFile::GetPosition(uint32_t& position) {
  VX_ASSERT(IsOpen());
  return Seek(0, 1, &position);
}

bool CFile::GetLength(uint32_t& length) {
  VX_ASSERT(IsOpen());
  uint64_t position = 0, end = 0, back = 0;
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
