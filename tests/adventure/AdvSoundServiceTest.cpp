// The adventure engine on the game's sound manager: its sessions of .wav sounds and its music on
// the real stream channel, heard on the null output.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "../sound/SoundFixture.h"
#include "AdvFakes.h"
#include "ApcCodec.h"
#include "Wav.h"
#include "adventure/AEngine.h"
#include "adventure/AdvSound.h"
#include "adventure/AdvSoundService.h"

namespace {

// A tone of that many frames, so the mixed output is not silent.
apctool::PcmSound Tone(uint16_t channels, size_t frames) {
  apctool::PcmSound s;
  s.channels = channels;
  s.samples.resize(frames * channels);
  for (size_t i = 0; i < s.samples.size(); ++i)
    s.samples[i] = int16_t(8000 * std::sin(double(i / channels) * 0.05));
  return s;
}

class AdvSoundServiceTest : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    std::filesystem::create_directories(folder);
    WriteFile("bell.wav", apctool::WriteWav(Tone(1, 2205)));
    apctool::ApcEncoded encoded;
    std::string error;
    ASSERT_TRUE(apctool::EncodeApc(Tone(2, 22050), encoded, error)) << error;
    WriteFile("theme.apc", encoded.file);
  }
  void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    tmp.Write("Sounds/" + name, std::string(bytes.begin(), bytes.end()));
  }
  void OpenStreams() {
    Open(true);
    ASSERT_TRUE(CSndStream::Initialize());
    trace.Take();
  }
  // Frames of 20 ms: the clock, the channels, the engine.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) {
      Advance(20);
      CSndStream::Run();
    }
  }
  IAdvSound& service = AdvSoundService();
};

TEST_F(AdvSoundServiceTest, SessionSoundsLoadPlayAndGoWithTheirSession) {
  OpenStreams();
  ASSERT_TRUE(service.IsDeviceOpen());
  std::unique_ptr<IAdvSound::ISession> session = service.NewSession(folder.c_str());
  auto& real = static_cast<CAdvSoundSession&>(*session).Session();
  ASSERT_TRUE(session->AddGroup("Game", 0));
  IAdvSound::ISound* bell = session->AddSound("bell", 70, 0);
  ASSERT_NE(bell, nullptr);
  // The same file by another case shares the buffer; a group sound too.
  IAdvSound::ISound* again = session->AddSound("BELL", 71, 0);
  IAdvSound::ISound* grouped = session->AddSound(0, "bell", 72, 0);
  ASSERT_NE(again, nullptr);
  ASSERT_NE(grouped, nullptr);
  // 3D sounds are placed ones of the manager in its 3D mode.
  IAdvSound::ISound* placed = session->AddSound3D("bell", 73, 0);
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(real.GetBuffer("bell", 0, true)->RefCount(), 4);
  EXPECT_NE(dynamic_cast<CSoundMan::CSound3D*>(static_cast<CAdvSessionSound*>(placed)->Sound()),
            nullptr);

  bell->Play(1);  // looping
  bell->SetVolume(40);
  EXPECT_TRUE(bell->IsPlaying());
  EXPECT_EQ(static_cast<CAdvSessionSound*>(bell)->Sound()->m_nVolume, 40);
  Advance(500);
  EXPECT_TRUE(bell->IsPlaying());  // 0.1 s long, but it loops
  grouped->Play(0);
  Advance(500);
  EXPECT_FALSE(grouped->IsPlaying());  // played once
  EXPECT_TRUE(bell->Stop());
  EXPECT_FALSE(bell->IsPlaying());
  EXPECT_FALSE(null->TakeCaptured().empty());

  // Removal: the sound outside the groups with that id, once; a group sound is the group's.
  EXPECT_TRUE(session->Rem(70));
  EXPECT_FALSE(session->Rem(70));
  EXPECT_FALSE(session->Rem(72));
  EXPECT_EQ(real.GetBuffer("bell", 0, true)->RefCount(), 3);
  again->Play(0);  // the other sounds stay usable
  EXPECT_TRUE(again->IsPlaying());
  EXPECT_EQ(session->AddSound("absent", 80, 0), nullptr);
  EXPECT_EQ(session->AddSound(0, "absent", 81, 0), nullptr);
  EXPECT_EQ(session->AddSound3D("absent", 82, 0), nullptr);
  session.reset();

  // Without a device the engine makes no session at all.
  CSoundMan::Terminate();
  EXPECT_FALSE(service.IsDeviceOpen());
  EXPECT_FALSE(service.StreamManagerUp());
}

// A 2D and a 3D sound of one id in one scope, the 2D one loaded first: unloading the 3D one
// removes that one, and the 2D one still plays (it was the one freed before).
TEST_F(AdvSoundServiceTest, SoundsSharingAnIdUnloadApart) {
  OpenStreams();
  std::unique_ptr<IAdvSound::ISession> session = service.NewSession(folder.c_str());
  auto& real = static_cast<CAdvSoundSession&>(*session).Session();
  CFakeAdvWorld world;
  CAdvSound flat(1, session.get(), "bell", 70, 0, 0, false, &world);
  CAdvSound placed(1, session.get(), "bell", 70, 4, 9, true, &world);
  ASSERT_TRUE(flat.Load());
  ASSERT_TRUE(placed.Load());
  EXPECT_EQ(real.GetBuffer("bell", 0, true)->RefCount(), 2);
  EXPECT_TRUE(placed.Unload());
  EXPECT_EQ(real.GetBuffer("bell", 0, true)->RefCount(), 1);
  EXPECT_TRUE(flat.Play(50, false));
  EXPECT_TRUE(flat.m_pSound->IsPlaying());
  EXPECT_EQ(static_cast<CAdvSessionSound*>(flat.m_pSound)->Sound()->m_nVolume, 50);
  // A sound the session does not hold is not removed.
  IAdvSound::ISound* kept = flat.m_pSound;
  EXPECT_TRUE(flat.Unload());
  EXPECT_FALSE(session->RemSound(kept));
  EXPECT_FALSE(session->RemSound(nullptr));
  EXPECT_FALSE(placed.Unload());
}

TEST_F(AdvSoundServiceTest, ChannelsAreTheGameStreamChannels) {
  EXPECT_FALSE(service.StreamManagerUp());
  EXPECT_FALSE(service.InitChannel(1, (folder + "theme.apc").c_str(), 0, 50, false));
  OpenStreams();
  ASSERT_TRUE(service.StreamManagerUp());
  const std::string theme = folder + "theme.apc";

  // Slots outside the two, and a taken slot, are refused without touching the channels.
  for (uint32_t channel : {2u, 7u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(channel);
    EXPECT_EQ(service.ChannelState(channel), IAdvSound::kNoChannel);
    EXPECT_FALSE(service.InitChannel(channel, theme.c_str(), 0, 50, false));
    EXPECT_FALSE(service.PlayChannel(channel));
    EXPECT_FALSE(service.StopChannel(channel, false));
    EXPECT_FALSE(service.SetChannelVolume(channel, 10, false));
    EXPECT_EQ(service.ChannelVolume(channel), 0.0f);
    EXPECT_EQ(service.ChannelCreationVolume(channel), 0u);
    service.ReleaseChannel(channel);
  }
  ASSERT_TRUE(service.InitChannel(1, theme.c_str(), 0, 50, false));
  EXPECT_FALSE(service.InitChannel(1, theme.c_str(), 0, 60, false));
  EXPECT_EQ(CSndStream::GetChannel(1)->m_nVolume, 50);
  EXPECT_EQ(service.ChannelState(1), IAdvSound::kStopped);
  EXPECT_EQ(service.ChannelState(0), IAdvSound::kNoChannel);

  ASSERT_TRUE(service.PlayChannel(1));
  EXPECT_EQ(service.ChannelState(1), IAdvSound::kPlaying);
  EXPECT_EQ(service.ChannelVolume(1), 50.0f);  // played without a fade
  CSndStream::Run();                           // the first run counts no time
  // A fade to 30 at 50 units a second: 0.4 s.
  EXPECT_TRUE(service.SetChannelVolume(1, 30, true));
  Frames(10);
  EXPECT_NEAR(service.ChannelVolume(1), 40.0f, 0.01f);
  Frames(15);
  EXPECT_EQ(service.ChannelVolume(1), 30.0f);
  EXPECT_EQ(service.ChannelCreationVolume(1), 50u);
  // A fade out keeps it playing until the volume reaches 0, then it stops.
  EXPECT_TRUE(service.StopChannel(1, true));
  EXPECT_EQ(service.ChannelState(1), IAdvSound::kPlaying);
  Frames(40);
  EXPECT_EQ(service.ChannelState(1), IAdvSound::kStopped);
  EXPECT_FALSE(service.StopChannel(1, false));
  service.ReleaseChannel(1);
  EXPECT_EQ(service.ChannelState(1), IAdvSound::kNoChannel);
  EXPECT_FALSE(service.PlayChannel(1));
}

TEST_F(AdvSoundServiceTest, TheEngineMusicPlaysOnChannelOne) {
  OpenStreams();
  CFakeAdvWorld world;
  CAdvServices services;
  services.world = &world;
  services.sound = &service;
  services.effects = &world;
  services.clock = [] { return 100.0; };
  services.generalLevel = [] { return 80; };
  services.musicLevel = [] { return 50; };
  auto engine = std::make_unique<CAEngine>("", "", "", folder.c_str(), false, 100, services);
  // The game's session, loaded from the sounds folder.
  EXPECT_TRUE(engine->LoadSound2D(0, "bell", 70));
  EXPECT_TRUE(engine->PlaySound(70, 80, false));
  EXPECT_TRUE(engine->UnloadSound(70));

  ASSERT_TRUE(engine->PlayMusic("theme", 60, 0));
  EXPECT_TRUE(CSndStream::IsChannelPlaying(1));
  EXPECT_STREQ(CSndStream::GetChannel(1)->m_Name, (folder + "theme.apc").c_str());
  uint32_t volume = 0;
  EXPECT_TRUE(engine->GetMusicVolume(volume));
  EXPECT_EQ(volume, 24u);  // 60 x General 80 x Musique 50
  Frames(50);
  EXPECT_TRUE(CSndStream::IsChannelPlaying(1));  // a looping music goes on past its end
  EXPECT_TRUE(engine->StopMusic(true));
  Frames(30);
  EXPECT_FALSE(CSndStream::IsChannelPlaying(1));
  engine->ReleaseMusic();
  EXPECT_EQ(CSndStream::GetChannel(1), nullptr);

  // A music still playing when the engine goes is released with it.
  ASSERT_TRUE(engine->PlayMusic("theme", 60, 1));
  engine.reset();
  EXPECT_EQ(CSndStream::GetChannel(1), nullptr);
}

}  // namespace
