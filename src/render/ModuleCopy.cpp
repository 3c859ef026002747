#include "render/ModuleCopy.h"

#include "render/Trigger.h"

void CModuleCopy::AddCameraTrigger(const CTrigger& trigger) {
  CTrigger* head = trigger.Clone();
  m_CameraTriggers.Insert(head);
  for (const CTrigger* t = trigger.Linked(); t; t = t->Linked()) {
    CTrigger* link = t->Clone();
    // The source chain has no cycle (AppendLinked refuses one), so neither has the copy.
    head->AppendLinked(link);
    m_LinkedTriggers.Insert(link);
  }
}
