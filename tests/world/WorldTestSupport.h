/*
 * Gives tests a fixture that saves the global display choices, sets its own, and puts the old ones
 * back in TearDown. Tests write real files with Put, or fill the archive with Add and call
 * UseArchive to send CFile to it. The archive hands out the address of an int inside each open
 * record as the handle, and later calls find the record by that address.
 */
#pragma once
// Shared set-up of the world tests: a game installed in a temporary folder with two data
// channels (C:\GAME\ and C:\CD\), an in-memory archive that can stand in for the archive
// channels, the trace captured, and the display's format choices set.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DiskFixture.h"
#include "TraceCapture.h"
#include "common/File.h"
#include "common/FileArchive.h"
#include "image/Pixel16.h"
#include "image/PixelFormat.h"
#include "platform/MessageBox.h"

// Archive channels held in memory; records the entries opened.
class MemoryArchive : public IFileArchive {
 public:
  // Adding a name again replaces its bytes. Open records point at the stored string, so a
  // replacement also changes what an open handle reads.
  void Add(int32_t channel, const std::string& name, const std::string& bytes) {
    entries[{channel, name}] = bytes;
  }

  void SetChannelRoots(const char*, const char*) override {}
  bool ChannelExists(int32_t channel) override { return channel >= 0 && channel < created; }
  // Channels count up from 0: just the next number raises created, and the answer is true either
  // way.
  bool CreateChannel(int32_t channel) override {
    if (channel == created) ++created;
    return true;
  }
  void DeleteAllChannels() override { created = 0; }
  bool Exist(int32_t channel, const char* name, bool) override {
    return entries.count({channel, name}) != 0;
  }
  bool EntrySize(int32_t channel, const char* name, uint32_t& size) override {
    auto it = entries.find({channel, name});
    if (it == entries.end()) return false;
    size = uint32_t(it->second.size());
    return true;
  }
  int* OpenEntry(int32_t channel, const char* name) override {
    // Recorded before the lookup, so names that are not found are listed too.
    opened.push_back(name);
    auto it = entries.find({channel, name});
    if (it == entries.end()) return nullptr;
    // Each record is allocated on its own, so its handle's address stays valid when the vector
    // grows. The pointer to the bytes holds because map nodes do not move.
    open.push_back(std::make_unique<Open>(Open{&it->second, 0}));
    return &open.back()->handle;
  }
  void CloseEntry(int32_t, int* entry) override {
    for (auto it = open.begin(); it != open.end(); ++it)
      if (&(*it)->handle == entry) {
        open.erase(it);
        return;
      }
  }
  bool ReadEntry(int32_t, int* entry, void* buffer, uint32_t count) override {
    Open& o = Find(entry);
    // A read past the end copies what is left and returns false: with 10 bytes, position 8 and
    // count 4, it copies 2 and stops at 10.
    const size_t n = std::min<size_t>(count, o.bytes->size() - o.position);
    std::copy_n(o.bytes->data() + o.position, n, static_cast<char*>(buffer));
    o.position += n;
    return n == count;
  }
  bool SeekEntry(int32_t, int* entry, int32_t offset, int origin) override {
    Open& o = Find(entry);
    const int64_t base = origin == 0   ? 0
                         : origin == 1 ? int64_t(o.position)
                                       : int64_t(o.bytes->size());
    const int64_t target = base + offset;
    // The end itself is allowed, and a refused seek leaves the position alone. This keeps position
    // within the size, so the subtraction in ReadEntry cannot wrap.
    if (target < 0 || target > int64_t(o.bytes->size())) return false;
    o.position = size_t(target);
    return true;
  }
  uint32_t TellEntry(int32_t, int* entry) override { return uint32_t(Find(entry).position); }
  uint32_t SizeOfEntry(int32_t, int* entry) override { return uint32_t(Find(entry).bytes->size()); }

  std::map<std::pair<int32_t, std::string>, std::string> entries;
  std::vector<std::string> opened;
  int32_t created = 0;

 private:
  struct Open {
    const std::string* bytes;
    size_t position;
    int handle = 0;
  };
  Open& Find(int* entry) {
    for (auto& o : open)
      if (&o->handle == entry) return *o;
    // Using a closed or foreign handle throws, while CloseEntry ignores one.
    throw std::logic_error("unknown entry");
  }
  std::vector<std::unique_ptr<Open>> open;
};

inline std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// The texts of the message boxes shown since the last call, in the narrow code page.
inline std::vector<std::string> TakeBoxTexts() {
  std::vector<std::string> texts;
  for (const auto& box : platform::TakeBoxRecords()) {
    std::string t;
    // Characters below 0x100 keep their value as one byte; others become a question mark.
    for (char16_t c : box.text) t += char(c < 0x100 ? c : '?');
    texts.push_back(t);
  }
  return texts;
}

class WorldDiskTest : public DiskFixture {
 protected:
  void SetUp() override {
    DiskFixture::SetUp();
    CFile::ClearRoots();
    trace = std::make_unique<TraceCapture>("trace.txt", tmp / "overlay/c/trace.txt");
    CFile::AddRoot("C:\\GAME");
    CFile::AddRoot("C:\\CD");
    std::filesystem::create_directories(tmp.Path() / "install/GAME");
    std::filesystem::create_directories(tmp.Path() / "install/CD");
    saved[0] = ScreenPixelFormat;
    saved[1] = KeyedTexturePixelFormat;
    saved[2] = AlphaTexturePixelFormat;
    savedSoftware = SoftwareRendering;
    ScreenPixelFormat = CPixelFormat(PFID_R5G6B5);
    KeyedTexturePixelFormat = CPixelFormat(PFID_A1R5G5B5);
    AlphaTexturePixelFormat = CPixelFormat(PFID_A4R4G4B4);
    SoftwareRendering = true;
  }
  void TearDown() override {
    ScreenPixelFormat = saved[0];
    KeyedTexturePixelFormat = saved[1];
    AlphaTexturePixelFormat = saved[2];
    SoftwareRendering = savedSoftware;
    CFile::EnableBigFile(false);
    CFile::SetArchive(nullptr);
    // The capture ends before the base class takes the temporary folder down, as its file lies in
    // there.
    trace.reset();
    CFile::ClearRoots();
    DiskFixture::TearDown();
  }
  // Reads the data through the in-memory archive from now on.
  void UseArchive() {
    // CFile is given the address of a fixture member, so TearDown has to detach it before the
    // fixture is destroyed.
    CFile::SetArchive(&archive);
    CFile::EnableBigFile(true);
  }
  // A file of channel 0 ("GAME/...") or 1 ("CD/...").
  void Put(int channel, const std::string& name, const std::string& bytes) {
    Install((channel == 0 ? "GAME/" : "CD/") + name, bytes);
  }
  std::unique_ptr<TraceCapture> trace;
  MemoryArchive archive;
  CPixelFormat saved[3];
  bool savedSoftware = false;
};
