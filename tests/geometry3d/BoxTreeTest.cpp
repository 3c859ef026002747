// The box tree: its build (leaves, splits by the best of nine directions, alternation, bounds),
// refused builds, ownership, and box and segment queries against brute force.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "GeometryTestUtil.h"
#include "MeshTestUtil.h"
#include "geometry3d/BoxTree.h"
#include "geometry3d/DbRecords.h"
#include "geometry3d/Geometry.h"
#include "geometry3d/Mesh.h"

namespace {

using Numbers = std::vector<uint16_t>;

// A mesh record of small triangles, one per centroid.
CDbMesh TrianglesAt(const std::vector<CVector>& centroids) {
  CDbMesh mesh;
  for (const CVector& c : centroids) {
    const uint16_t first = uint16_t(mesh.vertices.size());
    mesh.vertices.push_back(c + CVector(-0.1f, -0.1f, 0));
    mesh.vertices.push_back(c + CVector(0.2f, -0.1f, 0));
    mesh.vertices.push_back(c + CVector(-0.1f, 0.2f, 0));
    for (int k = 0; k < 3; ++k) mesh.indices.push_back(uint16_t(first + k));
  }
  mesh.vertexCount = uint32_t(mesh.vertices.size());
  mesh.faceCount = uint32_t(centroids.size());
  mesh.cornerCount = 3 * mesh.faceCount;
  return mesh;
}

// A deterministic soup of small triangles scattered in a cube of side 100.
CDbMesh ScatteredTriangles(int count, uint32_t seed) {
  CDbMesh mesh;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1 << 24);
  };
  for (int t = 0; t < count; ++t) {
    const CVector c(100 * next(), 100 * next(), 100 * next());
    for (int k = 0; k < 3; ++k) {
      mesh.indices.push_back(uint16_t(mesh.vertices.size()));
      mesh.vertices.push_back(c + CVector(4 * next() - 2, 4 * next() - 2, 4 * next() - 2));
    }
  }
  mesh.vertexCount = uint32_t(mesh.vertices.size());
  mesh.faceCount = uint32_t(count);
  mesh.cornerCount = 3 * mesh.faceCount;
  return mesh;
}

const CBoxTreeLeaf& Leaf(const CBoxTreeNode* node) {
  EXPECT_TRUE(node && node->IsLeaf());
  return dynamic_cast<const CBoxTreeLeaf&>(*node);
}

bool Encloses(const CBoundingBox& outer, const CVector& p) {
  return p.x >= outer.min.x && p.y >= outer.min.y && p.z >= outer.min.z && p.x <= outer.max.x &&
         p.y <= outer.max.y && p.z <= outer.max.z;
}

// Checks the tree's shape and bounds and collects its leaves' triangles depth first, left first.
void Walk(const CBoxTreeNode& node, const CDbMesh& mesh, uint32_t leafSize, Numbers& order) {
  if (node.IsLeaf()) {
    const Numbers& triangles = Leaf(&node).triangles;
    EXPECT_LE(triangles.size(), leafSize);
    for (uint16_t t : triangles) {
      for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(Encloses(node.bounds, mesh.vertices[mesh.indices[3 * t + k]])) << t;
      order.push_back(t);
    }
    return;
  }
  ASSERT_TRUE(node.right);
  for (const CBoxTreeNode* child : {node.left.get(), node.right.get()}) {
    EXPECT_TRUE(Encloses(node.bounds, child->bounds.min));
    EXPECT_TRUE(Encloses(node.bounds, child->bounds.max));
    Walk(*child, mesh, leafSize, order);
  }
}

TEST(BoxTree, OneTriangleIsASingleLeafWithTheMeshBounds) {
  CDbMesh mesh = TrianglesAt({{0, 0, 0}});
  mesh.vertices.push_back({50, -7, 3});  // unused, still part of the mesh bounds
  std::unique_ptr<CBoxTreeNode> root;
  ASSERT_TRUE(BuildMeshBoxTree(mesh, root, 1));
  const CBoxTreeLeaf& leaf = Leaf(root.get());
  EXPECT_EQ(leaf.triangles, Numbers{0});
  EXPECT_FALSE(leaf.right);
  EXPECT_EQ(leaf.bounds.min, CVector(-0.1f, -7, 0));
  EXPECT_EQ(leaf.bounds.max, CVector(50, 0.2f, 3));
}

TEST(BoxTree, CoincidentCentroidsAreDealtAlternately) {
  // Two triangles with the same centroid: no direction separates them.
  CDbMesh mesh;
  mesh.vertices = {{0, 0, 0}, {3, 0, 0}, {0, 3, 0}, {3, 3, 0}, {0, 3, 0}, {0, 0, 0}};
  mesh.vertices[3] = {2, 2, 0};
  mesh.vertices[4] = {-1, 2, 0};
  mesh.vertices[5] = {2, -1, 0};
  mesh.indices = {0, 1, 2, 3, 4, 5};
  mesh.vertexCount = 6;
  mesh.faceCount = 2;
  std::unique_ptr<CBoxTreeNode> root;
  ASSERT_TRUE(BuildMeshBoxTree(mesh, root, 1));
  ASSERT_FALSE(root->IsLeaf());
  EXPECT_EQ(Leaf(root->left.get()).triangles, Numbers{0});
  EXPECT_EQ(Leaf(root->right.get()).triangles, Numbers{1});
  EXPECT_EQ(root->left->bounds.max, CVector(3, 3, 0));
  EXPECT_EQ(root->right->bounds.min, CVector(-1, -1, 0));

  // Three: the first and third go left, and are dealt again there.
  const CDbMesh three = TrianglesAt({{1, 1, 1}, {1, 1, 1}, {1, 1, 1}});
  ASSERT_TRUE(BuildMeshBoxTree(three, root, 1));
  EXPECT_EQ(Leaf(root->right.get()).triangles, Numbers{1});
  EXPECT_EQ(Leaf(root->left->left.get()).triangles, Numbers{0});
  EXPECT_EQ(Leaf(root->left->right.get()).triangles, Numbers{2});
}

TEST(BoxTree, SplitsAlongTheBestDirectionKeepingTheInputOrder) {
  // Along y only: x and z see no difference, so y splits them two and two.
  const CDbMesh column = TrianglesAt({{0, 0, 0}, {0, 1, 0}, {0, 10, 0}, {0, 11, 0}});
  const Numbers order = {3, 1, 2, 0};
  std::unique_ptr<CBoxTreeNode> root = BuildBoxTree(column, CBoundingBox(), order, 2);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->bounds.max, CVector());  // the bounds given are kept as they are
  EXPECT_EQ(Leaf(root->left.get()).triangles, (Numbers{1, 0}));
  EXPECT_EQ(Leaf(root->right.get()).triangles, (Numbers{3, 2}));

  // x and y balance equally well: the first direction tried, x, is kept.
  const CDbMesh tie = TrianglesAt({{0, 10, 0}, {10, 0, 0}, {1, 11, 0}, {11, 1, 0}});
  ASSERT_TRUE(BuildMeshBoxTree(tie, root, 2));
  EXPECT_EQ(Leaf(root->left.get()).triangles, (Numbers{0, 2}));

  // Only a diagonal balances these: (1, -1, 0) puts the two above the line x = y apart.
  const CDbMesh diagonal = TrianglesAt({{0, 5, 0}, {1, 6, 0}, {5, 0, 0}, {6, 1, 0}, {3, 3, 9}});
  ASSERT_TRUE(BuildMeshBoxTree(diagonal, root, 3));
  EXPECT_EQ(Leaf(root->left.get()).triangles, (Numbers{0, 1}));
  EXPECT_EQ(Leaf(root->right.get()).triangles, (Numbers{2, 3, 4}));
}

TEST(BoxTree, RefusedBuilds) {
  const CDbMesh mesh = TrianglesAt({{0, 0, 0}, {5, 0, 0}});
  const int before = CBoxTreeNode::LiveCount();
  std::unique_ptr<CBoxTreeNode> root;
  ASSERT_TRUE(BuildMeshBoxTree(mesh, root, 1));
  EXPECT_EQ(CBoxTreeNode::LiveCount(), before + 3);

  // A leaf size of 0 would split a one-triangle list forever: refused, the old tree gone.
  {
    TraceCapture trace;
    EXPECT_FALSE(BuildMeshBoxTree(mesh, root, 0));
    EXPECT_NE(trace.Text().find("leaf size 0"), std::string::npos);
  }
  EXPECT_FALSE(root);
  EXPECT_EQ(CBoxTreeNode::LiveCount(), before);
  EXPECT_FALSE(BuildBoxTree(mesh, CBoundingBox(), Numbers{0}, 0));

  // Triangle numbers are 16-bit: 65,535 triangles are the most a tree covers.
  CDbMesh many;
  many.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  many.faceCount = 65536;
  many.indices.assign(3 * size_t(many.faceCount), 0);
  EXPECT_FALSE(BuildMeshBoxTree(many, root, 1));
  EXPECT_FALSE(root);
  many.faceCount = 65535;
  ASSERT_TRUE(BuildMeshBoxTree(many, root, 65535));
  EXPECT_EQ(Leaf(root.get()).triangles.size(), 65535u);
  EXPECT_FALSE(BuildBoxTree(many, CBoundingBox(), Numbers(65536, 0), 1));

  // Lists that disagree with the counts: nothing is read beyond them.
  CDbMesh broken = mesh;
  broken.indices[4] = 6;  // names a seventh vertex of six
  EXPECT_FALSE(BuildMeshBoxTree(broken, root, 1));
  broken = mesh;
  broken.faceCount = 3;  // more triangles than indices
  EXPECT_FALSE(BuildMeshBoxTree(broken, root, 1));
  EXPECT_FALSE(BuildBoxTree(mesh, CBoundingBox(), Numbers{2}, 1));  // no triangle 2
  EXPECT_FALSE(root);
  EXPECT_EQ(CBoxTreeNode::LiveCount(), before);
}

TEST(BoxTree, RebuildingDeletesThePreviousTreeOnce) {
  const int before = CBoxTreeNode::LiveCount();
  const CDbMesh mesh = ScatteredTriangles(50, 7);
  std::unique_ptr<CBoxTreeNode> root;
  ASSERT_TRUE(BuildMeshBoxTree(mesh, root, 1));
  const int nodes = CBoxTreeNode::LiveCount() - before;
  EXPECT_EQ(nodes, 2 * 50 - 1);  // leaf size 1: one leaf per triangle
  ASSERT_TRUE(BuildMeshBoxTree(mesh, root, 1));
  EXPECT_EQ(CBoxTreeNode::LiveCount() - before, nodes);
  ASSERT_TRUE(BuildMeshBoxTree(TrianglesAt({{0, 0, 0}}), root, 1));
  EXPECT_EQ(CBoxTreeNode::LiveCount() - before, 1);
  root.reset();
  EXPECT_EQ(CBoxTreeNode::LiveCount(), before);
}

TEST(BoxTree, EveryTriangleInOneLeafWithinItsBounds) {
  const CDbMesh mesh = ScatteredTriangles(300, 42);
  for (uint32_t leafSize : {1u, 3u, 16u, 1000u}) {
    std::unique_ptr<CBoxTreeNode> root;
    ASSERT_TRUE(BuildMeshBoxTree(mesh, root, leafSize));
    Numbers order;
    Walk(*root, mesh, leafSize, order);
    std::sort(order.begin(), order.end());
    Numbers all(300);
    for (uint16_t t = 0; t < 300; ++t) all[t] = t;
    EXPECT_EQ(order, all) << leafSize;
  }
}

class BoxTreeQueryTest : public testing::Test {
 protected:
  void SetUp() override {
    mesh = ScatteredTriangles(400, 1234);
    ASSERT_TRUE(BuildMeshBoxTree(mesh, root, 1));
    Walk(*root, mesh, 1, leafOrder);
  }
  CVector Corner(uint16_t t, int k) const { return mesh.vertices[mesh.indices[3 * t + k]]; }
  CBoundingBox TriangleBounds(uint16_t t) const {
    CBoundingBox b = CBoundingBox::Empty();
    for (int k = 0; k < 3; ++k) b.Extend(Corner(t, k));
    return b;
  }
  // The triangles listed, in depth-first leaf order, that the predicate selects.
  Numbers InLeafOrder(const std::function<bool(uint16_t)>& selected) const {
    Numbers out;
    for (uint16_t t : leafOrder)
      if (selected(t)) out.push_back(t);
    return out;
  }

  CDbMesh mesh;
  std::unique_ptr<CBoxTreeNode> root;
  Numbers leafOrder;
  CBoxTreeQuery query;
};

TEST_F(BoxTreeQueryTest, BoxQueryListsExactlyTheOverlappingLeaves) {
  const CBoundingBox boxes[] = {{{10, 10, 10}, {40, 30, 60}},
                                {{-5, -5, -5}, {105, 105, 105}},
                                {{50, 50, 50}, {50.5f, 50.5f, 50.5f}},
                                {{200, 0, 0}, {300, 10, 10}}};
  for (const CBoundingBox& box : boxes) {
    query.QueryBox(root, box);
    // With one triangle per leaf, a leaf's bounds are its triangle's.
    EXPECT_EQ(query.hits, InLeafOrder([&](uint16_t t) { return box.Overlaps(TriangleBounds(t)); }));
  }
  // Touching a leaf's bounds on a face only still visits it.
  const CBoundingBox b = TriangleBounds(leafOrder[5]);
  query.QueryBox(root, CBoundingBox({b.max.x, b.min.y, b.min.z}, {b.max.x + 1, b.max.y, b.max.z}));
  EXPECT_NE(std::find(query.hits.begin(), query.hits.end(), leafOrder[5]), query.hits.end());
}

TEST_F(BoxTreeQueryTest, SegmentQueryFindsEveryTriangleTheSegmentCrosses) {
  uint32_t seed = 99;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return 120.0f * float(seed >> 8) / float(1 << 24) - 10.0f;
  };
  int crossings = 0;
  for (int i = 0; i < 200; ++i) {
    const CVector p0(next(), next(), next()), p1(next(), next(), next());
    query.QuerySegment(root, p0, p1);
    const Numbers expected = InLeafOrder(
        [&](uint16_t t) { return SegmentOverlapsBoundingBox(p0, p1, TriangleBounds(t)); });
    EXPECT_EQ(query.hits, expected);
    for (uint16_t t = 0; t < 400; ++t) {
      if (!IntersectSegmentTriangle(p0, p1, Corner(t, 0), Corner(t, 1), Corner(t, 2), 3).flags)
        continue;
      ++crossings;
      EXPECT_NE(std::find(query.hits.begin(), query.hits.end(), t), query.hits.end()) << t;
    }
  }
  EXPECT_GT(crossings, 0);

  // A segment lying inside a leaf's bounds lists that leaf's triangle.
  const CBoundingBox b = TriangleBounds(leafOrder[17]);
  const CVector mid = (b.min + b.max) * 0.5f;
  query.QuerySegment(root, mid, (mid + b.max) * 0.5f);
  EXPECT_NE(std::find(query.hits.begin(), query.hits.end(), leafOrder[17]), query.hits.end());
}

TEST_F(BoxTreeQueryTest, QueriesReuseTheListAndCallBack) {
  const CBoundingBox everything({-10, -10, -10}, {110, 110, 110});
  query.QueryBox(root, everything);
  EXPECT_EQ(query.hits, leafOrder);
  const size_t capacity = query.hits.capacity();

  // A callback takes the triangles instead of the list; what it returns is ignored.
  Numbers called;
  query.QueryBox(root, everything, [&called](uint16_t t) {
    called.push_back(t);
    return 1;
  });
  EXPECT_EQ(called, leafOrder);
  EXPECT_TRUE(query.hits.empty());
  EXPECT_GE(query.hits.capacity(), capacity);

  called.clear();
  const CBoundingBox b = TriangleBounds(leafOrder[3]);
  const CVector mid = (b.min + b.max) * 0.5f;
  query.QuerySegment(root, {mid.x, mid.y, -10}, {mid.x, mid.y, 110},
                     [&called](uint16_t t) { called.push_back(t); });
  EXPECT_NE(std::find(called.begin(), called.end(), leafOrder[3]), called.end());
  EXPECT_TRUE(query.hits.empty());

  // A null root lists nothing, and the previous list is gone.
  query.QueryBox(root, everything);
  std::unique_ptr<CBoxTreeNode> none;
  query.QueryBox(none, everything);
  EXPECT_TRUE(query.hits.empty());
  query.QuerySegment(none, {0, 0, 0}, {1, 1, 1});
  EXPECT_TRUE(query.hits.empty());
}

TEST(BoxTree, RuntimeMeshWithoutItsEndMarker) {
  CMesh mesh;
  ASSERT_TRUE(mesh.Build(MeshRecord(R"(
mesh "M"
  vertex 0 0 0
  vertex 1 0 0
  vertex 0 1 0
  vertex 4 4 4
  vertex 5 4 4
  vertex 4 5 4
  face 0 1 2
  face 3 4 5
end
)"),
                         CMesh::kBuildEdges));
  std::unique_ptr<CBoxTreeNode> root;
  ASSERT_TRUE(BuildMeshBoxTree(mesh, root, 1));
  EXPECT_EQ(root->bounds.min, CVector(0, 0, 0));
  EXPECT_EQ(root->bounds.max, CVector(5, 5, 4));
  // Picking: the candidates of a segment query, then the exact face test.
  CBoxTreeQuery query;
  query.QuerySegment(root, {4.2f, 4.2f, 10}, {4.2f, 4.2f, -10});
  ASSERT_EQ(query.hits, Numbers{1});
  const CContact c = IntersectSegmentFace({4.2f, 4.2f, 10}, {4.2f, 4.2f, -10}, mesh, 1, 1);
  EXPECT_EQ(c.flags, 9u);
  EXPECT_TRUE(VectorNear(c.point, {4.2f, 4.2f, 4}));
}

}  // namespace
