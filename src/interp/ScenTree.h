#pragma once
// The parse tree of a narrative script, part one: declarations, operands, argument lists and the
// statement nodes of the programs. Plain data: the interpreter takes the lists over and compiles
// them; nothing here runs. Every pointer field is owned by the node that holds it.
#include <cstdint>
#include <memory>

#include "common/Node.h"

// One declaration of the DECLARE section: name without its prefix, id = index in its list,
// priority = initial value.
class CScenDecl : public CNode {
 public:
  CScenDecl(const char* name, int32_t index, int32_t value) : CNode(name, index, value) {}
  CScenDecl* Clone() const override;

  int32_t GetIndex() const { return m_nId; }
  uint32_t GetValue() const { return static_cast<uint32_t>(m_nPriority); }
};

// One value: name = its text (absent for a number), id = the number, priority = the kind.
class CScenOperand : public CNode {
 public:
  enum Kind : int32_t { kNone = 0, kNumber = 1, kName = 2, kText = 3 };

  CScenOperand() : CNode(0, kNone) {}
  CScenOperand* Clone() const override;

  // A number operand.
  static std::unique_ptr<CScenOperand> FromNumber(int32_t number);
  // A text operand: kind 3 without its quotes when the text has at least three characters and
  // begins and ends with a double quote, otherwise kind 2 holding the text unchanged.
  static std::unique_ptr<CScenOperand> FromText(const char* text, int32_t length = -1);

  void SetNumber(int32_t number);
  void SetText(const char* text, int32_t length = -1);
  void Assign(const CScenOperand& other) { CopyKeysFrom(other); }

  int32_t GetKind() const { return m_nPriority; }
  int32_t GetNumber() const { return m_nId; }
  const char* GetText() const { return m_pName; }  // null for numbers and empty operands
};

using ScenOp = std::unique_ptr<CScenOperand>;
ScenOp CloneOp(const ScenOp& op);

// One parenthesised argument list: a count and an array of that many operands.
class CScenArgList : public CNode {
 public:
  explicit CScenArgList(int32_t count);
  CScenArgList* Clone() const override;

  int32_t GetCount() const { return m_nCount; }
  CScenOperand& GetArg(int32_t index) const;

 private:
  int32_t m_nCount;
  std::unique_ptr<CScenOperand[]> m_pArgs;
};

// One statement: no name; id = the statement kind, priority = the sub-kind, flag = a bool whose
// meaning depends on the kind.
class CScenInstr : public CNode {
 public:
  enum Kind : int32_t {
    kExtCall = 1,  // '#' line, operand 1 = the call text
    kCond = 3,     // IF and the handler statements (CScenCond)
    kAction = 4,   // SET ... PUZZLE, sub-kind = keyword code
    kSyncState = 5,
    kSyncTime = 6,
    kSyncPulse = 7,
    kSyncFx = 8,
    kSyncFight = 9,
    kSyncGoto = 10,
    kSyncOrient = 11,
    kSyncComm = 12,
  };

  CScenInstr(int32_t kind, int32_t subKind, int32_t line);
  CScenInstr* Clone() const override;
  // The statements of a body, for the statements that have one.
  virtual CNodeList* GetBody() { return nullptr; }

  int32_t GetKind() const { return m_nId; }
  int32_t GetSubKind() const { return m_nPriority; }
  bool GetFlag() const { return m_bFlag != 0; }
  void SetFlag(bool flag) { m_bFlag = flag ? 1 : 0; }

  ScenOp m_pOp1;
  ScenOp m_pOp2;
  int32_t m_nLine;

 protected:
  void CopyInstrFrom(const CScenInstr& other);
};

// SYNCSTATE: flag = WIDE given, plus BEGIN.
class CScenSyncState : public CScenInstr {
 public:
  explicit CScenSyncState(int32_t line) : CScenInstr(kSyncState, 0, line) {}
  CScenSyncState* Clone() const override;

  bool m_bBegin = false;
};

// One comparison of an IF chain, or a handler statement. For a comparison the sub-kind is the
// operator code (1..6); the head of a chain owns the body and the next comparison. For a handler,
// flag = PERM given and the sub-kind is 0 (ONDIALOG: the step code 1..14).
class CScenCond : public CScenInstr {
 public:
  enum Handler : int32_t {
    kIf = 0,
    kOnEvent = 1,
    kOnDialog = 2,
    kOnFight = 7,
    kOnConf = 8,
    kOnPuzzle = 9,
    kOnExit = 10,
  };

  CScenCond(int32_t subKind, int32_t line, int32_t handler = kIf)
      : CScenInstr(kCond, subKind, line), m_nHandler(handler) {}
  CScenCond* Clone() const override;
  CNodeList* GetBody() override { return &m_Body; }

  CNodeList m_Body;
  std::unique_ptr<CScenCond> m_pNext;  // next comparison of the chain
  bool m_bAnd = false;                 // connector to the next comparison: '&' (else '|')
  bool m_bNot = false;                 // the line began with NOT: set in every node of the chain
  int32_t m_nHandler;

 protected:
  void CopyCondFrom(const CScenCond& other);
};

// One class per handler keyword, so the interpreter can tell them apart by type as well.
#define WENDRIK_SCEN_HANDLER(Class, Handler)                                    \
  class Class : public CScenCond {                                              \
   public:                                                                      \
    Class(int32_t subKind, int32_t line) : CScenCond(subKind, line, Handler) {} \
    Class* Clone() const override;                                              \
  };
WENDRIK_SCEN_HANDLER(CScenOnEvent, kOnEvent)
WENDRIK_SCEN_HANDLER(CScenOnDialog, kOnDialog)
WENDRIK_SCEN_HANDLER(CScenOnFight, kOnFight)
WENDRIK_SCEN_HANDLER(CScenOnConf, kOnConf)
WENDRIK_SCEN_HANDLER(CScenOnPuzzle, kOnPuzzle)
WENDRIK_SCEN_HANDLER(CScenOnExit, kOnExit)
#undef WENDRIK_SCEN_HANDLER

// A deep copy of every node of a list appended to another.
void CloneList(const CNodeList& from, CNodeList& to);
