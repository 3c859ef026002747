/*
 * Runs the shared world and sound rules against the fakes. Each rig owns its fake, so every test
 * begins with a fresh one.
 */
#include "AdvFakes.h"
#include "WorldRules.h"

namespace {

class FakeWorldRig {
 public:
  IAdvWorld& World() { return m_world; }
  // The same object as World(), so effects loaded there show here.
  IAdvEffects& Effects() { return m_world; }
  void NoArea() { m_world.areaLoaded = false; }
  void Enter(uint32_t area) {
    m_world.EnterArea(area);
    // Indexing alone adds the door, in its default state.
    m_world.doors[12];
    m_world.decorSounds[60] = true;
    m_world.decorObjects[61] = true;
    m_world.exits[62] = true;
    m_world.exitEntities[62] = 77;
    m_world.entities[77] = 0;
  }
  void FinishEffect(uint32_t id) { m_world.effects[id].done = true; }

 private:
  CFakeAdvWorld m_world;
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Fake, WorldRules, FakeWorldRig);

namespace {

class FakeSoundRig {
 public:
  IAdvSound& Sound() { return m_sound; }
  const char* SoundName() { return "bell"; }

 private:
  CFakeAdvSound m_sound;
};

}  // namespace

INSTANTIATE_TYPED_TEST_SUITE_P(Fake, SoundRules, FakeSoundRig);
