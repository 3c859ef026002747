// Texture coordinates the pipeline makes for the two texture stages of the drawers, per corner of
// every kept face (face-major: corner k of face f at 3f + k): the mesh's own, a sphere map of the
// camera-space normals, a scaled copy, a light spot projected onto the faces near the first
// light, or a planar projection.
#include <cmath>

#include "geometry3d/Camera.h"
#include "geometry3d/FastSqrt.h"
#include "geometry3d/Geometry.h"
#include "geometry3d/GeometryPipeline.h"
#include "geometry3d/Light.h"
#include "geometry3d/PipelineSupport.h"
#include "geometry3d/Transform.h"

using namespace RenderFlags;
using namespace ClipCodes;

namespace {

// Camera-space normals of a rigid mesh's render vertices, shared by every pipeline: it only
// grows and lives until the program ends.
CAlignedVector<CVector>& ScratchNormals() {
  // The contents last only until the next rigid sphere map, which overwrites them from index 0.
  static CAlignedVector<CVector> normals;
  return normals;
}

// Maps a normal's x and y from -1..1 to 0..1, so a normal facing straight along the view axis (0,
// 0) lands at the texture's middle (0.5, 0.5).
CTexCoord SphereMap(float x, float y) { return {(x + 1.0f) * 0.5f, (y + 1.0f) * 0.5f}; }

// Texture units per object unit: along a unit axis one repeat covers 250 units.
constexpr float kPlanarScale = 0.004f;
// Compared with a squared length, so an axis shorter than about 0.032 counts as degenerate.
constexpr float kParallelAxis = 0.001f;

}  // namespace

// Handles the two stages in turn and returns a mask with bit i set when stage i has coordinates,
// so 3 means both. The light spot also hides faces, and since stage 1 runs after stage 0 it skips
// the faces hidden there.
uint32_t CGeometryPipeline::GenerateTexCoords(CCamera& camera, CFrame& frame, const CMesh& mesh,
                                              uint32_t flags) {
  CStageTimer timer(statistics.texGeneration);
  const uint32_t faces = std::min(mesh.faceCount, faceCapacity);
  const bool hasCorners = mesh.cornerRenderVertices.size() >= 3 * size_t(faces);
  uint32_t result = 0;
  for (int i = 0; i < 2; ++i) {
    const CTexCoord* source = stageSources[i];
    // A source set for the stage wins; the mesh's own coordinates stand in only when they cover
    // all corners, otherwise source stays null.
    if (!source && (mesh.flags & CMesh::kFlagTexCoords) &&
        mesh.texCoords.size() >= 3 * size_t(mesh.faceCount))
      source = mesh.texCoords.data();
    CTexCoord* out = stageCoords[i].data();
    const float ou = stageOffsets[i][0], ov = stageOffsets[i][1];
    const float su = stageScales[i][0], sv = stageScales[i][1];
    auto kept = [this](uint32_t f) { return !(currentFaceFlags[f] & kHidden); };

    stageResults[i] = nullptr;
    switch (stageModes[i]) {
      case kTexMesh:
        // The array is handed on without a copy, so stage offsets and scales have no effect here;
        // a null source leaves the stage's bit clear.
        stageResults[i] = source;
        break;

      case kTexSphereMap: {
        // Without render vertices there are no normals to map.
        if (!hasCorners) break;
        if (!(flags & kCameraSpace)) {
          CTransform rotation;
          // Rotation alone, without the frames' scales, keeps unit normals unit, which SphereMap
          // needs to stay within 0..1.
          rotation.SetRelative(&camera.frame, &frame, CTransform::kRotation);
          auto& scratch = ScratchNormals();
          const uint32_t n = std::min<uint32_t>(mesh.renderVertexCount, mesh.normals.size());
          if (scratch.size() < n) scratch.resize(n);
          for (uint32_t j = 0; j < n; ++j) {
            const CVector4& v = mesh.normals[j];
            rotation.matrix.Transform(scratch[j], CVector(v.x, v.y, v.z));
          }
          for (uint32_t f = 0; f < faces; ++f) {
            if (!kept(f)) continue;
            for (int k = 0; k < 3; ++k) {
              const uint16_t r = mesh.cornerRenderVertices[3 * f + k];
              // Corners whose render vertex has no normal get default coordinates instead of
              // reading past the n converted normals.
              out[3 * f + k] = r < n ? SphereMap(scratch[r].x, scratch[r].y) : CTexCoord{};
            }
          }
        } else {
          VertexNormalsDriver(CurrentProcessorClass(), mesh);
          // Leaving before stageResults is set means the stage offers nothing.
          if (mesh.cornerNormalIndices.size() < 3 * size_t(faces)) break;
          for (uint32_t f = 0; f < faces; ++f) {
            if (!kept(f)) continue;
            for (int k = 0; k < 3; ++k) {
              const CVector4& n = vertexNormals[mesh.cornerNormalIndices[3 * f + k]];
              out[3 * f + k] = SphereMap(n.x, n.y);
            }
          }
        }
        stageResults[i] = out;
        break;
      }

      case kTexScaled:
        // Nothing to scale without a source: the stage offers no coordinates.
        if (!source) break;
        for (uint32_t f = 0; f < faces; ++f) {
          if (!kept(f)) continue;
          for (int k = 0; k < 3; ++k) {
            const CTexCoord& s = source[3 * f + k];
            // Scale first, then offset: u = 0.25 with scale 2 and offset 0.5 gives 1.0.
            out[3 * f + k] = {ou + su * s.u, ov + sv * s.v};
          }
        }
        stageResults[i] = out;
        break;

      case kTexLightSpot: {
        // Set before the early exits: without a light or with the mesh out of reach, clipAnd
        // becomes kPlanes and the stage still reports its array, with nothing new written to it.
        stageResults[i] = out;
        // This mode reads the stage's u scale as the light's radius in object units; the v scale
        // is not used.
        const float r = su;
        if (lights.empty()) {
          clipAnd = kPlanes;
          break;
        }
        CLight& light = *lights.front();
        light.frame.UpdateWorld();
        const CVector L = ToObjectSpace(frame, light.frame.WorldPosition());
        if (!SpheresOverlap(L, 2.0f * r, mesh.box.centre, mesh.box.radius)) {
          clipAnd = kPlanes;
          break;
        }
        for (uint32_t f = 0; f < faces; ++f) {
          if (!kept(f)) continue;
          const CPlane& plane = mesh.facePlanes[f];
          // Signed distance of the light from the face's plane. The test below uses its magnitude,
          // so a light behind the face within r also counts.
          const float dist = DotProduct(plane.normal, L) - plane.d;
          if (std::fabs(dist) >= r) {
            currentFaceFlags[f] = kHidden;
            continue;
          }
          // Q is the light's foot on the plane, and the sphere of radius r cuts the plane in a
          // circle of radius rho around Q. With r = 5 and dist = 3, rho is 4 and s is 0.125, so a
          // corner 4 units from Q along e1 gets ou + 0.5. Offsets of 0.5 therefore fit the circle
          // exactly into 0..1.
          const CVector Q = L - plane.normal * dist;
          const float rho2 = r * r - dist * dist;
          const float rho = rho2 == 0.0f ? 0.0f : FastSqrt(rho2);
          const float s = 0.5f / rho;
          const uint16_t* idx = &mesh.indices[3 * f];
          const CVector edge = mesh.vertices[idx[1]] - mesh.vertices[idx[0]];
          // The spot's axes follow the face's first edge, so its orientation differs from face to
          // face while its centre and size do not depend on that edge.
          const CVector e1 = edge * FastInvSqrt(edge.SquaredLength());
          const CVector e2 = CrossProduct(e1, plane.normal);
          for (int k = 0; k < 3; ++k) {
            const CVector D = mesh.vertices[idx[k]] - Q;
            out[3 * f + k] = {ou + s * DotProduct(D, e1), ov + s * DotProduct(D, e2)};
          }
        }
        break;
      }

      case kTexPlanar:
        for (uint32_t f = 0; f < faces; ++f) {
          if (!kept(f)) continue;
          const CVector& n = mesh.facePlanes[f].normal;
          // For n = (0, 0, 1) the first product is zero and the second gives t = (-1, 0, 0), b =
          // (0, -1, 0), so a vertex at x = 250 gets u = -1. For a unit normal the second is long
          // enough whenever the first is too short.
          CVector t(n.y, -n.x, 0.0f);                                    // n x (0, 0, 1)
          if (t.SquaredLength() < kParallelAxis) t = {-n.z, 0.0f, n.x};  // n x (0, 1, 0)
          if (t.SquaredLength() < kParallelAxis) t = {0.0f, n.z, -n.y};  // n x (1, 0, 0)
          const CVector b = CrossProduct(n, t);
          for (int k = 0; k < 3; ++k) {
            const CVector& V = mesh.vertices[mesh.indices[3 * f + k]];
            out[3 * f + k] = {kPlanarScale * DotProduct(V, t), kPlanarScale * DotProduct(V, b)};
          }
        }
        stageResults[i] = out;
        break;

      default:
        break;
    }
    if (stageResults[i]) result |= 1u << i;
  }
  return result;
}
