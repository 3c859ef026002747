// A character effect's 3D sound: made in the effect's group at the module's distances, played
// with the effect, placed at the character every frame, paused, resumed and stopped with it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "FxFixture.h"
#include "fx/FXPerso.h"
#include "platform/Clock.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/DirectSound.h"
#include "platform/backend/headless/NullAudio.h"
#include "sound/SoundMan.h"

namespace {

// Gives a CFXPerso a looping sound and checks that it starts with the effect, still plays after a
// pause and resume, and ends with Stop. SetUp builds what the sound needs in order: clock, device
// description, output, sound manager, then a session whose group 4 is the one passed to SetSound.
// TearDown takes it apart with the session first, since the session works through the manager that
// Terminate closes. The window is only a distinct non-null address and must not be dereferenced.
char windowToken;
platform::Window* const kWindow = reinterpret_cast<platform::Window*>(&windowToken);

// RIFF fields are little-endian whatever the host, so the low byte goes first: 22050, or 0x5622,
// becomes 22 56 00 00.
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
}
void Put16(std::string& s, uint16_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char(v >> 8));
}

// Half a second of 8-bit mono silence at 22050 Hz.
std::string Wav() {
  // At one byte per sample this is both the sample count and the data size. The RIFF size adds the
  // 36 header bytes after its own field, giving 11061.
  const uint32_t samples = 11025;
  std::string w = "RIFF";
  Put32(w, 36 + samples);
  w += "WAVEfmt ";
  Put32(w, 16);
  Put16(w, 1);
  Put16(w, 1);
  Put32(w, 22050);
  Put32(w, 22050);
  Put16(w, 1);
  Put16(w, 8);
  w += "data";
  Put32(w, samples);
  // Unsigned 8-bit PCM is centred on 0x80, so zeros here would not be silence.
  return w + std::string(samples, char(0x80));
}

class CharacterSoundTest : public fxtest::FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    platform::SetClockMode(platform::ClockMode::Virtual);
    platform::ResetVirtualClock(0);
    platform::SoundSystemConfig config = platform::DefaultSoundConfig();
    config.devices[0].caps = platform::SoftwareDeviceCaps(false);
    platform::ResetSoundSystem(config);
    platform::SetAudioOutput(std::make_unique<platform::NullAudioOutput>(false));
    ASSERT_TRUE(CSoundMan::Initialize(3.0f, 30.0f, 1.0f));
    ASSERT_TRUE(CSoundMan::OpenDevice(kWindow, 0, true));
    Put(0, "FX/SOUND/souffle.wav", Wav());
    session = std::make_unique<CSoundMan::CSndSession>("FX\\SOUND\\");
    ASSERT_TRUE(session->AddGroup("effet", 4));
    Script("sonore",
           "MAPPING = { scroll : NumberOfTextures = 4 Duree = 60 SizeX = 256 SizeY = "
           "128 SizeTextureX = 64 SizeTextureY = 64 }\nmain { scroll(30); }");
  }
  void TearDown() override {
    session.reset();
    CSoundMan::Terminate();
    platform::SetAudioOutput(nullptr);
    platform::ResetSoundSystem(platform::DefaultSoundConfig());
    platform::SetClockMode(platform::ClockMode::Real);
    FxTest::TearDown();
  }
  std::unique_ptr<CSoundMan::CSndSession> session;
};

TEST_F(CharacterSoundTest, TheSoundFollowsTheEffectsLife) {
  // SetSound asks the decor for the distances of this module, which is why asked must read 6
  // below.
  entity->m_nMod = 6;
  fxDecor.hasDistances = true;
  CFXPerso fx(&fxDecor, 12, "FX\\", "sonore", entity.get());
  fx.SetSound(session.get(), 4, "souffle", 40, true);
  EXPECT_EQ(fxDecor.asked, 6);
  CSoundMan::CSound3D* sound = fx.GetSound();
  ASSERT_NE(sound, nullptr) << Warnings();
  EXPECT_EQ(sound->m_nVolume, 40);
  fx.Start();
  EXPECT_TRUE(sound->IsPlaying());
  fx.Pause();
  fx.Resume();
  fx.Run(0.1);
  EXPECT_TRUE(sound->IsPlaying());
  fx.Stop();  // a looping sound stops with the effect
  EXPECT_FALSE(sound->IsPlaying());
}

TEST_F(CharacterSoundTest, WithoutASessionOrASoundThereIsNoSound) {
  CFXPerso fx(&fxDecor, 12, "FX\\", "sonore", entity.get());
  fx.SetSound(nullptr, 4, "souffle", 40, true);
  EXPECT_EQ(fxDecor.asked, -99);  // nothing was even asked
  fx.SetSound(session.get(), 4, "absent", 40, true);
  EXPECT_EQ(fx.GetSound(), nullptr);
  fx.Start();
  fx.Run(1.0);
  fx.Stop();
  EXPECT_TRUE(fx.m_bStopped);
}

}  // namespace
