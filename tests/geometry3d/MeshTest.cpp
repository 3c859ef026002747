// Runtime meshes: what each build flag builds, face and edge planes, vertex marks, render
// vertices (precomputed and derived), the four-wide blocks, the box rows, and refused records.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "GeometryTestUtil.h"
#include "MeshTestUtil.h"
#include "geometry3d/Mesh.h"

namespace {

using U16 = std::vector<uint16_t>;
using Bytes = std::vector<uint8_t>;

// Two triangles of two materials over four vertices, with everything the build flags read.
// Corner 0 marks vertex 0 and corner 5 vertex 3; corner 4's colour has an alpha and marks nothing.
const char kQuad[] = R"(
mesh "M"
  materials "Stone" "Moss"
  vertex 0 0 0
  vertex 1 0 0
  vertex 1 1 0
  vertex 0 1 0
  face 0 1 2 0
  face 0 2 3 1
  words2 0xDEADBEEF 7
  cornerColours 0x00FF0000 0 0 0 0xFFFF0000 0x00FF0000
  cornerNormals 0 0 1  0 0 1  0 0 1  0 0 1  0 0 1  0 0 1
  texCoords 0 0 1 0 1 1  0 0 1 1 0 1
  boneNames "hip" "knee"
  vertexBones 0 0 1 1
end
)";

// Expects each list to hold one entry more than its count, the last being the end marker. The
// marker's x goes through IsMeshEndMarker because it is a NaN, which compares equal to nothing.
// The size assertions come before back(), so an empty list fails there instead of being read. A
// failed ASSERT leaves just this helper; the calling test runs on.
void ExpectEndMarkers(const CMesh& mesh) {
  ASSERT_EQ(mesh.vertices.size(), mesh.vertexCount + 1);
  EXPECT_TRUE(IsMeshEndMarker(mesh.vertices.back().x));
  EXPECT_EQ(mesh.vertices.back().y, 0.0f);
  EXPECT_EQ(mesh.vertices.back().z, 0.0f);
  ASSERT_EQ(mesh.indices.size(), mesh.cornerCount + 1);
  // No real corner can hold 0xFFFF: Build takes at most 65535 vertices, so the largest vertex
  // index is 65534.
  EXPECT_EQ(mesh.indices.back(), 0xFFFF);
  ASSERT_EQ(mesh.facePlanes.size(), mesh.faceCount + 1);
  EXPECT_TRUE(IsMeshEndMarker(mesh.facePlanes.back().normal.x));
  EXPECT_EQ(mesh.facePlanes.back().normal.z, 1.0f);
  EXPECT_EQ(mesh.facePlanes.back().d, 0.0f);
}

// Pairs each build flag with the lists it fills: 0x1 the edge planes and face materials, 0x2 the
// render data, 0x10 the vertex marks. The face planes, vertices, indices and words2 are expected
// with every flag.
TEST(MeshBuild, EachBuildFlagBuildsItsLists) {
  const CDbMesh record = MeshRecord(kQuad);
  struct Case {
    uint32_t buildFlags;
    uint32_t meshFlags;
    bool edges, render, marks;
  } cases[] = {
      {0x1, 0x1, true, false, false},
      {0x2, 0x122, false, true, false},
      {0x10, 0x0, false, false, true},
      {0x12, 0x122, false, true, true},
      {0x13 | 0x80000000, 0x123, true, true, true},  // bits of no meaning are ignored
  };
  // A new mesh in each round, so a list found empty was left unbuilt by this call, with nothing
  // carried over from an earlier case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.buildFlags);
    CMesh mesh;
    ASSERT_TRUE(mesh.Build(record, c.buildFlags));
    EXPECT_EQ(mesh.flags, c.meshFlags);
    EXPECT_EQ(mesh.name, "M");
    EXPECT_EQ(mesh.vertexCount, 4u);
    EXPECT_EQ(mesh.faceCount, 2u);
    EXPECT_EQ(mesh.cornerCount, 6u);
    ExpectEndMarkers(mesh);
    EXPECT_EQ(mesh.words2, (std::vector<uint32_t>{0xDEADBEEF, 7}));

    // The parentheses around U16{0, 1} are needed: the preprocessor does not treat braces as
    // grouping, so the comma would otherwise split the macro's arguments.
    EXPECT_EQ(mesh.faceMaterials, c.edges ? (U16{0, 1}) : U16());
    EXPECT_EQ(mesh.edgePlanes.size(), c.edges ? 6u : 0u);

    EXPECT_EQ(mesh.materialCount, c.render ? 2u : 0u);
    EXPECT_EQ(mesh.materialFaceCounts, c.render ? (U16{1, 1}) : U16());
    EXPECT_EQ(mesh.renderVertexCount, c.render ? 6u : 0u);
    EXPECT_EQ(mesh.renderNormalCount, c.render ? 6u : 0u);
    EXPECT_EQ(mesh.texCoords.size(), c.render ? 6u : 0u);
    EXPECT_EQ(mesh.boneNames.size(), c.render ? 2u : 0u);
    EXPECT_EQ(mesh.vertexBones, c.render ? (Bytes{0, 0, 1, 1}) : Bytes());
    // Seven is the six corners plus the closing 0xFFFF entry.
    EXPECT_EQ(mesh.cornerNormalIndices.size(), c.render ? 7u : 0u);

    // The corners use vertices 0 1 2 0 2 3. Vertex 0 is marked through corner 0 although its other
    // corner, 3, has colour 0: one marking corner is enough. Vertex 2 stays unmarked, since corner
    // 2 has colour 0 and corner 4 has the alpha.
    EXPECT_EQ(mesh.vertexMarks, c.marks ? (Bytes{1, 0, 0, 1}) : Bytes());
    EXPECT_TRUE(mesh.boneVertexCounts.empty());
  }
}

TEST(MeshBuild, TexCoordsAreTheRecordsFloats) {
  CMesh mesh;
  ASSERT_TRUE(mesh.Build(MeshRecord(kQuad), 0x2));
  ASSERT_EQ(mesh.texCoords.size(), 6u);
  // Coordinates are stored per corner, two floats each: corner 1 is floats 2 and 3 of the record's
  // line (1, 0), corner 5 is floats 10 and 11 (0, 1).
  EXPECT_EQ(mesh.texCoords[1].u, 1.0f);
  EXPECT_EQ(mesh.texCoords[1].v, 0.0f);
  EXPECT_EQ(mesh.texCoords[5].u, 0.0f);
  EXPECT_EQ(mesh.texCoords[5].v, 1.0f);
}

TEST(MeshBuild, AMeshWithoutTexCoordsLacksTheirFlag) {
  CMesh mesh;
  ASSERT_TRUE(mesh.Build(MeshRecord(R"(
mesh "M"
  materials "A"
  vertex 0 0 0
  vertex 1 0 0
  vertex 0 1 0
  face 0 1 2 0
end
)"),
                         0x2));
  // Compare the same build flag elsewhere: kQuad has texture coordinates and corner normals and
  // gives 0x122, while a record with precomputed render vertices but no texture coordinates gives
  // 0x22.
  EXPECT_EQ(mesh.flags, 0x2u);  // no corner normals either: no render vertices
  EXPECT_EQ(mesh.renderVertexCount, 0u);
  EXPECT_TRUE(mesh.cornerNormalIndices.empty());
  EXPECT_EQ(mesh.cornerRenderVertices, U16{});
}

// dbtool's flatNormals: every corner takes its face's normal, which makes the mesh one the
// renderer lights (render vertices); corners of differently turned faces do not share them.
TEST(MeshBuild, FlatNormalsGiveEachFaceItsOwnNormalAndMakeTheMeshLit) {
  const CDbMesh record = MeshRecord(R"(
mesh "M"
  materials "A"
  flatNormals
  vertex 0 0 0
  vertex 2 0 0
  vertex 0 2 0
  vertex 0 0 2
  face 0 1 2 0
  face 0 3 1 0
end
)");
  // Face 0 gives (2,0,0) x (0,2,0) = (0,0,4), so +z. Face 1 runs 0 3 1 and gives (0,0,2) x (2,0,0)
  // = (0,4,0), so +y. The normals are stored per corner, three equal ones for each face.
  ASSERT_EQ(record.cornerNormals.size(), 6u);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(record.cornerNormals[c], CVector(0, 0, 1)) << c;
  for (int c = 3; c < 6; ++c) EXPECT_EQ(record.cornerNormals[c], CVector(0, 1, 0)) << c;
  CMesh mesh;
  ASSERT_TRUE(mesh.Build(record, 0x2));
  // The two normals differ by (0,1,-1), squared length 2, far above the sharing limit of 0.001.
  // Hence two render vertices each for vertices 0 and 1 and one each for 2 and 3, six in all.
  EXPECT_TRUE(mesh.flags & CMesh::kFlagRenderVertices);
  // Vertices 0 and 1 are corners of both faces: each gives two render vertices.
  EXPECT_EQ(mesh.renderVertexCount, 6u);
}

// ---------------------------------------------------------------------------------------------
// Planes

TEST(MeshPlanes, FacePlanesComeFromTheTrianglesWhenTheRecordHasNone) {
  // Triangle 1 has its three corners on one point; triangle 2 is thinner than the threshold.
  const CDbMesh record = MeshRecord(R"(
mesh "M"
  vertex 0 0 2
  vertex 2 0 2
  vertex 0 0 4
  vertex 5 6 7
  vertex 0.0001 0 2
  face 0 1 2
  face 3 3 3
  face 0 4 2
  facePlanes
end
)");
  // Holds the premise of the test: the bare facePlanes line leaves the record's list empty, so the
  // planes below must come from Build itself.
  ASSERT_TRUE(record.facePlanes.empty());
  CMesh mesh;
  ASSERT_TRUE(mesh.Build(record, 0));
  ExpectEndMarkers(mesh);
  // (2, 0, 0) x (0, 0, 2) = (0, -4, 0)
  EXPECT_TRUE(VectorNear(mesh.facePlanes[0].normal, {0, -1, 0}));
  // d is the normal times a point of the triangle: (0,-1,0) . (0,0,2) = 0.
  EXPECT_EQ(mesh.facePlanes[0].d, 0.0f);
  // Three equal corners give a zero cross product, which cannot be normalised. The plane falls
  // back to +z, with d taken from the point (5,6,7).
  EXPECT_EQ(mesh.facePlanes[1].normal, CVector(0, 0, 1));
  EXPECT_EQ(mesh.facePlanes[1].d, 7.0f);  // the z of the point
  // |(0.0001, 0, 0) x (0, 0, 2)|^2 = 4e-8, below 2^-23
  EXPECT_EQ(mesh.facePlanes[2].normal, CVector(0, 0, 1));
  // The fallback again: d is the z of the first corner, 2, although the third corner lies at z =
  // 4. A fallback plane therefore need not hold the whole triangle.
  EXPECT_EQ(mesh.facePlanes[2].d, 2.0f);
}

// The record's planes do not fit the triangle, whose own plane is +z with d = 0. Finding 0.6 0.8 0
// 9 in the mesh proves that given planes are taken over and not worked out again. The edge planes
// are checked the same way.
TEST(MeshPlanes, RecordPlanesAreCopied) {
  CMesh mesh;
  ASSERT_TRUE(mesh.Build(MeshRecord(R"(
mesh "M"
  vertex 0 0 0
  vertex 1 0 0
  vertex 0 1 0
  face 0 1 2
  facePlanes 0.6 0.8 0 9
  edgePlanes 1 0 0 1  0 1 0 2  0 0 1 3
end
)"),
                         0x1));
  EXPECT_EQ(mesh.facePlanes[0].normal, CVector(0.6f, 0.8f, 0));
  EXPECT_EQ(mesh.facePlanes[0].d, 9.0f);
  ASSERT_EQ(mesh.edgePlanes.size(), 3u);
  EXPECT_EQ(mesh.edgePlanes[2].normal, CVector(0, 0, 1));
  EXPECT_EQ(mesh.edgePlanes[2].d, 3.0f);
}

// An edge plane's normal equals the face normal crossed with the edge's direction, which points
// inward for this corner order. Edge 0 runs along +x: z x x = +y. Edge 1 runs along +y: z x y =
// -x, and with the point (1,0,0) d is -1. Edge 2 runs back along (-1,-1,0) and gives (1,-1,0) /
// sqrt 2.
TEST(MeshPlanes, EdgePlanesPointIntoTheirTriangle) {
  CMesh mesh;
  ASSERT_TRUE(mesh.Build(MeshRecord(kQuad), 0x1));
  ASSERT_EQ(mesh.edgePlanes.size(), 6u);
  // Triangle 0 = (0,0,0) (1,0,0) (1,1,0), normal +z; its edges in corner order.
  EXPECT_TRUE(VectorNear(mesh.edgePlanes[0].normal, {0, 1, 0}));
  EXPECT_EQ(mesh.edgePlanes[0].d, 0.0f);
  EXPECT_TRUE(VectorNear(mesh.edgePlanes[1].normal, {-1, 0, 0}));
  EXPECT_FLOAT_EQ(mesh.edgePlanes[1].d, -1.0f);
  EXPECT_TRUE(VectorNear(mesh.edgePlanes[2].normal, {0.70710678f, -0.70710678f, 0}));
  EXPECT_NEAR(mesh.edgePlanes[2].d, 0.0f, 1e-6f);
  // Points inside each triangle are in front of its three edge planes, points outside are not.
  const struct {
    int face;
    CVector p;
    bool inside;
  } probes[] = {{0, {0.7f, 0.2f, 0}, true},
                {0, {0.2f, 0.7f, 0}, false},
                {1, {0.2f, 0.7f, 0}, true},
                {1, {0.7f, 0.2f, 0}, false}};
  // A point is inside when n . p - d is at least 0 for all three edges. For (0.7, 0.2) in triangle
  // 0 that gives 0.2, -0.7 + 1 = 0.3 and 0.5 / sqrt 2 = 0.35, so it is inside. For (0.2, 0.7) the
  // third value is -0.35, so it is outside. The planes of triangle t start at index 3 * t.
  for (const auto& probe : probes) {
    bool inside = true;
    for (int k = 0; k < 3; ++k)
      inside = inside && mesh.edgePlanes[3 * probe.face + k].SignedDistance(probe.p) >= 0.0f;
    EXPECT_EQ(inside, probe.inside) << probe.p;
  }
}

// An edge of zero length has no direction: its plane has every point behind it, so a degenerate
// triangle never counts a point as inside (its edge planes used to be NaN).
TEST(MeshPlanes, AnEdgeOfZeroLengthRejectsEveryPoint) {
  CMesh mesh;
  ASSERT_TRUE(mesh.Build(MeshRecord(R"(
mesh "M"
  vertex 1 2 3
  vertex 4 2 3
  face 0 0 0
  face 0 1 0
  facePlanes
end
)"),
                         0x1));
  ASSERT_EQ(mesh.edgePlanes.size(), 6u);
  // The probes include the degenerate triangles' own corners, where a plane through the point
  // would give 0, and coordinates of 1e30, which must not outweigh the rejecting plane either.
  const CVector probes[] = {{1, 2, 3}, {4, 2, 3}, {2, 2, 3}, {-1e30f, 0, 0}, {0, 1e30f, 1e30f}};
  // Edges 0 to 2 belong to the triangle 0 0 0. In the triangle 0 1 0, edges 3 and 4 run there and
  // back, and edge 5 goes from vertex 0 to itself, so these four have zero length.
  for (int e : {0, 1, 2, 5}) {
    SCOPED_TRACE(e);
    const CPlane& plane = mesh.edgePlanes[e];
    EXPECT_FALSE(std::isnan(plane.normal.x) || std::isnan(plane.d));
    for (const CVector& p : probes) EXPECT_LT(plane.SignedDistance(p), -1.0f) << p;
  }
  // Triangle 1 runs along x and back: its edges have lengths, its face normal falls back to +z.
  EXPECT_TRUE(VectorNear(mesh.edgePlanes[3].normal, {0, 1, 0}));
  // With the face normal at +z, the edge along +x gets +y and the edge back along -x gets -y. The
  // two planes face opposite ways along the same line.
  EXPECT_TRUE(VectorNear(mesh.edgePlanes[4].normal, {0, -1, 0}));
}

// ---------------------------------------------------------------------------------------------
// Face materials and marks

TEST(MeshBuild, FaceMaterialsFromFaceCountsWhenTheRecordHasNoBytes) {
  // The faces carry no material numbers, so they are dealt out in order from the counts 1 0 3:
  // face 0 to material 0, none to material 1, faces 1 to 3 to material 2. This relies on the
  // record's triangles being sorted by material. Flag 0x1 is needed for faceMaterials and 0x2 for
  // the counts.
  CMesh mesh;
  ASSERT_TRUE(mesh.Build(MeshRecord(R"(
mesh "M"
  materials "A" "B" "C"
  vertex 0 0 0
  vertex 1 0 0
  vertex 0 1 0
  face 0 1 2
  face 0 1 2
  face 0 1 2
  face 0 1 2
  materialFaceCounts 1 0 3
end
)"),
                         0x3));
  EXPECT_EQ(mesh.faceMaterials, (U16{0, 2, 2, 2}));
  EXPECT_EQ(mesh.materialFaceCounts, (U16{1, 0, 3}));
  EXPECT_EQ(mesh.materialCount, 3u);
}

// The reverse direction: the bytes 2 0 2 are tallied, so the triangles need not be sorted.
// Material 1 has no triangle but keeps its zero entry, so that a position in the list remains the
// material's number.
TEST(MeshBuild, FaceCountsFromTheMaterialBytes) {
  CMesh mesh;
  ASSERT_TRUE(mesh.Build(MeshRecord(R"(
mesh "M"
  materials "A" "B" "C"
  vertex 0 0 0
  vertex 1 0 0
  vertex 0 1 0
  face 0 1 2 2
  face 0 1 2 0
  face 0 1 2 2
end
)"),
                         0x2));
  EXPECT_EQ(mesh.materialFaceCounts, (U16{1, 0, 2}));
  EXPECT_EQ(mesh.materialCount, 3u);
}

TEST(MeshBuild, MarksNeedCornerColours) {
  std::string text = kQuad;
  // Cuts the whole cornerColours line out of kQuad. Asking for marks without colours is not an
  // error: Build succeeds and the list stays empty.
  text.replace(text.find("  cornerColours"),
               text.find("  cornerNormals") - text.find("  cornerColours"), "");
  CMesh mesh;
  ASSERT_TRUE(mesh.Build(MeshRecord(text), 0x10));
  EXPECT_TRUE(mesh.vertexMarks.empty());
}

// ---------------------------------------------------------------------------------------------
// Render vertices

TEST(MeshRenderVertices, PrecomputedOnesAreCopiedAndNormalsSpreadPerRenderVertex) {
  // The corner normals of 9 9 9 are decoys: were the render vertices derived from them, the
  // normals below would show it. With cornerRenderVertices in the record, the given lists are used
  // instead.
  CMesh mesh;
  ASSERT_TRUE(mesh.Build(MeshRecord(R"(
mesh "M"
  materials "A" "B"
  vertex 0 0 0
  vertex 1 0 0
  vertex 0 1 0
  vertex 1 1 0
  face 0 1 2 0
  face 1 3 2 1
  cornerNormals 9 9 9  9 9 9  9 9 9  9 9 9  9 9 9  9 9 9
  cornerRenderVertices 0 1 2 3 4 5
  materialRenderVertexCounts 3 3
  renderVertexSources 0 1 2 1 3 2
  renderVertexNormals 2 0 0 1 1 1
  normals 0 0 1  0 0 -1  1 0 0
end
)"),
                         0x2));
  EXPECT_EQ(mesh.flags, 0x22u);
  EXPECT_EQ(mesh.renderVertexCount, 6u);
  EXPECT_EQ(mesh.renderNormalCount, 6u);
  EXPECT_EQ(mesh.cornerRenderVertices, (U16{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(mesh.materialRenderVertexCounts, (U16{3, 3}));
  EXPECT_EQ(mesh.renderVertexSources, (U16{0, 1, 2, 1, 3, 2}));
  EXPECT_EQ(mesh.renderVertexNormals, (U16{2, 0, 0, 1, 1, 1}));
  // Each corner's index is found through its render vertex: corner 0 has render vertex 0, whose
  // normal index is 2. Corners and render vertices match one to one here, so the list equals
  // renderVertexNormals plus the end marker.
  EXPECT_EQ(mesh.cornerNormalIndices, (U16{2, 0, 0, 1, 1, 1, 0xFFFF}));
  ASSERT_EQ(mesh.normals.size(), 6u);
  // normals holds one entry per render vertex, not the record's three: render vertex 0 has index 2
  // and takes (1,0,0), 1 and 2 take normal 0, and 3 to 5 take normal 1.
  const CVector expected[] = {{1, 0, 0}, {0, 0, 1}, {0, 0, 1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
  for (int r = 0; r < 6; ++r) {
    EXPECT_EQ(CVector(mesh.normals[r].x, mesh.normals[r].y, mesh.normals[r].z), expected[r]);
    EXPECT_EQ(mesh.normals[r].w, 0.0f);
  }
}

TEST(MeshRenderVertices, DerivedByMaterialThenVertexWithSharedNormalIndices) {
  CMesh mesh;
  ASSERT_TRUE(mesh.Build(MeshRecord(kQuad), 0x2));
  // Vertices 0 and 2 have corners of both materials and one normal: two render vertices each,
  // sharing a normal index.
  EXPECT_EQ(mesh.renderVertexSources, (U16{0, 1, 2, 0, 2, 3}));
  // Fresh indices are handed out in render vertex order: 0, 1, 2. Render vertices 3 and 4 repeat 0
  // and 2 because they stand for the same vertices with the same normals, and render vertex 5
  // takes the next free index, 3. Different vertices get different indices even though all the
  // normals are (0,0,1).
  EXPECT_EQ(mesh.renderVertexNormals, (U16{0, 1, 2, 0, 2, 3}));
  // Render vertices are grouped by material, so the counts also give the ranges: material 0 has 0
  // to 2, material 1 has 3 to 5.
  EXPECT_EQ(mesh.materialRenderVertexCounts, (U16{3, 3}));
  EXPECT_EQ(mesh.cornerRenderVertices, (U16{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(mesh.cornerNormalIndices, (U16{0, 1, 2, 0, 2, 3, 0xFFFF}));
  ASSERT_EQ(mesh.normals.size(), 6u);
  for (const CVector4& n : mesh.normals) EXPECT_EQ(CVector(n.x, n.y, n.z), CVector(0, 0, 1));
}

// The largest x whose square is still within the sharing distance.
float LargestSharingOffset() {
  // The rounded root is just a start: its square may land on either side of 0.001f. The first loop
  // steps down until the square fits, the second steps up while the next float still fits, so the
  // result is the last float that passes when squared in float arithmetic.
  float x = std::sqrt(0.001f);
  while (x * x > 0.001f) x = std::nextafter(x, 0.0f);
  while (std::nextafter(x, 1.0f) * std::nextafter(x, 1.0f) <= 0.001f) x = std::nextafter(x, 1.0f);
  return x;
}

TEST(MeshRenderVertices, CornersShareARenderVertexUpToTheDistanceInclusive) {
  // The normals differ in x alone, so their squared distance is exactly the square of the offset.
  // The offset goes into the text through ExactFloat, since a rounded decimal could shift it to
  // the other side of the limit.
  const float shares = LargestSharingOffset();
  const struct {
    float offset;
    // Four render vertices means one per vertex; five means vertex 0 was split. The third offset
    // is a single float step above the second, which pins the comparison as inclusive.
    uint32_t renderVertices;
  } cases[] = {{0.0f, 4}, {shares, 4}, {std::nextafter(shares, 1.0f), 5}, {std::sqrt(0.0011f), 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offset);
    // Vertex 0's corner in triangle 1 is off by the offset along x.
    const std::string text = R"(
mesh "M"
  materials "A"
  vertex 0 0 0
  vertex 1 0 0
  vertex 1 1 0
  vertex 0 1 0
  face 0 1 2 0
  face 0 2 3 0
  cornerNormals 0 0 1  0 0 1  0 0 1  )" +
                             ExactFloat(c.offset) +
                             R"( 0 1  0 0 1  0 0 1
end
)";
    CMesh mesh;
    ASSERT_TRUE(mesh.Build(MeshRecord(text), 0x2));
    EXPECT_EQ(mesh.renderVertexCount, c.renderVertices);
    // Corners 0 and 3 are vertex 0's corners in the two triangles, the pair whose normals are
    // being compared.
    EXPECT_EQ(mesh.cornerRenderVertices[0] == mesh.cornerRenderVertices[3], c.renderVertices == 4);
  }
}

// Groups open in corner order, and a corner joins the first group near enough, even when a later
// group is nearer; the group keeps the normal of the corner that opened it.
TEST(MeshRenderVertices, ACornerJoinsTheFirstGroupNearEnough) {
  // Vertex 0's corners, in triangle order: a = (0,0,1), b = (0.04,0,1) opens a second group,
  // c = (0.02,0,1) is near both and joins a.
  CMesh mesh;
  // In numbers: a to b is 0.04 squared = 0.0016, above 0.001, so b opens its own group. c is 0.02
  // from each, squared 0.0004, so both would accept it and the order decides. Vertex 0 is the
  // first corner of each face: corners 0, 3 and 6.
  ASSERT_TRUE(mesh.Build(MeshRecord(R"(
mesh "M"
  materials "A"
  vertex 0 0 0
  vertex 1 0 0
  vertex 0 1 0
  face 0 1 2 0
  face 0 2 1 0
  face 0 1 2 0
  cornerNormals 0 0 1  0 0 1  0 0 1  0.04 0 1  0 0 1  0 0 1  0.02 0 1  0 0 1  0 0 1
end
)"),
                         0x2));
  // The two groups of vertex 0 lie side by side in the order they were opened, ahead of vertices 1
  // and 2.
  EXPECT_EQ(mesh.renderVertexSources, (U16{0, 0, 1, 2}));
  EXPECT_EQ(mesh.cornerRenderVertices[0], 0);
  EXPECT_EQ(mesh.cornerRenderVertices[3], 1);
  EXPECT_EQ(mesh.cornerRenderVertices[6], 0);
  EXPECT_EQ(CVector(mesh.normals[1].x, mesh.normals[1].y, mesh.normals[1].z), CVector(0.04f, 0, 1));
}

// Materials given only as face counts: the derivation takes each triangle's material from them.
TEST(MeshRenderVertices, MaterialsFromFaceCountsSplitRenderVertices) {
  // The same shape as kQuad, but with neither material names nor bytes. The counts 1 1 put
  // triangle 0 in material 0 and triangle 1 in material 1, so vertices 0 and 2 are split just as
  // they are there.
  CMesh mesh;
  ASSERT_TRUE(mesh.Build(MeshRecord(R"(
mesh "M"
  vertex 0 0 0
  vertex 1 0 0
  vertex 1 1 0
  vertex 0 1 0
  face 0 1 2
  face 0 2 3
  materialFaceCounts 1 1
  cornerNormals 0 0 1  0 0 1  0 0 1  0 0 1  0 0 1  0 0 1
end
)"),
                         0x2));
  EXPECT_EQ(mesh.renderVertexSources, (U16{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(mesh.materialRenderVertexCounts, (U16{3, 3}));
}

// Past a handful of groups per vertex the search runs through a grid; it must still pick the
// first group in creation order, as a plain search does.
TEST(MeshRenderVertices, ManyGroupsPerVertexKeepFirstGroupOrder) {
  constexpr int kFaces = 300;
  std::vector<CVector> normals;
  // A fixed seed and a small generator of its own give the same normals on every run and platform.
  // The multiplication wraps by design, which is well defined for unsigned values.
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return float((seed >> 8) & 0xFFFF) / 65536.0f;
  };
  // x and y fall in 0 to 0.6, wide against the sharing distance of about 0.032, so many groups
  // open while many corners still find one. A braced list is evaluated left to right, so the order
  // of the two draws is fixed.
  for (int f = 0; f < kFaces; ++f) normals.push_back({next() * 0.6f, next() * 0.6f, 1.0f});
  std::string text = "mesh \"M\"\n materials \"A\"\n vertex 0 0 0\n vertex 1 0 0\n vertex 0 1 0\n";
  for (int f = 0; f < kFaces; ++f) text += " face 0 1 2 0\n";
  text += " cornerNormals";
  // Each face gives vertex 0 its random normal and vertices 1 and 2 a plain (0,0,1). Those two
  // therefore keep one group each however many faces there are.
  for (int f = 0; f < kFaces; ++f)
    text += " " + ExactFloat(normals[f].x) + " " + ExactFloat(normals[f].y) + " 1 0 0 1 0 0 1";
  text += "\nend\n";
  CMesh mesh;
  ASSERT_TRUE(mesh.Build(MeshRecord(text), 0x2));

  // The plain definition, for vertex 0.
  std::vector<CVector> groups;
  // A corner is compared with the normal that opened each group, not with an average, and stops at
  // the first match. Changing either would change the group numbers.
  std::vector<size_t> groupOf;
  for (const CVector& n : normals) {
    size_t g = 0;
    while (g < groups.size() && (n - groups[g]).SquaredLength() > 0.001f) ++g;
    if (g == groups.size()) groups.push_back(n);
    groupOf.push_back(g);
  }
  // Makes sure the data reaches the many-group case; with few groups the checks below would say
  // nothing about the grid.
  ASSERT_GT(groups.size(), 40u);
  // The 2 stands for vertices 1 and 2, with one render vertex each.
  EXPECT_EQ(mesh.renderVertexCount, groups.size() + 2);
  // Vertex 0 comes first in the single material, so its render vertices start at 0 and a group's
  // number is directly the render vertex's number. Its corner in face f is corner 3 * f.
  for (int f = 0; f < kFaces; ++f) EXPECT_EQ(mesh.cornerRenderVertices[3 * f], groupOf[f]) << f;
}

// ---------------------------------------------------------------------------------------------
// Blocks and box rows

std::string VertexText(int count) {
  // Vertex i lies at (i, 10 + i, 20 + i), so each coordinate tells both its vertex and its axis,
  // and a swapped lane or axis shows up in the checks.
  std::string text = "mesh \"M\"\n";
  for (int i = 0; i < count; ++i)
    text += " vertex " + std::to_string(i) + " " + std::to_string(10 + i) + " " +
            std::to_string(20 + i) + "\n";
  return text + "end\n";
}

// A partly filled block repeats the last vertex, and an odd number of blocks is made even with a
// block of vertex 0. Nine vertices fill two blocks, a third holds vertex 8 four times, and a
// fourth holds vertex 0. No vertices means no blocks, just the marker.
TEST(MeshBlocks, VertexBlocksAreFilledToAnEvenCountThenMarked) {
  const struct {
    int vertices;
    std::vector<std::vector<int>> lanes;  // the vertex of each lane, block by block
    // In these cases the size is the vertex count rounded up to a multiple of eight, plus one for
    // the marker: 5 gives 8 + 1 = 9, 9 gives 16 + 1 = 17, 0 gives 1. It exceeds the blocks in use.
    size_t capacity;
  } cases[] = {
      {5, {{0, 1, 2, 3}, {4, 4, 4, 4}}, 9},
      {4, {{0, 1, 2, 3}, {0, 0, 0, 0}}, 9},
      {0, {}, 1},
      {9, {{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 8, 8, 8}, {0, 0, 0, 0}}, 17},
      {2, {{0, 1, 1, 1}, {0, 0, 0, 0}}, 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vertices);
    CMesh mesh;
    ASSERT_TRUE(mesh.Build(MeshRecord(VertexText(c.vertices)), 0));
    EXPECT_EQ(mesh.vertexBlocks.size(), c.capacity);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(mesh.vertexBlocks.data()) % 64, 0u);
    for (size_t b = 0; b < c.lanes.size(); ++b)
      for (int lane = 0; lane < 4; ++lane) {
        const float v = float(c.lanes[b][lane]);
        EXPECT_EQ(mesh.vertexBlocks[b].x[lane], v) << b << " " << lane;
        EXPECT_EQ(mesh.vertexBlocks[b].y[lane], 10 + v) << b << " " << lane;
        EXPECT_EQ(mesh.vertexBlocks[b].z[lane], 20 + v) << b << " " << lane;
      }
    // The marker follows the last filled block directly, not at the end of the list: for five
    // vertices it is block 2 of 9.
    EXPECT_TRUE(IsMeshEndMarker(mesh.vertexBlocks[c.lanes.size()].x[0]));
  }
}

TEST(MeshBlocks, PlaneBlocksRepeatTheLastPlaneWithAFarDistance) {
  // Six triangles, triangle f in the plane z = f, except the last, which is tilted.
  std::string text = "mesh \"M\"\n";
  // Each triangle has three vertices of its own. For f below 5 the plane is +z with d = f. The
  // last one's third corner is raised to z = 6: (1,0,0) x (0,1,1) = (0,-1,1), which normalises to
  // (0, -0.707, 0.707).
  for (int f = 0; f < 6; ++f) {
    const std::string z = std::to_string(f);
    text += " vertex 0 0 " + z + "\n vertex 1 0 " + z + "\n vertex 0 1 " +
            std::to_string(f == 5 ? 6 : f) + "\n";
    text += " face " + std::to_string(3 * f) + " " + std::to_string(3 * f + 1) + " " +
            std::to_string(3 * f + 2) + "\n";
  }
  CMesh mesh;
  ASSERT_TRUE(mesh.Build(MeshRecord(text + "end\n"), 0));
  ASSERT_EQ(mesh.planeBlocks.size(), 9u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(mesh.planeBlocks.data()) % 64, 0u);
  const CPlaneBlock& b0 = mesh.planeBlocks[0];
  for (int lane = 0; lane < 4; ++lane) {
    EXPECT_EQ(b0.z[lane], 1.0f);
    EXPECT_EQ(b0.d[lane], float(lane));
  }
  const CPlaneBlock& b1 = mesh.planeBlocks[1];
  const CPlane& last = mesh.facePlanes[5];
  EXPECT_TRUE(VectorNear(last.normal, {0, -0.70710678f, 0.70710678f}));
  EXPECT_EQ(b1.z[0], 1.0f);
  EXPECT_EQ(b1.d[0], 4.0f);
  // Lane 1 is the real triangle 5; lanes 2 and 3 are padding that copies its normal.
  for (int lane = 1; lane < 4; ++lane) {
    EXPECT_EQ(b1.x[lane], last.normal.x);
    EXPECT_EQ(b1.y[lane], last.normal.y);
    EXPECT_EQ(b1.z[lane], last.normal.z);
  }
  EXPECT_EQ(b1.d[1], last.d);
  // The largest finite float as d makes n . p - d hugely negative for ordinary points, so a
  // padding lane does not count as facing the eye and cannot appear as a visible triangle.
  EXPECT_EQ(b1.d[2], 3.4028235e38f);
  EXPECT_EQ(b1.d[3], 3.4028235e38f);
  EXPECT_TRUE(IsMeshEndMarker(mesh.planeBlocks[2].x[0]));

  // Vertices without triangles leave no plane blocks, so the marker comes first and a walk over
  // the blocks ends at once.
  CMesh empty;
  ASSERT_TRUE(empty.Build(MeshRecord(VertexText(3)), 0));
  ASSERT_EQ(empty.planeBlocks.size(), 1u);
  EXPECT_TRUE(IsMeshEndMarker(empty.planeBlocks[0].x[0]));
}

TEST(MeshBlocks, BoxRowsAndHalfAxes) {
  CMesh mesh;
  ASSERT_TRUE(mesh.Build(MeshRecord(R"(
mesh "M"
  box 1 2 3  0 1 0 2  -1 0 0 3  0 0 1 4
end
)"),
                         0));
  // The box line gives the centre, then three axes each followed by its half extent. Row j gathers
  // coordinate j of the centre and of the three scaled axes: x is 1 from the centre, then 0, -1 *
  // 3 = -3 and 0.
  const float rows[3][4] = {{1, 0, -3, 0}, {2, 2, 0, 0}, {3, 0, 0, 4}};
  for (int j = 0; j < 3; ++j)
    for (int i = 0; i < 4; ++i) EXPECT_EQ(mesh.boxRows[j][i], rows[j][i]) << j << " " << i;
  EXPECT_EQ(CVector(mesh.halfAxes[0].x, mesh.halfAxes[0].y, mesh.halfAxes[0].z), CVector(0, 2, 0));
  EXPECT_EQ(CVector(mesh.halfAxes[1].x, mesh.halfAxes[1].y, mesh.halfAxes[1].z), CVector(-3, 0, 0));
  EXPECT_EQ(CVector(mesh.halfAxes[2].x, mesh.halfAxes[2].y, mesh.halfAxes[2].z), CVector(0, 0, 4));
  EXPECT_EQ(CVector(mesh.centre.x, mesh.centre.y, mesh.centre.z), CVector(1, 2, 3));
  EXPECT_EQ(mesh.box.halfExtent[2], 4.0f);
}

// ---------------------------------------------------------------------------------------------
// Refused records

std::string WithLine(const std::string& base, const std::string& line) {
  // Puts the line just before the closing end, so it can add to or contradict what the base
  // already says. The search runs from the back, so an earlier "end" inside the text is not taken
  // for the closing one.
  std::string text = base;
  text.insert(text.rfind("end"), line + "\n");
  return text;
}

const char kTriangle[] = R"(
mesh "M"
  materials "A"
  vertex 0 0 0
  vertex 1 0 0
  vertex 0 1 0
  face 0 1 2 0
end
)";

// The same without the triangle's material byte.
const char kBare[] = R"(
mesh "M"
  materials "A"
  vertex 0 0 0
  vertex 1 0 0
  vertex 0 1 0
  face 0 1 2
end
)";

// A refused mesh keeps its name but has zero counts. Its lists still carry their end markers and
// its blocks start with one, so code that walks to a marker stops at once instead of finding
// leftovers.
void ExpectEmptyMesh(const CMesh& mesh) {
  EXPECT_EQ(mesh.name, "M");
  EXPECT_EQ(mesh.flags, 0u);
  EXPECT_EQ(mesh.vertexCount, 0u);
  EXPECT_EQ(mesh.faceCount, 0u);
  EXPECT_EQ(mesh.cornerCount, 0u);
  EXPECT_EQ(mesh.renderVertexCount, 0u);
  EXPECT_EQ(mesh.materialCount, 0u);
  ExpectEndMarkers(mesh);
  EXPECT_TRUE(mesh.edgePlanes.empty());
  EXPECT_TRUE(mesh.normals.empty());
  EXPECT_TRUE(mesh.cornerRenderVertices.empty());
  EXPECT_TRUE(IsMeshEndMarker(mesh.vertexBlocks[0].x[0]));
  EXPECT_TRUE(IsMeshEndMarker(mesh.planeBlocks[0].x[0]));
}

// Each row breaks one rule. "counts 4 1 3" claims four vertices where three are listed; "counts 3
// 2 3" has two triangles, which need six corners, not three.
TEST(MeshRefused, IndicesOutOfRangeAndListsThatDisagreeWithTheCounts) {
  const struct {
    std::string text;
    // The flag that makes Build read the broken list; 0 serves for the vertex, index and face
    // plane lists, which are checked with every flag.
    uint32_t buildFlags;
    const char* reason;
  } cases[] = {
      {WithLine(kTriangle, "face 0 1 3 0"), 0, "vertex index out of range"},
      {WithLine(kTriangle, "counts 4 1 3"), 0, "vertex list and vertex count disagree"},
      {WithLine(kTriangle, "counts 3 2 3"), 0, "corner count is not three per triangle"},
      {WithLine(kTriangle, "indices 0"), 0, "corner count is not three per triangle"},
      {WithLine(kTriangle, "facePlanes 0 0 1 0  0 0 1 0"), 0, "face plane list"},
      {WithLine(kTriangle, "cornerColours 0x00FF0000"), 0x10, "corner colour list"},
      {WithLine(kTriangle, "faceMaterials 0"), 0x1, "face material list"},
      {WithLine(kTriangle, "materialFaceCounts 2"), 0x2, "exceed the triangles"},
      {WithLine(kTriangle, "materialFaceCounts 1 1"), 0x1, "exceed the triangles"},
      {WithLine(kBare, "indices 0 1 2\nmaterialFaceCounts 1"), 0x1, "do not cover the triangles"},
      {WithLine(kTriangle, "edgePlanes 0 0 1 0"), 0x1, "edge plane list"},
      {WithLine(kTriangle, "texCoords 0 0"), 0x2, "texture coordinate list"},
      {WithLine(kTriangle, "vertexBones 0 0"), 0x2, "bone list"},
      {WithLine(kTriangle, "boneNames \"a\" \"b\"\nvertexBones 0 1 2"), 0x2, "bone index"},
      {WithLine(kTriangle,
                "normals 0 0 1\ncornerRenderVertices 0 0 3\nrenderVertexSources 0 1 "
                "2\nrenderVertexNormals 0 0 0"),
       0x2, "render vertex out of range"},
      {WithLine(kTriangle,
                "normals 0 0 1\ncornerRenderVertices 0 1 2\nrenderVertexSources 0 1 "
                "3\nrenderVertexNormals 0 0 0"),
       0x2, "render vertex source out of range"},
      {WithLine(kTriangle,
                "normals 0 0 1\ncornerRenderVertices 0 1 2\nrenderVertexSources 0 1 "
                "2\nrenderVertexNormals 0 0"),
       0x2, "render-vertex normal list"},
      {WithLine(kTriangle,
                "normals 0 0 1\ncornerRenderVertices 0 1 2\nrenderVertexSources 0 1 "
                "2\nrenderVertexNormals 0 0 0\nmaterialRenderVertexCounts 4"),
       0x2, "exceed the render vertices"},
      // Inside the record's normals, but beyond the colours and normals the pipeline keeps per
      // render vertex.
      {WithLine(kTriangle,
                "normals 0 0 1  0 0 1  0 0 1  0 0 1\ncornerRenderVertices 0 1 2\n"
                "renderVertexSources 0 1 2\nrenderVertexNormals 0 1 3"),
       0x2, "normal index beyond the render vertices"},
      {WithLine(kTriangle, "cornerNormals 0 0 1"), 0x2, "corner normal list"},
      {WithLine(kTriangle, "faceMaterials 1\ncornerNormals 0 0 1 0 0 1 0 0 1"), 0x2,
       "face material list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // One capture per case, opened before Build, so the log holds this refusal alone and a reason
    // from an earlier row cannot satisfy the search.
    TraceCapture trace;
    CMesh mesh;
    EXPECT_FALSE(mesh.Build(MeshRecord(c.text), c.buildFlags));
    ExpectEmptyMesh(mesh);
    const std::string log = trace.Text();
    EXPECT_NE(log.find("CMesh::Build (\"M\") : mesh refused, "), std::string::npos) << log;
    EXPECT_NE(log.find(c.reason), std::string::npos) << log;
  }
}

// The same lists pass where the build flags do not read them.
TEST(MeshRefused, ListsTheFlagsDoNotReadAreNotChecked) {
  // Four lists of the wrong length at once, each of which is refused above under its own flag. A
  // new list needs its check under the flag that reads it, or records that load today would be
  // turned away.
  const std::string text =
      WithLine(kTriangle, "cornerColours 1\nedgePlanes 0 0 1 0\ntexCoords 0 0\nvertexBones 0 0");
  CMesh mesh;
  EXPECT_TRUE(mesh.Build(MeshRecord(text), 0));
}

TEST(MeshRefused, TriangleMaterialWithoutAFaceCount) {
  const std::string text = R"(
mesh "M"
  materials "A"
  vertex 0 0 0
  vertex 1 0 0
  vertex 0 1 0
  face 0 1 2 0
  face 0 2 1 1
  cornerNormals 0 0 1  0 0 1  0 0 1  0 0 1  0 0 1  0 0 1
end
)";
  // One material name gives one face count, yet the second triangle uses material 1. Deriving
  // render vertices groups them by material, so it has no place for that triangle and the mesh is
  // refused.
  CMesh mesh;
  EXPECT_FALSE(mesh.Build(MeshRecord(text), 0x2));
  ExpectEmptyMesh(mesh);
  // Without corner normals nothing is derived from the materials.
  std::string plain = text;
  plain.erase(plain.find("  cornerNormals"), plain.find("end") - plain.find("  cornerNormals"));
  // Also shows that a refused mesh can be built again. The counts stay at one entry with one
  // triangle; the triangle of material 1 is not counted.
  EXPECT_TRUE(mesh.Build(MeshRecord(plain), 0x2));
  EXPECT_EQ(mesh.materialFaceCounts, U16{1});
}

// Each normal index outside the normals writes "Error" to the debug stream; the mesh is then
// refused rather than read out of bounds.
TEST(MeshRefused, NormalIndicesOutOfRangeWriteErrorPerEntry) {
  // Two normals make 0 and 1 the valid indices. Of 2 1 7, the first and last are outside, hence
  // two lines and not one per mesh.
  const std::string text = WithLine(kTriangle,
                                    "normals 0 0 1  1 0 0\ncornerRenderVertices 0 1 2\n"
                                    "renderVertexSources 0 1 2\nrenderVertexNormals 2 1 7");
  // Created before Build so that it catches the lines as they are written.
  DebugLines lines;
  CMesh mesh;
  EXPECT_FALSE(mesh.Build(MeshRecord(text), 0x2));
  ExpectEmptyMesh(mesh);
  EXPECT_EQ(lines.Get(), (std::vector<std::string>{"Error\n", "Error\n"}));
  // An index inside the normals is no error, though the mesh is refused when it lies beyond the
  // render vertices.
  const std::string inside = WithLine(kTriangle,
                                      "normals 0 0 1  1 0 0  0 1 0  0 0 1\n"
                                      "cornerRenderVertices 0 1 2\nrenderVertexSources 0 1 2\n"
                                      "renderVertexNormals 3 1 0");
  // Both DebugLines objects share one static list, and this constructor clears it, so the first
  // object's lines had to be compared before this point. The two are destroyed in reverse order,
  // which puts the original output function back last.
  DebugLines none;
  EXPECT_FALSE(mesh.Build(MeshRecord(inside), 0x2));
  EXPECT_TRUE(none.Get().empty());
}

// Large records are grown in code from a small dbtool-made one, with their counts kept in step.
TEST(MeshRefused, AtMost65535VerticesAndTriangles) {
  const CDbMesh base = MeshRecord(kBare);
  // Works on a copy of the base and sets the list and vertexCount together, as a mismatch would be
  // refused for another reason. The single triangle still uses vertices 0 to 2, which remain
  // valid.
  auto vertices = [&base](uint32_t count) {
    CDbMesh r = base;
    r.vertices.resize(count, {0.5f, 0.5f, 0});
    r.vertexCount = count;
    return r;
  };
  CMesh mesh;
  EXPECT_TRUE(mesh.Build(vertices(65535), 0));
  EXPECT_EQ(mesh.vertexCount, 65535u);
  // The same mesh has just held 65535 vertices, so the check after this also proves that a refusal
  // drops earlier contents.
  EXPECT_FALSE(mesh.Build(vertices(65536), 0));
  ExpectEmptyMesh(mesh);

  auto faces = [&base](uint32_t count) {
    CDbMesh r = base;
    // A leftover plane for the first triangle would make the list's length disagree with the new
    // face count; an empty list has Build work the planes out.
    r.facePlanes.clear();
    // Starts at 1 because the base already holds one triangle.
    for (uint32_t f = 1; f < count; ++f) r.indices.insert(r.indices.end(), {0, 1, 2});
    r.faceCount = count;
    r.cornerCount = 3 * count;
    return r;
  };
  EXPECT_TRUE(mesh.Build(faces(65535), 0x1));
  EXPECT_EQ(mesh.faceCount, 65535u);
  EXPECT_EQ(mesh.edgePlanes.size(), 3 * 65535u);
  TraceCapture trace;
  EXPECT_FALSE(mesh.Build(faces(65536), 0x1));
  ExpectEmptyMesh(mesh);
  EXPECT_NE(trace.Text().find("more than 65535 triangles"), std::string::npos);
}

TEST(MeshRefused, AtMost65535RenderVertices) {
  // One triangle repeated, every corner with a normal of its own: one render vertex per corner.
  const CDbMesh base = MeshRecord(kTriangle);
  // Rebuilds the triangle's lists to the wanted size, with one material byte per face so that the
  // lists agree with the counts. The base has no corner normals, so the loop fills that list from
  // empty.
  auto corners = [&base](uint32_t faces) {
    CDbMesh r = base;
    r.facePlanes.clear();
    r.faceMaterials.assign(faces, 0);
    r.indices.clear();
    for (uint32_t c = 0; c < 3 * faces; ++c) {
      r.indices.push_back(uint16_t(c % 3));
      // Corner c gets the normal (c / 3, c % 3, 1) in whole-number division. Corners of the same
      // vertex come from different faces, so their x differs by at least 1, far beyond the sharing
      // distance, and none are merged.
      r.cornerNormals.push_back({float(c / 3), float(c % 3), 1.0f});
    }
    r.faceCount = faces;
    r.cornerCount = 3 * faces;
    return r;
  };
  CMesh mesh;
  // 21845 * 3 = 65535 corners is exactly the limit; one more face gives 65538.
  EXPECT_TRUE(mesh.Build(corners(21845), 0x2));
  EXPECT_EQ(mesh.renderVertexCount, 65535u);
  // The highest render vertex is 65534, which again keeps 0xFFFF free for the end marker.
  EXPECT_EQ(mesh.cornerRenderVertices.back(), 65534);
  EXPECT_EQ(mesh.cornerNormalIndices.size(), 65536u);
  TraceCapture trace;
  EXPECT_FALSE(mesh.Build(corners(21846), 0x2));
  ExpectEmptyMesh(mesh);
  EXPECT_NE(trace.Text().find("more than 65535 render vertices"), std::string::npos);
}

TEST(MeshBuild, TheFreeFormBuildsTheSame) {
  const CDbMesh record = MeshRecord(kQuad);
  CMesh a, b;
  ASSERT_TRUE(a.Build(record, 0x13));
  // Uses all three build flags and then compares a result of each: cornerRenderVertices for 0x2,
  // vertexMarks for 0x10 and faceMaterials for 0x1.
  ASSERT_TRUE(BuildMesh(record, b, 0x13));
  EXPECT_EQ(a.flags, b.flags);
  EXPECT_EQ(a.cornerRenderVertices, b.cornerRenderVertices);
  EXPECT_EQ(a.vertexMarks, b.vertexMarks);
  EXPECT_EQ(a.faceMaterials, b.faceMaterials);
}

}  // namespace
