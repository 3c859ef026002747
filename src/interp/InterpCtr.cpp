// CInterp: running sequences, the ends of cinematics and puzzles, and confrontations.
#include "common/Log.h"
#include "interp/Interp.h"
#include "interp/ProgNode.h"
#include "interp/WaitNode.h"

// ---- Sequences ----

void CInterp::BeginCtr() {
  VX_ASSERT(m_nCtrId != U);
  Trace("INFO: CInterp::BeginCtr(%u)\n", m_nCtrId);
  auto* ctr =
      static_cast<CCtrNode*>(m_Scope[2].m_Sequences.FindById(static_cast<int32_t>(m_nCtrId)));
  if (!ctr) {
    // No such sequence: the loop goes on after the RUN at the next step instead of starting
    // over and asking for it again every frame.
    if (m_CtrWarned.insert(m_nCtrId).second)
      Trace(
          "** WARNING: CInterp::BeginCtr(%u) : s\xE9quence non d\xE9"
          "clar\xE9"
          "e...\n",
          m_nCtrId);
    m_nCtrId = U;
    return;
  }
  if (ctr->m_TimeLines.m_nCount == 0) {
    Trace(
        "** WARNING: CInterp::BeginCtr() : aucune time-line d\xE9"
        "finie...\n");
    m_pSuspended = nullptr;
    m_nCtrId = U;
    return;
  }
  FreeTimeLines();
  m_nTimeLines = ctr->m_TimeLines.m_nCount;
  m_pTimeLines = new CProgNode*[static_cast<size_t>(m_nTimeLines)];
  int32_t i = 0;
  for (CNode* t = ctr->m_TimeLines.m_pHead; t; t = t->m_pNext, ++i)
    m_pTimeLines[i] = static_cast<CProgNode*>(static_cast<CListNode*>(t)->m_List.m_pHead);
  CallCtrCallbacks(m_BeginCtrCallbacks, m_nCtrId);
}

bool CInterp::StepCtr() {
  const double stepTime = GetStepTime();
  bool finished = true;
  for (int32_t i = 0; i < m_nTimeLines; ++i) {
    CProgNode* node = m_pTimeLines[i];
    if (!node) continue;
    finished = false;
    while (node) {
      // A condition only tests here: its body never runs in a time-line.
      if (node->GetKind() == CProgNode::kWait) {
        if (!static_cast<CWaitNode*>(node)->Wait(*this, stepTime)) break;
      } else {
        node->Exec(*this);
      }
      node = static_cast<CProgNode*>(node->m_pNext);
    }
    m_pTimeLines[i] = node;
  }
  return finished;
}

int32_t CInterp::EndCtr() {
  VX_ASSERT(m_pSuspended);
  Trace("INFO: CInterp::EndCtr(%u)\n", m_nCtrId);
  CallCtrCallbacks(m_EndCtrCallbacks, m_nCtrId);
  m_nCtrId = U;
  FreeTimeLines();
  return ResumeAfterAction();
}

int32_t CInterp::ResumeAfterAction() {
  const int32_t result = Resume();
  if (result != kRunCtr) return result;
  // Left to the next step, the loop would be resumed past the RUN without its sequence.
  BeginCtr();
  return kDone;
}

void CInterp::FreeTimeLines() {
  delete[] m_pTimeLines;
  m_pTimeLines = nullptr;
  m_nTimeLines = 0;
}

// ---- Cinematics and puzzles ----

int32_t CInterp::EndCPC() {
  VX_ASSERT(m_pSuspended);
  Trace("INFO: CInterp::EndCPC()\n");
  m_sCpc = "";
  return ResumeAfterAction();
}

bool CInterp::GetPuzzle(uint32_t& id) const {
  if (m_nPuzzleId == U) return false;
  id = m_nPuzzleId;
  return true;
}

// Only a pending puzzle ends. A puzzle a save put back may end before the loop reached a
// statement (every test of the loop false): nothing is resumed then, and the loop runs from its
// beginning at the next step.
int32_t CInterp::EndPuzzle(bool solved) {
  VX_ASSERT(m_nPuzzleId != U);
  Trace("INFO: CInterp::EndPuzzle()\n");
  m_nPuzzleStatus = solved ? kPuzzleSolved : kPuzzleFailed;
  m_nPuzzleId = U;
  return ResumeAfterAction();
}

int32_t CInterp::EndPuzzle() {
  VX_ASSERT(m_nPuzzleId != U);
  Trace("INFO: CInterp::EndPuzzle()\n");
  m_nPuzzleStatus = kPuzzleLeft;
  m_nPuzzleId = U;
  return ResumeAfterAction();
}

// ---- Confrontations ----

void CInterp::ActivateConf(uint32_t id) {
  Trace("INFO: CInterp::ActivateConf ( %u )\n", id);
  auto* conf =
      static_cast<IConfrontation*>(m_Scope[2].m_Confrontations.FindById(static_cast<int32_t>(id)));
  // A second ACTIVATE would list it twice in the engine and count it twice.
  if (!conf || conf->IsActive()) return;
  ++m_nActiveConfs;
  conf->Activate(true);
  if (m_pAdv->ActiveConfCount() == 0) m_pAdv->SetConfStarted(true);
  m_pAdv->SetConfKind(conf->GetKind());
  m_pAdv->AddActiveConf(conf);
}

void CInterp::EndConf(uint32_t id) {
  Trace("INFO: CInterp::EndConf ( %u )\n", id);
  auto* conf =
      static_cast<IConfrontation*>(m_Scope[2].m_Confrontations.FindById(static_cast<int32_t>(id)));
  if (!conf || !conf->IsActive()) return;
  --m_nActiveConfs;
  conf->Activate(false);
  Trace("****** CAEngine : RemoveConf *****\n");
  m_pAdv->RemoveActiveConf(conf);
  m_pAdv->SetConfKind(0);
  if (m_pAdv->ActiveConfCount() == 0) {
    m_pAdv->SetConfStarted(false);
    m_pAdv->SetConfRunning(false);
    m_pAdv->SetConfEnded(true);
  }
}

void CInterp::RunConfs() {
  for (CNode* node = m_Scope[2].m_Confrontations.m_pHead; node; node = node->m_pNext) {
    auto* conf = static_cast<IConfrontation*>(node);
    if (conf->IsActive() && !conf->Run()) EndConf(static_cast<uint32_t>(conf->m_nId));
  }
}

bool CInterp::ConfDone(uint32_t id) {
  auto* conf =
      static_cast<IConfrontation*>(m_Scope[2].m_Confrontations.FindById(static_cast<int32_t>(id)));
  if (!conf) {
    Trace(
        "** WARNING: \xE9"
        "chec CInterp::ConfDone (%u) : confrontation inexistante...\n",
        id);
    return false;
  }
  return conf->IsFinished();
}

void CInterp::EndActiveConfs() {
  if (!m_pAdv) return;
  for (CNode* node = m_Scope[2].m_Confrontations.m_pHead; node; node = node->m_pNext) {
    auto* conf = static_cast<IConfrontation*>(node);
    if (conf->IsActive()) EndConf(static_cast<uint32_t>(conf->m_nId));
  }
}
