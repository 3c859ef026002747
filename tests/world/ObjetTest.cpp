// Entity types built from scene databases: elements, flags, scale, radius and the material
// bookkeeping of the highlight.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "DbText.h"
#include "DbWriter.h"
#include "TestSupport.h"
#include "WorldTestSupport.h"
#include "world/Automate.h"
#include "world/EventNames.h"
#include "world/Family.h"
#include "world/Objet.h"

namespace {

constexpr char kMaterials[] =
    "material \"bois\"\n  ambient 0x80402010\n  specular 0xFF0000FF\n  transparency 0.25\n"
    "  flags 0x5\nend\n"
    "material \"bois2\"\n  name \"bois\"\n  flags 0x9\nend\n"
    "material \"fer\"\n  ambient 0xFF00FF00\n  flags 0x2\nend\n";

constexpr char kMesh[] =
    "mesh \"caisse\"\n  materials \"bois\" \"fer\" \"absent\"\n  vertex 0 0 0\n  vertex 10 0 0\n"
    "  vertex 0 10 0\n  face 0 1 2 0\nend\n";

std::string Scene(const std::string& text) { return dbtool::WriteDb(dbtool::ParseDbText(text)); }

class ObjetTest : public WorldDiskTest {
 protected:
  void SetUp() override {
    WorldDiskTest::SetUp();
    // Repere then pivot in list order; an element without mesh after them.
    Put(0, "MESH/coffre.db",
        Scene(std::string(kMaterials) + kMesh +
              "frame \"_Repere\"\n  mesh \"caisse\"\nend\nframe \"_pivot\"\nend\n"
              "frame \"vide\"\nend\nframe \"x_spr_flamme\"\n  mesh \"caisse\"\nend\n"));
    // A skeleton whose pivot comes first: the repere after it is not seen.
    Put(0, "MESH/garde.db",
        Scene(std::string(kMaterials) + kMesh +
              "frame \"_pivot\"\n  kind 1\n  position 5 6 7\nend\n"
              "frame \"_repere\"\n  kind 1\nend\n"
              "frame \"peau\"\n  mesh \"caisse\"\nend\n"));
    Put(0, "MESH/vide.db", Scene("frame \"rien\"\nend\n"));
  }
  testsupport::QuietPlatform quiet;
};

TEST_F(ObjetTest, ElementsFlagsAndWarnings) {
  CObjet type("coffre", 5, 100, nullptr, 0.0f);
  ASSERT_TRUE(type.Load("MESH\\", nullptr));
  EXPECT_TRUE(type.m_bLoaded);
  EXPECT_TRUE(type.m_bHasRepere);
  EXPECT_TRUE(type.m_bHasPivot);
  EXPECT_TRUE(type.m_bHasSprites);
  EXPECT_TRUE(type.m_bMaterialsRestored);
  ASSERT_EQ(type.m_MeshSet.elements.size(), 4u);
  EXPECT_EQ(type.m_nElements, 2u);
  EXPECT_EQ(type.m_Elements[0]->name, "_Repere");
  EXPECT_EQ(type.m_Elements[1]->name, "x_spr_flamme");
  // Two records named "bois": one material, from the first in database order.
  EXPECT_EQ(type.m_Materials.size(), 2u);
  EXPECT_EQ(type.m_Materials["bois"].flags, 0x5u);
  // The loaded diffuse is white; the ambient colours and tints are kept per name.
  EXPECT_EQ(type.m_Materials["bois"].diffuse, CColor(1, 1, 1, 1));
  EXPECT_FLOAT_EQ(type.m_AmbientColours["bois"].r, 64.0f / 255.0f);
  EXPECT_EQ(type.m_DiffuseTints["bois"], CColor(1, 1, 1, type.m_AmbientColours["bois"].a));
  // Saved: one entry per non-null slot, ids are the slots.
  ASSERT_EQ(type.m_SavedMaterials[0].GetCount(), 2);
  EXPECT_STREQ(type.m_SavedMaterials[0].GetHead()->GetName(), "bois");
  EXPECT_EQ(type.m_SavedMaterials[0].GetTail()->m_nId, 1);
  uint32_t flags = 0;
  ASSERT_TRUE(type.GetSavedFlags(1, flags));
  EXPECT_EQ(flags, 0x5u);
  CColor specular;
  ASSERT_TRUE(type.GetSavedSpecular(0, specular));
  EXPECT_EQ(specular, CColor(0, 0, 1, 1));
  float transparency = -1;
  ASSERT_TRUE(type.GetSavedTransparency(0, transparency));
  EXPECT_EQ(transparency, 0.0f);

  const std::string log = trace->Take();
  for (const char* text : {"INFO: Chargement Objet/Type coffre", "materiau #2 pas valide...",
                           "CObjet[coffre]::Load(): element #2 n'a pas de pointeur..."})
    EXPECT_NE(log.find(text), std::string::npos) << text;

  // A skeleton: its pivot first ends the scan before the repere; its first element goes to the
  // world origin.
  CGAnimType garde("garde", 6, 100, nullptr, 0.0f);
  ASSERT_TRUE(garde.Load("MESH\\", "TEX\\"));
  EXPECT_TRUE(garde.m_bHasPivot);
  EXPECT_FALSE(garde.m_bHasRepere);
  ASSERT_EQ(garde.m_SkeletonSet.elements.size(), 2u);
  CVector origin;
  garde.m_SkeletonSet.elements[0]->frame.GetPosition(origin, RootFrame);
  EXPECT_EQ(origin, CVector(0, 0, 0));
  // Only the pivot was scanned, and it has no mesh: the radius stays 0.
  EXPECT_EQ(garde.m_fRadius, 0.0f);

  // A scene without meshes: the warning, no element arrays.
  CObjet vide("vide", 7);
  ASSERT_TRUE(vide.Load("MESH\\", nullptr));
  EXPECT_EQ(vide.m_nElements, 0u);
  EXPECT_NE(trace->Take().find("CObjet[vide]::Load(): aucun element trouv\xE9..."),
            std::string::npos);
}

TEST_F(ObjetTest, MissingDatabaseFails) {
  CObjet type("absent", 9);
  EXPECT_FALSE(type.Load("MESH\\", nullptr));
  EXPECT_FALSE(type.m_bLoaded);
  EXPECT_NE(trace->Take().find("\xE9"
                               "chec CObjet[9;'absent']::Load() : db du mesh inexistant ou "
                               "invalide..."),
            std::string::npos);
  // An invalid file is refused the same way.
  Put(0, "MESH/casse.db", "pas une base");
  CObjet broken("casse", 10);
  EXPECT_FALSE(broken.Load("MESH\\", nullptr));
}

TEST_F(ObjetTest, ScaleAndRadius) {
  const struct {
    const char* scene;
    int32_t scale;
    float radius;
    float modelScale;
    float loadedRadius;
  } cases[] = {
      {"coffre", 0, 1500.0f, 1.0f, 1.5f},
      {"coffre", 150, 0.0f, 1.5f, 20.0f},
      {"coffre", -3, -5.0f, 1.0f, 20.0f},
      {"vide", 100, 0.0f, 1.0f, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.scene) + " " + std::to_string(c.scale));
    CObjet type(c.scene, 1, c.scale, nullptr, c.radius);
    ASSERT_TRUE(type.Load("MESH\\", nullptr));
    float scale = 0;
    type.m_MeshSet.GetScale(scale, RootFrame);
    EXPECT_FLOAT_EQ(scale, c.modelScale);
    EXPECT_FLOAT_EQ(type.m_fRadius, c.loadedRadius);
    EXPECT_GT(type.m_nScale, 0);
  }
}

TEST_F(ObjetTest, OverrideThenRestoreGivesTheLoadedMaterialsBack) {
  CObjet type("coffre", 5);
  ASSERT_TRUE(type.Load("MESH\\", nullptr));
  CMaterial& bois = type.m_Materials["bois"];
  CMaterial& fer = type.m_Materials["fer"];
  const CMaterial boisBefore = bois, ferBefore = fer;

  type.OverrideMaterials(0, 0x40, CColor(1, 0, 0, 1), 0.5f);
  EXPECT_FALSE(type.m_bMaterialsRestored);
  for (const CMaterial* m : {&bois, &fer}) {
    EXPECT_EQ(m->flags, 0x40u);
    EXPECT_EQ(m->diffuse.a, 0.5f);
    EXPECT_EQ(m->alphaByte, 63);
    EXPECT_EQ(m->specular, CColor(1, 0, 0, 1));
  }

  type.RestoreMaterials(0);
  EXPECT_TRUE(type.m_bMaterialsRestored);
  for (auto [m, before] : {std::pair{&bois, &boisBefore}, std::pair{&fer, &ferBefore}}) {
    EXPECT_EQ(m->flags, before->flags);
    EXPECT_EQ(m->diffuse, before->diffuse);
    EXPECT_EQ(m->alphaByte, before->alphaByte);
    EXPECT_EQ(m->specular, before->specular);
  }
}

TEST_F(ObjetTest, ColoursAmbientAndGrey) {
  CObjet type("coffre", 5);
  ASSERT_TRUE(type.Load("MESH\\", nullptr));
  type.RestoreMaterials(0);
  type.SetColours(255, 0, 51, 0, 102, 255);
  EXPECT_FALSE(type.m_bMaterialsRestored);
  EXPECT_FLOAT_EQ(type.m_AmbientColours["fer"].b, 0.2f);
  EXPECT_FLOAT_EQ(type.m_DiffuseTints["fer"].g, 0.4f);
  // The alpha of the maps is kept; the elements' materials take the ambient with alpha 0.
  EXPECT_FLOAT_EQ(type.m_AmbientColours["fer"].a, 1.0f);
  EXPECT_EQ(type.m_Materials["fer"].ambient, CColor(1.0f, 0.0f, 0.2f, 0.0f));

  type.SetDiffuseGrey(300);
  EXPECT_EQ(type.m_Materials["bois"].diffuse, CColor(1, 1, 1, 1));
  type.SetDiffuseGrey(51);
  EXPECT_FLOAT_EQ(type.m_Materials["fer"].diffuse.r, 0.2f);
  EXPECT_EQ(type.m_Materials["fer"].diffuse.a, 1.0f);
}

TEST_F(ObjetTest, VirtualOperationsOfTheThreeKinds) {
  CObjet plain("coffre", 5);
  CGAnimType animated("garde", 6);
  CObjetAutomate object("coffre", 7);
  const struct {
    CObjet* type;
    bool staticMesh, isAutomate;
    int32_t animId;
  } cases[] = {
      {&plain, true, false, -1}, {&animated, true, false, 106}, {&object, false, true, -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.type->IsStaticMesh(), c.staticMesh) << c.type->GetName();
    EXPECT_EQ(c.type->IsObjetAutomate(), c.isAutomate);
    EXPECT_EQ(c.type->GetAnimId(), c.animId);
    EXPECT_EQ(c.type->GetAutomaton(), nullptr);
  }
  EXPECT_EQ(plain.GetFirstTurnRate(), 1.5707964f);
  EXPECT_EQ(animated.GetSecondTurnRate(), 0.52359881f);
  object.m_fFirstTurnRate = 0.25f;
  EXPECT_EQ(object.GetFirstTurnRate(), 0.25f);
}

TEST_F(ObjetTest, AnimatedTypeRegistersItsPauseAnimation) {
  Put(0, "ANIM/walk.db", testsupport::ReadFileBytes(std::string(WORLD_DATA_DIR) + "/walk.db"));
  CFamily family("humain", 1, "ANIM\\", true);
  CGAnimType garde("garde", 6, 100, &family);
  ASSERT_TRUE(garde.LoadAnimated("MESH\\", nullptr, "walk"));
  ASSERT_NE(garde.m_pPause, nullptr);
  EXPECT_STREQ(garde.m_pPause->GetName(), "pause");
  EXPECT_EQ(garde.m_pPause->m_nId, 106);
  EXPECT_FALSE(garde.IsStaticMesh());

  // Without an animation name the type's own name is the file: missing here, so no pause, but
  // the type is loaded.
  CGAnimType other("garde", 8, 100, &family);
  EXPECT_TRUE(other.LoadAnimated("MESH\\", nullptr, nullptr));
  EXPECT_EQ(other.m_pPause, nullptr);
  EXPECT_NE(trace->Take().find("MESH\\garde.db"), std::string::npos);
  CGAnimType absent("absent", 9, 100, &family);
  EXPECT_FALSE(absent.LoadAnimated("MESH\\", nullptr, "walk"));
}

TEST_F(ObjetTest, ObjectTypeAutomaton) {
  const std::string names = "\"#EVENT\"\n\"default\"\n\"walk\"\n";
  CEventNameList events(names.data(), names.size());
  CFamily family("coffres", 2, "ANIM\\", false);
  Put(0, "ANIM/walk.db", testsupport::ReadFileBytes(std::string(WORLD_DATA_DIR) + "/walk.db"));
  Put(0, "AUT/coffre.aut", "pause walk\n{\n}\nend\n");

  CObjetAutomate withAutomaton("coffre", 7, 100, &family);
  ASSERT_TRUE(withAutomaton.Load("MESH\\", nullptr, "AUT\\", "coffre", &events));
  ASSERT_NE(withAutomaton.m_pAutomaton, nullptr);
  EXPECT_EQ(withAutomaton.m_pAutomaton->m_nAnimId, 1007);
  EXPECT_EQ(withAutomaton.GetAutomaton(), withAutomaton.m_pAutomaton);

  // A missing automaton file: false, the automaton stays attached for the loader to judge.
  CObjetAutomate missing("coffre", 8, 100, &family);
  EXPECT_FALSE(missing.Load("MESH\\", nullptr, "AUT\\", "absent", &events));
  EXPECT_NE(missing.m_pAutomaton, nullptr);

  // No name: true, and the family's automaton serves.
  Put(0, "AUT/famille.aut", "pause walk\n{\n}\nend\n");
  ASSERT_TRUE(family.LoadAutomaton("famille", "AUT\\", &events, false));
  CObjetAutomate plain("coffre", 9, 100, &family);
  EXPECT_TRUE(plain.Load("MESH\\", nullptr, "AUT\\", nullptr, &events));
  EXPECT_EQ(plain.GetAutomaton(), family.m_pAutomaton);
  // A missing scene fails before any automaton is made.
  CObjetAutomate none("absent", 10, 100, &family);
  EXPECT_FALSE(none.Load("MESH\\", nullptr, "AUT\\", "coffre", &events));
  EXPECT_EQ(none.m_pAutomaton, nullptr);
}

}  // namespace
