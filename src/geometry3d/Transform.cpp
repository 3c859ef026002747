/*
 * Computes where one frame lies in another's coordinates from their world rotations, positions and
 * scales, after bringing both up to date.
 */
#include "geometry3d/Transform.h"

#include "geometry3d/Frame.h"
#include "geometry3d/Quaternion.h"

void CTransform::SetRelative(CFrame* A, CFrame* B, int parts) {
  translation = CVector();
  matrix = CMatrix3();
  scale = 1.0f;
  A->UpdateWorld();
  B->UpdateWorld();
  if (parts != kRotation && parts != kRotationTranslationScale) return;

  CQuaternion relative;
  A->WorldRotation().ConjugateMultiply(relative, B->WorldRotation());
  matrix = CMatrix3(relative);
  if (parts == kRotation) return;

  const float inverseScaleA = 1.0f / A->WorldScale();
  // The world offset is divided by A's scale and turned into A's axes: with A unrotated at scale
  // 2, an offset of 6 becomes 3.
  CQuaternion::InverseRotate(translation, A->WorldRotation(),
                             (B->WorldPosition() - A->WorldPosition()) * inverseScaleA);
  const float factor = B->WorldScale() * inverseScaleA;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) matrix.At(r, c) *= factor;
  // The length scale is kept non-zero, so a zero scale of B counts as 1 here although the matrix
  // has already taken the zero.
  const float scaleB = B->WorldScale() == 0.0f ? 1.0f : B->WorldScale();
  scale = inverseScaleA * scaleB;
  if (scale == 0.0f) scale = 1.0f;
}
