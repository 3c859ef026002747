/*
 * Builds, fills and deep-copies the nodes of the parse tree. An operand keeps its whole value in
 * the node keys, so copying the keys copies it. Statements copy in layers: a Clone creates the
 * exact class, then CopyInstrFrom or CopyCondFrom fills the fields shared with its base. CloneList
 * ties these together by calling the virtual Clone of each node, which recurses into statement
 * bodies.
 */
#include "interp/ScenTree.h"

#include <cstring>

#include "common/Log.h"
#include "common/Strn.h"

CScenDecl* CScenDecl::Clone() const { return new CScenDecl(m_pName, m_nId, m_nPriority); }

CScenOperand* CScenOperand::Clone() const {
  auto* copy = new CScenOperand();
  copy->CopyKeysFrom(*this);
  return copy;
}

std::unique_ptr<CScenOperand> CScenOperand::FromNumber(int32_t number) {
  auto op = std::make_unique<CScenOperand>();
  op->SetNumber(number);
  return op;
}

std::unique_ptr<CScenOperand> CScenOperand::FromText(const char* text, int32_t length) {
  auto op = std::make_unique<CScenOperand>();
  op->SetText(text, length);
  return op;
}

void CScenOperand::SetNumber(int32_t number) {
  // Drops any earlier text, so that GetText gives null for a number.
  SetName(nullptr);
  m_nId = number;
  m_nPriority = kNumber;
}

void CScenOperand::SetText(const char* text, int32_t length) {
  if (length < 0) length = static_cast<int32_t>(std::strlen(text));
  m_nId = 0;
  // Three characters is the least that leaves text between the quotes. "ab" with its quotes has
  // length 4 and is stored as the 2 characters from text + 1; a bare pair of quotes has length 2
  // and stays a kName, quotes included.
  if (length >= 3 && text[0] == '"' && text[length - 1] == '"') {
    SetName(CStrn(text + 1, length - 2));
    m_nPriority = kText;
  } else {
    SetName(CStrn(text, length));
    m_nPriority = kName;
  }
}

ScenOp CloneOp(const ScenOp& op) { return ScenOp(op ? op->Clone() : nullptr); }

CScenArgList::CScenArgList(int32_t count)
    : m_nCount(count), m_pArgs(std::make_unique<CScenOperand[]>(count > 0 ? count : 0)) {
  VX_ASSERT(count > 0);
}

CScenArgList* CScenArgList::Clone() const {
  auto* copy = new CScenArgList(m_nCount);
  copy->CopyKeysFrom(*this);
  for (int32_t i = 0; i < m_nCount; ++i) {
    // The operands are elements of one array, not separate nodes, so they are assigned in place
    // instead of cloned.
    copy->m_pArgs[i].Assign(m_pArgs[i]);
  }
  return copy;
}

CScenOperand& CScenArgList::GetArg(int32_t index) const {
  VX_ASSERT(index >= 0 && index < m_nCount);
  return m_pArgs[index];
}

CScenInstr::CScenInstr(int32_t kind, int32_t subKind, int32_t line)
    : CNode(kind, subKind), m_nLine(line) {}

void CScenInstr::CopyInstrFrom(const CScenInstr& other) {
  CopyKeysFrom(other);
  m_pOp1 = CloneOp(other.m_pOp1);
  m_pOp2 = CloneOp(other.m_pOp2);
  m_nLine = other.m_nLine;
}

CScenInstr* CScenInstr::Clone() const {
  auto* copy = new CScenInstr(m_nId, m_nPriority, m_nLine);
  copy->CopyInstrFrom(*this);
  return copy;
}

CScenSyncState* CScenSyncState::Clone() const {
  auto* copy = new CScenSyncState(m_nLine);
  copy->CopyInstrFrom(*this);
  copy->m_bBegin = m_bBegin;
  return copy;
}

void CScenCond::CopyCondFrom(const CScenCond& other) {
  CopyInstrFrom(other);
  CloneList(other.m_Body, m_Body);
  // Clones the rest of the chain by recursion, one level per comparison, so copying the head
  // copies them all.
  if (other.m_pNext) m_pNext.reset(other.m_pNext->Clone());
  m_bAnd = other.m_bAnd;
  m_bNot = other.m_bNot;
  m_nHandler = other.m_nHandler;
}

CScenCond* CScenCond::Clone() const {
  auto* copy = new CScenCond(m_nPriority, m_nLine, m_nHandler);
  copy->CopyCondFrom(*this);
  return copy;
}

// Each handler class needs its own Clone, or a copy would become a plain CScenCond and lose the
// type that tells handlers apart. The handler code is set by the class constructor.
#define WENDRIK_SCEN_HANDLER_CLONE(Class)         \
  Class* Class::Clone() const {                   \
    auto* copy = new Class(m_nPriority, m_nLine); \
    copy->CopyCondFrom(*this);                    \
    return copy;                                  \
  }
WENDRIK_SCEN_HANDLER_CLONE(CScenOnEvent)
WENDRIK_SCEN_HANDLER_CLONE(CScenOnDialog)
WENDRIK_SCEN_HANDLER_CLONE(CScenOnFight)
WENDRIK_SCEN_HANDLER_CLONE(CScenOnConf)
WENDRIK_SCEN_HANDLER_CLONE(CScenOnPuzzle)
WENDRIK_SCEN_HANDLER_CLONE(CScenOnExit)
#undef WENDRIK_SCEN_HANDLER_CLONE

void CloneList(const CNodeList& from, CNodeList& to) {
  // Through a CNode pointer, m_pNext is the list link, not the comparison chain that CScenCond
  // declares under the same name.
  for (CNode* node = from.m_pHead; node; node = node->m_pNext) to.Insert(node->Clone());
}
