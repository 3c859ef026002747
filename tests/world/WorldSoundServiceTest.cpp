// The world engine on the game's sound manager: the device's mode, the listener, and sessions of
// plain and placed sounds with their groups, heard on the null output.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "../sound/SoundFixture.h"
#include "Wav.h"
#include "geometry3d/Frame.h"
#include "geometry3d/Vector.h"
#include "world/WorldSoundService.h"

namespace {

class WorldSoundServiceTest : public SoundFixture {
 protected:
  void SetUp() override {
    SoundFixture::SetUp();
    apctool::PcmSound tone;
    tone.samples.resize(2205);  // 0.1 s
    for (size_t i = 0; i < tone.samples.size(); ++i)
      tone.samples[i] = int16_t(8000 * std::sin(double(i) * 0.07));
    const std::vector<uint8_t> wav = apctool::WriteWav(tone);
    tmp.Write("Sounds/drip.wav", std::string(wav.begin(), wav.end()));
  }
  ISoundMan& service = WorldSoundService();
};

TEST_F(WorldSoundServiceTest, TheModeFollowsTheOpenedDevice) {
  EXPECT_FALSE(service.IsDeviceOpen());
  struct Row {
    bool want3D, hardware3D;
    ISoundMan::Mode mode;
  };
  for (const Row& row :
       {Row{true, true, ISoundMan::kHardware3D}, Row{true, false, ISoundMan::kEmulated3D},
        Row{false, true, ISoundMan::kPlain2D}, Row{false, false, ISoundMan::kPlain2D}}) {
    SCOPED_TRACE(std::to_string(row.want3D) + std::to_string(row.hardware3D));
    Open(row.want3D, row.hardware3D);
    EXPECT_TRUE(service.IsDeviceOpen());
    EXPECT_EQ(service.GetMode(), row.mode);
  }
}

TEST_F(WorldSoundServiceTest, TheListenerFollowsTheFrame) {
  Open(true);
  CFrame camera(RootFrame, CVector(4.0f, 5.0f, 6.0f), CQuaternion(), 1.0f);
  service.SetListener(camera, false);
  EXPECT_TRUE(service.ListenerRolloff(2.0f, false));
  service.Commit3D();
  const platform::DS3DListener& l = Library()->m_listener.settings;
  EXPECT_FLOAT_EQ(l.vPosition.x, 4.0f);
  EXPECT_FLOAT_EQ(l.vPosition.y, -5.0f);  // the library's y points the other way
  EXPECT_FLOAT_EQ(l.vPosition.z, 6.0f);
  EXPECT_FLOAT_EQ(l.flRolloffFactor, 2.0f);
}

TEST_F(WorldSoundServiceTest, SessionsPlayPlainAndPlacedSounds) {
  Open(true);
  std::unique_ptr<ISndSession> session(service.CreateSession(folder.c_str()));
  auto& real = static_cast<CWorldSoundSession&>(*session).Session();
  ISound* plain = session->AddSound("drip", 1);
  ISound* placed = session->AddSound3D("drip", 2);
  session->AddGroup("rain", 7);
  ISound* grouped = session->AddSound3D(7, "DRIP", 3, false);
  ASSERT_TRUE(plain && placed && grouped);
  EXPECT_EQ(session->AddSound3D(7, "absent", 4, true), nullptr);
  EXPECT_EQ(session->AddSound3D(9, "drip", 5, true), nullptr);  // no such group
  EXPECT_EQ(real.GetBuffer("drip", 0, true)->RefCount(), 3);

  // Placing reaches the placed sounds only; the plain one ignores it.
  placed->Position(CVector(1.0f, 2.0f, 3.0f), false);
  placed->Distances(0.0f, 64.0f, false);
  auto* placed3D = static_cast<CSoundMan::CSound3D*>(static_cast<CWorldSound*>(placed)->Sound());
  EXPECT_FLOAT_EQ(placed3D->m_pParams->buffer.vPosition.x, 1.0f);
  EXPECT_FLOAT_EQ(placed3D->m_pParams->buffer.flMinDistance, 2.0f);
  trace.Take();
  plain->Position(CVector(1.0f, 2.0f, 3.0f), true);
  plain->Distances(0.0f, 64.0f, true);
  EXPECT_FALSE(plain->Apply3D());
  EXPECT_EQ(Warnings(), "");

  placed->Play(1);
  EXPECT_TRUE(placed->Apply3D());
  placed->Pause();
  EXPECT_FALSE(placed->IsPlaying());
  placed->Resume();
  EXPECT_TRUE(placed->IsPlaying());
  grouped->Play(1);
  plain->Play(1);
  plain->SetVolume(30);
  EXPECT_EQ(static_cast<CWorldSound*>(plain)->Sound()->m_nVolume, 30);
  Advance(300);
  // StopAll leaves the groups playing; StopGroup stops them.
  session->StopAll();
  EXPECT_FALSE(plain->IsPlaying());
  EXPECT_FALSE(placed->IsPlaying());
  EXPECT_TRUE(grouped->IsPlaying());
  session->StopGroup(7);
  EXPECT_FALSE(grouped->IsPlaying());
  EXPECT_FALSE(null->TakeCaptured().empty());

  // A removed group takes its sounds along; the rest of the session goes on.
  session->RemGroup(7);
  EXPECT_EQ(real.GetBuffer("drip", 0, true)->RefCount(), 2);
  EXPECT_EQ(session->AddSound3D(7, "drip", 6, true), nullptr);  // group 7 is gone
  plain->Play(0);
  EXPECT_TRUE(plain->IsPlaying());
  EXPECT_TRUE(plain->Stop());
  session.reset();
}

}  // namespace
