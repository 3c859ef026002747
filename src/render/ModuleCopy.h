#pragma once
// The copy of a decor module handed to the camera tracker: a node named after the module, whose
// id is the module number, with clones of the module's cameras (CGCamera) and of its camera
// triggers (CTrigger), each trigger with clones of the triggers chained to it. A camera and its
// trigger share their id. Everything the tracker changes and saves (Active, Fixed, Locked)
// belongs to these clones.
#include <cstdint>

#include "common/Node.h"

class CTrigger;

class CModuleCopy : public CNode {
 public:
  CModuleCopy(const char* name, int32_t id) : CNode(name, id) {}

  // Appends a clone of trigger and of every trigger chained to it, chained the same way.
  void AddCameraTrigger(const CTrigger& trigger);

  CNodeList m_Cameras;
  CNodeList m_CameraTriggers;  // the heads of the chains
  CNodeList m_LinkedTriggers;  // owns the chained clones
};
