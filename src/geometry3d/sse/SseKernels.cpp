// The SSE block kernels in SSE instructions, lane for lane the arithmetic of their scalar twins
// (PipelineKernels.cpp): same operation order, the estimate models computed in the lanes, under
// the kernels' control word. Hosts without the instructions use the twins.
#include <cstring>

#include "geometry3d/Camera.h"
#include "geometry3d/PipelineKernels.h"
#include "platform/ProcessorMath.h"

#if defined(__SSE2__)
#include "geometry3d/sse/SseModels.h"

namespace kernels {

namespace {

using sse::RcpModel;

// ((a x + b y) + c z) + d, as the twins add.
__m128 Row(__m128 a, __m128 b, __m128 c, __m128 d, __m128 x, __m128 y, __m128 z) {
  return _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(a, x), _mm_mul_ps(b, y)), _mm_mul_ps(c, z)),
                    d);
}

// Relies on the table spreading a mask to one bit per byte, bit k to bit 0 of byte k. Mask 0x05
// with bit 2 gives 0x00040004: vertices 0 and 2 get 0x04 in their code bytes.
uint64_t Expand(unsigned mask, int bit) { return BitExpandTable[mask & 0xFF] << bit; }

// Bit 0x80 marks a vertex that a visible face uses. The culls set it, so the functions that skip
// by this test have to run after them.
bool AnyUsed(const uint8_t* codes) {
  return ((codes[0] | codes[1] | codes[2] | codes[3]) & 0x80) != 0;
}

}  // namespace

// Works on whole groups of eight vertices: 9 vertices take 2 passes, which read 4 blocks and write
// 48 floats and 16 codes. The padding lanes are transformed like the others and their codes enter
// clipAnd and clipOr, so their contents matter. Each output block is four x, four y, four z; the
// aligned loads and stores need 16-byte alignment of the mesh blocks and of out.
ClipResult TransformClip_SSE(const CCamera& camera, CFrame& meshFrame, const CMesh& mesh,
                             float* out, uint8_t* codes) {
  // Set up before SseMatrix, so that the matrix is computed under the same control word as the
  // vertices.
  platform::ScopedMxcsr guard;
  float m[3][3], t[3];
  SseMatrix(camera, meshFrame, m, t);
  __m128 M[3][3], T[3];
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) M[i][j] = _mm_set1_ps(m[i][j]);
    T[i] = _mm_set1_ps(t[i]);
  }
  const __m128 wl = _mm_set1_ps(camera.windowLeft), wr = _mm_set1_ps(camera.windowRight);
  const __m128 wt = _mm_set1_ps(camera.windowTop), wb = _mm_set1_ps(camera.windowBottom);
  const __m128 nearV = _mm_set1_ps(camera.near), farV = _mm_set1_ps(camera.far);
  uint64_t allAnd = ~uint64_t(0), allOr = 0;
  const uint32_t passes = (mesh.vertexCount + 7) / 8;
  for (uint32_t pass = 0; pass < passes; ++pass) {
    unsigned left = 0, right = 0, top = 0, bottom = 0, nearM = 0, farM = 0;
    for (int half = 0; half < 2; ++half) {
      const CVertexBlock& in = mesh.vertexBlocks[2 * pass + half];
      const __m128 x = _mm_load_ps(in.x), y = _mm_load_ps(in.y), z = _mm_load_ps(in.z);
      const __m128 px = Row(M[0][0], M[0][1], M[0][2], T[0], x, y, z);
      const __m128 py = Row(M[1][0], M[1][1], M[1][2], T[1], x, y, z);
      const __m128 pz = Row(M[2][0], M[2][1], M[2][2], T[2], x, y, z);
      float* block = out + 12 * (2 * pass + half);
      _mm_store_ps(block, px);
      _mm_store_ps(block + 4, py);
      _mm_store_ps(block + 8, pz);
      // The first block of a pass fills mask bits 0 to 3, the second bits 4 to 7.
      const int shift = 4 * half;
      // A value equal to its bound counts as inside: with pz = 2 and wl = -1 the bound is -2, so
      // px = -2 passes and px = -2.5 sets the bit. The negated compare used for left, top and near
      // is also true for a NaN, while the greater-than of right, bottom and far is false for one.
      left |= unsigned(_mm_movemask_ps(_mm_cmpnle_ps(_mm_mul_ps(pz, wl), px))) << shift;
      top |= unsigned(_mm_movemask_ps(_mm_cmpnle_ps(_mm_mul_ps(pz, wt), py))) << shift;
      nearM |= unsigned(_mm_movemask_ps(_mm_cmpnle_ps(nearV, pz))) << shift;
      right |= unsigned(_mm_movemask_ps(_mm_cmpgt_ps(px, _mm_mul_ps(pz, wr)))) << shift;
      bottom |= unsigned(_mm_movemask_ps(_mm_cmpgt_ps(py, _mm_mul_ps(pz, wb)))) << shift;
      farM |= unsigned(_mm_movemask_ps(_mm_cmpgt_ps(pz, farV))) << shift;
    }
    const uint64_t eight = Expand(left, 0) | Expand(top, 1) | Expand(right, 2) | Expand(bottom, 3) |
                           Expand(nearM, 4) | Expand(farM, 5);
    // Byte k is the code of vertex k in little-endian order. All eight codes are overwritten with
    // bit 0x80 clear, so a cull's marks have to be written after this step.
    std::memcpy(codes + 8 * pass, &eight, 8);
    allAnd &= eight;
    allOr |= eight;
  }
  ClipResult r;
  // Folds the eight byte lanes into one. A bit stays in clipAnd only if the codes of all passes
  // have it, and reaches clipOr if a single code has it.
  for (int lane = 0; lane < 8; ++lane) {
    r.clipAnd &= uint8_t(allAnd >> (8 * lane));
    r.clipOr |= uint8_t(allOr >> (8 * lane));
  }
  return r;
}

// Transform and projection in one go, with no clip codes and no test of the depth before its
// reciprocal, so it suits only meshes that need no clipping. Each block of four vertices becomes
// 16 floats: four screen x, four screen y, four depths, four reciprocals.
void TransformProject_SSE(const CCamera& camera, CFrame& meshFrame, const CMesh& mesh,
                          float* screen) {
  platform::ScopedMxcsr guard;
  float m[3][3], t[3];
  SseMatrix(camera, meshFrame, m, t);
  const float f[2] = {camera.focalX, camera.focalY};
  __m128 M[3][3], T[3];
  for (int i = 0; i < 3; ++i) {
    // The focal lengths are folded into the x and y rows here, which saves a multiplication per
    // vertex; row 2 stays unscaled because the reciprocal needs the camera-space z.
    for (int j = 0; j < 3; ++j) M[i][j] = _mm_set1_ps(i < 2 ? m[i][j] * f[i] : m[i][j]);
    T[i] = _mm_set1_ps(i < 2 ? t[i] * f[i] : t[i]);
  }
  const __m128 cx = _mm_set1_ps(camera.centreX), cy = _mm_set1_ps(camera.centreY);
  const __m128 ds = _mm_set1_ps(camera.depthScale), dof = _mm_set1_ps(camera.depthOffset);
  const uint32_t blocks = 2 * ((mesh.vertexCount + 7) / 8);
  for (uint32_t b = 0; b < blocks; ++b) {
    const CVertexBlock& in = mesh.vertexBlocks[b];
    const __m128 x = _mm_load_ps(in.x), y = _mm_load_ps(in.y), z = _mm_load_ps(in.z);
    const __m128 r = RcpModel(Row(M[2][0], M[2][1], M[2][2], T[2], x, y, z));
    const __m128 X = Row(M[0][0], M[0][1], M[0][2], T[0], x, y, z);
    const __m128 Y = Row(M[1][0], M[1][1], M[1][2], T[1], x, y, z);
    float* block = screen + 16 * b;
    _mm_store_ps(block, _mm_add_ps(_mm_mul_ps(X, r), cx));
    _mm_store_ps(block + 4, _mm_add_ps(_mm_mul_ps(Y, r), cy));
    _mm_store_ps(block + 8, _mm_sub_ps(ds, _mm_mul_ps(dof, r)));
    _mm_store_ps(block + 12, r);
  }
}

// A face is visible when its plane's d is less than n . eye; an eye exactly on the plane, or a
// NaN, leaves it hidden. Only corners of visible faces are written in codes, so the caller has to
// provide codes with 0x80 clear beforehand.
void CullPlanes_SSE(const CVector& eye, const CMesh& mesh, uint32_t planeBlocks, uint8_t* codes,
                    uint8_t* flags) {
  platform::ScopedMxcsr guard;
  const __m128 e0 = _mm_set1_ps(eye.x), e1 = _mm_set1_ps(eye.y), e2 = _mm_set1_ps(eye.z);
  for (uint32_t b = 0; b < planeBlocks; ++b) {
    const CPlaneBlock& block = mesh.planeBlocks[b];
    const __m128 ne = _mm_add_ps(
        _mm_add_ps(_mm_mul_ps(_mm_load_ps(block.x), e0), _mm_mul_ps(_mm_load_ps(block.y), e1)),
        _mm_mul_ps(_mm_load_ps(block.z), e2));
    const unsigned visible = unsigned(_mm_movemask_ps(_mm_cmplt_ps(_mm_load_ps(block.d), ne)));
    // Hidden faces get 0x40 and visible ones 0. With visible = 0101 the inverted mask is 1010, the
    // table gives 0x01000100 and the product 0x40004000: flags 1 and 3 are set.
    const uint32_t four = uint32_t(BitExpandTable[~visible & 0xF]) * 0x40u;
    std::memcpy(flags + 4 * b, &four, 4);
    const uint16_t* idx = &mesh.indices[12 * size_t(b)];
    if (visible == 0xF) {
      // All four faces: no lane tests.
      for (int k = 0; k < 12; ++k) codes[idx[k]] = 0x80;
      continue;
    }
    for (int lane = 0; lane < 4; ++lane, idx += 3) {
      if (!(visible >> lane & 1)) continue;
      // A plain assignment, not an OR: clip bits already in the code are lost.
      codes[idx[0]] = codes[idx[1]] = codes[idx[2]] = 0x80;
    }
  }
}

// The clip-aware cull: the four faces' test in the lanes, then the visible faces one by one in
// lane order (faces share corners, and a face's flag reads the codes the faces before it left).
void CullPlanesClip_SSE(const CVector& eye, const CMesh& mesh, uint8_t* codes, uint8_t* flags) {
  platform::ScopedMxcsr guard;
  const __m128 e0 = _mm_set1_ps(eye.x), e1 = _mm_set1_ps(eye.y), e2 = _mm_set1_ps(eye.z);
  // No count is passed: the loop runs until a block whose first x is the end marker, so the plane
  // array must have one even for an empty mesh.
  for (uint32_t b = 0;; ++b) {
    const CPlaneBlock& block = mesh.planeBlocks[b];
    if (IsMeshEndMarker(block.x[0])) break;
    const __m128 ne = _mm_add_ps(
        _mm_add_ps(_mm_mul_ps(_mm_load_ps(block.x), e0), _mm_mul_ps(_mm_load_ps(block.y), e1)),
        _mm_mul_ps(_mm_load_ps(block.z), e2));
    const unsigned visible = unsigned(_mm_movemask_ps(_mm_cmplt_ps(_mm_load_ps(block.d), ne)));
    // All four flags start as hidden; only the facing faces are then handed on with their flag to
    // change.
    std::memset(flags + 4 * b, 0x40, 4);
    const uint16_t* idx = &mesh.indices[12 * size_t(b)];
    for (int lane = 0; lane < 4; ++lane, idx += 3)
      if (visible >> lane & 1) MarkFacingFace<true>(codes, idx, flags[4 * b + lane]);
  }
}

// Reads 12 floats per block and writes 16 going forward, so the two arrays must not overlap. A
// block without a used vertex keeps its old screen values; in the others all four lanes are
// projected, and results of unused vertices carry no meaning.
void ProjectVertices_SSE(const CCamera& camera, const uint8_t* codes, const float* cameraBlocks,
                         float* screen, uint32_t blocks) {
  platform::ScopedMxcsr guard;
  const __m128 fx = _mm_set1_ps(camera.focalX), fy = _mm_set1_ps(camera.focalY);
  const __m128 cx = _mm_set1_ps(camera.centreX), cy = _mm_set1_ps(camera.centreY);
  const __m128 ds = _mm_set1_ps(camera.depthScale), dof = _mm_set1_ps(camera.depthOffset);
  for (uint32_t b = 0; b < blocks; ++b) {
    if (!AnyUsed(codes + 4 * b)) continue;
    const float* in = cameraBlocks + 12 * b;
    const __m128 r = RcpModel(_mm_load_ps(in + 8));
    float* out = screen + 16 * b;
    // The focal length is applied before the reciprocal, and changing that order can change the
    // rounding.
    _mm_store_ps(out, _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_load_ps(in), fx), r), cx));
    _mm_store_ps(out + 4, _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_load_ps(in + 4), fy), r), cy));
    _mm_store_ps(out + 8, _mm_sub_ps(ds, _mm_mul_ps(dof, r)));
    _mm_store_ps(out + 12, r);
  }
}

// Blocks are rewritten from the last back: a record block of block b covers block b's own
// values (read first) and values of later blocks, already rewritten.
void SoaToAos3_SSE(float* blocks, const uint8_t* codes, uint32_t count) {
  // For example, block 1 reads floats 12 to 23 and writes 16 to 31, over the source of block 2,
  // which is finished by then. The array needs room for 16 floats per block, and a skipped block
  // holds no valid records afterwards.
  for (uint32_t b = count; b-- > 0;) {
    if (!AnyUsed(codes + 4 * b)) continue;
    const float* in = blocks + 12 * b;
    // All three vectors are read before the first store, since block 0 writes over its own source.
    // The transpose turns them into one x, y, z, 0 record per vertex.
    __m128 x = _mm_loadu_ps(in), y = _mm_loadu_ps(in + 4), z = _mm_loadu_ps(in + 8);
    __m128 w = _mm_setzero_ps();
    _MM_TRANSPOSE4_PS(x, y, z, w);
    float* out = blocks + 16 * b;
    _mm_storeu_ps(out, x);
    _mm_storeu_ps(out + 4, y);
    _mm_storeu_ps(out + 8, z);
    _mm_storeu_ps(out + 12, w);
  }
}

// Source and result both take 16 floats per block, so each block is transposed in place and the
// order of blocks is free. Running it twice on the same data restores the four-lane layout.
void SoaToAos4_SSE(float* blocks, const uint8_t* codes, uint32_t count) {
  for (uint32_t b = count; b-- > 0;) {
    if (!AnyUsed(codes + 4 * b)) continue;
    float* block = blocks + 16 * b;
    __m128 x = _mm_loadu_ps(block), y = _mm_loadu_ps(block + 4), z = _mm_loadu_ps(block + 8);
    __m128 w = _mm_loadu_ps(block + 12);
    _MM_TRANSPOSE4_PS(x, y, z, w);
    _mm_storeu_ps(block, x);
    _mm_storeu_ps(block + 4, y);
    _mm_storeu_ps(block + 8, z);
    _mm_storeu_ps(block + 12, w);
  }
}

}  // namespace kernels

#else

namespace kernels {

ClipResult TransformClip_SSE(const CCamera& camera, CFrame& meshFrame, const CMesh& mesh,
                             float* out, uint8_t* codes) {
  // The twin:: qualifier is needed here and below: the bare name would call this same function
  // without end.
  return twin::TransformClip_SSE(camera, meshFrame, mesh, out, codes);
}
void TransformProject_SSE(const CCamera& camera, CFrame& meshFrame, const CMesh& mesh,
                          float* screen) {
  twin::TransformProject_SSE(camera, meshFrame, mesh, screen);
}
void CullPlanes_SSE(const CVector& eye, const CMesh& mesh, uint32_t planeBlocks, uint8_t* codes,
                    uint8_t* flags) {
  twin::CullPlanes_SSE(eye, mesh, planeBlocks, codes, flags);
}
void ProjectVertices_SSE(const CCamera& camera, const uint8_t* codes, const float* cameraBlocks,
                         float* screen, uint32_t blocks) {
  twin::ProjectVertices_SSE(camera, codes, cameraBlocks, screen, blocks);
}
void SoaToAos3_SSE(float* blocks, const uint8_t* codes, uint32_t count) {
  twin::SoaToAos3_SSE(blocks, codes, count);
}
void CullPlanesClip_SSE(const CVector& eye, const CMesh& mesh, uint8_t* codes, uint8_t* flags) {
  twin::CullPlanesClip_SSE(eye, mesh, codes, flags);
}
void SoaToAos4_SSE(float* blocks, const uint8_t* codes, uint32_t count) {
  twin::SoaToAos4_SSE(blocks, codes, count);
}

}  // namespace kernels

#endif
