#pragma once
// The rules of the game world that the adventure engine relies on, as typed tests. The fake world
// passes them here; an adapter over the real object manager, decor manager and effect manager
// instantiates the same suite with its own rig (INSTANTIATE_TYPED_TEST_SUITE_P).
//
// A rig is default-constructible and offers:
//   IAdvWorld& World();  IAdvEffects& Effects();
//   void NoArea();                  no area loaded
//   void Enter(uint32_t area);      the area is current, with door 12, decor sound 60 and decor
//                                   object 61 (both on), exit 62 (on) naming entity 77
//   void FinishEffect(uint32_t id); the effect instance plays to its end
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "../common/TraceCapture.h"
#include "TestSupport.h"
#include "adventure/AdvServices.h"
#include "geometry3d/Frame.h"

template <typename Rig>
class WorldRules : public ::testing::Test {
 protected:
  WorldRules() : trace(dir) {}
  testsupport::TempDir dir;
  TraceCapture trace;
  Rig rig;
};

TYPED_TEST_SUITE_P(WorldRules);

TYPED_TEST_P(WorldRules, CurrentAreaFailsWithNoAreaAndLeavesItsArgument) {
  IAdvWorld& world = this->rig.World();
  this->rig.NoArea();
  uint32_t area = 1234;
  EXPECT_FALSE(world.CurrentArea(area));
  EXPECT_EQ(area, 1234u);
  this->rig.Enter(4);
  EXPECT_TRUE(world.CurrentArea(area));
  EXPECT_EQ(area, 4u);
}

TYPED_TEST_P(WorldRules, AnUnknownEffectCountsAsDone) {
  IAdvWorld& world = this->rig.World();
  this->rig.Enter(4);
  uint32_t area = 1234;
  EXPECT_FALSE(world.VFXExists(30));
  EXPECT_TRUE(world.VFXDone(30));
  EXPECT_FALSE(world.VFXArea(30, area));
  EXPECT_FALSE(world.StartVFX(30));
  EXPECT_FALSE(world.StopVFX(30));

  ASSERT_TRUE(world.LoadVFX(30, 5u, 4u, true));
  EXPECT_TRUE(world.VFXExists(30));
  EXPECT_FALSE(world.VFXDone(30));
  EXPECT_TRUE(world.VFXArea(30, area));
  EXPECT_EQ(area, 4u);
  EXPECT_TRUE(world.StartVFX(30));
  EXPECT_TRUE(world.StopVFX(30));
  EXPECT_TRUE(this->rig.Effects().IsFXStopped(30));
  EXPECT_TRUE(world.StartVFX(30));
  EXPECT_FALSE(this->rig.Effects().IsFXStopped(30));
  this->rig.FinishEffect(30);
  EXPECT_TRUE(world.VFXDone(30));

  world.ReleaseVFX(30);
  EXPECT_FALSE(world.VFXExists(30));
  EXPECT_TRUE(world.VFXDone(30));

  ASSERT_TRUE(world.LoadVFX(31));  // a free instance has no area
  EXPECT_TRUE(world.VFXExists(31));
  EXPECT_FALSE(world.VFXArea(31, area));
  world.ReleaseVFX(31);
}

TYPED_TEST_P(WorldRules, DoorsAndDecorOfTheCurrentArea) {
  IAdvWorld& world = this->rig.World();
  this->rig.Enter(4);
  EXPECT_TRUE(world.LockDoor(12, true));
  // A locked door stays as it is: unlocked, it opens and closes.
  EXPECT_TRUE(world.LockDoor(12, false));
  EXPECT_TRUE(world.ChangeDoorState(12, true, true));
  EXPECT_TRUE(world.ChangeDoorState(12, false, true));
  EXPECT_FALSE(world.LockDoor(99, true));
  EXPECT_FALSE(world.ChangeDoorState(99, true, true));

  EXPECT_TRUE(world.SoundActive(60));
  EXPECT_TRUE(world.EnableSound(60, false));
  EXPECT_FALSE(world.SoundActive(60));
  EXPECT_TRUE(world.ObjetDecorFixeActif(61));
  EXPECT_TRUE(world.EnableObjetDecorFixe(61, false));
  EXPECT_FALSE(world.ObjetDecorFixeActif(61));
  EXPECT_TRUE(world.ExitToModActive(62));
  EXPECT_TRUE(world.EnableExitToMod(62, false));
  EXPECT_FALSE(world.ExitToModActive(62));
  EXPECT_FALSE(world.EnableSound(99, true));
  EXPECT_FALSE(world.EnableObjetDecorFixe(99, true));
  EXPECT_FALSE(world.EnableExitToMod(99, true));

  int32_t entity = 0;
  ASSERT_TRUE(world.FindExitToMod(62, entity));
  EXPECT_EQ(entity, 77);
  EXPECT_TRUE(world.FindEntite(77));
  EXPECT_FALSE(world.FindExitToMod(99, entity));
  EXPECT_FALSE(world.FindEntite(999));
}

TYPED_TEST_P(WorldRules, TheFrameOfAnUnknownEntityIsRefusedWithAWarning) {
  this->rig.Enter(4);
  this->trace.Take();
  CFrame frame;
  EXPECT_FALSE(this->rig.World().EntiteFrame(999, frame));
  EXPECT_EQ(this->trace.Take(),
            "** WARNING: \xE9"
            "chec CObjMan::EntiteFrame (999) : entit\xE9 #999 inexistante...\n\r\n");
}

REGISTER_TYPED_TEST_SUITE_P(WorldRules, CurrentAreaFailsWithNoAreaAndLeavesItsArgument,
                            AnUnknownEffectCountsAsDone, DoorsAndDecorOfTheCurrentArea,
                            TheFrameOfAnUnknownEntityIsRefusedWithAWarning);

// The sound sessions. A rig offers IAdvSound& Sound() over an open device, and
// const char* SoundName(): a sound its sessions can load.
template <typename Rig>
class SoundRules : public ::testing::Test {
 protected:
  Rig rig;
};

TYPED_TEST_SUITE_P(SoundRules);

TYPED_TEST_P(SoundRules, ASessionLoadsAndRemovesSoundsById) {
  IAdvSound& sound = this->rig.Sound();
  ASSERT_TRUE(sound.IsDeviceOpen());
  std::unique_ptr<IAdvSound::ISession> session = sound.NewSession("SOUNDS\\");
  ASSERT_NE(session, nullptr);
  IAdvSound::ISound* flat = session->AddSound(this->rig.SoundName(), 70, 0);
  IAdvSound::ISound* placed = session->AddSound3D(this->rig.SoundName(), 71, 0);
  ASSERT_TRUE(flat && placed);
  flat->Play(0);
  flat->SetVolume(50);
  EXPECT_TRUE(flat->Stop());
  EXPECT_TRUE(session->Rem(70));
  EXPECT_FALSE(session->Rem(70));
  // 71 goes with its session.
}

REGISTER_TYPED_TEST_SUITE_P(SoundRules, ASessionLoadsAndRemovesSoundsById);
