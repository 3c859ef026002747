// Binding a skinned mesh to a skeleton and baking marked vertices into a parent's space.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "GeometryTestUtil.h"
#include "MeshTestUtil.h"
#include "geometry3d/Frame.h"
#include "geometry3d/FrameSet.h"
#include "geometry3d/Mesh.h"

namespace {

using U16 = std::vector<uint16_t>;
using Bytes = std::vector<uint8_t>;

// Bones "leg", "arm" and "tail" (no element has that name); vertex 0 is marked.
const char kBonesSkinned[] = R"(
mesh "M"
  materials "A" "B"
  vertex 0 0 0
  vertex 1 0 0
  vertex 0 1 0
  vertex 1 1 0
  face 0 1 2 0
  face 1 3 2 1
  cornerColours 0x00FF0000 0 0 0 0 0
  cornerNormals 0 0 1  0 0 1  0 0 1  0 0 1  0 0 1  0 0 1
  boneNames "leg" "arm" "tail"
  vertexBones 0 1 2 1
end
)";

// root at the origin; arm at (10, 0, 0) turned a quarter about z; leg at (0, -5, 0), scale 2.
class Skeleton : public ::testing::Test {
 protected:
  Skeleton() {
    skeleton.AddElement("root", nullptr, {0, 0, 0}, CQuaternion(), 1.0f);
    skeleton.AddElement("arm", nullptr, {10, 0, 0}, CQuaternion({0, 0, 1}, kPi / 2), 1.0f);
    skeleton.AddElement("leg", nullptr, {0, -5, 0}, CQuaternion(), 2.0f);
    meshFrame.SetPosition(RootFrame, {1, 0, 0});
  }
  CFrameSet skeleton;
  CFrame meshFrame;
};

TEST_F(Skeleton, BindBonesReexpressesAndRegroupsTheVertices) {
  CMesh mesh;
  ASSERT_TRUE(mesh.Build(MeshRecord(kBonesSkinned), 0x12));
  const U16 sourcesBefore = mesh.renderVertexSources;
  ASSERT_TRUE(mesh.BindBones(skeleton, meshFrame));

  // leg -> element 2, arm -> 1, tail -> 0 (matches nothing). Old vertex bones 2 1 0 1: element 0
  // takes vertex 2, element 1 vertices 1 and 3, element 2 vertex 0.
  EXPECT_EQ(mesh.boneVertexCounts, (U16{1, 2, 1}));
  EXPECT_EQ(mesh.vertexBones, (Bytes{0, 1, 1, 2}));
  EXPECT_TRUE(mesh.boneNames.empty());
  ASSERT_EQ(mesh.vertices.size(), 4u);  // no end marker any more
  const CVector expected[] = {
      {1, 1, 0},       // old 2: world (1, 1, 0) in the root
      {0, 8, 0},       // old 1: world (2, 0, 0) is (-8, 0, 0) from the arm, turned back
      {1, 8, 0},       // old 3: world (2, 1, 0)
      {0.5f, 2.5f, 0}  // old 0: world (1, 0, 0) is (1, 5, 0) from the leg, halved
  };
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(VectorNear(mesh.vertices[i], expected[i])) << i;

  const U16 newIndex = {3, 1, 0, 2};  // old vertex -> new vertex
  EXPECT_EQ(mesh.indices, (U16{3, 1, 0, 1, 2, 0, 0xFFFF}));
  ASSERT_EQ(mesh.renderVertexSources.size(), sourcesBefore.size());
  for (size_t r = 0; r < sourcesBefore.size(); ++r)
    EXPECT_EQ(mesh.renderVertexSources[r], newIndex[sourcesBefore[r]]);
  // The mark stays with its vertex.
  EXPECT_EQ(mesh.vertexMarks, (Bytes{0, 0, 0, 1}));
  // The blocks and planes keep what Build made.
  EXPECT_EQ(mesh.vertexBlocks[0].x[1], 1.0f);
  EXPECT_EQ(mesh.facePlanes.size(), 3u);
}

TEST_F(Skeleton, BoundVerticesFollowTheirBones) {
  CMesh mesh;
  ASSERT_TRUE(BindMeshBones(mesh, meshFrame, skeleton));  // nothing built: nothing to bind
  ASSERT_TRUE(mesh.Build(MeshRecord(kBonesSkinned), 0x2));
  ASSERT_TRUE(BindMeshBones(mesh, meshFrame, skeleton));
  // Placing each vertex by its bone gives back the world positions it had under the mesh frame.
  const CVector world[] = {{1, 1, 0}, {2, 0, 0}, {2, 1, 0}, {1, 0, 0}};
  for (int i = 0; i < 4; ++i) {
    CFrame& bone = skeleton.elements[mesh.vertexBones[i]]->frame;
    CFrame probe(&bone, mesh.vertices[i], CQuaternion(), 1.0f);
    CVector p;
    probe.GetPosition(p, RootFrame);
    EXPECT_TRUE(VectorNear(p, world[i], 1e-4f)) << i;
  }
}

TEST_F(Skeleton, NothingToBindLeavesTheMeshAlone) {
  const char* without[] = {"  boneNames \"leg\" \"arm\" \"tail\"\n", "  vertexBones 0 1 2 1\n"};
  for (const char* line : without) {
    std::string text = kBonesSkinned;
    text.erase(text.find(line), std::string(line).size());
    CMesh mesh;
    ASSERT_TRUE(mesh.Build(MeshRecord(text), 0x2));
    const std::vector<CVector> before = mesh.vertices;
    EXPECT_TRUE(mesh.BindBones(skeleton, meshFrame));
    EXPECT_TRUE(SameVertices(mesh.vertices, before));
    EXPECT_TRUE(mesh.boneVertexCounts.empty());
  }
  CFrameSet bare;
  CMesh mesh;
  ASSERT_TRUE(mesh.Build(MeshRecord(kBonesSkinned), 0x2));
  EXPECT_TRUE(mesh.BindBones(bare, meshFrame));
  EXPECT_EQ(mesh.boneNames.size(), 3u);
}

// A bone byte names at most 256 elements: a bone found beyond them is refused, not wrapped.
TEST(MeshBones, ABoneBeyondTheFirst256ElementsIsRefused) {
  CFrameSet skeleton;
  for (int k = 0; k < 300; ++k)
    skeleton.AddElement("bone" + std::to_string(k), nullptr, {float(k), 0, 0}, CQuaternion(), 1.0f);
  CFrame meshFrame;
  std::string text = kBonesSkinned;
  text.replace(text.find("\"leg\""), 5, "\"bone280\"");
  CMesh mesh;
  ASSERT_TRUE(mesh.Build(MeshRecord(text), 0x2));
  const std::vector<CVector> before = mesh.vertices;
  TraceCapture trace;
  EXPECT_FALSE(mesh.BindBones(skeleton, meshFrame));
  EXPECT_TRUE(SameVertices(mesh.vertices, before));
  EXPECT_EQ(mesh.boneNames.size(), 3u);
  EXPECT_NE(trace.Text().find("CMesh::BindBones (\"M\")"), std::string::npos);

  text.replace(text.find("\"bone280\""), 9, "\"bone255\"");
  ASSERT_TRUE(mesh.Build(MeshRecord(text), 0x2));
  ASSERT_TRUE(mesh.BindBones(skeleton, meshFrame));
  EXPECT_EQ(mesh.vertexBones.back(), 255);
  EXPECT_EQ(mesh.boneVertexCounts.size(), 300u);
  EXPECT_EQ(mesh.boneVertexCounts[255], 1);
}

// ---------------------------------------------------------------------------------------------
// Baking

TEST(MeshBake, MarkedVerticesMoveIntoTheParentSpaceOnce) {
  CFrame parent(RootFrame, {0, 0, 5}, CQuaternion({0, 1, 0}, 0.7f), 3.0f);
  CFrame frame(&parent, {1, 0, 0}, CQuaternion({0, 0, 1}, kPi / 2), 2.0f);
  CMesh mesh;
  ASSERT_TRUE(mesh.Build(MeshRecord(kBonesSkinned), 0x10));
  ASSERT_EQ(mesh.vertexMarks, (Bytes{1, 0, 0, 0}));
  mesh.vertices[0] = {1, 1, 0};
  const std::vector<CVector> before = mesh.vertices;
  const CVertexBlock blocks = mesh.vertexBlocks[0];
  mesh.BakeMarkedVertices(frame);
  EXPECT_EQ(mesh.flags & 0x10000010u, 0x10000010u);
  // In the parent's space: the frame's local placement applied, 2 × (1, 1, 0) turned a quarter
  // about z, plus (1, 0, 0).
  EXPECT_TRUE(VectorNear(mesh.vertices[0], {-1, 2, 0}, 1e-4f));
  for (int i = 1; i < 4; ++i) EXPECT_EQ(mesh.vertices[i], before[i]);
  EXPECT_EQ(mesh.vertexBlocks[0].x[0], blocks.x[0]);  // blocks are not rebuilt

  const std::vector<CVector> baked = mesh.vertices;
  BakeMeshMarkedVertices(mesh, frame);
  EXPECT_TRUE(SameVertices(mesh.vertices, baked));
}

TEST(MeshBake, AMeshWithoutMarksIsLeftAlone) {
  CFrame parent(RootFrame, {0, 0, 5}, CQuaternion(), 1.0f);
  CFrame frame(&parent, {1, 0, 0}, CQuaternion(), 1.0f);
  CMesh mesh;
  ASSERT_TRUE(mesh.Build(MeshRecord(kBonesSkinned), 0x2));  // marks not built
  const std::vector<CVector> before = mesh.vertices;
  const uint32_t flags = mesh.flags;
  mesh.BakeMarkedVertices(frame);
  EXPECT_TRUE(SameVertices(mesh.vertices, before));
  EXPECT_EQ(mesh.flags, flags);
}

}  // namespace
