/*
 * Runs one fight between the hero and an opponent as a state machine that Run steps once a frame.
 * PreStep first checks for an end and for timed changes, then the handler of m_nState runs, and
 * the opponent number picks the rules at nearly every stage. A handler starts an action in the
 * world, files a callback and sets m_bBusy; the report comes back through OnCallback, which clears
 * the flag and moves the step on. m_nPending counts the reports still awaited. OnShotResult and
 * OnEventDone bring in shots and finished events from outside. End only selects kEnd, after which
 * PlayVictoire or PlayDefaite runs until it returns false.
 */
#include "adventure/Confrontation.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "adventure/EvtUse.h"
#include "common/Log.h"
#include "geometry3d/Frame.h"
#include "interp/Interp.h"
#include "platform/Random.h"

namespace {

using interp::kUndefined;

// The probe measures the frame rate over the first frames of the program run, whichever
// confrontation runs them.
struct FrameProbe {
  bool started = false;
  // Time at the end of the previous Run, in seconds; it means nothing until started is set.
  double last = 0.0;
  int32_t frames = 0;
  bool switched = false;
};
// Shared by all confrontations, so a second fight carries on the count of the first until
// ResetFrameProbe clears it.
FrameProbe probe;

// The count is tested with <= before a measure and with > after it, so 26 intervals are measured,
// not 25.
constexpr int32_t kProbeFrames = 25;
constexpr double kLowFrameRate = 20.0;
// The rate and the duration belong together: 32 s x 3.125 = 100 percent. Change one and the other
// must follow.
constexpr double kProgressRate = 3.125;  // percent a second
constexpr double kProgressSeconds = 32.0;
// Seconds of step time before opponent 15 changes group, unless a crystal hit or a cut rope brings
// the change forward.
constexpr double kAttackDelay = 20.0;

// Descriptor ids come unsigned; the cast turns 0xFFFFFFFF into the -1 that the constructor tests
// for.
int32_t I(uint32_t v) { return static_cast<int32_t>(v); }

// A node the world calls back: an effect that ends or an entity that arrives.
class CConfWorldNode : public CWaitCallback, public CConfLink {
 public:
  CConfWorldNode(const char* name, int32_t id, CConfrontation* conf, int32_t entity)
      : CWaitCallback(name, id, conf), CConfLink(conf), m_nEntity(entity) {}
  bool Call(uint32_t, void*) override {
    // The link is null once the confrontation is destroyed or has settled this node itself; a late
    // call then does nothing.
    if (CConfrontation* conf = m_pConf) conf->OnCallback(m_nId);
    return true;
  }
  // The destructor sorts nodes by the sign of this value to choose which unregister call takes
  // them back.
  int32_t m_nEntity;  // the walking entity of an arrival node, -1 for an effect node
};

// The node of a projectile launched by a confrontation: its id plus the report (0 miss, 1000
// hit) comes back as a callback id.
class CConfShotNode : public CProjectileCallback, public CConfLink {
 public:
  CConfShotNode(int32_t id, CConfrontation* conf)
      : CProjectileCallback(id, conf), CConfLink(conf) {}
  // A node made with 6666 reports 6666 for a miss and 7666 for a hit, so ids handed to Shoot need
  // the number 1000 above them free as well.
  void Invoke(int32_t report) override {
    if (CConfrontation* conf = m_pConf) conf->OnCallback(m_nId + report);
  }
  bool Attached() const override { return m_pConf != nullptr; }
};

}  // namespace

// Each node enters itself in the confrontation's list, which lets the confrontation cut the link
// from its side when it goes first.
CConfLink::CConfLink(CConfrontation* conf) : m_pConf(conf) {
  if (conf) conf->m_Links.push_back(this);
}

// A node whose link was cut must not touch the list, since the confrontation may no longer exist.
CConfLink::~CConfLink() {
  if (!m_pConf) return;
  auto& links = m_pConf->m_Links;
  links.erase(std::remove(links.begin(), links.end(), this), links.end());
}

void CConfrontation::ResetFrameProbe() { probe = FrameProbe{}; }

// m_nOpponent keeps the descriptor's number, even -1, and selects the rules; m_nFoe is the entity
// actually acted on. State callbacks are split in two sets: m_Callbacks serves the opponent's own
// moves and is emptied by ResetAttack, while m_PartCallbacks serves spikes and spears, which must
// outlast such a reset.
CConfrontation::CConfrontation(CAEngine& engine, const CConfDesc& desc, CInterp* interp)
    : IConfrontation(I(desc.id)),
      m_Engine(engine),
      m_World(*engine.m_pWorld),
      m_pInterp(interp),
      m_nOpponent(I(desc.entite)),
      // Opponent -1 stands for the first entity of the first entity list, taken now.
      m_nFoe(m_nOpponent == -1 ? engine.m_pWorld->PlayerID() : m_nOpponent),
      m_nHero(engine.m_pWorld->PlayerID()),
      m_nValues{I(desc.access), I(desc.fps), I(desc.vie), I(desc.timer[0]), I(desc.timer[1])},
      m_Spikes(desc.pic),
      m_Spears(desc.lance),
      m_Callbacks(*engine.m_pWorld,
                  [this](int32_t id) {
                    OnCallback(id);
                    return true;
                  }),
      m_PartCallbacks(*engine.m_pWorld, [this](int32_t id) {
        OnCallback(id);
        return true;
      }) {
  // Index 2 of m_nValues is the life and index 3 the first timer value, in the order of the
  // initializer above.
  const bool life = m_nValues[2] != 0;
  const bool timer = m_nValues[3] != 0;
  m_nPriority = life ? 1 : 2;
  // Exactly one of the two must be non-zero; the equality catches both the double and the missing
  // case.
  if (life == timer) {
    // The fight cannot be run: it ends at its first step, so the script's ONCONF still fires.
    Trace(
        "** WARNING: CConfrontation[ %d ] : VIE et TIMER %s, confrontation termin\xE9"
        "e...\n",
        m_nId, life ? "tous deux donn\xE9s" : "absents");
    m_bBroken = 1;
  }
  // The order fixes the indices used elsewhere: RunApproach reads slot 0 (tir) and RunStrike slot
  // 1 (charge). An absent block leaves its slot without an attack, so users test the pointer.
  const CConfDesc::CAttack* blocks[3] = {&desc.tir, &desc.charge, &desc.attack};
  for (int i = 0; i < 3; ++i) {
    if (!blocks[i]->present) continue;
    auto* a = new CConfAttack;
    a->id = I(blocks[i]->id);
    a->code = I(blocks[i]->animEntity);
    a->state = blocks[i]->animName.c_str();
    a->entity = I(blocks[i]->access);
    a->zone = I(blocks[i]->trigger);
    a->delay = blocks[i]->delay;
    a->speed = blocks[i]->vitesse;
    // A distance left out becomes a reach of 0, so the test distance >= reach in WatchStrike holds
    // for any non-negative distance and the blow is not chosen there.
    a->reach = blocks[i]->dist == kUndefined ? 0 : I(blocks[i]->dist);
    m_pAttack[i] = a;
  }
}

CConfrontation::~CConfrontation() {
  // Nodes still out reach nobody from now on; those the world holds are taken back.
  std::vector<CConfLink*> links;
  // Emptying the member first means that a node destroyed during the teardown finds nothing of
  // itself in the list.
  links.swap(m_Links);
  std::vector<std::pair<int32_t, int32_t>> effects, arrivals;
  for (CConfLink* link : links) {
    // Cut all links before the world is called, so that a node called or destroyed meanwhile does
    // not come back into this object. The ids are copied out so that the loops below need no node
    // to be still there.
    link->m_pConf = nullptr;
    // Shot nodes fail this cast: they are only cut off, and Attached then answers false for them.
    if (auto* node = dynamic_cast<CConfWorldNode*>(link))
      (node->m_nEntity < 0 ? effects : arrivals).emplace_back(node->m_nId, node->m_nEntity);
  }
  for (auto& e : effects) m_World.UnregisterVFXCallback(e.first, static_cast<uint32_t>(e.first));
  for (auto& a : arrivals) m_World.UnregisterEntiteGotoCallback(a.first, a.second);
  // Both sets hold lambdas that capture this, so they are emptied while the object is still whole.
  m_Callbacks.Clear();
  m_PartCallbacks.Clear();

  // Undoes what Prepare set up for the opponent, whether the fight ended by itself or is destroyed
  // midway.
  switch (m_nOpponent) {
    case 3:
    case 8:
      m_Engine.m_bConfBegun = 0;
      m_Engine.m_bConfInProgress = 0;
      m_World.RangeArc(m_nHero);
      break;
    case 6:
      m_Engine.m_bConfBegun = 0;
      m_Engine.m_bConfInProgress = 0;
      m_World.EndCourseM2(m_nHero);
      break;
    case 9:
      m_World.Unlink(5300);
      break;
    case 15:
      for (int g = 0; g < 3; ++g) {
        if (!m_Groups[g].alive) continue;
        // Part ids follow the group: group 1 has ropes 8200 to 8202 and crystals 8203 to 8206.
        for (int r = 0; r < 3; ++r) m_World.Unlink(8100 + 100 * g + r);
        for (int c = 0; c < 4; ++c) m_World.Unlink(8103 + 100 * g + c);
      }
      break;
    case 2170:
      AddUpProgress();
      SetVar(8, 0);
      SetVar(9, 0);
      break;
    default:
      break;
  }
  // The engine's pointers to this object must go before the object does.
  if (m_Engine.m_pCurrentConf == this) m_Engine.m_pCurrentConf = nullptr;
  m_Engine.RemoveActiveConf(this);
  for (CConfAttack*& a : m_pAttack) {
    delete a;
    a = nullptr;
  }
}

double CConfrontation::Now() const { return m_Engine.Now(); }

// Without an interpreter the write is silently dropped; the warning is for an index the
// interpreter refuses.
void CConfrontation::SetVar(uint32_t index, uint32_t value) {
  if (m_pInterp && !m_pInterp->SetVar(index, value))
    Trace("** WARNING: CConfrontation[ %d ] : variable %u inexistante...\n", m_nId, index);
}

// Clears the flag after adding the running stretch, so repeated calls, such as those made each
// frame by PlayDefaite, add it once.
void CConfrontation::AddUpProgress() {
  if (!m_bProgress) return;
  m_dProgressTotal += Now() - m_dProgressStart;
  m_bProgress = 0;
}

void CConfrontation::Activate(bool on) {
  m_bActive = on ? 1 : 0;
  if (on) {
    m_Engine.m_pCurrentConf = this;
    m_dStart = Now();
    // The points come from the descriptor's life value. CutRope sets that value to 0, so an
    // activation after it would give the hero none.
    m_World.SetLifePoints(m_nHero, m_nValues[2]);
    return;
  }
  // For 2170 the engine's current confrontation is left as it is here; the destructor clears it.
  if (m_nOpponent == 2170) {
    AddUpProgress();
    SetVar(8, 0);
    SetVar(9, 0);
  } else if (m_Engine.m_pCurrentConf == this) {
    m_Engine.m_pCurrentConf = nullptr;
  }
}

// Records the result only. Called from PreStep, the end sequence starts in the same Run; called
// from a state handler or a report, it starts at the next one.
void CConfrontation::End(bool victory) {
  m_nState = kEnd;
  m_bPlayVictory = victory ? 1 : 0;
}

void CConfrontation::Speak(uint32_t line) {
  // The hero's own colour when the player plays entity 2; anyone else hears the opponent.
  const int32_t player = m_World.PlayerID();
  m_Engine.Comment(line, player == 2 ? player : m_nFoe);
}

// StopMove decides whether the blow counts: if it refuses, no event is sent and the hero goes on
// as before.
void CConfrontation::HitHero() {
  if (m_World.StopMove(m_nHero)) m_World.SendEvent(6, m_nHero);
}

int64_t CConfrontation::Distance(int32_t a, int32_t b) {
  float d = 0.0f;
  // An unknown distance counts as the farthest one, so that tests of the form distance < reach
  // fail.
  if (!m_World.EntiteDistance(a, b, d)) return INT64_MAX;
  // The fraction is dropped: 169.9 becomes 169 and passes a test for less than 170.
  return static_cast<int64_t>(d);
}

// False means that no report will come. The caller must then move its step on itself, or it would
// wait for ever; the pending count rises only on success.
bool CConfrontation::OnState(int32_t entity, const char* state, int32_t id) {
  if (!m_Callbacks.Register(entity, state, id, CStateCallbacks::kObjMan)) return false;
  ++m_nPending;
  return true;
}

// The effect number doubles as the callback id seen by OnCallback. On success the world holds the
// node; on failure it is deleted here and nothing is awaited.
bool CConfrontation::OnEffect(uint32_t effect) {
  auto* node = new CConfWorldNode("FX Callback", I(effect), this, -1);
  node->m_nInstance = effect;
  if (!m_World.RegisterVFXCallback(node)) {
    delete node;
    return false;
  }
  ++m_nPending;
  return true;
}

// The report arrives as callbackId for a miss or callbackId + 1000 for a hit. If the launch fails,
// OnCallback runs before this method returns, so callers must set their state before they shoot.
void CConfrontation::Shoot(int32_t projectile, int32_t target, uint32_t speed, int32_t callbackId,
                           bool withCallback) {
  static const float kNoAim[3] = {0.0f, 0.0f, 0.0f};
  CConfShotNode* node = withCallback ? new CConfShotNode(callbackId, this) : nullptr;
  if (!m_World.AddProjectile(m_nFoe, projectile, target, static_cast<int32_t>(speed), kNoAim,
                             node)) {
    // Nothing flies: the shot is a miss at once.
    delete node;
    if (withCallback) OnCallback(callbackId);
    return;
  }
  if (node) ++m_nPending;
}

// Gives up the current attack and goes back to watching. Reports of effects, shots, spikes and
// spears stay awaited, as they are not in m_Callbacks.
void CConfrontation::ResetAttack() {
  // Must come before Clear, which empties the set: the dropped callbacks will not report, so their
  // share leaves the count here.
  m_nPending -= static_cast<int32_t>(m_Callbacks.Pending());
  m_Callbacks.Clear();
  m_nState = kWatch;
  m_bBusy = 0;
  RestartStep();
}

// --- The frame step --------------------------------------------------------------------------

void CConfrontation::ProbeFrameRate() {
  const double now = Now();
  if (m_bProbe && m_nState != kEnd && m_nState != kPrepare && probe.started &&
      probe.frames <= kProbeFrames) {
    const double dt = now - probe.last;
    if (dt > 0.0) {  // no time elapsed: nothing to measure
      const double fps = 1.0 / dt;
      Trace("FPS : %f\n", fps);
      // Clearing m_bProbe ends this fight's measuring and also allows RestoreShadows to act later.
      if (++probe.frames > kProbeFrames) m_bProbe = 0;
      if (fps < kLowFrameRate && !probe.switched) {
        Trace("Changement type d'ombre\n");
        if (m_Engine.m_Services.render) m_Engine.m_Services.render->SetShadowType(1);
        probe.switched = true;
        m_bProbe = 0;
      }
    }
  } else if (probe.frames > kProbeFrames || probe.switched) {
    // The probe was already completed, possibly by an earlier confrontation, so this one has
    // nothing left to measure.
    m_bProbe = 0;
  }
}

// Returns true while the fight goes on. Once it has returned false, m_bFinished makes all later
// calls return false at once.
bool CConfrontation::Run() {
  if (m_bFinished) return false;
  // Opponent 0 has no steps to run: the fight just stays alive, ahead of the checks for the
  // entities.
  if (m_nOpponent == 0) return true;
  if (m_bBroken) {
    m_bFinished = 1;
    return false;
  }
  // Tested at every step because either entity may disappear during the fight; the handlers below
  // take both for granted.
  if (m_nHero < 0 || !m_World.FindEntite(m_nHero) || !m_World.FindEntite(m_nFoe)) {
    Trace(
        "** WARNING: CConfrontation[ %d ] : %s #%d inexistant, confrontation termin\xE9"
        "e...\n",
        m_nId, m_nHero < 0 || !m_World.FindEntite(m_nHero) ? "h\xE9ros" : "adversaire",
        m_nHero < 0 || !m_World.FindEntite(m_nHero) ? m_nHero : m_nFoe);
    m_bFinished = 1;
    return false;
  }
  ProbeFrameRate();
  bool result = true;
  if (PreStep()) {
    switch (m_nState) {
      case kWatch:
        Watch();
        break;
      case kApproach:
        RunApproach();
        break;
      case kRopeShot:
        RunRopeShot();
        break;
      case kVolley:
        RunVolley();
        break;
      case kGoToGroup:
        // m_dTimer2 was set by Watch, so the walk begins five seconds after the group came into
        // view.
        if (Now() - m_dTimer2 >= 5.0) {
          auto* node = new CConfWorldNode("Goto", m_nId, this, m_nFoe);
          // The callback is filed and the state set before the walk starts, because OnCallback
          // accepts the arrival in kArrival alone. That state has no case in this switch: it
          // simply waits.
          if (m_World.EntiteGotoCallback(node, m_nFoe))
            ++m_nPending;
          else
            delete node;
          m_nState = kArrival;
          static const uint32_t kBoxes[3] = {207, 203, 208};
          m_World.EntiteGoBox(m_nFoe, kBoxes[m_nGroup]);
        }
        break;
      case kAtGroup:
        // The arrival report restarted the step time, so this is five seconds of standing in front
        // of the group.
        if (StepTime() >= 5.0) {
          m_nState = kRopeShot;
          m_nSubStep = 0;
        }
        break;
      case kShowGroup:
        // ChooseGroup sets m_bBusy again through ShowGroupAttack, so it picks once and the later
        // frames wait for the effect to end.
        if (!m_bBusy) ChooseGroup();
        break;
      case kHideGroup:
        // The fade of the old group must be over before everything is hidden; the next frame then
        // chooses a new group.
        if (!m_bBusy) {
          HideGroups();
          m_nState = kShowGroup;
        }
        break;
      case kStrike:
        RunStrike();
        break;
      case kEnd:
        result = m_bPlayVictory ? PlayVictoire() : PlayDefaite();
        break;
      case kPrepare:
        Prepare();
        break;
      default:
        break;
    }
  }
  probe.started = true;
  // Taken after the step, so the work done in this Run is not part of the interval.
  probe.last = Now();
  if (!result) m_bFinished = 1;
  return result;
}

// What every opponent checks before its state machine; false when nothing more runs this frame.
bool CConfrontation::PreStep() {
  const int32_t life = m_World.LifePoints(m_nHero);
  switch (m_nOpponent) {
    case 15: {
      m_World.SetBowZone(m_nHero, -1);
      // During kPrepare no group is alive yet; without this exit the next test would declare a
      // victory before the fight began.
      if (m_nState == kEnd || m_nState == kPrepare) return true;
      // Tested before the hero's life, so if both sides fall together the player wins.
      if (!m_Groups[0].alive && !m_Groups[1].alive && !m_Groups[2].alive) {
        End(true);
        return true;
      }
      // A group coming or going is left to finish: neither a defeat nor a new change can cut into
      // its effect.
      if (m_nState == kShowGroup || m_nState == kHideGroup) return true;
      if (life < 1) {
        End(false);
        return true;
      }
      // Two ways to a new group: m_bAttackNow (at the start or after a cut rope) goes straight to
      // the choice, while an expired delay first fades out the current group through kHideGroup. A
      // running action postpones both.
      if (!m_bBusy && (m_bAttackNow || StepTime() >= m_dNextAttack)) {
        RestartStep();
        m_dTimer2 = Now();
        m_dNextAttack = kAttackDelay;
        if (m_bAttackNow) {
          m_bAttackNow = 0;
          m_nState = kShowGroup;
        } else {
          ShowGroupAttack(m_nGroup, false);
          m_nState = kHideGroup;
        }
      }
      return true;
    }
    case 2170:
      // Variable 9 follows the elapsed time: 16 s x 3.125 gives 50. At 32 s it is set to 100 and
      // AddUpProgress clears the flag, so the value then stays put. The hero's life plays no part
      // for this opponent.
      if (m_bProgress) {
        const double elapsed = Now() - m_dProgressStart;
        SetVar(8, 1);
        if (elapsed >= kProgressSeconds) {
          AddUpProgress();
          SetVar(9, 100);
        } else {
          SetVar(9, static_cast<uint32_t>(std::min(100.0, elapsed * kProgressRate)));
        }
      }
      return true;
    case 9:
      m_World.SetBowZone(m_nHero, -1);
      if (m_nState == kEnd) return true;
      if (life == 0) {
        // The targets are raised by Prepare, so before it has run an empty set does not count as a
        // victory.
        End(false);
      } else if (m_nState != kPrepare && std::none_of(std::begin(m_bTargets), std::end(m_bTargets),
                                                      [](bool b) { return b; })) {
        End(true);
      }
      return true;
    default:
      m_World.SetBowZone(m_nHero, -1);
      // The kEnd guard keeps a result already decided from being turned into a defeat.
      if (m_nState != kEnd && life == 0) End(false);
      return true;
  }
}

// --- Watch rules -----------------------------------------------------------------------------

void CConfrontation::WatchStrike(bool walkCloser) {
  // While the hero's pause level is above 2 the clock keeps restarting, which gives him two full
  // seconds after he recovers.
  if (m_World.PauseLevel(m_nHero) > 2) {
    RestartStep();
    return;
  }
  if (StepTime() < 2.0) return;
  CConfAttack* strike = m_pAttack[1];
  CConfAttack* approach = m_pAttack[0];
  const int64_t distance = Distance(m_nHero, m_nFoe);
  if (walkCloser) {
    if (!strike) return;
    if (distance > strike->reach) {
      // The world tells whether it still runs to where the hero stood: once that walk is over
      // (or was cut short), it sets off again toward where he stands now.
      CFrame hero;
      if (!m_World.OnItsWay(m_nFoe) && m_World.EntiteFrame(m_nHero, hero)) {
        hero.UpdateWorld();
        m_World.GoTo(m_nFoe, hero.WorldPosition());
      }
      return;
    }
  } else if (!strike || distance >= strike->reach) {
    if (approach && m_World.EntiteInTrigger(m_nHero, static_cast<uint32_t>(approach->zone))) {
      // A delay shorter than 2 s has no effect, since the method returns earlier than this until
      // two seconds have passed.
      if (StepTime() >= approach->delay) {
        RestartStep();
        approach->step = 0;
        m_nState = kApproach;
      }
    } else {
      // Outside the zone the clock starts again, so time spent elsewhere does not build up towards
      // the shot.
      RestartStep();
    }
    return;
  }
  m_World.OrienteEntiteVersEntite(m_nFoe, m_nHero, true, true);
  // Both an undefined value and 0 mean that nothing is put in the hand; RunStrike detaches it when
  // the blow is over.
  if (strike->entity != I(kUndefined) && strike->entity != 0)
    m_World.AttachMain(m_nFoe, strike->entity, true);
  m_World.ForcePause(m_nFoe, -1, true);
  strike->step = 0;
  m_nState = kStrike;
}

void CConfrontation::Watch() {
  switch (m_nOpponent) {
    case 6:
      // The opponent is beaten when it is in trigger 201, close to the hero and facing him, while
      // also facing box 600 and running. All four must hold in the same frame.
      if (m_World.EntiteInTrigger(m_nFoe, 201) &&
          m_World.EntiteNearAndFacing(m_nFoe, m_nHero, 200.0f, 40.0f) &&
          m_World.EntiteFacesBox(m_nFoe, 600, 30.0f) && m_World.IsRunning(m_nFoe)) {
        End(true);
        return;
      }
      WatchStrike(true);
      return;
    case 8:
      WatchSpikesAndSpears();
      return;
    case 9:
      if (StepTime() >= 5.0) {
        RestartStep();
        // Sub-step 1 plays the opening effects; its end leads to sub-step 0, where the shots
        // leave.
        m_nSubStep = 1;
        m_nState = kVolley;
      } else {
        m_World.OrienteEntiteVersEntite(m_nFoe, m_nHero, true, true);
      }
      return;
    case 15:
      m_dTimer2 = Now();
      m_nState = kGoToGroup;
      return;
    case 2170:
      // With fewer than five hits, an opponent found in another state than "tourne" means that the
      // fight is lost.
      if (m_nHits < 5) {
        CStrn state;
        m_World.EntiteState(m_nFoe, state);
        if (!(state == "tourne")) {
          Speak(275);
          End(false);
        }
      }
      return;
    default:
      WatchStrike(false);
      return;
  }
}

// Handles spikes and spears independently, at most one of each at a time. A negative m_nSpikeRow
// or m_nSpear means that none is out, and a new one may follow two seconds after the timer was
// last set.
void CConfrontation::WatchSpikesAndSpears() {
  const double now = Now();
  const int32_t pause = m_World.PauseLevel(m_nHero);
  // Spikes: a row's spike rises two slots behind the zone the hero stands in.
  if (m_nSpikeRow < 0) {
    if (now - m_dSpikeTimer >= 2.0) {
      // Restarted even if the hero stands in no zone, so the search is repeated every two seconds
      // and not every frame.
      m_dSpikeTimer = now;
      m_World.SendEvent(23, m_nFoe);
      for (size_t row = 0; row < m_Spikes.size() && m_nSpikeRow < 0; ++row) {
        const std::vector<uint32_t>& r = m_Spikes[row];
        // A row holds the spike's entity at index 0 and its zones from index 1, so slot n is r[n +
        // 1]. At most seven zones are searched.
        for (size_t slot = 0; slot + 1 < r.size() && slot < 7; ++slot) {
          if (!m_World.EntiteInTrigger(m_nHero, r[slot + 1])) continue;
          const int32_t spike = I(r[0]);
          // A hero in slot 4 gets the spike at slot 2, that is at r[3]; from slots 0 and 1 it
          // rises at slot 0, which keeps the unsigned index from wrapping.
          const size_t raised = slot >= 2 ? slot - 2 : 0;
          if (!m_World.FindEntite(spike)) {
            Trace("** WARNING O\xF9 est pass\xE9 le pic?\n");
            break;
          }
          // Filed under the spike's own id, before the event that sets it moving; OnCallback
          // recognises that id and frees the row.
          if (m_PartCallbacks.Register(spike, "pause2", spike, CStateCallbacks::kObjMan))
            ++m_nPending;
          CVector at;
          if (m_World.TriggerPosition(r[raised + 1], at)) {
            CFrame frame;
            frame.SetPosition(RootFrame, at + CVector(0, 38, 0));
            m_World.PlaceEntite(spike, frame);
          }
          m_World.SendEvent(23, spike);
          m_nSpikeRow = static_cast<int32_t>(row);
          m_nSpikeSlot = static_cast<int32_t>(raised);
          break;
        }
      }
    }
  } else if (pause < 3) {
    const std::vector<uint32_t>& r = m_Spikes[static_cast<size_t>(m_nSpikeRow)];
    const int32_t spike = I(r[0]);
    CStrn state;
    m_World.EntiteState(spike, state);
    const char* name = state.GetBuffer() ? state.GetBuffer() : "";
    const size_t length = std::strlen(name);
    // The last character of the state's name tells how far the spike has advanced. Raised at slot
    // 2, a state ending in 1, 2 or 3 strikes in slots 3, 4 and 5, so a hero who leaves the zone in
    // time is missed. The digit is checked before the slot is used, because a negative one would
    // wrap.
    const int digit = length ? name[length - 1] - '0' : 0;
    const size_t slot = static_cast<size_t>(m_nSpikeSlot + digit);
    if (digit >= 1 && digit <= 3 && slot + 1 < r.size() &&
        m_World.EntiteInTrigger(m_nHero, r[slot + 1])) {
      HitHero();
      // The spike is stopped before its state ends, so its callback is taken back and the pending
      // count corrected by hand.
      if (m_World.UnregisterCallback(spike, spike) && m_nPending > 0) --m_nPending;
      m_World.SendEvent(19, spike);
      m_nSpikeRow = -1;
      m_dSpikeTimer = now;
    }
  }
  // Spears: thrown in turn from their boxes.
  if (m_Spears.empty()) return;
  if (m_nSpear < 0) {
    if (now - m_dSpearTimer >= 2.0) {
      m_dSpearTimer = now;
      m_World.SendEvent(23, m_nFoe);
      const std::vector<uint32_t>& pair = m_Spears[static_cast<size_t>(m_nNextSpear)];
      const int32_t spear = I(pair[0]);
      if (pair.size() > 1) m_World.MoveToBox(spear, pair[1]);
      m_World.Show(spear, true);
      m_World.SendEvent(23, spear);
      // The spear counts as thrown only if its end will be reported, since OnCallback is what
      // hides it and frees the place.
      if (m_PartCallbacks.Register(spear, "throw", spear, CStateCallbacks::kObjMan)) {
        ++m_nPending;
        m_nSpear = m_nNextSpear;
      }
      // Moves on even if the callback was refused. With three spears the turn goes 0, 1, 2, 0.
      m_nNextSpear = (m_nNextSpear + 1) % static_cast<int32_t>(m_Spears.size());
    }
  } else if (pause <= 2) {
    // Tested on every frame of the throw: a hit stops the hero, whose raised pause level keeps
    // the spear off until he moves again; a stop he refuses leaves him open to the next frame.
    const int32_t spear = I(m_Spears[static_cast<size_t>(m_nSpear)][0]);
    CFrame* tip = m_World.RepereFrame(spear);
    CFrame hero;
    if (tip && m_World.EntiteFrame(m_nHero, hero)) {
      tip->UpdateWorld();
      hero.UpdateWorld();
      const CVector gap = tip->WorldPosition() - hero.WorldPosition();
      // Squared values are compared, so no root is needed: the hero is hit within 60 units of the
      // tip.
      if (gap.SquaredLength() < 60.0f * 60.0f) HitHero();
    }
  }
}

// --- Preparation -----------------------------------------------------------------------------

void CConfrontation::Prepare() {
  switch (m_nOpponent) {
    case 3:
      m_World.SendEvent(23, m_nFoe);
      m_World.PrendArc(m_nHero);
      break;
    case 6:
      m_World.BeginCourseM2(m_nHero);
      break;
    case 8:
      m_World.SendEvent(23, m_nFoe);
      for (int32_t e = 3005; e <= 3008; ++e) m_World.SendEvent(23, e);
      m_World.PrendArc(m_nHero);
      // Both timers start now, so the first spike and the first spear come after two seconds.
      m_dSpikeTimer = m_dSpearTimer = Now();
      Speak(304);
      break;
    case 9:
      for (bool& t : m_bTargets) t = true;
      m_World.LinkToFrame(m_nFoe, 5300, "robo");
      m_World.SendEvent(8, 5300);
      RestartStep();
      m_World.BeginCourseM2(m_nHero);
      for (uint32_t fx = 5410; fx <= 5420; ++fx) m_World.StartVFX(fx);
      break;
    case 15: {
      static const int32_t kHeld[3] = {17, 14, 18};
      static const char* const kRopes[3] = {"_corde1", "_corde2", "_corde3"};
      static const char* const kCrystals[4] = {"_cristal1", "_cristal2", "_cristal3", "_cristal4"};
      for (int g = 0; g < 3; ++g) {
        Group& group = m_Groups[g];
        group.entity = 8008 + g;
        group.alive = true;
        m_World.LinkToFrame(group.entity, kHeld[g], "_perso");
        for (int r = 0; r < 3; ++r) {
          m_World.LinkToFrame(group.entity, 8100 + 100 * g + r, kRopes[r]);
          group.ropes[r] = true;
        }
        for (int c = 0; c < 4; ++c) {
          m_World.LinkToFrame(group.entity, 8103 + 100 * g + c, kCrystals[c]);
          group.crystals[c] = true;
        }
      }
      // Makes the next PreStep go straight to kShowGroup, so the first group appears without the
      // 20 s delay.
      m_bAttackNow = 1;
      m_World.PrendArc(m_nHero);
      m_World.SetEntiteState(m_nFoe, "pause02");
      Trace("Initialisation Confrontation Ylvra\n");
      break;
    }
    case 2170:
      // The engine's flag separates starting the turn from waiting for it, so the turn is
      // requested once.
      if (!m_Engine.m_bConfTurning) {
        m_World.BeginOrientationEntiteVersEntite(7, 2170);
        m_Engine.m_bConfTurning = 1;
        return;
      }
      if (m_World.OrientationInProgress(7)) return;
      m_Engine.m_bConfTurning = 0;
      m_World.SendEvent(23, 7);
      m_World.SendEvent(23, 2170);
      // PlayDefaite can send the fight back here, so hits and stuck projectiles of the last
      // attempt are cleared.
      m_nHits = 0;
      m_World.ClearStuckProjectiles(2170);
      SetVar(8, 1);
      SetVar(9, 0);
      m_dProgressStart = Now();
      m_bProgress = 1;
      break;
    default:
      break;
  }
  m_nState = kWatch;
}

// --- Attacks ---------------------------------------------------------------------------------

void CConfrontation::RunApproach() {
  CConfAttack* a = m_pAttack[0];
  // A hero who leaves the zone cancels the shot; ResetAttack also drops the state callback still
  // waiting.
  if (!a || !m_World.EntiteInTrigger(m_nHero, static_cast<uint32_t>(a->zone))) {
    m_World.ForcePause(m_nFoe, -1, true);
    m_World.SetEntiteState(m_nFoe, "pause03");
    ResetAttack();
    return;
  }
  switch (a->step) {
    case 0:
      if (m_bBusy) return;
      m_World.BeginOrientationEntiteVersEntite(m_nFoe, m_nHero);
      if (OnState(m_nFoe, "pause04", m_nOpponent))
        m_bBusy = 1;
      else
        a->step = 1;  // nothing to wait for
      m_World.ForcePause(m_nFoe, -1, true);
      m_World.SendEvent(23, m_nFoe);
      return;
    case 1:
      if (m_bBusy) {
        RestartStep();
        return;
      }
      // The delay is counted from WatchStrike's restart, so the time spent reaching "pause04" is
      // part of it.
      if (StepTime() < a->delay) return;
      m_World.OrienteEntiteVersEntite(m_nFoe, m_nHero, true, true);
      if (OnState(m_nFoe, a->state.GetBuffer(), m_nOpponent))
        m_bBusy = 1;
      else
        a->step = 2;
      m_World.SendEvent(static_cast<uint32_t>(a->code), m_nFoe);
      return;
    default:
      if (m_bBusy) return;
      // An attack with id 4 reports 1004 for a miss and 2004 for a hit; OnCallback looks for id +
      // 2000. The shot's report is not in m_Callbacks, so the reset below leaves it awaited.
      Shoot(a->entity, m_nHero, a->speed, a->id + 1000);
      m_World.ForcePause(m_nFoe, -1, true);
      m_World.SetEntiteState(m_nFoe, "pause03");
      ResetAttack();
      return;
  }
}

// Step 0 starts the blow, step 12 tests for contact on each frame and step 11 finishes. One call
// can pass through all three, which is why these are separate tests and not a switch.
void CConfrontation::RunStrike() {
  CConfAttack* s = m_pAttack[1];
  if (!s) {
    ResetAttack();
    return;
  }
  bool endless = false;  // no state to wait for: one hit test, then the blow is over
  if (s->step == 0) {
    endless = !OnState(m_nFoe, s->state.GetBuffer(), m_nOpponent);
    m_World.SendEvent(static_cast<uint32_t>(s->code), m_nFoe);
    s->step = 12;
  }
  if (s->step == 12) {
    CFrame* weapon = nullptr;
    if (m_nOpponent == 3 || m_nOpponent == 6) {
      weapon = m_World.HandFrame(m_nFoe, m_nOpponent == 3 ? 0 : 1);
    } else if (!m_bStrikeWarned) {
      Trace("** WARNING: CConfrontation[ %d ] : frappe de l'adversaire #%d sans arme...\n", m_nId,
            m_nOpponent);
      m_bStrikeWarned = 1;
    }
    CFrame hero;
    if (!weapon) {
      s->step = 11;  // nothing to hit with
    } else if (m_World.EntiteFrame(m_nHero, hero)) {
      weapon->UpdateWorld();
      hero.UpdateWorld();
      const CVector gap = hero.WorldPosition() - weapon->WorldPosition();
      // Half the reach, in whole units: 75 gives 37.
      const float reach = static_cast<float>(static_cast<uint32_t>(s->reach) / 2u);
      if (std::sqrt(gap.SquaredLength()) < reach) {
        if (m_World.StopMove(m_nHero)) {
          m_World.TurnEntiteVersEntite(m_nHero, m_nFoe, 30);
          m_World.SendEvent(6, -1);
        }
        // Contact ends the blow even if the hero refused to stop, so a blow strikes once at most.
        s->step = 11;
      }
    }
    if (endless) s->step = 11;
  }
  if (s->step == 11) {
    // The hand is emptied however the blow ended: by contact, by the end of its state or for want
    // of a weapon.
    m_World.DetachMain(m_nFoe, true);
    ResetAttack();
  }
}

// Sub-step 0 resets the pose, 1 waits for the state "tir", 2 shoots at the first rope still whole
// and 3 waits for the report.
void CConfrontation::RunRopeShot() {
  Group& group = m_Groups[m_nGroup];
  switch (m_nSubStep) {
    case 0:
      m_World.ForcePause(m_nFoe, -1, true);
      m_World.SetEntiteState(m_nFoe, "pause03");
      m_bBusy = 0;
      m_nSubStep = 1;
      return;
    case 1:
      if (m_bBusy) return;
      if (OnState(m_nFoe, "tir", m_nOpponent))
        m_bBusy = 1;
      else
        m_nSubStep = 2;
      m_World.SendEvent(23, m_nFoe);
      return;
    case 2: {
      if (m_bBusy) return;
      // Set before Shoot, because a failed launch reports at once through OnCallback and CutRope,
      // whose changes would otherwise be overwritten.
      m_bBusy = 1;
      m_nSubStep = 3;  // waiting for the report
      int32_t rope = -1;
      for (int r = 0; r < 3 && rope < 0; ++r)
        if (group.ropes[r]) rope = r;
      if (rope < 0) {
        m_bBusy = 0;
        m_nState = kWatch;
        return;
      }
      // The target is the rope's entity: rope 2 of group 1 is 8100 + 100 + 2 = 8202.
      Shoot(8402, 8100 + 100 * m_nGroup + rope, 1000, 6666);
      return;
    }
    default:
      return;
  }
}

// Called for a miss as well as a hit. It picks the first whole rope, the same one RunRopeShot
// aimed at, so ropes go in the order 0, 1, 2.
void CConfrontation::CutRope() {
  Group& group = m_Groups[m_nGroup];
  m_bBusy = 0;
  if (!group.shown) return;
  int32_t rope = -1;
  for (int r = 0; r < 3 && rope < 0; ++r)
    if (group.ropes[r]) rope = r;
  if (rope >= 0) {
    group.ropes[rope] = false;
    m_World.Show(8100 + 100 * m_nGroup + rope, false);
  }
  m_nState = kWatch;
  // A new group is wanted at once instead of after the delay.
  m_bAttackNow = 1;
  if (rope == 2) {
    // The third rope held the character: it drops (the group's automaton takes its fall, event
    // 28, with what is linked at its frames) and the fight is lost.
    m_World.SendEvent(28, group.entity);
    // PreStep sees the zero life at the next step and ends the fight before it looks at
    // m_bAttackNow.
    m_World.SetLifePoints(m_nHero, 0);
    m_nValues[2] = 0;
  }
}

// Sub-step 1 starts the effects and waits for 5016 to end; sub-step 0 then fires and waits for
// "pause03". OnCallback makes both moves.
void CConfrontation::RunVolley() {
  if (m_bBusy) return;
  if (m_nSubStep == 1) {
    OnEffect(5016);
    m_World.StartVFX(5015);
    m_World.StartVFX(5016);
    m_bBusy = 1;
    return;
  }
  if (m_nSubStep == 0) {
    if (OnState(m_nFoe, "pause03", m_nOpponent)) m_bBusy = 1;
    m_World.SendEvent(23, m_nFoe);
    Shoot(5400, m_nHero, 1000, 6666);
    // This second projectile has no callback, so only the first can report a hit on the hero.
    Shoot(5401, m_nHero, 1000, 0, false);
    m_World.StartVFX(5014);
    m_World.StartVFX(5017);
    // With no state to wait for, the volley ends here, as OnCallback would have ended it.
    if (!m_bBusy) {
      m_nState = kWatch;
      RestartStep();
    }
  }
}

void CConfrontation::ChooseGroup() {
  const bool any = m_Groups[0].alive || m_Groups[1].alive || m_Groups[2].alive;
  // Without a living group the draw below would not end.
  if (!any) return;
  platform::Srand(m_Engine.m_Services.seconds ? m_Engine.m_Services.seconds() : 0u);
  int32_t group;
  do {
    // The draw is an offset from the last group: after group 1, an offset of 2 gives (2 + 1) % 3 =
    // 0. An offset of 0 keeps the same group, so repeats are possible.
    group = (platform::Rand() % 3 + m_nPrevious) % 3;
  } while (!m_Groups[group].alive);
  m_nGroup = m_nPrevious = group;
  ShowGroupAttack(group, true);
}

// The group's appearance (effect 8100, 8200, 8300, parts shown by their alive bytes) or its
// disappearance (effects 8101, 8201, 8301); the effect's end calls back. The group is shown as
// its effect begins, so that it is seen to come (brightening) or go (darkening) with its parts.
void CConfrontation::ShowGroupAttack(int32_t g, bool appear) {
  Group& group = m_Groups[g];
  // Group 1 appears with effect 8200 and goes with 8201.
  const uint32_t effect = static_cast<uint32_t>(8100 + 100 * g + (appear ? 0 : 1));
  // The group's own effect, through its linker: the effect it wore before (its last coming or
  // going) is let go first.
  m_Engine.LoadVFX(2, effect, static_cast<uint32_t>(group.entity));
  m_World.Show(group.entity, true);
  group.shown = true;
  // The eight parts (three ropes, four crystals, the held character) use eight effects in a row:
  // 8405 to 8412 to appear, 8413 to 8420 to go.
  uint32_t partEffect = appear ? 8405 : 8413;
  auto part = [&](int32_t entity, bool alive) {
    m_World.Show(entity, alive);
    if (alive) {
      // A part's effect serves the same part of every group: it leaves the part that wore it
      // last (of this group or another) for this one.
      if (m_World.VFXExists(partEffect)) m_World.ReleaseVFX(partEffect);
      m_World.LoadVFX(partEffect, entity, 0);
      m_World.StartVFX(partEffect);
    }
    // Counted for lost parts too, so that each remaining part keeps its own effect.
    ++partEffect;
  };
  for (int r = 0; r < 3; ++r) part(8100 + 100 * g + r, group.ropes[r]);
  for (int c = 0; c < 4; ++c) part(8103 + 100 * g + c, group.crystals[c]);
  static const int32_t kHeld[3] = {17, 14, 18};
  // The held character counts as present as long as the third rope is whole.
  part(kHeld[g], group.ropes[2]);
  // The callback is filed before the effect starts; its end is what clears m_bBusy.
  OnEffect(effect);
  m_Engine.StartVFX(effect);
  m_bBusy = 1;
}

// Hides all three groups, dead ones included, so that the next one appears on an empty scene.
void CConfrontation::HideGroups() {
  static const int32_t kHeld[3] = {17, 14, 18};
  for (int g = 0; g < 3; ++g) {
    m_World.Show(m_Groups[g].entity, false);
    m_Groups[g].shown = false;
    for (int r = 0; r < 3; ++r) m_World.Show(8100 + 100 * g + r, false);
    for (int c = 0; c < 4; ++c) m_World.Show(8103 + 100 * g + c, false);
    m_World.Show(kHeld[g], false);
  }
}

// --- Reports ---------------------------------------------------------------------------------

void CConfrontation::OnCallback(int32_t id) {
  if (m_nPending > 0) --m_nPending;
  if (id >= 5510 && id <= 5515) {
    // The burst's number gives its cog: 5512 hides 5102 and clears m_bBursts[2].
    m_World.Show(5100 + (id - 5510), false);
    m_bBursts[id - 5510] = false;
  }
  switch (m_nOpponent) {
    case 9:
      // 7666 is the volley's id 6666 plus 1000 for a hit; a miss needs no action.
      if (id == 7666 && m_World.StopMove(m_nHero)) {
        m_World.ForcePause(m_nHero, -1, true);
        m_World.SendEvent(6, m_nHero);
      }
      if (m_nState == kVolley && (id == 5016 || id == m_nOpponent)) {
        m_bBusy = 0;
        if (m_nSubStep == 1) {
          m_nSubStep = 0;
        } else {
          m_nState = kWatch;
          RestartStep();
        }
      } else if (m_nState == kPrepare) {
        m_World.SendEvent(23, m_nFoe);
      }
      return;
    case 15:
      if (m_nState == kRopeShot) {
        // Both results of the shot cut the rope.
        if (id == 6666 || id == 7666)
          CutRope();
        else if (id == m_nOpponent && m_nSubStep == 1) {
          m_bBusy = 0;
          m_nSubStep = 2;
        }
      } else if (m_nState == kArrival && id == m_nId) {
        m_World.OrienteEntiteVersEntite(m_nFoe, m_Groups[m_nGroup].entity, true, true);
        RestartStep();
        m_nState = kAtGroup;
      } else if (m_nState == kShowGroup && id == 8100 + 100 * m_nGroup) {
        Group& group = m_Groups[m_nGroup];
        m_World.Show(group.entity, true);
        group.shown = true;
        for (int r = 0; r < 3; ++r) m_World.Show(8100 + 100 * m_nGroup + r, group.ropes[r]);
        for (int c = 0; c < 4; ++c) m_World.Show(8103 + 100 * m_nGroup + c, group.crystals[c]);
        m_World.SendEvent(19, m_nFoe);
        m_World.SendEvent(19, 0);
        RestartStep();
        m_bBusy = 0;
        m_nState = kWatch;
      } else if (m_nState == kHideGroup) {
        m_bBusy = 0;
      }
      return;
    default:
      break;
  }
  // OnState calls for the opponent's moves use the opponent's number as id, so the state decides
  // which of them has ended.
  if (id == m_nOpponent) {
    CConfAttack* approach = m_pAttack[0];
    CConfAttack* strike = m_pAttack[1];
    if (m_nState == kApproach && approach && approach->step < 2) {
      ++approach->step;
      m_bBusy = 0;
    } else if (m_nState == kStrike && strike && strike->step == 12) {
      // The state of the blow ran out without contact; RunStrike finishes at its next call.
      strike->step = 11;
    } else if (m_nState == kWatch) {
      m_bBusy = 0;
    } else if (m_nOpponent == 6 && m_nState == kEnd) {
      m_World.Show(m_nFoe, false);
      m_bBusy = 0;
    }
    return;
  }
  // The attack's id plus 1000 from RunApproach, plus 1000 for a hit.
  if (m_pAttack[0] && id == m_pAttack[0]->id + 2000) {
    m_World.OrienteEntiteVersBox(m_nHero, 200, 1, 0);
    HitHero();
    return;
  }
  if (m_nOpponent == 8) {
    for (const std::vector<uint32_t>& row : m_Spikes) {
      // The spike reached "pause2" without hitting: the row is free and the two seconds start
      // again.
      if (m_nSpikeRow >= 0 && I(row[0]) == id) {
        m_nSpikeRow = -1;
        m_dSpikeTimer = Now();
        return;
      }
    }
    if (m_nSpear >= 0 && I(m_Spears[static_cast<size_t>(m_nSpear)][0]) == id) {
      if (m_World.FindEntite(id))
        m_World.Show(id, false);
      else
        Trace(
            "** WARNING O\xF9 est pass\xE9"
            "e la Lance?\n");
      m_nSpear = -1;
      m_dSpearTimer = Now();
    }
  }
}

// Counts hits by the opponent's own rules: three win against 3, four against 8 and five against
// 2170, while 15 loses its groups crystal by crystal.
void CConfrontation::OnShotResult(uint32_t projectile, uint32_t target, bool hit) {
  (void)projectile;
  const int32_t t = I(target);
  switch (m_nOpponent) {
    case 3:
      if (!hit) return;
      ++m_nHits;
      m_World.Enable(t, false);
      if (t >= 2101 && t <= 2103)
        for (int32_t e : {2133, 2131, 2132})
          m_World.SendEvent(static_cast<uint32_t>(25 + (t - 2101)), e);
      if (m_nHits == 1) Speak(201);
      if (m_nHits == 2) Speak(202);
      if (m_nHits == 3) {
        m_World.SendEvent(6, m_nFoe);
        End(true);
      }
      return;
    case 6:
      if (hit && m_World.ForcePause(m_nFoe, -1, true)) m_World.QueueEvent(m_nFoe, 6);
      return;
    case 8: {
      if (!hit) return;
      CStrn state;
      if (!m_World.FindEntite(t)) {
        Trace(
            "** WARNING O\xF9 est pass\xE9"
            "e la Cible?\n");
        return;
      }
      m_World.EntiteState(t, state);
      // A target counts only while its state's name begins with "tir"; a hit at another moment is
      // ignored.
      if (std::strncmp(state.GetBuffer() ? state.GetBuffer() : "", "tir", 3) != 0) return;
      m_World.SendEvent(6, t);
      ++m_nHits;
      if (m_nHits == 1) Speak(306);
      if (m_nHits == 4) End(true);
      return;
    }
    case 15: {
      if (!hit) return;
      for (int g = 0; g < 3; ++g) {
        Group& group = m_Groups[g];
        if (!group.alive) continue;
        for (int c : {0, 2}) {
          // Target 8205 is crystal 2 of group 1: 8103 + 100 + 2.
          if (t != 8103 + 100 * g + c || !group.crystals[c]) continue;
          group.crystals[c] = false;
          m_World.Show(t, false);
          // Only the first and third crystals can be shot: the group dies with them.
          group.alive = group.crystals[0] || group.crystals[2];
          // Brings the change of group forward to a tenth of a second from now, in place of the
          // rest of the 20 s.
          m_dNextAttack = StepTime() + 0.1;
          m_World.SendEvent(19, m_nFoe);
          m_World.SendEvent(group.alive ? 23 : 24, group.entity);
          return;
        }
      }
      return;
    }
    case 2170:
      if (hit) {
        if (++m_nHits == 5) End(true);
      } else if (platform::Rand() * 3 / 32767 == 0) {
        Speak(274);
      }
      return;
    default:
      return;
  }
}

// For opponent 9, an event from 5100 to 5105 takes out one target: event 5102 stops effect 5414,
// starts burst 5512 and clears m_bTargets[2]. When the last target is cleared, PreStep declares
// the victory.
void CConfrontation::OnEventDone(uint32_t event) {
  if (m_nOpponent == 9 && event >= 5100 && event <= 5105) {
    static const uint32_t kStops[6][2] = {{5412, 5419}, {5413, 5420}, {5414, 0},
                                          {5415, 5416}, {5410, 5417}, {5411, 5418}};
    const uint32_t n = event - 5100;
    // A 0 in the table means that there is no second effect to stop.
    for (uint32_t fx : kStops[n])
      if (fx) m_World.StopVFX(fx);
    // A burst whose end will be heard keeps the won fight waiting (see PlayVictoire).
    const bool heard = OnEffect(5510 + n);
    if (m_World.StartVFX(5510 + n) && heard) m_bBursts[n] = true;
    m_bTargets[n] = false;
  } else if (m_nOpponent == 15 && (event == 8900 || event == 8901)) {
    m_World.StartVFX(event == 8900 ? 8400 : 8401);
  }
}

// A burst reports its end only if it plays to that end. Released (with its cog, whose character
// takes the effects it carries along), its callback goes uncalled with the instance; stopped
// (its cog disabled stops them), it never ends. Either way it is over: what its report does is
// done now, and the callback that may still be filed reaches nobody any more.
void CConfrontation::SettleBursts() {
  for (int32_t n = 0; n < 6; ++n) {
    if (!m_bBursts[n]) continue;
    const int32_t id = 5510 + n;
    CConfWorldNode* node = nullptr;
    // The loop only looks for the node; the list is changed after it, so the iteration stays
    // valid.
    for (CConfLink* link : m_Links) {
      auto* world = dynamic_cast<CConfWorldNode*>(link);
      if (world && world->m_nEntity < 0 && world->m_nId == id) node = world;
    }
    const auto effect = static_cast<uint32_t>(id);
    IAdvEffects* effects = m_Engine.m_Services.effects;
    // A burst still playing, with its node in place, is left to report by itself.
    if (node && !m_World.VFXDone(effect) && !(effects && effects->IsFXStopped(effect))) continue;
    if (node) {
      // The link is cut by hand before the world lets go of the node, so the same burst cannot
      // report twice.
      m_Links.erase(std::remove(m_Links.begin(), m_Links.end(), node), m_Links.end());
      node->m_pConf = nullptr;
      m_World.UnregisterVFXCallback(id, effect);
    }
    OnCallback(id);
  }
}

// --- End sequences ---------------------------------------------------------------------------

void CConfrontation::RestoreShadows() {
  if (m_bProbe || m_bShadowRestored) return;
  m_bShadowRestored = 1;
  Trace("Mode d'ombre initial\n");
  if (m_Engine.m_Services.render) m_Engine.m_Services.render->RestoreShadowType();
}

// Its false is passed on by the callers as the end of the sequence.
bool CConfrontation::CommonEnd(int32_t zone) {
  m_World.RangeArc(m_nHero);
  m_World.SetBowZone(m_nHero, zone);
  m_bVictoryDone = 1;
  return false;
}

// Called once a frame in kEnd: true asks for another frame, false finishes the confrontation.
bool CConfrontation::PlayVictoire() {
  if (!m_bEndLogged) {
    Trace("PlayVictoire confrontation\n");
    m_bEndLogged = 1;
  }
  RestoreShadows();
  switch (m_nOpponent) {
    case 3:
      // Waits for the reports still due, so that shots and states under way finish before the bow
      // is put away.
      if (m_nPending > 0) {
        Trace("Il reste %d callbacks\n", m_nPending);
        return true;
      }
      Trace("Plus de callbacks\n");
      return CommonEnd(-1);
    case 6:
      // The victory over 6 goes step by step: send it to box 600, wait until the hero is within
      // 170, wait until it is within 200 of the box, then let it fall and wait for "tombe" to end.
      switch (m_nVictoryStep) {
        case 0:
          // Collisions are turned off before the walk to the box is ordered.
          m_World.EnableColliDec(m_nFoe, false);
          m_World.EnableColliEnt(m_nFoe, false);
          m_World.EntiteGoBox(m_nFoe, 600);
          m_World.TurnEntiteVersEntite(m_nHero, m_nFoe, 30);
          m_nVictoryStep = 1;
          return true;
        case 1:
          if (Distance(m_nHero, 6) < 170) {
            m_World.SendEvent(23, -1);
            m_nVictoryStep = 2;
          }
          return true;
        case 2:
          if (m_World.EntiteBoxDistance(m_nFoe, 600) < 200.0) {
            m_World.SendEvent(28, m_nFoe);
            if (OnState(m_nFoe, "tombe", m_nOpponent)) m_bBusy = 1;
            Speak(283);
            m_nVictoryStep = 3;
          }
          return true;
        default:
          // Event 28 goes out a second time, on the first frame after the fall was ordered, and no
          // more after that.
          if (!m_bSentAgain) {
            m_World.SendEvent(28, m_nFoe);
            m_bSentAgain = 1;
          }
          if (m_bBusy) return true;
          m_World.EndCourseM2(m_nHero);
          m_bVictoryDone = 1;
          return false;
      }
    case 8:
      if (m_nPending > 0) return false;
      return CommonEnd(-1);
    case 9:
      // The last cog's burst plays out over its cog, as the five before did, before the fight
      // ends: the chapter takes the cogs away as soon as it has ended.
      SettleBursts();
      if (std::any_of(std::begin(m_bBursts), std::end(m_bBursts), [](bool b) { return b; }))
        return true;
      m_World.EndCourseM2(m_nHero);
      m_World.SendEvent(9, 5300);
      m_bVictoryDone = 1;
      return false;
    case 15:
      for (int g = 0; g < 3; ++g) {
        for (int r = 0; r < 3; ++r) m_World.Show(8100 + 100 * g + r, false);
        for (int c = 0; c < 4; ++c) m_World.Show(8103 + 100 * g + c, false);
      }
      return CommonEnd(0);
    case 2170:
      AddUpProgress();
      SetVar(8, 0);
      SetVar(9, 0);
      return CommonEnd(-1);
    default:
      m_World.SetBowZone(m_nHero, 0);
      m_bVictoryDone = 1;
      return false;
  }
}

// For 2170 a defeat is not final: it keeps returning true until the hero stands in zone 170 with
// more than 4 s on the step clock, then goes back to kPrepare. For the others the confrontation is
// deactivated and ends.
bool CConfrontation::PlayDefaite() {
  if (!m_bEndLogged) {
    Trace("PlayDefaite confrontation\n");
    m_bEndLogged = 1;
  }
  RestoreShadows();
  switch (m_nOpponent) {
    case 2170:
      AddUpProgress();
      SetVar(8, 0);
      SetVar(9, 0);
      // The fight starts over once the hero is back in its zone.
      if (m_World.EntiteInTrigger(m_nHero, 170) && StepTime() > 4.0) {
        RestartStep();
        m_nState = kPrepare;
        // Lets the next defeat or victory be traced again.
        m_bEndLogged = 0;
      }
      return true;
    case 3:
      m_Engine.Comment(627, 2);
      break;
    case 8:
      m_Engine.Comment(307, 2);
      break;
    case 15:
      m_Engine.Comment(375, 2);
      break;
    case 9:
      m_World.EndCourseM2(m_nHero);
      break;
    default:
      Activate(false);
      return false;
  }
  // Reached by 3, 8, 9 and 15; the default case returns before it and leaves the hero's life
  // alone.
  m_World.SetLifePoints(m_nHero, 0);
  Activate(false);
  return false;
}
