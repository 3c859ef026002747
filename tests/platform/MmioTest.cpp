// Multimedia file input: procedures by FOURCC and the routing of names to them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audio/AudioFaults.h"
#include "platform/audio/Mmio.h"

namespace {

using namespace platform;

// A procedure over one in-memory text, recording the messages and the name it was opened with.
struct Memory {
  std::string text = "0123456789";
  std::vector<uint32_t> messages;
  std::string opened;
};
Memory memory;

intptr_t MemoryProc(MmioInfo* info, uint32_t message, intptr_t p1, intptr_t p2) {
  memory.messages.push_back(message);
  switch (message) {
    case MMIOM_OPEN:
      memory.opened = reinterpret_cast<const char*>(p1);
      info->lDiskOffset = 0;
      return memory.opened.find("missing") != std::string::npos ? MMIOERR_CANNOTOPEN : 0;
    case MMIOM_READ: {
      int32_t n = std::min<int32_t>(int32_t(p2), int32_t(memory.text.size()) - info->lDiskOffset);
      std::copy_n(memory.text.data() + info->lDiskOffset, n, reinterpret_cast<char*>(p1));
      info->lDiskOffset += n;
      return n;
    }
    case MMIOM_SEEK:
      if (p2 != 0) return -1;
      info->lDiskOffset = int32_t(p1);
      return p1;
    case MMIOM_CLOSE:
      return 0;
    default:
      return -1;
  }
}

constexpr uint32_t kTest = MmioFourCC('T', 'E', 'S', 'T');

TEST(PlatformMmioTest, NamesReachTheProcedureOfTheirFourCC) {
  ClearAudioFaults();
  memory = Memory{};
  ASSERT_EQ(mmioInstallIOProc(kTest, MemoryProc, MMIO_INSTALLPROC), MemoryProc);
  EXPECT_EQ(mmioInstallIOProc(kTest, nullptr, MMIO_FINDPROC), MemoryProc);

  MmioInfo info;
  HMMIO file = mmioOpen("C:\\music.dir\\theme.TEST+apc", &info, MMIO_READ);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(memory.opened, "C:\\music.dir\\theme.TEST+apc");
  EXPECT_EQ(info.fccIOProc, kTest);
  char buffer[8] = {};
  EXPECT_EQ(mmioRead(file, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(mmioSeek(file, 8, 0), 8);
  EXPECT_EQ(mmioRead(file, buffer, 4), 2);
  EXPECT_EQ(mmioRead(file, buffer, 4), 0);
  EXPECT_EQ(mmioSeek(file, 0, 3), -1);
  EXPECT_EQ(mmioClose(file, 0), 0u);
  EXPECT_EQ(memory.messages, (std::vector<uint32_t>{MMIOM_OPEN, MMIOM_READ, MMIOM_SEEK, MMIOM_READ,
                                                    MMIOM_READ, MMIOM_SEEK, MMIOM_CLOSE}));

  // The procedure's open error comes back; an unknown FOURCC or a dot in a folder name does not
  // route.
  // (A record naming a procedure chooses it: each open starts from a fresh one.)
  info = MmioInfo{};
  EXPECT_EQ(mmioOpen("missing.TEST+wav", &info, 0), nullptr);
  EXPECT_EQ(info.wErrorRet, MMIOERR_CANNOTOPEN);
  info = MmioInfo{};
  EXPECT_EQ(mmioOpen("theme.NONE+apc", &info, 0), nullptr);
  EXPECT_EQ(info.wErrorRet, MMIOERR_INVALIDFILE);
  memory.messages.clear();
  info = MmioInfo{};
  EXPECT_EQ(mmioOpen("x.TEST+\\theme", &info, 0), nullptr);
  EXPECT_TRUE(memory.messages.empty());

  // Removed, the FOURCC no longer routes; a failing install or removal answers null.
  EXPECT_EQ(mmioInstallIOProc(kTest, nullptr, MMIO_REMOVEPROC), MemoryProc);
  EXPECT_EQ(mmioInstallIOProc(kTest, nullptr, MMIO_REMOVEPROC), nullptr);
  info = MmioInfo{};
  EXPECT_EQ(mmioOpen("theme.TEST+apc", &info, 0), nullptr);
  InjectAudioFault(AudioCall::MmioInstallIOProc, 1, 1);
  EXPECT_EQ(mmioInstallIOProc(kTest, MemoryProc, MMIO_INSTALLPROC), nullptr);
  EXPECT_EQ(mmioInstallIOProc(kTest, nullptr, MMIO_FINDPROC), nullptr);
}

}  // namespace
