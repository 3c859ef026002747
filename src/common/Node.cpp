/*
 * Links objects into a doubly linked list through pointers held in the objects themselves, and
 * copies, finds and orders them by their keys. Insert, Remove and Splice update head, tail and
 * count together, while the searches walk the links from the head or from an earlier hit. Ordering
 * is up to the caller: FindInsertPos gives the place that Insert then uses, and SetPriority does
 * both after unlinking the node. A node must be unlinked before it is inserted, and must be in the
 * list it is removed from.
 */
#include "common/Node.h"

#include <cctype>
#include <cstring>

#include "common/Log.h"

namespace {

char* CopyNodeName(const char* name) {
  if (!name) return nullptr;
  size_t n = std::strlen(name) + 1;
  char* copy = new char[n];
  std::memcpy(copy, name, n);
  return copy;
}

// Compares the first n bytes (n = SIZE_MAX: whole texts), without regard to case when asked.
bool NamesMatch(const char* a, const char* b, size_t n, bool ignoreCase) {
  // Whole-text mode needs no real length: equal zeros end the loop, and with "ab" against "abc"
  // the zero differs from 'c' and ends it too.
  for (size_t i = 0; i < n; ++i) {
    // tolower is only defined for unsigned char values and EOF, so a negative char must be
    // converted first.
    unsigned char ca = static_cast<unsigned char>(a[i]);
    unsigned char cb = static_cast<unsigned char>(b[i]);
    if (ignoreCase) {
      ca = static_cast<unsigned char>(std::tolower(ca));
      cb = static_cast<unsigned char>(std::tolower(cb));
    }
    if (ca != cb) return false;
    if (ca == 0) return true;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CNode

CNode::CNode(const char* name, int32_t id, int32_t priority)
    : m_pName(CopyNodeName(name)), m_nId(id), m_nPriority(priority) {}

CNode::CNode(int32_t id, int32_t priority) : m_nId(id), m_nPriority(priority) {}

// The node does not unlink itself, so a linked node must go through Remove before it is deleted
// singly.
CNode::~CNode() { delete[] m_pName; }

void CNode::SetName(const char* name) {
  char* copy = CopyNodeName(name);  // before releasing: name may be our own
  delete[] m_pName;
  m_pName = copy;
}

// The links stay untouched and nothing is re-sorted: on a node already in an ordered list, a new
// priority would leave it out of place.
void CNode::CopyKeysFrom(const CNode& other) {
  SetName(other.m_pName);
  m_nId = other.m_nId;
  m_nPriority = other.m_nPriority;
  m_bFlag = other.m_bFlag;
}

// A subclass that does not override this is cloned as a plain CNode and loses its own fields.
CNode* CNode::Clone() const {
  CNode* copy = new CNode(m_pName, m_nId, m_nPriority);
  copy->m_bFlag = m_bFlag;
  return copy;
}

CDataNode* CDataNode::Clone() const {
  CDataNode* copy = new CDataNode(m_pName, m_nId, m_nPriority);
  copy->m_bFlag = m_bFlag;
  copy->m_nData = m_nData;
  return copy;
}

CListNode* CListNode::Clone() const {
  CListNode* copy = new CListNode(m_pName, m_nId, m_nPriority);
  copy->m_bFlag = m_bFlag;
  // Clone is virtual, so each child keeps the type its class clones to, and nested lists are
  // copied to their full depth.
  for (CNode* child = m_List.m_pHead; child; child = child->m_pNext)
    copy->m_List.Insert(child->Clone());
  return copy;
}

// ---------------------------------------------------------------------------------------------
// CNodeList

CNodeList::~CNodeList() {
  // Not through the virtual call: a derived list is already gone by now.
  CNodeList::DeleteAll();
}

void CNodeList::DeleteAll() {
  CNode* node = m_pHead;
  while (node) {
    // The link must be read before the delete, which destroys it.
    CNode* next = node->m_pNext;
    delete node;
    node = next;
  }
  m_pHead = m_pTail = nullptr;
  m_nCount = 0;
}

int32_t CNodeList::Insert(CNode* node, CNode* before) {
  VX_ASSERT(node != nullptr);
  if (!before) {
    node->m_pPrev = m_pTail;
    node->m_pNext = nullptr;
    if (m_pTail)
      m_pTail->m_pNext = node;
    else
      m_pHead = node;
    m_pTail = node;
    // The old count is the index of the new tail: with three nodes already linked, 3 is returned.
    return m_nCount++;
  }
  node->m_pNext = before;
  node->m_pPrev = before->m_pPrev;
  if (before->m_pPrev)
    before->m_pPrev->m_pNext = node;
  else
    m_pHead = node;
  before->m_pPrev = node;
  ++m_nCount;
  // Unlike the tail case, the index has to be counted from the head, so the cost grows with the
  // position.
  int32_t index = 0;
  for (CNode* n = m_pHead; n != node; n = n->m_pNext) ++index;
  return index;
}

void CNodeList::Remove(CNode* node) {
  VX_ASSERT(node != nullptr);
  if (node->m_pPrev)
    node->m_pPrev->m_pNext = node->m_pNext;
  else
    m_pHead = node->m_pNext;
  if (node->m_pNext)
    node->m_pNext->m_pPrev = node->m_pPrev;
  else
    m_pTail = node->m_pPrev;
  node->m_pPrev = node->m_pNext = nullptr;
  if (--m_nCount == 0) m_pHead = m_pTail = nullptr;
}

void CNodeList::Splice(CNodeList* other, CNode* before) {
  VX_ASSERT(other != nullptr);
  if (other == this || !other->m_pHead) return;
  CNode* first = other->m_pHead;
  CNode* last = other->m_pTail;
  if (!before) {
    first->m_pPrev = m_pTail;
    if (m_pTail)
      m_pTail->m_pNext = first;
    else
      m_pHead = first;
    m_pTail = last;
  } else {
    first->m_pPrev = before->m_pPrev;
    if (before->m_pPrev)
      before->m_pPrev->m_pNext = first;
    else
      m_pHead = first;
    last->m_pNext = before;
    before->m_pPrev = last;
  }
  m_nCount += other->m_nCount;
  // Emptying the source stops its destructor from deleting nodes that now belong to this list.
  other->m_pHead = other->m_pTail = nullptr;
  other->m_nCount = 0;
}

CNode* CNodeList::FindByName(const char* name, CNode* after, bool ignoreCase, bool exact) const {
  VX_ASSERT(name != nullptr);
  size_t length = std::strlen(name);
  for (CNode* n = after ? after->m_pNext : m_pHead; n; n = n->m_pNext) {
    if (!n->m_pName) continue;
    // Nodes without a name never match. In prefix mode "ab" finds "abc", and an empty name finds
    // the next named node.
    if (exact) {
      if (NamesMatch(n->m_pName, name, SIZE_MAX, ignoreCase)) return n;
    } else if (std::strlen(n->m_pName) >= length &&
               NamesMatch(n->m_pName, name, length, ignoreCase)) {
      return n;
    }
  }
  return nullptr;
}

CNode* CNodeList::FindByNameAndId(const char* name, int32_t id, CNode* after, bool ignoreCase,
                                  bool exact) const {
  CNode* n = after;
  while ((n = FindByName(name, n, ignoreCase, exact)) != nullptr)
    if (n->m_nId == id) return n;
  return nullptr;
}

CNode* CNodeList::FindById(int32_t id, CNode* after) const {
  for (CNode* n = after ? after->m_pNext : m_pHead; n; n = n->m_pNext)
    if (n->m_nId == id) return n;
  return nullptr;
}

CNode* CNodeList::FindByShortKey(uint16_t key, CNode* after) const {
  // The high half is ignored: priority 0x00020005 matches key 5.
  for (CNode* n = after ? after->m_pNext : m_pHead; n; n = n->m_pNext)
    if (static_cast<uint16_t>(n->m_nPriority & 0xFFFF) == key) return n;
  return nullptr;
}

CNode* CNodeList::FindInsertPos(int32_t priority, CNode* after) const {
  // With priorities 9, 5, 5, 2, a new 5 gets the node of priority 2, and a new 1 gets null, which
  // Insert takes as the tail.
  for (CNode* n = after ? after->m_pNext : m_pHead; n; n = n->m_pNext)
    if (n->m_nPriority < priority) return n;
  return nullptr;
}

int32_t CNodeList::SetPriority(CNode* node, int32_t priority) {
  VX_ASSERT(node != nullptr);
  int32_t old = node->m_nPriority;
  // An unchanged priority keeps the node's place among its equals; a changed one puts it behind
  // them. Remove comes first so that the search cannot return the node itself.
  if (old != priority) {
    Remove(node);
    node->m_nPriority = priority;
    Insert(node, FindInsertPos(priority));
  }
  return old;
}

CNode* CNodeList::GetAt(int32_t index) const {
  if (index < 0) return nullptr;
  CNode* n = m_pHead;
  for (int32_t i = 0; n && i < index; ++i) n = n->m_pNext;
  return n;
}
