// What the render pass asks of an entity: its material overrides and its shadow's screen box.
#include "common/Log.h"
#include "geometry3d/Hull.h"
#include "geometry3d/Transform.h"
#include "world/Entity.h"
#include "world/Objet.h"

void CEntite::OverrideElementMaterials(uint32_t element) {
  VX_ASSERT(m_pType && element < m_pType->m_nElements);
  if (!m_pType || element >= m_pType->m_nElements) return;
  const CElementMaterial entry =
      element < m_ElementMaterials.size() ? m_ElementMaterials[element] : CElementMaterial{};
  m_pType->OverrideMaterials(element, entry.flags, entry.specular, entry.transparency);
}

void CEntite::OverrideAllMaterials() {
  if (!m_pType) return;
  for (uint32_t i = 0; i < m_pType->m_nElements; ++i) OverrideElementMaterials(i);
}

COrientedBox CEntite::ScreenBounds(CFrame* frame) {
  CTransform toWorld;
  toWorld.SetRelative(RootFrame, frame, CTransform::kRotationTranslationScale);
  CVector corners[4];
  for (int k = 0; k < 4; ++k) toWorld.Apply(corners[k], m_ShadowQuad[k]);
  return ComputeOrientedBox(corners);
}
