/*
 * Gives access to the entries of the data archives through numbered channels. CFile comes in
 * through CChannelArchive, whose signed channel numbers are passed on to CBigFile's static
 * operations; these look the channel up in one shared list and forward to its BigFileArchive. The
 * roots must be set before a channel is created, since its path is built from them. An entry
 * handle is a heap-allocated int that belongs to the caller until Close, which must be given the
 * same channel number.
 */
#include "common/BigFile.h"

#include <stdexcept>
#include <string>

#include "common/BigFileStreamBuf.h"
#include "common/FileArchive.h"
#include "common/Log.h"
#include "common/bigfile/BigFileArchive.h"
#include "platform/Path.h"

// Read only when a channel is created: changing a root later does not move a channel that is
// already open.
CStrn CBigFile::Roots[CBigFile::CHANNEL_COUNT];
// Each name takes 9 characters and its terminator, within the 12 bytes of a row.
const char CBigFile::ArchiveNames[CBigFile::CHANNEL_COUNT][12] = {"ZEB_DD.BF", "ZEB_CD.BF"};

namespace {

constexpr int kChannelHandles = 256;

// The host file behind a channel's archive path (the game's Windows path); empty when the path
// does not lead to a file, so that the archive's open fails.
std::string HostPath(const char* path) {
  // The condition groups as (error or directory), so both cases give the empty string.
  platform::Resolved where = platform::ResolveRead(path);
  return where.error || where.isDirectory ? std::string() : where.host;
}

class CChannelArchive : public IFileArchive {
 public:
  void SetChannelRoots(const char* root0, const char* root1) override {
    CBigFile::Roots[0] = root0;
    CBigFile::Roots[1] = root1;
  }
  bool ChannelExists(int32_t channel) override {
    // A negative number is refused before the cast, which would turn -1 into 4294967295.
    return channel >= 0 && CBigFile::FindChannel(uint32_t(channel));
  }
  bool CreateChannel(int32_t channel) override {
    return channel >= 0 && CBigFile::CreateChannel(uint32_t(channel));
  }
  void DeleteAllChannels() override { CBigFile::DeleteChannels(); }
  bool Exist(int32_t channel, const char* name, bool isFolder) override {
    return CBigFile::Exist(uint32_t(channel), name, isFolder);
  }
  bool EntrySize(int32_t channel, const char* name, uint32_t& size) override {
    // The size is read through a handle opened just for this call and closed again before
    // returning. When the entry cannot be opened, size is left untouched.
    int* entry = CBigFile::Open(uint32_t(channel), name);
    if (!entry) return false;
    size = CBigFile::Size(uint32_t(channel), entry);
    CBigFile::Close(uint32_t(channel), entry);
    return true;
  }
  int* OpenEntry(int32_t channel, const char* name) override {
    return CBigFile::Open(uint32_t(channel), name);
  }
  void CloseEntry(int32_t channel, int* entry) override {
    CBigFile::Close(uint32_t(channel), entry);
  }
  bool ReadEntry(int32_t channel, int* entry, void* buffer, uint32_t count) override {
    return CBigFile::Read(uint32_t(channel), entry, buffer, count);
  }
  bool SeekEntry(int32_t channel, int* entry, int32_t offset, int origin) override {
    return CBigFile::Seek(uint32_t(channel), entry, offset, origin);
  }
  uint32_t TellEntry(int32_t channel, int* entry) override {
    return CBigFile::Tell(uint32_t(channel), entry);
  }
  uint32_t SizeOfEntry(int32_t channel, int* entry) override {
    return CBigFile::Size(uint32_t(channel), entry);
  }
};

}  // namespace

// --- channels ----------------------------------------------------------------------------------

CBigFile::CChannel::CChannel(const char* path, uint32_t channel)
    : CNode(path, int32_t(channel), 0), m_pArchive(new BigFileArchive(kChannelHandles)) {
  m_pArchive->Init(BIGFILE_VERSION);
  // The text is split after \xE9 because a hex escape takes in every hex digit that follows: the
  // "a" of "ation" would otherwise become part of it. The warnings below are split for the same
  // reason.
  Trace(
      "INFO: cr\xE9"
      "ation canal BIF #%u (\"%s\")...\n",
      channel, path);
  // A throw here skips the destructor of CChannel, but the m_pArchive member is already built and
  // frees the archive by itself.
  if (!m_pArchive->Open(HostPath(path).c_str()))
    throw std::domain_error("CBigFile::CChannel::CChannel(): open() failed...");
}

CBigFile::CChannel::~CChannel() {
  Trace("INFO: fermeture canal BIF #%u (\"%s\")...\n", uint32_t(m_nId), GetName() ? GetName() : "");
  m_pArchive.reset();
}

int* CBigFile::CChannel::Open(const char* path) {
  VX_ASSERT(m_pArchive);
  // The number lives on the heap so that callers can hold a pointer and test it against null. It
  // is freed here when the open fails, and by Close otherwise.
  int* handle = new int(-1);
  if (!m_pArchive->OpenFile(path, handle, BIGFILE_BINARY)) {
    delete handle;
    return nullptr;
  }
  return handle;
}

void CBigFile::CChannel::Close(int* handle) {
  VX_ASSERT(m_pArchive);
  // A null handle is accepted, so the result of a failed Open can be passed in without a test.
  if (!handle) return;
  m_pArchive->CloseFile(*handle);
  delete handle;
}

bool CBigFile::CChannel::Read(int* handle, void* buffer, uint32_t count) {
  VX_ASSERT(m_pArchive);
  if (!handle) return false;
  uint32_t got = 0;
  // A short read counts as a failure: if 60 of 100 requested bytes arrive, the result is false
  // although those 60 may already be in the buffer.
  return m_pArchive->ReadFile(*handle, buffer, count, &got) && got == count;
}

bool CBigFile::CChannel::Seek(int* handle, int32_t offset, int origin) {
  VX_ASSERT(m_pArchive);
  return handle && m_pArchive->SeekFile(*handle, offset, origin);
}

uint32_t CBigFile::CChannel::Tell(int* handle) {
  VX_ASSERT(m_pArchive);
  return handle ? m_pArchive->TellFile(*handle) : 0;
}

uint32_t CBigFile::CChannel::Size(int* handle) {
  VX_ASSERT(m_pArchive);
  return handle ? m_pArchive->FileSize(*handle) : 0;
}

bool CBigFile::CChannel::Exist(const char* path, bool isFolder) {
  VX_ASSERT(m_pArchive);
  if (!path) return false;
  if (isFolder) {
    // One lock hold, so another thread's entry open never sees the borrowed current folder.
    auto lock = m_pArchive->Lock();
    // The folder is tested by trying to enter it. PushDir keeps the current folder and PopDir
    // brings it back whether or not ChangeDir succeeded, so no return may be placed between the
    // two.
    if (!m_pArchive->PushDir()) return false;
    bool found = m_pArchive->ChangeDir(path) != 0;
    m_pArchive->PopDir();
    return found;
  }
  // A file is tested by opening it, so true also means that the entry could be opened at that
  // moment.
  int handle;
  if (!m_pArchive->OpenFile(path, &handle, BIGFILE_BINARY)) return false;
  m_pArchive->CloseFile(handle);
  return true;
}

std::istream* CBigFile::CChannel::IStream() {
  VX_ASSERT(m_pArchive);
  // The stream borrows the archive pointer, and its buffer closes an open entry on destruction. It
  // must therefore be deleted before the channel is.
  return new CBigFileIStream(m_pArchive.get());
}

// --- static operations ---------------------------------------------------------------------------

CNodeList& CBigFile::GetChannels() {
  static CNodeList* channels = new CNodeList;
  return *channels;
}

IFileArchive& CBigFile::GetFileArchive() {
  static CChannelArchive* archive = new CChannelArchive;
  return *archive;
}

CBigFile::CChannel* CBigFile::FindChannel(uint32_t channel) {
  // Node ids are signed, so a number above INT32_MAX would become a negative id in the cast.
  if (channel > uint32_t(INT32_MAX)) return nullptr;
  return static_cast<CChannel*>(GetChannels().FindById(int32_t(channel)));
}

CBigFile::CChannel* CBigFile::CreateChannel(uint32_t channel) {
  if (channel >= CHANNEL_COUNT) return nullptr;
  // Asking again for a channel that exists returns the same object and does not open the archive
  // twice.
  if (CChannel* existing = FindChannel(channel)) return existing;
  // Nothing is put between the two parts, so the root must end with a backslash: "C:\GAME\" gives
  // "C:\GAME\ZEB_DD.BF". CFile::AddRoot ensures this for the roots it stores.
  CStrn path = Roots[channel] + ArchiveNames[channel];
  auto* created = new CChannel(path, channel);
  // Inserted only once fully built: if the constructor throws, the list is unchanged.
  GetChannels().Insert(created);
  return created;
}

// Entries should be closed first. Afterwards Close no longer finds the channel and only traces a
// warning, without freeing the handle.
void CBigFile::DeleteChannels() { GetChannels().DeleteAll(); }

bool CBigFile::Exist(uint32_t channel, const char* path, bool isFolder) {
  if (CChannel* c = FindChannel(channel)) return c->Exist(path, isFolder);
  Trace(
      "** WARNING: \xE9"
      "chec CBigFile::Exist(%u, \"%s\", %s) : canal #%u inexistant...\n",
      channel, path ? path : "", isFolder ? "true" : "false", channel);
  return false;
}

int* CBigFile::Open(uint32_t channel, const char* path) {
  if (CChannel* c = FindChannel(channel)) return c->Open(path);
  Trace(
      "** WARNING: \xE9"
      "chec CBigFile::Open(%u, \"%s\") : canal #%u inexistant...\n",
      channel, path ? path : "", channel);
  return nullptr;
}

void CBigFile::Close(uint32_t channel, int* handle) {
  // Returning the void call leaves the function here, so the warning below is traced only when the
  // channel is missing.
  if (CChannel* c = FindChannel(channel)) return c->Close(handle);
  Trace(
      "** WARNING: \xE9"
      "chec CBigFile::Close(%u) : canal #%u inexistant...\n",
      channel, channel);
}

bool CBigFile::Read(uint32_t channel, int* handle, void* buffer, uint32_t count) {
  if (CChannel* c = FindChannel(channel)) return c->Read(handle, buffer, count);
  Trace(
      "** WARNING: \xE9"
      "chec CBigFile::Read(%u) : canal #%u inexistant...\n",
      channel, channel);
  return false;
}

bool CBigFile::Seek(uint32_t channel, int* handle, int32_t offset, int origin) {
  if (CChannel* c = FindChannel(channel)) return c->Seek(handle, offset, origin);
  Trace(
      "** WARNING: \xE9"
      "chec CBigFile::Seek(%u) : canal #%u inexistant...\n",
      channel, channel);
  return false;
}

// Zero stands for a missing channel or a null handle as well as for the start of an entry, so the
// result alone does not tell them apart.
uint32_t CBigFile::Tell(uint32_t channel, int* handle) {
  if (CChannel* c = FindChannel(channel)) return c->Tell(handle);
  Trace(
      "** WARNING: \xE9"
      "chec CBigFile::Tell(%u) : canal #%u inexistant...\n",
      channel, channel);
  return 0;
}

// As with Tell, zero is ambiguous: an empty entry and a missing channel give the same result.
uint32_t CBigFile::Size(uint32_t channel, int* handle) {
  if (CChannel* c = FindChannel(channel)) return c->Size(handle);
  Trace(
      "** WARNING: \xE9"
      "chec CBigFile::Size(%u) : canal #%u inexistant...\n",
      channel, channel);
  return 0;
}

std::istream* CBigFile::IStream(uint32_t channel) {
  if (CChannel* c = FindChannel(channel)) return c->IStream();
  Trace(
      "** WARNING: \xE9"
      "chec CBigFile::IStream(%u) : canal #%u inexistant...\n",
      channel, channel);
  return nullptr;
}
