#pragma once
// CCallbackNode: the base of every callback kept in a CNodeList and called by its holder (the
// interpreter's quest and sequence boundaries, the entities' state, sync and goto callbacks, the
// effects' callbacks, the adventure engine's shot callbacks). Each holder defines its own call
// form in a subclass; the base keeps what they share: the keys of the node, the owner handed back
// on the call and the keep word (0: the holder deletes the node after its first call).
#include <cstdint>

#include "common/Node.h"

class CCallbackNode : public CNode {
 public:
  CCallbackNode(const char* name, int32_t id, int32_t priority, void* owner, int32_t keep)
      : CNode(name, id, priority), m_pOwner(owner), m_nKeep(keep) {}

  // A copy of the keys, the owner and the keep word; subclasses copy their own fields.
  CCallbackNode* Clone() const override;

  void* GetOwner() const { return m_pOwner; }
  void SetOwner(void* owner) { m_pOwner = owner; }
  int32_t GetKeep() const { return m_nKeep; }
  bool IsKept() const { return m_nKeep != 0; }
  void SetKeep(int32_t keep) { m_nKeep = keep; }

 protected:
  void CopyCallbackFrom(const CCallbackNode& other);

  void* m_pOwner;
  int32_t m_nKeep;
};

// After a node of the list has been called: removes and deletes it unless its keep word is set.
// True when it was deleted (the caller must not touch it again).
bool ReleaseCalledNode(CNodeList& list, CCallbackNode* node);
