/*
 * Builds a walker entity from a skeleton, an animation and an automaton text, and replaces its
 * surroundings with fakes that the test can set and read. EntityStepTest prepares the family, type
 * and event names once per test; Load then writes the automaton to the test disk, creates the
 * entity and connects it to the decor and object manager. State helps to write the automaton text.
 * During a test, the fakes answer from plain public members and note some of the calls they
 * receive.
 */
#pragma once
// Entities of a small walker type loaded from a skeleton and an automaton text, with a recording
// decor, collision module and object manager (shared by the entity step, collision and sound
// tests).
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FakeWorldServices.h"
#include "TestSupport.h"
#include "WorldTestSupport.h"
#include "common/EntityCallback.h"
#include "platform/Clock.h"
#include "world/Automate.h"
#include "world/Entity.h"
#include "world/EntityDecor.h"
#include "world/EntityObjMan.h"
#include "world/EventNames.h"
#include "world/Family.h"
#include "world/Objet.h"

namespace entitytest {

const int32_t kGrey[3] = {64, 64, 64};
constexpr float kHalfPi = 1.5707964f;

// Event names by position: 0 default, 1 walk, 3 and 4 the turns, the others "eN".
inline std::string EventNames() {
  // Makes 41 names after the header line, for positions 0 to 40. Position 7 is "e7", so an
  // automaton can name an event by its number.
  std::string text = "\"#EVENT\"\n";
  for (int i = 0; i <= 40; ++i) {
    std::string name = i == 0 ? "default" : i == 1 ? "walk" : "e" + std::to_string(i);
    text += "\"" + name + "\"\n";
  }
  return text;
}

// A wall on the chosen sides: a probe whose end lies on that side (world x) is blocked.
class WallColModule : public FakeColModule {
 public:
  bool TestSegment(CFrame& from, CFrame& to, float*) override {
    CVector a, b;
    from.GetPosition(a, RootFrame);
    to.GetPosition(b, RootFrame);
    ++tests;
    // The result depends on blockAll alone: false means the probe is blocked, true that the way is
    // free. Every probe is counted in either case.
    return !(blockAll);
  }
  bool blockAll = false;
  int tests = 0;
};

class StepDecor : public IEntityDecor {
 public:
  CGFrameNode* GetPosBox(uint32_t, int32_t) override { return nullptr; }
  CGFrameNode* GetInBox(uint32_t, int32_t) override { return nullptr; }
  bool Shaded(const CVector&, int32_t) override { return false; }
  bool ShadowFrame(int32_t, CFrame&, float&) override { return false; }
  // The module number is ignored, so a value set under a key holds for every module.
  float ModuleValue(int32_t module, const char* key, float fallback) override {
    auto it = values.find(key);
    (void)module;
    return it == values.end() ? fallback : it->second;
  }
  bool ModuleSoundDistances(float& minimum, float& maximum, int32_t module) override {
    // The request is noted before the answer is decided, so a refused one is recorded too. In that
    // case the caller's two distances stay as they were.
    distanceAsks.push_back(module);
    if (!hasDistances) return false;
    minimum = distances[0];
    maximum = distances[1];
    return true;
  }
  int32_t ModuleAudioEnv(int32_t) override { return audioEnv; }
  IColModule* GetColBase(int32_t) override { return base ? base : &col; }
  WallColModule col;
  // Another collision module in place of col (null: col).
  IColModule* base = nullptr;
  std::map<std::string, float> values;
  bool hasDistances = false;
  float distances[2] = {0, 0};
  int32_t audioEnv = 0;
  std::vector<int32_t> distanceAsks;
};

// Notes the request and reports success without attaching or loading anything. For example, id 4
// into slot 2 is recorded as "attach 4 2".
class RecordingObjMan : public IEntityObjMan {
 public:
  bool AttachToSlot(CEntite*, int32_t id, int32_t slot) override {
    calls.push_back("attach " + std::to_string(id) + " " + std::to_string(slot));
    return true;
  }
  bool LoadObjectNoBox(int32_t id) override {
    calls.push_back("load " + std::to_string(id));
    return true;
  }
  CEntite* FirstEntity() override { return first; }
  CEntite* first = nullptr;
  std::vector<std::string> calls;
};

// Adds its id to a vector of the test each time it is called. It keeps only the pointer, so the
// vector must outlive the callback.
class Callback : public CEntityCallbackNode {
 public:
  Callback(const char* state, int32_t id, bool wide, std::vector<int>* fired)
      : CEntityCallbackNode(state, id, 0, nullptr, 0, wide, false), m_fired(fired) {}
  bool Call(int32_t, const char*, void*) override {
    m_fired->push_back(m_nId);
    return true;
  }
  std::vector<int>* m_fired;
};

class EntityStepTest : public WorldDiskTest {
 protected:
  void SetUp() override {
    WorldDiskTest::SetUp();
    // The mode in force is kept and put back in TearDown, so later tests don't inherit the virtual
    // clock.
    clockMode = platform::GetClockMode();
    platform::SetClockMode(platform::ClockMode::Virtual);
    std::string walk = testsupport::ReadFileBytes(std::string(WORLD_DATA_DIR) + "/walk.db");
    Put(0, "MESH/walker.db", walk);
    Put(0, "ANIM/walk.db", walk);
    names = EventNames();
    events = std::make_unique<CEventNameList>(names.data(), names.size());
    family = std::make_unique<CFamily>("humain", 1, "ANIM\\", true);
    type = std::make_unique<CGAnimType>("walker", 6, 100, family.get());
    ASSERT_TRUE(type->LoadAnimated("MESH\\", nullptr, "walk"));
  }
  void TearDown() override {
    // The entity uses the type, and the type the family, so they go in that order. It is also
    // needed because decor and objman are declared after entity and would be destroyed before it.
    entity.reset();
    type.reset();
    family.reset();
    platform::SetClockMode(clockMode);
    WorldDiskTest::TearDown();
  }
  // An entity of the walker type with that automaton text, facing +Z.
  CEntite* Load(const std::string& automaton, int32_t id = 5, ISndSession* session = nullptr,
                CNodeList* const* soundLists = nullptr) {
    // The counter gives each call its own file: the first writes a1.aut and loads it by the name
    // "a1".
    Put(0, "AUT/a" + std::to_string(++files) + ".aut", automaton);
    CFrame spawn;
    spawn.SetRotation(RootFrame, CQuaternion(CVector(1, 0, 0), -kHalfPi));
    // Assigning here deletes the entity of an earlier Load, so a pointer returned by that call is
    // no longer valid.
    entity = std::make_unique<CEntite>(&decor, "perso", "per", id, type.get(), session, 0, 0, spawn,
                                       100, 0.0f, 0.0f, 0.0f, -1, 1, 0, kGrey, kGrey);
    // Set before Load, so the object manager is already in place while the automaton is being
    // loaded.
    entity->m_pObjMan = &objman;
    std::string name = "a" + std::to_string(files);
    // The entity is returned even if loading fails; the outcome is kept in loaded for the test to
    // check.
    loaded = entity->Load(soundLists, name.c_str(), "AUT\\", events.get(), nullptr);
    return entity.get();
  }
  CVector World(CFrame* f) {
    CVector p;
    f->GetPosition(p, RootFrame);
    return p;
  }
  testsupport::QuietPlatform quiet;
  std::string names;
  std::unique_ptr<CEventNameList> events;
  std::unique_ptr<CFamily> family;
  std::unique_ptr<CGAnimType> type;
  std::unique_ptr<CEntite> entity;
  StepDecor decor;
  RecordingObjMan objman;
  bool loaded = false;
  int files = 0;
  platform::ClockMode clockMode = platform::ClockMode::Real;
};

inline std::string State(const std::string& name, const std::string& tags,
                         const std::string& transitions) {
  // The closing brace follows the transitions directly, so non-empty transitions must end with
  // their own line break. Empty ones give a state with an empty block.
  return "\"" + name + "\" walk " + tags + "\n{\n" + transitions + "}\n";
}

}  // namespace entitytest
