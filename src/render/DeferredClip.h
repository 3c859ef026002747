#pragma once
// The face a mesh drawer stands on, and the cut of a translucent face that crosses the near or
// the far plane before it is queued for the back-to-front pass. Both drawer families (Direct3D and
// software) queue such faces the same way, so the cut lives with the renderer.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "geometry3d/Mesh.h"

class CCamera;
class CMeshRender;
struct CMaterial;

// The cursors of a drawer over the mesh's faces: the flag byte, the position and colour index
// triples and the two stage-coordinate triples (null when the drawer carries no such stage).
// They always stand on the same face.
struct MeshFaceCursor {
  const uint8_t* flags = nullptr;
  const uint16_t* positions = nullptr;
  const uint16_t* normals = nullptr;
  const CTexCoord* stage0 = nullptr;
  const CTexCoord* stage1 = nullptr;

  void Advance() {
    ++flags;
    positions += 3;
    // A mesh without normals has no normal indices to walk.
    if (normals) normals += 3;
    if (stage0) stage0 += 3;
    if (stage1) stage1 += 3;
  }
};

// The attributes a routine writes (DEFERRED_* bits): fixed when the routine is compiled, one
// routine per set, so that no vertex tests what it carries; or read at run time, the form the
// fixed sets replaced, kept as the benchmarks' baseline.
template <uint32_t kSet>
struct FixedAttributes {
  constexpr uint32_t Set() const { return kSet; }
};
struct RuntimeAttributes {
  uint32_t set;
  uint32_t Set() const { return set; }
};

// The sixteen instantiations of a routine, one per attribute set, indexed by the set:
// make.template operator()<kSet>() gives the routine of kSet.
namespace attribute_sets {
template <typename Function, typename Make, size_t... kSets>
constexpr std::array<Function, 16> Table(Make make, std::index_sequence<kSets...>) {
  return {make.template operator()<uint32_t(kSets)>()...};
}
}  // namespace attribute_sets
template <typename Function, typename Make>
constexpr std::array<Function, 16> AttributeSetTable(Make make) {
  return attribute_sets::Table<Function>(make, std::make_index_sequence<16>{});
}

// The attributes of mask that the renderer holds for the mesh just transformed: lit colours,
// specular values, and the stages the pipeline gave coordinates for. A drawer picks the routines
// of this set once per mesh.
uint32_t HeldAttributes(const CMeshRender& renderer, uint32_t mask);
// The same for the face under the cursor: the stages it walks.
uint32_t HeldAttributes(const CMeshRender& renderer, const MeshFaceCursor& face, uint32_t mask);

// Cuts the face under the cursor against one plane (the near plane when its flag byte has 0x10,
// else the far plane), projects the new corners in perspective and appends the polygon to the
// renderer's deferred lists as one DeferredFace of the member's attribute set mask, its vertices
// written with the attributes of kHeld (the held part of mask: DEFERRED_* bits): colours from
// the renderer's lit colours, specular from its specular values, stage 0 and 1 from the cursor.
// The depth key is the mean rhw of the polygon's vertices. A face that keeps no vertex is not
// queued. The cursor is not moved. One instantiation per set, 0 to 15.
template <uint32_t kHeld>
void ClipDeferredFace(CMeshRender& renderer, const CCamera& camera, const MeshFaceCursor& face,
                      uint32_t mask, const CMaterial* material, uint32_t faceTag);
// The same for a caller without a fixed set: the held set is chosen once per face.
void ClipDeferredFace(CMeshRender& renderer, const CCamera& camera, const MeshFaceCursor& face,
                      uint32_t mask, const CMaterial* material, uint32_t faceTag);
// The one routine that tests each attribute at every vertex: the benchmarks' baseline.
void ClipDeferredFaceTestingEach(CMeshRender& renderer, const CCamera& camera,
                                 const MeshFaceCursor& face, uint32_t mask,
                                 const CMaterial* material, uint32_t faceTag);

// Appends the face under the cursor whole (three corners as projected) to the renderer's
// deferred lists as one DeferredFace of the member's attribute set mask, its vertices written with
// the attributes of kHeld, as ClipDeferredFace writes them; its depth key is the corners' rhw
// summed in order, times the float nearest one third. The cursor is not moved. One instantiation
// per set, 0 to 15.
template <uint32_t kHeld>
void QueueDeferredFace(CMeshRender& renderer, const MeshFaceCursor& face, uint32_t mask,
                       const CMaterial* material, uint32_t faceTag);
