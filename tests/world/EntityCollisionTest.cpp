// The collision step of characters: the feelers' lengths, the turning passes away from what they
// touch, the latched entity tests, the feeler updates and the placement through the collision
// module.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "EntityFixture.h"

namespace {

using namespace entitytest;

// Answers the feelers' segment tests from a script, one (free, distance) per test, left then
// right in every pass; free once the script runs out. Placement moves by a fixed shift.
class ScriptedColModule : public FakeColModule {
 public:
  struct Answer {
    bool free;
    float distance;
  };
  bool TestSegment(CFrame& from, CFrame& to, float* nearest) override {
    CVector a, b;
    from.GetPosition(a, RootFrame);
    to.GetPosition(b, RootFrame);
    lengths.push_back(std::sqrt((b - a).SquaredLength()));
    if (script.empty()) return true;
    Answer answer = script.front();
    script.pop_front();
    if (!answer.free && nearest && answer.distance < *nearest) *nearest = answer.distance;
    return answer.free;
  }
  void Script(std::initializer_list<Answer> answers) { script.assign(answers); }
  std::deque<Answer> script;
  std::vector<float> lengths;
};

using Answer = ScriptedColModule::Answer;
constexpr double kFrame = 1.0 / 30.0;
constexpr Answer kOpen{true, 0};

// Feeler lengths: the largest float exactly, others to a rounding.
void ExpectFeeler(float actual, float expected) {
  if (expected == FLT_MAX)
    EXPECT_EQ(actual, FLT_MAX);
  else
    EXPECT_NEAR(actual, expected, 1e-3f);
}

// Takes the entities out of a walk list that does not own them.
struct Unlist {
  CNodeList& list;
  ~Unlist() {
    while (CNode* n = list.GetHead()) list.Remove(n);
  }
};

class EntityCollisionTest : public EntityStepTest {
 protected:
  void SetUp() override {
    EntityStepTest::SetUp();
    decor.base = &col;
    decor.values["LGANTENNE"] = 5.0f;
  }
  CEntite* LoadWalker(const std::string& tags = "") {
    CEntite* e = Load(State("pause", tags, "  default pause\n") + "end\n");
    EXPECT_TRUE(loaded);
    e->m_bColBox = false;
    e->m_bColDec = true;
    e->m_bColEnt = true;
    e->m_fLeftFeeler = e->m_fRightFeeler = 1e6f;  // grown to the antenna
    col.lengths.clear();
    col.calls.clear();
    return e;
  }
  // The heading about the vertical axis, in the sense of TurnInstant.
  float Heading(CEntite* e) {
    CFrame base = e->GetBaseFrame();
    CVector a, b;
    base.GetPosition(a, RootFrame);
    CFrame ahead(base);
    ahead.Translate(&base, CVector(0, 0, -1));
    ahead.GetPosition(b, RootFrame);
    return std::atan2(b.x - a.x, b.z - a.z) * sense;
  }
  float Step(CEntite* e) { return 0.1f * e->m_fFirstTurnRate; }
  // Measures which way TurnInstant's positive angles turn the heading.
  void LearnSense(CEntite* e) {
    const float before = Heading(e);
    e->TurnInstant(0.1f);
    sense = Heading(e) - before > 0 ? 1.0f : -1.0f;
    e->TurnInstant(-0.1f);
  }
  float Turned(float before, float after) {
    float d = after - before;
    while (d > 3.1415927f) d -= 6.2831853f;
    while (d < -3.1415927f) d += 6.2831853f;
    return d;
  }
  ScriptedColModule col;
  float sense = 1.0f;
};

TEST_F(EntityCollisionTest, AWallOnOneSideTurnsTheOtherWayAndShortensTheFeelers) {
  CEntite* e = LoadWalker();
  LearnSense(e);
  const float r = e->GetRadius();
  const float antenna = 5 * r;
  const struct {
    const char* what;
    std::vector<Answer> script;
    float turns;  // in steps, positive to the right
    float left, right;
    bool remains;
  } cases[] = {
      {"left wall for two passes",
       {{false, 30}, kOpen, {false, 30}, kOpen},
       2,
       FLT_MAX,
       FLT_MAX,
       false},
      {"left wall for all passes",
       {{false, 30},
        kOpen,
        {false, 30},
        kOpen,
        {false, 30},
        kOpen,
        {false, 30},
        kOpen,
        {false, 30},
        kOpen},
       5,
       30 + (antenna - 30) * 0.8f,
       30 + (antenna - 30) * 0.64f,
       true},
      {"right wall for all passes",
       {kOpen,
        {false, 40},
        kOpen,
        {false, 40},
        kOpen,
        {false, 40},
        kOpen,
        {false, 40},
        kOpen,
        {false, 40}},
       -5,
       40 + (antenna - 40) * 0.8f,
       40 + (antenna - 40) * 0.8f,
       true},
      {"both walls, the left one nearer",
       {{false, 20},
        {false, 40},
        {false, 20},
        {false, 40},
        {false, 20},
        {false, 40},
        {false, 20},
        {false, 40},
        {false, 20},
        {false, 40}},
       5,
       40 + (antenna - 40) * 0.5f,
       40 + (antenna - 40) * 0.5f,
       false},
      {"both walls at equal distances",
       {{false, 30},
        {false, 30},
        {false, 30},
        {false, 30},
        {false, 30},
        {false, 30},
        {false, 30},
        {false, 30},
        {false, 30},
        {false, 30}},
       -5,
       30 + (antenna - 30) * 0.5f,
       30 + (antenna - 30) * 0.5f,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    e->m_fLeftFeeler = e->m_fRightFeeler = 1e6f;
    col.script.assign(c.script.begin(), c.script.end());
    col.lengths.clear();
    trace->Take();
    const float before = Heading(e);
    e->CollisionStep(kFrame);
    EXPECT_NEAR(Turned(before, Heading(e)), c.turns * Step(e), 1e-4f);
    ExpectFeeler(e->m_fLeftFeeler, c.left);
    ExpectFeeler(e->m_fRightFeeler, c.right);
    EXPECT_EQ(trace->Take().find("il reste des collisions \n") != std::string::npos, c.remains);
    // Each feeler reaches from half a radius behind the front to the antenna.
    ASSERT_GE(col.lengths.size(), 2u);
    EXPECT_NEAR(col.lengths[0], antenna + 0.5f * r, 1e-3f);
    EXPECT_NEAR(col.lengths[1], antenna + 0.5f * r, 1e-3f);
  }
}

TEST_F(EntityCollisionTest, FeelersGrowFromTheLastDistancesAndPlacementFollowsTheModule) {
  CEntite* e = LoadWalker();
  const float r = e->GetRadius();
  e->m_fLeftFeeler = 1.5f * r;
  e->m_fRightFeeler = 0.5f * r;  // never shorter than the radius
  col.shift = CVector(3, 0, -2);
  const CVector reference = World(e->m_pReference);
  const CVector base = e->m_BasePosition;
  e->CollisionStep(2 * kFrame);
  ASSERT_EQ(col.lengths.size(), 2u);
  EXPECT_NEAR(col.lengths[0], 1.5f * r * 1.21f + 0.5f * r, 1e-3f);
  EXPECT_NEAR(col.lengths[1], r + 0.5f * r, 1e-3f);
  // Both free: both feelers are left to grow back to the antenna.
  EXPECT_EQ(e->m_fLeftFeeler, FLT_MAX);
  ASSERT_EQ(col.calls.size(), 1u);
  EXPECT_EQ(col.calls[0].previous, base);
  EXPECT_EQ(col.calls[0].radius, r);
  EXPECT_TRUE(col.calls[0].floor);
  EXPECT_EQ(col.calls[0].self, 5);
  EXPECT_TRUE(col.calls[0].entities);
  const CVector moved = World(e->m_pReference) - reference;
  EXPECT_NEAR(moved.x, 3.0f, 1e-4f);
  EXPECT_NEAR(moved.z, -2.0f, 1e-4f);
  EXPECT_NEAR(e->m_BasePosition.x, base.x + 3.0f, 1e-4f);
  // Largest-float feelers grow to infinity and still come back to the antenna.
  col.lengths.clear();
  e->CollisionStep(kFrame);
  EXPECT_NEAR(col.lengths[0], 5 * r + 0.5f * r, 1e-3f);

  // Entities only when both settings are on.
  e->m_bColEnt = false;
  e->CollisionStep(kFrame);
  EXPECT_FALSE(col.calls.back().entities);
}

TEST_F(EntityCollisionTest, ANocolliStateNeitherSteersNorCollides) {
  CEntite* e = LoadWalker("nocolli");
  EXPECT_FALSE(e->m_bStateCollides);
  LearnSense(e);
  col.Script({{false, 10}, {false, 10}});
  const float before = Heading(e);
  const CVector reference = World(e->m_pReference);
  e->CollisionStep(kFrame);
  EXPECT_EQ(col.script.size(), 2u);  // never asked
  EXPECT_TRUE(col.calls.empty());
  EXPECT_TRUE(e->m_bLeftFree && e->m_bRightFree);
  EXPECT_EQ(Heading(e), before);
  EXPECT_EQ(World(e->m_pReference), reference);
}

TEST_F(EntityCollisionTest, NearAWaypointTheFeelersShorten) {
  CEntite* e = LoadWalker();
  const float r = e->GetRadius();
  const CVector here = World(e->m_pRepere);
  const struct {
    float distance;
    float feeler;
  } cases[] = {{15 + 2 * r, 2 * r}, {10, 0}, {200, 5 * r}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.distance);
    CFrame goal;
    goal.SetPosition(RootFrame, here + CVector(c.distance, 0, 0));
    e->GoTo(&goal, 0.0f, false);
    e->m_fLeftFeeler = e->m_fRightFeeler = 1e6f;
    col.lengths.clear();
    e->CollisionStep(kFrame);
    ASSERT_EQ(col.lengths.size(), 2u);
    EXPECT_NEAR(col.lengths[0], c.feeler + 0.5f * r, 1e-3f);
    EXPECT_NEAR(col.lengths[1], c.feeler + 0.5f * r, 1e-3f);
  }
  // Once the last waypoint is reached nothing is tested.
  e->m_bLastReached = true;
  col.lengths.clear();
  e->CollisionStep(kFrame);
  EXPECT_TRUE(col.lengths.empty());
}

TEST_F(EntityCollisionTest, OtherEntitiesBlockTheFeelersButNotTheClickedOne) {
  CEntite* e = LoadWalker();
  LearnSense(e);
  // A second walker standing by the middle of the hero's left feeler.
  e->CollisionStep(kFrame);
  const CVector middle = (e->m_ProbePoints[0] + e->m_ProbePoints[1]) * 0.5f;
  CFrame spawn;
  spawn.SetRotation(RootFrame, CQuaternion(CVector(1, 0, 0), -kHalfPi));
  spawn.SetPosition(RootFrame, middle);
  CEntite other(&decor, "autre", "per", 6, type.get(), nullptr, 0, 0, spawn, 100, 0.0f, 0.0f, 0.0f,
                -1, 1, 0, kGrey, kGrey);
  Put(0, "AUT/other.aut", State("pause", "", "  default pause\n") + "end\n");
  ASSERT_TRUE(other.Load(nullptr, "other", "AUT\\", events.get(), nullptr));
  other.m_bColEnt = true;
  const CVector offset = middle - World(other.m_pPelvis);
  other.m_pReference->Translate(RootFrame, CVector(offset.x, offset.y, offset.z));
  // The walker's own mesh has no volume: its repere box is a cube of 80 around the pelvis, put
  // to the left so that it covers the left feeler only, whatever the turns.
  other.m_pReference->Translate(RootFrame, CVector(-25, 0, 0));
  COrientedBox cube;
  cube.Set(CVector(0, 0, 0), CVector(1, 0, 0), CVector(0, 1, 0), CVector(0, 0, 1), 40, 40, 40);
  other.m_RepereBox = cube;
  other.m_bRepereBoxValid = true;
  CNodeList walk;
  Unlist unlist{walk};
  walk.Insert(e);
  walk.Insert(&other);
  objman.first = e;
  struct Case {
    const char* what;
    CEntite* walkTarget;
    bool otherActive;
    int32_t otherModule;
    bool blocked;
  } cases[] = {{"in the way", nullptr, true, 0, true},
               {"the clicked entity", &other, true, 0, false},
               {"inactive", nullptr, false, 0, false},
               {"in another module", nullptr, true, 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    e->m_pWalkTarget = c.walkTarget;
    other.m_bActive = c.otherActive;
    other.m_nMod = c.otherModule;
    e->m_fLeftFeeler = e->m_fRightFeeler = 1e6f;
    const float before = Heading(e);
    e->CollisionStep(kFrame);
    if (c.blocked) {
      // Away from it, to the right, on every pass; the left feeler falls back toward it.
      EXPECT_NEAR(Turned(before, Heading(e)), 5 * Step(e), 1e-4f);
      EXPECT_LT(e->m_fLeftFeeler, 5 * e->GetRadius());
      EXPECT_LT(e->m_fRightFeeler, e->m_fLeftFeeler);
    } else {
      EXPECT_EQ(Heading(e), before);
      EXPECT_EQ(e->m_fLeftFeeler, FLT_MAX);
    }
    // Face the other again for the next case.
    e->TurnInstant(-Turned(before, Heading(e)) * sense);
  }

  // A wall on the right latches the left feeler's entity test off for the step.
  other.m_bActive = true;
  other.m_nMod = 0;
  e->m_pWalkTarget = nullptr;
  col.Script({kOpen, {false, 50}});
  e->CollisionStep(kFrame);
  EXPECT_TRUE(e->m_bLeftFree);
}

}  // namespace
