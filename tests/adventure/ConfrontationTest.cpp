#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AdvTestSupport.h"
#include "adventure/Confrontation.h"
#include "interp/Interp.h"
#include "interp/ScenParse.h"
#include "platform/Random.h"

namespace {

class RecordingRender : public IAdvRender {
 public:
  void SetShadowType(int32_t type) override {
    calls.push_back("SetShadowType(" + std::to_string(type) + ")");
  }
  void RestoreShadowType() override { calls.push_back("RestoreShadowType()"); }
  std::vector<std::string> calls;
};

// The hero is entity 1 under the player's control; the interpreter's chapter declares the
// variables 0 to 9, so the timed fight's 8 and 9 exist.
class ConfTest : public AdvTest {
 protected:
  static constexpr int32_t kHero = 1;

  ConfTest() {
    CConfrontation::ResetFrameProbe();
    world.entities[kHero] = 0;
    world.player = kHero;
    world.positions[kHero] = {0, 0, 0};
    CInterpServices services;
    services.sound = &m_sound;
    services.mouse = &m_mouse;
    services.clock = [this] { return now; };
    interp = std::make_unique<CInterp>(&m_adv, &m_world, "", 1, 1, std::move(services));
    std::string body = "SCRIPT_CHAPTER\nSECTION DECLARE\n";
    for (int i = 0; i < 10; ++i) body += "$v" + std::to_string(i) + " 7\n";
    body += "SECTION END\n";
    const std::string path = m_dir.Write("chapter.snr", body);
    CScenParse parser;
    EXPECT_TRUE(parser.Load(path.c_str(), "SCRIPT_CHAPTER"));
    EXPECT_TRUE(interp->CompileScope(parser, 2));
    Engine().m_Services.render = &render;
  }
  ~ConfTest() override { conf.reset(); }

  CConfrontation& Make(int32_t opponent, uint32_t vie = 3, uint32_t timer = 0,
                       const CConfDesc* base = nullptr) {
    CConfDesc desc = base ? *base : CConfDesc{};
    desc.id = 40;
    desc.entite = static_cast<uint32_t>(opponent);
    desc.vie = vie;
    desc.timer[0] = timer;
    world.entities[opponent] = 0;
    conf.reset(new CConfrontation(Engine(), desc, interp.get()));
    return *conf;
  }
  // Activates it and runs its preparation.
  CConfrontation& Start(int32_t opponent, uint32_t vie = 3, uint32_t timer = 0,
                        const CConfDesc* base = nullptr) {
    Make(opponent, vie, timer, base);
    conf->Activate(true);
    EXPECT_TRUE(conf->Run());
    return *conf;
  }
  bool Step(double seconds = 1.0 / 30) {
    now += seconds;
    return conf->Run();
  }
  // The subtitle lines queued by the engine: (line, colour).
  std::vector<std::pair<uint32_t, uint32_t>> Lines() {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (CNode* n = Engine().m_Queue.m_pHead; n; n = n->m_pNext) {
      auto* m = static_cast<CAEngineMsg*>(n);
      if (m->Kind() == CAEngineMsg::kSubTitle) out.emplace_back(m->m_nValue1, m->m_nValue2);
    }
    return out;
  }
  bool Called(const std::string& call) {
    return std::find(world.calls.begin(), world.calls.end(), call) != world.calls.end();
  }
  // The trace since the last look, without the line ends the trace file adds.
  std::string Logged() {
    std::string text = Trace();
    for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at))
      text.erase(at, 2);
    return text;
  }
  uint32_t Var(uint32_t index) { return interp->GetVar(index); }

  CFakeAEngine m_adv;
  CFakeGEngine m_world;
  CFakeSndStream m_sound;
  CFakeMouseTask m_mouse;
  std::unique_ptr<CInterp> interp;
  RecordingRender render;
  std::unique_ptr<CConfrontation> conf;
};

TEST_F(ConfTest, TheLifeAndTimeValuesDecideTheMode) {
  struct Case {
    uint32_t vie, timer;
    int32_t kind;
    bool runs;
  };
  for (const Case& c :
       std::vector<Case>{{3, 0, 1, true}, {0, 60, 2, true}, {3, 60, 1, false}, {0, 0, 2, false}}) {
    SCOPED_TRACE(std::to_string(c.vie) + " " + std::to_string(c.timer));
    Trace();
    world.life[kHero] = 3;
    Make(2170, c.vie, c.timer);
    EXPECT_EQ(conf->GetKind(), c.kind);
    const std::string warned = Trace();
    EXPECT_EQ(warned.find("** WARNING: ") != std::string::npos, !c.runs) << warned;
    conf->Activate(true);
    EXPECT_EQ(conf->Run(), c.runs);
    EXPECT_EQ(conf->IsFinished(), !c.runs);
  }
  // Only the two timed opponents are of the kind the game suspends its interface for.
  for (int32_t opponent : {2170, 15, 3, 9}) {
    Make(opponent);
    EXPECT_EQ(conf->IsKind(), opponent == 2170 || opponent == 15) << opponent;
  }
}

TEST_F(ConfTest, AMissingHeroOrOpponentEndsTheFightAtOnce) {
  Make(3);
  world.entities.erase(3);
  conf->Activate(true);
  EXPECT_FALSE(conf->Run());
  EXPECT_NE(Trace().find("** WARNING: CConfrontation[ 40 ] : adversaire #3 inexistant"),
            std::string::npos);
  world.player = -1;
  Make(3);
  conf->Activate(true);
  EXPECT_FALSE(conf->Run());
  EXPECT_NE(Trace().find("h\xE9ros #-1 inexistant"), std::string::npos);
}

TEST_F(ConfTest, TheFrameRateProbeMeasuresAtMost26FramesOverTheProgramRun) {
  world.life[kHero] = 3;
  Start(77);  // the first step only starts the frame timer
  Trace();
  for (int i = 0; i < 40; ++i) Step(1.0 / 30);
  std::string trace = Logged();
  size_t lines = 0;
  for (size_t at = trace.find("FPS : "); at != std::string::npos; at = trace.find("FPS : ", at + 1))
    ++lines;
  EXPECT_EQ(lines, 26u);
  EXPECT_NE(trace.find("FPS : 30.0000"), std::string::npos);
  // A second fight in the same run measures nothing more.
  Start(78);
  for (int i = 0; i < 5; ++i) Step(1.0);
  EXPECT_EQ(Trace().find("FPS"), std::string::npos);
  EXPECT_TRUE(render.calls.empty());
}

TEST_F(ConfTest, ALowFrameRateSwitchesToSimpleShadowsOnceAndTheEndRestoresThem) {
  world.life[kHero] = 3;
  Start(77);
  Trace();
  EXPECT_TRUE(Step(0.0));  // no time elapsed: no sample
  EXPECT_TRUE(Step(0.04));
  EXPECT_TRUE(Step(0.1));
  EXPECT_TRUE(Step(0.1));
  EXPECT_EQ(Logged(), "FPS : 25.000000\nFPS : 10.000000\nChangement type d'ombre\n");
  EXPECT_EQ(render.calls, std::vector<std::string>{"SetShadowType(1)"});
  Start(78);
  Step(0.5);
  EXPECT_EQ(render.calls.size(), 1u);
  // The hero dies: the end sequence puts the configured shadows back, once.
  world.life[kHero] = 0;
  Trace();
  EXPECT_FALSE(Step());
  EXPECT_EQ(Logged(), "PlayDefaite confrontation\nMode d'ombre initial\n");
  EXPECT_EQ(render.calls.back(), "RestoreShadowType()");
}

TEST_F(ConfTest, TheTimedFightFillsItsProgressOverThirtyTwoSeconds) {
  world.automata[7];
  Start(2170, 0, 60);
  EXPECT_TRUE(Called("BeginOrientation(7, 2170)"));
  EXPECT_EQ(conf->State(), CConfrontation::kPrepare);  // until the turn is over
  world.automata[7].turning = false;
  world.SetEntiteState(2170, "tourne");
  EXPECT_TRUE(Step(0.0));
  EXPECT_EQ(conf->State(), CConfrontation::kWatch);
  EXPECT_TRUE(Called("ClearStuckProjectiles(2170)"));
  EXPECT_EQ(Var(8), 1u);
  EXPECT_EQ(Var(9), 0u);
  struct Probe {
    double at;
    uint32_t progress;
  };
  double at = 0.0;
  for (const Probe& p : std::vector<Probe>{
           {1.0, 3}, {16.0, 50}, {31.9, 99}, {32.0, 100}, {40.0, 100}, {90.0, 100}}) {
    Step(p.at - at);
    at = p.at;
    EXPECT_EQ(Var(9), p.progress) << p.at;
  }
  // Four hits, then the fifth wins.
  for (int i = 0; i < 4; ++i) conf->OnShotResult(500, 2170, true);
  EXPECT_EQ(conf->State(), CConfrontation::kWatch);
  conf->OnShotResult(500, 2170, true);
  EXPECT_EQ(conf->State(), CConfrontation::kEnd);
  EXPECT_FALSE(Step());
  EXPECT_EQ(Var(8), 0u);
  EXPECT_EQ(Var(9), 0u);
}

TEST_F(ConfTest, TheTimedOpponentTauntsOnAboutOneMissInThree) {
  world.player = 2;
  world.entities[2] = 0;
  Start(2170, 0, 60);
  size_t lines = 0, expected = 0;
  for (uint32_t seed = 0; seed < 30; ++seed) {
    platform::Srand(seed);
    const bool taunt = platform::Rand() <= 10922;
    expected += taunt ? 1 : 0;
    platform::Srand(seed);
    conf->OnShotResult(500, 2170, false);
    const auto said = Lines();
    EXPECT_EQ(said.size(), lines + (taunt ? 1 : 0)) << seed;
    lines = said.size();
  }
  EXPECT_GT(expected, 0u);
  // The player plays entity 2: the line comes in the player's colour.
  EXPECT_EQ(Lines().front(), std::make_pair(274u, 0x88ffffu));
}

TEST_F(ConfTest, TheTimedFightIsLostWhenTheOpponentStopsTurningAndStartsOverInItsZone) {
  world.instantTurns = true;
  world.automata[7];
  Start(2170, 0, 60);
  Step(0.0);
  world.SetEntiteState(2170, "tourne");
  Step(0.1);
  EXPECT_EQ(conf->State(), CConfrontation::kWatch);
  world.SetEntiteState(2170, "attaque");
  Step(0.1);
  EXPECT_EQ(Lines().back(), std::make_pair(275u, 0x88ff88u));
  EXPECT_EQ(Engine().m_nPartner, 2170u);
  EXPECT_EQ(conf->State(), CConfrontation::kEnd);
  // The end keeps the fight going: back in zone 170 after four seconds, it prepares again.
  EXPECT_TRUE(Step(5.0));
  EXPECT_EQ(conf->State(), CConfrontation::kEnd);
  world.inTrigger.insert({kHero, 170});
  EXPECT_TRUE(Step(0.1));
  EXPECT_EQ(conf->State(), CConfrontation::kPrepare);
}

// Opponent 3 with an approach (projectile 510 from zone 12, callback id 300, event 31 ending in
// state "vise") and a strike (event 32 ending in "frappe", reach 100, accessory 45).
class ArcherTest : public ConfTest {
 protected:
  ArcherTest() {
    desc.tir.present = true;
    desc.tir.id = 300;
    desc.tir.animEntity = 31;
    desc.tir.animName = "vise";
    desc.tir.access = 510;
    desc.tir.trigger = 12;
    desc.tir.delay = 1;
    desc.tir.vitesse = 800;
    desc.charge.present = true;
    desc.charge.animEntity = 32;
    desc.charge.animName = "frappe";
    desc.charge.access = 45;
    desc.charge.dist = 100;
    world.Automate(3, {"pause04", "vise", "frappe", "pause03"});
    world.life[kHero] = 3;
    world.stoppable.insert(kHero);
    world.handFrames[{3, 0}] = &hand;
  }
  CConfDesc desc;
  CFrame hand;
};

TEST_F(ArcherTest, TheApproachShootsFromItsZoneAndAHitTurnsTheHero) {
  Start(3, 3, 0, &desc);
  EXPECT_TRUE(Called("SendEvent(23, 3)"));
  EXPECT_TRUE(Called("PrendArc(1)"));
  world.inTrigger.insert({kHero, 12});
  Step(1.0);
  Step(1.5);  // 2 s watched, 1 s delay: approach
  EXPECT_EQ(conf->State(), CConfrontation::kApproach);
  world.Take();
  Step();
  EXPECT_TRUE(conf->Busy());
  EXPECT_EQ(conf->Pending(), 1);
  world.Play(3, "pause04");
  EXPECT_EQ(conf->Approach()->step, 1);
  Step(0.5);
  EXPECT_FALSE(Called("SendEvent(31, 3)"));  // the delay is not over
  Step(0.6);
  EXPECT_TRUE(Called("SendEvent(31, 3)"));
  world.Play(3, "vise");
  world.Take();
  Step();
  EXPECT_TRUE(Called("AddProjectile(3, 510, 1, 800, 0, 0, 0)"));
  EXPECT_TRUE(Called("SetEntiteState(3, \"pause03\")"));
  EXPECT_EQ(conf->State(), CConfrontation::kWatch);
  ASSERT_EQ(world.shots.size(), 1u);
  EXPECT_EQ(world.shots[0]->m_nId, 1300);
  EXPECT_EQ(conf->Pending(), 1);  // the projectile still flies
  world.shots[0]->Invoke(1000);
  EXPECT_EQ(conf->Pending(), 0);
  EXPECT_TRUE(Called("OrienteEntiteVersBox(1, 200, 1, 0)"));
  EXPECT_TRUE(Called("SendEvent(6, 1)"));
}

TEST_F(ArcherTest, LeavingTheZoneAbandonsTheApproach) {
  Start(3, 3, 0, &desc);
  world.inTrigger.insert({kHero, 12});
  Step(2.5);
  Step();
  EXPECT_EQ(conf->Pending(), 1);
  world.inTrigger.clear();
  world.Take();
  Step();
  EXPECT_EQ(conf->State(), CConfrontation::kWatch);
  EXPECT_EQ(conf->Pending(), 0);
  EXPECT_EQ(world.Filed(3), 0u);
  EXPECT_TRUE(Called("SetEntiteState(3, \"pause03\")"));
}

TEST_F(ArcherTest, TheStrikeHitsAHeroWithinHalfItsReach) {
  struct Case {
    const char* name;
    float handDistance;
    bool stoppable, hit;
  };
  for (const Case& c : std::vector<Case>{{"within half the reach", 49.0f, true, true},
                                         {"beyond half the reach", 51.0f, true, false},
                                         {"a hero that cannot be stopped", 10.0f, false, false}}) {
    SCOPED_TRACE(c.name);
    hand.SetPosition(RootFrame, {c.handDistance, 0, 0});
    if (c.stoppable)
      world.stoppable.insert(kHero);
    else
      world.stoppable.erase(kHero);
    world.distances[{kHero, 3}] = 80.0f;
    Start(3, 3, 0, &desc);
    Step(2.5);
    EXPECT_EQ(conf->State(), CConfrontation::kStrike);
    EXPECT_TRUE(Called("AttachMain(3, 45, true)"));
    world.Take();
    Step();
    EXPECT_TRUE(Called("SendEvent(32, 3)"));
    EXPECT_EQ(Called("SendEvent(6, -1)"), c.hit);
    EXPECT_EQ(Called("TurnEntiteVersEntite(1, 3, 30)"), c.hit);
    if (!c.hit && c.stoppable) {
      EXPECT_EQ(conf->State(), CConfrontation::kStrike);
      world.Play(3, "frappe");  // the blow is over
      Step();
    }
    EXPECT_TRUE(Called("DetachMain(3, true)"));
    EXPECT_EQ(conf->State(), CConfrontation::kWatch);
  }
}

TEST_F(ArcherTest, AStrikeByAnOpponentWithoutWeaponFrameWarnsAndHitsNobody) {
  world.Automate(77, {"frappe"});
  world.distances[{kHero, 77}] = 10.0f;
  Start(77, 3, 0, &desc);
  Step(2.5);
  ASSERT_EQ(conf->State(), CConfrontation::kStrike);
  Trace();
  world.Take();
  Step();
  EXPECT_NE(Logged().find("** WARNING: CConfrontation[ 40 ] : frappe de l'adversaire #77"),
            std::string::npos);
  EXPECT_FALSE(Called("SendEvent(6, -1)"));
  EXPECT_TRUE(Called("DetachMain(77, true)"));
  EXPECT_EQ(conf->State(), CConfrontation::kWatch);
}

// Opponent -1 is the first entity of the first entity list when the fight is built (the
// controlled character then): the fight keeps to that entity when control passes to another.
TEST_F(ArcherTest, OpponentMinusOneIsTheFirstEntityTakenWhenTheFightIsBuilt) {
  world.Automate(kHero, {"frappe"});
  world.distances[{kHero, kHero}] = 10.0f;
  desc.id = 40;
  desc.entite = static_cast<uint32_t>(-1);
  desc.vie = 3;
  conf.reset(new CConfrontation(Engine(), desc, interp.get()));
  conf->Activate(true);
  ASSERT_TRUE(conf->Run());
  world.entities[8] = 0;
  world.player = 8;
  Step(2.5);
  ASSERT_EQ(conf->State(), CConfrontation::kStrike);
  EXPECT_TRUE(Called("OrienteEntiteVersEntite(1, 1, true, true)"));
  EXPECT_TRUE(Called("AttachMain(1, 45, true)"));
  world.Take();
  Step();
  EXPECT_TRUE(Called("EntiteCallback(\"frappe\", 1)"));
  EXPECT_TRUE(Called("SendEvent(32, 1)"));
  EXPECT_TRUE(Called("DetachMain(1, true)"));
  // Nothing went to the character now under control.
  for (const std::string& call : world.calls)
    EXPECT_TRUE(call.find("(8,") == std::string::npos && call.find(", 8)") == std::string::npos)
        << call;
}

TEST_F(ArcherTest, ThreeHitsWinOnceEveryCallbackHasCome) {
  Start(3, 3, 0, &desc);
  world.inTrigger.insert({kHero, 12});
  Step(2.5);
  Step();  // a callback stays pending on "pause04"
  conf->OnShotResult(500, 2101, true);
  conf->OnShotResult(500, 2102, true);
  EXPECT_TRUE(Called("Enable(2101, false)"));
  for (const char* call :
       {"SendEvent(25, 2133)", "SendEvent(25, 2131)", "SendEvent(25, 2132)", "SendEvent(26, 2133)"})
    EXPECT_TRUE(Called(call)) << call;
  EXPECT_EQ(Lines(),
            (std::vector<std::pair<uint32_t, uint32_t>>{{201, 0x88ff88}, {202, 0x88ff88}}));
  conf->OnShotResult(500, 2999, false);
  conf->OnShotResult(500, 2103, true);
  EXPECT_EQ(conf->State(), CConfrontation::kEnd);
  Trace();
  EXPECT_TRUE(Step());
  EXPECT_TRUE(Step());
  world.Play(3, "pause04");
  EXPECT_FALSE(Step());
  EXPECT_EQ(Logged(),
            "PlayVictoire confrontation\nMode d'ombre initial\nIl reste 1 callbacks\n"
            "Il reste 1 callbacks\n"
            "Plus de callbacks\n");
  EXPECT_TRUE(Called("RangeArc(1)"));
  EXPECT_TRUE(Called("SetBowZone(1, -1)"));
}

TEST_F(ArcherTest, TheHerosDeathLosesTheFightWithTheCompanionsComment) {
  Start(3, 3, 0, &desc);
  world.life[kHero] = 0;
  EXPECT_FALSE(Step());
  EXPECT_EQ(Lines().back().first, 627u);
  EXPECT_TRUE(Called("SetLifePoints(1, 0)"));
  EXPECT_FALSE(conf->IsActive());
}

TEST_F(ConfTest, EachDestructorUndoesItsPreparation) {
  struct Case {
    int32_t opponent;
    std::vector<std::string> undo;
  };
  for (const Case& c : std::vector<Case>{
           {3, {"RangeArc(1)"}},
           {8, {"RangeArc(1)"}},
           {6, {"EndCourseM2(1)"}},
           {9, {"Unlink(5300)"}},
           {15, {"Unlink(8100)", "Unlink(8102)", "Unlink(8306)"}},
       }) {
    SCOPED_TRACE(c.opponent);
    world.life[kHero] = 3;
    Start(c.opponent);
    Engine().m_bConfBegun = Engine().m_bConfInProgress = 1;
    world.Take();
    conf.reset();
    for (const std::string& call : c.undo) EXPECT_TRUE(Called(call)) << call;
    const bool flags = c.opponent == 3 || c.opponent == 8 || c.opponent == 6;
    EXPECT_EQ(Engine().m_bConfBegun == 0, flags);
    EXPECT_EQ(Engine().m_pCurrentConf, nullptr);
  }
  Start(2170, 0, 60);
  interp->SetVar(8, 1);
  conf.reset();
  EXPECT_EQ(Var(8), 0u);
  EXPECT_EQ(Var(9), 0u);
}

// Opponent 9: six targets, a claw volley every five seconds.
TEST_F(ConfTest, TheClawOpponentFallsWhenItsSixTargetsAreDown) {
  world.life[kHero] = 3;
  world.stoppable.insert(kHero);
  world.Automate(9, {"pause03"});
  Start(9);
  EXPECT_TRUE(Called("LinkToFrame(9, 5300, \"robo\")"));
  EXPECT_TRUE(Called("StartVFX(5420)"));
  Step(5.0);
  EXPECT_EQ(conf->State(), CConfrontation::kVolley);
  Step();
  EXPECT_TRUE(Called("RegisterVFXCallback(5016)"));
  ASSERT_TRUE(world.FireEffect(5016));
  world.Take();
  Step();
  EXPECT_TRUE(Called("AddProjectile(9, 5400, 1, 1000, 0, 0, 0)"));
  EXPECT_TRUE(Called("AddProjectile(9, 5401, 1, 1000, 0, 0, 0)"));
  // The right claw flies without a callback; the left one reports 6666 + its result.
  ASSERT_EQ(world.shots.size(), 2u);
  EXPECT_EQ(world.shots[0]->m_nId, 6666);
  EXPECT_EQ(world.shots[1], nullptr);
  world.shots[0]->Invoke(1000);
  EXPECT_TRUE(Called("SendEvent(6, 1)"));
  world.Play(9, "pause03");
  EXPECT_EQ(conf->State(), CConfrontation::kWatch);

  for (uint32_t n = 0; n < 6; ++n) {
    EXPECT_TRUE(Step());
    conf->OnEventDone(5100 + n);
    ASSERT_TRUE(world.FireEffect(static_cast<int32_t>(5510 + n)));
    EXPECT_TRUE(Called("Show(" + std::to_string(5100 + n) + ", false)"));
  }
  EXPECT_TRUE(Called("StopVFX(5412)"));
  EXPECT_TRUE(Called("StopVFX(5418)"));
  world.Take();
  EXPECT_FALSE(Step());
  EXPECT_TRUE(Called("EndCourseM2(1)"));
  EXPECT_TRUE(Called("SendEvent(9, 5300)"));
}

// The sixth cog's burst, begun as the last target falls, plays out over its cog, as the five
// before did, before the fight ends (the chapter takes the cogs away once it has ended).
TEST_F(ConfTest, TheClawOpponentEndsOnlyOnceItsLastBurstHasPlayed) {
  world.life[kHero] = 3;
  for (uint32_t fx = 5510; fx <= 5515; ++fx) world.effects[fx];
  Start(9);
  for (uint32_t n = 0; n < 6; ++n) conf->OnEventDone(5100 + n);
  for (int32_t fx = 5510; fx < 5515; ++fx) ASSERT_TRUE(world.FireEffect(fx));
  world.Take();
  EXPECT_TRUE(Step());
  EXPECT_TRUE(Step());
  EXPECT_FALSE(Called("EndCourseM2(1)"));
  EXPECT_FALSE(Called("Show(5105, false)"));
  ASSERT_TRUE(world.FireEffect(5515));
  EXPECT_TRUE(Called("Show(5105, false)"));
  EXPECT_FALSE(Step());
  EXPECT_TRUE(Called("EndCourseM2(1)"));
  EXPECT_TRUE(Called("SendEvent(9, 5300)"));
}

// The last burst stops before its end, on the sixth cog (5105) as the chapter links it: the
// burst released, stopped, or gone with its cog, never reports; the fight counts it ended as its
// report would (the cog hidden) and ends. Unlinked from its cog, it plays on where it was let go
// and reports at its end: the fight waits for that.
TEST_F(ConfTest, TheClawOpponentEndsHoweverItsLastBurstStops) {
  struct Case {
    const char* name;
    std::function<void()> cut;
    const char* reaches;  // what the world is asked
    bool playsOn;
  };
  const Case cases[] = {
      {"released", [this] { world.ReleaseVFX(5515); }, "ReleaseVFX(5515)", false},
      {"stopped", [this] { EXPECT_TRUE(Engine().StopVFX(5515)); }, "StopVFX(5515)", false},
      {"its cog unloaded", [this] { EXPECT_TRUE(Engine().UnloadPerso(5105)); }, "ReleaseVFX(5515)",
       false},
      {"its cog disabled", [this] { EXPECT_TRUE(Engine().EnablePerso(5105, false)); },
       "StopVFX(5515)", false},
      {"unlinked", [this] { EXPECT_TRUE(Engine().UnlinkVFX(5515, 5105)); }, "UnlinkVFX(5515)",
       true},
  };
  constexpr uint32_t U = interp::kUndefined;
  world.EnterArea(4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.life[kHero] = 3;
    world.entities[5105] = 0;
    ASSERT_TRUE(Engine().LoadPerso(0, 5105, 1, 4, U, U, true, true, true));
    ASSERT_TRUE(Engine().LoadVFXLink(0, 5515, 5105, "disque", false));
    for (uint32_t fx = 5510; fx < 5515; ++fx) world.effects[fx];
    Start(9);
    for (uint32_t n = 0; n < 6; ++n) conf->OnEventDone(5100 + n);
    for (int32_t fx = 5510; fx < 5515; ++fx) ASSERT_TRUE(world.FireEffect(fx));
    EXPECT_TRUE(Step());
    world.Take();
    c.cut();
    ASSERT_TRUE(Called(c.reaches));
    EXPECT_EQ(Step(), c.playsOn);
    if (c.playsOn) {
      EXPECT_FALSE(Called("Show(5105, false)"));
      EXPECT_TRUE(Step());
      ASSERT_TRUE(world.FireEffect(5515));
      EXPECT_FALSE(Step());
    }
    EXPECT_TRUE(Called("Show(5105, false)"));
    EXPECT_TRUE(Called("EndCourseM2(1)"));
    EXPECT_TRUE(Called("SendEvent(9, 5300)"));
    // Nothing is left filed for the fight on the burst.
    EXPECT_EQ(world.effectNodes.count(5515), 0u);
    EXPECT_EQ(conf->Pending(), 0);
    conf.reset();
    Engine().UnloadPerso(5105);
    world.effects.clear();
  }
}

// Opponent 15: three groups, each held by three ropes; the hero shoots the crystals.
TEST_F(ConfTest, TheGroupOpponentDrawsOnlyLivingGroupsStartingFromThePrevious) {
  world.life[kHero] = 3;
  Trace();
  Start(15);
  EXPECT_EQ(Logged(), "Initialisation Confrontation Ylvra\n");
  EXPECT_TRUE(Called("LinkToFrame(8009, 14, \"_perso\")"));
  EXPECT_TRUE(Called("LinkToFrame(8010, 8306, \"_cristal4\")"));
  EXPECT_TRUE(Called("SetEntiteState(15, \"pause02\")"));
  // Group 1 loses both its crystals.
  conf->OnShotResult(500, 8203, true);
  EXPECT_TRUE(Called("SendEvent(23, 8009)"));
  conf->OnShotResult(500, 8205, true);
  EXPECT_TRUE(Called("SendEvent(24, 8009)"));
  // Every draw lands on a living group, counted on from the one before, with the generator
  // seeded by the clock's seconds at each draw.
  int32_t previous = 0;
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    if (round > 0) {
      Step(25.0);  // the attack delay is over: the group leaves
      ASSERT_EQ(conf->State(), CConfrontation::kHideGroup);
      ASSERT_TRUE(world.FireEffect(8101 + 100 * previous));
      Step();
      ASSERT_EQ(conf->State(), CConfrontation::kShowGroup);
    }
    const uint32_t seconds = 1000u + static_cast<uint32_t>(round);
    Engine().m_Services.seconds = [seconds] { return seconds; };
    platform::Srand(seconds);
    int32_t want;
    do {
      want = (platform::Rand() % 3 + previous) % 3;
    } while (want == 1);
    Step();
    ASSERT_TRUE(world.FireEffect(8100 + 100 * want)) << want;
    EXPECT_EQ(conf->State(), CConfrontation::kWatch);
    previous = want;
  }
  // The other two groups fall: victory.
  for (int32_t crystal : {8103, 8105, 8303, 8305}) conf->OnShotResult(500, crystal, true);
  world.Take();
  EXPECT_FALSE(Step());
  EXPECT_TRUE(Called("SetBowZone(1, 0)"));
  EXPECT_TRUE(Called("Show(8306, false)"));
}

// Opponent 6 charges; it falls when it runs at the edge (zone 201, facing box 600) near the hero.
TEST_F(ConfTest, TheChargingOpponentFallsOffTheEdge) {
  world.life[kHero] = 3;
  world.Automate(6, {"tombe", "frappe"});
  CConfDesc desc;
  desc.charge.present = true;
  desc.charge.animEntity = 32;
  desc.charge.animName = "frappe";
  desc.charge.dist = 100;
  world.positions[kHero] = {300, 0, 0};
  Start(6, 3, 0, &desc);
  EXPECT_TRUE(Called("BeginCourseM2(1)"));
  // A hit makes it flinch when its forced pause can end.
  conf->OnShotResult(500, 6, true);
  EXPECT_TRUE(Called("QueueEvent(6, 6)"));

  world.inTrigger.insert({6, 201});
  world.facing.insert(6);
  world.distances[{6, kHero}] = 150.0f;
  world.facingBoxes.insert(6);
  world.running.insert(6);
  Step();
  ASSERT_EQ(conf->State(), CConfrontation::kEnd);
  world.Take();
  EXPECT_TRUE(Step());
  for (const char* call : {"EnableColliDec(6, false)", "EnableColliEnt(6, false)",
                           "EntiteGoBox(6, 600)", "TurnEntiteVersEntite(1, 6, 30)"})
    EXPECT_TRUE(Called(call)) << call;
  world.distances[{kHero, 6}] = 169.0f;
  EXPECT_TRUE(Step());
  EXPECT_TRUE(Called("SendEvent(23, -1)"));
  EXPECT_TRUE(Step());  // still far from the box
  world.boxDistances[{6, 600}] = 150.0;
  EXPECT_TRUE(Step());
  EXPECT_EQ(Lines().back().first, 283u);
  EXPECT_TRUE(Step());  // waits for its fall
  EXPECT_EQ(std::count(world.calls.begin(), world.calls.end(), "SendEvent(28, 6)"), 2);
  world.Play(6, "tombe");
  EXPECT_TRUE(Called("Show(6, false)"));
  EXPECT_FALSE(Step());
  EXPECT_TRUE(Called("EndCourseM2(1)"));
}

// Out of its reach the charging opponent walks toward the hero unless the world has it on its way
// already; it strikes once he is within reach.
TEST_F(ConfTest, TheChargingOpponentWalksTowardTheHeroUnlessOnItsWay) {
  world.life[kHero] = 3;
  world.Automate(6, {"frappe"});
  CConfDesc desc;
  desc.charge.present = true;
  desc.charge.animEntity = 32;
  desc.charge.animName = "frappe";
  desc.charge.dist = 100;
  Start(6, 3, 0, &desc);
  struct Row {
    const char* what;
    double seconds;
    bool underway;
    CVector hero;
    float distance;
    const char* walk;  // the walk it sets off on, or none
    int32_t state;
  };
  const CVector there(300, 0, 0), elsewhere(-200, 0, 50);
  constexpr int32_t watch = CConfrontation::kWatch, strike = CConfrontation::kStrike;
  const Row rows[] = {
      {"the watch's first two seconds", 1.5, false, there, 400, nullptr, watch},
      {"far, standing: it sets off", 1.0, false, there, 400, "GoTo(6, 300, 0, 0)", watch},
      {"on its way", 1.0 / 30, true, there, 300, nullptr, watch},
      {"on its way, the hero elsewhere: it keeps to its walk", 1.0 / 30, true, elsewhere, 500,
       nullptr, watch},
      {"its walk over, the hero elsewhere: it walks again", 1.0 / 30, false, elsewhere, 400,
       "GoTo(6, -200, 0, 50)", watch},
      {"its walk over short of him: it walks again", 1.0 / 30, false, elsewhere, 250,
       "GoTo(6, -200, 0, 50)", watch},
      {"within reach on its way: it strikes", 1.0 / 30, true, elsewhere, 90, nullptr, strike},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.underway)
      world.underway.insert(6);
    else
      world.underway.erase(6);
    world.positions[kHero] = row.hero;
    world.distances[{kHero, 6}] = row.distance;
    world.calls.clear();
    EXPECT_TRUE(Step(row.seconds));
    std::vector<std::string> walks;
    for (const std::string& call : world.calls)
      if (call.rfind("GoTo(", 0) == 0) walks.push_back(call);
    EXPECT_EQ(walks, row.walk ? std::vector<std::string>{row.walk} : std::vector<std::string>{});
    EXPECT_EQ(conf->State(), row.state);
  }
  // The strike gave the walk up.
  EXPECT_EQ(world.underway.count(6), 0u);
}

// Opponent 8: a row of spikes (3100 in zones 201 to 204) and one spear (3200 from box 55); the
// hero shoots the targets that stand in a "tir" state.
TEST_F(ConfTest, SpikesAndSpearsHitTheHeroAndFourShotsWin) {
  world.life[kHero] = 3;
  world.stoppable.insert(kHero);
  world.pauseLevels[kHero] = 0;
  CConfDesc desc;
  desc.pic = {{3100, 201, 202, 203, 204, 0, 0, 0}};
  desc.lance = {{3200, 55}};
  world.entities[3100] = world.entities[3200] = 0;
  world.Automate(3100, {"pause2", "monte2"});
  world.Automate(3200, {"throw"});
  world.triggerPositions[201] = {10, 0, 0};
  CFrame spearTip;
  spearTip.SetPosition(RootFrame, {500, 0, 0});
  world.repereFrames[3200] = &spearTip;
  Start(8, 3, 0, &desc);
  EXPECT_EQ(Lines().back(), std::make_pair(304u, 0x88ff88u));
  EXPECT_TRUE(Called("SendEvent(23, 3008)"));
  EXPECT_TRUE(Called("PrendArc(1)"));

  world.inTrigger.insert({kHero, 203});
  Step(2.0);
  // The spike rises two slots behind the hero's zone, on the trigger's base raised by 38.
  EXPECT_EQ(world.placed[3100].first, CVector(10, 38, 0));
  EXPECT_TRUE(Called("SendEvent(23, 3100)"));
  EXPECT_TRUE(Called("MoveToBox(3200, 55)"));
  EXPECT_TRUE(Called("Show(3200, true)"));
  world.Take();
  world.SetEntiteState(3100, "monte2");  // its tip reaches slot 0 + 2: zone 203
  Step();
  EXPECT_TRUE(Called("SendEvent(6, 1)"));
  EXPECT_TRUE(Called("SendEvent(19, 3100)"));
  EXPECT_EQ(world.Filed(3100), 0u);
  // The spear flies into the hero.
  world.Take();
  spearTip.SetPosition(RootFrame, {50, 0, 0});
  Step();
  EXPECT_TRUE(Called("SendEvent(6, 1)"));
  world.Play(3200, "throw");
  EXPECT_TRUE(Called("Show(3200, false)"));

  // Shots count only on targets in a "tir" state.
  world.entities[3005] = 0;
  world.SetEntiteState(3005, "pause");
  conf->OnShotResult(500, 3005, true);
  EXPECT_EQ(conf->Hits(), 0);
  Trace();
  conf->OnShotResult(500, 9999, true);
  EXPECT_EQ(Logged(),
            "** WARNING O\xF9 est pass\xE9"
            "e la Cible?\n");
  world.SetEntiteState(3005, "tir2");
  for (int i = 0; i < 4; ++i) conf->OnShotResult(500, 3005, true);
  EXPECT_EQ(Lines().back().first, 306u);
  EXPECT_EQ(conf->State(), CConfrontation::kEnd);
  world.Take();
  EXPECT_FALSE(Step());
}

// Opponent 8's spear is tested on every frame of its throw while the hero's pause level is at
// most 2: a stop the hero refuses is tried again at the next frame, and once a hit's pause is
// over the same spear, still on him, hits again.
TEST_F(ConfTest, AThrownSpearHitsOnEveryFrameTheHeroCanBeHit) {
  struct Frame {
    int32_t pause;
    bool stoppable, near;
    bool hit;  // the hero stopped and sent event 6
  };
  const struct {
    const char* name;
    std::vector<Frame> frames;
  } cases[] = {
      {"a refused stop, then an accepted one", {{0, false, true, false}, {0, true, true, true}}},
      {"stopped, then free again under the spear",
       {{0, true, true, true}, {3, true, true, false}, {0, true, true, true}}},
      {"pause level 2 is still open", {{2, true, true, true}}},
      {"out of reach", {{0, true, false, false}, {0, true, true, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    world.life[kHero] = 3;
    world.pauseLevels[kHero] = 0;
    world.stoppable.clear();
    CConfDesc desc;
    desc.lance = {{3200, 55}};
    world.entities[3200] = 0;
    world.Automate(3200, {"throw"});
    CFrame spearTip;
    spearTip.SetPosition(RootFrame, {500, 0, 0});
    world.repereFrames[3200] = &spearTip;
    Start(8, 3, 0, &desc);
    Step(2.0);
    ASSERT_TRUE(Called("Show(3200, true)"));  // thrown
    for (const Frame& f : c.frames) {
      world.Take();
      world.pauseLevels[kHero] = f.pause;
      if (f.stoppable)
        world.stoppable.insert(kHero);
      else
        world.stoppable.erase(kHero);
      spearTip.SetPosition(RootFrame, {f.near ? 50.0f : 70.0f, 0, 0});
      Step();
      EXPECT_EQ(Called("SendEvent(6, 1)"), f.hit);
      EXPECT_EQ(Called("StopMove(1)"), f.pause <= 2 && f.near);
    }
    conf.reset();
  }
}

TEST_F(ConfTest, EachOpponentsDefeat) {
  struct Case {
    int32_t opponent;
    uint32_t comment;  // 0: none
    std::vector<std::string> calls;
  };
  for (const Case& c : std::vector<Case>{
           {3, 627, {}}, {8, 307, {}}, {15, 375, {}}, {9, 0, {"EndCourseM2(1)"}}, {77, 0, {}}}) {
    SCOPED_TRACE(c.opponent);
    world.life[kHero] = 3;
    Start(c.opponent);
    Engine().m_Queue.DeleteAll();
    world.Take();
    world.life[kHero] = 0;
    Step();
    if (c.opponent == 15) Step();  // its preparation asked for an attack first
    EXPECT_TRUE(conf->IsFinished());
    EXPECT_FALSE(conf->IsActive());
    const auto lines = Lines();
    if (c.comment) {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0], std::make_pair(c.comment, 0x88ff88u));
    } else {
      EXPECT_TRUE(lines.empty());
    }
    for (const std::string& call : c.calls) EXPECT_TRUE(Called(call)) << call;
  }
}

TEST_F(ConfTest, CuttingTheThirdRopeDropsTheCageAndLosesTheGroupFight) {
  world.life[kHero] = 3;
  world.Automate(15, {"tir"});
  Start(15);
  // Only group 0 stays alive, so every draw brings it.
  for (int32_t crystal : {8203, 8205, 8303, 8305}) conf->OnShotResult(500, crystal, true);
  for (int32_t rope = 8100; rope <= 8102; ++rope) {
    SCOPED_TRACE(rope);
    world.Take();
    Step();  // an attack is due at once: the group appears, shown as its coming begins
    EXPECT_TRUE(Called("Show(8008, true)"));
    ASSERT_TRUE(world.FireEffect(8100));
    Step();  // watch: off to the group
    Step(5.0);
    EXPECT_TRUE(Called("EntiteGoBox(15, 207)"));
    ASSERT_TRUE(world.Arrive(15));
    EXPECT_EQ(conf->State(), CConfrontation::kAtGroup);
    Step(5.0);
    Step();
    Step();  // its shooting state
    world.Play(15, "tir");
    world.shots.clear();
    world.Take();
    Step();
    EXPECT_TRUE(Called("AddProjectile(15, 8402, " + std::to_string(rope) + ", 1000, 0, 0, 0)"));
    ASSERT_EQ(world.shots.size(), 1u);
    world.shots[0]->Invoke(1000);
    EXPECT_TRUE(Called("Show(" + std::to_string(rope) + ", false)"));
    // The third rope drops the cage with the one it holds (its fall, event 28); the two before
    // it leave it hanging.
    EXPECT_EQ(Called("SendEvent(28, 8008)"), rope == 8102);
  }
  EXPECT_EQ(world.life[kHero], 0);
  Step();
  EXPECT_TRUE(conf->IsFinished());
  EXPECT_EQ(Lines().back().first, 375u);
}

TEST_F(ConfTest, AConfrontationDeletedMidFightLeavesNothingBehind) {
  world.life[kHero] = 3;
  world.Automate(9, {"pause03"});
  Start(9);
  Step(5.0);
  Step();
  ASSERT_TRUE(world.FireEffect(5016));
  Step();                   // the claws fly, the opponent's state callback waits
  conf->OnEventDone(5102);  // an effect callback waits too
  ASSERT_EQ(world.shots.size(), 2u);
  EXPECT_EQ(world.Filed(9), 1u);
  world.Take();
  conf.reset();
  EXPECT_TRUE(Called("UnregisterVFXCallback(5512, 5512)"));
  EXPECT_TRUE(world.effectNodes.empty());
  EXPECT_EQ(world.Filed(9), 0u);
  EXPECT_FALSE(world.shots[0]->Attached());
  world.shots[0]->Invoke(1000);  // reaches nobody
  EXPECT_EQ(Engine().m_pCurrentConf, nullptr);
  EXPECT_TRUE(Engine().ActiveConfs().empty());
}

}  // namespace
