// The SSE-AoS kernels (camera-space meshes and bone runs on SSE) in SSE instructions, one vertex
// or face per step with x, y, z in the lanes: lane for lane the arithmetic of their scalar twins
// (the SseAosSet members of PipelineKernels.cpp), the same operation order and estimate models,
// under the kernels' control word. Hosts without the instructions use the twins.
#include <bit>
#include <cstring>

#include "geometry3d/Camera.h"
#include "geometry3d/PipelineKernels.h"
#include "platform/ProcessorMath.h"

#if defined(__SSE2__)
#include "geometry3d/sse/SseModels.h"

namespace kernels {

namespace {

__m128 Load(const CVector4& v) { return _mm_loadu_ps(&v.x); }
void Store(CVector4& v, __m128 value) { _mm_storeu_ps(&v.x, value); }

template <int i>
__m128 Lane(__m128 v) {
  return _mm_shuffle_ps(v, v, _MM_SHUFFLE(i, i, i, i));
}

// Lanes 0 to 2 all bits, lane 3 none.
__m128 FirstThree() { return _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0)); }

template <bool kClip>
void CullNormalsAos(const CVector4* pos, const CMesh& mesh, uint8_t* codes, uint8_t* flags,
                    CVector4* normals) {
  platform::ScopedMxcsr guard;
  const uint16_t* idx = mesh.indices.data();
  for (uint32_t f = 0; f < mesh.faceCount; ++f, idx += 3) {
    flags[f] = 0x40;
    const __m128 a = Load(pos[idx[0]]);
    const __m128 e1 = _mm_sub_ps(Load(pos[idx[1]]), a);
    const __m128 e2 = _mm_sub_ps(Load(pos[idx[2]]), a);
    // (y, z, x) and (z, x, y) of each edge: n = e1 x e2 lane by lane.
    const __m128 e1yzx = _mm_shuffle_ps(e1, e1, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 e1zxy = _mm_shuffle_ps(e1, e1, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 e2yzx = _mm_shuffle_ps(e2, e2, _MM_SHUFFLE(3, 0, 2, 1));
    const __m128 e2zxy = _mm_shuffle_ps(e2, e2, _MM_SHUFFLE(3, 1, 0, 2));
    const __m128 n = _mm_sub_ps(_mm_mul_ps(e1yzx, e2zxy), _mm_mul_ps(e1zxy, e2yzx));
    // The record's fourth float is n.y.
    Store(normals[f], _mm_shuffle_ps(n, n, _MM_SHUFFLE(1, 2, 1, 0)));
    const __m128 na = _mm_mul_ps(n, a);
    const __m128 s = _mm_add_ss(_mm_add_ss(na, Lane<1>(na)), Lane<2>(na));
    // Facing the eye only with the sign bit of n . A set.
    if (!(_mm_movemask_ps(s) & 1)) continue;
    MarkFacingFace<kClip>(codes, idx, flags[f]);
  }
}

}  // namespace

ClipResult TransformClip_SSEAoS(const CCamera& camera, CFrame& meshFrame, const CVector* vertices,
                                uint32_t count, CVector4* out, uint8_t* codes) {
  platform::ScopedMxcsr guard;
  float m[3][3], t[3];
  SseAosMatrix(camera, meshFrame, m, t);
  // Column j of the matrix in lanes 0 to 2.
  const __m128 c0 = _mm_setr_ps(m[0][0], m[1][0], m[2][0], 0.0f);
  const __m128 c1 = _mm_setr_ps(m[0][1], m[1][1], m[2][1], 0.0f);
  const __m128 c2 = _mm_setr_ps(m[0][2], m[1][2], m[2][2], 0.0f);
  const __m128 tr = _mm_setr_ps(t[0], t[1], t[2], 0.0f);
  const __m128 first3 = FirstThree();
  // (x, y, x, y) against z times (left, top, right, bottom): less for left and top, greater or
  // equal for right and bottom; z against (near, far): less for near, greater or equal for far.
  const __m128 window =
      _mm_setr_ps(camera.windowLeft, camera.windowTop, camera.windowRight, camera.windowBottom);
  const __m128 depths = _mm_setr_ps(camera.near, camera.far, camera.near, camera.far);
  ClipResult r;
  for (uint32_t i = 0; i < count; ++i) {
    const CVector& v = vertices[i];
    const __m128 p = _mm_and_ps(_mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(v.x)),
                                                                 _mm_mul_ps(c1, _mm_set1_ps(v.y))),
                                                      _mm_mul_ps(c2, _mm_set1_ps(v.z))),
                                           tr),
                                first3);
    Store(out[i], p);
    const __m128 z = Lane<2>(p);
    const __m128 xy = _mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 0, 1, 0));
    const __m128 bound = _mm_mul_ps(z, window);
    const unsigned sides = unsigned(_mm_movemask_ps(_mm_cmplt_ps(xy, bound))) & 0x3;
    const unsigned sidesGe = unsigned(_mm_movemask_ps(_mm_cmpge_ps(xy, bound))) & 0xC;
    const unsigned nearBit = unsigned(_mm_movemask_ps(_mm_cmplt_ps(z, depths))) & 0x1;
    const unsigned farBit = unsigned(_mm_movemask_ps(_mm_cmpge_ps(z, depths))) & 0x2;
    const uint8_t code = uint8_t(sides | sidesGe | (nearBit | farBit) << 4);
    codes[i] = code;
    r.clipAnd &= code;
    r.clipOr |= code;
  }
  return r;
}

void CullNormalsClip_SSEAoS(const CVector4* pos, const CMesh& mesh, uint8_t* codes, uint8_t* flags,
                            CVector4* faceNormals) {
  CullNormalsAos<true>(pos, mesh, codes, flags, faceNormals);
}

void CullNormals_SSEAoS(const CVector4* pos, const CMesh& mesh, uint8_t* codes, uint8_t* flags,
                        CVector4* faceNormals) {
  CullNormalsAos<false>(pos, mesh, codes, flags, faceNormals);
}

void ProjectVertices_SSEAoS(const CCamera& camera, const uint8_t* codes, const CVector4* pos,
                            CVector4* screen, uint32_t count) {
  platform::ScopedMxcsr guard;
  const __m128 focal = _mm_setr_ps(camera.focalX, camera.focalY, 0.0f, 0.0f);
  const __m128 centre = _mm_setr_ps(camera.centreX, camera.centreY, 0.0f, 0.0f);
  const __m128 ds = _mm_set1_ps(camera.depthScale), dof = _mm_set1_ps(camera.depthOffset);
  auto drawn = [&](uint32_t i) { return (codes[i] & 0x90) == 0x80; };
  // ((x r) fx + cx, (y r) fy + cy, ds - dof r, r).
  auto project = [&](__m128 p, __m128 r) {
    const __m128 xy = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(p, r), focal), centre);
    return _mm_movelh_ps(xy, _mm_unpacklo_ps(_mm_sub_ps(ds, _mm_mul_ps(dof, r)), r));
  };
  // Two at a time: with an odd count the last pair reads and writes the record after the last
  // vertex, which the pipeline's arrays hold room for.
  for (uint32_t i = 0; i < count; i += 2) {
    if (!drawn(i) && !drawn(i + 1)) continue;
    const __m128 p0 = Load(pos[i]), p1 = Load(pos[i + 1]);
    const __m128 r = sse::RcpModel2(_mm_unpackhi_ps(p0, p1));
    Store(screen[i], project(p0, Lane<0>(r)));
    Store(screen[i + 1], project(p1, Lane<1>(r)));
  }
}

void VertexNormals_SSE(const uint8_t* flags, const CVector4* faceNormals, const CMesh& mesh,
                       const uint8_t* codes, CVector4* out) {
  platform::ScopedMxcsr guard;
  const __m128 first3 = FirstThree();
  const __m128 touched = _mm_andnot_ps(first3, _mm_castsi128_ps(_mm_set1_epi32(-1)));
  auto inverseLength = [](__m128 v) {
    const __m128 sq = _mm_mul_ps(v, v);
    return Lane<0>(sse::RsqrtModel1(_mm_add_ss(_mm_add_ss(sq, Lane<1>(sq)), Lane<2>(sq))));
  };
  const uint16_t* idx = mesh.indices.data();
  const uint16_t* slot = mesh.cornerNormalIndices.data();
  for (uint32_t f = 0; f < mesh.faceCount; ++f, idx += 3, slot += 3) {
    if (flags[f] == 0x40 && !((codes[idx[0]] | codes[idx[1]] | codes[idx[2]]) & 0x80)) continue;
    const __m128 n = Load(faceNormals[f]);
    const __m128 unit = _mm_mul_ps(n, inverseLength(n));
    for (int c = 0; c < 3; ++c) {
      CVector4& s = out[slot[c]];
      Store(s, _mm_or_ps(_mm_and_ps(_mm_add_ps(Load(s), unit), first3), touched));
    }
  }
  for (uint32_t s = 0; s < mesh.renderNormalCount; ++s) {
    CVector4& v = out[s];
    if (std::bit_cast<uint32_t>(v.w) == 0) continue;
    const __m128 value = Load(v);
    const __m128 scaled = _mm_mul_ps(value, inverseLength(value));
    Store(v, _mm_or_ps(_mm_and_ps(scaled, first3), _mm_andnot_ps(first3, value)));
  }
}

}  // namespace kernels

#else

namespace kernels {

ClipResult TransformClip_SSEAoS(const CCamera& camera, CFrame& meshFrame, const CVector* vertices,
                                uint32_t count, CVector4* out, uint8_t* codes) {
  return TransformClip<SseAosSet>(camera, meshFrame, vertices, count, out, codes);
}
void CullNormalsClip_SSEAoS(const CVector4* pos, const CMesh& mesh, uint8_t* codes, uint8_t* flags,
                            CVector4* faceNormals) {
  CullNormalsClip<SseAosSet>(pos, mesh, codes, flags, faceNormals);
}
void CullNormals_SSEAoS(const CVector4* pos, const CMesh& mesh, uint8_t* codes, uint8_t* flags,
                        CVector4* faceNormals) {
  CullNormals<SseAosSet>(pos, mesh, codes, flags, faceNormals);
}
void ProjectVertices_SSEAoS(const CCamera& camera, const uint8_t* codes, const CVector4* pos,
                            CVector4* screen, uint32_t count) {
  ProjectVertices<SseAosSet>(camera, codes, pos, screen, count);
}
void VertexNormals_SSE(const uint8_t* flags, const CVector4* faceNormals, const CMesh& mesh,
                       const uint8_t* codes, CVector4* out) {
  VertexNormals<SseAosSet>(flags, faceNormals, mesh, codes, out);
}

}  // namespace kernels

#endif
