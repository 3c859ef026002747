// The adventure engine's world view over a real world engine with a loaded place: the world rules
// the adventure engine relies on, the entity commands, the frame step through an exit, the wait
// nodes filed on effects and walks, and the projectiles.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "PlaceRig.h"
#include "WorldRules.h"
#include "adventure/EvtPick.h"
#include "adventure/Projectile.h"
#include "common/Strn.h"
#include "framework/Clock.h"
#include "interp/Engines.h"
#include "render/ModuleCopy.h"

INSTANTIATE_TYPED_TEST_SUITE_P(RealWorld, WorldRules, placetest::PlaceRig);
// The sound rules run over the sound manager in the adventure tests.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(SoundRules);

namespace {

using placetest::PlaceRig;

class AdvCountingWait : public CWaitCallback {
 public:
  AdvCountingWait(int32_t id, std::vector<uint32_t>* calls)
      : CWaitCallback("pause", id, nullptr), calls(calls) {}
  bool Call(uint32_t source, void*) override {
    calls->push_back(source);
    return true;
  }
  std::vector<uint32_t>* calls;
};

class Shot : public CProjectileCallback {
 public:
  Shot(int32_t id, std::vector<int32_t>* reports)
      : CProjectileCallback(id, nullptr), reports(reports) {}
  void Invoke(int32_t report) override { reports->push_back(report); }
  bool Attached() const override { return true; }
  std::vector<int32_t>* reports;
};

class AdvWorldTest : public ::testing::Test {
 protected:
  AdvWorldTest() : trace(dir) { rig.Enter(4); }
  bool Traced(const std::string& text) { return trace.Take().find(text) != std::string::npos; }
  CEntite* Entity(int32_t id) { return rig.engine->ObjMan()->FindEntite(id); }
  CVector Where(int32_t id) {
    CVector p;
    Entity(id)->m_pReference->GetPosition(p, RootFrame);
    return p;
  }
  int32_t TrackerModule() {
    const CModuleCopy* module = rig.engine->Tracker()->CurrentModuleCopy();
    return module ? module->m_nId : -1;
  }

  testsupport::TempDir dir;
  TraceCapture trace;
  PlaceRig rig;
};

TEST_F(AdvWorldTest, EntitiesAndTheirSettingsAreTheWorlds) {
  IAdvWorld& w = rig.World();
  EXPECT_EQ(w.PlayerID(), 100);
  EXPECT_EQ(w.GetEntiteID("wen"), 100);  // the name table ignores case
  EXPECT_EQ(w.GetEntiteID("Coffre"), 200);
  EXPECT_EQ(w.GetEntiteID("personne"), -1);
  CStrn name;
  ASSERT_TRUE(w.EntiteInfo(-1, name));
  EXPECT_STREQ(name, "Wen");
  EXPECT_TRUE(w.FindEntite(-1));
  EXPECT_TRUE(w.FindEntite(77));

  // The alter egos' list is not one of the seven.
  EXPECT_FALSE(w.EntiteInExtraList(100));
  CEntite* ego = rig.Add(LIST_ALTER_EGOS, "Wen2", "wen", 101, 4);
  EXPECT_TRUE(w.EntiteInExtraList(101));
  EXPECT_FALSE(w.FindEntite(101));
  (void)ego;

  const uint32_t six[6] = {10, 20, 30, 40, 50, 60};
  EXPECT_TRUE(w.SetEntiteAmbient(77, six));
  EXPECT_EQ(Entity(77)->m_ColourOne[1], 20);
  EXPECT_EQ(Entity(77)->m_ColourTwo[2], 60);
  EXPECT_TRUE(w.SetEntiteDiffuse(77, 128));
  EXPECT_EQ(Entity(77)->m_nDiffuseLevel, 128);
  EXPECT_TRUE(w.ViseeActive(77, false));
  EXPECT_FALSE(Entity(77)->m_bAimActive);
  trace.Take();
  EXPECT_FALSE(w.SetEntiteAmbient(999, six));
  EXPECT_FALSE(w.SetEntiteDiffuse(999, 1));
  EXPECT_FALSE(w.CanIllumineEntite(999, true));
  EXPECT_FALSE(w.ViseeActive(999, true));
  EXPECT_TRUE(Traced("CObjMan::SetEntiteAmbient (999"));

  // Placing one entity at another, and the kind word of exits.
  ASSERT_TRUE(w.MoveEntiteToEntite(77, 100, false));
  EXPECT_NEAR(Where(77).x, Where(100).x, 0.01f);
  w.SetEntiteExitState(120, 2048);
  EXPECT_EQ(Entity(120)->m_nObjType, 2048);

  // The camera tracker follows the entity given.
  w.Track(77);
  int32_t tracked = 0;
  ASSERT_TRUE(rig.engine->GetTrackTarget(tracked));
  EXPECT_EQ(tracked, 77);

  // Modules of entities and zones; unknown ones belong to no module and never match.
  EXPECT_EQ(w.EntiteModule(-1), 4u);
  EXPECT_NE(w.EntiteModule(999), w.TriggerModule(999));
  uint32_t area = 0;
  ASSERT_TRUE(w.EntiteArea(-1, area));
  EXPECT_EQ(area, 4u);
}

TEST_F(AdvWorldTest, TheAdventureStateOfEntities) {
  IAdvWorld& w = rig.World();
  CEntite* hero = rig.hero;
  auto* event = reinterpret_cast<CEvent*>(&rig);
  w.SetCurrentEvent(-1, event);
  w.SetCurrentEvent(77, event);
  EXPECT_EQ(hero->m_pCurrentEvent, event);
  w.ForgetEvent(event);
  EXPECT_EQ(hero->m_pCurrentEvent, nullptr);
  EXPECT_EQ(Entity(77)->m_pCurrentEvent, nullptr);

  EXPECT_EQ(w.CursorEntity(), -1);
  rig.engine->ObjMan()->m_pCursorEntite = Entity(77);
  EXPECT_EQ(w.CursorEntity(), 77);
  float point[3] = {9, 9, 9};
  EXPECT_EQ(w.PreviousHit(point), -1);
  rig.adv->SetPreviousHit(77, CVector(1, 2, 3));
  EXPECT_EQ(w.PreviousHit(point), 77);
  EXPECT_EQ(point[2], 3.0f);

  EXPECT_TRUE(w.InPause(-1));
  CStrn state;
  ASSERT_TRUE(w.EntiteState(-1, state));
  EXPECT_STREQ(state, "pause");
  EXPECT_FALSE(w.EntiteState(999, state));
  EXPECT_STREQ(state, "");

  w.SetPauseLevel(-1, 2);
  EXPECT_EQ(w.PauseLevel(100), 2);
  w.SetBowZone(-1, 30);
  EXPECT_EQ(hero->m_nBowTrigger, 30);
  w.SetLifePoints(-1, 12);
  EXPECT_EQ(w.LifePoints(100), 12);
  EXPECT_EQ(w.LifePoints(77), 0);

  // Events queue on the entity; the purge empties the queue.
  w.QueueEvent(77, 8);
  EXPECT_EQ(Entity(77)->m_Events.GetCount(), 1);
  w.PurgeEvtQueue(77);
  EXPECT_EQ(Entity(77)->m_Events.GetCount(), 0);

  // The hand: the object goes into slot 1 and comes out again.
  rig.Add(LIST_OBJECTS, "epee", "objet_int", 300, 4);
  ASSERT_TRUE(w.AttachMain(-1, 300, true));
  EXPECT_EQ(hero->m_pAttached[1], Entity(300));
  ASSERT_TRUE(w.DetachMain(-1, true));
  EXPECT_EQ(hero->m_pAttached[1], nullptr);

  w.TouchActivity(-1);
  EXPECT_NEAR(hero->m_dIdleSince, Vexagen::GetTime(), 0.001);
  EXPECT_TRUE(w.InFirstList(-1));
  EXPECT_TRUE(w.InFirstList(77));
  EXPECT_FALSE(w.InFirstList(300));
}

// A confrontation stops the hero's move: the pick he was acting for, waiting on his animation,
// is asked to reset, and at its next run it lets go (idle again) instead of waiting for a state
// that will not come. A refused stop asks nothing.
TEST_F(AdvWorldTest, StoppingTheHerosMoveResetsTheEventHeActsFor) {
  IAdvWorld& w = rig.World();
  CEvtPick pick(w, CEventDesc{}, 77, {}, 0);
  pick.m_nStatus = CEvtPick::kWaitFirst;
  w.SetCurrentEvent(-1, &pick);
  EXPECT_FALSE(w.StopMove(999));
  EXPECT_EQ(pick.m_bResetRequest, 0);
  ASSERT_TRUE(w.StopMove(-1));
  EXPECT_EQ(w.PauseLevel(-1), 3);
  EXPECT_EQ(pick.m_bResetRequest, 1);
  EXPECT_EQ(pick.Run(nullptr, nullptr, 0.0f, false, false, nullptr, false), 0);
  EXPECT_EQ(pick.m_nStatus, int32_t(CEvent::kStatusIdle));
  EXPECT_EQ(pick.m_bResetRequest, 0);
  w.ForgetEvent(&pick);
}

TEST_F(AdvWorldTest, AnExitCrossedByTheTrackedHeroChangesTheModuleOnce) {
  IAdvWorld& w = rig.World();
  w.Track(-1);
  EXPECT_EQ(rig.Frames(1), 0);
  ASSERT_TRUE(w.HasTrackerCamera());
  EXPECT_EQ(TrackerModule(), 4);
  EXPECT_GT(rig.engine->WarpMan()->Cache().GetCount(), 0);

  // Into exit 20's volume: the hero comes out at box 21 of the Annex.
  rig.Stand(*rig.hero, CVector(100, 0, 0));
  EXPECT_EQ(rig.Frames(1), 1);
  EXPECT_EQ(w.EntiteModule(-1), 5u);
  EXPECT_EQ(TrackerModule(), 5);
  int32_t module = -1;
  ASSERT_TRUE(rig.engine->DecMan()->CurrentModule(module));
  EXPECT_EQ(module, 5);
  // The earlier module's backgrounds were dropped; only the new camera's is there.
  EXPECT_LE(rig.engine->WarpMan()->Cache().GetCount(), 1);
  EXPECT_EQ(rig.Frames(1), 0);
}

// A place just loaded has no active module until a control command, an exit or a restore makes
// one current: following an entity activates none. The control command does it even for the
// character already under control, which it otherwise refuses.
TEST_F(AdvWorldTest, TakingControlActivatesTheHerosModuleOfANewPlaceAndFollowingDoesNot) {
  IAdvWorld& w = rig.World();
  CDecMan& decor = *rig.engine->DecMan();
  // The hero stands in the Annex, not the first module.
  EXPECT_FALSE(decor.CurrentModuleActive());
  rig.hero->SetModule(5);
  trace.Take();
  w.Track(-1);
  EXPECT_FALSE(decor.CurrentModuleActive());
  EXPECT_FALSE(Traced("module courant"));
  EXPECT_FALSE(w.ControlPerso(-1));
  EXPECT_TRUE(Traced("tentative de prise de contr\xF4le du perso actuellement contr\xF4l\xE9"));
  int32_t module = -1;
  ASSERT_TRUE(decor.CurrentModule(module));
  EXPECT_EQ(module, 5);
  EXPECT_TRUE(decor.CurrentModuleActive());
}

TEST_F(AdvWorldTest, AFailedZoneSearchLeavesTheEntityClockRunning) {
  rig.World().Track(-1);
  rig.Put("WARPS/Hall01.zbf3", "bad");
  EXPECT_EQ(rig.Frames(1), -1);
  EXPECT_EQ(rig.engine->ObjMan()->m_nFreezes, 0);
  EXPECT_FALSE(rig.engine->ObjMan()->m_bFrozen);
  // Mended, the next frame finds its camera.
  rig.Background("Hall01");
  EXPECT_EQ(rig.Frames(1), 0);
  EXPECT_TRUE(rig.World().HasTrackerCamera());
}

TEST_F(AdvWorldTest, ControlAndBoxMovesKeepTheModuleOfOthers) {
  IAdvWorld& w = rig.World();
  w.Track(-1);
  rig.Frames(1);
  const int32_t cached = rig.engine->WarpMan()->Cache().GetCount();
  // A character of the current module takes control: tracker and cache stay.
  ASSERT_TRUE(w.ControlPerso(77));
  EXPECT_EQ(w.PlayerID(), 77);
  EXPECT_EQ(TrackerModule(), 4);
  EXPECT_EQ(rig.engine->WarpMan()->Cache().GetCount(), cached);

  // An entity other than the tracked one goes to a box of the Annex: the module stays.
  ASSERT_TRUE(w.MoveEntiteToIPBox(120, 21, 1, 0));
  EXPECT_EQ(w.EntiteModule(120), 5u);
  int32_t module = -1;
  ASSERT_TRUE(rig.engine->DecMan()->CurrentModule(module));
  EXPECT_EQ(module, 4);
  EXPECT_EQ(TrackerModule(), 4);
  // The tracked one follows its box.
  ASSERT_TRUE(w.MoveEntiteToIPBox(100, 21, 1, 0));
  ASSERT_TRUE(rig.engine->DecMan()->CurrentModule(module));
  EXPECT_EQ(module, 5);
}

TEST_F(AdvWorldTest, WaitNodesReachEffectsAndWalks) {
  IAdvWorld& w = rig.World();
  std::vector<uint32_t> calls;
  ASSERT_TRUE(w.LoadVFX(30));
  auto* node = new AdvCountingWait(5016, &calls);
  node->m_nInstance = 30;
  ASSERT_TRUE(w.RegisterVFXCallback(node));
  rig.FinishEffect(30);
  EXPECT_EQ(calls, std::vector<uint32_t>{30});

  // Refused: no such instance; the node stays with the caller.
  AdvCountingWait refused(5017, &calls);
  refused.m_nInstance = 31;
  EXPECT_FALSE(w.RegisterVFXCallback(&refused));
  EXPECT_FALSE(w.EntiteGotoCallback(&refused, 999));
  EXPECT_EQ(calls.size(), 1u);

  // An arrival callback belongs to the entity, and goes with its unregistering.
  ASSERT_TRUE(w.EntiteGotoCallback(new AdvCountingWait(7, &calls), -1));
  EXPECT_TRUE(w.UnregisterEntiteGotoCallback(7, -1));
  EXPECT_FALSE(w.UnregisterEntiteGotoCallback(7, -1));
}

// An entity is on its way while it walks or runs, or turns to set off, on a walk that has not
// reached its goal; standing, held in another state, arrived, called off or unknown, it is not.
TEST_F(AdvWorldTest, AnEntityIsOnItsWayWhileItWalksToAGoalNotYetReached) {
  IAdvWorld& w = rig.World();
  EXPECT_FALSE(w.OnItsWay(77));
  EXPECT_FALSE(w.OnItsWay(999));
  ASSERT_TRUE(w.GoTo(77, Where(77) + CVector(0, 0, -300)));
  EXPECT_TRUE(w.OnItsWay(77));  // it turns to set off
  ASSERT_TRUE(w.ForcePause(77, -1, true));
  EXPECT_FALSE(w.OnItsWay(77));

  CEntite* guard = Entity(77);
  const struct {
    const char* state;
    bool moving, reached, turning, onItsWay;
  } rows[] = {
      {"marche", true, false, false, true},   {"marche", true, true, false, false},
      {"marche", false, false, false, false}, {"pause", true, false, true, true},
      {"pause", true, false, false, false},   {"pause - porte", true, false, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.state) + (row.moving ? " moving" : "") +
                 (row.reached ? " reached" : "") + (row.turning ? " turning" : ""));
    guard->SetState(row.state, false);
    guard->m_bMoving = row.moving;
    guard->m_bLastReached = row.reached;
    guard->m_bInitialTurn = row.turning;
    EXPECT_EQ(w.OnItsWay(77), row.onItsWay);
  }
}

// A projectile flies within the place: over or under a module's floor, in the plane the floor
// spans, whether the floor was modelled up +z (flat in z) or in the y-down world (flat in y).
TEST(AdvWorldPlaceTest, APointIsInsideOverOrUnderTheFloorInThePlaneItSpans) {
  CBoundingBox zUp, yDown;
  zUp.min = CVector(-800, 0, 0);
  zUp.max = CVector(800, 1500, 0);
  yDown.min = CVector(-800, 300, 0);
  yDown.max = CVector(800, 300, 1500);
  const struct {
    const CBoundingBox& floor;
    CVector point;
    bool inside;
  } cases[] = {
      {zUp, CVector(100, 800, 0), true},       {zUp, CVector(100, 800, -400), true},
      {zUp, CVector(100, 1600, 0), false},     {zUp, CVector(-900, 800, 0), false},
      {yDown, CVector(100, 259, 816), true},   {yDown, CVector(100, -50, 1400), true},
      {yDown, CVector(100, 300, 1600), false}, {yDown, CVector(900, 300, 800), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CAdvWorld::InFloorPlane(c.point, c.floor), c.inside)
        << c.point.x << ' ' << c.point.y << ' ' << c.point.z;
}

TEST_F(AdvWorldTest, AProjectileFliesInTheObjectManagersListAndReportsOnce) {
  IAdvWorld& w = rig.World();
  rig.Add(LIST_OBJECTS, "fleche", "acc", 200, 4);
  // Targets without a collision box are hit once the projectile passes their point.
  rig.type->m_bHasRepere = false;
  COrientedBox box;
  EXPECT_FALSE(w.RepereBox(77, box));
  std::vector<int32_t> reports;
  const float noAim[3] = {0, 0, 0};
  ASSERT_TRUE(w.AddProjectile(-1, 200, 77, 1000, noAim, new Shot(6666, &reports)));
  EXPECT_EQ(rig.engine->ObjMan()->m_Lists[LIST_PROJECTILES].GetCount(), 1);
  for (int i = 0; i < 30 && reports.empty(); ++i) rig.Frames(1);
  EXPECT_EQ(reports, std::vector<int32_t>{CProjectile::kHit});
  rig.Frames(1);
  EXPECT_EQ(rig.engine->ObjMan()->m_Lists[LIST_PROJECTILES].GetCount(), 0);

  // One still in flight when the view goes reports a miss.
  ASSERT_TRUE(w.AddProjectile(-1, 200, 77, 1, noAim, new Shot(6667, &reports)));
  rig.adv.reset();
  EXPECT_EQ(reports, (std::vector<int32_t>{CProjectile::kHit, CProjectile::kMiss}));
  EXPECT_EQ(rig.engine->ObjMan()->m_Lists[LIST_PROJECTILES].GetCount(), 0);
  EXPECT_FALSE(rig.engine->ObjMan()->AddProjectile({}));
}

}  // namespace

namespace {

TEST_F(AdvWorldTest, MeshesAndHitRecordsAsAProjectileSeesThem) {
  IAdvWorld& w = rig.World();
  // The walker's one mesh element, "corps": one triangle in its frame's space.
  ASSERT_EQ(w.MeshCount(77), 1);
  CAdvMeshView view;
  ASSERT_TRUE(w.MeshView(77, 0, view));
  EXPECT_EQ(view.name, "corps");
  ASSERT_EQ(view.triangles.size(), 3u);
  EXPECT_EQ(view.triangles[1].x, 10.0f);
  EXPECT_FALSE(view.full);
  EXPECT_FALSE(w.MeshView(77, 1, view));
  EXPECT_EQ(w.MeshCount(999), 0);

  // No hit record until the database asks for one; without "win" meshes hits are only counted.
  bool meshTest = true;
  EXPECT_FALSE(w.HitList(77, meshTest));
  Entity(77)->BuildHitZones(2);
  ASSERT_TRUE(w.HitList(77, meshTest));
  EXPECT_FALSE(meshTest);
  w.CountHit(77);
  EXPECT_EQ(rig.adv->Hits(77), 1);
  w.StickProjectile(77, 0, 100);  // no zone for that mesh: nothing sticks
  EXPECT_EQ(rig.hero->m_pReference->Parent(), RootFrame);
  w.ClearStuckProjectiles(77);

  // Hands and frames by name.
  EXPECT_NE(w.FindFrame(77, "BASSIN"), nullptr);
  EXPECT_EQ(w.FindFrame(77, "nulle part"), nullptr);
  EXPECT_EQ(w.HandFrame(77, 2), nullptr);
  EXPECT_EQ(w.RepereFrame(77), Entity(77)->m_pRepere);
  CVector camera;
  EXPECT_FALSE(w.CameraPosition(camera));  // no camera before the first frame
  w.Track(-1);
  rig.Frames(1);
  // Where the background was taken from.
  ASSERT_TRUE(w.CameraPosition(camera));
  EXPECT_NEAR(camera.x, 1.0f, 1e-4f);
  EXPECT_NEAR(camera.z, 3.0f, 1e-4f);
}

}  // namespace
