#pragma once
// The effects' world: an object manager over a decor whose current module the test sets, an
// effects folder "FX\" with its "fxauto.cfg" (meshes and animations in FX\MESH\ and FX\ANIM\),
// the scene "torche" (two mesh elements, "flamme" and "halo", and a 40-frame animation), and
// helpers that write definitions and scripts and run frames.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FxFixture.h"
#include "fx/FXAutonome.h"
#include "fx/FXEffet.h"
#include "world/FXMan.h"
#include "world/ObjMan.h"

namespace fxtest {

// Two mesh elements (no skeleton: an object's scripts name its mesh frames); the animation of
// "flamme" lasts 40 frames.
inline std::string ElementScene() {
  return "version 11\nmaterial \"m\"\nend\n" + Triangle("body") + Triangle("ring") +
         "frame \"flamme\"\n  mesh \"body\"\nend\n"
         "frame \"halo\"\n  mesh \"ring\"\nend\n"
         "animation \"flamme\"\n  word 40\n  poskey 0 0 0 0\n  poskey 40 0 0 40\nend\n";
}

// A decor whose modules link as the test says.
class LinkDecor : public FakeFXDecor {
 public:
  bool IsModuleLinked(int32_t b, int32_t a) override {
    return b == a || (a == linkedFrom && b == linkedTo);
  }
  int32_t linkedFrom = -2, linkedTo = -2;
};

// A callback that records its calls; optionally runs an action inside the call.
class RecordingCallback : public CFXCallback {
 public:
  RecordingCallback(std::vector<std::string>* log, int32_t id, int32_t priority, int32_t keep,
                    double time, int32_t instance)
      : CFXCallback("FX Callback", id, priority, &marker, keep, time, instance), log(log) {}
  void Call(int32_t instance, void* owner) override {
    log->push_back(std::to_string(m_nId) + "@" + std::to_string(instance) +
                   (owner == &marker ? "" : " wrong owner"));
    if (action) action();
  }
  std::vector<std::string>* log;
  std::function<void()> action;
  static inline int marker = 0;
};

class EffectWorld : public FxTest {
 protected:
  static constexpr double kFrame = 1.0 / 30.0;

  void SetUp() override {
    FxTest::SetUp();
    Put(0, "OBJETS/events.txt", "\"#EVENT\"\n\"default\"\n");
    const std::string scene = dbtool::WriteDb(dbtool::ParseDbText(ElementScene()));
    Put(0, "FX/MESH/torche.db", scene);
    Put(0, "FX/ANIM/torche.db", scene);
    Put(0, "FX/fxauto.cfg",
        "SCRIPT_ENTITE\n[Path]\nID 0\nMesh \"MESH\\\"\nAnim \"ANIM\\\"\nTexture \"MESH\\\"\n"
        "[End]\n");
    linkDecor.current = 2;
    man = std::make_unique<CObjMan>("OBJETS\\", &linkDecor, "events.txt");
    box = std::make_unique<CGFrameNode>("P", 1, 0, 2);
    trace->Take();
  }
  void TearDown() override {
    effects.clear();
    man.reset();
    box.reset();
    FxTest::TearDown();
  }
  void Eff(const std::string& name, const std::string& text) {
    Put(0, "FX/" + name + ".eff", text);
  }
  // A created effect of that definition text (kept until the test ends).
  CFXEffet* Effect(const std::string& name, const std::string& text) {
    Eff(name, text);
    effects.push_back(std::make_unique<CFXEffet>(man.get(), nullptr, "FX\\", name.c_str()));
    EXPECT_TRUE(effects.back()->Create()) << Warnings();
    return effects.back().get();
  }
  void Frames(CFXEffet* effect, int count, double dt = kFrame) {
    for (int i = 0; i < count; ++i) effect->RunInstances(dt);
  }
  // The names of the mesh elements of the scene, in element-slot order.
  std::vector<std::string> Slots() {
    CFXAutonome probe(&linkDecor, 0, "probe", ElementType(), nullptr, 100, 0, 0);
    probe.Load(nullptr, nullptr, nullptr, nullptr, nullptr);
    return MeshNames(&probe);
  }
  CObjet* ElementType() {
    if (!elementType) {
      elementFamily = std::make_unique<CFamily>("torche", 0, "FX\\ANIM\\", false);
      elementType = std::make_unique<CGAnimType>("torche", 0, 100, elementFamily.get());
      EXPECT_TRUE(elementType->LoadAnimated("FX\\MESH\\", nullptr, nullptr));
    }
    return elementType.get();
  }

  LinkDecor linkDecor;
  std::unique_ptr<CObjMan> man;
  std::unique_ptr<CGFrameNode> box;
  std::vector<std::unique_ptr<CFXEffet>> effects;
  std::unique_ptr<CFamily> elementFamily;
  std::unique_ptr<CGAnimType> elementType;
};

}  // namespace fxtest
