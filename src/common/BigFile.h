#pragma once
// The archive channels: channel #n is the archive of data root #n ("ZEB_DD.BF" for the hard-disk
// installation, "ZEB_CD.BF" for the data disc). CBigFile's static operations find a channel by
// number and forward to it, tracing a warning when the channel does not exist.
#include <cstdint>
#include <istream>
#include <memory>

#include "common/Node.h"
#include "common/Strn.h"

class BigFileArchive;
class IFileArchive;

class CBigFile {
 public:
  class CChannel : public CNode {
   public:
    // Opens the archive; throws std::domain_error when it cannot.
    CChannel(const char* path, uint32_t channel);
    ~CChannel() override;

    // A new entry handle (binary mode), or null.
    int* Open(const char* path);
    void Close(int* handle);                               // closes the entry and frees the handle
    bool Read(int* handle, void* buffer, uint32_t count);  // true only for exactly count bytes
    // From the end (origin 2), the offset counts back towards the start.
    bool Seek(int* handle, int32_t offset, int origin);
    uint32_t Tell(int* handle);
    uint32_t Size(int* handle);
    bool Exist(const char* path, bool isFolder);
    // A new input stream over this archive, no entry open yet; the caller opens one through
    // its CBigFileStreamBuf and deletes the stream.
    std::istream* IStream();

    BigFileArchive* GetArchive() const { return m_pArchive.get(); }

   private:
    std::unique_ptr<BigFileArchive> m_pArchive;
  };

  static bool Exist(uint32_t channel, const char* path, bool isFolder);
  static int* Open(uint32_t channel, const char* path);
  static void Close(uint32_t channel, int* handle);
  static bool Read(uint32_t channel, int* handle, void* buffer, uint32_t count);
  static bool Seek(uint32_t channel, int* handle, int32_t offset, int origin);
  static uint32_t Tell(uint32_t channel, int* handle);
  static uint32_t Size(uint32_t channel, int* handle);
  static std::istream* IStream(uint32_t channel);

  static CChannel* FindChannel(uint32_t channel);
  // Creates channel #n from its root and archive name and appends it to the list (it may throw
  // std::domain_error); null for a number that has no archive.
  static CChannel* CreateChannel(uint32_t channel);
  static void DeleteChannels();
  // The channel list. It is never destroyed, so files closed late in the process's end never
  // meet a dead list; shutdown deletes the channels.
  static CNodeList& GetChannels();
  // What CFile asks of the channels (FileArchive.h), answered by the operations above.
  static IFileArchive& GetFileArchive();

  static constexpr uint32_t CHANNEL_COUNT = 2;
  static CStrn Roots[CHANNEL_COUNT];
  static const char ArchiveNames[CHANNEL_COUNT][12];
};
