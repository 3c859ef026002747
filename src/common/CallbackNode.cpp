/*
 * Copies callback nodes and disposes of them after their call; ReleaseCalledNode takes a node off
 * its list before deleting it, so the list never holds a dead pointer.
 */
#include "common/CallbackNode.h"

CCallbackNode* CCallbackNode::Clone() const {
  auto* copy = new CCallbackNode(m_pName, m_nId, m_nPriority, m_pOwner, m_nKeep);
  copy->m_bFlag = m_bFlag;
  return copy;
}

void CCallbackNode::CopyCallbackFrom(const CCallbackNode& other) {
  CopyKeysFrom(other);
  m_pOwner = other.m_pOwner;
  m_nKeep = other.m_nKeep;
}

bool ReleaseCalledNode(CNodeList& list, CCallbackNode* node) {
  if (!node || node->IsKept()) return false;
  list.Remove(node);
  delete node;
  return true;
}
