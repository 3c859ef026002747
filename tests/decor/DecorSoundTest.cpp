// The decor sound step (continuous and occasional sounds) and the way a module's ambient lines
// hand a playing continuous sound over.
#include <gtest/gtest.h>

#include "DecorTestSupport.h"
#include "decor/DecorSound.h"

namespace {

int Draw() { return int(float(platform::Rand()) * 3.0518509e-05f * 100.0f); }

TEST(DecorSoundStepTest, ContinuousSoundsLoopAndRestartOnceStopped) {
  FakeSoundClock clock;
  FakeSound sound(&clock, "rain.wav", 1, true);
  CDecorSoundState state;
  state.volume = 35;
  RunDecorSoundStep(sound, state, 0.1);
  EXPECT_EQ(sound.plays, 0) << "not enabled";
  state.enabled = true;
  RunDecorSoundStep(sound, state, 0.1);
  RunDecorSoundStep(sound, state, 0.1);
  EXPECT_EQ(sound.plays, 1);
  EXPECT_TRUE(sound.looping);
  EXPECT_EQ(sound.volume, 35);
  EXPECT_TRUE(state.playing);
  sound.Stop();
  state.playing = false;
  RunDecorSoundStep(sound, state, 0.1);
  EXPECT_EQ(sound.plays, 2);
}

TEST(DecorSoundStepTest, OccasionalSoundsAreTriedOncePerDelayWithTheirChance) {
  // The draws of the shared generator from this seed decide which tries play.
  platform::Srand(1234);
  std::vector<bool> expected;
  for (int i = 0; i < 6; ++i) expected.push_back(Draw() <= 50);
  platform::Srand(1234);

  FakeSoundClock clock;
  FakeSound sound(&clock, "owl.wav", 2, true);
  CDecorSoundState state;
  state.probability = 50;
  state.delay = 10;
  state.enabled = true;
  std::vector<bool> played;
  for (int second = 1; second <= 60; ++second) {
    const int before = sound.plays;
    RunDecorSoundStep(sound, state, 1.0);
    if (second % 10 != 0) {
      EXPECT_EQ(sound.plays, before) << second;
      continue;
    }
    played.push_back(sound.plays > before);
    if (sound.plays > before) {
      EXPECT_FALSE(sound.looping);
      // It never starts while still playing: the next step only clears the flag.
      state.playing = false;
    }
  }
  EXPECT_EQ(played, expected);
}

TEST(DecorSoundsTest, SoundsAreFoundByIdAndStoppedTogether) {
  FakeSoundMan manager;
  CDecorSounds ambient(manager, "DECOR\\Sound\\");
  auto* entry = ambient.Add("rain.wav", 70, false);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(ambient.Find(70), entry);
  EXPECT_EQ(ambient.Find(71), nullptr);
  EXPECT_FALSE(static_cast<FakeSound*>(entry->sound)->is3D);
  auto* sound = static_cast<FakeSound*>(entry->sound);
  entry->state->enabled = true;
  ambient.Step(0.1);
  EXPECT_TRUE(sound->playing);
  ambient.StopAll();
  EXPECT_FALSE(sound->playing);
}

}  // namespace
