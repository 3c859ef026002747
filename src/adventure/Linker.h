#pragma once
// Linkers: the adventure engine's lasting record of a change the story made to an area, applied
// when the area is current and again each time it becomes current. A linker belongs to one area
// and one scope (0 game, 1 quest, 2 chapter); the linkers of an area live in a scope tree, so
// that closing a quest or a chapter deletes exactly what that quest or chapter created.
#include <cstdint>

#include "common/Node.h"

class CLinker : public CNode {
 public:
  // The node's id is the world's id of the thing linked, its priority the scope, its flag the
  // linker's state flag (locked, enabled or active).
  CLinker(int32_t scope, uint32_t id, uint32_t area);
  CLinker* Clone() const override;

  virtual bool IsEnabled() const { return m_bFlag != 0; }
  virtual void Enable(bool on) { m_bFlag = on ? 1 : 0; }
  // Applies the linker to the loaded area.
  virtual bool Update() { return true; }
  // Writes the linker's save block; linkers that are not saved write nothing.
  virtual bool Save() { return true; }

  uint32_t Id() const { return static_cast<uint32_t>(m_nId); }
  int32_t Scope() const { return m_nPriority; }

  uint32_t m_nArea;
};

// One node of an area's scope tree: the root (level 0) holds the game-scope linkers and one
// child per quest; a quest list (level 1) holds that quest's linkers and one child per chapter;
// a chapter list (level 2) holds that chapter's linkers.
class CLinkerList : public CNode {
 public:
  explicit CLinkerList(int32_t level = 0, int32_t id = 0);
  ~CLinkerList() override;
  CLinkerList* Clone() const override;  // the whole subtree with copies of its linkers

  // Deletes the subtree of the quest (root only).
  virtual void CloseQuest(uint32_t quest);
  // Deletes the subtree of that chapter of that quest (root and quest levels).
  virtual void CloseChapter(uint32_t quest, uint32_t chapter);
  // Adds below this level, making the quest or chapter list when it is missing.
  virtual bool AddDeeper(CLinker* linker, uint32_t quest, uint32_t chapter);

  // Adds the linker at the level of its scope: false (nothing kept) when that list already holds
  // the id, or when the scope has no level at or below this one.
  bool Add(CLinker* linker, uint32_t quest, uint32_t chapter);
  // Unlinks (does not delete) the linker from the list of its scope.
  bool Remove(CLinker* linker);
  // Items first, then each child in order.
  CLinker* Find(uint32_t id) const;
  // Only among the items of the lists of that level.
  CLinker* FindAt(int32_t level, uint32_t id) const;
  // Appends copies of this list's linkers and subtrees to target's.
  void CopyTreeInto(CLinkerList& target) const;

  // The walk: this list's items in order, then the walk of each child. The cursors live in the
  // tree, so walks of one tree must not nest, and a caller that changes the tree collects the
  // linkers first. ResetWalk before the first Next.
  void ResetWalk();
  CLinker* Next();

  int32_t Level() const { return m_nLevel; }
  const CNodeList& Items() const { return m_Items; }
  const CNodeList& Children() const { return m_Children; }

 private:
  CLinkerList* FindChild(uint32_t id) const;
  CLinkerList* FindOrMakeChild(uint32_t id);
  void DeleteChild(uint32_t id);

  int32_t m_nLevel;
  CNodeList m_Items;
  CNodeList m_Children;
  CNode* m_pChildCursor = nullptr;  // the child being walked
  CNode* m_pItemCursor = nullptr;   // the next item to hand out
};

// An area's linkers of one family: the node's id is the area.
class CAreaNode : public CNode {
 public:
  explicit CAreaNode(uint32_t area) : CNode(static_cast<int32_t>(area)) {}
  CAreaNode* Clone() const override;

  CLinkerList m_Root;
};

// The area node of a family, or null.
CAreaNode* FindAreaNode(const CNodeList& family, uint32_t area);
// The area node of a family, appended when missing.
CAreaNode* GetOrMakeAreaNode(CNodeList& family, uint32_t area);
// The first linker of that id in any area of a family (areas in list order), or null.
CLinker* FindInFamily(const CNodeList& family, uint32_t id);
// Unlinks a linker from the tree of its area.
void RemoveFromFamily(CNodeList& family, CLinker* linker);
