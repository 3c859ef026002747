// The vertex pipeline's geometry stages: capacities, the stage dispatch, clip codes, back-face
// culling, projection and the face flags the drawers read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "GeometryTestUtil.h"
#include "PipelineTestUtil.h"
#include "geometry3d/Camera.h"
#include "geometry3d/Frame.h"
#include "geometry3d/FrameSet.h"
#include "geometry3d/GeometryPipeline.h"
#include "geometry3d/Light.h"
#include "geometry3d/Mesh.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kRigid = 0x6300000;  // transform, box test, occlusion request

CVector Of(const CVector4& v) { return {v.x, v.y, v.z}; }

Bytes Codes(const CGeometryPipeline& p, uint32_t n) {
  return Bytes(p.vertexCodes.begin(), p.vertexCodes.begin() + n);
}

Bytes Flags(const uint8_t* flags, uint32_t n) { return Bytes(flags, flags + n); }

// Fills every array of the pipeline with a byte no stage writes, to see which ones a stage
// touched.
void Poison(CGeometryPipeline& p) {
  auto fill = [](auto& array) { std::memset(array.data(), 0xA5, array.size() * sizeof(array[0])); };
  fill(p.cameraPositions);
  fill(p.screenPositions);
  fill(p.vertexCodes);
  fill(p.faceFlags);
  fill(p.faceNormals);
}

bool Poisoned(const void* data, size_t bytes) {
  const auto* b = static_cast<const uint8_t*>(data);
  return std::all_of(b, b + bytes, [](uint8_t x) { return x == 0xA5; });
}

class Pipeline : public ::testing::Test {
 protected:
  Pipeline() : pipeline(2048, 2048, 16) { SetupCamera(camera); }
  ForcedCpuFeatures portable;
  CGeometryPipeline pipeline;
  CCamera camera;
};

TEST(RenderFlags, TwelveDrawerVariantsAndThePlainOneForAnyOtherKey) {
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(RenderFlags::DrawerVariant(RenderFlags::kDrawerKeys[i]), i);
    // Bits outside the key do not change the variant.
    EXPECT_EQ(RenderFlags::DrawerVariant(RenderFlags::kDrawerKeys[i] | 0x7F00000), i);
  }
  for (uint32_t other : {0x2u, 0x20002u, 0x200u, 0x20200u, 0x60400u, 0x803u})
    EXPECT_EQ(RenderFlags::DrawerVariant(other), 0) << std::hex << other;
  EXPECT_EQ(RenderFlags::ShadowKind(0x6300200), 0x200u);
  EXPECT_EQ(RenderFlags::ShadowKind(0x6300400), 0x400u);
  EXPECT_EQ(RenderFlags::ShadowKind(0x6300000), 0u);
  EXPECT_EQ(RenderFlags::ShadowKind(0x6320200), 0u);  // lit colours: not a shadow key
}

TEST(PipelineCapacity, ConstructionReservesEveryArrayOnA64ByteBoundary) {
  CGeometryPipeline p(100, 200, 16);
  EXPECT_EQ(p.vertexCapacity, 100u);
  EXPECT_EQ(p.faceCapacity, 200u);
  EXPECT_EQ(p.renderVertexCapacity, 100u);
  EXPECT_EQ(p.lightCapacity, 16u);
  EXPECT_EQ(p.cameraPositions.size(), 100u);
  EXPECT_EQ(p.stageCoords[1].size(), 600u);
  EXPECT_EQ(p.lightRecords.size(), 16u);
  const void* arrays[] = {
      p.cameraPositions.data(), p.screenPositions.data(), p.vertexCodes.data(),
      p.faceFlags.data(),       p.maskedFaceFlags.data(), p.faceNormals.data(),
      p.vertexNormals.data(),   p.litColors.data(),       p.specularValues.data(),
      p.stageCoords[0].data(),  p.stageCoords[1].data(),  p.lightRecords.data()};
  for (const void* a : arrays) EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 64, 0u);
  // The modes of a new pipeline: stage 1 off until the first ResetModes.
  EXPECT_EQ(p.stageModes[0], 0u);
  EXPECT_EQ(p.stageModes[1], 0x10000000u);
  EXPECT_EQ(p.litColorMode, 0x10000000u);
  EXPECT_EQ(p.fogMode, 0x10000000u);
  EXPECT_EQ(p.depthPyramid, nullptr);
  EXPECT_EQ(p.faceMask, nullptr);
}

TEST(PipelineCapacity, ReserveReallocatesOnlyWhatChangesAndStoresALightCapacityOfZero) {
  CGeometryPipeline p(2048, 2048, 16);
  p.vertexCodes[5] = 7;
  p.faceFlags[5] = 7;
  p.litColors[5] = 7;
  p.Reserve(2048, 4096, 2048, 0);
  EXPECT_EQ(p.vertexCodes[5], 7);  // kept
  EXPECT_EQ(p.litColors[5], 7u);   // kept
  EXPECT_EQ(p.faceFlags[5], 0);    // reallocated, zeroed
  EXPECT_EQ(p.faceFlags.size(), 4096u);
  EXPECT_EQ(p.lightCapacity, 0u);
  EXPECT_EQ(p.lightRecords.size(), 16u);  // a capacity of 0 leaves the records alone
}

// What the drawers read keeps pointing into the pipeline's arrays when a bigger mesh moves them.
TEST(PipelineCapacity, CurrentPointersFollowTheirArraysWhenTheyGrow) {
  CGeometryPipeline p(2048, 2048, 16);
  p.currentLitColors = p.litColors.data();
  p.currentSpecularValues = p.specularValues.data();
  p.stageResults[0] = p.stageCoords[0].data();
  CMesh big;
  big.vertexCount = big.faceCount = big.renderVertexCount = 5000;
  p.EnsureCapacity(big);
  EXPECT_EQ(p.currentFaceFlags, p.faceFlags.data());
  EXPECT_EQ(p.currentLitColors, p.litColors.data());
  EXPECT_EQ(p.currentSpecularValues, p.specularValues.data());
  EXPECT_EQ(p.stageResults[0], p.stageCoords[0].data());
  EXPECT_EQ(p.stageResults[1], nullptr);
}

// A light capacity lowered below the lights already added never leaves fewer records than lights.
TEST(PipelineCapacity, LightRecordsAlwaysHoldEveryLight) {
  CGeometryPipeline p(2048, 2048, 2);
  std::vector<CLight> lights(20);
  for (CLight& l : lights) {
    l.flags = CLight::kPoint;
    p.AddLight(&l);
  }
  EXPECT_GE(p.lightCapacity, 20u);
  p.Reserve(2048, 2048, 2048, 0);
  CLight extra;
  extra.flags = CLight::kPoint;
  p.AddLight(&extra);
  CCamera camera;
  CMesh mesh;
  p.SetupLights(camera, *RootFrame, mesh, 0);
  EXPECT_EQ(p.lightRecordCount, 21u);
  EXPECT_GE(p.lightRecords.size(), 21u);
}

TEST(PipelineCapacity, CountsAboveACapacityRaiseItToTheNextMultipleOf2048) {
  struct Case {
    uint32_t count;
    uint32_t capacity;
  };
  const Case cases[] = {{0, 2048},    {2047, 2048}, {2048, 2048}, {2049, 4096},
                        {4095, 4096}, {4096, 6144}, {4097, 6144}, {65535, 65536}};
  for (const Case& c : cases) {
    CGeometryPipeline p(2048, 2048, 16);
    CMesh mesh;
    mesh.vertexCount = c.count;
    mesh.faceCount = c.count;
    mesh.renderVertexCount = c.count;
    p.EnsureCapacity(mesh);
    EXPECT_EQ(p.vertexCapacity, c.capacity) << c.count;
    EXPECT_EQ(p.renderVertexCapacity, c.capacity) << c.count;
    EXPECT_EQ(p.faceCapacity, c.capacity) << c.count;
    EXPECT_EQ(p.cameraPositions.size(), c.capacity);
    EXPECT_EQ(p.lightCapacity, 16u);
  }
  // Capacities never shrink.
  CGeometryPipeline p(8192, 8192, 16);
  CMesh small;
  small.vertexCount = 10;
  p.EnsureCapacity(small);
  EXPECT_EQ(p.vertexCapacity, 8192u);
}

TEST_F(Pipeline, ABoxWhollyOutsideOnePlaneIsCulledWithoutTouchingAnyArray) {
  const CMesh mesh = BuiltMesh(CubeText());
  // Behind the camera, to its left, and beyond the far plane.
  const CVector places[] = {{0, 0, -20}, {-100, 0, 10}, {0, 0, 40000}};
  for (const CVector& place : places) {
    CFrame frame(RootFrame, place, CQuaternion(), 1.0f);
    Poison(pipeline);
    pipeline.TransformMesh(camera, frame, mesh, kRigid);
    EXPECT_EQ(pipeline.clipAnd, 0x3Fu) << place;
    EXPECT_TRUE(Poisoned(pipeline.vertexCodes.data(), pipeline.vertexCodes.size())) << place;
    EXPECT_TRUE(Poisoned(pipeline.faceFlags.data(), pipeline.faceFlags.size())) << place;
    EXPECT_TRUE(Poisoned(pipeline.cameraPositions.data(), 16 * 8)) << place;
    EXPECT_TRUE(Poisoned(pipeline.screenPositions.data(), 16 * 8)) << place;
    EXPECT_FALSE(SubmitMesh(pipeline, camera, frame, mesh, {nullptr}).drawn) << place;
  }
}

TEST_F(Pipeline, AMeshWhollyInsideIsCulledAndProjectedWithoutClipCodes) {
  const CMesh mesh = BuiltMesh(CubeText());
  CFrame frame(RootFrame, {1, 0.5f, 10}, CQuaternion(), 1.0f);
  Poison(pipeline);
  const uint8_t* flags = pipeline.TransformMesh(camera, frame, mesh, kRigid);
  EXPECT_EQ(pipeline.clipAnd, 0u);
  EXPECT_EQ(pipeline.clipOr, 0u);
  EXPECT_EQ(flags, pipeline.faceFlags.data());
  // Only the two triangles of the face toward the camera (-z) are kept; their four vertices are
  // marked used, the others keep code 0.
  EXPECT_EQ(Flags(flags, 12),
            (Bytes{0, 0, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40, 0x40}));
  EXPECT_EQ(Codes(pipeline, 8), (Bytes{0x80, 0x80, 0x80, 0x80, 0, 0, 0, 0}));
  // The eye in object space, for the lighting's specular step.
  EXPECT_TRUE(VectorNear(pipeline.eyePosition, {-1, -0.5f, -10}));
  for (uint32_t j = 0; j < 8; ++j) {
    const CVector world = mesh.vertices[j] + CVector(1, 0.5f, 10);
    EXPECT_TRUE(VectorNear(Of(pipeline.cameraPositions[j]), world)) << j;
    if (j >= 4) {
      EXPECT_TRUE(Poisoned(&pipeline.screenPositions[j], 16)) << "unused vertex projected " << j;
      continue;
    }
    CVector s;
    camera.Project(s, world);
    const CVector4& screen = pipeline.screenPositions[j];
    EXPECT_TRUE(VectorNear({screen.x, screen.y, screen.w}, s, 1e-3f)) << j;
    EXPECT_FLOAT_EQ(screen.z, camera.depthScale - camera.depthOffset * s.z);
  }
  EXPECT_EQ(pipeline.statistics.meshesSubmitted, 1u);
  EXPECT_EQ(pipeline.statistics.meshesNotCulled, 1u);
  EXPECT_EQ(pipeline.statistics.verticesProjected, 4u);
}

// Two triangles toward the camera at depth 10: one wholly left of the view volume, one in its
// middle. The box straddles the left plane, so the vertices get clip codes.
const char kLeftAndMiddle[] = R"(
mesh "M"
  vertex -20 0 0
  vertex -20 1 0
  vertex -19 0 0
  vertex 0 0 0
  vertex 0 1 0
  vertex 1 0 0
  face 0 1 2
  face 3 4 5
end
)";

TEST_F(Pipeline, AFaceWhollyLeftOfTheVolumeIsHiddenEvenFacingTheCamera) {
  const CMesh mesh = BuiltMesh(kLeftAndMiddle);
  CFrame frame(RootFrame, {0, 0, 10}, CQuaternion(), 1.0f);
  const uint8_t* flags = pipeline.TransformMesh(camera, frame, mesh, kRigid);
  EXPECT_EQ(pipeline.clipOr, 0x01u);
  EXPECT_EQ(pipeline.clipAnd, 0u);
  EXPECT_EQ(Flags(flags, 2), (Bytes{0x40, 0x80}));
  EXPECT_EQ(Codes(pipeline, 6), (Bytes{0x01, 0x01, 0x01, 0x80, 0x80, 0x80}));
}

TEST_F(Pipeline, ANearVertexIsNeverProjectedAndItsFaceCarriesTheNearBit) {
  const CMesh mesh = BuiltMesh(R"(
mesh "M"
  vertex 0 0 0.5
  vertex 0 1 5
  vertex 1 0 5
  face 0 1 2
end
)");
  CFrame frame;
  Poison(pipeline);
  const uint8_t* flags = pipeline.TransformMesh(camera, frame, mesh, kRigid);
  EXPECT_EQ(pipeline.clipOr, 0x10u);
  EXPECT_EQ(Flags(flags, 1), (Bytes{0x90}));
  EXPECT_EQ(Codes(pipeline, 3), (Bytes{0x90, 0x80, 0x80}));
  EXPECT_TRUE(Poisoned(&pipeline.screenPositions[0], 16));
  EXPECT_FALSE(Poisoned(&pipeline.screenPositions[1], 16));
  EXPECT_FALSE(Poisoned(&pipeline.screenPositions[2], 16));
}

TEST_F(Pipeline, AFaceMaskHidesFacesForOneMeshOnly) {
  const CMesh mesh = BuiltMesh(CubeText());
  CFrame frame(RootFrame, {0, 0, 10}, CQuaternion(), 1.0f);
  const uint8_t mask[12] = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  pipeline.faceMask = mask;
  const uint8_t* flags = pipeline.TransformMesh(camera, frame, mesh, kRigid);
  EXPECT_EQ(flags, pipeline.maskedFaceFlags.data());
  EXPECT_EQ(flags[0], 0x40);
  EXPECT_EQ(flags[1], 0);
  EXPECT_EQ(pipeline.faceFlags[0], 0);  // the stage's own flags stay as they were
  EXPECT_EQ(pipeline.faceMask, nullptr);
  EXPECT_EQ(pipeline.TransformMesh(camera, frame, mesh, kRigid), pipeline.faceFlags.data());
}

TEST_F(Pipeline, WithoutTheTransformBitOnlyTheFaceFlagsArePublished) {
  const CMesh mesh = BuiltMesh(CubeText());
  CFrame frame(RootFrame, {0, 0, 10}, CQuaternion(), 1.0f);
  pipeline.TransformMesh(camera, frame, mesh, kRigid);
  pipeline.clipOr = 0x11;
  pipeline.clipAnd = 0x22;
  const Bytes codes = Codes(pipeline, 8);
  frame.SetPosition(RootFrame, {0, 0, -20});  // would be culled if transformed
  const uint8_t mask[12] = {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  pipeline.faceMask = mask;
  const uint8_t* flags = pipeline.TransformMesh(camera, frame, mesh, kRigid & ~0x100000u);
  EXPECT_EQ(pipeline.clipOr, 0x11u);
  EXPECT_EQ(pipeline.clipAnd, 0x22u);
  EXPECT_EQ(Codes(pipeline, 8), codes);
  EXPECT_EQ(Flags(flags, 2), (Bytes{0, 0x40}));
  EXPECT_EQ(pipeline.faceMask, nullptr);
}

TEST_F(Pipeline, ParallelAndTowardAPointCamerasProjectTheirOwnWay) {
  const CMesh mesh = BuiltMesh(CubeText());
  struct Case {
    int32_t mode;
    CVector place;
    uint32_t clipOr;  // 0: the box lies inside
    Bytes keptFaces;  // faces toward the viewer
  };
  // Mode 4 projects from a point far ahead onto the plane z = 0: the faces toward the point, +z,
  // are the ones drawn.
  const Case cases[] = {{2, {0, 0, 10}, 0, {0, 1}},
                        {2, {-8.5f, 0, 10}, 0x01, {0, 1}},
                        {4, {0, 0, 10}, 0, {2, 3}},
                        {4, {-7.9f, 0, 10}, 0x01, {2, 3, 6, 7}}};
  for (const Case& c : cases) {
    CCamera cam;
    cam.mode = c.mode;
    cam.point = {0, 0, 1000};
    cam.farDistance = 900;
    SetupCamera(cam);
    cam.SetFocal(40, 40);
    CGeometryPipeline p(2048, 2048, 16);
    CFrame frame(RootFrame, c.place, CQuaternion(), 1.0f);
    const uint32_t flags = kRigid | uint32_t(c.mode & 6) << 8;
    Poison(p);
    const uint8_t* faces = p.TransformMesh(cam, frame, mesh, flags);
    ASSERT_EQ(p.clipAnd & 0x3F, 0u) << c.mode << " " << c.place;
    EXPECT_EQ(p.clipOr & 0x3F, c.clipOr) << c.mode << " " << c.place;
    for (uint32_t f = 0; f < 12; ++f) {
      const bool kept = std::count(c.keptFaces.begin(), c.keptFaces.end(), f) > 0;
      EXPECT_EQ(faces[f] & 0x40, kept ? 0 : 0x40) << c.mode << " face " << f;
    }
    for (uint32_t j = 0; j < 8; ++j) {
      const CVector world = mesh.vertices[j] + c.place;
      CVector s;
      cam.Project(s, world);
      if (c.clipOr) EXPECT_EQ(p.vertexCodes[j] & 0x3F, cam.ClassifyPoint(world)) << j;
      if (!(p.vertexCodes[j] & 0x80)) {
        EXPECT_TRUE(Poisoned(&p.screenPositions[j], 16)) << c.mode << " " << j;
        continue;
      }
      const CVector4& screen = p.screenPositions[j];
      EXPECT_TRUE(VectorNear({screen.x, screen.y, screen.w}, s, 1e-3f)) << c.mode << " " << j;
    }
  }
}

TEST_F(Pipeline, ACameraOfAnotherModeCullsEveryClippedMesh) {
  CMesh twoFrames = BuiltMesh(CubeText());
  CFrame parent(RootFrame, {0, 0, 10}, CQuaternion(), 1.0f);
  CFrame child(&parent, {0, 0, 0}, CQuaternion(), 1.0f);
  for (int32_t mode : {0, 3, 8}) {
    camera.mode = mode;
    // The two-frame path and a camera-space rigid mesh have no box test to take them inside.
    for (uint32_t flags : {kRigid | 0x80000u, kRigid | 0x1000000u}) {
      pipeline.TransformMesh(camera, child, twoFrames, flags | uint32_t(mode & 6) << 8);
      EXPECT_EQ(pipeline.clipAnd, 0xFFFFFFFFu) << mode << " " << std::hex << flags;
    }
  }
}

// A skinned camera-space mesh under a toward-a-point camera has no back-face variant: it is not
// drawn rather than drawn with the previous mesh's face flags.
TEST_F(Pipeline, ACameraSpaceMeshUnderATowardAPointCameraIsNotDrawn) {
  const CMesh mesh = BuiltMesh(CubeText());
  camera.mode = 4;
  camera.point = {0, 0, 1000};
  camera.farDistance = 900;
  camera.SetFocal(40, 40);
  CFrame frame(RootFrame, {0, 0, 10}, CQuaternion(), 1.0f);
  pipeline.TransformMesh(camera, frame, mesh, kRigid | 0x1000400);
  EXPECT_EQ(pipeline.clipAnd & 0x3F, 0x3Fu);
}

TEST_F(Pipeline, BackFacesOfCameraSpaceMeshesComeFromTheTransformedFaces) {
  const CMesh mesh = BuiltMesh(CubeText());
  CFrame frame(RootFrame, {0, 0, 10}, CQuaternion({0, 1, 0}, 0.3f), 1.0f);
  const Bytes rigid = Flags(pipeline.TransformMesh(camera, frame, mesh, kRigid), 12);
  const Bytes cameraSpace =
      Flags(pipeline.TransformMesh(camera, frame, mesh, kRigid | 0x1000000), 12);
  // Turned about y, the -z face and the +x face see the camera in both ways of testing. No
  // vertex needs clipping, so kept faces carry 0 in both.
  EXPECT_EQ(cameraSpace, rigid);
  EXPECT_EQ(std::count(rigid.begin(), rigid.end(), 0), 4);
  // Face normals: unnormalised cross products in camera space.
  CVector n;
  CQuaternion::Rotate(n, frame.LocalRotation(), {0, 0, -4});
  EXPECT_TRUE(VectorNear(Of(pipeline.faceNormals[0]), n, 1e-4f));
}

// Vertices 0 and 1 are marked (corner colour 0x00FF0000): they follow the frame's parent.
const char kTwoFrames[] = R"(
mesh "M"
  vertex 0 0 0
  vertex 0 1 0
  vertex 1 0 0
  vertex 1 1 0
  face 0 1 2
  face 2 1 3
  cornerColours 0x00FF0000 0x00FF0000 0 0 0 0
end
)";

TEST_F(Pipeline, MarkedVerticesOfATwoFrameMeshFollowTheParentFrame) {
  CMesh mesh = BuiltMesh(kTwoFrames, CMesh::kBuildRender | CMesh::kBuildMarks);
  CFrame parent(RootFrame, {0, 0, 10}, CQuaternion(), 1.0f);
  CFrame child(&parent, {0.5f, 0, 0}, CQuaternion({0, 0, 1}, 0.5f), 1.0f);
  BakeMeshMarkedVertices(mesh, child);
  ASSERT_TRUE(mesh.flags & CMesh::kFlagBaked);
  const uint32_t flags = SubmitFlags(camera, mesh, false, false);
  EXPECT_EQ(flags & 0x1080000, 0x1080000u);
  // Turning the child moves its own vertices and leaves the marked ones where they were.
  child.SetRotation(&parent, CQuaternion({0, 0, 1}, 1.5f));
  pipeline.TransformMesh(camera, child, mesh, flags);
  EXPECT_EQ(pipeline.clipAnd & 0x3F, 0u);
  const CVector marked[] = {{0, 0, 0}, {0, 1, 0}};
  for (int j = 0; j < 2; ++j) {
    CVector world;
    CQuaternion::Rotate(world, CQuaternion({0, 0, 1}, 0.5f), marked[j]);
    world += CVector(0.5f, 0, 10);
    EXPECT_TRUE(VectorNear(Of(pipeline.cameraPositions[j]), world)) << j;
  }
  for (int j = 2; j < 4; ++j) {
    CFrame probe(&child, mesh.vertices[j], CQuaternion(), 1.0f);
    CVector world;
    probe.GetPosition(world, RootFrame);
    EXPECT_TRUE(VectorNear(Of(pipeline.cameraPositions[j]), world)) << j;
  }
}

// Bones "a" and "b"; the skeleton's first element has no vertices.
const char kSkinned[] = R"(
mesh "M"
  materials "A"
  vertex 0 0 0
  vertex 0 1 0
  vertex 1 0 0
  vertex 1 1 0
  face 0 1 2 0
  face 2 1 3 0
  cornerNormals 0 0 -1  0 0 -1  0 0 -1  0 0 -1  0 0 -1  0 0 -1
  boneNames "a" "b"
  vertexBones 1 0 1 0
end
)";

TEST_F(Pipeline, BoneRunsTransformEachRunByItsBoneSkippingBonesWithoutVertices) {
  CMesh mesh = BuiltMesh(kSkinned);
  CFrameSet skeleton;
  skeleton.SetPosition(RootFrame, {0, 0, 10});
  skeleton.AddElement("root", nullptr, {0, 0, 0}, CQuaternion(), 1.0f);
  CFrame& a = skeleton.AddElement("a", nullptr, {0, 0, 0}, CQuaternion(), 1.0f).frame;
  CFrame& b = skeleton.AddElement("b", nullptr, {0, 0, 0}, CQuaternion(), 1.0f).frame;
  ASSERT_TRUE(BindMeshBones(mesh, skeleton, skeleton));
  ASSERT_EQ(mesh.boneVertexCounts, (std::vector<uint16_t>{0, 2, 2}));
  // Moving bone b moves vertices 0 and 2 of the record (now 2 and 3) alone.
  b.SetPosition(&skeleton, {0, 0, 1});
  const uint32_t flags = SubmitFlags(camera, mesh, true, false);
  EXPECT_EQ(flags, 0x7300000u);
  Poison(pipeline);
  const uint8_t* faces = pipeline.TransformMeshFrames(camera, skeleton, mesh, flags);
  const CVector world[] = {{0, 1, 10}, {1, 1, 10}, {0, 0, 11}, {1, 0, 11}};
  for (int j = 0; j < 4; ++j)
    EXPECT_TRUE(VectorNear(Of(pipeline.cameraPositions[j]), world[j])) << j;
  // Camera-space culling: both faces look toward the camera; all vertices are used and
  // projected. A skinned mesh is never counted.
  EXPECT_EQ(Flags(faces, 2), (Bytes{0, 0}));
  EXPECT_EQ(Codes(pipeline, 4), (Bytes{0x80, 0x80, 0x80, 0x80}));
  for (int j = 0; j < 4; ++j) EXPECT_FALSE(Poisoned(&pipeline.screenPositions[j], 16)) << j;
  EXPECT_EQ(pipeline.statistics.meshesSubmitted, 0u);
  (void)a;
}

TEST_F(Pipeline, TheFirstMeshSeesStageOneOffAndEveryLaterMeshBothStagesAtMeshCoordinates) {
  const CMesh mesh = BuiltMesh(R"(
mesh "M"
  vertex 0 0 0
  vertex 0 1 0
  vertex 1 0 0
  face 0 1 2
  texCoords 0 0  0 1  1 0
end
)");
  CFrame frame(RootFrame, {0, 0, 10}, CQuaternion(), 1.0f);
  uint32_t seen[2] = {};
  for (uint32_t& s : seen)
    SubmitMesh(pipeline, camera, frame, mesh, {nullptr}, nullptr,
               [&](uint32_t flags) { s = flags & 3; });
  EXPECT_EQ(seen[0], 0x1u);
  EXPECT_EQ(seen[1], 0x3u);
}

}  // namespace
