// Every mesh of an accepted scene database is built with each set of build flags, bound to a
// skeleton made of the database's frames and baked; every animation is converted and sampled,
// every light converted. A built mesh must hold only indices its own lists can answer.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/Exceptions.h"
#include "geometry3d/AnimTrack.h"
#include "geometry3d/DbFile.h"
#include "geometry3d/FrameSet.h"
#include "geometry3d/Light.h"
#include "geometry3d/Mesh.h"
#include "platform/DebugOutput.h"

namespace {

void Fail(const char* what) {
  std::fprintf(stderr, "built mesh breaks its invariants: %s\n", what);
  std::abort();
}

template <typename List>
void Below(const List& list, size_t count, size_t bound, const char* what) {
  if (list.size() < count) Fail(what);
  for (size_t i = 0; i < count; ++i)
    if (size_t(list[i]) >= bound) Fail(what);
}

void Check(const CMesh& m) {
  if (m.vertices.size() != m.vertexCount + 1 || !IsMeshEndMarker(m.vertices.back().x))
    Fail("vertices");
  if (m.cornerCount != 3 * m.faceCount || m.indices.size() != m.cornerCount + 1) Fail("indices");
  Below(m.indices, m.cornerCount, m.vertexCount, "vertex index");
  if (m.facePlanes.size() != m.faceCount + 1) Fail("face planes");
  if ((m.flags & CMesh::kFlagEdges) && m.edgePlanes.size() != 3 * size_t(m.faceCount))
    Fail("edge planes");
  if (!m.vertexMarks.empty() && m.vertexMarks.size() != m.vertexCount) Fail("marks");
  if (m.flags & CMesh::kFlagRenderVertices) {
    Below(m.cornerRenderVertices, m.cornerCount, m.renderVertexCount, "corner render vertex");
    Below(m.renderVertexSources, m.renderVertexCount, m.vertexCount, "render vertex source");
    // Colours and camera-space normals are kept per render vertex and looked up by normal index.
    Below(m.cornerNormalIndices, m.cornerCount, m.renderVertexCount, "corner normal");
    Below(m.renderVertexNormals, m.renderVertexCount, m.renderVertexCount, "render vertex normal");
    if (m.normals.size() != m.renderVertexCount) Fail("normals");
  }
  if (!m.vertexBones.empty() && m.vertexBones.size() != m.vertexCount) Fail("bones");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::SetDebugSinkNull();
  CDbFile db;
  try {
    db.Read(data, size);
  } catch (const Vexagen::CException&) {
    return 0;
  }
  CFrameSet skeleton;
  for (const auto& [name, frame] : db.frames)
    skeleton.AddElement(frame.name, nullptr, frame.position, frame.rotation, frame.scale);
  CFrame parent;
  CFrame meshFrame(&parent, {1, 2, 3}, CQuaternion(0, 0, 0.6f, 0.8f), 2.0f);
  for (const auto& [name, record] : db.meshes) {
    for (uint32_t flags : {0x1u, 0x2u, 0x12u, 0x13u}) {
      CMesh mesh;
      if (!mesh.Build(record, flags)) continue;
      Check(mesh);
      mesh.BindBones(skeleton, meshFrame);
      mesh.BakeMarkedVertices(meshFrame);
    }
  }
  for (const auto& [name, record] : db.animations) {
    CAnimTrack track;
    ConvertAnimation(record, track);
    for (float t : {-1.0f, 0.0f, 0.5f, 7.0f, 1e9f}) CAnimTrack::Apply(track, t, meshFrame, 0);
  }
  for (const auto& [name, record] : db.lights) {
    CLight light;
    ConvertLight(record, light);
  }
  return 0;
}
