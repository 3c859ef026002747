/*
 * Files linkers in a tree of lists: level 0 is the root, its children are quests and theirs are
 * chapters, and a linker sits in a list whose level equals its scope. A family holds one such tree
 * per area, found by the area id. Lookups and removals go down the tree recursively, while
 * ResetWalk and Next visit it step by step through cursors kept in each list.
 */
#include "adventure/Linker.h"

CLinker::CLinker(int32_t scope, uint32_t id, uint32_t area)
    : CNode(static_cast<int32_t>(id), scope), m_nArea(area) {}

CLinker* CLinker::Clone() const {
  // The scope is stored as the node's priority, so it is passed on from there.
  auto* copy = new CLinker(m_nPriority, Id(), m_nArea);
  copy->CopyKeysFrom(*this);
  return copy;
}

// ---------------------------------------------------------------------------------------------
// CLinkerList

CLinkerList::CLinkerList(int32_t level, int32_t id) : CNode(id), m_nLevel(level) {}

// The list owns its linkers and child lists: deleting a quest deletes its chapters and everything
// filed in them.
CLinkerList::~CLinkerList() {
  m_Children.DeleteAll();
  m_Items.DeleteAll();
}

CLinkerList* CLinkerList::Clone() const {
  auto* copy = new CLinkerList(m_nLevel, m_nId);
  copy->CopyKeysFrom(*this);
  CopyTreeInto(*copy);
  return copy;
}

void CLinkerList::CopyTreeInto(CLinkerList& target) const {
  for (CNode* n = m_Items.GetHead(); n; n = n->GetNext()) target.m_Items.Insert(n->Clone());
  for (CNode* n = m_Children.GetHead(); n; n = n->GetNext()) target.m_Children.Insert(n->Clone());
}

CLinkerList* CLinkerList::FindChild(uint32_t id) const {
  return static_cast<CLinkerList*>(m_Children.FindById(static_cast<int32_t>(id)));
}

CLinkerList* CLinkerList::FindOrMakeChild(uint32_t id) {
  CLinkerList* child = FindChild(id);
  if (!child) {
    child = new CLinkerList(m_nLevel + 1, static_cast<int32_t>(id));
    m_Children.Insert(child);
  }
  return child;
}

void CLinkerList::DeleteChild(uint32_t id) {
  if (CLinkerList* child = FindChild(id)) {
    // A walk in progress must not keep a cursor on the deleted child.
    if (m_pChildCursor == child) m_pChildCursor = child->GetNext();
    m_Children.Remove(child);
    delete child;
  }
}

void CLinkerList::CloseQuest(uint32_t quest) {
  if (m_nLevel == 0) DeleteChild(quest);
}

// The root only passes the call to the quest's list, which deletes the chapter; an unknown quest
// or chapter changes nothing.
void CLinkerList::CloseChapter(uint32_t quest, uint32_t chapter) {
  if (m_nLevel == 0) {
    if (CLinkerList* child = FindChild(quest)) child->CloseChapter(quest, chapter);
  } else if (m_nLevel == 1) {
    DeleteChild(chapter);
  }
}

bool CLinkerList::AddDeeper(CLinker* linker, uint32_t quest, uint32_t chapter) {
  if (m_nLevel == 0) return FindOrMakeChild(quest)->Add(linker, quest, chapter);
  if (m_nLevel == 1) return FindOrMakeChild(chapter)->Add(linker, quest, chapter);
  return false;
}

// A linker of scope 2 for quest 4, chapter 7 goes from the root to child 4, then to its child 7,
// both made if absent. On false it was not filed and still belongs to the caller.
bool CLinkerList::Add(CLinker* linker, uint32_t quest, uint32_t chapter) {
  if (m_nLevel != linker->Scope()) return AddDeeper(linker, quest, chapter);
  // Ids must be unique within one list only; another quest or chapter may hold the same id.
  if (m_Items.FindById(linker->m_nId)) return false;
  m_Items.Insert(linker);
  return true;
}

// Searches by pointer, since an id can occur in several lists, and tries each child because the
// linker does not carry its quest or chapter. The linker is taken out, not deleted.
bool CLinkerList::Remove(CLinker* linker) {
  if (m_nLevel == linker->Scope()) {
    for (CNode* n = m_Items.GetHead(); n; n = n->GetNext()) {
      if (n != linker) continue;
      if (m_pItemCursor == n) m_pItemCursor = n->GetNext();
      m_Items.Remove(n);
      return true;
    }
    return false;
  }
  if (m_nLevel > linker->Scope()) return false;
  for (CNode* n = m_Children.GetHead(); n; n = n->GetNext()) {
    if (static_cast<CLinkerList*>(n)->Remove(linker)) return true;
  }
  return false;
}

// An item of this list wins over one with the same id further down.
CLinker* CLinkerList::Find(uint32_t id) const {
  if (CNode* n = m_Items.FindById(static_cast<int32_t>(id))) return static_cast<CLinker*>(n);
  for (CNode* n = m_Children.GetHead(); n; n = n->GetNext()) {
    if (CLinker* found = static_cast<CLinkerList*>(n)->Find(id)) return found;
  }
  return nullptr;
}

CLinker* CLinkerList::FindAt(int32_t level, uint32_t id) const {
  if (m_nLevel == level) return static_cast<CLinker*>(m_Items.FindById(static_cast<int32_t>(id)));
  if (m_nLevel > level) return nullptr;
  for (CNode* n = m_Children.GetHead(); n; n = n->GetNext()) {
    if (CLinker* found = static_cast<CLinkerList*>(n)->FindAt(level, id)) return found;
  }
  return nullptr;
}

void CLinkerList::ResetWalk() {
  m_pItemCursor = m_Items.GetHead();
  m_pChildCursor = m_Children.GetHead();
  // Only the first child is reset here; Next resets each following child when it moves on to it.
  if (m_pChildCursor) static_cast<CLinkerList*>(m_pChildCursor)->ResetWalk();
}

CLinker* CLinkerList::Next() {
  if (CNode* item = m_pItemCursor) {
    // The cursor moves on before the item is returned, so the caller can remove that item without
    // breaking the walk.
    m_pItemCursor = item->GetNext();
    return static_cast<CLinker*>(item);
  }
  while (m_pChildCursor) {
    auto* child = static_cast<CLinkerList*>(m_pChildCursor);
    if (CLinker* found = child->Next()) return found;
    m_pChildCursor = child->GetNext();
    if (m_pChildCursor) static_cast<CLinkerList*>(m_pChildCursor)->ResetWalk();
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Area nodes

CAreaNode* CAreaNode::Clone() const {
  auto* copy = new CAreaNode(static_cast<uint32_t>(m_nId));
  copy->CopyKeysFrom(*this);
  // The tree is copied in depth, so the two area nodes share no linkers.
  m_Root.CopyTreeInto(copy->m_Root);
  return copy;
}

CAreaNode* FindAreaNode(const CNodeList& family, uint32_t area) {
  return static_cast<CAreaNode*>(family.FindById(static_cast<int32_t>(area)));
}

CAreaNode* GetOrMakeAreaNode(CNodeList& family, uint32_t area) {
  CAreaNode* node = FindAreaNode(family, area);
  if (!node) {
    node = new CAreaNode(area);
    family.Insert(node);
  }
  return node;
}

CLinker* FindInFamily(const CNodeList& family, uint32_t id) {
  for (CNode* n = family.GetHead(); n; n = n->GetNext()) {
    if (CLinker* linker = static_cast<CAreaNode*>(n)->m_Root.Find(id)) return linker;
  }
  return nullptr;
}

// The tree is chosen by the linker's own m_nArea, so that must still be the area it was filed
// under.
void RemoveFromFamily(CNodeList& family, CLinker* linker) {
  if (CAreaNode* node = FindAreaNode(family, linker->m_nArea)) node->m_Root.Remove(linker);
}
