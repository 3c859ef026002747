#pragma once
// A binary tree of axis-aligned boxes over the triangles of one mesh, so that collision and picking
// run the exact face tests only on the few triangles near a query. The tree holds triangle numbers;
// the geometry stays in the mesh. Triangle numbers are 16-bit: a tree covers at most 65,535
// triangles.
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "geometry3d/BoundingBox.h"
#include "geometry3d/Vector.h"

struct CDbMesh;
class CMesh;

// An interior node always has both children; a node without a left child is a leaf.
class CBoxTreeNode {
 public:
  CBoxTreeNode();
  explicit CBoxTreeNode(const CBoundingBox& bounds);
  CBoxTreeNode(const CBoxTreeNode&) = delete;
  CBoxTreeNode& operator=(const CBoxTreeNode&) = delete;
  // Deletes the children.
  virtual ~CBoxTreeNode();

  bool IsLeaf() const { return !left; }
  // The triangle numbers of a leaf; none for an interior node.
  virtual std::span<const uint16_t> Triangles() const;
  // Nodes alive in the process, for checks that a tree is freed exactly once.
  static int LiveCount();

  // Encloses every vertex of every triangle below the node.
  CBoundingBox bounds;
  std::unique_ptr<CBoxTreeNode> left;
  std::unique_ptr<CBoxTreeNode> right;
};

class CBoxTreeLeaf : public CBoxTreeNode {
 public:
  CBoxTreeLeaf(const CBoundingBox& bounds, std::span<const uint16_t> triangles);
  std::span<const uint16_t> Triangles() const override;

  // In the order the build handed them over.
  std::vector<uint16_t> triangles;
};

// The triangles of a mesh as the build reads them: vertex positions and three vertex numbers per
// triangle.
struct CTriangleSoup {
  std::span<const CVector> vertices;
  std::span<const uint16_t> indices;
  uint32_t triangleCount = 0;
};

// Deletes the tree in root, then builds one over triangles 0 ... count - 1 of the mesh with at
// most leafSize triangles per leaf. Refused (false, root left empty) when the leaf size is 0
// (splitting would never end), when the mesh has more than 65,535 triangles (the numbers are
// 16-bit), or when its lists disagree with its counts.
bool BuildMeshBoxTree(const CDbMesh& mesh, std::unique_ptr<CBoxTreeNode>& root, uint32_t leafSize);
bool BuildMeshBoxTree(const CMesh& mesh, std::unique_ptr<CBoxTreeNode>& root, uint32_t leafSize);
bool BuildMeshBoxTree(const CTriangleSoup& mesh, std::unique_ptr<CBoxTreeNode>& root,
                      uint32_t leafSize);

// A node (or a leaf) over the given triangles with the given bounds. Null when refused: a leaf size
// of 0, more than 65,535 triangles, a triangle number beyond the mesh or a vertex number beyond its
// vertices.
std::unique_ptr<CBoxTreeNode> BuildBoxTree(const CDbMesh& mesh, const CBoundingBox& bounds,
                                           std::span<const uint16_t> triangles, uint32_t leafSize);
std::unique_ptr<CBoxTreeNode> BuildBoxTree(const CTriangleSoup& mesh, const CBoundingBox& bounds,
                                           std::span<const uint16_t> triangles, uint32_t leafSize);

// A callable taking a triangle number, referred to, not copied: it must outlive the query call.
// Whatever it returns is ignored.
class CTriangleCallback {
 public:
  CTriangleCallback() = default;
  template <typename F,
            typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, CTriangleCallback>>>
  CTriangleCallback(F&& f)  // NOLINT(google-explicit-constructor): lambdas pass straight in
      : m_object(const_cast<void*>(static_cast<const void*>(&f))),
        m_call([](void* object, uint16_t triangle) {
          (*static_cast<std::remove_reference_t<F>*>(object))(triangle);
        }) {}

  explicit operator bool() const { return m_call != nullptr; }
  void operator()(uint16_t triangle) const { m_call(m_object, triangle); }

 private:
  void* m_object = nullptr;
  void (*m_call)(void*, uint16_t) = nullptr;
};

// A reusable query: each query empties the hit list and fills it in depth-first order, left child
// before right, unless a callback takes the triangles instead. The list keeps its storage from one
// query to the next.
class CBoxTreeQuery {
 public:
  // Boxes that merely touch overlap.
  void QueryBox(const std::unique_ptr<CBoxTreeNode>& root, const CBoundingBox& box,
                CTriangleCallback callback = {});
  void QuerySegment(const std::unique_ptr<CBoxTreeNode>& root, const CVector& p0, const CVector& p1,
                    CTriangleCallback callback = {});

  std::vector<uint16_t> hits;

 private:
  template <typename Test>
  void Visit(const CBoxTreeNode& root, const Test& test);
  void Report(const CBoxTreeNode& node);

  const std::unique_ptr<CBoxTreeNode>* m_root = nullptr;
  CTriangleCallback m_callback;
  std::vector<const CBoxTreeNode*> m_stack;
};
