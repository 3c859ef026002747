#include "interp/Condition.h"

#include "common/Log.h"
#include "interp/Engines.h"
#include "interp/Interp.h"

// A chain groups from the right: this comparison is joined to the result of all the following
// ones, and every level applies its own NOT.
bool CCondition::Test(CInterp& interp, bool consume) {
  if (m_pNext) {
    const bool rest = m_pNext->Test(interp, consume);
    if (m_bAnd && !rest) return m_bNot;
    if (!m_bAnd && rest) return !m_bNot;
  }
  const uint32_t a = m_pA->GetValue(interp, GetLevel(), m_nLine);
  const uint32_t b = m_pB->GetValue(interp, GetLevel(), m_nLine);
  bool result = false;
  switch (m_nOp) {
    case kEq:
      result = a == b;
      break;
    case kNe:
      result = a != b;
      break;
    case kGt:
      result = a > b;
      break;
    case kLt:
      result = a < b;
      break;
    case kGe:
      result = a >= b;
      break;
    case kLe:
      result = a <= b;
      break;
    default:
      result = false;
      break;
  }
  return m_bNot ? !result : result;
}

bool CTrigger::Counted(bool fires, bool consume, uint32_t factCount) {
  if (!fires || !m_bPerm || !consume) return fires;
  if (m_nCount >= factCount) return false;
  ++m_nCount;
  return true;
}

bool COnEvent::Test(CInterp& interp, bool consume) {
  if (m_bDone) return false;
  const uint32_t id = m_pA->GetValue(interp, GetLevel(), m_nLine);
  IAdvEvent* event = interp.GetAEngine().GetEvent(id);
  if (!event) {
    Trace(
        "** WARNING: \xE9"
        "chec CSrvEvt::EventDone (%u) : \xE9v\xE9nement inexistant...\n",
        id);
    return false;
  }
  const uint32_t count = event->GetCount();
  return Counted(count > 0 && !event->IsBusy(), consume, count);
}

bool COnDial::Test(CInterp& interp, bool consume) {
  if (m_bDone) return false;
  const uint32_t dialog = m_pA->GetValue(interp, GetLevel(), m_nLine);
  const uint32_t sub = m_pB ? m_pB->GetValue(interp, GetLevel(), m_nLine) : 0;
  uint32_t count = 0;
  const bool found = interp.GetAEngine().DialState(dialog, m_nType, sub, count);
  return Counted(found, consume, count);
}

bool COnConf::Test(CInterp& interp, bool /*consume*/) {
  if (m_bDone) return false;
  return interp.ConfDone(m_pA->GetValue(interp, GetLevel(), m_nLine));
}

bool COnPuzzle::Test(CInterp& interp, bool /*consume*/) {
  if (m_bDone) return false;
  return interp.IsPuzzleStatus(m_pA->GetValue(interp, GetLevel(), m_nLine));
}

bool COnEnter::Test(CInterp& interp, bool /*consume*/) {
  if (m_bDone) return false;
  return interp.GetGEngine().ResetExitToMod(m_pA->GetValue(interp, GetLevel(), m_nLine));
}
