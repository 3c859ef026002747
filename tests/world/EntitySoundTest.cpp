// Entity sounds: the groups made from the entity database's descriptions, the variant file names
// of the audio environments, the sound step's loops, repeats, random draws and state transitions,
// the reload on a module change and the stop of everything.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EntityFixture.h"
#include "platform/Random.h"
#include "world/ObjDef.h"

namespace {

using namespace entitytest;

// A description as the entity database makes it: volume (A), chance or weight (B), period or
// loop (C), the state it belongs to, and the two flags of the transition sounds.
CSoundDef* Def(const char* file, int32_t id, int32_t volume, int32_t chance, int32_t period,
               const char* state = "", bool entry = false, bool synchronised = false) {
  auto* d = new CSoundDef(file, id);
  d->m_nNumber1 = volume;
  d->m_nNumber2 = chance;
  d->m_nNumber3 = period;
  d->m_Text = state;
  d->m_bSyncA = entry;
  d->m_bSynchronised = synchronised;
  return d;
}

// The percentages and the 0..98 draws the sound step makes from the shared generator.
int32_t Percent(int r) { return int32_t(double(r) / 32767.0 * 100.0); }
int32_t Draw99(int r) { return int32_t(double(r) / 32767.0 * 99.0); }

const std::string kStates = State("pause", "", "  default pause\n  walk marche\n") +
                            State("marche", "", "  default marche\n") + "end\n";

class EntitySoundTest : public EntityStepTest {
 protected:
  void SetUp() override {
    EntityStepTest::SetUp();
    for (int i = 0; i < CEntite::kSoundLists; ++i) pointers[i] = &lists[i];
  }
  void TearDown() override {
    entity.reset();
    EntityStepTest::TearDown();
  }
  // Row 0 is the family's, 1 the type's, 2 the entity's.
  void Add(int row, int column, CSoundDef* d) { lists[row * SOUND_LISTS + column].Insert(d); }
  CEntite* LoadWithSounds(int32_t id = 3) {
    CEntite* e = Load(kStates, id, &session, pointers);
    EXPECT_TRUE(loaded);
    return e;
  }
  FakeSound* Sound(const std::string& file) {
    for (auto& s : session.sounds)
      if (s->file == file) return s.get();
    ADD_FAILURE() << "no sound " << file;
    static FakeSound none(&clock, "", 0, false);
    return &none;
  }
  // Puts the entity in a state as the automaton step leaves it.
  void Step(CEntite* e, const char* state, const char* previous, bool entered, bool left,
            double elapsed) {
    e->m_StateName = state;
    e->m_PrevStateName = previous;
    e->m_bStateEntered = entered;
    e->m_bStateLeft = left;
    clock.now += elapsed;
    e->UpdateSounds(elapsed);
  }

  FakeSoundClock clock;
  FakeSndSession session{&clock, "SON\\"};
  CNodeList lists[CEntite::kSoundLists];
  CNodeList* pointers[CEntite::kSoundLists];
};

TEST_F(EntitySoundTest, GroupsVariantsAndDistances) {
  session.missing = {"pas_H", "cri_H"};
  Add(0, SOUNDS_GLOBAL, Def("vent", 1, 80, 100, 0));
  Add(2, SOUNDS_GLOBAL_EX, Def("pas", 2, 70, 30, 1));
  Add(1, SOUNDS_GLOBAL_EX, Def("cri", 3, 60, 20, 1));
  Add(2, SOUNDS_STATIC, Def("souffle", 4, 50, 100, 0, "marche"));
  Add(2, SOUNDS_STATIC, Def("tic", 5, 50, 100, 0, "pause"));
  Add(2, SOUNDS_STATIC, Def("tac", 6, 50, 100, 0, "MARCHE"));
  Add(2, SOUNDS_STATIC_EX, Def("chant", 7, 50, 40, 2, "pause"));
  Add(2, SOUNDS_SYNC, Def("debut", 8, 90, 100, 1, "marche", true, true));
  Add(2, SOUNDS_SYNC, Def("fin", 9, 90, 100, 0, "marche", false, false));
  decor.hasDistances = true;
  decor.distances[0] = 5.0f;
  decor.distances[1] = 50.0f;
  CEntite* e = LoadWithSounds(3);

  EXPECT_EQ(e->m_nSoundIdBase, 6000);
  std::vector<int32_t> groups;
  for (auto& [id, name] : session.groups) groups.push_back(id);
  EXPECT_EQ(groups, (std::vector<int32_t>{6000, 6001, 6100, 6101, 6200, 6300, 6301}));
  EXPECT_EQ(session.groups[6100], "marche");
  EXPECT_EQ(session.groups[6200], "pause");
  // The rows are walked family, type, entity; each file is tried as its variant first.
  EXPECT_EQ(session.tries,
            (std::vector<std::string>{"vent_H (quiet)", "cri_H (quiet)", "cri", "pas_H (quiet)",
                                      "pas", "souffle_H (quiet)", "tic_H (quiet)", "tac_H (quiet)",
                                      "chant_H (quiet)", "debut_H (quiet)", "fin_H (quiet)"}));
  const struct {
    const char* file;
    int32_t group;
  } placed[] = {{"vent_H", 6000},    {"cri", 6001},     {"pas", 6001},
                {"souffle_H", 6100}, {"tic_H", 6101},   {"tac_H", 6100},
                {"chant_H", 6200},   {"debut_H", 6300}, {"fin_H", 6301}};
  for (const auto& p : placed) {
    SCOPED_TRACE(p.file);
    EXPECT_EQ(Sound(p.file)->group, p.group);
    EXPECT_EQ(Sound(p.file)->minimum, 5.0f);
    EXPECT_EQ(Sound(p.file)->maximum, 50.0f);
  }
  // The weighted ranges follow each other in the order the sounds were added.
  ASSERT_NE(e->m_pAnimSoundGroup, nullptr);
  EXPECT_EQ(e->m_pAnimSoundGroup->m_nId, 6001);
  EXPECT_EQ(e->m_pAnimSoundGroup->m_nTotalWeight, 50);
  EXPECT_EQ(e->m_pAnimSoundGroup->m_Sounds[1].play.rangeStart, 20);
  EXPECT_EQ(e->m_pAnimSoundGroup->m_Sounds[1].play.rangeEnd, 50);
  // Transition loops: given by the synchronised flag, else a chance of 100 with period 0.
  EXPECT_TRUE(e->m_GroupSounds[6300][0].play.loop);
  EXPECT_TRUE(e->m_GroupSounds[6301][0].play.loop);

  // Entity 3 with the alternate sounds, and the plain distances without a place.
  session.groups.clear();
  decor.hasDistances = false;
  entity.reset();
  auto alt = std::make_unique<CEntite>(&decor, "autre", "per", 3, type.get(), &session, 0, 0,
                                       CFrame(), 100, 0.0f, 0.0f, 0.0f, -1, 1, 0, kGrey, kGrey);
  alt->m_bAltSounds = true;
  Put(0, "AUT/alt.aut", kStates);
  ASSERT_TRUE(alt->Load(pointers, "alt", "AUT\\", events.get(), nullptr));
  EXPECT_EQ(alt->m_nSoundIdBase, 7000);
  EXPECT_EQ(session.groups.begin()->first, 7000);
  EXPECT_EQ(session.sounds.back()->minimum, 3.0f);
  EXPECT_EQ(session.sounds.back()->maximum, 30.0f);
}

TEST_F(EntitySoundTest, StateLoopPlaysWhileItsStateLastsAndReleaseRemovesEveryGroup) {
  Add(2, SOUNDS_STATIC, Def("souffle", 4, 40, 100, 0, "marche"));
  CEntite* e = LoadWithSounds();
  FakeSound* s = Sound("souffle_H");
  Step(e, "pause", "pause", false, false, 0.5);
  EXPECT_FALSE(s->playing);
  Step(e, "marche", "pause", true, false, 0.5);
  EXPECT_TRUE(s->playing);
  EXPECT_TRUE(s->looping);
  EXPECT_EQ(s->volume, 40);
  for (int i = 0; i < 10; ++i) Step(e, "marche", "marche", false, false, 1.0);
  EXPECT_EQ(s->plays, 1);  // a loop is started once
  EXPECT_TRUE(s->IsPlaying());
  Step(e, "pause", "marche", true, true, 0.5);
  EXPECT_FALSE(s->playing);

  e->ReleaseSounds();
  EXPECT_TRUE(session.groups.empty());
  EXPECT_TRUE(session.sounds.empty());
  EXPECT_TRUE(e->m_GroupSounds.empty());
  e->UpdateSounds(1.0);  // nothing left to reach
  // Released sounds are not rebuilt by a module change, nor released twice.
  session.tries.clear();
  session.AddGroup("autre", 6000);
  decor.audioEnv = 2;
  e->SetModule(1);
  e->ReleaseSounds();
  EXPECT_TRUE(session.tries.empty());
  EXPECT_EQ(session.groups.size(), 1u);
}

TEST_F(EntitySoundTest, RepeatIsTriedEverySecondsOfSilence) {
  Add(2, SOUNDS_GLOBAL, Def("goutte", 1, 30, 50, 3));
  Add(2, SOUNDS_GLOBAL, Def("jamais", 2, 30, 0, 3));
  CEntite* e = LoadWithSounds();
  FakeSound* drop = Sound("goutte_H");
  FakeSound* never = Sound("jamais_H");
  constexpr uint32_t kSeed = 1234;

  // The expected timeline from the same draws: a try after 3 s of silence (the sound plays 2 s),
  // the first sound drawing before the second in each frame.
  platform::Srand(kSeed);
  std::vector<int> dropTimes;
  int neverPlays = 0;
  int dropSilent = 0, dropPlayingUntil = -1, neverSilent = 0, neverPlayingUntil = -1;
  for (int t = 1; t <= 60; ++t) {
    if (t >= dropPlayingUntil && ++dropSilent >= 3) {
      dropSilent = 0;
      if (50 >= Percent(platform::Rand())) {
        dropTimes.push_back(t);
        dropPlayingUntil = t + 2;
      }
    }
    if (t >= neverPlayingUntil && ++neverSilent >= 3) {
      neverSilent = 0;
      if (0 >= Percent(platform::Rand())) {
        ++neverPlays;
        neverPlayingUntil = t + 2;
      }
    }
  }
  ASSERT_GT(dropTimes.size(), 5u);
  ASSERT_LT(dropTimes.size(), 15u);

  platform::Srand(kSeed);
  std::vector<int> times;
  for (int t = 1; t <= 60; ++t) {
    const int before = drop->plays;
    Step(e, "pause", "pause", false, false, 1.0);
    if (drop->plays != before) times.push_back(t);
  }
  EXPECT_EQ(times, dropTimes);
  EXPECT_EQ(never->plays, neverPlays);
  EXPECT_FALSE(drop->looping);
  EXPECT_EQ(drop->volume, 30);
}

TEST_F(EntitySoundTest, ChanceZeroStillPlaysOnADrawOfZero) {
  // A seed whose first draw is 0 percent.
  uint32_t seed = 0;
  for (;; ++seed) {
    platform::Srand(seed);
    if (Percent(platform::Rand()) == 0) break;
  }
  Add(2, SOUNDS_GLOBAL, Def("rare", 1, 30, 0, 1));
  CEntite* e = LoadWithSounds();
  platform::Srand(seed);
  Step(e, "pause", "pause", false, false, 1.0);
  EXPECT_EQ(Sound("rare_H")->plays, 1);
}

TEST_F(EntitySoundTest, EntrySoundRestartsOnlyFromAnotherStateAndEndSoundsFollowTheLeftState) {
  Add(2, SOUNDS_SYNC, Def("debut", 8, 90, 100, 0, "marche", true, true));
  Add(2, SOUNDS_SYNC, Def("boucle", 9, 90, 100, 1, "marche", true, true));
  Add(2, SOUNDS_SYNC, Def("fin", 10, 70, 100, 0, "marche", false, true));
  CEntite* e = LoadWithSounds();
  FakeSound* once = Sound("debut_H");
  FakeSound* loop = Sound("boucle_H");
  FakeSound* end = Sound("fin_H");

  Step(e, "marche", "pause", true, false, 0.1);
  EXPECT_EQ(once->plays, 1);
  EXPECT_FALSE(once->looping);
  EXPECT_TRUE(loop->looping);
  Step(e, "marche", "marche", true, true, 0.5);  // entered again while it plays
  EXPECT_EQ(once->plays, 1);
  EXPECT_EQ(loop->plays, 1);
  EXPECT_EQ(end->plays, 1);                      // the walk's animation ended
  Step(e, "marche", "marche", true, true, 2.0);  // ended: the same state starts it again
  EXPECT_EQ(once->plays, 2);
  EXPECT_EQ(loop->plays, 1);
  Step(e, "marche", "pause", true, false, 0.1);  // from another state: restarted while playing
  EXPECT_EQ(once->plays, 3);
  EXPECT_EQ(loop->plays, 2);
  Step(e, "marche", "marche", false, false, 0.1);
  EXPECT_TRUE(loop->playing);
  // Entering another state stops the looping one only.
  Step(e, "pause", "marche", true, true, 0.1);
  EXPECT_FALSE(loop->playing);
  EXPECT_TRUE(once->playing);
  EXPECT_EQ(end->plays, 3);
  Step(e, "pause", "pause", true, true, 0.1);  // leaving another state: no end sound
  EXPECT_EQ(end->plays, 3);
}

TEST_F(EntitySoundTest, WeightedDrawsStaySilentAboveTheTotalWeight) {
  Add(2, SOUNDS_STATIC_EX, Def("a", 1, 20, 20, 0, "pause"));
  Add(2, SOUNDS_STATIC_EX, Def("b", 2, 30, 40, 0, "pause"));
  Add(2, SOUNDS_STATIC_EX, Def("c", 3, 40, 10, 0, "marche"));
  CEntite* e = LoadWithSounds();
  FakeSound* a = Sound("a_H");
  FakeSound* b = Sound("b_H");
  auto* group = static_cast<CRandomSoundGroup*>(e->m_SoundGroups.GetHead());
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->m_nTotalWeight, 60);

  // Every call waits out the 2 s sound and draws once.
  platform::Srand(99);
  std::vector<int32_t> draws;
  for (int i = 0; i < 200; ++i) draws.push_back(Draw99(platform::Rand()));
  ASSERT_TRUE(std::any_of(draws.begin(), draws.end(), [](int32_t c) { return c >= 60; }));
  platform::Srand(99);
  int silent = 0;
  for (int32_t c : draws) {
    const int beforeA = a->plays, beforeB = b->plays;
    Step(e, "pause", "pause", false, false, 2.0);
    const bool aStarted = a->plays != beforeA, bStarted = b->plays != beforeB;
    SCOPED_TRACE(c);
    EXPECT_EQ(aStarted, c < 20);
    EXPECT_EQ(bStarted, c >= 20 && c < 60);
    silent += !aStarted && !bStarted;
  }
  EXPECT_EQ(silent, std::count_if(draws.begin(), draws.end(), [](int32_t c) { return c >= 60; }));
  EXPECT_EQ(b->volume, 30);

  // Another state stops the drawn sound and forgets it.
  Step(e, "pause", "pause", false, false, 2.0);
  while (group->m_nCurrent == -1) Step(e, "pause", "pause", false, false, 2.0);
  Step(e, "marche", "pause", true, false, 0.1);
  EXPECT_EQ(group->m_nCurrent, -1);
  EXPECT_FALSE(a->playing || b->playing);
}

TEST_F(EntitySoundTest, AnimationSoundsWaitTheEndedSoundsPeriod) {
  Add(2, SOUNDS_GLOBAL_EX, Def("pas", 2, 70, 99, 5));
  CEntite* e = LoadWithSounds();
  FakeSound* s = Sound("pas_H");
  platform::Srand(7);
  Step(e, "pause", "pause", false, false, 1.5);  // 1 s counted: above a wait of 0
  EXPECT_EQ(s->plays, 1);
  EXPECT_EQ(s->volume, 70);
  // Plays 2 s, then waits more than 5 whole seconds before the next draw.
  int t = 0;
  while (s->plays == 1 && t < 20) {
    Step(e, "pause", "pause", false, false, 1.0);
    ++t;
  }
  EXPECT_EQ(s->plays, 2);
  EXPECT_EQ(t, 7);  // 2 s playing, then a draw once the timer's whole seconds pass 5
}

TEST_F(EntitySoundTest, ANewAudioEnvironmentReloadsAndDisablingStopsEveryGroup) {
  Add(2, SOUNDS_GLOBAL, Def("vent", 1, 80, 100, 0));
  Add(2, SOUNDS_GLOBAL_EX, Def("pas", 2, 70, 50, 1));
  Add(2, SOUNDS_STATIC, Def("souffle", 4, 50, 100, 0, "marche"));
  Add(2, SOUNDS_STATIC_EX, Def("chant", 7, 50, 40, 2, "pause"));
  Add(2, SOUNDS_SYNC, Def("debut", 8, 90, 100, 1, "marche", true, true));
  CEntite* e = LoadWithSounds();
  session.tries.clear();

  // Same environment: the distances only.
  decor.hasDistances = true;
  decor.distances[0] = 7.0f;
  decor.distances[1] = 70.0f;
  e->SetModule(1);
  EXPECT_TRUE(session.tries.empty());
  EXPECT_EQ(Sound("vent_H")->minimum, 7.0f);
  EXPECT_EQ(Sound("chant_H")->maximum, 70.0f);

  // Another environment: everything again, with its letter.
  decor.audioEnv = 3;
  e->SetModule(2);
  EXPECT_EQ(session.tries,
            (std::vector<std::string>{"vent_N (quiet)", "pas_N (quiet)", "souffle_N (quiet)",
                                      "chant_N (quiet)", "debut_N (quiet)"}));
  EXPECT_EQ(session.sounds.size(), 5u);
  EXPECT_EQ(e->m_nAudioEnv, 3);
  EXPECT_EQ(Sound("vent_N")->minimum, 7.0f);

  // An environment without a letter takes the plain names, with one trace line.
  decor.audioEnv = 9;
  session.tries.clear();
  trace->Take();
  e->SetModule(3);
  EXPECT_EQ(session.tries.front(), "vent");
  EXPECT_EQ(trace->Take().find("environnement audio 9") != std::string::npos, true);

  Step(e, "marche", "pause", true, false, 0.5);
  EXPECT_TRUE(Sound("vent")->playing);
  EXPECT_TRUE(Sound("souffle")->playing);
  session.stops.clear();
  e->Enable(false);
  EXPECT_EQ(session.stops, (std::vector<int32_t>{6000, 6001, 6100, 6200, 6300, 6301}));
  for (auto& s : session.sounds) EXPECT_FALSE(s->playing) << s->file;
}

TEST_F(EntitySoundTest, TheFrameStepRunsTheSoundStepUnlessTheCollisionStepWill) {
  Add(2, SOUNDS_GLOBAL, Def("vent", 1, 80, 100, 0));
  CEntite* e = LoadWithSounds();
  FakeSound* s = Sound("vent_H");
  e->m_bColBox = false;
  e->m_bColDec = true;
  s->Stop();
  e->Run(0.1);
  EXPECT_FALSE(s->playing);
  e->m_bColBox = true;
  e->Run(0.1);
  EXPECT_TRUE(s->playing);
}

}  // namespace
