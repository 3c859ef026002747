#pragma once
// The twelve Direct3D mesh drawers: one algorithm parameterised by the attributes a variant
// carries (lit colours, specular values, stage-0 and stage-1 coordinates). Each walks the mesh's
// material groups, sets the group's device states, and writes every surviving face into the
// renderer's polygon buffer (one draw call per group), or queues it in the renderer's deferred
// lists when the group is translucent.
#include <cstdint>

#include "render/DeferredClip.h"
#include "render/MeshRender.h"

struct CMaterial;

namespace meshd3d {

// What the drawers do with a group after its states are set.
enum GroupResult : uint32_t { kGroupFlat = 0, kGroupDraw = 1, kGroupDefer = 2 };

// Device states and buffer colour rule for one material group: kGroupFlat for a group without a
// material or texture (drawn in a flat colour), kGroupDraw, or kGroupDefer for a translucent group
// (nothing set).
uint32_t SetGroupMaterialD3D(CMeshRender& renderer, CD3DPolyBuffer& buffer,
                             const CMaterial* material);

// Draws the mesh the pipeline has just transformed with the attributes of mask (DEFERRED_*);
// returns the number of material groups walked.
uint32_t DrawMeshD3DVariant(CMeshRender& renderer, CCamera& camera, const CMesh& mesh,
                            uint32_t mask);

// Writes a drawn face that crosses the near or the far plane (or both) into the buffer: cut
// against both planes in one pass, new corners projected in perspective, 0, 3, 4 or 5 vertices
// added as one fan, with the attributes of kHeld (DEFERRED_* bits the renderer holds for the
// face). The fan is begun even when nothing is added. One instantiation per set, 0 to 15.
template <uint32_t kHeld>
void DrawClippedD3D(CMeshRender& renderer, const CCamera& camera, const MeshFaceCursor& face);
// The same with the held part of mask chosen once per face.
void DrawClippedD3D(CMeshRender& renderer, const CCamera& camera, const MeshFaceCursor& face,
                    uint32_t mask);
// The one routine that tests each attribute at every vertex: the benchmarks' baseline.
void DrawClippedD3DTestingEach(CMeshRender& renderer, const CCamera& camera,
                               const MeshFaceCursor& face, uint32_t mask);

// Fills MeshDrawersD3D() with the twelve drawers.
void RegisterD3DDrawers();

}  // namespace meshd3d
