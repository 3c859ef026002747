#pragma once
// An object manager over a recording decor (one place, modules, boxes, exits found by entity id)
// and entities of the walker type of the entity step tests.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "EntityFixture.h"
#include "FakeWorldServices.h"
#include "world/Door.h"
#include "world/Entity.h"
#include "world/EntityDecor.h"
#include "world/ObjMan.h"
#include "world/Projectile.h"

namespace objmantest {

using namespace entitytest;

class RunDecor : public StepDecor {
 public:
  bool CurrentArea(int32_t& p) const override {
    if (place < 0) return false;
    p = place;
    return true;
  }
  bool CurrentModule(int32_t& m) const override {
    if (place < 0) return false;
    m = module;
    return true;
  }
  void SetCurrentModule(int32_t m) override {
    module = m;
    log.push_back("module " + std::to_string(m));
  }
  bool PurgeCollisionsLists() override {
    log.push_back("purge");
    return true;
  }
  bool IsModuleLinked(int32_t b, int32_t a) override { return b == a || links.count({a, b}) != 0; }
  bool AreaDoorsAngle(int32_t, uint32_t& angle) override {
    if (doorsAngle < 0) return false;
    angle = uint32_t(doorsAngle);
    return true;
  }
  CGFrameNode* GetPosBox(uint32_t id, int32_t) override { return Find(posBoxes, id); }
  CGFrameNode* GetInBox(uint32_t id, int32_t) override { return Find(inBoxes, id); }
  CGFrameNode* GetFirstPosBox(int32_t) override {
    return posBoxes.empty() ? nullptr : posBoxes.front().get();
  }
  CGFrameNode* GetFirstInBox(int32_t) override {
    return inBoxes.empty() ? nullptr : inBoxes.front().get();
  }
  bool FindExitUnder(CGFrameNode& entity, CExitInfo& exit) override {
    auto it = exits.find(entity.m_nId);
    if (it == exits.end() || entity.m_nMod != it->second.second) return false;
    CVector p;
    entity.GetFrame()->GetPosition(p, RootFrame);
    if (auto from = exitsFromZ.find(entity.m_nId); from != exitsFromZ.end() && p.z < from->second)
      return false;
    if (auto box = exitBoxes.find(entity.m_nId);
        box != exitBoxes.end() && !box->second.Holds(p))
      return false;
    exit = it->second.first;
    return true;
  }
  bool MarkExitCrossed(int32_t id) override {
    log.push_back("crossed " + std::to_string(id));
    return true;
  }
  CNodeList* GetFixedDecorObjects() override { return &fixed; }
  bool InTrigger(CGFrameNode& entity, int32_t trigger) override {
    log.push_back("in trigger " + std::to_string(trigger) + " " + entity.GetName());
    return trigger == holdingTrigger;
  }

  // A box of the module at world (x, 0, z).
  CGFrameNode* AddBox(bool entry, int32_t id, int32_t module, float x, float z) {
    auto box = std::make_unique<CGFrameNode>("P", id, 0, module);
    box->m_Frame.SetPosition(RootFrame, CVector(x, 0, z));
    auto& list = entry ? inBoxes : posBoxes;
    list.push_back(std::move(box));
    return list.back().get();
  }

  int32_t place = 1;
  int32_t module = 4;
  int32_t doorsAngle = -1;
  // The trigger that holds whatever entity is asked about (-1: none).
  int32_t holdingTrigger = -1;
  std::set<std::pair<int32_t, int32_t>> links;
  // By entity id: the exit and the module the entity must stand in.
  std::map<int32_t, std::pair<CExitInfo, int32_t>> exits;
  // By entity id: the exit holds the entity only from this z on (none: wherever it stands).
  std::map<int32_t, float> exitsFromZ;
  // A rectangle of the level plane (world x and z).
  struct Area {
    float x0, x1, z0, z1;
    bool Holds(const CVector& p) const { return p.x >= x0 && p.x <= x1 && p.z >= z0 && p.z <= z1; }
  };
  // By entity id: the exit holds the entity only within this area (none: wherever it stands).
  std::map<int32_t, Area> exitBoxes;
  std::vector<std::unique_ptr<CGFrameNode>> posBoxes, inBoxes;
  CNodeList fixed;
  std::vector<std::string> log;

 private:
  static CGFrameNode* Find(std::vector<std::unique_ptr<CGFrameNode>>& list, uint32_t id) {
    for (auto& b : list)
      if (b->m_nId == int32_t(id)) return b.get();
    return nullptr;
  }
};

// An entity whose frame step is recorded and answers as told.
class RecordingEntite : public CEntite {
 public:
  using CEntite::CEntite;
  bool Run(double elapsed) override {
    if (log) log->push_back(std::string("run ") + GetName());
    const bool ran = answer && CEntite::Run(elapsed);
    if (stepZ != 0.0f) m_pReference->Translate(RootFrame, CVector(0.0f, 0.0f, stepZ));
    // As a script run from one of its callbacks would: the entity is released (and deleted).
    if (CObjMan* man = releasedBy) man->ReleaseEntite(LIST_CHARACTERS, m_nId);
    return ran;
  }
  std::vector<std::string>* log = nullptr;
  bool answer = true;
  CObjMan* releasedBy = nullptr;
  // A move of the step along z, as a walk would make it.
  float stepZ = 0.0f;
};

class FakeProjectile : public world::IProjectile {
 public:
  FakeProjectile(int32_t id, int result, std::vector<std::string>* log)
      : IProjectile(id), result(result), log(log) {}
  ~FakeProjectile() override { log->push_back("projectile deleted " + std::to_string(m_nId)); }
  int Run(double) override {
    log->push_back("projectile " + std::to_string(m_nId));
    return result;
  }
  int result;
  std::vector<std::string>* log;
};

// Characters: a pause that events break, the walk, and the wait at a door (event 8) that lets
// the walk events sent meanwhile go; a door's two states.
inline std::string CharacterAutomaton() {
  return State("pause", "break", "  walk marche\n  e8 \"pause - porte\"\n") +
         State("marche", "", "  default pause\n") +
         State("pause - porte", "volatile", "  default pause\n") + "end\n";
}
inline std::string DoorAutomaton() {
  return State("pause", "", "  e8 open\n  e9 close\n") + State("open", "", "  default pause\n") +
         State("close", "", "  default pause\n") + "end\n";
}

class ObjManTest : public EntityStepTest {
 protected:
  void SetUp() override {
    EntityStepTest::SetUp();
    Put(0, "OBJETS/events.txt", names);
    Put(0, "AUT/perso.aut", CharacterAutomaton());
    Put(0, "AUT/porte.aut", DoorAutomaton());
    man = std::make_unique<CObjMan>("OBJETS\\", &decor, "events.txt");
  }
  void TearDown() override {
    man.reset();
    world::SetProjectileFactory({});
    EntityStepTest::TearDown();
  }
  // A loaded entity of the walker type standing at (x, 0, z) of the module, put in the list.
  template <class Entity = RecordingEntite>
  Entity* Add(int32_t list, const char* name, const char* className, int32_t id, int32_t module,
              const char* automaton = "perso", float x = 0, float z = 0) {
    CFrame spawn;
    spawn.SetPosition(RootFrame, CVector(x, 0, z));
    auto* e = new Entity(&decor, name, className, id, type.get(), nullptr, decor.place, module,
                         spawn, 100, 0.0f, 0.0f, 0.0f, -1, 1, 0, kGrey, kGrey);
    e->m_pObjMan = man.get();
    e->log = &log;
    EXPECT_TRUE(e->Load(nullptr, automaton, "AUT\\", events.get(), nullptr)) << trace->Take();
    if (module < 0) e->Enable(true);
    man->AddToList(list, e);
    log.clear();  // loading runs the first step
    return e;
  }
  CDoor* AddDoor(int32_t number, CEntite* entity, bool open, bool locked) {
    auto* door = new CDoor(number, entity, 0, 40, open, locked, 0);
    man->m_Lists[LIST_DOORS].Insert(door);
    return door;
  }
  // The names the walk yields.
  std::vector<std::string> Walk(int32_t module, bool visibleOnly, bool skipFixed, bool inactive) {
    std::vector<std::string> names;
    for (CEntite* e = man->GetFirstEntite(module, visibleOnly, skipFixed, inactive); e;
         e = man->GetNextEntite(-1, visibleOnly, skipFixed, inactive))
      names.push_back(e->GetName());
    return names;
  }
  // Runs frames of a 30th of a second.
  int32_t Frames(int count, CEntite* tracked = nullptr) {
    int32_t result = 0;
    for (int i = 0; i < count; ++i) {
      platform::AdvanceVirtualClock(33333);
      result = man->Run(tracked);
    }
    return result;
  }

  RunDecor decor;
  std::vector<std::string> log;
  // What the effect manager was asked (a fake installed by the test).
  std::vector<std::string> fx;
  std::unique_ptr<CObjMan> man;
};

}  // namespace objmantest
