// The interpreter's world interface over a real world engine.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "WorldTestSupport.h"
#include "decor/DecMan.h"
#include "engine/GEngine.h"
#include "engine/InterpWorld.h"
#include "platform/Clock.h"
#include "world/ObjMan.h"

namespace {

// Calls a CInterpWorld through the IGEngine interface and checks both its answers and the state of
// the real CGEngine beneath it. The fixture builds the two on a test disk under the virtual clock,
// so time moves only when a test advances it. No test loads a place or adds an entity, so the
// decor and entity calls run with nothing to act on.
class InterpCountingWait : public CWaitCallback {
 public:
  InterpCountingWait() : CWaitCallback("pause", 5, nullptr) {}
  bool Call(uint32_t, void*) override { return ++calls, true; }
  int calls = 0;
};

class InterpWorldTest : public WorldDiskTest {
 protected:
  void SetUp() override {
    WorldDiskTest::SetUp();
    // Saved before the switch to virtual time, so TearDown can put the process-wide mode back.
    clockMode = platform::GetClockMode();
    platform::SetClockMode(platform::ClockMode::Virtual);
    Put(0, "OBJETS/events.txt", "\"#EVENT\"\n\"default\"\n");
    engine = std::make_unique<CGEngine>("DECOR\\", "DECOR\\", "OBJETS\\", "WARPS\\", "SON\\",
                                        "events.txt", 1, 256, false, false, 0, false);
    world = std::make_unique<CInterpWorld>(*engine);
  }
  void TearDown() override {
    // The world was built on a reference to the engine, so it goes first.
    world.reset();
    engine.reset();
    platform::SetClockMode(clockMode);
    WorldDiskTest::TearDown();
  }
  std::unique_ptr<CGEngine> engine;
  std::unique_ptr<CInterpWorld> world;
  platform::ClockMode clockMode = platform::ClockMode::Real;
};

TEST_F(InterpWorldTest, ScriptTimersPauseAsTheScriptsDo) {
  IGEngine& w = *world;
  w.CreateTimer(7);
  w.StartTimer(7);
  platform::AdvanceVirtualClock(1500000);
  // Whatever value the script gives, the pause is the script's own: the world's resume ends it.
  w.PauseTimer(7, 1);
  EXPECT_TRUE(w.TimerPaused(7));
  engine->Pause();
  engine->Resume();
  EXPECT_FALSE(w.TimerPaused(7));
  EXPECT_TRUE(w.TimerRunning(7));
  // The 1500000 microseconds advanced before the pause read as 1500 milliseconds.
  EXPECT_EQ(w.TimerValue(7), 1500u);
  w.StopTimer(7);
  w.ReleaseTimer(7);
  EXPECT_EQ(engine->Timers().GetCount(), 0);
}

TEST_F(InterpWorldTest, DecorQuestionsWithoutAPlace) {
  IGEngine& w = *world;
  // A marker value: the failed query must leave it untouched.
  uint32_t area = 77;
  EXPECT_FALSE(w.CurrentArea(area));
  EXPECT_EQ(area, 77u);
  EXPECT_EQ(w.GetAreaType(), 2);
  w.SetAreaParent(12);
  EXPECT_EQ(engine->DecMan()->m_nParent, 12);
  EXPECT_FALSE(w.CameraLocked());
  EXPECT_FALSE(w.ForceCamera(1, -1, true));
  EXPECT_FALSE(w.IsGoZIPending());
  w.GoZI(3, 4, 1);
  EXPECT_TRUE(w.IsGoZIPending());
}

TEST_F(InterpWorldTest, ARefusedWaitStaysWithTheCaller) {
  IGEngine& w = *world;
  InterpCountingWait wait;
  // The wait lives on the stack, so a refusal must not take ownership of it.
  EXPECT_FALSE(w.EntiteCallback(&wait, 999));
  EXPECT_FALSE(w.EntiteSyncCallback(&wait, 999));
  EXPECT_FALSE(w.EntiteGotoCallback(&wait, 999));
  EXPECT_EQ(wait.calls, 0);
  // Commands on an entity no list holds do nothing.
  w.RangeArc(999);
  w.PrendArc(999, true);
  w.ForcePause(999, 1, true);
}

}  // namespace
