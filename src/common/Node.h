#pragma once
// The program's intrusive doubly linked list. Objects kept in a collection derive from CNode and
// live in one CNodeList at a time; a node carries its links and the keys lists are searched and
// ordered by (an optional name, an id, a priority, a flag byte). A list owns its nodes: deleting
// the list or calling DeleteAll deletes them, Remove only unlinks.
#include <cstdint>

class CNode {
 public:
  CNode(const char* name, int32_t id = 0, int32_t priority = 0);
  explicit CNode(int32_t id = 0, int32_t priority = 0);
  virtual ~CNode();
  CNode(const CNode&) = delete;
  CNode& operator=(const CNode&) = delete;

  // A new unlinked node of the base class with a copy of the name and the same keys.
  virtual CNode* Clone() const;

  void SetName(const char* name);  // null clears it
  const char* GetName() const { return m_pName; }
  CNode* GetPrev() const { return m_pPrev; }
  CNode* GetNext() const { return m_pNext; }

  CNode* m_pPrev = nullptr;
  CNode* m_pNext = nullptr;
  char* m_pName = nullptr;  // owned copy, or null
  int32_t m_nId;
  int32_t m_nPriority;  // higher first in ordered lists; some lists key on its low 16 bits
  uint8_t m_bFlag = 0;  // owned by the subclass

 protected:
  // Copies name, id, priority and flag of another node into a fresh (unlinked) one.
  void CopyKeysFrom(const CNode& other);
};

class CNodeList {
 public:
  CNodeList() = default;
  virtual ~CNodeList();
  CNodeList(const CNodeList&) = delete;
  CNodeList& operator=(const CNodeList&) = delete;

  virtual void DeleteAll();

  // Links node before `before` (null: at the tail); returns its index from the head.
  int32_t Insert(CNode* node, CNode* before = nullptr);
  void Remove(CNode* node);  // unlinks only
  // Moves every node of other, in order, before `before` (null: after the tail).
  void Splice(CNodeList* other, CNode* before = nullptr);

  // Searches start after `after` (null: at the head) so each hit can be fed back in.
  // exact = false matches names that begin with the given name.
  CNode* FindByName(const char* name, CNode* after = nullptr, bool ignoreCase = false,
                    bool exact = true) const;
  CNode* FindByNameAndId(const char* name, int32_t id, CNode* after = nullptr,
                         bool ignoreCase = false, bool exact = true) const;
  CNode* FindById(int32_t id, CNode* after = nullptr) const;
  CNode* FindByShortKey(uint16_t key, CNode* after = nullptr) const;
  // The first node of strictly lower priority: inserting before it keeps descending order with
  // equal priorities first come, first served.
  CNode* FindInsertPos(int32_t priority, CNode* after = nullptr) const;
  // Moves node to its place for the new priority; returns the old one.
  int32_t SetPriority(CNode* node, int32_t priority);
  CNode* GetAt(int32_t index) const;

  CNode* GetHead() const { return m_pHead; }
  CNode* GetTail() const { return m_pTail; }
  int32_t GetCount() const { return m_nCount; }

  CNode* m_pHead = nullptr;
  CNode* m_pTail = nullptr;
  int32_t m_nCount = 0;
};

// A node with one data word.
class CDataNode : public CNode {
 public:
  CDataNode(const char* name, int32_t id = 0, int32_t priority = 0) : CNode(name, id, priority) {}
  CDataNode* Clone() const override;

  int32_t m_nData = 0;
};

// A node that owns a list of child nodes.
class CListNode : public CNode {
 public:
  CListNode(const char* name, int32_t id = 0, int32_t priority = 0) : CNode(name, id, priority) {}
  CListNode* Clone() const override;  // clones every child, in order

  CNodeList m_List;
};
