#pragma once
// A trigger volume of the decor: a convex volume placed in the world by the node's own frame.
// Camera triggers choose the tracker's camera; exit and game triggers are the decor module's.
// Triggers that act as one are chained through their linked pointer.
#include <cstdint>

#include "geometry3d/Hull.h"
#include "world/GNode.h"

class CTrigger : public CGFrameNode {
 public:
  // The volume is in the trigger's local coordinates; frame places it (same parent, same local
  // placement as the given frame).
  CTrigger(const char* name, int32_t id, int32_t module, const CFrame& frame,
           const CPolytope& volume);

  // A new unlinked trigger with the same node, frame, volume and no chain.
  CTrigger* Clone() const override;
  CFrame* GetFrame() override { return &m_Frame; }

  // True when the trigger is active and the world position of frame lies inside the volume. A
  // point on one of the volume's planes is inside.
  bool Contains(CFrame& frame);

  // Links trigger after the last member of this trigger's chain and returns that member. A
  // trigger already in the chain (this one included) would close a cycle that anyone walking
  // the chain follows forever: it is refused, nothing is linked and the result is null. A null
  // trigger is refused the same way.
  CTrigger* AppendLinked(CTrigger* trigger);

  // One block of the save archive's current section: Class, ID, Active.
  virtual bool Save() const;

  const CPolytope& Volume() const { return m_Volume; }
  CTrigger* Linked() const { return m_pLinked; }

 protected:
  CPolytope m_Volume;
  CTrigger* m_pLinked = nullptr;
};
