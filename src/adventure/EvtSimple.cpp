/*
 * Steps three small events that need no animation callbacks: each run polls the zone, the line or
 * the sound and moves m_nStatus between idle, 1 (in progress) and done. Repeatable events return
 * to idle, the others stop at done, and m_nCount goes up once per completion.
 */
#include "adventure/EvtSimple.h"

#include "adventure/AEngineMsg.h"
#include "adventure/SrvEvt.h"
#include "interp/Engines.h"

// --- Comment -------------------------------------------------------------------------------

CEvtComme::CEvtComme(IAdvWorld& world, const CEventDesc& desc, std::vector<Pair> pairs)
    : CEvtSimpleBase(world, desc), m_Pairs(std::move(pairs)) {
  m_nKind = 5;
}

int32_t CEvtComme::Run(CLinker* player, CDialScript* script, float elapsed, bool action,
                       bool browse, int32_t* pair, bool skip) {
  // The step runs in status 0 without a click too: it applies needs action itself.
  m_bAction = action;
  return CEvent::Run(player, script, elapsed, true, browse, pair, skip);
}

// A null pair is read as (-1, -1), that is, nothing selected. With the single pair (12, 0), a
// selection of item 12 from inventory 0 passes and a null pair fails.
bool CEvtComme::ItemRule(const int32_t* pair) const {
  const int32_t item = pair ? pair[0] : -1;
  const int32_t inventory = pair ? pair[1] : -1;
  if (m_Pairs.empty()) return item == -1 && inventory == -1;
  if (m_Pairs.size() == 1) return item == m_Pairs[0].first && inventory == m_Pairs[0].second;
  return true;
}

int32_t CEvtComme::Step(CLinker* player, int32_t* pair) {
  const int32_t actor = ActorId(player);
  if (m_nStatus == kStatusIdle) {
    const int32_t cursor = m_World.CursorEntity();
    // Without a condition the target is -1, so only a cursor of -1 gets past the next test.
    const int32_t target = m_pCondition ? m_pCondition->m_nTarget : -1;
    if (cursor != -1 && cursor != target) return 0;
    if (!m_World.InPause(actor)) return 0;
    if (!ItemRule(pair)) return 0;
    if (!InZone(actor)) return KeepWhileActive();
    m_World.SetCurrentEvent(actor, this);
    // The event is already current by now, even if no click came; only the line, the sound and the
    // status wait for the click.
    if (m_bAction || !m_bNeedsAction) {
      ShowLineAndPlay();
      m_nStatus = 1;
    }
  }
  // If no line is showing after the start above, the comment completes in the run that began it.
  if (m_nStatus == 1 && !m_bSubTitleShowing) {
    PostNotices(actor);
    if (m_bRepeat) {
      m_nStatus = kStatusIdle;
    } else {
      m_nStatus = kStatusDone;
      m_World.SetCurrentEvent(actor, nullptr);
    }
    ++m_nCount;
  }
  return KeepWhileActive();
}

// --- Sound ---------------------------------------------------------------------------------

int32_t CEvtSound::Step(CLinker* player, int32_t*) {
  const int32_t actor = ActorId(player);
  // The end is tested before the start, so a sound begun below is not judged until the next run. A
  // missing sound counts as finished.
  if (m_nStatus == 1 && (!m_pSound || !m_pSound->IsPlaying())) {
    PostNotices(actor);
    m_nStatus = m_bRepeat ? kStatusIdle : kStatusDone;
    ++m_nCount;
  }
  // A repeatable sound that just completed starts again while the actor stays in the zone.
  if (m_nStatus == kStatusIdle && InZone(actor)) {
    ShowLineAndPlay();
    m_nStatus = 1;
  }
  return KeepWhileActive();
}

// --- Save ----------------------------------------------------------------------------------

int32_t CEvtSave::Step(CLinker* player, int32_t*) {
  const int32_t actor = ActorId(player);
  if (m_nStatus == kStatusIdle) {
    if (InZone(actor)) {
      PostMsg(m_Messages, CAEngineMsg::kAutoSave, Id());
      // Status 1 holds a repeatable save until the actor leaves the zone, so one visit asks for
      // one save however many runs it lasts. It is counted on leaving, a single save on entering.
      if (m_bRepeat) {
        m_nStatus = 1;
      } else {
        m_nStatus = kStatusDone;
        ++m_nCount;
      }
    }
  } else if (m_nStatus == 1 && !InZone(actor)) {
    m_nStatus = kStatusIdle;
    ++m_nCount;
  }
  return KeepWhileActive();
}

// --- Factories -----------------------------------------------------------------------------

bool CSrvEvt::CreateEvtComme(int32_t scope, const CEvtDesc& entry) {
  return RegisterEntry(new CEvtComme(m_World, BaseDesc(scope, entry), ItemPairs(entry)), entry);
}

bool CSrvEvt::CreateEvtSound(int32_t scope, const CEvtDesc& entry) {
  return RegisterEntry(new CEvtSound(m_World, BaseDesc(scope, entry)), entry);
}

bool CSrvEvt::CreateEvtSave(int32_t scope, const CEvtDesc& entry) {
  return RegisterEntry(new CEvtSave(m_World, BaseDesc(scope, entry)), entry);
}
