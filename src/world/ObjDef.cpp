/*
 * Gives bounds-checked access to a definition's numbers: after the assertion, a bad index reads as
 * -1 and writes nothing.
 */
#include "world/ObjDef.h"

#include "common/Log.h"

int32_t CObjDef::GetParam(int32_t index) const {
  VX_ASSERT(index >= 0 && index < kParams);
  if (index < 0 || index >= kParams) return -1;
  return m_Params[index];
}

void CObjDef::SetParam(int32_t index, int32_t value) {
  VX_ASSERT(index >= 0 && index < kParams);
  if (index >= 0 && index < kParams) m_Params[index] = value;
}
