#pragma once
// CFile: the one file class of the program. Names are data names; where the bytes come from is
// decided when the file is opened. Every open, good or bad, writes its TraceCheck line.
//
// Disk files are looked for under the data roots (root #n is the folder of channel #n: 0 the
// installation, 1 the data disc), first root first; names are the game's Windows paths, resolved
// by the platform (case-insensitive, overlay for writes). Until start-up registers roots, names
// are taken as they are, from the game's current folder, as channel 0. A name that would climb
// out of its root with ".." is refused with a warning in the trace.
// Archive entries come from the archive library through IFileArchive (FileArchive.h), while
// archive reading is on; entries are not opened here yet.
#include <cstdint>

#include "common/Strn.h"

class CNodeList;
class IFileArchive;

namespace platform {
struct HostFile;
}

class CFile {
 public:
  // The open flag word.
  static constexpr uint32_t kAccessRead = 0x0;
  static constexpr uint32_t kAccessWrite = 0x1;
  static constexpr uint32_t kAccessReadWrite = 0x2;
  static constexpr uint32_t kAccessMask = 0x3;  // 3 is refused
  static constexpr uint32_t kShareExclusive = 0x10;
  static constexpr uint32_t kShareRead = 0x20;       // others may read (deny write)
  static constexpr uint32_t kShareWrite = 0x30;      // others may write (deny read)
  static constexpr uint32_t kShareReadWrite = 0x40;  // others may read and write
  static constexpr uint32_t kShareMask = 0x70;
  static constexpr uint32_t kNoInherit = 0x80;
  static constexpr uint32_t kCreate = 0x1000;      // create or truncate...
  static constexpr uint32_t kNoTruncate = 0x2000;  // ...or, with this, open or create

  constexpr CFile() = default;
  virtual ~CFile();  // closes the file when open
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // Closes whatever was open first. False (and the thread's error in GetLastError) on failure.
  bool Open(const char* name, uint32_t flags, bool forceDisk = false);
  bool Close();  // false when the host reported an error on closing (the file is closed anyway)
  bool Read(void* buffer, uint32_t count);  // true only when exactly count bytes came
  bool ReadRest(void* buffer);              // from the position to the end
  bool Write(const void* buffer, uint32_t count);
  // Formats into 1024 bytes (longer texts are cut at 1023) and writes the characters.
  bool Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // origin 0 begin, 1 current, 2 end (end + offset).
  bool Seek(int32_t offset, int origin, uint32_t* newPosition = nullptr);
  bool GetPosition(uint32_t& position);
  bool GetLength(uint32_t& length);  // leaves the position where it was

  // Sets the file's channel to the first channel that holds the name (an empty name: channel 0).
  bool SelectChannel(const char* name, bool forceDisk);

  // Whether a name exists in a channel; a folder name may end with a backslash.
  static bool Exist(const char* name, int32_t channel, bool forceDisk = false, bool isFolder = false);
  static bool FileSize(const char* name, uint32_t& size, int32_t channel, bool forceDisk = false);

  // The data roots, by channel. Folders are Windows paths; AddRoot adds a missing final backslash.
  static void AddRoot(const char* folder);
  static CStrn GetRoot(int32_t channel);
  static void ClearRoots();
  // The number of channels: the registered roots, or 1 (the current folder) while there are none.
  static int32_t GetRootCount();
  static CNodeList& GetRootList();

  // Archive reading on or off; see FileArchive.h.
  static void EnableBigFile(bool on);
  static bool IsBigFileEnabled();
  static void SetArchive(IFileArchive* archive);  // not owned; null removes it

  bool IsOpen() const { return m_hFile != nullptr; }
  const char* GetName() const { return m_pName; }  // name of the last successful Open, or null
  uint32_t GetLastError() const { return m_nLastError; }
  uint32_t GetBytesTransferred() const { return m_nBytesTransferred; }
  int32_t GetChannel() const { return m_nChannel; }
  bool IsOnDisk() const { return m_bOnDisk; }

 private:
  bool OpenEntry(const char* name, uint32_t access, uint32_t share);

  platform::HostFile* m_hFile = nullptr;
  char* m_pName = nullptr;
  uint32_t m_nLastError = 0;
  uint32_t m_nBytesTransferred = 0;
  int32_t m_nChannel = 0;
  bool m_bOnDisk = false;
};
