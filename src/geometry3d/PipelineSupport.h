#pragma once
// Helpers shared by the vertex pipeline's source files.
#include <algorithm>
#include <cstdint>

#include "geometry3d/Frame.h"
#include "geometry3d/FrameSet.h"
#include "geometry3d/Mesh.h"
#include "geometry3d/Vector.h"

// Adds the seconds between its construction and its end to a statistics slot.
class CStageTimer {
 public:
  explicit CStageTimer(double& slot);
  ~CStageTimer();
  CStageTimer(const CStageTimer&) = delete;
  CStageTimer& operator=(const CStageTimer&) = delete;

 private:
  double& m_slot;
  double m_start;
};

// A world point in frame's object space (the frame's world cache brought up to date first).
CVector ToObjectSpace(CFrame& frame, const CVector& world);

// Calls fn(bone frame, first vertex, count) for each run of a skinned mesh: the elements of bones
// in order with the mesh's bone vertex counts, runs consecutive from vertex 0. A bone with no
// vertices is skipped; runs never reach past the mesh's vertices.
template <typename Fn>
void ForEachBoneRun(CFrameSet& bones, const CMesh& mesh, Fn fn) {
  const size_t runs = std::min(bones.elements.size(), mesh.boneVertexCounts.size());
  uint32_t first = 0;
  for (size_t b = 0; b < runs && first < mesh.vertexCount; ++b) {
    const uint32_t count = std::min<uint32_t>(mesh.boneVertexCounts[b], mesh.vertexCount - first);
    if (count == 0) continue;
    fn(bones.elements[b]->frame, first, count);
    first += count;
  }
}
