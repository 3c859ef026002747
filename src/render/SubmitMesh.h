#pragma once
// One rigid mesh through the vertex pipeline and a drawer family, for the scenes that draw their
// meshes themselves.
#include <cstdint>

#include "render/MeshRender.h"

class CFrame;

// The family's draw: CMeshRender::DrawMeshD3D or CMeshRender::DrawMeshSoft.
using MeshDrawMember = void (CMeshRender::*)(CCamera&, const CMesh&, uint32_t);

// Submits one rigid mesh placed by frame in the order every submitter follows (transform, face
// list and texture coordinates, lit colours, lighting, fog, draw, reset) and draws it with draw;
// the render flags it was drawn with, 0 when the pipeline culled it.
uint32_t SubmitMesh(CMeshRender& renderer, CCamera& camera, CFrame& frame, const CMesh& mesh,
                    MeshDrawMember draw);
