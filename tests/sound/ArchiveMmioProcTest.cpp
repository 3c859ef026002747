// The library's mmio input procedure over an archive made by the archive writer.
#include <gtest/gtest.h>

#include <string>

#include "BfWriter.h"
#include "TestSupport.h"
#include "common/bigfile/BigFileArchive.h"
#include "platform/audio/AudioFaults.h"
#include "platform/audio/Mmio.h"
#include "sound/SoundManager.h"

namespace {

using namespace platform;

class ArchiveMmioProcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearAudioFaults();
    bftool::Archive writer;
    writer.AddFile("MUSIC\\theme.apc", theme);
    writer.AddFile("MUSIC\\step.wav", "RIFF....");
    std::string path = dir / "sound.bf";
    ASSERT_TRUE(writer.Write(path));
    ASSERT_EQ(archive.Init(BIGFILE_VERSION), 1);
    ASSERT_EQ(archive.Open(path.c_str()), 1);
  }
  void TearDown() override { SoundManager::SetArchive(nullptr); }

  testsupport::TempDir dir;
  BigFileArchive archive{8};
  const std::string theme = "VEXA_APC1.20 the theme's bytes, forty of them.";
};

TEST_F(ArchiveMmioProcTest, ReadsArchiveMembersByTheirRealExtension) {
  SoundManager sm;  // installs the procedure
  SoundManager::SetArchive(&archive);
  MmioInfo info;
  HMMIO file = mmioOpen("MUSIC\\theme.VBFM+apc", &info, MMIO_READ);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(info.lDiskOffset, 0);
  char buffer[64] = {};
  EXPECT_EQ(mmioRead(file, buffer, 12), 12);
  EXPECT_EQ(std::string(buffer, 12), "VEXA_APC1.20");
  EXPECT_EQ(mmioSeek(file, 4, 0), 4);
  EXPECT_EQ(mmioSeek(file, 3, 2), int32_t(theme.size()) - 3);  // the archive counts back
  EXPECT_EQ(mmioSeek(file, 0, 3), -1);  // no such origin: the archive is not asked
  // A read reaching the end returns what it read; the next one 0.
  EXPECT_EQ(mmioSeek(file, 10, 0), 10);
  EXPECT_EQ(mmioRead(file, buffer, 64), int32_t(theme.size()) - 10);
  EXPECT_EQ(std::string(buffer, theme.size() - 10), theme.substr(10));
  EXPECT_EQ(mmioRead(file, buffer, 64), 0);
  EXPECT_EQ(mmioSeek(file, -1, 2), -1);                    // past the member's end
  EXPECT_EQ(mmioSeek(file, 0, 1), int32_t(theme.size()));  // a failed seek moved nothing
  EXPECT_EQ(mmioClose(file, 0), 0u);
  EXPECT_EQ(archive.GetOpenHandleCount(), 0);

  // The procedure only reads, and cannot open what the archive lacks.
  MmioInfo raw;
  raw.adwInfo[1] = reinterpret_cast<uintptr_t>(&archive);
  EXPECT_EQ(ArchiveMmioProc(&raw, MMIOM_WRITE, 0, 0), -1);
  EXPECT_EQ(ArchiveMmioProc(&raw, 5, 0, 0), -1);
  info = MmioInfo{};
  EXPECT_EQ(mmioOpen("MUSIC\\missing.VBFM+apc", &info, 0), nullptr);
  EXPECT_EQ(info.wErrorRet, MMIOERR_CANNOTOPEN);

  // While no archive is set, nothing opens.
  SoundManager::SetArchive(nullptr);
  info = MmioInfo{};
  EXPECT_EQ(mmioOpen("MUSIC\\theme.VBFM+apc", &info, 0), nullptr);
  EXPECT_EQ(info.wErrorRet, 259u);

  // Exit removes the procedure.
  SoundManager::SetArchive(&archive);
  sm.Exit();
  info = MmioInfo{};
  EXPECT_EQ(mmioOpen("MUSIC\\theme.VBFM+apc", &info, 0), nullptr);
  EXPECT_EQ(info.wErrorRet, MMIOERR_INVALIDFILE);
}

TEST_F(ArchiveMmioProcTest, InstallAndRemoveFailures) {
  InjectAudioFault(AudioCall::MmioInstallIOProc, 1, 1);
  SoundManager sm;  // the constructor ignores the failure
  EXPECT_EQ(mmioInstallIOProc(VBFM_FOURCC, nullptr, MMIO_FINDPROC), nullptr);
  EXPECT_EQ(sm.RemoveArchiveProc(), 0);
  EXPECT_EQ(std::make_pair(sm.LastError(), sm.LastErrorDetail()), std::make_pair(-1520, 0u));
  InjectAudioFault(AudioCall::MmioInstallIOProc, 1, 1);
  EXPECT_EQ(sm.InstallArchiveProc(), 0);
  EXPECT_EQ(std::make_pair(sm.LastError(), sm.LastErrorDetail()), std::make_pair(-1520, 1u));
  EXPECT_EQ(sm.InstallArchiveProc(), 1);
  EXPECT_EQ(sm.RemoveArchiveProc(), 1);
  EXPECT_EQ(sm.LastError(), 0);
}

}  // namespace
