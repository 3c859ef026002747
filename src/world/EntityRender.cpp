// What the render pass asks of an entity: its material overrides, its shadow's screen box and
// its projected shadow's outline.
#include "common/Log.h"
#include "geometry3d/Hull.h"
#include "geometry3d/ShadowProjector.h"
#include "geometry3d/Transform.h"
#include "world/Entity.h"
#include "world/Objet.h"

namespace {
// The side of an entity's silhouette image.
constexpr uint32_t kSilhouetteSize = 128;
}  // namespace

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

void CEntite::PrepareScreenBounds(CCamera& depthCamera, CCamera& shadowCamera, CSpanBuffer& spans,
                                  CImage& target, CImage& depth) {
  if (!m_pShadowOutline) {
    // The silhouette seen from the shadow camera: 128 x 128 16-bit depths.
    m_pShadowOutline = std::make_unique<CShadowProjector>();
    m_pShadowOutline->shadowTexture.Create(kSilhouetteSize, kSilhouetteSize, CPixelFormat(PFID_Z16),
                                           0, 1);
    m_pShadowOutline->shadowColour = CColor32(0x7f7f7f7fu);
    m_pShadowOutline->depthBias = 158;
  }
  CShadowProjector& outline = *m_pShadowOutline;
  outline.sceneCamera = &depthCamera;
  outline.shadowCamera = &shadowCamera;
  outline.targetImage = &target;
  outline.depthImage = &depth;
  // The bounding box is a world box: the outline's frame is the world's own placement.
  outline.bounds = GetBoundingBox();
  m_ShadowOutlineFrame.SetPosition(RootFrame, CVector(0, 0, 0));
  m_ShadowOutlineFrame.SetRotation(RootFrame, CQuaternion());
  outline.referenceFrame = &m_ShadowOutlineFrame;
  // A level plane well under the entity: the outline covers every floor the shadow can reach.
  CVector position;
  if (m_pRepere) m_pRepere->GetPosition(position, RootFrame);
  outline.planeFrame = nullptr;
  outline.planeNormal = CVector(0, 1, 0);
  outline.planeDistance = position.y + 200.0f;
  outline.depthBias = 0;
  outline.FitCamera();
  outline.ComputeOutline(spans);
}
