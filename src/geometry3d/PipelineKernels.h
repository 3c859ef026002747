#pragma once
// The vertex pipeline's kernel sets, one per processor class. The x87 set is the reference
// (double precision, exact division); the 3DNow! set works in single precision with the
// processor's reciprocal estimates; the SSE-AoS set does the same one vertex at a time under the
// SSE control word 0x7F80 (round toward zero), loaded only for the kernel's duration. The sets
// differ from one another only in the comparison rules and estimates listed with each kernel.
//
// Kernels are leaf routines: they allocate nothing and cannot fail. They keep the per-mesh matrix
// in the work block of their set; KernelState says what that block holds for the mesh in hand.
#include <cstdint>

#include "geometry3d/Mesh.h"

class CCamera;
class CDepthPyramid;
class CFrame;

// Bit 0: the matrix and translation are built for the current mesh; bit 1: the mesh box has been
// transformed into the work block. Cleared before every mesh and every bone run.
extern uint32_t KernelState;

// Entry m holds bit k of m as byte k.
extern const uint64_t BitExpandTable[256];

namespace kernels {

// The sets (template arguments of the kernels).
struct X87Set;
struct Amd3DNowSet;
struct SseAosSet;
struct SseSet;

struct ClipResult {
  uint8_t clipAnd = 0xFF;
  uint8_t clipOr = 0;
};

// Box code of the mesh's oriented box (halfAxes and centre): 0x40 when wholly outside one plane,
// else the planes it crosses.
template <typename Set>
uint8_t ClassifyBox(const CCamera& camera, CFrame& meshFrame, const CMesh& mesh);
// 0 when the box left by ClassifyBox is hidden by the pyramid; 1 when it may be visible or cannot
// be tested.
template <typename Set>
int BoxOcclusion(const CCamera& camera, const CDepthPyramid& pyramid);
// Transforms count vertices into camera-space records with clip codes.
template <typename Set>
ClipResult TransformClip(const CCamera& camera, CFrame& meshFrame, const CVector* vertices,
                         uint32_t count, CVector4* cameraPositions, uint8_t* codes);
// Transforms and projects the vertices marked used (box wholly inside).
template <typename Set>
void TransformProject(const CCamera& camera, CFrame& meshFrame, const CVector* vertices,
                      uint32_t count, const uint8_t* codes, CVector4* screen);
// Back faces by object-space planes against the eye, with or without the clip test.
template <typename Set>
void CullPlanesClip(const CVector& eye, const CMesh& mesh, uint8_t* codes, uint8_t* flags);
template <typename Set>
void CullPlanes(const CVector& eye, const CMesh& mesh, uint8_t* codes, uint8_t* flags);
// Back faces by camera-space normals, with or without the clip test.
template <typename Set>
void CullNormalsClip(const CVector4* cameraPositions, const CMesh& mesh, uint8_t* codes,
                     uint8_t* flags, CVector4* faceNormals);
template <typename Set>
void CullNormals(const CVector4* cameraPositions, const CMesh& mesh, uint8_t* codes, uint8_t* flags,
                 CVector4* faceNormals);
// Screen records of the used vertices not nearer than near.
template <typename Set>
void ProjectVertices(const CCamera& camera, const uint8_t* codes, const CVector4* cameraPositions,
                     CVector4* screen, uint32_t count);
// Vertex normals (cleared by the caller) from the face normals of the last cull.
template <typename Set>
void VertexNormals(const uint8_t* flags, const CVector4* faceNormals, const CMesh& mesh,
                   const uint8_t* codes, CVector4* vertexNormals);

// A face found facing the eye: with the clip test, unless its three corners lie outside one
// plane, the corners are marked used and the face's flag is their codes' OR; without it the
// corners' codes become 0x80 and the flag 0. Otherwise the flag stays as it is (0x40).
template <bool kClip>
inline void MarkFacingFace(uint8_t* codes, const uint16_t* idx, uint8_t& flag) {
  uint8_t &c0 = codes[idx[0]], &c1 = codes[idx[1]], &c2 = codes[idx[2]];
  if constexpr (kClip) {
    if ((c0 & c1 & c2) & 0x3F) return;
    c0 |= 0x80;
    c1 |= 0x80;
    c2 |= 0x80;
    flag = uint8_t(c0 | c1 | c2);
  } else {
    c0 = c1 = c2 = 0x80;
    flag = 0;
  }
}

// The SSE set works on blocks of four vertices (four x, four y, four z) and four faces, eight
// vertices per pass of the first stage. Camera-space and screen values stay in blocks until
// SoaToAos3 / SoaToAos4 rewrite, in place and from the last block back, the blocks that hold a
// used vertex as per-vertex records.
// The SSE instructions where the host has them (sse/SseKernels.cpp), else the scalar twins.
ClipResult TransformClip_SSE(const CCamera& camera, CFrame& meshFrame, const CMesh& mesh,
                             float* cameraBlocks, uint8_t* codes);
void TransformProject_SSE(const CCamera& camera, CFrame& meshFrame, const CMesh& mesh,
                          float* screenBlocks);
void CullPlanes_SSE(const CVector& eye, const CMesh& mesh, uint32_t planeBlocks, uint8_t* codes,
                    uint8_t* flags);
void ProjectVertices_SSE(const CCamera& camera, const uint8_t* codes, const float* cameraBlocks,
                         float* screenBlocks, uint32_t blocks);
void CullPlanesClip_SSE(const CVector& eye, const CMesh& mesh, uint8_t* codes, uint8_t* flags);
// The scalar twins: the same lane arithmetic one lane at a time (rounding, models, lane order,
// padding writes); they are the check of the instructions.
namespace twin {
ClipResult TransformClip_SSE(const CCamera& camera, CFrame& meshFrame, const CMesh& mesh,
                             float* cameraBlocks, uint8_t* codes);
void TransformProject_SSE(const CCamera& camera, CFrame& meshFrame, const CMesh& mesh,
                          float* screenBlocks);
void CullPlanes_SSE(const CVector& eye, const CMesh& mesh, uint32_t planeBlocks, uint8_t* codes,
                    uint8_t* flags);
void ProjectVertices_SSE(const CCamera& camera, const uint8_t* codes, const float* cameraBlocks,
                         float* screenBlocks, uint32_t blocks);
void SoaToAos3_SSE(float* blocks, const uint8_t* codes, uint32_t count);
void SoaToAos4_SSE(float* blocks, const uint8_t* codes, uint32_t count);
void CullPlanesClip_SSE(const CVector& eye, const CMesh& mesh, uint8_t* codes, uint8_t* flags);
}  // namespace twin
// The SSE set's and the SSE-AoS set's matrix for the mesh in hand (built under the set's
// rounding when needed).
void SseMatrix(const CCamera& camera, CFrame& meshFrame, float m[3][3], float t[3]);
void SseAosMatrix(const CCamera& camera, CFrame& meshFrame, float m[3][3], float t[3]);
void SoaToAos3_SSE(float* blocks, const uint8_t* codes, uint32_t count);
void SoaToAos4_SSE(float* blocks, const uint8_t* codes, uint32_t count);

// The SSE-AoS set in SSE instructions (sse/SseAosKernels.cpp): one vertex or face per step, bit
// for bit its scalar twins TransformClip<SseAosSet>, CullNormalsClip<SseAosSet>,
// CullNormals<SseAosSet>, ProjectVertices<SseAosSet> and VertexNormals<SseAosSet>, which hosts
// without the instructions run instead.
ClipResult TransformClip_SSEAoS(const CCamera& camera, CFrame& meshFrame, const CVector* vertices,
                                uint32_t count, CVector4* cameraPositions, uint8_t* codes);
void CullNormalsClip_SSEAoS(const CVector4* cameraPositions, const CMesh& mesh, uint8_t* codes,
                            uint8_t* flags, CVector4* faceNormals);
void CullNormals_SSEAoS(const CVector4* cameraPositions, const CMesh& mesh, uint8_t* codes,
                        uint8_t* flags, CVector4* faceNormals);
void ProjectVertices_SSEAoS(const CCamera& camera, const uint8_t* codes,
                            const CVector4* cameraPositions, CVector4* screen, uint32_t count);
void VertexNormals_SSE(const uint8_t* flags, const CVector4* faceNormals, const CMesh& mesh,
                       const uint8_t* codes, CVector4* vertexNormals);

}  // namespace kernels
