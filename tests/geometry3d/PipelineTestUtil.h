#pragma once
// Helpers of the vertex pipeline tests: a camera looking down +z from the origin, meshes made
// with dbtool's text form, and a submitter that hands a mesh to the pipeline in the order every
// drawer follows.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "MeshTestUtil.h"
#include "framework/Cpu.h"
#include "geometry3d/Camera.h"
#include "geometry3d/FrameSet.h"
#include "geometry3d/GeometryPipeline.h"
#include "geometry3d/Material.h"
#include "geometry3d/Mesh.h"

// Forces a processor feature word while it lives: the pipeline picks its processor class from it
// at every call, and a test must not depend on the host's processor. The default is no feature,
// the portable routines.
class ForcedCpuFeatures {
 public:
  explicit ForcedCpuFeatures(uint32_t features = 0) : m_saved(Vexagen::CpuFeatures) {
    Vexagen::CpuFeatures = features;
  }
  ~ForcedCpuFeatures() { Vexagen::CpuFeatures = m_saved; }
  ForcedCpuFeatures(const ForcedCpuFeatures&) = delete;
  ForcedCpuFeatures& operator=(const ForcedCpuFeatures&) = delete;

 private:
  uint32_t m_saved;
};

// A 640 x 480 camera at the origin of the world, looking along +z, viewport the whole screen.
inline void SetupCamera(CCamera& camera) {
  camera.SetViewport(0, 479, 639, 0);
  camera.SetCenter(320.0f, 240.0f);
}

// A mesh built from dbtool's text form (one mesh record "M").
inline CMesh BuiltMesh(const std::string& text, uint32_t buildFlags = CMesh::kBuildRender) {
  CMesh mesh;
  EXPECT_TRUE(mesh.Build(MeshRecord(text), buildFlags));
  return mesh;
}

// A cube of half side 1 about the origin, faces wound so their planes face outward; one material
// and one normal per face, so every face has render vertices of its own.
inline std::string CubeText() {
  return R"(
mesh "M"
  materials "A"
  vertex -1 -1 -1
  vertex 1 -1 -1
  vertex 1 1 -1
  vertex -1 1 -1
  vertex -1 -1 1
  vertex 1 -1 1
  vertex 1 1 1
  vertex -1 1 1
  face 0 3 2 0
  face 0 2 1 0
  face 4 5 6 0
  face 4 6 7 0
  face 0 4 7 0
  face 0 7 3 0
  face 1 2 6 0
  face 1 6 5 0
  face 0 1 5 0
  face 0 5 4 0
  face 3 7 6 0
  face 3 6 2 0
  cornerNormals 0 0 -1  0 0 -1  0 0 -1  0 0 -1  0 0 -1  0 0 -1
  cornerNormals 0 0 1  0 0 1  0 0 1  0 0 1  0 0 1  0 0 1
  cornerNormals -1 0 0  -1 0 0  -1 0 0  -1 0 0  -1 0 0  -1 0 0
  cornerNormals 1 0 0  1 0 0  1 0 0  1 0 0  1 0 0  1 0 0
  cornerNormals 0 -1 0  0 -1 0  0 -1 0  0 -1 0  0 -1 0  0 -1 0
  cornerNormals 0 1 0  0 1 0  0 1 0  0 1 0  0 1 0  0 1 0
end
)";
}

// The render flags of submission step 1.
inline uint32_t SubmitFlags(const CCamera& camera, const CMesh& mesh, bool boneSkinned,
                            bool hasLights) {
  const uint32_t kind = uint32_t(camera.mode & 6) << 8;
  uint32_t flags = kind | (boneSkinned ? 0x7700000u : 0x6700000u);
  if (!boneSkinned && (mesh.flags & CMesh::kFlagBaked)) flags |= 0x1080000u;
  if (!hasLights) flags &= ~0xC00000u;
  return flags;
}

// What the submitter did with one mesh.
struct Submission {
  bool drawn = false;
  uint32_t flags = 0;  // as handed to the drawer
};

// Submits one mesh in the drawers' order (steps 1 to 10): transform, texture coordinates, lit
// colours, lighting, fog, draw, reset. groups stands for the drawer's material list; draw sees the
// pipeline before ResetModes. bones: a bone-skinned mesh, transformed by runs, lit in the first
// bone's frame.
inline Submission SubmitMesh(CGeometryPipeline& p, CCamera& camera, CFrame& frame,
                             const CMesh& mesh, const std::vector<const CMaterial*>& groups,
                             CFrameSet* bones = nullptr,
                             const std::function<void(uint32_t)>& draw = nullptr) {
  Submission out;
  uint32_t flags = SubmitFlags(camera, mesh, bones != nullptr, !p.lights.empty());
  if (bones)
    p.TransformMeshFrames(camera, *bones, mesh, flags);
  else
    p.TransformMesh(camera, frame, mesh, flags);
  if (!(p.clipAnd & 0x3F)) {
    p.materials = groups;
    flags |= p.GenerateTexCoords(camera, bones ? *RootFrame : frame, mesh, flags);
    if (bones || !(p.clipAnd & 0x3F)) {
      CFrame& lightFrame = bones && !bones->elements.empty() ? bones->elements[0]->frame : frame;
      if (mesh.flags & CMesh::kFlagRenderVertices) {
        if (!bones && p.litColorMode != CGeometryPipeline::kModeOff) {
          flags |= p.GetLitColorFlag(camera, lightFrame, mesh, flags);
          p.currentLitColors = p.litColors.data();
        }
        if (flags & 0x400000) {
          p.SetupLights(camera, lightFrame, mesh, flags);
          if (flags & 0x800000) {
            p.currentSpecularValues =
                bones ? p.specularValues.data() : p.LightSpecular(camera, lightFrame, mesh, flags);
            flags |= 0x40000;
          }
          p.currentLitColors = p.LightVertices(camera, lightFrame, mesh, flags);
          flags |= 0x20000;
        } else if (p.currentLitColors || (flags & 0x10000000)) {
          if (!p.currentLitColors) p.currentLitColors = p.litColors.data();
          flags |= 0x20000;
        }
        if (bones || p.fogMode != CGeometryPipeline::kModeOff)
          flags |= p.ComputeFog(camera, lightFrame, mesh, flags);
      }
      out.drawn = true;
      out.flags = flags;
      if (draw) draw(flags);
    }
  }
  p.ResetModes();
  return out;
}
