/*
 * Decides whether script conditions hold: plain IF comparisons, and triggers that ask the engines
 * or the interpreter about a fact. A trigger's Test refuses at once when its done flag is set but
 * never sets that flag itself; AfterBody does so for non-permanent triggers once the body has run.
 * Save writes a trigger's identity and progress as one block, and Restore reads the progress back
 * from the current block.
 */
#include "interp/Condition.h"

#include "common/Log.h"
#include "common/Restore.h"
#include "common/Saver.h"
#include "interp/Engines.h"
#include "interp/Interp.h"

// A chain groups from the right: this comparison is joined to the result of all the following
// ones, and every level applies its own NOT.
bool CCondition::Test(CInterp& interp, bool consume) {
  // The rest is tested first, and this node's operands are read only when it does not settle the
  // result. A & B | C is thus A & (B | C); with NOT set on A, a false rest gives true without
  // reading A.
  if (m_pNext) {
    const bool rest = m_pNext->Test(interp, consume);
    if (m_bAnd && !rest) return m_bNot;
    if (!m_bAnd && rest) return !m_bNot;
  }
  // Both words are unsigned, so 0xFFFFFFFF compares as greater than 1.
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

bool CScriptTrigger::Counted(bool fires, bool consume, uint32_t factCount) {
  // Only a consuming test of a permanent trigger uses the count; other tests return the bare fact.
  // With m_nCount 2 and factCount 3, one call fires and raises the count to 3, then calls give
  // false until the fact reaches 4.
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
  // Starts at 0 so that, if DialState leaves it alone, a consuming test of a permanent trigger
  // cannot fire.
  uint32_t count = 0;
  const bool found = interp.GetAEngine().DialState(dialog, m_nType, sub, count);
  return Counted(found, consume, count);
}

bool COnConf::Test(CInterp& interp, bool /*consume*/) {
  if (m_bDone) return false;
  // No count limits this one: with PERM it holds at each test for as long as ConfDone does.
  return interp.ConfDone(m_pA->GetValue(interp, GetLevel(), m_nLine));
}

bool COnPuzzle::Test(CInterp& interp, bool /*consume*/) {
  if (m_bDone) return false;
  return interp.IsPuzzleStatus(m_pA->GetValue(interp, GetLevel(), m_nLine));
}

bool COnEnter::Test(CInterp& interp, bool /*consume*/) {
  if (m_bDone) return false;
  // This call is made even when consume is false, so a mere query reaches the engine too.
  return interp.GetGEngine().ResetExitToMod(m_pA->GetValue(interp, GetLevel(), m_nLine));
}

// ---- Save archive ----

bool CScriptTrigger::Save(CInterp& interp) {
  CSaver::BeginBlock();
  CSaver::WriteString("Class", SaveName());
  // The id is evaluated at save time, so a variable operand is written with its current value.
  CSaver::WriteUInt("ID   ", m_pA->GetValue(interp, GetLevel(), m_nLine));
  CSaver::WriteBool("Done ", m_bDone);
  if (HasCount()) CSaver::WriteUInt("Count", m_nCount);
  CSaver::EndBlock();
  return true;
}

bool COnDial::Save(CInterp& interp) {
  CSaver::BeginBlock();
  CSaver::WriteString("Class", SaveName());
  CSaver::WriteUInt("ID  ", m_pA->GetValue(interp, GetLevel(), m_nLine));
  CSaver::WriteUInt2("Sub  ", static_cast<uint32_t>(m_nType),
                     m_pB ? m_pB->GetValue(interp, GetLevel(), m_nLine) : 0);
  CSaver::WriteBool("Done", m_bDone);
  CSaver::WriteUInt("Count", m_nCount);
  CSaver::EndBlock();
  return true;
}

namespace {

bool ReadDone(bool& done) {
  ParseValue values[1];
  int32_t count = 0;
  // On failure the caller's flag keeps its old value.
  if (!CRestore::ReadKey("Done", "b", values, count) || count != 1) return false;
  done = values[0].n != 0;
  return true;
}

}  // namespace

bool CScriptTrigger::Restore() {
  if (!ReadDone(m_bDone)) {
    // The dialogue trigger has its own, shorter text.
    if (m_nTrigger == kOnDial)
      Trace(
          "** WARNING: \xE9"
          "chec %s[%d]::Restore()...\n",
          LogName(), m_nLine);
    else
      Trace(
          "** WARNING: \xE9"
          "chec %s[%d]::Restore() : cl\xE9 'Done' inexistante...\n",
          LogName(), m_nLine);
    return false;
  }
  Trace("INFO: restauration %s[%d]::Restore() : done=%s\n", LogName(), m_nLine,
        m_bDone ? "true" : "false");
  if (!HasCount()) return true;
  ParseValue values[1];
  int32_t count = 0;
  if (!CRestore::ReadKey("Count", "u", values, count) || count != 1) {
    Trace(
        "** WARNING: \xE9"
        "chec %s[%d]::Restore() : cl\xE9 'Count' inexistante...\n",
        LogName(), m_nLine);
    // By now m_bDone already holds the restored value; only the count is left unchanged.
    return false;
  }
  m_nCount = values[0].n;
  return true;
}
