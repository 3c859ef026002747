/*
 * Runs the events in which the hero uses an item on a target or shoots at it, keeps the data of
 * the give event, and builds all three from CEvtDesc entries. Run serves the disable and reset
 * requests first, then hands over to UseStep or ShootStep, which start the action once and wait on
 * later calls while m_nStatus moves on. What moves it is a callback: a node filed in m_Callbacks,
 * or the projectile's CShotCallback, reaches Callback with the event id plus an offset. When there
 * is no animation to wait for, the status goes straight to kActed and the same call carries on.
 */
#include "adventure/EvtUse.h"

#include "adventure/AEngineMsg.h"
#include "adventure/Perso.h"
#include "adventure/SrvEvt.h"
#include "common/Log.h"
#include "interp/Engines.h"

namespace {

using interp::kUndefined;
bool Defined(int32_t id) { return static_cast<uint32_t>(id) != kUndefined; }
uint32_t U32(int32_t v) { return static_cast<uint32_t>(v); }

}  // namespace

// --- Shared action ---------------------------------------------------------------------------

CEvtAction::CEvtAction(IAdvWorld& world, const CEventDesc& desc, const CActionDesc& action,
                       const char* owner)
    : CEvent(world, desc),
      m_nItem(action.item),
      m_nInventory(action.inventory),
      m_nCode(action.code),
      m_AnimState(action.animState ? action.animState : ""),
      m_nAccessory(action.accessory),
      m_LinkState(action.linkState ? action.linkState : ""),
      m_UnlinkState(action.unlinkState ? action.unlinkState : ""),
      m_bEffectOnAccessory(action.effectOnAccessory ? 1 : 0),
      m_EffectBegin(action.effectBegin ? action.effectBegin : ""),
      m_EffectEnd(action.effectEnd ? action.effectEnd : ""),
      m_SoundState(action.soundState ? action.soundState : ""),
      m_bSubTitleFirst(action.subTitleFirst ? 1 : 0),
      m_Callbacks(world, [this](int32_t id) { return Callback(id); }),
      m_pOwner(owner) {
  // An effect meant for a missing accessory is released here, and undefining m_nEffect makes
  // HasEffect false, so the later effect steps skip it.
  if (m_bEffectOnAccessory && !HasAccessory() && m_nEffect != kUndefined) {
    Trace("** WARNING: %s[ %u ]::%s() : FX sur accessoire inexistant...\n", owner, Id(), owner);
    m_World.ReleaseVFX(m_nEffect);
    m_nEffect = kUndefined;
  }
}

bool CEvtAction::HasAccessory() const { return Defined(m_nAccessory); }
bool CEvtAction::HasEffect() const { return m_nEffect != kUndefined; }

// The node's id is the event id plus the offset: for event 42, kSound files 5042, and Callback
// compares against the same sum.
void CEvtAction::File(int32_t hero, const CStrn& state, int32_t offset, CStateCallbacks::Way way) {
  if (!m_Callbacks.Register(hero, state, static_cast<int32_t>(Id()) + offset, way))
    WarnRefusedState(m_pOwner, state);
}

void CEvtAction::SoundNow(int32_t hero) {
  if (!m_SoundState.IsEmpty())
    File(hero, m_SoundState, kSound);
  else
    PlayOnce();
}

// The effect is placed before it is started, with an empty frame name on an accessory and
// m_EffectFrame on the actor. With a begin state, the start waits for kEffectBegin in
// SharedCallback. Without an end state nothing is filed to stop it, so the step functions call
// StopEffect themselves.
void CEvtAction::EffectNow(int32_t actor, int32_t hero) {
  if (!HasEffect()) return;
  const bool onAccessory = m_bEffectOnAccessory && HasAccessory();
  m_World.MoveVFXToEntite(m_nEffect, onAccessory ? m_nAccessory : actor,
                          onAccessory ? "" : static_cast<const char*>(m_EffectFrame), 1);
  if (!m_EffectBegin.IsEmpty())
    File(hero, m_EffectBegin, kEffectBegin);
  else
    m_World.StartVFX(m_nEffect);
  if (!m_EffectEnd.IsEmpty()) File(hero, m_EffectEnd, kEffectEnd);
}

void CEvtAction::StopEffect() {
  if (!HasEffect()) return;
  m_World.StopVFX(m_nEffect);
  m_World.UnlinkVFX(m_nEffect);
}

// For event 42 the animation is 42, the effect begins at 1042 and ends at 2042. Other ids fall
// through to the calling Callback, which tests its own offsets afterwards.
void CEvtAction::SharedCallback(int32_t id, const char* owner) {
  const int32_t base = static_cast<int32_t>(Id());
  if (id == base) {
    // Only an action still waiting for its animation may move to kActed; in another status the
    // call is traced and changes nothing.
    if (m_nStatus == kAnimating) {
      Trace("INFO: %s[%u]::Callback()...\n", owner, Id());
      m_nStatus = kActed;
    } else {
      Trace("** WARNING: %s[%u]::Callback() : contexte inattendu...\n", owner, Id());
    }
  }
  if (id == base + kEffectBegin) {
    Trace(
        "INFO: %s[ %u ]::Callback() d\xE9"
        "but FX...\n",
        owner, Id());
    if (HasEffect()) m_World.StartVFX(m_nEffect);
  }
  if (id == base + kEffectEnd) {
    Trace("INFO: %s[ %u ]::Callback() fin FX...\n", owner, Id());
    StopEffect();
  }
}

// --- Use -------------------------------------------------------------------------------------

CEvtUse::CEvtUse(IAdvWorld& world, const CEventDesc& desc, const CActionDesc& action)
    : CEvtAction(world, desc, action, "CEvtUse") {
  m_nKind = 0;
}

// A disable request is served before a reset, and each ends the call, so a reset asked for at the
// same time waits for the next call.
int32_t CEvtUse::Run(CLinker* player, CDialScript*, float, bool action, bool, int32_t* pair, bool) {
  ExpireLine();
  m_bSubTitleSet = 0;
  if (m_bDisableRequest) {
    m_bFlag = 0;
    m_bDisableRequest = 0;
    return 0;
  }
  if (m_bResetRequest) {
    // The hero stopped: the animation will not reach its states any more.
    if (HasAccessory()) m_World.DetachMain(ActorId(player), true);
    // Without this, a state reached later would call back into an action that has already returned
    // to idle.
    m_Callbacks.Clear();
    m_nStatus = kStatusIdle;
    m_bResetRequest = 0;
    return 0;
  }
  // A finished event is still stepped while its subtitle shows.
  if (IsEnabled() && (m_nStatus != kStatusDone || m_bSubTitleShowing))
    return UseStep(player, pair, action);
  return 0;
}

// A callback receives only an id, not the acting entity, so the accessory is attached and detached
// through entity -1 here.
bool CEvtUse::Callback(int32_t id) {
  SharedCallback(id, "CEvtUse");
  const int32_t base = static_cast<int32_t>(Id());
  if (id == base + kLink) {
    Trace("INFO: CEvtUse[ %u ]::Callback() link accessoire...\n", Id());
    m_World.AttachMain(-1, m_nAccessory, true);
  }
  if (id == base + kUnlink) {
    Trace("INFO: CEvtUse[ %u ]::Callback() unlink accessoire...\n", Id());
    m_World.DetachMain(-1, true);
  }
  if (id == base + kSound) {
    Trace("INFO: CEvtUse[ %u ]::Callback() bruita::gpEngine->..\n", Id());
    PlayOnce();
  }
  return true;
}

// Starts the action when idle and finishes it once the status is kActed. The early returns leave
// the status idle, so the next call repeats the tests, and the turn, until the hero faces the
// target.
int32_t CEvtUse::UseStep(CLinker* player, const int32_t* pair, bool action) {
  const int32_t actor = ActorId(player);
  int32_t result = 0;
  if (m_nStatus == kStatusIdle) {
    const int32_t cursor = m_World.CursorEntity();
    // A cursor entity of -1 passes; any other must be the target.
    if (cursor != -1 && cursor != TargetId()) return 0;
    if (!m_World.InPause(actor)) return 0;
    if (!pair || pair[0] != m_nItem || pair[1] != m_nInventory) return 0;
    if (!m_pCondition || !m_pCondition->Test(m_World, actor)) return 0;
    m_World.SetCurrentEvent(actor, this);
    if (!TurnToward(actor, TargetId(), action, Shared().useTurn)) return 0;
    if (m_bSubTitleFirst) ShowLine();
    SoundNow(actor);
    // The node has to be on the state before the event is queued, or the state could be reached
    // with nobody to call. If Register refuses, the event is not queued and the action counts as
    // done at once.
    if (!m_AnimState.IsEmpty() && Defined(m_nCode) &&
        m_Callbacks.Register(actor, m_AnimState, static_cast<int32_t>(Id()))) {
      m_World.QueueEvent(actor, U32(m_nCode));
      m_nStatus = kAnimating;
    } else {
      if (!m_AnimState.IsEmpty() && Defined(m_nCode)) WarnRefusedState("CEvtUse", m_AnimState);
      m_nStatus = kActed;
    }
    if (HasAccessory()) {
      // With a link state the accessory waits for that state, otherwise it goes in hand now.
      // Putting it away works the same way: by the filed unlink state, or else at the end of this
      // step.
      if (!m_LinkState.IsEmpty())
        File(actor, m_LinkState, kLink);
      else
        m_World.AttachMain(actor, m_nAccessory, true);
      if (!m_UnlinkState.IsEmpty()) File(actor, m_UnlinkState, kUnlink);
    }
    EffectNow(actor, actor);
  }
  result = KeepWhileActive();
  // A running animation ends the call here. Without one, the start above has already set kActed
  // and the same call finishes the action.
  if (m_nStatus != kActed) return result;

  PostMsg(m_Messages, CAEngineMsg::kConfUse, Id());
  if (!m_bSubTitleFirst) ShowLine();
  if (HasAccessory() && m_UnlinkState.IsEmpty()) m_World.DetachMain(actor, true);
  if (m_EffectEnd.IsEmpty()) StopEffect();
  PostNotices(actor);
  // A use that does not repeat takes the item out of the inventory and adds 2 to the result,
  // keeping what KeepWhileActive returned.
  if (!m_bRepeat) {
    PostMsg(m_Messages, CAEngineMsg::kRemoveItem, U32(m_nItem), U32(m_nInventory));
    result |= 2;
  }
  m_nStatus = kStatusIdle;
  PostMsg(m_Messages, CAEngineMsg::kResetSelection, 1);
  ++m_nCount;
  // Callbacks still filed (a state the animation skipped) would refuse the forced pause's end.
  m_Callbacks.Clear();
  m_World.ForcePause(actor, -1, true);
  return result;
}

// --- Shoot -----------------------------------------------------------------------------------

CShotCallback::CShotCallback(int32_t id, CEvtTir* event)
    : CProjectileCallback(id, event), m_pEvent(event) {}

// The event's pointer is cleared only if it names this node, so deleting a node whose launch
// failed does not touch it.
CShotCallback::~CShotCallback() {
  if (m_pEvent && m_pEvent->m_pShot == this) m_pEvent->m_pShot = nullptr;
}

// The report is added to the node's id: for event 42 the id is 6042, so report 0 gives 6042, a
// miss, and 1000 gives 7042, a hit.
void CShotCallback::Invoke(int32_t report) {
  if (!m_pEvent) return;
  m_pEvent->Callback(m_nId + report);
}

CEvtTir::CEvtTir(IAdvWorld& world, const CEventDesc& desc, const CActionDesc& action,
                 const char* targetState)
    : CEvtAction(world, desc, action, "CEvtTir"),
      m_nFirstProjectile(action.accessory),
      m_TargetState(targetState ? targetState : "") {
  m_nKind = 4;
}

// Event and node point at each other, and whichever goes first clears the other's pointer;
// otherwise Invoke would call a deleted event.
CEvtTir::~CEvtTir() {
  // The projectile flies on; its report has nobody to reach.
  if (m_pShot) m_pShot->m_pEvent = nullptr;
}

int32_t CEvtTir::Run(CLinker* player, CDialScript*, float, bool action, bool, int32_t*, bool) {
  ExpireLine();
  m_bSubTitleSet = 0;
  if (m_bDisableRequest) {
    m_bFlag = 0;
    m_bDisableRequest = 0;
    return 0;
  }
  // From kActed on, a reset only drops the request and the call carries on below, so a projectile
  // in flight still gets its ending.
  if (m_bResetRequest) {
    m_bResetRequest = 0;
    // From the release on, the shot goes on whatever the hero does.
    if (m_nStatus < kActed) {
      // Before the release only the armed shot can have put the accessory in hand, so it alone has
      // something to put away.
      if (m_nCode == kArmed && HasAccessory()) m_World.DetachMain(ActorId(player), true);
      m_Callbacks.Clear();
      m_nStatus = kStatusIdle;
      return 0;
    }
  }
  if (IsEnabled() && (m_nStatus != kStatusDone || m_bSubTitleShowing))
    return ShootStep(player, action);
  return 0;
}

// The two shot ids only set the status; the next ShootStep posts the outcome.
bool CEvtTir::Callback(int32_t id) {
  SharedCallback(id, "CEvtTir");
  const int32_t base = static_cast<int32_t>(Id());
  if (id == base + kSound) {
    Trace("INFO: CEvtTir[ %u ]::Callback() bruitage..\n", Id());
    PlayOnce();
  }
  if (id == base + kShotNode) m_nStatus = kMissed;
  if (id == base + kShotHit) m_nStatus = kHit;
  return true;
}

// A player that is not a CPerso, or that lacks the inventory, counts as not holding the item.
bool CEvtTir::HoldsItem(CLinker* player, int32_t actor) const {
  auto* perso = dynamic_cast<CPerso*>(player);
  if (!perso) return false;
  CInventory* inventory = perso->GetInvent(m_nInventory);
  if (!inventory) {
    Trace(
        "** WARNING: \xE9"
        "chec CPerso[%u]::HasItemInvent(%d, %d): perso n'a pas l'inventaire sp\xE9"
        "cifi\xE9...\n",
        U32(actor), m_nItem, m_nInventory);
    return false;
  }
  return inventory->HasItem(m_nItem);
}

// A shot goes from idle to kAnimating until the release, kInFlight until the report, then kMissed
// or kHit. A test that fails while idle returns 0 and leaves the status alone, so the next call
// starts over, though the bow may already be in hand.
int32_t CEvtTir::ShootStep(CLinker* player, bool action) {
  const int32_t actor = ActorId(player);
  const int32_t target = TargetId();
  int32_t result = 0;
  if (m_nStatus == kStatusIdle) {
    if (!m_pCondition || !m_pCondition->Test(m_World, actor)) return 0;
    const int32_t cursor = m_World.CursorEntity();
    if (cursor != -1 && cursor != target) return 0;
    // When a target state is given, failing to read the target's state counts as a mismatch.
    if (!m_TargetState.IsEmpty()) {
      CStrn state;
      if (!m_World.EntiteState(target, state) || !(state == m_TargetState)) return 0;
    }
    if (!HoldsItem(player, actor)) return 0;
    // The bow is taken as soon as the tests above hold, before the action input is looked at, so
    // the hero can aim first. The condition's zone is passed only in mode 0; other modes pass -1.
    if (m_World.InPause(actor) && !m_World.HasArc(actor) && m_nCode != kArmed) {
      m_World.PrendArcForce(actor, true);
      if (!m_World.OrientationInProgress(actor))
        m_World.BeginOrientationEntiteVersEntite(actor, target);
      m_World.SetBowZone(actor, m_pCondition->m_nMode == 0 ? m_pCondition->m_nZone : -1);
    }
    if (!m_World.HasArc(actor) && m_nCode != kArmed) return 0;
    m_World.SetCurrentEvent(actor, this);
    float aim[3];
    // PreviousHit fills in the aim point and returns the entity hit; if that is not the target,
    // nothing is fired.
    if (!action || m_World.PreviousHit(aim) != target) return 0;
    m_World.ForcePause(actor, 2, true);
    // The point is kept in the event because the launch may come in a later call, after the
    // animation, when the local array is gone.
    for (int i = 0; i < 3; ++i) m_Aim[i] = aim[i];
    m_World.OrienteEntiteVersEntite(actor, target, true, true);
    if (m_bSubTitleFirst) ShowLine();
    SoundNow(actor);
    // The shot's animation state is matched widely (any state of the player whose name the
    // watched one begins with, case ignored), except for the armed shot's own state.
    if (!m_AnimState.IsEmpty() && Defined(m_nCode) &&
        m_Callbacks.Register(-1, m_AnimState, static_cast<int32_t>(Id()), CStateCallbacks::kObjMan,
                             m_nCode != kArmed)) {
      m_World.SendEvent(U32(m_nCode), -1);
      m_nStatus = kAnimating;
    } else {
      if (!m_AnimState.IsEmpty() && Defined(m_nCode)) WarnRefusedState("CEvtTir", m_AnimState);
      m_nStatus = kActed;
    }
    if (HasAccessory() && m_LinkState.IsEmpty() && m_nCode == kArmed)
      m_World.AttachMain(actor, m_nAccessory, true);
    EffectNow(actor, actor);
  }
  result = KeepWhileActive();

  // The release is reached in the starting call when no animation was sent, otherwise in the first
  // step after SharedCallback has set kActed.
  if (m_nStatus == kActed) {
    if (!m_bSubTitleFirst) ShowLine();
    if (HasAccessory()) {
      m_World.DetachMain(actor, m_nCode == kArmed);
      auto* shot = new CShotCallback(static_cast<int32_t>(Id()) + kShotNode, this);
      if (m_nAccessory == m_nFirstProjectile) m_World.ClearStuckProjectiles(target);
      // m_pShot is set only after a successful launch; on failure the node still belongs to this
      // event, which deletes it.
      if (m_World.AddProjectile(actor, m_nAccessory, target, kSpeed, m_Aim, shot)) {
        m_pShot = shot;
        m_nStatus = kInFlight;
      } else {
        // Nothing flies: nothing will report, so the shot missed.
        delete shot;
        m_nStatus = kMissed;
      }
    } else {
      // Without a projectile nothing would ever report: the shot is a miss at once.
      m_nStatus = kMissed;
    }
    if (m_EffectEnd.IsEmpty()) StopEffect();
    PostNotices(actor);
    m_World.SetPauseLevel(actor, 0);
  }

  // A shot that launched nothing ends in the same call; one in flight ends in the first step after
  // its report.
  if (m_nStatus == kMissed || m_nStatus == kHit) {
    const bool hit = m_nStatus == kHit;
    // Posted before m_nAccessory moves on, so the message names the projectile that was shot.
    PostMsg(m_Messages, CAEngineMsg::kConfHit, U32(m_nAccessory), U32(target), hit ? 1 : 0);
    if (m_bRepeat) {
      m_nStatus = kStatusIdle;
    } else {
      PostMsg(m_Messages, CAEngineMsg::kRemoveItem, U32(m_nItem), U32(m_nInventory));
      m_nStatus = kStatusDone;
      result |= 2;
    }
    if (hit) {
      // Only a hit moves on to the next entity. If the first is 500 and the list holds 500 to 502,
      // successive hits select 501, 502, then 500 again because 503 is not found; after a miss the
      // same entity is shot again.
      const int32_t next = m_nAccessory + 1;
      m_nAccessory = m_World.InFirstList(next) ? next : m_nFirstProjectile;
      ++m_nCount;
    }
    if (m_nCode != kArmed) m_World.AttachMain(-1, kHandEntity, false);
  }
  return result;
}

// --- Give ------------------------------------------------------------------------------------

CEvtGive::CEvtGive(IAdvWorld& world, const CEventDesc& desc, int32_t item, int32_t inventory,
                   int32_t code)
    : CEvent(world, desc), m_nItem(item), m_nInventory(inventory), m_nCode(code) {
  m_nKind = 2;
}

int32_t CEvtGive::Run(CLinker*, CDialScript*, float, bool, bool, int32_t*, bool) {
  if (m_bDisableRequest) {
    m_bFlag = 0;
    m_bDisableRequest = 0;
    return 0;
  }
  if (m_bResetRequest) {
    m_nStatus = kStatusIdle;
    m_bResetRequest = 0;
  }
  return 0;
}

// Only status 5 moves on; in another status the call changes nothing and still answers true.
bool CEvtGive::Callback(int32_t) {
  if (m_nStatus == 5) m_nStatus = 6;
  return true;
}

// --- Factories -------------------------------------------------------------------------------

namespace {

// The string pointers in the result belong to entry, so the result must not outlive it. Only the
// first item pair is used; without one, item and inventory stay undefined.
CActionDesc ActionOf(const CEvtDesc& entry) {
  CActionDesc a;
  const auto pairs = CSrvEvt::ItemPairs(entry);
  if (!pairs.empty()) {
    a.item = pairs[0].first;
    a.inventory = pairs[0].second;
  }
  a.code = static_cast<int32_t>(entry.anim1);
  a.animState = entry.anim2.c_str();
  a.accessory = static_cast<int32_t>(entry.entite);
  a.linkState = entry.sync[0].c_str();
  a.unlinkState = entry.sync[1].c_str();
  a.effectOnAccessory = entry.fxAccess;
  a.effectBegin = entry.fxSync[0].c_str();
  a.effectEnd = entry.fxSync[1].c_str();
  a.soundState = entry.sound3.c_str();
  a.subTitleFirst = entry.pre;
  return a;
}

}  // namespace

bool CSrvEvt::CreateEvtUse(int32_t scope, const CEvtDesc& entry) {
  return RegisterEntry(new CEvtUse(m_World, BaseDesc(scope, entry), ActionOf(entry)), entry);
}

bool CSrvEvt::CreateEvtTir(int32_t scope, const CEvtDesc& entry) {
  return RegisterEntry(
      new CEvtTir(m_World, BaseDesc(scope, entry), ActionOf(entry), entry.animTir.c_str()), entry);
}

bool CSrvEvt::CreateEvtGive(int32_t scope, const CEvtDesc& entry) {
  const auto pairs = ItemPairs(entry);
  const int32_t item = pairs.empty() ? static_cast<int32_t>(kUndefined) : pairs[0].first;
  const int32_t inventory = pairs.empty() ? static_cast<int32_t>(kUndefined) : pairs[0].second;
  return RegisterEntry(new CEvtGive(m_World, BaseDesc(scope, entry), item, inventory, entry.height),
                       entry);
}
