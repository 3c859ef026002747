/*
 * Builds and copies the nodes that carry engine messages and unlock records. PostMsg allocates a
 * message, inserts it in the given list and returns the pointer so that the caller can still
 * change it while it is queued. Both Clone methods pass the constructor what it takes, then copy
 * the node's keys.
 */
#include "adventure/AEngineMsg.h"

#include "interp/Engines.h"

CAEngineMsg::CAEngineMsg(int32_t kind, uint32_t value1, uint32_t value2, uint32_t value3)
    : CNode(kind), m_nValue1(value1), m_nValue2(value2), m_nValue3(value3) {}

CAEngineMsg::CAEngineMsg(int32_t kind, uint32_t value1, std::unique_ptr<CNode> payload)
    : CNode(kind), m_nValue1(value1), m_nValue2(0), m_nValue3(0), m_pPayload(std::move(payload)) {}

CAEngineMsg::~CAEngineMsg() = default;

// The copy starts with a null payload, because a unique_ptr record can have only one owner.
CAEngineMsg* CAEngineMsg::Clone() const {
  auto* copy = new CAEngineMsg(m_nId, m_nValue1, m_nValue2, m_nValue3);
  copy->CopyKeysFrom(*this);
  return copy;
}

CAEngineMsg* PostMsg(CNodeList& list, int32_t kind, uint32_t value1, uint32_t value2,
                     uint32_t value3) {
  auto* msg = new CAEngineMsg(kind, value1, value2, value3);
  list.Insert(msg);
  return msg;
}

CBaseJeuRecord::CBaseJeuRecord(uint32_t event, uint32_t subEvent)
    : CNode(static_cast<int32_t>(event), static_cast<int32_t>(subEvent)),
      m_nReserved(interp::kUndefined),
      m_nQuest(interp::kUndefined),
      m_nChapter(interp::kUndefined) {}

CBaseJeuRecord* CBaseJeuRecord::Clone() const {
  auto* copy = new CBaseJeuRecord(static_cast<uint32_t>(m_nId), static_cast<uint32_t>(m_nPriority));
  copy->CopyKeysFrom(*this);
  // Each field the constructor doesn't take is copied by hand, so a field added to the class needs
  // a line here too.
  copy->m_nCharacter = m_nCharacter;
  copy->m_nReserved = m_nReserved;
  copy->m_Frame = m_Frame;
  copy->m_Default = m_Default;
  copy->m_bFlag1 = m_bFlag1;
  copy->m_bFlag2 = m_bFlag2;
  copy->m_nQuest = m_nQuest;
  copy->m_nChapter = m_nChapter;
  copy->m_Text = m_Text;
  copy->m_TextW = m_TextW;
  copy->m_nZero = m_nZero;
  return copy;
}
