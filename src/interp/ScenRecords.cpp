/*
 * Makes deep copies of the section records. Each Clone follows one path: construct an empty
 * record, copy the node keys with CopyKeysFrom, then duplicate the owned fields, single operands
 * through CloneOp, operand arrays through CopyOps and node lists through CloneList. An unset field
 * stays null in the copy. Fields are named one by one, so a field added to a record reaches its
 * copies only when it is added here too. The result is a raw pointer that the caller must take
 * over.
 */
#include "interp/ScenRecords.h"

namespace {

// N is deduced from both arrays, so two arrays of different sizes do not compile.
template <size_t N>
void CopyOps(ScenOp (&to)[N], const ScenOp (&from)[N]) {
  for (size_t i = 0; i < N; ++i) to[i] = CloneOp(from[i]);
}

}  // namespace

// Overwrites all four fields: a null field in the source also clears the one held here.
void CScenTrigger::CopyFrom(const CScenTrigger& other) {
  m_pTrigger = CloneOp(other.m_pTrigger);
  m_pDist = CloneOp(other.m_pDist);
  m_pEntite = CloneOp(other.m_pEntite);
  m_pOrient = CloneOp(other.m_pOrient);
}

CScenEvent* CScenEvent::Clone() const {
  // The kind is a member of the record and not a node key, so it has to go through the
  // constructor.
  auto* c = new CScenEvent(m_nKind);
  c->CopyKeysFrom(*this);
  c->m_pId = CloneOp(m_pId);
  c->m_pArea = CloneOp(m_pArea);
  c->m_pCamera = CloneOp(m_pCamera);
  c->m_pAction = CloneOp(m_pAction);
  c->m_pStatus = CloneOp(m_pStatus);
  c->m_pComment = CloneOp(m_pComment);
  CopyOps(c->m_pSound, m_pSound);
  c->m_pBaseJeu = CloneOp(m_pBaseJeu);
  c->m_pBaseDoc = CloneOp(m_pBaseDoc);
  c->m_pPersist = CloneOp(m_pPersist);
  c->m_pRandom = CloneOp(m_pRandom);
  c->m_pDelay = CloneOp(m_pDelay);
  c->m_pHeight = CloneOp(m_pHeight);
  CopyOps(c->m_pAnim, m_pAnim);
  c->m_pAnimTir = CloneOp(m_pAnimTir);
  c->m_pPause = CloneOp(m_pPause);
  CopyOps(c->m_pSync, m_pSync);
  c->m_pEntite = CloneOp(m_pEntite);
  c->m_pFx = CloneOp(m_pFx);
  c->m_pFxFrame = CloneOp(m_pFxFrame);
  CopyOps(c->m_pFxSync, m_pFxSync);
  CopyOps(c->m_pCurseur, m_pCurseur);
  c->m_pReactif = CloneOp(m_pReactif);
  // CloneList appends; the new record's list is still empty, so it ends up with the copies alone.
  CloneList(m_Items, c->m_Items);
  c->m_Trigger.CopyFrom(m_Trigger);
  c->m_pPerso = CloneOp(m_pPerso);
  c->m_bFxAccess = m_bFxAccess;
  c->m_bCommentPre = m_bCommentPre;
  return c;
}

CScenDialogStep* CScenDialogStep::Clone() const {
  auto* c = new CScenDialogStep(m_nKind);
  c->CopyKeysFrom(*this);
  c->m_pId = CloneOp(m_pId);
  c->m_pAttack = CloneOp(m_pAttack);
  c->m_pFight = CloneOp(m_pFight);
  c->m_pTest = CloneOp(m_pTest);
  CopyOps(c->m_pSound, m_pSound);
  c->m_pBaseDoc = CloneOp(m_pBaseDoc);
  c->m_pBaseJeu = CloneOp(m_pBaseJeu);
  c->m_pBreak = CloneOp(m_pBreak);
  c->m_pStatus = CloneOp(m_pStatus);
  CopyOps(c->m_pAnim, m_pAnim);
  c->m_pAccess = CloneOp(m_pAccess);
  c->m_pHeight = CloneOp(m_pHeight);
  CopyOps(c->m_pSync, m_pSync);
  c->m_pFx = CloneOp(m_pFx);
  c->m_pFxFrame = CloneOp(m_pFxFrame);
  CopyOps(c->m_pFxSync, m_pFxSync);
  CloneList(m_Talk, c->m_Talk);
  CloneList(m_Items, c->m_Items);
  c->m_bFxAccess = m_bFxAccess;
  return c;
}

CScenDialog* CScenDialog::Clone() const {
  auto* c = new CScenDialog();
  c->CopyKeysFrom(*this);
  // Each step is copied by its own Clone, which brings its TALK and ITEM lists along.
  CloneList(m_Steps, c->m_Steps);
  c->m_pId = CloneOp(m_pId);
  c->m_pArea = CloneOp(m_pArea);
  c->m_pCamera = CloneOp(m_pCamera);
  c->m_pStatus = CloneOp(m_pStatus);
  c->m_pEntite = CloneOp(m_pEntite);
  c->m_pAction = CloneOp(m_pAction);
  c->m_Trigger.CopyFrom(m_Trigger);
  c->m_SecTrigger.CopyFrom(m_SecTrigger);
  c->m_pAATarget = CloneOp(m_pAATarget);
  c->m_pAAuto = CloneOp(m_pAAuto);
  CopyOps(c->m_pCurseur, m_pCurseur);
  c->m_pReactif = CloneOp(m_pReactif);
  return c;
}

CScenCtr* CScenCtr::Clone() const {
  auto* c = new CScenCtr();
  c->CopyKeysFrom(*this);
  c->m_pId = CloneOp(m_pId);
  CloneList(m_Progs, c->m_Progs);
  return c;
}

CScenConfTir* CScenConfTir::Clone() const {
  auto* c = new CScenConfTir();
  c->CopyKeysFrom(*this);
  c->m_pId = CloneOp(m_pId);
  CopyOps(c->m_pAnim, m_pAnim);
  c->m_pAccess = CloneOp(m_pAccess);
  c->m_pTrigger = CloneOp(m_pTrigger);
  c->m_pDelay = CloneOp(m_pDelay);
  c->m_pRandom = CloneOp(m_pRandom);
  c->m_pVitesse = CloneOp(m_pVitesse);
  return c;
}

CScenConfCharge* CScenConfCharge::Clone() const {
  auto* c = new CScenConfCharge();
  c->CopyKeysFrom(*this);
  c->m_pId = CloneOp(m_pId);
  CopyOps(c->m_pAnim, m_pAnim);
  c->m_pAccess = CloneOp(m_pAccess);
  c->m_pDist = CloneOp(m_pDist);
  c->m_pTrigger = CloneOp(m_pTrigger);
  return c;
}

CScenConfAttack* CScenConfAttack::Clone() const {
  auto* c = new CScenConfAttack();
  c->CopyKeysFrom(*this);
  c->m_pId = CloneOp(m_pId);
  CopyOps(c->m_pAnim, m_pAnim);
  c->m_pAccess = CloneOp(m_pAccess);
  c->m_pDist = CloneOp(m_pDist);
  return c;
}

CScenConf* CScenConf::Clone() const {
  auto* c = new CScenConf();
  c->CopyKeysFrom(*this);
  c->m_pId = CloneOp(m_pId);
  c->m_pEntite = CloneOp(m_pEntite);
  c->m_pAccess = CloneOp(m_pAccess);
  c->m_pFps = CloneOp(m_pFps);
  c->m_pVie = CloneOp(m_pVie);
  CopyOps(c->m_pTimer, m_pTimer);
  // The three sub-blocks are optional. An absent one is skipped, since Clone cannot be called
  // through null, and stays null in the new record.
  if (m_pTir) c->m_pTir.reset(m_pTir->Clone());
  if (m_pCharge) c->m_pCharge.reset(m_pCharge->Clone());
  if (m_pAttack) c->m_pAttack.reset(m_pAttack->Clone());
  // Only the rows in use are copied: with m_nPicCount at 3, rows 0 to 2 (24 operands) are cloned
  // and rows 3 to 9 stay null. The count must not exceed kMaxPic, as the loop has no other bound.
  for (int32_t i = 0; i < m_nPicCount; ++i) CopyOps(c->m_pPic[i], m_pPic[i]);
  c->m_nPicCount = m_nPicCount;
  // Same rule for the LANCE rows, two operands each, bounded by m_nLanceCount.
  for (int32_t i = 0; i < m_nLanceCount; ++i) CopyOps(c->m_pLance[i], m_pLance[i]);
  c->m_nLanceCount = m_nLanceCount;
  return c;
}
