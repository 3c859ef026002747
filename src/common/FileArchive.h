#pragma once
// What CFile asks of the archive channels while archive reading is on (CFile::EnableBigFile).
// The archive library installs its implementation with CFile::SetArchive; until then no channel
// exists, so archive lookups fail with their warning.
#include <cstdint>

class IFileArchive {
 public:
  virtual ~IFileArchive() = default;
  // The two channel roots, copied from data roots #0 and #1 when archive reading starts.
  virtual void SetChannelRoots(const char* root0, const char* root1) = 0;
  virtual bool ChannelExists(int32_t channel) = 0;
  // Creates the channel (opening the archive in its root); false when it cannot.
  virtual bool CreateChannel(int32_t channel) = 0;
  virtual void DeleteAllChannels() = 0;
  virtual bool Exist(int32_t channel, const char* name, bool isFolder) = 0;
  // Opens the entry, takes its size and closes it again.
  virtual bool EntrySize(int32_t channel, const char* name, uint32_t& size) = 0;
};
