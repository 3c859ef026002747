/*
 * Flies a CProjectile through a world of prepared frames, meshes and limits, and checks where it
 * starts, how it is turned, what it hits and what it reports. A test fills the world, launches a
 * projectile and steps it with Run, which gives 0 while the flight goes on and -1 once it has
 * ended. The outcome is read from the numbers the callback collects (1000 for a hit, 0 for a
 * miss), the calls the world records, and the trace. Entities, frames and aiming meshes must be
 * set before the launch, because the constructor already picks the start and the target point.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "AdvTestSupport.h"
#include "adventure/Projectile.h"
#include "geometry3d/Matrix3.h"

namespace {

// Records what the projectile reports.
class RecordingShot : public CProjectileCallback {
 public:
  RecordingShot(int32_t id, std::vector<int32_t>* reports)
      : CProjectileCallback(id, nullptr), m_reports(reports) {}
  void Invoke(int32_t report) override { m_reports->push_back(report); }
  bool Attached() const override { return true; }

 private:
  // Borrowed from the fixture, whose vector outlives the projectiles the tests create, so a report
  // made during a projectile's destruction still has a place to land.
  std::vector<int32_t>* m_reports;
};

// The shooter 9 stands at the origin with its first hand at (0, 10, 0) and its second at
// (0, 20, 0); the target 50 has its reference frame at (0, 20, 1000). The place reaches z = 2000.
class ProjectileTest : public AdvTest {
 protected:
  static constexpr int32_t kShooter = 9, kTarget = 50, kArrow = 700;

  ProjectileTest() {
    for (int32_t id : {kShooter, kTarget, kArrow}) world.entities[id] = 0;
    world.names[kTarget] = "Cible50";
    world.handFrames[{kShooter, 0}] = Frame({0, 10, 0});
    world.handFrames[{kShooter, 1}] = Frame({0, 20, 0});
    world.repereFrames[kTarget] = Frame({0, 20, 1000});
    world.placeMax = {1e6f, 1e6f, 2000.0f};
    world.placeMin = {-1e6f, -1e6f, -1e6f};
  }
  // Makes a frame at a point given in root coordinates and returns a borrowed pointer. The frames
  // are held through unique_ptr, so the vector can grow without moving those the world already
  // points to.
  CFrame* Frame(const CVector& at) {
    frames.push_back(std::make_unique<CFrame>());
    frames.back()->SetPosition(RootFrame, at);
    return frames.back().get();
  }
  // A mesh with one big triangle in the plane z = 0 of a frame at that point, or moved far
  // aside when it must not be hit.
  CAdvMeshView Mesh(const std::string& name, const CVector& at, bool aside = false) {
    CAdvMeshView mesh;
    mesh.name = name;
    mesh.frame = Frame(at);
    const float dx = aside ? 50000.0f : 0.0f;
    // A flight along x = 0, y = 20 passes well inside, as the triangle still reaches 240 to each
    // side there. With aside set it spans x = 49500 to 50500 and is missed.
    mesh.triangles = {{dx - 500, -500, 0}, {dx + 500, -500, 0}, {dx, 500, 0}};
    return mesh;
  }
  std::unique_ptr<CProjectile> Launch(int32_t projectile, CVector aim, uint32_t speed = 1000,
                                      bool withCallback = true) {
    const float a[3] = {aim.x, aim.y, aim.z};
    world.entities[projectile] = 0;
    return std::make_unique<CProjectile>(
        world, kShooter, projectile, kTarget, speed, a,
        withCallback ? new RecordingShot(6003, &reports) : nullptr);
  }
  long Count(const std::string& call) {
    return std::count(world.calls.begin(), world.calls.end(), call);
  }
  // The trace since the last look, without the line ends the trace file adds.
  std::string Logged() {
    std::string text = Trace();
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
      text.erase(at, 2);
    return text;
  }
  static void ExpectNear(const CVector& got, const CVector& want) {
    EXPECT_NEAR(got.x, want.x, 0.05f);
    EXPECT_NEAR(got.y, want.y, 0.05f);
    EXPECT_NEAR(got.z, want.z, 0.05f);
  }

  std::vector<std::unique_ptr<CFrame>> frames;
  std::vector<int32_t> reports;
};

TEST_F(ProjectileTest, AimPoints) {
  struct Case {
    const char* name;
    CVector aim;
    bool hitList, camera;
    std::vector<CAdvMeshView> meshes;
    CVector want;
  };
  // Moving the point onto a mesh takes a hit list with meshTest set, a camera, and a camera ray
  // that meets a mesh whose name begins with _visee in upper or lower case. In the last case corps
  // at 800 is nearer but has the wrong name, and _VISEE_tete at 900 is taken ahead of _Visee at
  // 950.
  const std::vector<Case> cases = {
      {"no aim point: the reference origin", {0, 0, 0}, true, true, {}, {0, 20, 1000}},
      {"no stuck record: the raw point",
       {3, 20, 1200},
       false,
       true,
       {Mesh("_visee", {0, 20, 900})},
       {3, 20, 1200}},
      {"the camera ray misses the aiming mesh",
       {3, 20, 1200},
       true,
       true,
       {Mesh("_visee01", {0, 20, 900}, true)},
       {3, 20, 1200}},
      {"no camera", {3, 20, 1200}, true, false, {Mesh("_visee", {0, 20, 900})}, {3, 20, 1200}},
      {"other meshes are no aiming meshes",
       {0, 20, 1200},
       true,
       true,
       {Mesh("visee_", {0, 20, 900}), Mesh("_vise", {0, 20, 900})},
       {0, 20, 1200}},
      {"the camera ray through the point meets the mesh",
       {0, 20, 1200},
       true,
       true,
       {Mesh("corps", {0, 20, 800}),
        Mesh("_VISEE_tete",
             {
                 0,
                 20,
                 900,
             }),
        Mesh("_Visee", {0, 20, 950})},
       {0, 20, 900}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.hitLists.clear();
    if (c.hitList) world.hitLists[kTarget].meshTest = true;
    world.camera.reset();
    if (c.camera) world.camera = CVector(0, 20, -100);
    world.meshes[kTarget] = c.meshes;
    auto p = Launch(kArrow, c.aim);
    ExpectNear(p->TargetPoint(), c.want);
    const CVector way = c.want - CVector(0, 20, 0);
    CVector unit;
    way.Normalized(unit);
    ExpectNear(p->Direction(), unit);
  }
  EXPECT_NE(Trace().find("Mesh name : _VISEE_tete\n"), std::string::npos);
}

TEST_F(ProjectileTest, ProjectilesLeaveFromTheirFrames) {
  world.namedFrames[{kShooter, "Dummy_griffes_brasG"}] = Frame({-30, 5, 0});
  world.namedFrames[{kShooter, "Dummy_griffes_brasD"}] = Frame({30, 5, 0});
  struct Case {
    int32_t projectile;
    CVector start;
  };
  // 5400 and 5401 start at the two named frames. The pair 510 and 511 marks where the hand
  // changes: 510 starts at y = 10 from the first, 511 at y = 20 from the second.
  for (const Case& c : std::vector<Case>{{5400, {-30, 5, 0}},
                                         {5401, {30, 5, 0}},
                                         {499, {0, 10, 0}},
                                         {510, {0, 10, 0}},
                                         {511, {0, 20, 0}},
                                         {8402, {0, 20, 0}}}) {
    SCOPED_TRACE(c.projectile);
    auto p = Launch(c.projectile, {0, 0, 0});
    ExpectNear(world.placed[c.projectile].first, c.start);
  }
  // The calls that make a projectile visible and keep it from colliding.
  EXPECT_EQ(Count("Show(8402, true)"), 1);
  EXPECT_EQ(Count("Enable(8402, true)"), 1);
  EXPECT_EQ(Count("EnableColliEnt(8402, false)"), 1);
  EXPECT_EQ(Count("EnableColliBox(8402, false)"), 1);
}

TEST_F(ProjectileTest, ArrowsPointAlongTheirWay) {
  // Aimed up and to the side: only 500 to 509 are turned to face the way.
  for (int32_t id : {500, 509, 499, 510}) {
    SCOPED_TRACE(id);
    auto p = Launch(id, {300, 320, 1000});
    CMatrix3 turn(world.placed[id].second);
    CVector z;
    turn.Transform(z, CVector(0, 0, 1));
    if (id == 499 || id == 510)
      ExpectNear(z, {0, 0, 1});
    else
      ExpectNear(z, p->Direction());
  }
}

TEST_F(ProjectileTest, TheSpinningProjectileMakesTwoTurnsASecondAtAnySpeed) {
  for (uint32_t speed : {0u, 100u, 1000000u}) {
    SCOPED_TRACE(speed);
    // At a speed of 1000000 the first step alone covers 125000, far past the usual limit of 2000.
    // Both steps together cover 375000, still short of the aim at 1000000.
    world.placeMax = {1e9f, 1e9f, 1e9f};
    auto p = Launch(605, {0, 20, 1000000}, speed);
    ASSERT_EQ(p->Run(0.125), 0);  // a quarter turn
    CMatrix3 turn(world.placed[605].second);
    CVector y;
    turn.Transform(y, CVector(0, 1, 0));
    ExpectNear(y, {0, 0, 1});
    // The total of 0.375 s makes 270 degrees, which takes y to -z. This step alone would give 180
    // degrees and -y, so the check also shows that the angle adds up over steps.
    ASSERT_EQ(p->Run(0.25), 0);  // half a turn more
    turn = CMatrix3(world.placed[605].second);
    turn.Transform(y, CVector(0, 1, 0));
    ExpectNear(y, {0, 0, -1});
  }
}

TEST_F(ProjectileTest, PassingThePointOfATargetWithoutBoxOrMeshesHits) {
  for (bool record : {false, true}) {
    SCOPED_TRACE(record);
    reports.clear();
    world.hitLists.clear();
    if (record) world.hitLists[kTarget] = {};
    auto p = Launch(kArrow, {0, 20, 1000});
    // Drops the calls recorded so far, so the count of Show(700, false) below covers this flight
    // and not the round before.
    world.Take();
    EXPECT_EQ(p->Run(0.5), 0);
    ExpectNear(world.placed[kArrow].first, {0, 20, 500});
    EXPECT_EQ(p->Run(0.499), 0);  // just before the point
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(p->Run(0.1), -1);
    EXPECT_EQ(reports, std::vector<int32_t>{1000});
    // The literal is split after \xE9 because a hex escape takes in the hex digits that follow,
    // and e is one.
    EXPECT_EQ(Logged(),
              "Cible : Cible50 Touch\xE9"
              "e\n");
    EXPECT_EQ(Count("Show(700, false)"), 1);
    // A hit adds one to the target's record if there is one; -1 stands for no record, and asking
    // count first keeps the check from creating it through operator[].
    EXPECT_EQ(world.hitLists.count(kTarget) ? world.hitLists[kTarget].count : -1, record ? 1 : -1);
  }
}

TEST_F(ProjectileTest, ATargetWithABoxIsHitWhenTheFlightEntersIt) {
  // The box stands about the reference origin in its own coordinates, turned a quarter about y.
  COrientedBox box;
  box.Set({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}, 50, 50, 50);
  world.boxes[kTarget] = box;
  world.repereFrames[kTarget]->SetRotation(RootFrame, CQuaternion(CVector(0, 1, 0), 1.5707964f));
  auto p = Launch(kArrow, {0, 0, 0});
  EXPECT_EQ(p->Run(0.5), 0);
  EXPECT_EQ(p->Run(0.4), 0);  // z = 900: short of the box
  EXPECT_TRUE(reports.empty());
  Trace();
  EXPECT_EQ(p->Run(0.1), -1);
  EXPECT_EQ(reports, std::vector<int32_t>{1000});
  EXPECT_TRUE(p->Passed());
  EXPECT_FALSE(p->Moving());
  EXPECT_EQ(Logged(), " Projectile : Destruction CallbackTir [ID() : 6003]\n");
}

TEST_F(ProjectileTest, AHitOnAWinMeshSticksTheProjectileEightyUnitsBack) {
  world.hitLists[kTarget].meshTest = true;
  CAdvMeshView full = Mesh("win0", {0, 20, 1000});
  // This mesh matches by name and place, yet the stuck record below names index 2, so a mesh with
  // the full flag is passed over.
  full.full = true;
  world.meshes[kTarget] = {full, Mesh("_visee", {0, 20, 1000}, true),
                           Mesh("Window", {0, 20, 1000})};
  auto p = Launch(kArrow, {0, 20, 990});
  EXPECT_EQ(p->Run(0.5), 0);
  Trace();
  EXPECT_EQ(p->Run(0.6), -1);  // 500 to 1100: past the point, through the mesh at 1000
  EXPECT_EQ(reports, std::vector<int32_t>{1000});
  ExpectNear(world.placed[kArrow].first, {0, 20, 920});
  // Holds the index of the mesh in the target's list and the projectile's id. The hit goes into
  // this list instead of count, which stays 0.
  EXPECT_EQ(world.hitLists[kTarget].stuck, (std::vector<std::pair<int32_t, int32_t>>{{2, kArrow}}));
  EXPECT_EQ(world.hitLists[kTarget].count, 0);
  EXPECT_EQ(Logged(),
            "Mesh name : Window\nCible : Cible50 Touch\xE9"
            "e\n");
  EXPECT_EQ(Count("Show(700, false)"), 0);  // it stays, stuck
}

TEST_F(ProjectileTest, MissingEveryWinMeshIsAMissOnlyOnLeavingThePlace) {
  world.hitLists[kTarget].meshTest = true;
  world.meshes[kTarget] = {Mesh("win", {0, 20, 1000}, true)};
  auto p = Launch(kArrow, {0, 20, 1000});
  EXPECT_EQ(p->Run(0.6), 0);
  EXPECT_EQ(p->Run(0.6), 0);  // past the point: nothing touched
  // Passing the point is remembered but ends nothing here: with meshTest on, a mesh has to be
  // touched for a hit, and the flight goes on to the limit.
  EXPECT_TRUE(p->Passed());
  EXPECT_EQ(p->Run(0.6), 0);  // 1800
  EXPECT_TRUE(reports.empty());
  Trace();
  EXPECT_EQ(p->Run(0.6), -1);  // 2400: out of the place
  EXPECT_EQ(reports, std::vector<int32_t>{0});
  EXPECT_EQ(Logged(), " Projectile : Destruction CallbackTir [ID() : 6003]\n");
  EXPECT_EQ(Count("Show(700, false)"), 1);
}

TEST_F(ProjectileTest, APieceMissingIsAMissAtTheFirstStep) {
  struct Case {
    const char* name;
    int32_t gone;
    bool loadable;
  };
  for (const Case& c : std::vector<Case>{{"shooter", kShooter, false},
                                         {"target", kTarget, false},
                                         {"projectile that will not load", kArrow, false}}) {
    SCOPED_TRACE(c.name);
    reports.clear();
    for (int32_t id : {kShooter, kTarget, kArrow}) world.entities[id] = 0;
    // Keeps a missing projectile entity from being loaded, which would otherwise turn the third
    // case into a normal flight.
    world.refuse = {"LoadObjet"};
    const float aim[3] = {0, 20, 1000};
    world.entities.erase(c.gone);
    // Built directly, as Launch would enter the projectile's entity again and undo the erase.
    CProjectile p(world, kShooter, kArrow, kTarget, 1000, aim, new RecordingShot(1, &reports));
    EXPECT_EQ(p.Run(0.01), -1);
    EXPECT_EQ(reports, std::vector<int32_t>{0});
  }
  // A projectile entity not loaded yet is loaded and flies.
  world.refuse.clear();
  world.entities.erase(kArrow);
  world.Take();
  reports.clear();
  const float aim[3] = {0, 20, 1000};
  CProjectile p(world, kShooter, kArrow, kTarget, 1000, aim, new RecordingShot(1, &reports));
  EXPECT_EQ(Count("LoadObjet(700, -1, -1)"), 1);
  EXPECT_EQ(p.Run(0.01), 0);
  EXPECT_TRUE(reports.empty());
}

TEST_F(ProjectileTest, ReportsReachTheirShooterOnceWhateverHappens) {
  {
    auto p = Launch(kArrow, {0, 20, 1000});
    EXPECT_EQ(p->Run(0.1), 0);
  }  // deleted in flight (a place change): its shooter learns of a miss
  EXPECT_EQ(reports, std::vector<int32_t>{0});
  // Without a callback nothing is told and nothing logged.
  auto p = Launch(kArrow, {0, 20, 1000}, 1000, false);
  // Lowered after the launch; the step reaches z = 100 and so leaves the place.
  world.placeMax.z = 50;
  Trace();
  EXPECT_EQ(p->Run(0.1), -1);
  EXPECT_EQ(Logged(), "");
  EXPECT_EQ(reports, std::vector<int32_t>{0});
}

}  // namespace
