/*
 * Carries out single compiled statements on behalf of the program walk. Arithmetic changes a
 * variable at once, while statements that end a chapter or start a puzzle, sequence or cinematic
 * hand a request to the interpreter and return. The walk looks at the interpreter's state after
 * each statement to learn whether it has to stop.
 */
#include "interp/ProgNode.h"

#include "common/Log.h"
#include "interp/Interp.h"

bool CProgNode::Exec(CInterp& interp) {
  VX_ASSERT_MSG(GetKind() == kExtCall && m_pA, "CProgNode::Exec");
  if (GetKind() == kExtCall && m_pA) m_pA->Exec(interp, GetLevel(), m_nLine);
  return true;
}

bool CInstrNode::Exec(CInterp& interp) {
  const int32_t level = GetLevel();
  switch (m_nOp) {
    case kSet:
    case kAdd:
    case kSub:
    case kMul:
    case kDiv: {
      // Operand A is the target, so its number is taken as a variable index, whereas B is
      // evaluated to a value.
      const uint32_t index = m_pA->GetNumber();
      const uint32_t b = m_pB->GetValue(interp, level, m_nLine);
      // The arithmetic is unsigned and wraps: 3 minus 5 gives 4294967294, and a division treats
      // that as a large positive number.
      uint32_t value = interp.GetVar(index);
      switch (m_nOp) {
        case kSet:
          value = b;
          break;
        case kAdd:
          value += b;
          break;
        case kSub:
          value -= b;
          break;
        case kMul:
          value *= b;
          break;
        default:
          if (b == 0) {
            // No defined quotient: the variable keeps its value.
            if (!m_bDivWarned) {
              m_bDivWarned = true;
              Trace(
                  "** WARNING: %s [ligne %u] : division par z\xE9ro, variable inchang\xE9"
                  "e...\n",
                  interp.GetScriptName(level), static_cast<unsigned>(m_nLine));
            }
            return true;
          }
          value /= b;
          break;
      }
      interp.SetVar(index, value);
      break;
    }
    case kEndC:
      interp.SetEndChapter();
      break;
    case kRun:
      interp.RequestCtr(m_pA->GetValue(interp, level, m_nLine));
      break;
    case kOver:
      interp.SetGameOver(m_pA->GetValue(interp, level, m_nLine));
      break;
    case kCpc:
      interp.LaunchCPC(m_pA->GetText());
      break;
    case kActivate:
      interp.ActivateConf(m_pA->GetValue(interp, level, m_nLine));
      break;
    case kEndConf:
      interp.EndConf(m_pA->GetValue(interp, level, m_nLine));
      break;
    case kPuzzle:
      interp.LaunchPuzzle(m_pA->GetValue(interp, level, m_nLine));
      break;
    default:
      VX_ASSERT_MSG(false, "CInstrNode::Exec");
      break;
  }
  return true;
}
