#pragma once
// The effects tests' world: a game installed in a temporary folder, a character of three named
// mesh elements and a frame without mesh ("tete", "corps", "vide", "jambe"), an animated object,
// scripts written into the effects folder, and the clock that seeds the random generator fixed.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "DbText.h"
#include "DbWriter.h"
#include "WorldTestSupport.h"
#include "fx/FXScriptAnalyse.h"
#include "fx/FXScriptLexico.h"
#include "platform/DateTime.h"
#include "world/Entity.h"
#include "world/EntityDecor.h"
#include "world/Family.h"
#include "world/Objet.h"

namespace fxtest {

inline const int32_t kGrey[3] = {64, 64, 64};

inline std::string Triangle(const std::string& mesh) {
  return "mesh \"" + mesh + "\"\n  materials \"m\"\n  vertex 0 0 0\n  vertex 10 0 0\n" +
         "  vertex 0 10 0\n  face 0 1 2 0\nend\n";
}

inline std::string CharacterScene() {
  return "material \"m\"\nend\n" + Triangle("a") + Triangle("b") + Triangle("c") +
         "frame \"tete\"\n  mesh \"a\"\nend\n"
         "frame \"corps\"\n  mesh \"b\"\nend\n"
         "frame \"vide\"\nend\n"
         "frame \"jambe\"\n  mesh \"c\"\nend\n";
}

// A skeleton with one mesh element and a 10-frame "pause" animation.
inline std::string AnimatedScene() {
  return "version 11\nmaterial \"m\"\nend\n" + Triangle("body") +
         "frame \"_REPERE\"\n  kind 1\nend\n"
         "frame \"BASSIN\"\n  parent \"_REPERE\"\n  kind 1\nend\n"
         "frame \"flamme\"\n  mesh \"body\"\nend\n"
         "animation \"_REPERE\"\n  word 10\n  poskey 0 0 0 0\n  poskey 10 0 0 40\nend\n";
}

class NoDecor : public IEntityDecor {
 public:
  CGFrameNode* GetPosBox(uint32_t, int32_t) override { return nullptr; }
  CGFrameNode* GetInBox(uint32_t, int32_t) override { return nullptr; }
  bool Shaded(const CVector&, int32_t) override { return false; }
  bool ShadowFrame(int32_t, CFrame&, float&) override { return false; }
  IColModule* GetColBase(int32_t) override { return nullptr; }
};

// The decor manager's answers about modules, as a test sets them.
class FakeFXDecor : public NoDecor {
 public:
  bool CurrentModule(int32_t& module) const override {
    if (current < 0) return false;
    module = current;
    return true;
  }
  bool ModuleSoundDistances(float& minimum, float& maximum, int32_t module) override {
    asked = module;
    if (!hasDistances) return false;
    minimum = 5.0f;
    maximum = 50.0f;
    return true;
  }
  int32_t current = -1;
  bool hasDistances = false;
  int32_t asked = -99;
};

class FxTest : public WorldDiskTest {
 protected:
  static constexpr int64_t kSeconds = 1234567;

  void SetUp() override {
    WorldDiskTest::SetUp();
    platform::SetTimeSource([] { return kSeconds * 1000 + 250; });
    Put(0, "MESH/perso.db", dbtool::WriteDb(dbtool::ParseDbText(CharacterScene())));
    family = std::make_unique<CFamily>("rien", 3, "ANIM\\", false);
    type = std::make_unique<CObjet>("perso", 7, 100, family.get());
    ASSERT_TRUE(type->Load("MESH\\", nullptr));
    entity = NewEntity("perso", 7, type.get());
    trace->Take();
  }
  void TearDown() override {
    entity.reset();
    animated.reset();
    animType.reset();
    type.reset();
    animFamily.reset();
    family.reset();
    platform::SetTimeSource({});
    WorldDiskTest::TearDown();
  }
  std::unique_ptr<CEntite> NewEntity(const char* name, int32_t id, CObjet* of) {
    auto e = std::make_unique<CEntite>(&decor, name, id, of, nullptr, 0, 0, 100, 0.0f, 90.0f, 30.0f,
                                       -1, -1, kGrey, kGrey);
    e->Load(nullptr, nullptr, nullptr, nullptr, nullptr);
    return e;
  }
  // The animated object "torche": its state time drives object parameters.
  CEntite* Animated() {
    const std::string scene = dbtool::WriteDb(dbtool::ParseDbText(AnimatedScene()));
    Put(0, "MESH/torche.db", scene);
    Put(0, "ANIM/torche.db", scene);
    animFamily = std::make_unique<CFamily>("torche", 4, "ANIM\\", true);
    animType = std::make_unique<CGAnimType>("torche", 8, 100, animFamily.get());
    EXPECT_TRUE(animType->LoadAnimated("MESH\\", nullptr, nullptr));
    animated = NewEntity("torche", 8, animType.get());
    trace->Take();
    return animated.get();
  }
  void Script(const std::string& name, const std::string& text) {
    Put(0, "FX/" + name + ".ses", text);
  }
  // The definitions a character (or object) analysis makes of a script text.
  std::vector<CFXEffetRef> Definitions(
      std::string text, CEntite* owner,
      CFXScriptAnalyse::Dialect dialect = CFXScriptAnalyse::Dialect::Character) {
    text.push_back(0);
    CFXScriptLexico lexer("", text.data(), uint32_t(text.size() - 1));
    CFXScriptAnalyse analyse(dialect, lexer, owner);
    analyse.Analyse([](CFXScriptAnalyse::MainSection&) {});
    return analyse.m_Definitions;
  }
  // The trace since the last call, without the lines every file open writes.
  std::string Warnings() {
    std::string all = trace->Take(), out;
    size_t at = 0;
    while (at < all.size()) {
      size_t end = all.find("\r\n", at);
      end = end == std::string::npos ? all.size() : end + 2;
      const std::string line = all.substr(at, end - at);
      if (line.rfind("-- ok --", 0) != 0 && line.rfind("** \xE9"
                                                       "chec **",
                                                       0) != 0)
        out += line;
      at = end;
    }
    return out;
  }
  // The names of the entity's mesh-bearing elements, in element-slot order.
  std::vector<std::string> MeshNames(CEntite* e) {
    std::vector<std::string> names;
    for (auto& element : e->m_MeshSet.elements)
      if (element->mesh) names.push_back(element->name);
    return names;
  }
  const CElementMaterial& Material(CEntite* e, size_t slot) { return e->m_ElementMaterials[slot]; }

  testsupport::QuietPlatform quiet;
  NoDecor decor;
  FakeFXDecor fxDecor;
  std::unique_ptr<CFamily> family, animFamily;
  std::unique_ptr<CObjet> type;
  std::unique_ptr<CGAnimType> animType;
  std::unique_ptr<CEntite> entity, animated;
};

}  // namespace fxtest
