// The interpreter's command contract with the real world engine behind its world interface (the
// adventure engine a recording fake): the rows that call the world and whose world this engine
// set can build run against CGEngine through CInterpWorld; the others are skipped.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CommandContract.h"
#include "EngineFakes.h"
#include "TestSupport.h"
#include "engine/GEngine.h"
#include "engine/InterpWorld.h"
#include "platform/Clock.h"
#include "render/Tracker.h"
#include "world/GCamera.h"
#include "world/ObjMan.h"

namespace {

// A world engine without a place (its object folder a temporary one) and a mouse task.
class CRealWorldEngines : public contract::IContractEngines {
 public:
  // Sets up the virtual clock and the event table before building the engine, then puts the world
  // interface on top of it. Init() is not called, so there is no renderer.
  CRealWorldEngines() {
    clockMode = platform::GetClockMode();
    platform::SetClockMode(platform::ClockMode::Virtual);
    platform::ResetVirtualClock(1000000);
    folder.Write("events.txt", "\"#EVENT\"\n\"default\"\n");
    // The host folder as the game names it, on drive C mapped onto the host's root.
    std::string objects = folder.Path().string() + "/";
    // Turns the whole host path into the game's form: "/tmp/x/" becomes "\tmp\x\".
    for (char& c : objects)
      if (c == '/') c = '\\';
    CGEngineServices services;
    // The engine reaches the mouse through this object, so the mouse member is declared before the
    // engine and outlives it.
    services.mouse = [this] { return &mouse; };
    engine = std::make_unique<CGEngine>("DECOR\\", "DECOR\\", objects.c_str(), "WARPS\\", "SON\\",
                                        "events.txt", 1, 256, false, false, 0, false, services);
    world = std::make_unique<CInterpWorld>(*engine);
  }
  ~CRealWorldEngines() override {
    // The world interface was built on a reference to the engine, so it goes first; the clock mode
    // is put back once both are gone.
    world.reset();
    engine.reset();
    platform::SetClockMode(clockMode);
  }

  IAEngine* Adv() override { return &adv; }
  IGEngine* World() override { return world.get(); }
  CInterpServices Services() override {
    CInterpServices services;
    services.sound = &sound;
    services.mouse = &mouse;
    // A fixed time, so no row depends on when it runs.
    services.clock = [] { return 100.0; };
    return services;
  }
  bool Answer(const std::string&) override { return true; }  // the world answers for itself
  // Puts the engine into the state a fact describes. The answer is false for a fact it does not
  // know or when the engine refuses a step.
  bool Build(const std::string& fact) override {
    uint32_t id = 0, ms = 0;
    char state[16] = {};
    if (fact == "no camera tracker") return true;
    // Tried before the general pattern, which would also match this text and read "stopped" as the
    // state. For "timer 4 stopped after 1500 ms" the clock advances by 1500000 microseconds
    // between start and stop.
    if (std::sscanf(fact.c_str(), "timer %u stopped after %u ms", &id, &ms) == 2) {
      engine->CreateTimer(id);
      engine->StartTimer(id);
      platform::AdvanceVirtualClock(uint64_t(ms) * 1000);
      return engine->StopTimer(id);
    }
    // The width 15 leaves room for the terminator in the 16-byte buffer.
    if (std::sscanf(fact.c_str(), "timer %u %15s", &id, state) == 2) {
      const std::string s = state;
      engine->CreateTimer(id);
      if (s == "running") return engine->StartTimer(id);
      if (s == "paused") return engine->StartTimer(id) && engine->PauseTimer(id, false);
    }
    return false;
  }
  // No calls are recorded here; effects are judged by the state they leave behind, through
  // Check().
  bool Records() const override { return false; }
  std::vector<std::string> TakeCalls() override { return {}; }
  bool Observes() const override { return true; }
  // Goes by prefix only. A new wording under one of these prefixes also needs a branch in Holds(),
  // or it counts as not held.
  bool CanObserve(const std::string& effect) const override {
    return effect == "-" || effect.rfind("log ", 0) == 0 || effect.rfind("timer ", 0) == 0 ||
           effect.rfind("mouse ", 0) == 0 || effect.rfind("go to interest zone", 0) == 0;
  }
  // Returns the effects that hold, in the order given, so the caller can see which are missing.
  std::vector<std::string> Check(const std::vector<std::string>& effects,
                                 const std::string& trace) override {
    std::vector<std::string> held;
    for (const std::string& effect : effects)
      if (Holds(effect, trace)) held.push_back(effect);
    return held;
  }

 private:
  bool Holds(const std::string& effect, const std::string& trace) {
    // "No effect" is strict: not one timer exists and nothing was traced.
    if (effect == "-") return engine->Timers().GetCount() == 0 && trace.empty();
    if (effect.rfind("log ", 0) == 0)
      return trace.find(contract::Traced(effect.substr(4).c_str())) != std::string::npos;
    if (effect == "mouse visible") return mouse.visible;
    if (effect == "mouse hidden") return !mouse.visible;
    if (effect == "mouse active") return mouse.active;
    if (effect == "mouse inactive") return !mouse.active;
    uint32_t a = 0, b = 0, c = 0;
    // The third number is a flag, so any non-zero value matches a true m_bGoZIFlag. "go to
    // interest zone 2 5 1" needs a pending request with 2 and 5 stored and the flag set.
    if (std::sscanf(effect.c_str(), "go to interest zone %u %u %u", &a, &b, &c) == 3) {
      CObjMan& objects = *engine->ObjMan();
      return objects.m_bGoZIPending && objects.m_GoZI[0] == int32_t(a) &&
             objects.m_GoZI[1] == int32_t(b) && objects.m_bGoZIFlag == (c != 0);
    }
    char state[16] = {};
    if (std::sscanf(effect.c_str(), "timer %u %15s", &a, state) == 2) {
      const std::string s = state;
      // Not running is not enough: a stopped timer that still reads 1500 does not meet this.
      if (s == "stopped") return !engine->TimerRunning(a) && engine->TimerValue(a) == 0;
      // A paused timer still counts as running, so both states are required.
      if (s == "paused") return engine->TimerRunning(a) && engine->TimerPaused(a);
    }
    return false;
  }

  testsupport::TempDir folder;
  platform::ClockMode clockMode = platform::ClockMode::Real;
  CFakeAEngine adv;
  CFakeSndStream sound;
  CFakeMouseTask mouse;
  std::unique_ptr<CGEngine> engine;
  std::unique_ptr<CInterpWorld> world;
};

// Each call gives a fresh engine set, so no timers or pending requests pass from one row to
// another.
std::unique_ptr<contract::IContractEngines> MakeRealWorld() {
  return std::make_unique<CRealWorldEngines>();
}

// The rows whose calls reach the world interface.
std::vector<contract::Case> WorldCases() {
  std::vector<contract::Case> cases;
  // Keeps the rows whose expected calls contain "G.", the mark of a call on the world interface.
  for (const contract::Case& c : contract::Cases(&MakeRealWorld))
    if (std::string(c.row->calls).find("G.") != std::string::npos) cases.push_back(c);
  return cases;
}

using contract::CommandContract;

}  // namespace

// Runs the shared contract tests once per selected row, with CaseName supplying the name of each.
INSTANTIATE_TEST_SUITE_P(RealWorld, CommandContract, testing::ValuesIn(WorldCases()),
                         contract::CaseName);
