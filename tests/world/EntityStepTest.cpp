// Entities loaded from a skeleton and an automaton: state kinds, the frame step's automaton
// rules, turns, movement, the forced pause, the bow sequence, the head and the highlight.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "DbText.h"
#include "DbWriter.h"
#include "EntityFixture.h"
#include "FakeWorldServices.h"
#include "TestSupport.h"
#include "WorldTestSupport.h"
#include "common/EntityCallback.h"
#include "geometry3d/Material.h"
#include "geometry3d/Mesh.h"
#include "platform/Clock.h"
#include "platform/Random.h"
#include "world/Automate.h"
#include "world/Entity.h"
#include "world/EntityDecor.h"
#include "world/EntityObjMan.h"
#include "world/EventNames.h"
#include "world/Family.h"
#include "world/Objet.h"

namespace {

using namespace entitytest;

// All the names go into one automaton, so a single load classifies them together. Spelling counts
// down to the case of a letter: "depart" is expected as kind 3 and "Depart" as 5, "pause" as 1 and
// "Pause" as 0.
TEST_F(EntityStepTest, StateKindsStridesAndFirstPose) {
  const struct {
    const char* name;
    int32_t kind;
  } cases[] = {{"pause", 1},
               {"pause02", 1},
               {"pause10", 1},
               {"pause C", 1},
               {"pause - pick 0", 0},
               {"pause - prend_arc", 0},
               {"pause22 - range_arc", 0},
               {"pause - marche", 2},
               {"marche", 3},
               {"depart", 3},
               {"Pause Charge", 4},
               {"course", 5},
               {"Charge", 5},
               {"Depart", 5},
               {"Pause", 0}};
  // Every state falls back to "pause", which this same text defines, so no default transition
  // points at a missing state.
  std::string text;
  for (const auto& c : cases) text += State(c.name, "", "  default pause\n");
  CEntite* e = Load(text + "end\n");
  ASSERT_TRUE(loaded) << trace->Take();
  CAutomate* a = e->m_pAutomaton;
  for (const auto& c : cases) {
    EXPECT_EQ(a->m_States.at(c.name).kind, c.kind) << c.name;
    EXPECT_NEAR(a->m_States.at(c.name).stride, 40.0f, 1e-3f) << c.name;
  }
  // Take hands over the log collected so far, so it is kept in a string and searched several
  // times. The accented letter is written as its single byte E9, which keeps the literal
  // independent of this source file's encoding.
  std::string log = trace->Take();
  EXPECT_NE(log.find("** Typage des Anims...\n"), std::string::npos);
  EXPECT_NE(log.find("** V\xE9rification des Anims...\n"), std::string::npos);
  EXPECT_NE(log.find("INFO: CEntite[ perso ]::Load () : animLen = 10\n"), std::string::npos);
  EXPECT_TRUE(e->m_bValid);
  EXPECT_TRUE(e->m_bLoaded);
  EXPECT_EQ(e->m_StateName, "pause");
  EXPECT_TRUE(e->m_bCastsShadow);
  // The repere hangs below the reference frame, so moving or turning the reference carries it
  // along. The root motion, turn and forced pause checks further down build on this parentage.
  EXPECT_EQ(e->m_pRepere->Parent(), e->m_pReference);
}

// A quarter turn about X has the quaternion component x = sin(45 degrees), about 0.707, while no
// turn at all has w = 1, so one component tells the two cases apart. The absolute value is taken
// because q and -q are the same rotation.
TEST_F(EntityStepTest, OnlyEntityZeroKeepsItsMeshFrameUntilted) {
  for (int32_t id : {0, 5}) {
    CEntite* e = Load(State("pause", "", "") + "end\n", id);
    ASSERT_TRUE(loaded);
    CQuaternion q;
    e->m_MeshFrame.GetRotation(q, e->m_pPelvis);
    if (id == 0)
      EXPECT_NEAR(std::fabs(q.w), 1.0f, 1e-5f);
    else
      EXPECT_NEAR(std::fabs(q.x), std::sin(kHalfPi / 2), 1e-5f) << id;
  }
}

// Load gets no automaton and the name of an animation that does not exist, and still returns true.
// The entity ends up simple, in "pause" and marked as running an animation, but with m_bLoaded
// false, so the return value and that flag answer different questions.
TEST_F(EntityStepTest, APlainAnimationThatIsMissingStillPauses) {
  CFrame spawn;
  CFamily lamps("lampes", 2, "ANIM\\", false);
  CObjet lamp("walker", 9, 100, &lamps);
  ASSERT_TRUE(lamp.Load("MESH\\", nullptr));
  entity = std::make_unique<CEntite>(&decor, "lampe", "objet_int", 9, &lamp, nullptr, 0, 0, spawn,
                                     100, 0.0f, 0.0f, 0.0f, -1, 1, 0, kGrey, kGrey);
  EXPECT_TRUE(entity->Load(nullptr, nullptr, nullptr, events.get(), "absente"));
  EXPECT_TRUE(entity->m_bSimple);
  EXPECT_TRUE(entity->m_bRunAni);
  EXPECT_EQ(entity->m_StateName, "pause");
  EXPECT_FALSE(entity->m_bLoaded);
  // The expected id is 9 + 125 = 134. The entity and its type both carry the number 9 here, so
  // this check does not tell which of them it is built from.
  EXPECT_EQ(entity->m_nAnimId, 9 + 125);
  // The fixture's entity would outlive this body, but it was given a pointer to the local lamp,
  // which in turn points to lamps. It has to be destroyed while both still exist.
  entity.reset();
}

// Two events sent before the same frame are reduced to one. The first two pairs are the same
// events in both orders, showing that 22 wins over 1 whichever came first; the others show 5
// winning over 19 and 19 over 36, so the larger number is not the rule.
TEST_F(EntityStepTest, EventReduction) {
  const struct {
    int first, second;
    const char* state;
  } cases[] = {{1, 22, "s22"}, {22, 1, "s22"}, {19, 5, "s5"}, {36, 19, "s19"}};
  // The pause is breakable, so the surviving event acts within one Run of zero length instead of
  // waiting for the animation to end. Each event leads to a state of its own, which lets the state
  // name reveal the winner; "walk" is the transition taken by event 1.
  std::string text =
      State("pause", "break", "  walk s1\n  e5 s5\n  e19 s19\n  e22 s22\n  e36 s36\n");
  for (const char* s : {"s1", "s5", "s19", "s22", "s36"}) text += State(s, "", "  default pause\n");
  for (const auto& c : cases) {
    // A new entity for each pair, since the previous one has already left the pause and could no
    // longer take the events from there.
    CEntite* e = Load(text + "end\n");
    ASSERT_TRUE(loaded);
    e->SendEvent(c.first);
    e->SendEvent(c.second);
    e->Run(0.0);
    EXPECT_EQ(e->m_StateName, c.state) << c.first << ", " << c.second;
  }
  // Event 0 is only traced.
  CEntite* e = Load(text + "end\n");
  trace->Take();
  e->SendEvent(0);
  e->Run(0.0);
  EXPECT_EQ(e->m_StateName, "pause");
  EXPECT_NE(trace->Take().find("EVT_RIEN\n"), std::string::npos);
}

TEST_F(EntityStepTest, BreakDirectVolatilePendingAndDeferredEvents) {
  // The Run(0.0) calls let an event act without moving the animation clock, so any state change
  // they cause comes from the event alone and not from an animation that reached its end.
  const std::string tail = State("s5", "", "  default pause\n") + "end\n";
  // A breakable state without a transition jumps to its default successor at once, and the
  // event is taken again in pause.
  CEntite* e = Load(State("pause", "break", "  e7 b\n  e5 s5\n") +
                    State("b", "break", "  default pause\n") + tail);
  e->SendEvent(7);
  e->Run(0.0);
  ASSERT_EQ(e->m_StateName, "b");
  e->SendEvent(5);
  e->Run(0.0);
  // Taking event 5 needs two frames: the first leaves b for the pause and keeps the event as
  // deferred, the second finds the pause's own e5 transition and follows it.
  EXPECT_EQ(e->m_StateName, "pause");
  EXPECT_TRUE(e->m_bDeferredEventSet);
  e->Run(0.0);
  EXPECT_EQ(e->m_StateName, "s5");
  // Direct: the event is dropped.
  e = Load(State("pause", "break", "  e7 b\n  e5 s5\n") +
           State("b", "break direct", "  default pause\n") + tail);
  e->SendEvent(7);
  e->Run(0.0);
  e->SendEvent(5);
  e->Run(0.0);
  EXPECT_EQ(e->m_StateName, "b");
  EXPECT_FALSE(e->m_bDeferredEventSet);
  // Not breakable: the event waits for the end of the animation; volatile forgets it.
  for (const char* tags : {"", "volatile"}) {
    // Both variants have the same transitions and differ in the tag alone, so the different end
    // states can be put down to "volatile".
    e = Load(State("pause", "break", "  e7 n\n") + State("n", tags, "  default pause\n  e5 s5\n") +
             tail);
    e->SendEvent(7);
    e->Run(0.0);
    ASSERT_EQ(e->m_StateName, "n");
    e->SendEvent(5);
    // An animation lasts 10 frames at 30 per second. This step plays 3 of them, too few to end n,
    // and the next one brings the total to 18: past the first end at 10, where the waiting event
    // is taken or forgotten, but short of a second end at 20.
    e->Run(0.1);
    EXPECT_EQ(e->m_StateName, "n");
    e->Run(0.5);
    EXPECT_EQ(e->m_StateName, std::string(tags).empty() ? "s5" : "pause") << tags;
  }
}

// A breakable state given an event it has no transition for, whose default successor is itself,
// is entered again: its animation restarts, the frames are re-based and its entry callbacks fire.
TEST_F(EntityStepTest, AStateThatIsItsOwnDefaultIsEnteredAgainByAnEventItCannotTake) {
  CEntite* e = Load(State("pause", "break", "  e7 b\n  e5 s5\n") +
                    State("b", "break", "  default b\n") + State("s5", "", "  default pause\n") +
                    "end\n");
  e->SendEvent(7);
  e->Run(0.0);
  ASSERT_EQ(e->m_StateName, "b");
  // 0.2 s at 30 frames per second is 6 frames, so the clock is well away from 0 and the restart
  // below can be seen.
  e->Run(0.2);
  ASSERT_NEAR(e->m_dAnimTime, 6.0, 1e-4);
  std::vector<int> fired;
  auto* entry = new Callback("b", 3, false, &fired);
  // The flag is set before registering and asks for the call on entering the state; the end
  // callbacks used elsewhere in these cases leave it alone.
  entry->m_bOnEntry = true;
  ASSERT_TRUE(e->RegisterCallback(entry));
  const CVector reference = World(e->m_pReference);
  e->SendEvent(5);
  // A step of zero length leaves the restarted clock at exactly 0, which is why it is compared
  // below without a tolerance.
  e->Run(0.0);
  EXPECT_EQ(e->m_StateName, "b");
  EXPECT_EQ(e->m_PrevStateName, "b");
  EXPECT_TRUE(e->m_bStateEntered);
  EXPECT_EQ(e->m_dAnimTime, 0.0);
  EXPECT_EQ(fired, std::vector<int>{3});
  // The event is not consumed by entering b again. It stays deferred because b still has no
  // transition for it.
  EXPECT_TRUE(e->m_bDeferredEventSet);
  EXPECT_EQ(e->m_nDeferredEvent, 5);
  // The reference frame took over the ground the repere had covered in those six frames.
  EXPECT_GT(std::sqrt((World(e->m_pReference) - reference).SquaredLength()), 1.0f);
}

TEST_F(EntityStepTest, TheClockWrapsAndTheRootMotionCarriesOver) {
  CEntite* e = Load(State("pause", "", "  default pause\n") + "end\n");
  // The mesh frame is measured rather than the reference, because its world position contains both
  // what the reference has taken over and what the repere has walked in the current cycle. The sum
  // must stay continuous across the wrap.
  CVector meshBefore = World(&e->m_MeshFrame);
  // 2.5 lengths at the end step wrap to half a length.
  e->Run(25.0 / 30.0);
  // 25 frames less two whole lengths of 10 leave 5.
  EXPECT_NEAR(e->m_dAnimTime, 5.0, 1e-4);
  EXPECT_EQ(e->m_PrevStateName, "pause");
  // The reference frame took over the 40 units the repere had walked; the new cycle goes on
  // from there (half a cycle: 20 more).
  CVector meshAfter = World(&e->m_MeshFrame);
  // One stride of 40 and half a stride of 20 make 60. The two clock lengths skipped in this single
  // long step count as one stride of ground, not two, otherwise the distance would be 100.
  EXPECT_NEAR(std::sqrt((meshAfter - meshBefore).SquaredLength()), 60.0f, 1e-2f);
}

// The virtual clock counts microseconds and is advanced apart from the elapsed time given to Run,
// which stays 0. The checks fall at 5, 11, 20 and 22 s: the event appears at 11, is absent at 20,
// only 9 s later, and appears again at 22.
TEST_F(EntityStepTest, IdleEventEveryTenSeconds) {
  CEntite* e = Load(State("pause", "", "  default pause\n") + "end\n");
  platform::AdvanceVirtualClock(5'000'000);
  e->Run(0.0);
  EXPECT_EQ(e->m_Events.GetCount(), 0);
  platform::AdvanceVirtualClock(6'000'000);
  e->Run(0.0);
  // The count is asserted because the next line dereferences the head. The event was queued during
  // this Run and is still waiting after it, to be consumed by the following one.
  ASSERT_EQ(e->m_Events.GetCount(), 1);
  EXPECT_EQ(e->m_Events.GetHead()->m_nId, 40);
  e->Run(0.0);  // drains it; event 40 is not idle
  EXPECT_EQ(e->m_Events.GetCount(), 0);
  platform::AdvanceVirtualClock(9'000'000);
  e->Run(0.0);
  EXPECT_EQ(e->m_Events.GetCount(), 0);
  platform::AdvanceVirtualClock(2'000'000);
  e->Run(0.0);
  EXPECT_EQ(e->m_Events.GetCount(), 1);
}

// The state that ends is "pause", while both callbacks name "pause - pick 1". The wide one accepts
// the shared beginning and fires; the exact one does not and stays registered, which leaves a
// count of 1.
TEST_F(EntityStepTest, WideEndCallbacksMatchByPrefix) {
  CEntite* e = Load(State("pause", "", "  default pause\n") +
                    State("pause - pick 1", "", "  default pause\n") + "end\n");
  std::vector<int> fired;
  ASSERT_TRUE(e->RegisterCallback(new Callback("pause - pick 1", 7, true, &fired)));
  ASSERT_TRUE(e->RegisterCallback(new Callback("pause - pick 1", 8, false, &fired)));
  trace->Take();
  // 11 frames pass the end of the 10-frame animation once, so the end callbacks are looked at
  // once.
  e->Run(11.0 / 30.0);
  EXPECT_EQ(fired, std::vector<int>{7});
  std::string log = trace->Take();
  EXPECT_NE(log.find("INFO: CEntite[ perso ]::UpdateAnim() : appel callback 'pause - pick 1' "
                     "(ID=7) [wide] ...\n"),
            std::string::npos);
  EXPECT_NE(log.find("INFO: CEntite[ perso ]::UpdateAnim() : destruction callback 'pause - pick "
                     "1' (ID=7) [wide] ...\n"),
            std::string::npos);
  EXPECT_EQ(e->m_EndCallbacks.GetCount(), 1);
  // Sync callbacks stay silent until the switch is on; then a one-shot one fires once.
  ASSERT_TRUE(e->RegisterSyncCallback(new Callback("pause", 9, false, &fired)));
  e->Run(0.0);
  EXPECT_EQ(fired, std::vector<int>{7});
  e->m_bSyncCallbacks = true;
  // Two frames with the switch on, yet 9 is expected a single time: the callback is destroyed
  // after its first call, as the trace line confirms.
  e->Run(0.0);
  e->Run(0.0);
  EXPECT_EQ(fired, (std::vector<int>{7, 9}));
  EXPECT_NE(
      trace->Take().find("INFO: CEntite[ perso ]::Run() : destruction callback sync #=9...\n"),
      std::string::npos);
}

// Event 3 asks for a turn and not for another state. Under rotation_1 the reference frame itself
// turns within one frame, whereas under rotation_3 it must keep exactly the same rotation.
TEST_F(EntityStepTest, TurnRequestsByRotationMode) {
  for (const char* mode : {"rotation_1", "rotation_3"}) {
    CEntite* e = Load(State("pause", mode, "  default pause\n") + "end\n");
    CQuaternion before, after;
    e->m_pReference->GetRotation(before, RootFrame);
    e->SendEvent(3);
    e->Run(1.0 / 30.0);
    e->m_pReference->GetRotation(after, RootFrame);
    EXPECT_EQ(e->m_StateName, "pause");
    if (std::string(mode) == "rotation_3")
      EXPECT_EQ(after, before);
    else
      EXPECT_GT(std::fabs(after.y - before.y) + std::fabs(after.w - before.w), 1e-3f);
  }
  // A wall on the probe's side refuses the turn: both frames exactly as they were.
  CEntite* e = Load(State("pause", "rotation_1", "  default pause\n") + "end\n");
  decor.col.blockAll = true;
  e->Run(0.0);
  // These are copies of the frames, not pointers to them, so they keep the values from before the
  // turn is asked for. The empty Run comes first so that whatever a first frame settles is already
  // included.
  CFrame reference(*e->m_pReference), repere(*e->m_pRepere);
  e->SendEvent(3);
  e->Run(0.01);
  EXPECT_EQ(e->m_pReference->LocalRotation(), reference.LocalRotation());
  EXPECT_EQ(e->m_pReference->LocalPosition(), reference.LocalPosition());
  EXPECT_EQ(e->m_pRepere->LocalRotation(), repere.LocalRotation());
  // Without this check the unchanged frames could also mean that no turn was attempted. A
  // collision test must have been made for the refusal to mean anything.
  EXPECT_GT(decor.col.tests, 0);
}

TEST_F(EntityStepTest, ArrivalFromTheStrides) {
  CEntite* e =
      Load(State("pause", "", "  default p2\n  walk m\n") + State("p2", "", "  default pause\n") +
           State("m", "", "  default m2\n") + State("m2", "", "  default pause\n") + "end\n");
  CAutomate* a = e->m_pAutomaton;
  // The loaded strides are all 40 and would hide which states are added up, so they are replaced
  // by values that can be told apart.
  a->m_States.at("pause").stride = 40;
  a->m_States.at("p2").stride = 30;
  a->m_States.at("m").stride = 80;
  a->m_States.at("m2").stride = 30;
  const struct {
    float distance;
    bool reached;
  } cases[] = {{60, true}, {100, true}, {120, false}};
  for (const auto& c : cases) {
    CVector here = World(e->m_pRepere);
    CFrame goal;
    goal.SetPosition(RootFrame, here + CVector(0, 0, c.distance));
    e->GoTo(&goal, 0.0f, false);
    // GoTo prepares the start of a move, whose first UpdateMove could begin with a turn. Clearing
    // both flags takes UpdateMove straight to the arrival check.
    e->m_bMoveStarted = false;
    e->m_bInitialTurn = false;
    e->UpdateMove();
    EXPECT_EQ(e->m_bLastReached, c.reached) << c.distance;
  }
}

TEST_F(EntityStepTest, ForcePauseGates) {
  CEntite* e = Load(State("pause", "break", "  walk marche\n") +
                    State("marche", "", "  default \"marche - pause\"\n") +
                    State("marche - pause", "", "  default pause\n") + "end\n");
  // A bow state of 2 refuses a forced pause that asks for 1. Asking with -1 gets through from each
  // of the values tried below and resets the bow state to 0.
  e->m_nBowState = 2;
  EXPECT_FALSE(e->ForcePause(1, false));
  for (int bow : {0, 1, 2, 3, 7}) {
    e->m_nBowState = bow;
    EXPECT_TRUE(e->ForcePause(-1, false)) << bow;
    EXPECT_EQ(e->m_nBowState, 0);
  }
  // A walking entity is stepped to its pause where its repere frame stood.
  e->SendEvent(1);
  // The first Run takes the walk transition without moving the clock; the second plays 6 of the 10
  // frames, so the forced pause starts in the middle of a stride with the repere ahead of the
  // reference.
  e->Run(0.0);
  e->Run(0.2);
  ASSERT_EQ(e->m_StateName, "marche");
  CVector repere = World(e->m_pRepere);
  EXPECT_TRUE(e->ForcePause(1, true));
  EXPECT_EQ(e->m_StateName, "pause");
  EXPECT_TRUE(e->InPause());
  CVector reference = World(e->m_pReference);
  // Only the ground coordinates are compared; the height is left out.
  EXPECT_NEAR(reference.x, repere.x, 1e-3f);
  EXPECT_NEAR(reference.z, repere.z, 1e-3f);
  EXPECT_EQ(e->m_nBowState, 1);
}

// The forced pause walks as long as the animations on its way last, and refuses a walk that
// would never meet a pause before it changes anything. Every state but the pause lasts 100
// frames (a step of the walk plays 30).
TEST_F(EntityStepTest, ForcePauseWalksLongAnimationsAndRefusesEndlessWalksUntouched) {
  // The five cases fit one rule: the walk is accepted when every state it could enter still has
  // some way to the pause. That is why a state leading to itself or to the pause is accepted,
  // while one that may draw m2, which cannot be left, is refused even though the pause is one
  // transition away.
  const struct {
    const char* name;
    std::string states;
    bool reached;
  } cases[] = {
      {"a chain of three", State("m1", "", "  default m2\n") + State("m2", "", "  default m3\n") +
                               State("m3", "", "  default pause\n"),
       true},
      {"a loop of two", State("m1", "", "  default m2\n") + State("m2", "", "  default m1\n"),
       false},
      {"a state that stays", State("m1", "", "  default m1\n"), false},
      {"a random way out", State("m1", "", "  default m1\n  default pause\n"), true},
      {"a random way into a loop",
       State("m1", "", "  default pause\n  default m2\n") + State("m2", "", "  default m2\n"),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CEntite* e = Load(State("pause", "break", "  e7 m1\n") + c.states + "end\n");
    ASSERT_TRUE(loaded);
    for (auto& [name, state] : e->m_pAutomaton->m_States)
      if (name != "pause") state.length = 100;
    // m1 is entered at once and 15 of its 100 frames are played. In the chain of three, 85 + 100 +
    // 100 = 285 frames then remain, at least ten steps of 30.
    e->SendEvent(7);
    e->Run(0.0);
    e->Run(0.5);
    ASSERT_EQ(e->m_StateName, "m1");
    // Set by hand so that both outcomes can be seen: a pause that is reached must end the move, a
    // refusal must leave these flags as they are.
    e->m_bMoving = true;
    e->m_bCourse = true;
    const std::string previous = e->m_PrevStateName;
    const double time = e->m_dAnimTime;
    const CVector reference = World(e->m_pReference);
    // Drops the earlier text, so the message looked for below can only come from this ForcePause
    // call.
    trace->Take();
    EXPECT_EQ(e->ForcePause(-1, true), c.reached);
    const std::string log = trace->Take();
    if (c.reached) {
      EXPECT_EQ(e->m_StateName, "pause");
      EXPECT_FALSE(e->m_bMoving);
      continue;
    }
    EXPECT_NE(log.find("ForcePause () : pas de pause atteinte depuis 'm1'"), std::string::npos)
        << log;
    EXPECT_EQ(e->m_StateName, "m1");
    EXPECT_EQ(e->m_PrevStateName, previous);
    EXPECT_EQ(e->m_dAnimTime, time);
    EXPECT_TRUE(e->m_bMoving);
    EXPECT_TRUE(e->m_bCourse);
    EXPECT_EQ(World(e->m_pReference), reference);
  }
}

// A walk that does end, through a state whose ten default transitions lead back to it nine
// times and once to the pause (100 frames each), over 200 seeds of the shared generator: most
// seeds reach the pause, and those whose draws outlast the walk's bound (three of these) are
// refused with the entity as it was, its moves, its state and clock, its previous state and its
// frames.
TEST_F(EntityStepTest, ForcePauseRefusedOnUnluckyDrawsGivesEverythingBack) {
  // If the ten ways are drawn evenly, each end of m1 misses the pause nine times in ten. Forty
  // misses in a row still have a chance of about 0.015, so a bounded walk fails now and then
  // although the way out exists.
  std::string ways;
  for (int i = 0; i < 9; ++i) ways += "  default m1\n";
  CEntite* e = Load(State("pause", "break", "  e7 m1\n") +
                    State("m1", "", ways + "  default pause\n") + "end\n");
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(e->m_bRndAni);
  for (auto& [name, state] : e->m_pAutomaton->m_States) state.length = 100;
  int refused = 0, reached = 0;
  // The seed range is part of the case: it has to contain refused draws. A change to the
  // generator, to the walk's bound or to the number of draws may leave none here, and the count of
  // refusals at the end would then fail.
  for (uint32_t seed = 2800; seed < 3000; ++seed) {
    SCOPED_TRACE(seed);
    // One entity serves all the seeds, so each pass first brings it back to the pause and then
    // into m1 by the same steps.
    ASSERT_TRUE(e->SetState("pause", false));
    e->SendEvent(7);
    e->Run(0.0);
    e->Run(0.5);
    ASSERT_EQ(e->m_StateName, "m1");
    // Each flag gets a known value before the call, so one that the walk altered and did not
    // restore would show up after a refusal.
    e->m_bMoving = true;
    e->m_bCourse = true;
    e->m_bMoveFlag = true;
    e->m_bProbeDisabled = false;
    const int32_t pending = e->m_nPendingEvent;
    const std::string previous = e->m_PrevStateName;
    const double time = e->m_dAnimTime;
    const CVector reference = World(e->m_pReference);
    const CVector repere = World(e->m_pRepere);
    CQuaternion turn;
    e->m_pReference->GetRotation(turn, RootFrame);
    // Seeding comes after the preparing Runs and directly before the call, so the walk's draws
    // depend on the seed alone.
    platform::Srand(seed);
    trace->Take();
    if (e->ForcePause(-1, true)) {
      ++reached;
      EXPECT_EQ(e->m_StateName, "pause");
      EXPECT_FALSE(e->m_bMoving);
      continue;
    }
    ++refused;
    EXPECT_NE(trace->Take().find("ForcePause () : pas de pause atteinte depuis 'm1'"),
              std::string::npos);
    EXPECT_EQ(e->m_StateName, "m1");
    EXPECT_EQ(e->m_PrevStateName, previous);
    EXPECT_EQ(e->m_dAnimTime, time);
    EXPECT_EQ(e->m_nPendingEvent, pending);
    EXPECT_TRUE(e->m_bMoving);
    EXPECT_TRUE(e->m_bCourse);
    EXPECT_TRUE(e->m_bMoveFlag);
    EXPECT_FALSE(e->m_bProbeDisabled);
    EXPECT_EQ(World(e->m_pReference), reference);
    EXPECT_EQ(World(e->m_pRepere), repere);
    CQuaternion after;
    e->m_pReference->GetRotation(after, RootFrame);
    // Compared component by component without a tolerance: the frame must be given back as it was,
    // not merely turned back to nearly the same place.
    EXPECT_TRUE(after.x == turn.x && after.y == turn.y && after.z == turn.z && after.w == turn.w);
    // A refusal leaves these set, as just checked. They are cleared so that the next seed's
    // preparing Runs do not start with a move under way.
    e->m_bMoving = e->m_bCourse = e->m_bMoveFlag = false;
  }
  // Both ends of the walk are met by these seeds.
  EXPECT_GT(refused, 0);
  EXPECT_GT(reached, refused);
}

TEST_F(EntityStepTest, BowSequenceReachesTheObjectManager) {
  // Names with spaces are quoted in the automaton's text. Event 35 leads from the pause through
  // two transition states to pause22, which then stays in itself.
  CEntite* e = Load(State("pause", "break", "  e35 \"pause - prend_arc\"\n") +
                        State("pause - prend_arc", "", "  default \"prend_arc - pause22\"\n") +
                        State("prend_arc - pause22", "", "  default pause22\n") +
                        State("pause22", "", "  default pause22\n") + "end\n",
                    0);
  e->m_bHasArc = true;
  // With m_bHasArc set, the plain call does nothing, while the forced one starts the sequence all
  // the same and puts the bow state at 2.
  e->PrendArc(false);
  EXPECT_FALSE(e->m_bPrendArc);
  e->PrendArcForce(false);
  EXPECT_TRUE(e->m_bPrendArc);
  EXPECT_EQ(e->m_nBowState, 2);
  e->m_bHasArc = false;
  // Each step of 11 frames is longer than one 10-frame animation, so four of them carry the entity
  // through the whole chain. The object manager's calls are compared as a list, which makes their
  // order part of the check.
  for (int i = 0; i < 4; ++i) e->Run(11.0 / 30.0);
  EXPECT_EQ(objman.calls, (std::vector<std::string>{"attach 601 1", "load 499", "attach 499 0"}));
  EXPECT_TRUE(e->m_bHasArc);
  EXPECT_FALSE(e->m_bPrendArc);
  EXPECT_EQ(e->m_nBowState, 0);
  // Putting the bow away while walking keeps the walk going.
  e->m_nBowState = 1;
  e->RangeArc();
  EXPECT_EQ(e->m_nBowState, 1);
  EXPECT_TRUE(e->m_bRangeArc);
  EXPECT_EQ(e->m_nBowTrigger, -1);
}

// The yaw is limited to a quarter of pi, 0.7853982, and changes by at most pi/64, 0.0490874, per
// call. That makes 16 calls from the middle to a limit and 32 from one limit to the other, so 40
// calls settle each target.
TEST_F(EntityStepTest, HeadYawIsBoundedAndStepped) {
  CEntite* e = Load(State("pause", "", "  default pause\n") + "end\n", 0);
  CVector here = World(e->m_pRepere);
  // Behind (-Z) and to the right (+X), then far to the left.
  for (CVector target :
       {here + CVector(0, 0, -100), here + CVector(100, 0, 1), here + CVector(-100, 0, -5)}) {
    for (int i = 0; i < 40; ++i) {
      float before = e->m_fHeadYaw;
      e->LookAt(target, true);
      EXPECT_LE(std::fabs(e->m_fHeadYaw - before), 0.049087387f + 1e-6f);
      EXPECT_LE(std::fabs(e->m_fHeadYaw), 0.7853982f + 1e-6f);
    }
  }
  EXPECT_NEAR(e->m_fHeadYaw, -0.7853982f, 1e-5f);
  e->LookAt(here + CVector(0, 0, -100), true);
  // Starting again from the middle with a target almost straight behind, the head must still go to
  // a limit. Which side it picks is left open, hence the absolute value.
  e->m_fHeadYaw = 0.0f;
  for (int i = 0; i < 40; ++i) e->LookAt(here + CVector(0.01f, 0, -100), true);
  EXPECT_NEAR(std::fabs(e->m_fHeadYaw), 0.7853982f, 1e-5f);
  // No target: back toward 0.
  for (int i = 0; i < 40; ++i) e->LookAt(here, false);
  // Exactly 0 is expected: the last step has to land on it and not swing around it.
  EXPECT_EQ(e->m_fHeadYaw, 0.0f);
}

TEST_F(EntityStepTest, MoveStartTurnsInPlaceOrKeepsWalking) {
  const std::string text = State("pause", "break rotation_1", "  walk marche\n") +
                           State("pause C", "break rotation_1", "  walk marche\n") +
                           State("marche", "break rotation_1", "  default pause\n  walk marche\n") +
                           "end\n";
  // Behind a standing entity: a turn in place (turn events, no walk event) after the forced
  // pause, which the move just started asks of a standing entity too: its pause starts again,
  // the running pause when it runs.
  CEntite* e = nullptr;
  CVector here;
  CFrame goal;
  for (bool running : {false, true}) {
    SCOPED_TRACE(running);
    e = Load(text);
    // A clock at 5 and a previous state "marche" are values that a pause left alone would keep, so
    // the checks after UpdateMove prove that the pause was really entered again.
    e->m_dAnimTime = 5.0;
    e->m_PrevStateName = "marche";
    e->m_bCourse = running;
    here = World(e->m_pRepere);
    goal.SetPosition(RootFrame, here + CVector(10, 0, -300));
    e->GoTo(&goal, 0.0f, false);
    e->UpdateMove();
    EXPECT_TRUE(e->m_bInitialTurn);
    // A single event, the turn, shows that no walk event was sent along with it.
    ASSERT_EQ(e->m_Events.GetCount(), 1);
    EXPECT_EQ(e->m_Events.GetHead()->m_nId, 3);
    EXPECT_EQ(e->m_StateName, running ? "pause C" : "pause");
    EXPECT_EQ(e->m_PrevStateName, "pause");
    EXPECT_EQ(e->m_dAnimTime, -1.0);
    EXPECT_EQ(e->m_nBowState, 1);
  }
  // Already walking: 90 degrees aside goes on, more than about 102 degrees stops first.
  const struct {
    CVector offset;
    const char* state;
  } cases[] = {{{300, 0, 0}, "marche"}, {{300, 0, -110}, "pause"}};
  for (const auto& c : cases) {
    e = Load(text);
    e->SendEvent(1);
    e->Run(0.0);
    ASSERT_EQ(e->m_StateName, "marche");
    // A move already under way with its first turn done makes the new GoTo a change of goal and
    // not a start, which would stop for a turn in place.
    e->m_bMoving = true;
    e->m_bInitialTurn = false;
    here = World(e->m_pRepere);
    goal.SetPosition(RootFrame, here + c.offset);
    e->GoTo(&goal, 0.0f, false);
    e->UpdateMove();
    EXPECT_EQ(e->m_StateName, c.state) << c.offset.z;
  }
}

TEST_F(EntityStepTest, HighlightFadesInAndOut) {
  Put(0, "MESH/coffre.db",
      dbtool::WriteDb(dbtool::ParseDbText(
          "material \"bois\"\nend\nmesh \"caisse\"\n  materials \"bois\"\n  vertex 0 0 0\n"
          "  vertex 10 0 0\n  vertex 0 10 0\n  face 0 1 2 0\nend\n"
          "frame \"coffre\"\n  mesh \"caisse\"\nend\n")));
  CFamily none("rien", 3, "ANIM\\", false);
  CObjet chest("coffre", 11, 100, &none);
  ASSERT_TRUE(chest.Load("MESH\\", nullptr));
  CMaterial* m = chest.m_MeshSet.elements.front()->mesh->materials.front();
  const CColor base(0.2f, 0.2f, 0.2f, 1.0f), high(0.9f, 0.9f, 0.9f, 1.0f);
  // Both colours are found by the material's name. The fade runs from the entry in
  // m_AmbientColours to the one in m_DiffuseTints and is written to the material's diffuse colour.
  chest.m_AmbientColours["bois"] = base;
  chest.m_DiffuseTints["bois"] = high;
  m->diffuse = base;
  CFrame spawn;
  auto e = std::make_unique<CEntite>(&decor, "coffre", "objet_int", 11, &chest, nullptr, 0, 0,
                                     spawn, 100, 0.0f, 0.0f, 0.0f, -1, 1, 0, kGrey, kGrey);
  ASSERT_TRUE(e->Load(nullptr, nullptr, nullptr, events.get(), nullptr));
  const struct {
    bool in;
    uint64_t advance;
    float red;
  } steps[] = {{true, 0, 0.2f},  {true, 175'000, 0.55f},  {true, 175'000, 0.9f},
               {false, 0, 0.9f}, {false, 175'000, 0.55f}, {false, 175'000, 0.2f}};
  for (const auto& s : steps) {
    platform::AdvanceVirtualClock(s.advance);
    if (s.in)
      e->HighlightStep();
    else
      e->UnhighlightStep();
    EXPECT_NEAR(m->diffuse.r, s.red, 1e-3f) << s.in << " " << s.advance;
  }
  EXPECT_FALSE(e->m_bHighlightOn);
  // Highlight off for this entity: the materials stay, the flags go on.
  e->m_nObjType |= 0x1000;
  e->HighlightStep();
  EXPECT_TRUE(e->m_bHighlightOn);
  platform::AdvanceVirtualClock(350'000);
  e->HighlightStep();
  e->UnhighlightStep();
  EXPECT_TRUE(e->m_bHighlightRestart);
  EXPECT_NEAR(m->diffuse.r, 0.2f, 1e-3f);
}

// The goal behind runs first and must leave the shared list empty; the goal ahead then adds 300.
// The callback's number is the side itself, so the final list also shows that -300 was not called.
TEST_F(EntityStepTest, ArrivalFacesTheGoalBeforeTheGotoCallbacks) {
  std::vector<int> fired;
  for (float side : {-300.0f, 300.0f}) {
    CEntite* e = Load(State("pause", "break rotation_1", "  default pause\n") + "end\n");
    CVector here = World(e->m_pRepere);
    CFrame goal;
    // Behind: a turn first; ahead: faced within 30 degrees at once.
    goal.SetPosition(RootFrame, here + CVector(0, 0, side));
    e->GoTo(&goal, 0.0f, true);
    ASSERT_TRUE(e->RegisterGotoCallback(new Callback("pause", int(side), false, &fired)));
    // These three values put the entity directly at the end of its move, where UpdateMove chooses
    // between turning toward the goal and calling the goto callbacks.
    e->m_bMoveStarted = false;
    e->m_bInitialTurn = false;
    e->m_bLastReached = true;
    trace->Take();
    e->UpdateMove();
    std::string log = trace->Take();
    EXPECT_NE(log.find("INFO: CEntite[ perso ]::UpdateMove () : destination atteinte...\n"),
              std::string::npos);
    EXPECT_NE(log.find("INFO: CEntite[ perso ]::UpdateMove () : orientation finale...\n"),
              std::string::npos);
    // The move is over in both cases, even while the final turn is still to be made, so m_bMoving
    // alone does not say that the callbacks have run.
    EXPECT_FALSE(e->m_bMoving);
    if (side < 0) {
      EXPECT_TRUE(e->m_bFinalOrientation);
      EXPECT_TRUE(fired.empty());
      EXPECT_EQ(e->m_Events.GetHead()->m_nId, 3);
    } else {
      EXPECT_FALSE(e->m_bFinalOrientation);
      EXPECT_EQ(fired, std::vector<int>{300});
      EXPECT_NE(log.find("INFO: CEntite[ perso ]::Run() : appel callback goto #300...\n"),
                std::string::npos);
    }
  }
}

TEST_F(EntityStepTest, NamedFramesOfMeshTypesAndBareSkeletons) {
  const std::string mesh =
      "mesh \"m\"\n  vertex 0 0 0\n  vertex 10 0 0\n  vertex 0 10 0\n  face 0 1 2\nend\n";
  Put(0, "MESH/action.db",
      dbtool::WriteDb(dbtool::ParseDbText(mesh + "frame \"corps\"\n  mesh \"m\"\nend\n"
                                                 "frame \"Paction\"\n  position 0 5 0\nend\n")));
  Put(0, "MESH/bassin.db",
      dbtool::WriteDb(dbtool::ParseDbText(mesh + "frame \"corps\"\n  mesh \"m\"\nend\n"
                                                 "frame \"lhMbassin\"\nend\n")));
  Put(0, "MESH/nu.db",
      dbtool::WriteDb(dbtool::ParseDbText(mesh + "frame \"os\"\n  kind 1\nend\n"
                                                 "frame \"os2\"\n  parent \"os\"\n  kind 1\nend\n"
                                                 "frame \"corps\"\n  mesh \"m\"\nend\n")));
  CFamily none("rien", 3, "ANIM\\", false);
  CFrame spawn;
  const struct {
    const char* scene;
    const char* pelvis;
    bool tilted;
  } cases[] = {{"action", "Paction", false}, {"bassin", "lhMbassin", true}};
  for (const auto& c : cases) {
    CObjet t(c.scene, 12, 100, &none);
    ASSERT_TRUE(t.Load("MESH\\", nullptr));
    CEntite e(&decor, "objet", "objet_int", 12, &t, nullptr, 0, 0, spawn, 100, 0.0f, 0.0f, 0.0f, -1,
              1, 0, kGrey, kGrey);
    ASSERT_TRUE(e.Load(nullptr, nullptr, nullptr, events.get(), nullptr));
    EXPECT_EQ(e.m_pPelvis, e.FindFrame(c.pelvis)) << c.scene;
    CQuaternion q;
    e.m_MeshFrame.GetRotation(q, e.m_pPelvis);
    EXPECT_NEAR(std::fabs(q.w), c.tilted ? std::cos(kHalfPi / 2) : 1.0f, 1e-5f) << c.scene;
  }
  // A skeleton without named frames: everything on the reference frame, no shadow.
  CObjet bare("nu", 13, 100, &none);
  ASSERT_TRUE(bare.Load("MESH\\", nullptr));
  // Makes sure that a skeleton was really loaded, so the fallbacks below come from its frames'
  // names and not from its absence.
  ASSERT_FALSE(bare.m_SkeletonSet.elements.empty());
  CEntite e(&decor, "nu", "objet_int", 13, &bare, nullptr, 0, 0, spawn, 100, 0.0f, 0.0f, 0.0f, -1,
            1, 0, kGrey, kGrey);
  ASSERT_TRUE(e.Load(nullptr, nullptr, nullptr, events.get(), nullptr));
  EXPECT_EQ(e.m_pRepere, e.m_pReference);
  EXPECT_EQ(e.m_pHead, e.m_pReference);
  for (CFrame* slot : e.m_pAttach) EXPECT_EQ(slot, e.m_pReference);
  // The pelvis is the exception among the fallbacks: it becomes the entity's own mesh frame, not
  // the reference.
  EXPECT_EQ(e.m_pPelvis, &e.m_MeshFrame);
  EXPECT_FALSE(e.m_bCastsShadow);
}

// The entity is constructed but Load is not called, so it has no automaton. ForcePause is asked
// with -1, the value that passes from every bow state tried in the gate case, so its refusal here
// comes from the missing state.
TEST_F(EntityStepTest, QueriesWithoutAStateRefuseWithATrace) {
  CFrame spawn;
  CEntite e(&decor, "vide", "objet_int", 14, type.get(), nullptr, 0, 0, spawn, 100, 0.0f, 0.0f,
            0.0f, -1, 1, 0, kGrey, kGrey);
  trace->Take();
  EXPECT_FALSE(e.InPause());
  EXPECT_FALSE(e.IsWalking());
  EXPECT_FALSE(e.ForcePause(-1, true));
  EXPECT_FALSE(e.SetState("pause", false));
  std::string log = trace->Take();
  EXPECT_NE(log.find("InPause"), std::string::npos);
  EXPECT_NE(log.find("ForcePause"), std::string::npos);
  EXPECT_NE(log.find("SetState ('pause'), entit\xE9 n'a pas d'automate"), std::string::npos);
}

// Names match whatever their case. Among equal names the one with the requested number wins, as 2
// finds the second; when no number fits, as with 9, the first in the list is returned, and an
// unknown name gives null.
TEST_F(EntityStepTest, AnimationLookUpKeepsTheListOrder) {
  auto* first = new CFamilyAnim("Course", 1, true, "x");
  auto* second = new CFamilyAnim("course", 2, true, "y");
  auto* third = new CFamilyAnim("COURSE", 3, true, "z");
  for (CFamilyAnim* a : {first, second, third}) family->m_Anims.Insert(a);
  EXPECT_EQ(family->FindAnim("course", 2), second);
  EXPECT_EQ(family->FindAnim("cOURSE", 9), first);
  EXPECT_EQ(family->FindAnim("absente", 1), nullptr);
  // An animation appended after a look-up is found too.
  auto* later = new CFamilyAnim("trot", 4, true, "t");
  // Inserted after look-ups have already been made, so anything FindAnim remembers about the list
  // has to take in later additions.
  family->m_Anims.Insert(later);
  EXPECT_EQ(family->FindAnim("Trot", 0), later);
}

}  // namespace
