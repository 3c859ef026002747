/*
 * Turns the triangles of a mesh into a binary tree of boxes and answers box and segment queries
 * with the numbers of triangles that may be hit. The mesh forms are first reduced to one view of
 * vertices and indices, whose numbers are range-checked once, because the build then indexes
 * without checks. Splitting works from a stack of pending lists until a list fits in a leaf. A
 * query walks the finished tree from its own stack, skips subtrees whose box fails the test, and
 * hands over whole leaves, so the exact triangle test is left to the caller.
 */
#include "geometry3d/BoxTree.h"

#include <algorithm>

#include "common/Log.h"
#include "geometry3d/Boxes.h"
#include "geometry3d/DbRecords.h"
#include "geometry3d/Geometry.h"
#include "geometry3d/Mesh.h"

namespace {

// Both constructors raise it and the destructor lowers it. A leaf goes through the base
// constructor, so it counts once.
int liveNodes = 0;

// Triangle numbers are 16-bit.
constexpr uint32_t kMaxTriangles = 0xFFFF;

CTriangleSoup SoupOf(const CDbMesh& mesh) { return {mesh.vertices, mesh.indices, mesh.faceCount}; }

// The count is capped at the list size because first() must not be asked for more elements than
// the span has.
CTriangleSoup SoupOf(const CMesh& mesh) {
  // The runtime lists end with a marker that is not part of the mesh.
  return {std::span<const CVector>(mesh.vertices)
              .first(std::min<size_t>(mesh.vertexCount, mesh.vertices.size())),
          mesh.indices, mesh.faceCount};
}

// Every triangle number within the mesh and every vertex number of those triangles within its
// vertices, so that the build reads nothing beyond the lists.
bool Addressable(const CTriangleSoup& mesh, std::span<const uint16_t> triangles) {
  for (uint16_t t : triangles) {
    // Triangle t uses indices 3t to 3t + 2, so t = 5 needs at least 18 entries. This is tested
    // apart from triangleCount, as the count and the list may disagree.
    if (t >= mesh.triangleCount || 3 * size_t(t) + 2 >= mesh.indices.size()) return false;
    for (int k = 0; k < 3; ++k)
      if (mesh.indices[3 * size_t(t) + k] >= mesh.vertices.size()) return false;
  }
  return true;
}

// No range check here: Addressable must have accepted t first.
const CVector& Corner(const CTriangleSoup& mesh, uint16_t t, int k) {
  return mesh.vertices[mesh.indices[3 * size_t(t) + k]];
}

CBoundingBox TriangleBounds(const CTriangleSoup& mesh, std::span<const uint16_t> triangles) {
  CBoundingBox box = CBoundingBox::Empty();
  for (uint16_t t : triangles)
    for (int k = 0; k < 3; ++k) box.Extend(Corner(mesh, t, k));
  return box;
}

// The nine split directions, tried in this order; not normalised.
constexpr CVector kDirections[9] = {{1, 0, 0}, {0, 1, 0},  {0, 0, 1}, {1, 1, 0}, {1, -1, 0},
                                    {1, 0, 1}, {1, 0, -1}, {0, 1, 1}, {0, 1, -1}};

// A list of triangles still to be turned into the subtree stored in slot.
struct CPending {
  // Points at the local root or at a child pointer inside a heap node. Neither moves while the
  // build runs, so the address stays good.
  std::unique_ptr<CBoxTreeNode>* slot;
  CBoundingBox bounds;
  std::vector<uint16_t> triangles;
};

// Splits a list at its mean centroid along the direction that balances the two sides best, or
// deals it alternately when no direction separates any of its triangles. Arguments already
// checked. Works from an explicit stack: a badly spread mesh may split off one triangle per level.
std::unique_ptr<CBoxTreeNode> Build(const CTriangleSoup& mesh, const CBoundingBox& bounds,
                                    std::span<const uint16_t> triangles, uint32_t leafSize) {
  std::unique_ptr<CBoxTreeNode> root;
  std::vector<CPending> stack;
  stack.push_back({&root, bounds, std::vector<uint16_t>(triangles.begin(), triangles.end())});
  std::vector<CVector> centroids;
  while (!stack.empty()) {
    // Moved out before the pop, since the pushes below may reallocate the stack.
    CPending work = std::move(stack.back());
    stack.pop_back();
    const size_t n = work.triangles.size();
    // An empty list also ends here, as one leaf without triangles.
    if (n <= leafSize) {
      *work.slot = std::make_unique<CBoxTreeLeaf>(work.bounds, work.triangles);
      continue;
    }

    centroids.resize(n);
    CVector sum;
    for (size_t i = 0; i < n; ++i) {
      const uint16_t t = work.triangles[i];
      centroids[i] = (Corner(mesh, t, 0) + Corner(mesh, t, 1) + Corner(mesh, t, 2)) * 0.33333334f;
      sum += centroids[i];
    }
    const CVector mean = sum * (1.0f / float(n));
    // With the mean at the origin, the sign of a dot product tells the side, whatever the length
    // of the direction.
    for (CVector& c : centroids) c -= mean;

    int best = 0;
    size_t bestImbalance = 0;
    size_t bestNeg = 0;
    for (int d = 0; d < 9; ++d) {
      size_t neg = 0;
      for (const CVector& c : centroids)
        if (DotProduct(c, kDirections[d]) < 0.0f) ++neg;
      const size_t pos = n - neg;
      // Of 10 triangles, 4 negative and 6 others give 2, while 5 and 5 give 0. A centroid exactly
      // on the plane counts as positive.
      const size_t imbalance = neg > pos ? neg - pos : pos - neg;
      // A later direction must be strictly better.
      if (d == 0 || imbalance < bestImbalance) {
        best = d;
        bestImbalance = imbalance;
        bestNeg = neg;
      }
    }

    std::vector<uint16_t> leftList, rightList;
    // If even the best direction leaves one side empty, the others do too. Both branches give two
    // non-empty lists, because n is at least 2 here, so the lists shrink and the loop ends.
    if (bestNeg > 0 && bestNeg < n) {
      leftList.reserve(bestNeg);
      rightList.reserve(n - bestNeg);
      for (size_t i = 0; i < n; ++i)
        (DotProduct(centroids[i], kDirections[best]) < 0.0f ? leftList : rightList)
            .push_back(work.triangles[i]);
    } else {
      // Five triangles are dealt as positions 0, 2, 4 and 1, 3.
      leftList.reserve(n - n / 2);
      rightList.reserve(n / 2);
      for (size_t i = 0; i < n; ++i)
        (i % 2 == 0 ? leftList : rightList).push_back(work.triangles[i]);
    }

    auto node = std::make_unique<CBoxTreeNode>(work.bounds);
    const CBoundingBox leftBounds = TriangleBounds(mesh, leftList);
    const CBoundingBox rightBounds = TriangleBounds(mesh, rightList);
    // Taken before the pointer is moved into its slot; the node itself stays where it is on the
    // heap.
    CBoxTreeNode& built = *node;
    *work.slot = std::move(node);
    stack.push_back({&built.right, rightBounds, std::move(rightList)});
    stack.push_back({&built.left, leftBounds, std::move(leftList)});
  }
  return root;
}

}  // namespace

CBoxTreeNode::CBoxTreeNode() { ++liveNodes; }

CBoxTreeNode::CBoxTreeNode(const CBoundingBox& b) : bounds(b) { ++liveNodes; }

CBoxTreeNode::~CBoxTreeNode() { --liveNodes; }

int CBoxTreeNode::LiveCount() { return liveNodes; }

std::span<const uint16_t> CBoxTreeNode::Triangles() const { return {}; }

std::span<const uint16_t> CBoxTreeLeaf::Triangles() const { return triangles; }

CBoxTreeLeaf::CBoxTreeLeaf(const CBoundingBox& b, std::span<const uint16_t> t)
    : CBoxTreeNode(b), triangles(t.begin(), t.end()) {}

// Null can only mean refusal, since an empty list still yields a leaf.
std::unique_ptr<CBoxTreeNode> BuildBoxTree(const CTriangleSoup& mesh, const CBoundingBox& bounds,
                                           std::span<const uint16_t> triangles, uint32_t leafSize) {
  // A leaf size of 0 would split a one-triangle list forever.
  if (leafSize == 0 || triangles.size() > kMaxTriangles || !Addressable(mesh, triangles))
    return nullptr;
  return Build(mesh, bounds, triangles, leafSize);
}

std::unique_ptr<CBoxTreeNode> BuildBoxTree(const CDbMesh& mesh, const CBoundingBox& bounds,
                                           std::span<const uint16_t> triangles, uint32_t leafSize) {
  return BuildBoxTree(SoupOf(mesh), bounds, triangles, leafSize);
}

bool BuildMeshBoxTree(const CTriangleSoup& mesh, std::unique_ptr<CBoxTreeNode>& root,
                      uint32_t leafSize) {
  // Dropped before the checks, so a refused build cannot leave the previous tree in place.
  root.reset();
  if (leafSize == 0) {
    Trace("** box tree refused: leaf size 0");
    return false;
  }
  // Must come before the numbering below, where 65,536 would wrap to 0.
  if (mesh.triangleCount > kMaxTriangles) {
    Trace("** box tree refused: %u triangles, more than %u", unsigned(mesh.triangleCount),
          unsigned(kMaxTriangles));
    return false;
  }
  std::vector<uint16_t> all(mesh.triangleCount);
  for (uint32_t t = 0; t < mesh.triangleCount; ++t) all[t] = uint16_t(t);
  // The root box covers all the vertices, including those no triangle uses.
  root = BuildBoxTree(mesh, ComputeBoundingBox(mesh.vertices), all, leafSize);
  // Size and leaf size have passed by now, so only Addressable can have refused.
  if (!root) {
    Trace("** box tree refused: a triangle names a vertex the mesh does not hold");
    return false;
  }
  return true;
}

bool BuildMeshBoxTree(const CDbMesh& mesh, std::unique_ptr<CBoxTreeNode>& root, uint32_t leafSize) {
  return BuildMeshBoxTree(SoupOf(mesh), root, leafSize);
}

bool BuildMeshBoxTree(const CMesh& mesh, std::unique_ptr<CBoxTreeNode>& root, uint32_t leafSize) {
  return BuildMeshBoxTree(SoupOf(mesh), root, leafSize);
}

// Depth first, left subtree before right, from an explicit stack that keeps its storage.
template <typename Test>
void CBoxTreeQuery::Visit(const CBoxTreeNode& root, const Test& test) {
  m_stack.clear();
  m_stack.push_back(&root);
  while (!m_stack.empty()) {
    const CBoxTreeNode& node = *m_stack.back();
    m_stack.pop_back();
    // Dropping the node drops its whole subtree, which is right only while a box encloses
    // everything below it.
    if (!test(node.bounds)) continue;
    if (node.IsLeaf()) {
      Report(node);
    } else {
      // Pushed first so that the left child is popped first.
      if (node.right) m_stack.push_back(node.right.get());
      m_stack.push_back(node.left.get());
    }
  }
}

// The leaf's triangles are not tested one by one. A callback must not start another query on this
// object, because that would clear the stack Visit is still using.
void CBoxTreeQuery::Report(const CBoxTreeNode& node) {
  const std::span<const uint16_t> triangles = node.Triangles();
  if (m_callback) {
    for (uint16_t t : triangles) m_callback(t);
  } else {
    hits.insert(hits.end(), triangles.begin(), triangles.end());
  }
}

void CBoxTreeQuery::QueryBox(const std::unique_ptr<CBoxTreeNode>& root, const CBoundingBox& box,
                             CTriangleCallback callback) {
  m_root = &root;
  m_callback = callback;
  hits.clear();
  if (root) Visit(*root, [&box](const CBoundingBox& bounds) { return box.Overlaps(bounds); });
  // The callback only refers to the caller's callable, so it is not kept past the call.
  m_callback = {};
}

void CBoxTreeQuery::QuerySegment(const std::unique_ptr<CBoxTreeNode>& root, const CVector& p0,
                                 const CVector& p1, CTriangleCallback callback) {
  m_root = &root;
  m_callback = callback;
  hits.clear();
  if (root)
    Visit(*root, [&p0, &p1](const CBoundingBox& bounds) {
      return SegmentOverlapsBoundingBox(p0, p1, bounds);
    });
  m_callback = {};
}
