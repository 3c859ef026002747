#pragma once
// The parse tree of a narrative script, part two: the records of the EVENTS, CTR and
// confrontation sections. Each parameter is one operand taken from its signature; unset fields
// are null; every field is owned by its record.
#include <cstdint>
#include <memory>

#include "common/Node.h"
#include "interp/ScenTree.h"

// Value parameters given twice keep their last value, and a second trigger or TIR, CHARGE or
// ATTACK block replaces the first one whole; ITEM and TALK lines add up, each argument list being
// one more pair list or exchange list for the interpreter.

// A PRIMTRIG or SECTRIG sub-block, fields in their record order.
struct CScenTrigger {
  ScenOp m_pTrigger;
  ScenOp m_pDist;
  ScenOp m_pEntite;
  ScenOp m_pOrient;

  void CopyFrom(const CScenTrigger& other);
};

// An event entry (GIVE, USE, ACTION, SAVE, EXPLORE, PICK, COMMENT, SOUND, TIR).
class CScenEvent : public CNode {
 public:
  explicit CScenEvent(int32_t kind) : m_nKind(kind) {}
  CScenEvent* Clone() const override;

  int32_t m_nKind;  // the entry keyword's code
  ScenOp m_pId;
  ScenOp m_pArea;
  ScenOp m_pCamera;
  ScenOp m_pAction;
  ScenOp m_pStatus;
  ScenOp m_pComment;
  ScenOp m_pSound[3];
  ScenOp m_pBaseJeu;
  ScenOp m_pBaseDoc;
  ScenOp m_pPersist;
  ScenOp m_pRandom;
  ScenOp m_pDelay;
  ScenOp m_pHeight;
  ScenOp m_pAnim[2];
  ScenOp m_pAnimTir;
  ScenOp m_pPause;
  ScenOp m_pSync[2];
  ScenOp m_pEntite;
  ScenOp m_pFx;
  ScenOp m_pFxFrame;
  ScenOp m_pFxSync[2];
  ScenOp m_pCurseur[2];
  ScenOp m_pReactif;
  CNodeList m_Items;  // CScenArgList nodes of the ITEM lines
  CScenTrigger m_Trigger;
  ScenOp m_pPerso;
  bool m_bFxAccess = false;    // the ACCESS switch of FX
  bool m_bCommentPre = false;  // the PRE switch of COMMENT
};

// A dialogue step (a braced sub-block of a DIALOG entry).
class CScenDialogStep : public CNode {
 public:
  explicit CScenDialogStep(int32_t kind) : m_nKind(kind) {}
  CScenDialogStep* Clone() const override;

  int32_t m_nKind;  // the step keyword's code
  ScenOp m_pId;
  ScenOp m_pAttack;
  ScenOp m_pFight;
  ScenOp m_pTest;
  ScenOp m_pSound[3];
  ScenOp m_pBaseDoc;
  ScenOp m_pBaseJeu;
  ScenOp m_pBreak;
  ScenOp m_pStatus;
  ScenOp m_pAnim[2];
  ScenOp m_pAccess;
  ScenOp m_pHeight;
  ScenOp m_pSync[2];
  ScenOp m_pFx;
  ScenOp m_pFxFrame;
  ScenOp m_pFxSync[2];
  CNodeList m_Talk;   // CScenArgList nodes, one per list written on the TALK lines
  CNodeList m_Items;  // CScenArgList nodes of the ITEM lines
  bool m_bFxAccess = false;
};

// A DIALOG entry.
class CScenDialog : public CNode {
 public:
  CScenDialog() = default;
  CScenDialog* Clone() const override;

  CNodeList m_Steps;  // CScenDialogStep nodes in file order
  ScenOp m_pId;
  ScenOp m_pArea;
  ScenOp m_pCamera;
  ScenOp m_pStatus;
  ScenOp m_pEntite;
  ScenOp m_pAction;
  CScenTrigger m_Trigger;     // PRIMTRIG
  CScenTrigger m_SecTrigger;  // SECTRIG
  ScenOp m_pAATarget;
  ScenOp m_pAAuto;
  ScenOp m_pCurseur[2];
  ScenOp m_pReactif;
};

// A CTR entry: its id and one CListNode per PROG block (id = its position from 0) holding the
// statements of the program.
class CScenCtr : public CNode {
 public:
  CScenCtr() = default;
  CScenCtr* Clone() const override;

  ScenOp m_pId;
  CNodeList m_Progs;
};

// The TIR sub-block of a CONF entry.
class CScenConfTir : public CNode {
 public:
  CScenConfTir* Clone() const override;

  ScenOp m_pId;
  ScenOp m_pAnim[2];
  ScenOp m_pAccess;
  ScenOp m_pTrigger;  // the TRIGGER of its PRIMTRIG
  ScenOp m_pDelay;
  ScenOp m_pRandom;
  ScenOp m_pVitesse;
};

// The CHARGE sub-block of a CONF entry.
class CScenConfCharge : public CNode {
 public:
  CScenConfCharge* Clone() const override;

  ScenOp m_pId;
  ScenOp m_pAnim[2];
  ScenOp m_pAccess;
  ScenOp m_pDist;
  ScenOp m_pTrigger;  // the TRIGGER of its PRIMTRIG
};

// The ATTACK sub-block of a CONF entry.
class CScenConfAttack : public CNode {
 public:
  CScenConfAttack* Clone() const override;

  ScenOp m_pId;
  ScenOp m_pAnim[2];
  ScenOp m_pAccess;
  ScenOp m_pDist;
};

// A CONF entry. The MECA sub-blocks fill the PIC and LANCE tables; rows add up over them.
class CScenConf : public CNode {
 public:
  static constexpr int32_t kMaxPic = 10;
  static constexpr int32_t kPicValues = 8;
  static constexpr int32_t kMaxLance = 10;

  CScenConf() = default;
  CScenConf* Clone() const override;

  ScenOp m_pId;
  ScenOp m_pEntite;
  ScenOp m_pAccess;
  ScenOp m_pFps;
  ScenOp m_pVie;
  ScenOp m_pTimer[2];
  std::unique_ptr<CScenConfTir> m_pTir;
  std::unique_ptr<CScenConfCharge> m_pCharge;
  std::unique_ptr<CScenConfAttack> m_pAttack;
  ScenOp m_pPic[kMaxPic][kPicValues];
  int32_t m_nPicCount = 0;
  ScenOp m_pLance[kMaxLance][2];
  int32_t m_nLanceCount = 0;
};
