#pragma once
// Fills a family's table of twelve mesh drawers from one drawing algorithm, instantiated once per
// attribute set, so that no drawer tests at run time which attributes it carries.
#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "render/DeferredClip.h"
#include "render/MeshRender.h"

// The attributes (DEFERRED_* bits) of each drawer, in table order: stage 1 comes only with
// stage 0.
inline constexpr uint32_t kDrawerMasks[kMeshDrawerCount] = {0, 1, 2, 3, 4, 5, 6, 7, 12, 13, 14, 15};

// A family's algorithm: draws the mesh just transformed with the attributes of mask.
using MeshDrawAlgorithm = uint32_t (*)(CMeshRender& renderer, CCamera& camera, const CMesh& mesh,
                                       uint32_t mask);

// Draws the mesh with the instantiation of a family's drawing routine for the attributes of mask
// that the renderer holds for it, chosen once per mesh. Make is a lambda without captures whose
// operator()<kHeld>() gives the routine of the set kHeld.
template <typename Make>
uint32_t DrawHeldSet(Make, CMeshRender& renderer, CCamera& camera, const CMesh& mesh,
                     uint32_t mask) {
  static constexpr std::array<MeshDrawAlgorithm, 16> kDraws =
      AttributeSetTable<MeshDrawAlgorithm>(Make{});
  return kDraws[HeldAttributes(renderer, mask)](renderer, camera, mesh, mask);
}

namespace drawer_table {
template <MeshDrawAlgorithm kDraw, uint32_t kMask>
uint32_t Drawer(CMeshRender& renderer, CCamera& camera, const CMesh& mesh) {
  return kDraw(renderer, camera, mesh, kMask);
}
template <MeshDrawAlgorithm kDraw, size_t... kIndex>
void Fill(CMeshDrawerTable& table, std::index_sequence<kIndex...>) {
  ((table.drawers[kIndex] = &Drawer<kDraw, kDrawerMasks[kIndex]>), ...);
}
}  // namespace drawer_table

template <MeshDrawAlgorithm kDraw>
void FillDrawerTable(CMeshDrawerTable& table) {
  drawer_table::Fill<kDraw>(table, std::make_index_sequence<kMeshDrawerCount>{});
}
