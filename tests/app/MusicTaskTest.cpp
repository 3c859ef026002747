// The menu music on the stream channels of the null sound output: the channels it takes, the
// fade-out and the release that follows, a channel that has already stopped, a file that does
// not open, and a machine without a stream manager.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>

#include "../sound/SoundFixture.h"
#include "ApcCodec.h"
#include "app/MusicTask.h"

namespace {

// Every test gets an encoded music file, but the stream manager is started only by OpenStreams, so
// a test can leave it out to play the machine without one.
class MusicTaskTest : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    apctool::PcmSound sound;
    sound.channels = 2;
    sound.rate = 22050;
    // One second of interleaved stereo: 22050 samples for each of the 2 channels.
    sound.samples.resize(2 * 22050);
    for (size_t i = 0; i < sound.samples.size(); ++i)
      sound.samples[i] = int16_t(8000 * std::sin(0.05 * double(i)));
    apctool::ApcEncoded encoded;
    std::string error;
    ASSERT_TRUE(apctool::EncodeApc(sound, encoded, error)) << error;
    tmp.Write("Sounds/ACCUEIL1.APC", std::string(encoded.file.begin(), encoded.file.end()));
  }
  void OpenStreams() {
    Open(false);
    ASSERT_TRUE(CSndStream::Initialize());
    // Messages from the start-up are dropped, so later checks see only what the task causes.
    trace.Take();
  }
  // The name comes without folder or extension; the task joins them into the full path and adds
  // ".APC".
  std::unique_ptr<CMusicTask> Music(const char* name = "ACCUEIL1", int volume = 80) {
    return std::make_unique<CMusicTask>(folder.c_str(), name, volume);
  }
  // Frames of `ms` each until the task is finished, at most n; the frames it took.
  int RunUntilFinished(CMusicTask& music, int n, unsigned ms) {
    // Time moves before each Run, so frame 1 already sees `ms` of progress. Run returns 1 even in
    // the frame that finishes the task, so only IsFinished tells the end, and -1 means it did not
    // come within n frames.
    for (int frame = 1; frame <= n; ++frame) {
      Advance(ms);
      EXPECT_EQ(music.Run(), 1);
      if (music.IsFinished()) return frame;
    }
    return -1;
  }
};

TEST_F(MusicTaskTest, TwoTasksTakeBothChannelsAndAThirdIsFatal) {
  OpenStreams();
  auto first = Music(), second = Music();
  EXPECT_EQ(first->path.GetBuffer(), folder + "ACCUEIL1.APC");
  EXPECT_EQ(first->GetName(), std::string("MusicTask"));
  ASSERT_TRUE(first->Init());
  ASSERT_TRUE(second->Init());
  EXPECT_EQ(first->channel, 0);
  EXPECT_EQ(second->channel, 1);
  ASSERT_NE(CSndStream::GetChannel(0), nullptr);
  EXPECT_EQ(CSndStream::GetChannel(0)->m_nState, CSndStream::kPlaying);
  EXPECT_EQ(CSndStream::GetChannel(0)->m_nFlags, 0);  // a plain stream
  // The two live tasks hold both channels, so this one finds none, and its Init throws instead of
  // returning false.
  auto third = Music();
  try {
    third->Init();
    ADD_FAILURE() << "a third channel was found";
  } catch (const std::domain_error& e) {
    EXPECT_NE(std::string(e.what()).find("Impossible d'allouer un canal de stream !"),
              std::string::npos);
  }
}

TEST_F(MusicTaskTest, TheFrontEndsOrderFadesOutThenReleasesTheChannel) {
  OpenStreams();
  auto music = Music();
  ASSERT_TRUE(music->Init());
  // It fades in to its volume, 50 units a second.
  for (int i = 0; i < 20; ++i) {
    Advance(100);
    music->Run();
  }
  EXPECT_EQ(CSndStream::GetChannelVolume(0), 80);
  EXPECT_FALSE(music->IsFinished());
  trace.Take();
  // Stop only starts the fade and notes the request; the channel is released by a later Run, once
  // it has gone quiet.
  music->Stop();
  EXPECT_TRUE(music->stopRequested);
  // The fade runs down at 50 volume units a second: 80 takes 1.6 s.
  Advance(100);
  music->Run();
  EXPECT_FALSE(music->IsFinished());
  EXPECT_NE(CSndStream::GetChannel(0), nullptr);
  const int frames = RunUntilFinished(*music, 100, 100);
  // Each frame takes off 5 units, so 80 needs 16 frames, and one has already run above.
  EXPECT_GE(frames, 15);
  EXPECT_EQ(CSndStream::GetChannel(0), nullptr);
  EXPECT_NE(Warnings().find("INFO: CSndStream::ReleaseChannel(0)...\n"), std::string::npos);
  // Finished: further frames release nothing again, and the owner deletes it; the channel is
  // free for the next music.
  music->Run();
  EXPECT_EQ(Warnings(), "");
  music.reset();
  EXPECT_EQ(CSndStream::GetFreeChannel(), 0);
  auto next = Music();
  ASSERT_TRUE(next->Init());
  EXPECT_EQ(next->channel, 0);
}

TEST_F(MusicTaskTest, StopOnAChannelThatHasAlreadyStoppedReleasesItAtTheNextRun) {
  OpenStreams();
  auto music = Music();
  ASSERT_TRUE(music->Init());
  // The channel is stopped at once, without a fade, and stays allocated.
  ASSERT_TRUE(CSndStream::StopChannel(0, false));
  music->Stop();
  EXPECT_FALSE(music->IsFinished());
  // There is no sound left to fade, so the first Run after the request releases the channel.
  EXPECT_EQ(RunUntilFinished(*music, 3, 10), 1);
  EXPECT_EQ(CSndStream::GetChannel(0), nullptr);
}

TEST_F(MusicTaskTest, AFileThatDoesNotOpenLeavesTheTaskSilentAndItStillFinishes) {
  OpenStreams();
  auto music = Music("ABSENT");
  // Init succeeds and the task keeps its channel although nothing plays, so the channel must still
  // be given back at the end.
  ASSERT_TRUE(music->Init());
  EXPECT_EQ(music->channel, 0);
  EXPECT_FALSE(CSndStream::IsChannelPlaying(0));
  music->Stop();
  EXPECT_EQ(RunUntilFinished(*music, 1, 10), 1);
  EXPECT_EQ(CSndStream::GetChannel(0), nullptr);
}

TEST_F(MusicTaskTest, AChannelThatIsGoneGivesItsWarnings) {
  OpenStreams();
  auto music = Music();
  ASSERT_TRUE(music->Init());
  // The channel is taken away behind the task's back; the task still believes it holds channel 0.
  ASSERT_TRUE(CSndStream::ReleaseChannel(0));
  // Drains the messages so far; as each call returns only new ones, every step below is matched
  // with its own warning.
  Warnings();
  EXPECT_FALSE(music->SetVolume(50, false));
  EXPECT_NE(Warnings().find("** WARNING: \xE9"
                            "chec CSndStream::SetChannelVolume(0) : canal pas allou\xE9...\n"),
            std::string::npos);
  music->Stop();
  EXPECT_NE(Warnings().find("** WARNING: \xE9"
                            "chec CSndStream::StopChannel(0) : canal pas allou\xE9...\n"),
            std::string::npos);
  // The failed stop still counts as a request, and the failed release still finishes the task, so
  // its owner is not left waiting.
  EXPECT_EQ(RunUntilFinished(*music, 1, 10), 1);
  EXPECT_NE(Warnings().find("** WARNING: \xE9"
                            "chec CSndStream::ReleaseChannel(0) : canal pas allou\xE9...\n"),
            std::string::npos);
}

TEST_F(MusicTaskTest, SetVolumeSetsOrFadesTheChannel) {
  OpenStreams();
  auto music = Music();
  ASSERT_TRUE(music->Init());
  EXPECT_TRUE(music->SetVolume(30, false));
  EXPECT_EQ(CSndStream::GetChannelVolume(0), 30);
  EXPECT_TRUE(music->SetVolume(60, true));
  // A fade moves the volume over time, so only its start is checked here, not the 60.
  EXPECT_EQ(CSndStream::GetChannel(0)->m_nFadeMode, CSndStream::kFadeVolume);
}

TEST_F(MusicTaskTest, WithoutAStreamManagerTheMenuIsSilentAndTheTaskStillFinishes) {
  auto music = Music();
  ASSERT_TRUE(music->Init());
  // -1 stands for no channel, and Init still returns true so that the menu goes on without music.
  EXPECT_EQ(music->channel, -1);
  EXPECT_NE(Warnings().find("CMusicTask::Init() : pas de gestionnaire de stream"),
            std::string::npos);
  EXPECT_FALSE(music->SetVolume(50, false));
  EXPECT_EQ(music->Run(), 1);
  // Silence alone does not end the task; it waits for Stop, just as a playing one does.
  EXPECT_FALSE(music->IsFinished());
  music->Stop();
  EXPECT_EQ(RunUntilFinished(*music, 1, 10), 1);
}

}  // namespace
