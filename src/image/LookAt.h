#pragma once
// Look-at basis from a direction and an up vector. Kept free of the 3-D types so that it sits
// below them: vectors are three floats x, y, z and the matrix is nine floats, row by row.
#include <array>

using LookAtVector = std::array<float, 3>;
using LookAtMatrix = std::array<float, 9>;

// Columns R, N, U: N = -direction normalised, R = normalise(N x up), U = normalise(R x N).
// No length is tested: zero or parallel vectors give non-finite components.
void MakeLookAtBasis(LookAtMatrix& out, const LookAtVector& up, const LookAtVector& direction);

// The same for any vector type with members x, y, z and any matrix type with an element array
// `m` of nine floats (row by row).
template <class Matrix, class Vector>
void MakeLookAtBasis(Matrix& out, const Vector& up, const Vector& direction) {
  LookAtMatrix m;
  MakeLookAtBasis(m, LookAtVector{up.x, up.y, up.z},
                  LookAtVector{direction.x, direction.y, direction.z});
  for (int i = 0; i < 9; ++i) out.m[i] = m[i];
}
