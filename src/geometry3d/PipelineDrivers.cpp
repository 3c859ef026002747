// The drivers between the pipeline's stage dispatch and the kernel sets: they choose the set of
// the processor class, gather the arrays a kernel needs, store its results and keep the stage
// timers. On the SSE class rigid meshes go to the SSE block set, camera-space meshes and bone runs
// to the SSE-AoS set.
#include <algorithm>
#include <cstring>
#include <type_traits>

#include "geometry3d/Camera.h"
#include "geometry3d/Frame.h"
#include "geometry3d/FrameSet.h"
#include "geometry3d/GeometryPipeline.h"
#include "geometry3d/PipelineKernels.h"
#include "geometry3d/PipelineSupport.h"

using namespace RenderFlags;

namespace {

using kernels::Amd3DNowSet;
using kernels::SseAosSet;
using kernels::X87Set;

// The SSE-AoS set runs its instruction kernels; the other sets their templates.
template <typename Set>
kernels::ClipResult TransformClipOf(const CCamera& camera, CFrame& frame, const CVector* vertices,
                                    uint32_t count, CVector4* out, uint8_t* codes) {
  if constexpr (std::is_same_v<Set, SseAosSet>)
    return kernels::TransformClip_SSEAoS(camera, frame, vertices, count, out, codes);
  else
    return kernels::TransformClip<Set>(camera, frame, vertices, count, out, codes);
}

template <typename Set>
void CullNormalsOf(bool clip, const CVector4* pos, const CMesh& mesh, uint8_t* codes,
                   uint8_t* flags, CVector4* normals) {
  if constexpr (std::is_same_v<Set, SseAosSet>) {
    if (clip)
      kernels::CullNormalsClip_SSEAoS(pos, mesh, codes, flags, normals);
    else
      kernels::CullNormals_SSEAoS(pos, mesh, codes, flags, normals);
  } else {
    if (clip)
      kernels::CullNormalsClip<Set>(pos, mesh, codes, flags, normals);
    else
      kernels::CullNormals<Set>(pos, mesh, codes, flags, normals);
  }
}

// The camera in the mesh's object space, as the portable back-face stage computes it.
CVector EyeOf(CCamera& camera, CFrame& frame) {
  // WorldPosition is read from the camera frame's cache below, so the cache is refreshed first.
  camera.frame.UpdateWorld();
  return ToObjectSpace(frame, camera.frame.WorldPosition());
}

// The kernels read the frames' world caches; they are brought up to date here, under the
// caller's rounding, before any kernel changes it.
void UpdateFrames(CCamera& camera, CFrame& frame) {
  camera.frame.UpdateWorld();
  frame.UpdateWorld();
}

// Facing is decided from the stored face planes and the eye alone, so this can run before any
// vertex is transformed.
template <typename Set>
void CullPlanesNoClipDriver(CGeometryPipeline& p, CCamera& camera, CFrame& frame,
                            const CMesh& mesh) {
  p.eyePosition = EyeOf(camera, frame);
  kernels::CullPlanes<Set>(p.eyePosition, mesh, p.vertexCodes.data(), p.faceFlags.data());
}

// Narrows the work in steps: the box against the view volume, the box against the depth pyramid,
// then the vertices. A rejected box leaves clipAnd at 0x3F, as if the vertices were all outside,
// and no vertex is touched.
template <typename Set>
void TransformDriverOf(CGeometryPipeline& p, CCamera& camera, CFrame& frame, const CMesh& mesh,
                       uint32_t* flags) {
  UpdateFrames(camera, frame);
  // All six plane bits start set, so a mesh that skips the box test takes the clipping path below.
  // Camera-space meshes do, since the test is not run for them.
  p.clipOr = 0x3F;
  if ((*flags & (kTransform | kBoxTest)) && !(*flags & kCameraSpace)) {
    CStageTimer timer(p.statistics.boxTest);
    p.clipOr = kernels::ClassifyBox<Set>(camera, frame, mesh);
  }
  // 0x40 is ClassifyBox's answer for a box wholly beyond one plane; it lies outside the six plane
  // bits.
  if (p.clipOr & 0x40) {
    p.clipAnd = 0x3F;
    return;
  }
  if (p.depthPyramid && (*flags & kOcclusion) && !(*flags & kCameraSpace)) {
    CStageTimer timer(p.statistics.occlusion);
    // The box kernel leaves the camera-space box the occlusion kernel reads.
    if (!(KernelState & 2)) kernels::ClassifyBox<Set>(camera, frame, mesh);
    // Only 0 means hidden. BoxOcclusion returns 1 when a corner fails the near test or the
    // rectangle misses the viewport, and such meshes go on to the transform.
    if (kernels::BoxOcclusion<Set>(camera, *p.depthPyramid) == 0) {
      p.clipAnd = 0x3F;
      return;
    }
  }
  CStageTimer timer(p.statistics.transform);
  const uint32_t n = mesh.vertexCount;
  if (n == 0) {
    p.clipAnd = 0;
    p.clipOr = 0;
    return;
  }
  // The vertex codes replace the box's coarser answer: a box crossing the left plane (0x01) can
  // still end with clipOr 0 if no vertex lies beyond it.
  if (p.clipOr != 0) {
    const kernels::ClipResult r = TransformClipOf<Set>(
        camera, frame, mesh.vertices.data(), n, p.cameraPositions.data(), p.vertexCodes.data());
    p.clipAnd = r.clipAnd;
    p.clipOr = r.clipOr;
    return;
  }
  // Wholly inside: cull first, then transform and project only the used vertices; stages 2 and
  // 3 have run.
  p.clipAnd = 0;
  // The cull marks used vertices with 0x80 and TransformProject skips codes without it, so a mark
  // left from an earlier mesh would project an unused vertex.
  std::memset(p.vertexCodes.data(), 0, n);
  if (mesh.faceCount > 0) CullPlanesNoClipDriver<Set>(p, camera, frame, mesh);
  *flags |= kCulled | kProjected;
  // Screen positions come straight from the source vertices; this path does not fill
  // cameraPositions.
  kernels::TransformProject<Set>(camera, frame, mesh.vertices.data(), n, p.vertexCodes.data(),
                                 p.screenPositions.data());
}

// Transforms each run with its own bone and merges the codes. A plane bit stays in clipAnd only if
// each run has it: 0x01 and 0x03 leave 0x01, while 0x01 and 0x02 leave 0.
template <typename Set>
void BoneRunDriverOf(CGeometryPipeline& p, CCamera& camera, CFrameSet& bones, const CMesh& mesh) {
  CStageTimer timer(p.statistics.transform);
  p.clipAnd = 0xFFFFFFFFu;
  p.clipOr = 0;
  ForEachBoneRun(bones, mesh, [&](CFrame& bone, uint32_t first, uint32_t count) {
    // Each bone needs its own matrix; without this the second run would reuse the first bone's.
    KernelState = 0;
    UpdateFrames(camera, bone);
    const kernels::ClipResult r =
        TransformClipOf<Set>(camera, bone, mesh.vertices.data() + first, count,
                             p.cameraPositions.data() + first, p.vertexCodes.data() + first);
    p.clipAnd &= r.clipAnd;
    p.clipOr |= r.clipOr;
  });
}

template <typename Set>
void CullDriverOf(CGeometryPipeline& p, CCamera& camera, CFrame& frame, const CMesh& mesh,
                  uint32_t localFlags) {
  if (mesh.faceCount == 0) return;
  uint8_t* codes = p.vertexCodes.data();
  uint8_t* flags = p.faceFlags.data();
  // A flag from the projection mask matches no case, so the face flags then stay as they were.
  switch (localFlags & (kCameraSpace | kNoClip | kProjectionMask)) {
    case 0:
      // The face planes are in object space, so one eye position is moved there instead of each
      // plane being moved to camera space.
      p.eyePosition = EyeOf(camera, frame);
      kernels::CullPlanesClip<Set>(p.eyePosition, mesh, codes, flags);
      break;
    case kNoClip:
      CullPlanesNoClipDriver<Set>(p, camera, frame, mesh);
      break;
    case kCameraSpace:
    case kCameraSpace | kNoClip:
      // These kernels index cameraPositions by vertex, so the transform must already have filled
      // it with one record per vertex.
      CullNormalsOf<Set>(!(localFlags & kNoClip), p.cameraPositions.data(), mesh, codes, flags,
                         p.faceNormals.data());
      break;
    default:
      break;
  }
}

template <typename Set>
void VertexNormalsDriverOf(CGeometryPipeline& p, const CMesh& mesh) {
  CStageTimer timer(p.statistics.normals);
  const uint32_t slots = std::min(mesh.renderNormalCount, p.renderVertexCapacity);
  // The kernels add onto these slots and use w as a touched mark, so both must start at zero.
  // Clearing before the early return leaves no old normals behind for a mesh without faces.
  for (uint32_t s = 0; s < slots; ++s) p.vertexNormals[s] = CVector4{};
  if (mesh.faceCount == 0 || mesh.cornerNormalIndices.size() < 3 * size_t(mesh.faceCount)) return;
  if constexpr (std::is_same_v<Set, SseAosSet>)
    kernels::VertexNormals_SSE(p.faceFlags.data(), p.faceNormals.data(), mesh, p.vertexCodes.data(),
                               p.vertexNormals.data());
  else
    kernels::VertexNormals<Set>(p.faceFlags.data(), p.faceNormals.data(), mesh,
                                p.vertexCodes.data(), p.vertexNormals.data());
}

// Rounds up to whole blocks: 5 vertices take 2 blocks, 8 also take 2, and 0 take none.
uint32_t Blocks4(uint32_t n) { return (n + 3) / 4; }

float* Floats(CAlignedVector<CVector4>& array) { return &array.data()->x; }

// The SSE block set for rigid meshes: camera-space and screen values stay in blocks of four
// until the projection converts the blocks that hold a used vertex.
void TransformDriver_SSE(CGeometryPipeline& p, CCamera& camera, CFrame& frame, const CMesh& mesh,
                         uint32_t* flags) {
  UpdateFrames(camera, frame);
  p.clipOr = 0x3F;
  // Camera-space meshes need no check here, because TransformDriver sends them to the SSE-AoS set.
  if (*flags & (kTransform | kBoxTest)) {
    CStageTimer timer(p.statistics.boxTest);
    p.clipOr = kernels::ClassifyBox<kernels::SseSet>(camera, frame, mesh);
  }
  if (p.clipOr & 0x40) {
    p.clipAnd = 0x3F;
    return;
  }
  if (p.depthPyramid && (*flags & kOcclusion)) {
    CStageTimer timer(p.statistics.occlusion);
    if (!(KernelState & 2)) kernels::ClassifyBox<kernels::SseSet>(camera, frame, mesh);
    if (kernels::BoxOcclusion<kernels::SseSet>(camera, *p.depthPyramid) == 0) {
      p.clipAnd = 0x3F;
      return;
    }
  }
  CStageTimer timer(p.statistics.transform);
  const uint32_t n = mesh.vertexCount;
  if (p.clipOr != 0) {
    // Positions stay in blocks of twelve floats (four x, four y, four z). ProjectDriver_SSE
    // expects that layout, so a mesh must keep the same kCameraSpace flag through both stages.
    const kernels::ClipResult r = kernels::TransformClip_SSE(
        camera, frame, mesh, Floats(p.cameraPositions), p.vertexCodes.data());
    p.clipAnd = r.clipAnd;
    p.clipOr = r.clipOr;
    return;
  }
  p.clipAnd = 0;
  // Codes are later read a block at a time, so the clear covers whole groups of eight: 5 vertices
  // clear 8 bytes and 9 clear 16. The padding lanes thus start unused.
  std::memset(p.vertexCodes.data(), 0, (n + 7) / 8 * 8);
  *flags |= kProjected;
  if (mesh.faceCount > 0) {
    p.eyePosition = EyeOf(camera, frame);
    kernels::CullPlanes_SSE(p.eyePosition, mesh, Blocks4(mesh.faceCount), p.vertexCodes.data(),
                            p.faceFlags.data());
  }
  *flags |= kCulled;
  kernels::TransformProject_SSE(camera, frame, mesh, Floats(p.screenPositions));
  // A block without a used vertex is skipped and keeps its block order, so its screen records
  // cannot be read one by one.
  kernels::SoaToAos4_SSE(Floats(p.screenPositions), p.vertexCodes.data(), Blocks4(n));
}

void CullDriver_SSE(CGeometryPipeline& p, CCamera& camera, CFrame& frame, const CMesh& mesh,
                    uint32_t localFlags) {
  if (mesh.faceCount == 0) return;
  switch (localFlags & (kCameraSpace | kNoClip | kProjectionMask)) {
    case 0:
      p.eyePosition = EyeOf(camera, frame);
      kernels::CullPlanesClip_SSE(p.eyePosition, mesh, p.vertexCodes.data(), p.faceFlags.data());
      break;
    case kNoClip:
      p.eyePosition = EyeOf(camera, frame);
      // This kernel gets a block count instead of stopping at the end marker; 5 faces make 2
      // blocks and 8 flag bytes.
      kernels::CullPlanes_SSE(p.eyePosition, mesh, Blocks4(mesh.faceCount), p.vertexCodes.data(),
                              p.faceFlags.data());
      break;
    default:
      break;
  }
}

// The projection must run first: it reads camera positions as blocks, which SoaToAos3_SSE then
// overwrites with records of four floats.
void ProjectDriver_SSE(CGeometryPipeline& p, const CCamera& camera, const CMesh& mesh) {
  const uint32_t blocks = Blocks4(mesh.vertexCount);
  kernels::ProjectVertices_SSE(camera, p.vertexCodes.data(), Floats(p.cameraPositions),
                               Floats(p.screenPositions), blocks);
  kernels::SoaToAos3_SSE(Floats(p.cameraPositions), p.vertexCodes.data(), blocks);
  kernels::SoaToAos4_SSE(Floats(p.screenPositions), p.vertexCodes.data(), blocks);
}

}  // namespace

// Clears the bits that call the matrix and box current, so the next kernel rebuilds them. The word
// is shared by the sets though each has its own work block, so it must be cleared before the set,
// camera or mesh frame changes.
void CGeometryPipeline::SetMode(ProcessorClass cls) {
  if (cls != ProcessorClass::Portable) KernelState = 0;
}

void CGeometryPipeline::TransformDriver(ProcessorClass cls, CCamera& camera, CFrame& frame,
                                        const CMesh& mesh, uint32_t* flags) {
  switch (cls) {
    case ProcessorClass::X87:
      return TransformDriverOf<X87Set>(*this, camera, frame, mesh, flags);
    case ProcessorClass::Amd3DNow:
      return TransformDriverOf<Amd3DNowSet>(*this, camera, frame, mesh, flags);
    case ProcessorClass::Sse:
      // Camera-space culling looks up positions by vertex index, which the block layout does not
      // allow, so these meshes take the record kernels.
      if (*flags & kCameraSpace)
        return TransformDriverOf<SseAosSet>(*this, camera, frame, mesh, flags);
      return TransformDriver_SSE(*this, camera, frame, mesh, flags);
    case ProcessorClass::Portable:
      break;
  }
  TransformClip(camera, frame, mesh, *flags);
}

void CGeometryPipeline::BoneRunDriver(ProcessorClass cls, CCamera& camera, CFrameSet& bones,
                                      const CMesh& mesh, uint32_t* flags) {
  switch (cls) {
    case ProcessorClass::X87:
      return BoneRunDriverOf<X87Set>(*this, camera, bones, mesh);
    case ProcessorClass::Amd3DNow:
      return BoneRunDriverOf<Amd3DNowSet>(*this, camera, bones, mesh);
    case ProcessorClass::Sse:
      // A run has its own start and count, which the record kernels accept; the block kernels work
      // on whole passes of eight from the mesh's start.
      return BoneRunDriverOf<SseAosSet>(*this, camera, bones, mesh);
    case ProcessorClass::Portable:
      break;
  }
  TransformClipFrames(camera, bones, mesh, *flags);
}

void CGeometryPipeline::CullDriver(ProcessorClass cls, CCamera& camera, CFrame& frame,
                                   const CMesh& mesh, uint32_t localFlags) {
  switch (cls) {
    case ProcessorClass::X87:
      return CullDriverOf<X87Set>(*this, camera, frame, mesh, localFlags);
    case ProcessorClass::Amd3DNow:
      return CullDriverOf<Amd3DNowSet>(*this, camera, frame, mesh, localFlags);
    case ProcessorClass::Sse:
      if (localFlags & kCameraSpace)
        return CullDriverOf<SseAosSet>(*this, camera, frame, mesh, localFlags);
      return CullDriver_SSE(*this, camera, frame, mesh, localFlags);
    case ProcessorClass::Portable:
      break;
  }
  CullFaces(camera, frame, mesh, localFlags);
}

void CGeometryPipeline::ProjectDriver(ProcessorClass cls, const CCamera& camera, const CMesh& mesh,
                                      uint32_t flags) {
  const uint32_t n = mesh.vertexCount;
  switch (cls) {
    case ProcessorClass::X87:
      kernels::ProjectVertices<X87Set>(camera, vertexCodes.data(), cameraPositions.data(),
                                       screenPositions.data(), n);
      return;
    case ProcessorClass::Amd3DNow:
      kernels::ProjectVertices<Amd3DNowSet>(camera, vertexCodes.data(), cameraPositions.data(),
                                            screenPositions.data(), n);
      return;
    case ProcessorClass::Sse:
      // Must choose as TransformDriver did, since the flag decides whether cameraPositions holds
      // records or blocks.
      if (flags & kCameraSpace) {
        kernels::ProjectVertices_SSEAoS(camera, vertexCodes.data(), cameraPositions.data(),
                                        screenPositions.data(), n);
        return;
      }
      return ProjectDriver_SSE(*this, camera, mesh);
    case ProcessorClass::Portable:
      break;
  }
  ProjectVertices(camera, mesh, flags);
}

void CGeometryPipeline::VertexNormalsDriver(ProcessorClass cls, const CMesh& mesh) {
  switch (cls) {
    case ProcessorClass::X87:
      return VertexNormalsDriverOf<X87Set>(*this, mesh);
    case ProcessorClass::Amd3DNow:
      return VertexNormalsDriverOf<Amd3DNowSet>(*this, mesh);
    case ProcessorClass::Sse:
      return VertexNormalsDriverOf<SseAosSet>(*this, mesh);
    case ProcessorClass::Portable:
      break;
  }
  ComputeVertexNormals(mesh);
}
