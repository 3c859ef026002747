// The interpreter on the game's stream channels: the channel states it reads and SND.STREAMING.
#include <gtest/gtest.h>

#include <cmath>

#include "ApcCodec.h"
#include "InterpTestSupport.h"
#include "interp/SndStreamService.h"
#include "platform/Clock.h"
#include "platform/audio/DirectSound.h"
#include "platform/backend/headless/NullAudio.h"
#include "sound/SndStream.h"
#include "sound/SoundMan.h"

namespace {

// The sound device open on the null output and the virtual clock, the channels started.
class GameChannels {
 public:
  // The clock is made virtual and set to 0, and the null output installed, before the device
  // opens, so no step from there on runs against real time or real audio hardware.
  GameChannels() {
    platform::SetClockMode(platform::ClockMode::Virtual);
    platform::ResetVirtualClock(0);
    platform::ResetSoundSystem(platform::DefaultSoundConfig());
    platform::SetAudioOutput(std::make_unique<platform::NullAudioOutput>(false));
    EXPECT_TRUE(CSoundMan::Initialize(3.0f, 30.0f, 1.0f));
    // The address of m_window only stands in as a non-null window handle; no window object exists
    // behind it.
    EXPECT_TRUE(CSoundMan::OpenDevice(reinterpret_cast<platform::Window*>(&m_window), 0, true));
  }
  // Clock mode, output and sound configuration are process-wide, so they are put back for the
  // tests that follow. The sound manager terminates first, while the output it was opened on is
  // still installed.
  ~GameChannels() {
    CSoundMan::Terminate();
    platform::SetAudioOutput(nullptr);
    platform::ResetSoundSystem(platform::DefaultSoundConfig());
    platform::SetClockMode(platform::ClockMode::Real);
  }

 private:
  char m_window = 0;
};

class SndStreamServiceTest : public InterpTest {
 protected:
  // A looping music of 0.5 s in the test's folder.
  std::string Music() {
    apctool::PcmSound tone;
    tone.channels = 2;
    // Two interleaved channels of 11025 frames each, 22050 samples in all.
    tone.samples.resize(2 * 11025);
    for (size_t i = 0; i < tone.samples.size(); ++i)
      tone.samples[i] = int16_t(6000 * std::sin(double(i / 2) * 0.03));
    apctool::ApcEncoded encoded;
    std::string error;
    EXPECT_TRUE(apctool::EncodeApc(tone, encoded, error)) << error;
    return m_dir.Write("music.apc", std::string(encoded.file.begin(), encoded.file.end()));
  }
};

TEST_F(SndStreamServiceTest, ChannelStatesAreTheGameChannels) {
  ISndStream& streams = SndStreamService();
  // Asked before any device or channel exists, the service must still answer.
  EXPECT_FALSE(streams.IsInitialized());
  EXPECT_EQ(streams.GetChannelState(1), ISndStream::kNone);
  GameChannels device;
  ASSERT_TRUE(CSndStream::Initialize());
  EXPECT_TRUE(streams.IsInitialized());
  const std::string music = Music();
  // -1 and 1000 check that a number outside the channels reads as kNone, just like an unused
  // channel.
  for (int32_t channel : {-1, 0, 1, 2, 1000}) {
    SCOPED_TRACE(channel);
    EXPECT_EQ(streams.GetChannelState(channel), ISndStream::kNone);
  }
  ASSERT_TRUE(CSndStream::InitChannel(1, music.c_str(), 0, 100, 0, nullptr));
  EXPECT_EQ(streams.GetChannelState(1), ISndStream::kStopped);
  EXPECT_EQ(streams.GetChannelState(0), ISndStream::kNone);
  ASSERT_TRUE(CSndStream::PlayChannel(1, false));
  EXPECT_EQ(streams.GetChannelState(1), ISndStream::kPlaying);
  ASSERT_TRUE(CSndStream::PauseChannel(1, false));
  EXPECT_EQ(streams.GetChannelState(1), ISndStream::kPaused);
  ASSERT_TRUE(CSndStream::ReleaseChannel(1));
  EXPECT_EQ(streams.GetChannelState(1), ISndStream::kNone);
  CSndStream::Exit();
  EXPECT_FALSE(streams.IsInitialized());
}

TEST_F(SndStreamServiceTest, MusicStreamingAsksChannelOne) {
  GameChannels device;
  ASSERT_TRUE(CSndStream::Initialize());
  CInterpServices services;
  services.sound = &SndStreamService();
  services.clock = [this] { return m_now; };
  // The new interpreter replaces the fixture's own, so this has to come before CompileOk.
  m_interp = std::make_unique<CInterp>(&m_adv, &m_world, "", 1, 1, std::move(services));
  // $c starts at 7, a value no row expects, so a first run whose SET stored nothing would be
  // noticed.
  CompileOk(2,
            "SECTION DECLARE\n$c 7\nSECTION END\n"
            "SECTION INIT\nSET $c, @SND.STREAMING()\nSECTION END\n");
  const std::string music = Music();
  // Playing on channel 1 (a looping music) is 1; a voice on channel 0, a paused or no channel 0.
  struct Row {
    uint32_t channel;
    bool pause;
    uint32_t expected;
  };
  for (const Row& row : {Row{1, false, 1}, Row{1, true, 0}, Row{0, false, 0}}) {
    SCOPED_TRACE(row.channel);
    ASSERT_TRUE(CSndStream::InitChannel(row.channel, music.c_str(), 0, 100, 0, nullptr));
    ASSERT_TRUE(CSndStream::PlayChannel(row.channel, false));
    if (row.pause) CSndStream::PauseChannel(row.channel, false);
    ASSERT_EQ(RunInit(2), CInterp::kDone);
    EXPECT_EQ(Var("c"), row.expected);
    // Frees the channel so that the next row, which may use the same number, starts from an unused
    // one.
    CSndStream::ReleaseChannel(row.channel);
  }
  ASSERT_EQ(RunInit(2), CInterp::kDone);
  EXPECT_EQ(Var("c"), 0u);
  CSndStream::Exit();
  // With the streams shut down the script must still run to its end and read 0.
  ASSERT_EQ(RunInit(2), CInterp::kDone);
  EXPECT_EQ(Var("c"), 0u);
}

}  // namespace
