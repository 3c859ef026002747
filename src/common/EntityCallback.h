#pragma once
// The state callback of an entity: the adventure engine, the doors and the object manager derive
// from it to learn when an entity enters a state or ends its animation. The node's name is the
// watched state, its id the key to unregister it, its priority its place in the entity's list.
#include <cstdint>

#include "common/CallbackNode.h"

class CEntityCallbackNode : public CCallbackNode {
 public:
  CEntityCallbackNode(const char* state, int32_t id, int32_t priority, void* owner, int32_t keep,
                      bool wide, bool onEntry)
      : CCallbackNode(state, id, priority, owner, keep), m_bWide(wide), m_bOnEntry(onEntry) {}

  // Fired by the entity; the result is the deriving holder's own.
  virtual bool Call(int32_t entityId, const char* entityName, void* owner) = 0;

  // Matches state names more loosely (the frame step decides how).
  bool m_bWide;
  // Fires when the state is entered rather than when its animation ends.
  bool m_bOnEntry;
};
