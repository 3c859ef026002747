/*
 * Follows sounds from the engine down to a fake device: loading, playing, unloading, refusal of
 * names, and the closing of scopes. Each scope, 0 to 2, has its own session, and a sound belongs
 * to the scope it was loaded in. The checks compare the device's call list, which Take empties
 * each time, so order matters as much as content.
 */
#include <gtest/gtest.h>

#include "AdvTestSupport.h"

namespace {

class SoundTest : public AdvTest {
 protected:
  // The area is entered before any sound is loaded, because 3D sounds depend on it. The calls made
  // by opening the sessions are then dropped.
  void SetUp() override {
    world.EnterArea(4);
    Engine().m_nQuest = 1;
    Engine().m_nChapter = 3;
    Engine().OpenScopeSession(1);
    Engine().OpenScopeSession(2);
    sound.Take();
  }
  // The cast holds because the sessions come from the fake device. The scope must have an open
  // session, or a null pointer is dereferenced.
  CFakeAdvSound::Session& Session(int32_t scope) {
    return *static_cast<CFakeAdvSound::Session*>(Engine().m_pSessions[scope].get());
  }
};

TEST_F(SoundTest, TwoDimensionalSoundsLoadPlayStopAndUnload) {
  EXPECT_EQ(Session(0).directory, "SOUNDS\\");
  EXPECT_TRUE(Engine().LoadSound2D(0, "bell", 70));
  EXPECT_TRUE(Engine().PlaySound(70, 80, true));
  EXPECT_TRUE(Engine().PlaySound(70, 50, false));
  EXPECT_TRUE(Engine().StopSound(70));
  EXPECT_TRUE(Engine().UnloadSound(70));
  EXPECT_FALSE(Engine().UnloadSound(70));
  EXPECT_FALSE(Engine().PlaySound(70, 80, true));
  // Each play starts the sound first and sets its volume afterwards. The second unload and the
  // play after it find nothing and add no calls.
  EXPECT_EQ(sound.Take(), (Calls{"AddSound(\"bell\", 70, 0)", "Play(70, 1)", "SetVolume(70, 80)",
                                 "Play(70, 0)", "SetVolume(70, 50)", "Stop(70)", "RemSound(70)"}));
  EXPECT_EQ(Trace(), "INFO: CAdvSound[ 70 ]::~CAdvSound()\n\r\n");
}

TEST_F(SoundTest, ThreeDimensionalSoundsLoadOnlyInTheirCurrentArea) {
  EXPECT_TRUE(Engine().LoadSound3D(1, "wind", 71, 9, 4));
  EXPECT_EQ(sound.Take(), Calls{"AddSound3D(\"wind\", 71, 0)"});
  EXPECT_EQ(WorldCalls(), Calls{"MoveSoundToBox(9, 1)"});
  EXPECT_TRUE(Session(1).sounds.count(71));

  // Area 7 is not the current one, so the sound is accepted and filed but the device is not asked
  // to load it.
  EXPECT_TRUE(Engine().LoadSound3D(1, "rain", 72, 9, 7));
  EXPECT_EQ(sound.Take(), Calls{});
  EXPECT_FALSE(Engine().PlaySound(72, 80, false));  // not loaded until area 7 is current

  // A duplicate is refused and leaves the first one loaded.
  EXPECT_FALSE(Engine().LoadSound3D(1, "wind", 71, 3, 4));
  EXPECT_EQ(sound.Take(), Calls{});
  EXPECT_TRUE(Session(1).sounds.count(71));
  // Still box 9 and not the 3 of the refused duplicate.
  EXPECT_EQ(Engine().GetSound3D(71)->m_nBox, 9u);

  // A 3D sound answers before a 2D one of the same id.
  EXPECT_TRUE(Engine().LoadSound2D(2, "other", 71));
  sound.Take();
  EXPECT_TRUE(Engine().StopSound(71));
  EXPECT_TRUE(Engine().UnloadSound(71));
  EXPECT_NE(Engine().GetSound2D(71), nullptr);
  EXPECT_EQ(sound.Take(), (Calls{"Stop(71)", "RemSound(71)"}));
  EXPECT_FALSE(Session(1).sounds.count(71));
  EXPECT_TRUE(Session(2).sounds.count(71));
}

TEST_F(SoundTest, OnlyABareSoundNameReachesTheSession) {
  // Any ".." is enough for refusal, even in "a..b", which has no separator. The accepted name at
  // the end shows that a single dot is fine.
  const char* names[] = {"../music", "sfx/door", "sfx\\door", "C:door", "", "..", "a..b"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Engine().LoadSound2D(0, name, 80));
    EXPECT_FALSE(Engine().LoadSound3D(0, name, 81, 9, 4));
    EXPECT_EQ(sound.Take(), Calls{});
    const std::string warning =
        std::string("chec CAdvSound[ 80 ]::Load() : nom de son refus\xE9 (\"") + name +
        "\")...\n\r\n";
    EXPECT_NE(Trace().find(warning), std::string::npos);
    // A failed load can leave its linker behind. Freeing both ids keeps the next name from being
    // refused as a duplicate instead of for its spelling.
    Engine().UnloadSound(80);
    Engine().UnloadSound(81);
  }
  EXPECT_TRUE(Engine().LoadSound2D(0, "door-01.wav", 80));
}

TEST_F(SoundTest, WithoutADeviceNoSessionAndNoSound) {
  // The engine set up by the fixture already has sessions, so it is destroyed before the device is
  // closed.
  DestroyEngine();
  sound.deviceOpen = false;
  Engine().OpenScopeSession(1);
  EXPECT_EQ(sound.Take(), Calls{});
  EXPECT_FALSE(Engine().LoadSound2D(0, "bell", 70));
  EXPECT_FALSE(Engine().LoadSound3D(1, "wind", 71, 9, 4));
  EXPECT_FALSE(Engine().PlaySound(70, 80, false));
  EXPECT_TRUE(Engine().UnloadSound(70));  // the linker was kept
}

TEST_F(SoundTest, ScopesEndWithTheirSoundsThenTheirSession) {
  EXPECT_FALSE(Engine().LoadSound2D(3, "bell", 70));
  EXPECT_FALSE(Engine().LoadSound3D(-1, "bell", 70, 9, 4));
  Engine().LoadSound2D(2, "bell", 70);
  Engine().LoadSound3D(2, "wind", 71, 9, 4);
  Engine().LoadSound2D(1, "horn", 72);
  Engine().LoadSound3D(0, "river", 73, 9, 4);
  sound.Take();
  // Chapter is scope 2 and quest is scope 1. Closing one leaves the sounds of the others loaded,
  // so the river sound of scope 0 lasts until the engine is destroyed.
  Engine().CloseChapterLinkers();
  EXPECT_EQ(sound.Take(), (Calls{"RemSound(70)", "RemSound(71)", "~Session(\"SOUNDS\\\")"}));
  EXPECT_EQ(Engine().m_pSessions[2], nullptr);
  Engine().CloseQuestLinkers();
  EXPECT_EQ(sound.Take(), (Calls{"RemSound(72)", "~Session(\"SOUNDS\\\")"}));
  DestroyEngine();
  // Then the events' session goes with the event server.
  EXPECT_EQ(sound.Take(), (Calls{"RemSound(73)", "~Session(\"SOUNDS\\\")", "~Session(\"WORLDSND\\\")"}));
  EXPECT_EQ(sound.liveSessions, 0);
}

}  // namespace
