#pragma once
// What CFile asks of the archive channels while archive reading is on (CFile::EnableBigFile).
// The archive channels (CBigFile) answer by default; CFile::SetArchive puts another answer in
// place (null: no archive at all, so every archive lookup fails with its warning).
#include <cstdint>

class IFileArchive {
 public:
  virtual ~IFileArchive() = default;
  // The two channel roots, copied from data roots #0 and #1 when archive reading starts.
  virtual void SetChannelRoots(const char* root0, const char* root1) = 0;
  virtual bool ChannelExists(int32_t channel) = 0;
  // Creates the channel (opening the archive in its root); false for a channel that has no
  // archive name. An archive that cannot be opened throws std::domain_error.
  virtual bool CreateChannel(int32_t channel) = 0;
  virtual void DeleteAllChannels() = 0;
  virtual bool Exist(int32_t channel, const char* name, bool isFolder) = 0;
  // Opens the entry, takes its size and closes it again.
  virtual bool EntrySize(int32_t channel, const char* name, uint32_t& size) = 0;

  // Entries of a channel, opened read-only in binary mode; null when there is no such entry.
  // The handle is given back to every operation and freed by CloseEntry.
  virtual int* OpenEntry(int32_t channel, const char* name) = 0;
  virtual void CloseEntry(int32_t channel, int* entry) = 0;
  // True only when exactly count bytes were read.
  virtual bool ReadEntry(int32_t channel, int* entry, void* buffer, uint32_t count) = 0;
  // From the end (origin 2) the offset counts back towards the start; a target outside the
  // entry is refused.
  virtual bool SeekEntry(int32_t channel, int* entry, int32_t offset, int origin) = 0;
  virtual uint32_t TellEntry(int32_t channel, int* entry) = 0;
  virtual uint32_t SizeOfEntry(int32_t channel, int* entry) = 0;
};
