#pragma once
// The twelve software mesh drawers: one algorithm parameterised by the attributes a variant
// carries (lit colours, specular values, stage-0 and stage-1 coordinates). Each walks the mesh's
// material groups, binds the group's material to the rasterizer and draws every surviving face
// at once through the rasterizer's vertex list, or queues it in the renderer's deferred lists
// when the material is translucent with variable weights only.
#include <cstdint>

#include "render/DeferredClip.h"
#include "render/MeshRender.h"

class CFrame;
struct CMaterial;

namespace meshsoft {

// Routine flags of the material set-up.
constexpr uint32_t kRoutineFlat = 0x1;
constexpr uint32_t kRoutineTextured = 0x20000a;
constexpr uint32_t kRoutinePaletted = 0x20800a;
constexpr uint32_t kRoutineKeyed = 0x60000a;
constexpr uint32_t kRoutinePalettedKeyed = 0x60800a;
constexpr uint32_t kRoutineDepth = 0x6;
constexpr uint32_t kRoutineVariable = 0x10000000;
constexpr uint32_t kRoutineAdd = 0x2000000;
constexpr uint32_t kRoutineSubtract = 0x8000000;
constexpr uint32_t kRoutineShaded = 0x100000;

// Material flag bits the set-up reads.
constexpr uint32_t kMaterialKey = 0x1;
constexpr uint32_t kMaterialAdd = 0x2;
constexpr uint32_t kMaterialSubtract = 0x4;
constexpr uint32_t kMaterialVariable = 0x2000000;

// What a drawer does with a material group once its material is set up.
enum SoftGroupResult : uint32_t { kSoftDrawNow = 1, kSoftDefer = 2 };

// Binds the material to the renderer's rasterizer (texture locked at the given mip level, held
// to the texture's chain) and selects its routine: kSoftDrawNow, or kSoftDefer when the material
// is translucent with variable weights alone, in which case nothing is set or locked and its
// faces are queued. The stage-1 material is not read (nothing sets one). A configuration no
// routine serves is drawn as the rasterizer's record 0 gives it (white lines); it is reported
// once per material in the trace.
uint32_t SetMaterialSoft(CMeshRender& renderer, const CMaterial* material, const CMaterial* stage1,
                         uint32_t level);

// Forgets which materials were warned about (tests).
void ResetRoutineWarnings();

// The attribute mask of a render key (DEFERRED_* bits); stage 1 without stage 0 carries none.
uint32_t AttributeMaskOfKey(uint32_t key);

// Draws the mesh the pipeline has just transformed with the attributes of mask; returns the
// number of material groups walked.
uint32_t DrawMeshSoftVariant(CMeshRender& renderer, CCamera& camera, const CMesh& mesh,
                             uint32_t mask);

// Draws an opaque face that crosses the near or the far plane (or both): cuts it against the
// slab between them in camera space, projects the new corners in perspective and draws the
// polygon (three to five vertices) with the routine the material selected. kLit: the corners
// carry the renderer's lit colours; kUv0: the cursor's stage-0 coordinates. Fields a routine
// does not carry are written white (colours) and 0 (u, v). The rasterizer draws neither specular
// values nor stage 1, so one instantiation serves each pair of the twelve members.
template <bool kLit, bool kUv0>
void DrawClippedSoft(CMeshRender& renderer, const CCamera& camera, const MeshFaceCursor& face);

// Submits one rigid mesh placed by frame in the order every submitter follows (transform, face
// list and texture coordinates, lit colours, lighting, fog, draw, reset) and draws it with the
// software drawers; the render flags it was drawn with, 0 when the pipeline culled it.
uint32_t SubmitMeshSoft(CMeshRender& renderer, CCamera& camera, CFrame& frame, const CMesh& mesh);

// Fills MeshDrawersSoft() with the twelve drawers.
void RegisterSoftDrawers();

}  // namespace meshsoft
