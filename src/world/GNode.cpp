/*
 * Carries node state from one scene node to another and derives ids from names. A clone passes
 * name, id, priority and module through the constructor, then takes the remaining state from
 * CopyNodeFrom; a derived class with fields of its own needs its own Clone, or they are lost.
 */
#include "world/GNode.h"

#include <climits>
#include <cstdlib>

CGNode::CGNode(const char* name, int32_t id, int32_t priority, int32_t module)
    : CDataNode(name, id, priority), m_nMod(module) {}

void CGNode::CopyNodeFrom(const CGNode& other) {
  m_bFlag = other.m_bFlag;
  m_nData = other.m_nData;
  m_bActive = other.m_bActive;
  m_nMod = other.m_nMod;
}

CGNode* CGNode::Clone() const {
  CGNode* copy = new CGNode(m_pName, m_nId, m_nPriority, m_nMod);
  copy->CopyNodeFrom(*this);
  return copy;
}

CGFrameNode::CGFrameNode(const char* name, int32_t id, int32_t priority, int32_t module)
    : CGNode(name, id, priority, module) {}

CGFrameNode::CGFrameNode(const char* name, int32_t id, int32_t priority, int32_t module,
                         const CFrame& frame)
    : CGNode(name, id, priority, module), m_Frame(frame) {}

CGFrameNode* CGFrameNode::Clone() const {
  CGFrameNode* copy = new CGFrameNode(m_pName, m_nId, m_nPriority, m_nMod, m_Frame);
  copy->CopyNodeFrom(*this);
  copy->m_bFrameFlag = m_bFrameFlag;
  return copy;
}

int32_t NodeIdFromName(const char* name) {
  if (name == nullptr || name[0] == '\0') return 0;
  // Base 10 keeps "C07" at 7, and a lone letter leaves an empty string, which gives 0. The first
  // character is skipped whatever it is, so "12" gives 2.
  const long value = std::strtol(name + 1, nullptr, 10);
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return int32_t(value);
}
