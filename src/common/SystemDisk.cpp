// Folders, file searches and copies, drives and volume labels.
#include <cstring>
#include <string>
#include <vector>

#include "common/Log.h"
#include "common/Node.h"
#include "common/System.h"
#include "platform/Clock.h"
#include "platform/Drives.h"
#include "platform/Errors.h"
#include "platform/NoCase.h"
#include "platform/Path.h"

using namespace platform;

namespace {

// Copies a text that must fit with its zero; false (and the empty text) when it does not.
bool CopyWhole(char* buffer, uint32_t size, const std::string& text) {
  // Without room for even the zero, the buffer is left untouched.
  if (size == 0) return false;
  // "ABC" needs 4 bytes: a size of 4 takes it, a size of 3 gives the empty text rather than "AB".
  if (text.size() + 1 > size) {
    buffer[0] = 0;
    return false;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

// The one-character string makes + join texts; a bare char plus a literal would be pointer
// arithmetic.
std::string RootOf(const Drive& drive) { return std::string(1, drive.letter) + ":\\"; }

// The drive named by the first three characters of a path ("D:\").
DriveType TypeOfPathDrive(const char* path) {
  // strncpy adds no zero when it copies all 3 characters, so the zeroed fourth byte ends the text.
  char root[4] = {};
  std::strncpy(root, path, 3);
  return GetDriveType(root);
}

}  // namespace

bool CreateDir(const char* path) {
  VX_ASSERT(path);
  return platform::CreateDirectory(path);
}

bool IsDirectory(const char* path) {
  VX_ASSERT(path);
  FindData data;
  return FindFirstFile(path, data) && data.IsDirectory();
}

bool ListFiles(const char* pattern, bool filesOnly, CNodeList* list) {
  VX_ASSERT(pattern && list);
  std::vector<FindData> found;
  // With filesOnly, a pattern that matches only folders still gives true, although nothing is
  // inserted.
  if (!FindFiles(pattern, found)) return false;
  for (const FindData& f : found) {
    if (f.name == "." || f.name == "..") continue;
    if (filesOnly && f.IsDirectory()) continue;
    list->Insert(new CNode(f.name.c_str(), 0, 0));
  }
  return true;
}

bool FindCdDrive(char* root) {
  VX_ASSERT(root);
  // Emptied before the search, so a failed search leaves the empty text.
  root[0] = 0;
  for (const Drive& drive : ListDrives()) {
    if (drive.type == DriveType::CdRom) {
      std::strcpy(root, RootOf(drive).c_str());
      return true;
    }
  }
  return false;
}

// root is written only on a match, so the caller must check the result before reading it.
bool FindDriveByVolume(const char* label, char* root, bool cdRomOnly) {
  VX_ASSERT(label && root);
  // An empty drive on the way must not stop the search with a box.
  uint32_t mode = SetErrorMode(SEM_FAILCRITICALERRORS);
  bool found = false;
  for (const Drive& drive : ListDrives()) {
    if (cdRomOnly && drive.type != DriveType::CdRom) continue;
    std::string volume;
    // A drive whose volume information cannot be read is passed over; labels are compared without
    // regard to case.
    if (GetVolumeInformation(RootOf(drive).c_str(), volume) && EqualNoCase(volume, label)) {
      std::strcpy(root, RootOf(drive).c_str());
      found = true;
      // Leaves only the loop, because the error mode must still be restored below.
      break;
    }
  }
  SetErrorMode(mode);
  return found;
}

bool IsCdDrive(const char* path) {
  VX_ASSERT(path);
  return TypeOfPathDrive(path) == DriveType::CdRom;
}

bool IsRemovableDrive(const char* path) {
  VX_ASSERT(path);
  return TypeOfPathDrive(path) == DriveType::Removable;
}

bool GetVolumeName(const char* root, char* buffer, uint32_t size) {
  VX_ASSERT(root && buffer);
  uint32_t mode = SetErrorMode(SEM_FAILCRITICALERRORS);
  std::string label;
  bool ok = GetVolumeInformation(root, label);
  // Restored before the result is tested, so both outcomes leave the caller's error mode as it
  // was.
  SetErrorMode(mode);
  if (!ok) {
    if (size) buffer[0] = 0;
    return false;
  }
  return CopyWhole(buffer, size, label);
}

bool GetFullDirectory(const char* file, char* buffer, uint32_t size) {
  VX_ASSERT(file && buffer);
  std::string full;
  if (!GetFullPathName(file, full)) {
    if (size) buffer[0] = 0;
    return false;
  }
  // The + 1 keeps the backslash: in "C:\data\a.txt" the last one is at 7, so 8 characters remain,
  // "C:\data\". Without a backslash, npos + 1 wraps to 0 and gives the empty text.
  return CopyWhole(buffer, size, full.substr(0, full.rfind('\\') + 1));
}

bool CopyFileNormal(const char* source, const char* destination) {
  VX_ASSERT(source && destination);
  // As in Win32, false allows an existing destination to be overwritten. The attributes are reset
  // only after a successful copy, since a copy takes over the source's, such as read-only. If the
  // reset fails the result is false, though the copied file exists.
  return CopyFile(source, destination, false) &&
         SetFileAttributes(destination, FILE_ATTRIBUTE_NORMAL);
}

// The qualifier is needed: under the using directive the bare name would also find this function.
void SleepMs(uint32_t milliseconds) { platform::SleepMs(milliseconds); }
