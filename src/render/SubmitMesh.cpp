/*
 * Takes one mesh through the renderer's vertex stages and hands it to the chosen draw member,
 * gathering in one flags word what the stages produced. Later stages take that word as input, so
 * the order of the calls matters. ResetModes runs for drawn and culled meshes alike.
 */
#include "render/SubmitMesh.h"

#include "geometry3d/Camera.h"
#include "geometry3d/GeometryPipeline.h"
#include "geometry3d/Mesh.h"

// One mesh in the order every submitter follows: transform, face list and texture coordinates,
// lit colours, lighting, fog, draw, reset.
uint32_t SubmitMesh(CMeshRender& r, CCamera& camera, CFrame& frame, const CMesh& mesh,
                    MeshDrawMember draw) {
  // Mode bits 2 and 4 move up to 0x200 and 0x400, so a mode of 6 starts the flags at 0x6700600.
  uint32_t flags = uint32_t(camera.mode & 6) << 8 | 0x6700000u;
  if (mesh.flags & CMesh::kFlagBaked) flags |= 0x1080000u;
  if (r.lights.empty()) flags &= ~0xC00000u;
  uint32_t drawn = 0;
  r.TransformMesh(camera, frame, mesh, flags);
  if (!(r.clipAnd & 0x3F)) {
    r.BuildFaceList(mesh, flags);
    flags |= r.GenerateTexCoords(camera, frame, mesh, flags);
    // Tested again after the face list and texture coordinates, so a mesh culled by then skips
    // lighting, fog and draw and returns 0.
    if (!(r.clipAnd & 0x3F)) {
      if (mesh.flags & CMesh::kFlagRenderVertices) {
        if (r.litColorMode != CGeometryPipeline::kModeOff) {
          flags |= r.GetLitColorFlag(camera, frame, mesh, flags);
          r.currentLitColors = r.litColors.data();
        }
        if (flags & RenderFlags::kLight) {
          r.SetupLights(camera, frame, mesh, flags);
          if (flags & RenderFlags::kSpecular) {
            r.currentSpecularValues = r.LightSpecular(camera, frame, mesh, flags);
            flags |= RenderFlags::kSpecularValues;
          }
          r.currentLitColors = r.LightVertices(camera, frame, mesh, flags);
          flags |= RenderFlags::kLitColors;
        } else if (r.currentLitColors || (flags & RenderFlags::kLitColorsHeld)) {
          if (!r.currentLitColors) r.currentLitColors = r.litColors.data();
          flags |= RenderFlags::kLitColors;
        }
        if (r.fogMode != CGeometryPipeline::kModeOff)
          flags |= r.ComputeFog(camera, frame, mesh, flags);
      }
      (r.*draw)(camera, mesh, flags);
      drawn = flags;
    }
  }
  r.ResetModes();
  return drawn;
}
