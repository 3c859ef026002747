// The whole world saved and restored into a fresh engine over the same loaded place.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "PlaceRig.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "common/Strn.h"
#include "decor/DecArea.h"
#include "world/ColModule.h"
#include "world/GCamera.h"

namespace {

using placetest::PlaceRig;

class PlaceSaveTest : public ::testing::Test {
 protected:
  PlaceSaveTest() : trace(dir) {}
  ~PlaceSaveTest() override {
    if (CSaver::IsOpen()) CSaver::Close();
    if (CRestore::IsOpen()) CRestore::Close();
  }
  // The interpreter's section, then the world's.
  void Save() {
    rig.Put("SAVES/USER03/readme.txt", "");
    ASSERT_TRUE(CSaver::Create("SAVES\\", 3, 7, nullptr, false));
    CSaver::WriteSection("Int");
    CSaver::WriteUInt("Quest", 1);
    CSaver::WriteUInt("Chapt", 1);
    EXPECT_TRUE(rig.engine->Save());
    ASSERT_TRUE(CSaver::Close());
  }
  CVector Where(int32_t id) {
    CVector p;
    rig.engine->ObjMan()->FindEntite(id)->m_pReference->GetPosition(p, RootFrame);
    return p;
  }
  uint32_t WallFlags() {
    CDecor* hall = rig.engine->DecMan()->m_pArea->GetModule(4);
    for (auto& e : hall->m_pColBase->m_Elements.elements)
      if (e->name == "COL_mur_a01") return e->flags;
    ADD_FAILURE() << "no wall";
    return 0;
  }

  testsupport::TempDir dir;
  TraceCapture trace;
  PlaceRig rig;
};

TEST_F(PlaceSaveTest, AFreshEngineGetsBackPositionsStatesDoorsModuleAndCamera) {
  IAdvWorld& w = rig.World();
  rig.Enter(4);
  rig.Add(LIST_OBJECTS, "epee", "objet_int", 300, 4);
  w.Track(-1);
  ASSERT_EQ(rig.Frames(1), 0);
  // The hero walks through exit 20 into the Annex, holding the sword; the guard moves off and
  // walks; the door stands open, the wall of the Hall is switched off and a timer runs.
  ASSERT_TRUE(w.AttachMain(-1, 300, true));
  rig.Stand(*rig.hero, CVector(100, 0, 0));
  ASSERT_EQ(rig.Frames(1), 1);
  ASSERT_TRUE(w.MoveEntiteToIPBox(77, 5, 1, 0));
  w.SetEntiteState(77, "marche");
  ASSERT_TRUE(w.ChangeDoorState(12, true, true));
  ASSERT_TRUE(rig.engine->DisableColliObjet(1, 4));
  ASSERT_TRUE(rig.engine->CreateTimer(3));
  ASSERT_TRUE(rig.engine->StartTimer(3));
  const CVector hero = Where(100), guard = Where(77);
  const int32_t camera = rig.engine->CurrentCamera()->m_nId;
  Save();

  rig.MakeEngine();
  rig.Enter(4);
  rig.Add(LIST_OBJECTS, "epee", "objet_int", 300, 4);
  ASSERT_TRUE(CRestore::Open("SAVES\\", 3, 7, false));
  ASSERT_TRUE(rig.engine->Restore()) << trace.Take();
  CRestore::Close();

  EXPECT_NEAR(Where(100).x, hero.x, 0.01f);
  EXPECT_NEAR(Where(100).z, hero.z, 0.01f);
  EXPECT_NEAR(Where(77).x, guard.x, 0.01f);
  EXPECT_NEAR(Where(77).z, guard.z, 0.01f);
  CStrn state;
  ASSERT_TRUE(rig.World().EntiteState(77, state));
  EXPECT_STREQ(state, "marche");
  EXPECT_EQ(rig.World().EntiteModule(-1), 5u);
  int32_t module = -1;
  ASSERT_TRUE(rig.engine->DecMan()->CurrentModule(module));
  EXPECT_EQ(module, 5);
  EXPECT_TRUE(rig.engine->ObjMan()->FindDoor(12)->m_bOpen);
  EXPECT_EQ(rig.hero->m_pAttached[1], rig.engine->ObjMan()->FindEntite(300));
  EXPECT_TRUE(WallFlags() & kColOff);
  EXPECT_TRUE(rig.engine->TimerRunning(3));
  int32_t tracked = -1;
  ASSERT_TRUE(rig.engine->GetTrackTarget(tracked));
  EXPECT_EQ(tracked, 100);
  // The tracker is back on the module; its zone search finds the same camera on the next frame.
  EXPECT_EQ(rig.engine->Tracker()->CurrentModule(), 5);
  EXPECT_EQ(rig.Frames(1), 0);
  ASSERT_TRUE(rig.engine->CurrentCamera());
  EXPECT_EQ(rig.engine->CurrentCamera()->m_nId, camera);
  EXPECT_EQ(rig.engine->CurrentCamera()->m_nMod, 5);
}

// The tracker comes with a place: a world saved before any place was loaded has no block for it.
// Restored without a place, it needs none; restored over a loaded place, whose tracker the save
// cannot set, the restore fails as before.
TEST_F(PlaceSaveTest, ATrackerBlockIsNeededOnlyWhereThereIsATracker) {
  Save();
  struct Case {
    bool place;
    bool restores;
  };
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.place ? "over a place" : "without a place");
    rig.MakeEngine();
    if (c.place) rig.Enter(4);
    trace.Take();
    ASSERT_TRUE(CRestore::Open("SAVES\\", 3, 7, false));
    EXPECT_EQ(rig.engine->Restore(), c.restores);
    CRestore::Close();
    const std::string traced = trace.Take();
    EXPECT_EQ(traced.find("objet 'Tracker' introuvable") != std::string::npos, !c.restores)
        << traced;
    EXPECT_EQ(traced.find("INFO: fin CGEngine::Restore ()...") != std::string::npos, c.restores);
  }
}

}  // namespace
