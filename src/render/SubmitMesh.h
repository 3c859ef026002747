#pragma once
// One rigid mesh through the vertex pipeline and a drawer family, for the scenes that draw their
// meshes themselves.
#include <cstdint>

#include "render/MeshRender.h"

class CFrame;

// The family's draw: CMeshRender::DrawMeshD3D or CMeshRender::DrawMeshSoft.
using MeshDrawMember = void (CMeshRender::*)(CCamera&, const CMesh&, uint32_t);

// The render flags a rigid mesh is submitted with: the camera's mode bits 1 and 2 with the fixed
// pipeline bits; a baked mesh (mesh flag 0x10) adds 0x1080000; without lights the lighting bits
// 0xC00000 are cleared.
constexpr uint32_t MeshDrawFlags(int32_t cameraMode, uint32_t meshFlags, bool lights) {
  uint32_t flags = uint32_t(cameraMode & 6) << 8 | 0x6700000u;
  if (meshFlags & 0x10u) flags |= 0x1080000u;
  if (!lights) flags &= ~0xC00000u;
  return flags;
}

// Submits one rigid mesh placed by frame in the order every submitter follows (transform, face
// list and texture coordinates, lit colours, lighting, fog, draw, reset) and draws it with draw;
// the render flags it was drawn with, 0 when the pipeline culled it.
uint32_t SubmitMesh(CMeshRender& renderer, CCamera& camera, CFrame& frame, const CMesh& mesh,
                    MeshDrawMember draw);
