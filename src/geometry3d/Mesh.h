#pragma once
// The runtime mesh: the drawable and collidable form of a scene-database mesh record. Build
// copies and derives, once, every array that the vertex pipeline, its SIMD kernels, the collision
// tests and the box operations read, so that drawing and collision only read ready arrays.
//
// Lists that the kernels walk end with a marker: an x word (or index) of 0xFFFFFFFF (0xFFFF), so
// a mesh holds at most 65,535 vertices, triangles and render vertices. A record that breaks the
// limits or whose lists disagree with its counts is refused: Build returns false and leaves an
// empty mesh (name and box kept, no vertices, no triangles) that draws and collides with nothing.
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "geometry3d/DbRecords.h"
#include "geometry3d/OrientedBox.h"
#include "geometry3d/Plane.h"
#include "geometry3d/Vector.h"

class CFrame;
class CFrameSet;
struct CMaterial;

// Four floats: a vector padded for the kernels (the fourth carries no value).
struct CVector4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;
};

struct CTexCoord {
  float u = 0.0f;
  float v = 0.0f;
};

// Four vertices: their four x, then their four y, then their four z.
struct alignas(16) CVertexBlock {
  float x[4] = {0, 0, 0, 0};
  float y[4] = {0, 0, 0, 0};
  float z[4] = {0, 0, 0, 0};
};
static_assert(sizeof(CVertexBlock) == 48);

// Four face planes: the x, y and z of their normals, then their d.
struct alignas(16) CPlaneBlock {
  float x[4] = {0, 0, 0, 0};
  float y[4] = {0, 0, 0, 0};
  float z[4] = {0, 0, 0, 0};
  float d[4] = {0, 0, 0, 0};
};
static_assert(sizeof(CPlaneBlock) == 64);

// Hands out storage on a 64-byte boundary, where the SIMD kernels want the first block.
template <typename T>
struct CAlignedAllocator {
  using value_type = T;
  static constexpr std::align_val_t kAlignment{64};
  CAlignedAllocator() = default;
  template <typename U>
  CAlignedAllocator(const CAlignedAllocator<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), kAlignment)); }
  void deallocate(T* p, size_t) { ::operator delete(p, kAlignment); }
  template <typename U>
  bool operator==(const CAlignedAllocator<U>&) const {
    return true;
  }
};

template <typename T>
using CAlignedVector = std::vector<T, CAlignedAllocator<T>>;

class CMesh {
 public:
  // Build flags.
  static constexpr uint32_t kBuildEdges = 0x1;   // face materials and edge planes
  static constexpr uint32_t kBuildRender = 0x2;  // texture coordinates, bones, render vertices
  static constexpr uint32_t kBuildMarks = 0x10;  // vertex marks
  // Mesh flags.
  static constexpr uint32_t kFlagEdges = 0x1;
  static constexpr uint32_t kFlagRender = 0x2;
  static constexpr uint32_t kFlagBaked = 0x10;
  static constexpr uint32_t kFlagRenderVertices = 0x20;
  static constexpr uint32_t kFlagTexCoords = 0x100;
  static constexpr uint32_t kFlagBakeDone = 0x10000000;
  // The most vertices, triangles or render vertices a mesh may hold: 0xFFFF ends index lists.
  static constexpr uint32_t kMaxElements = 0xFFFF;

  // Fills this new mesh from the record; false when the record is refused (see above).
  bool Build(const CDbMesh& record, uint32_t buildFlags);
  void ComputeBoxVectors();
  void BuildVertexBlocks();
  void BuildPlaneBlocks();
  // Re-expresses every vertex in the frame of its bone (an element of the skeleton, matched by
  // name) and regroups the vertices by bone, in skeleton order. False, with nothing changed, when
  // a vertex's bone lies beyond the 256 elements a bone byte can name.
  bool BindBones(CFrameSet& skeleton, CFrame& meshFrame);
  // Moves the marked vertices from frame's space into its parent's space, once.
  void BakeMarkedVertices(CFrame& frame);

  std::string name;
  COrientedBox box;
  uint32_t flags = 0;
  float boxRows[3][4] = {};
  CVector4 halfAxes[3];
  CVector4 centre;
  uint32_t vertexCount = 0;
  uint32_t faceCount = 0;
  uint32_t cornerCount = 0;
  uint32_t renderVertexCount = 0;
  uint32_t renderNormalCount = 0;
  uint32_t materialCount = 0;
  // One runtime material per slot of the record, bound by the loader that owns the materials
  // (null where the slot names no material); not owned.
  std::vector<CMaterial*> materials;
  std::vector<CVector> vertices;
  std::vector<uint8_t> vertexMarks;
  std::vector<uint8_t> vertexBones;
  std::vector<uint16_t> materialFaceCounts;
  std::vector<uint32_t> words2;
  std::vector<CPlane> facePlanes;
  std::vector<uint16_t> faceMaterials;
  std::vector<uint16_t> indices;
  std::vector<uint16_t> cornerRenderVertices;
  std::vector<uint16_t> cornerNormalIndices;
  std::vector<CTexCoord> texCoords;
  std::vector<CPlane> edgePlanes;
  std::vector<uint16_t> materialRenderVertexCounts;
  std::vector<uint16_t> renderVertexSources;
  std::vector<uint16_t> renderVertexNormals;
  std::vector<CVector4> normals;
  std::vector<std::string> boneNames;
  std::vector<uint16_t> boneVertexCounts;
  CAlignedVector<CVertexBlock> vertexBlocks;
  CAlignedVector<CPlaneBlock> planeBlocks;

 private:
  bool BuildFrom(const CDbMesh& record, uint32_t buildFlags);
  bool DeriveRenderVertices(const CDbMesh& record, const std::vector<uint16_t>& faceMaterialOf);
  void BuildEmpty(const CDbMesh& record);
};

// The free forms the loaders call.
bool BuildMesh(const CDbMesh& record, CMesh& mesh, uint32_t buildFlags);
bool BindMeshBones(CMesh& mesh, CFrame& frame, CFrameSet& skeleton);
void BakeMeshMarkedVertices(CMesh& mesh, CFrame& frame);

// The word that ends the vertex, plane and block lists, as a float's bits.
float MeshEndMarker();
bool IsMeshEndMarker(float x);
