/*
 * Drives the hero's actions on objects as state machines that move on a little at each call of
 * Run. An idle event tests its cursor, pause and condition rules, turns the hero where needed,
 * then files callbacks on named animation states and sends the automaton an event. The callbacks
 * change only m_nStatus; the items, notices and effects are dealt with when the step next looks at
 * the status. Items and notices go out as messages, while animation, pause and visual effects are
 * asked of the world directly. The factories at the end build these events from table entries and
 * hand them over for registration.
 */
#include "adventure/EvtPick.h"

#include "adventure/AEngineMsg.h"
#include "adventure/Perso.h"
#include "adventure/SrvEvt.h"
#include "common/Log.h"
#include "interp/Engines.h"

namespace {

using interp::kUndefined;
constexpr uint32_t kPickEventCode = 10;  // automaton event of height 0; 11 to 13 for the others
constexpr uint32_t kActionDone = 9;
// Targets whose own entity goes out of the scene with the picked object.
constexpr int32_t kTwinTargets[] = {3700, 3701};

// Ids are kept signed here while kUndefined is compared unsigned, so the cast makes both sides the
// same type.
bool IsDefined(int32_t id) { return static_cast<uint32_t>(id) != kUndefined; }

}  // namespace

// --- Pick ----------------------------------------------------------------------------------

CEvtPick::CEvtPick(IAdvWorld& world, const CEventDesc& desc, int32_t object,
                   std::vector<Pair> items, int32_t height)
    : CEvent(world, desc),
      m_nObject(object),
      m_Items(std::move(items)),
      m_nHeight(height),
      m_Callbacks(world, [this](int32_t id) { return Callback(id); }) {
  m_nKind = 1;
  // WayIn and WayOut index four-entry tables without a check, so the raw height stored above must
  // be corrected before either is called. A height of 4, for example, becomes 2.
  if (height < 0 || height >= kHeights) {
    Trace("** WARNING: CEvtPick[%u] : hauteur de prise %d invalide, hauteur 2...\n", Id(), height);
    m_nHeight = 2;
  }
}

const char* CEvtPick::WayIn(int32_t height) {
  static const char* const kStates[kHeights] = {"pause - pick 0", "pause - pick 1",
                                                "pause - pick 2", "pause - pick 3"};
  return kStates[height];
}

const char* CEvtPick::WayOut(int32_t height) {
  static const char* const kStates[kHeights] = {"pick 0 - pause", "pick 1 - pause",
                                                "pick 2 - pause", "pick 3 - pause"};
  return kStates[height];
}

// False means that nothing bars the action: a null player, one that is not a CPerso and an empty
// item list all end there. A single item found in its paired inventory is enough to answer true.
bool CEvtPick::HoldsAnItem(CLinker* player, int32_t actor) const {
  auto* perso = dynamic_cast<CPerso*>(player);
  if (!perso) return false;
  for (const Pair& p : m_Items) {
    CInventory* inventory = perso->GetInvent(p.second);
    if (!inventory) {
      Trace(
          "** WARNING: \xE9"
          "chec CPerso[%u]::HasItemInvent(%d, %d): perso n'a pas l'inventaire sp\xE9"
          "cifi\xE9...\n",
          static_cast<uint32_t>(actor), p.first, p.second);
      continue;
    }
    if (inventory->HasItem(p.first)) return true;
  }
  return false;
}

// Clearing matters when the second filing is refused, because the way in is already on the actor
// by then. Moving to kFirstReached lets the same run carry on, as no callback is left to wait for.
void CEvtPick::Refused(const char* owner, const char* state) {
  WarnRefusedState(owner, state);
  m_Callbacks.Clear();
  m_bNoAnimation = true;
  m_nStatus = kFirstReached;
}

void CEvtPick::PutItems() {
  for (const Pair& p : m_Items)
    PostMsg(m_Messages, CAEngineMsg::kPutItem, static_cast<uint32_t>(p.first),
            static_cast<uint32_t>(p.second));
}

// A disable request is served first and ends the run, so a reset asked at the same time stays
// pending for a later run. With keepOnReset the reset request is still consumed, but status and
// callbacks stay as they are.
bool CEvtPick::Requests(bool keepOnReset) {
  ExpireLine();
  m_bSubTitleSet = 0;
  if (m_bDisableRequest) {
    m_bFlag = 0;
    m_bDisableRequest = 0;
    return true;
  }
  if (!m_bResetRequest) return false;
  m_bResetRequest = 0;
  if (keepOnReset) return false;
  // The hero stopped: the animation will not reach the states any more.
  m_nStatus = kStatusIdle;
  // Without this the old nodes would stay on the actor, and the next attempt would file a second
  // set under the same event id.
  m_Callbacks.Clear();
  return true;
}

int32_t CEvtPick::Run(CLinker* player, CDialScript*, float, bool action, bool, int32_t*, bool) {
  if (Requests(false)) return 0;
  if (IsEnabled() && (m_nStatus != kStatusDone || m_bSubTitleShowing))
    return PickStep(player, action);
  return 0;
}

// Both states are filed under the same event id, so the status, not the id, tells which arrival is
// meant. Arrivals in other statuses are ignored. The step from kFirstReached to kWaitSecond is
// made in PickStep, so a run has to come between the two arrivals.
bool CEvtPick::Callback(int32_t) {
  if (m_nStatus == kWaitFirst)
    m_nStatus = kFirstReached;
  else if (m_nStatus == kWaitSecond)
    m_nStatus = kSecondReached;
  return true;
}

int32_t CEvtPick::Step(CLinker*, int32_t*) {
  // The pick runs through its own Run: this slot has no use.
  return 0;
}

int32_t CEvtPick::StepIdle(int32_t, int32_t) {
  if (IsDefined(m_nObject) && !m_World.EntiteActive(m_nObject)) m_World.Enable(m_nObject, true);
  return 0;
}

// The blocks stand in status order so that one call can fall through several of them. Without
// animation a single run goes from idle to 5, from 5 to 7, and from 7 to done or back to idle.
int32_t CEvtPick::PickStep(CLinker* player, bool action) {
  const int32_t actor = ActorId(player);
  int32_t result = 0;
  if (m_nStatus == kStatusIdle) {
    const int32_t cursor = m_World.CursorEntity();
    // A cursor value of -1 does not bar the pick; any other entity under the cursor must be the
    // event's target.
    if (cursor != -1 && cursor != TargetId()) return 0;
    if (!m_World.InPause(actor)) return 0;
    if (HoldsAnItem(player, actor)) return 0;
    if (!m_pCondition || !m_pCondition->Test(m_World, actor)) return 0;
    m_World.SetCurrentEvent(actor, this);
    // The turn can take several runs. Until it is finished the status stays idle, so all the
    // conditions above are tested again on each of those runs.
    if (!TurnToward(actor, TargetId(), action, Shared().pickTurn)) return 0;
    m_bNoAnimation = false;
    // An actor with an arc gets no pick animation: nothing is filed or queued, and both halves of
    // the pick are done in this run.
    if (m_World.HasArc(actor)) {
      m_bNoAnimation = true;
      m_nStatus = kFirstReached;
    } else if (!m_Callbacks.Register(actor, WayIn(m_nHeight), Id())) {
      Refused("CEvtPick", WayIn(m_nHeight));
    } else if (!m_Callbacks.Register(actor, WayOut(m_nHeight), Id())) {
      Refused("CEvtPick", WayOut(m_nHeight));
    } else {
      // Queued only after both callbacks are filed, so that the animation cannot reach a state
      // nobody is listening for. Height 2 gives event 10 + 2 = 12.
      m_World.QueueEvent(actor, kPickEventCode + static_cast<uint32_t>(m_nHeight));
      m_nStatus = kWaitFirst;
    }
    ShowLine();
    if (m_nEffect != kUndefined) m_World.MoveVFXToEntite(m_nEffect, actor, m_EffectFrame, 1);
  }
  // Taken before the steps below, so the run that completes the pick still answers kResultKeep
  // although its status ends as done or idle.
  if (m_nStatus != kStatusIdle && m_nStatus != kStatusDone) result = kResultKeep;
  if (m_nStatus == kFirstReached) {
    PlayOnce();
    if (m_nEffect != kUndefined) m_World.StartVFX(m_nEffect);
    if (!m_bRepeat)
      PostMsg(m_Messages, CAEngineMsg::kDisablePerso, static_cast<uint32_t>(m_nObject));
    // This stands outside the repeat test: a target listed here is sent the disable message even
    // when the pick is repeatable.
    for (int32_t twin : kTwinTargets)
      if (TargetId() == twin)
        PostMsg(m_Messages, CAEngineMsg::kDisablePerso, static_cast<uint32_t>(twin));
    PutItems();
    // Added as a bit, so kResultKeep set above is preserved; a pick without items leaves the bit
    // clear.
    if (!m_Items.empty()) result |= 2;
    // With no animation there is no second callback to come, so the closing block below must
    // follow in this same run.
    m_nStatus = m_bNoAnimation ? kSecondReached : kWaitSecond;
  }
  if (m_nStatus == kSecondReached) {
    if (m_nEffect != kUndefined) {
      m_World.StopVFX(m_nEffect);
      m_World.UnlinkVFX(m_nEffect);
    }
    if (IsDefined(m_nBaseDocNotice))
      PostMsg(m_Messages, CAEngineMsg::kBaseDoc, static_cast<uint32_t>(m_nBaseDocNotice));
    if (IsDefined(m_nBaseJeuNotice)) {
      // The record carries the object's id and frame along with the notice. It must be filled
      // before the move, since the message takes ownership of it.
      std::unique_ptr<CBaseJeuRecord> record = MakeBaseJeuEntry(actor);
      record->m_nReserved = static_cast<uint32_t>(m_nObject);
      m_World.EntiteFrame(m_nObject, record->m_Default);
      m_Messages.Insert(new CAEngineMsg(
          CAEngineMsg::kBaseJeu, static_cast<uint32_t>(m_nBaseJeuNotice), std::move(record)));
    }
    m_nStatus = m_bRepeat ? kStatusIdle : kStatusDone;
    m_World.ForcePause(actor, -1, true);
    ++m_nCount;
  }
  return result;
}

// --- Explore -------------------------------------------------------------------------------

CEvtExplore::CEvtExplore(IAdvWorld& world, const CEventDesc& desc, int32_t object,
                         std::vector<Pair> items, int32_t height)
    : CEvtPick(world, desc, object, std::move(items), height) {
  m_nKind = 7;
}

int32_t CEvtExplore::Run(CLinker* player, CDialScript*, float, bool action, bool, int32_t*, bool) {
  // Once the object's closing step is due, the stop of the hero no longer undoes it.
  if (Requests(IsDefined(m_nObject) && m_nStatus >= kObjectClosing)) return 0;
  if (IsEnabled() && (m_nStatus != kStatusDone || m_bSubTitleShowing))
    return RunSpec(player, action);
  return 0;
}

bool CEvtExplore::Callback(int32_t) {
  if (m_nStatus == kWaitFirst)
    m_nStatus = kFirstReached;
  else if (m_nStatus == kWaitSecond)
    m_nStatus = kSecondReached;
  else if (m_nStatus == kObjectEffects)
    m_nStatus = kObjectClosing;
  return true;
}

// Without an object the path is idle, kWaitFirst, kFirstReached, then idle or done. The later
// statuses are entered only by an event that has an object.
int32_t CEvtExplore::RunSpec(CLinker* player, bool action) {
  const int32_t actor = ActorId(player);
  int32_t result = 0;
  if (m_nStatus == kStatusIdle) {
    const int32_t cursor = m_World.CursorEntity();
    if (cursor != -1 && cursor != TargetId()) return 0;
    if (IsDefined(m_nObject) && !m_World.EntiteActive(m_nObject)) return 0;
    if (!m_World.InPause(actor)) return 0;
    if (HoldsAnItem(player, actor)) return 0;
    if (!m_pCondition || !m_pCondition->Test(m_World, actor)) return 0;
    m_World.SetCurrentEvent(actor, this);
    if (!TurnToward(actor, TargetId(), action, Shared().exploreTurn)) return 0;
    if (!m_Callbacks.Register(actor, WayIn(m_nHeight), Id())) {
      // The refusal sets kFirstReached, so an event without an object hands out its items and
      // notices in this same run.
      Refused("CEvtExplore", WayIn(m_nHeight));
    } else {
      m_World.QueueEvent(actor, kPickEventCode + static_cast<uint32_t>(m_nHeight));
      // The state and the name are fetched only for the traces; the event goes on to kWaitFirst
      // whether or not the state is known.
      CStrn state;
      const bool known = m_World.EntiteState(actor, state);
      if (!known) {
        CStrn name;
        if (!m_World.EntiteInfo(actor, name)) name.Format("%d", actor);
        Trace(
            "** WARNING: \xE9"
            "chec CEntite[%s]::CurrentState() : entit\xE9 n'a ni automate ni anim simple...\n",
            static_cast<const char*>(name));
      }
      Trace("INFO: CEvtExplore::RunSpec() : postEvent(EVT_PICK2), currentstate = \"%s\"\n",
            known ? static_cast<const char*>(state) : "(null)");
      m_nStatus = kWaitFirst;
    }
  }
  if (m_nStatus == kFirstReached) {
    ShowLine();
    if (!IsDefined(m_nObject)) {
      PutItems();
      PostNotices(actor);
      m_nStatus = m_bRepeat ? kStatusIdle : kStatusDone;
      ++m_nCount;
      m_World.SetPauseLevel(actor, 0);
    } else {
      m_nStatus = kWaitSecond;
    }
  }
  if (m_nStatus == kSecondReached) {
    PlayOnce();
    if (m_nEffect != kUndefined) m_World.StartVFX(m_nEffect);
    if (!m_bRepeat)
      PostMsg(m_Messages, CAEngineMsg::kDisablePerso, static_cast<uint32_t>(m_nObject));
    PutItems();
    m_nStatus = kObjectEffects;
    result = 2;
  }
  if (m_nStatus == kObjectClosing) {
    if (m_nEffect != kUndefined) {
      m_World.StopVFX(m_nEffect);
      m_World.UnlinkVFX(m_nEffect);
    }
    PostNotices(actor);
    m_nStatus = m_bRepeat ? kStatusIdle : kStatusDone;
    ++m_nCount;
    m_World.SetPauseLevel(actor, 0);
  }
  return result | KeepWhileActive();
}

// --- Generic action ------------------------------------------------------------------------

CEvtActGen::CEvtActGen(IAdvWorld& world, const CEventDesc& desc, int32_t code, const char* state,
                       bool releaseActor, int32_t actor)
    : CEvent(world, desc),
      m_nCode(code),
      m_State(state ? state : ""),
      m_bReleaseActor(releaseActor ? 1 : 0),
      m_nActor(actor),
      m_Callbacks(world, [this](int32_t id) { return Callback(id); }) {}

int32_t CEvtActGen::Run(CLinker* player, CDialScript* script, float elapsed, bool action,
                        bool browse, int32_t* pair, bool skip) {
  // The step runs in status 0 without a click too: it applies needs action itself.
  m_bAction = action;
  return CEvent::Run(player, script, elapsed, true, browse, pair, skip);
}

bool CEvtActGen::Callback(int32_t) {
  if (m_nStatus == 1) m_nStatus = 5;
  return true;
}

int32_t CEvtActGen::Step(CLinker* player, int32_t*) {
  const int32_t hero = ActorId(player);
  // Two characters may be involved: the actor is tested by the condition and receives the
  // automaton event, while the hero turns, holds the current event and gets the notices. They are
  // the same when the event names no actor.
  const int32_t actor = IsDefined(m_nActor) ? m_nActor : hero;
  if (m_nStatus == kStatusIdle) {
    if (!m_pCondition || !m_pCondition->Test(m_World, actor)) return 0;
    m_World.SetCurrentEvent(hero, this);
    bool& turning = Shared().actionTurn;
    // A click is needed to begin, but a turn already under way goes on in later runs without a new
    // one.
    if (m_bNeedsAction && !m_bAction && !turning) return 0;
    if (m_bNeedsAction) {
      if (!TurnToward(hero, TargetId(), m_bAction, turning)) return 0;
    } else if (m_bReleaseActor) {
      m_World.ForcePause(actor, -1, true);
    }
    // The automaton event is sent only when a state is named. With an empty name the code goes
    // unused and the action completes in this run.
    if (!m_State.IsEmpty()) {
      m_World.SendEvent(static_cast<uint32_t>(m_nCode), actor);
      if (m_Callbacks.Register(actor, m_State, static_cast<int32_t>(Id()),
                               CStateCallbacks::kObjMan)) {
        m_nStatus = 1;
      } else {
        WarnRefusedState("CEvtActGen", m_State);
        m_Callbacks.Clear();
        // Left at 1 the action would wait for a callback that was never filed; status 5 lets it
        // finish below at once.
        m_nStatus = 5;
      }
    } else {
      m_nStatus = 5;
    }
    ShowLine();
    PlayOnce();
  }
  if (m_nStatus == 5) {
    PostNotices(hero);
    m_nStatus = m_bRepeat ? kStatusIdle : kStatusDone;
    PostMsg(m_Messages, kActionDone, Id(), 2);
    m_World.SetPauseLevel(hero, 0);
    ++m_nCount;
  }
  return 0;
}

// --- Factories -----------------------------------------------------------------------------

std::vector<std::pair<int32_t, int32_t>> CSrvEvt::ItemPairs(const CEvtDesc& entry) {
  // The item table holds (item, inventory) pairs up to the end mark (-1, -1); a count that runs
  // past the mark or the table reads no further.
  std::vector<std::pair<int32_t, int32_t>> pairs;
  // With a count of 3 and the values 12, 0, -1, -1, the first turn adds (12, 0) and the second
  // stops at the mark, giving one pair. A lone value at the end of the table is dropped, and a
  // pair with only one -1 is kept.
  for (int32_t i = 0; i < entry.itemCount; ++i) {
    const size_t at = static_cast<size_t>(i) * 2;
    if (at + 1 >= entry.items.size()) break;
    if (entry.items[at] == -1 && entry.items[at + 1] == -1) break;
    pairs.emplace_back(entry.items[at], entry.items[at + 1]);
  }
  return pairs;
}

bool CSrvEvt::CreateEvtPick(int32_t scope, const CEvtDesc& entry) {
  return RegisterEntry(
      new CEvtPick(m_World, BaseDesc(scope, entry), static_cast<int32_t>(entry.entite),
                   ItemPairs(entry), entry.height),
      entry);
}

bool CSrvEvt::CreateEvtExplore(int32_t scope, const CEvtDesc& entry) {
  // The explore event has no start with an object: such an event could never act.
  if (entry.entite != kUndefined) {
    Trace(
        "** WARNING: \xE9"
        "chec CSrvEvt::CreateEvtExplore() : evt #%u avec objet #%u refus\xE9...\n",
        entry.id, entry.entite);
    return false;
  }
  // The object is undefined by now, so the event finishes in the kFirstReached branch of RunSpec.
  return RegisterEntry(
      new CEvtExplore(m_World, BaseDesc(scope, entry), static_cast<int32_t>(entry.entite),
                      ItemPairs(entry), entry.height),
      entry);
}

bool CSrvEvt::CreateEvtActGen(int32_t scope, const CEvtDesc& entry) {
  // General fields of the entry get a specific use here: anim1 is the automaton event code, anim2
  // the state to wait for, pause the release flag and perso the actor.
  return RegisterEntry(
      new CEvtActGen(m_World, BaseDesc(scope, entry), static_cast<int32_t>(entry.anim1),
                     entry.anim2.c_str(), entry.pause, static_cast<int32_t>(entry.perso)),
      entry);
}
