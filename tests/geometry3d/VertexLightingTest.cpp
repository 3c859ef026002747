// The pipeline's lighting, specular and fog steps.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "GeometryTestUtil.h"
#include "PipelineTestUtil.h"
#include "geometry3d/FastSqrt.h"
#include "geometry3d/GeometryPipeline.h"
#include "geometry3d/Light.h"
#include "geometry3d/Material.h"

namespace {

constexpr uint32_t kPoison = 0x12345678;
constexpr uint32_t kObjectFlags = 0x6700000;  // rigid, lit, specular
constexpr uint32_t kCameraFlags = 0x7700000;  // the same in camera space

// A quad of two triangles at depth 10 toward the camera (normal -z), one material per triangle.
const char kLitQuad[] = R"(
mesh "M"
  materials "A" "B"
  vertex 0 0 0
  vertex 0 1 0
  vertex 1 0 0
  vertex 1 1 0
  face 0 1 2 0
  face 2 1 3 1
  cornerNormals 0 0 -1  0 0 -1  0 0 -1  0 0 -1  0 0 -1  0 0 -1
end
)";

CMaterial White() {
  CMaterial m;
  m.diffuse = {1, 1, 1, 1};
  m.specular = {1, 1, 1, 1};
  m.ambient = {1, 1, 1, 1};
  m.power = 8;
  return m;
}

uint32_t Red(uint32_t word) { return (word >> 16) & 0xFF; }

class Lighting : public ::testing::Test {
 protected:
  Lighting() : pipeline(2048, 2048, 16), frame(RootFrame, {0, 0, 10}, CQuaternion(), 1.0f) {
    SetupCamera(camera);
    mesh = BuiltMesh(kLitQuad);
    material = White();
    pipeline.materials = {&material, &material};
  }

  // A light of the given kind at position, shining along +z, diffuse 0.5 (127.5 at full
  // strength).
  CLight& AddLight(uint32_t flags, const CVector& position) {
    auto light = std::make_unique<CLight>();
    light->flags = flags;
    light->frame.SetPosition(RootFrame, position);
    light->diffuse = {0.5f, 0.5f, 0.5f, 0.5f};
    light->ambient = {0.2f, 0.2f, 0.2f, 0.2f};
    light->specular = {1, 1, 1, 1};
    lights.push_back(std::move(light));
    pipeline.AddLight(lights.back().get());
    return *lights.back();
  }

  // Transforms and lights the mesh; the lit colour of every render vertex.
  std::vector<uint32_t> Light(uint32_t flags) {
    pipeline.TransformMesh(camera, frame, mesh, flags);
    EXPECT_EQ(pipeline.clipAnd & 0x3F, 0u);
    std::fill(pipeline.litColors.begin(), pipeline.litColors.end(), kPoison);
    pipeline.SetupLights(camera, frame, mesh, flags);
    const uint32_t* lit = pipeline.LightVertices(camera, frame, mesh, flags);
    return std::vector<uint32_t>(lit, lit + mesh.renderVertexCount);
  }

  // The render vertex drawn at vertex 0 of the mesh.
  uint32_t AtVertex0(const std::vector<uint32_t>& colours) const {
    for (uint32_t j = 0; j < mesh.renderVertexCount; ++j)
      if (mesh.renderVertexSources[j] == 0) return colours[j];
    ADD_FAILURE() << "no render vertex at vertex 0";
    return 0;
  }

  ForcedCpuFeatures portable;
  CGeometryPipeline pipeline;
  CCamera camera;
  CFrame frame;
  CMesh mesh;
  CMaterial material;
  std::vector<std::unique_ptr<CLight>> lights;
};

TEST(PackColor, ChannelsAreTruncatedAndClampedTo0To255) {
  struct Case {
    float value;
    uint32_t byte;
  };
  const Case cases[] = {{254.99f, 254}, {255.0f, 255}, {300.0f, 255}, {-5.0f, 0},
                        {0.99f, 0},     {1.0f, 1},     {NAN, 0},      {INFINITY, 255}};
  for (const Case& c : cases) {
    EXPECT_EQ(CGeometryPipeline::PackColor({c.value, 0, 0, 0}), c.byte << 16) << c.value;
    EXPECT_EQ(CGeometryPipeline::PackColor({0, 0, 0, c.value}), c.byte << 24) << c.value;
  }
  EXPECT_EQ(CGeometryPipeline::PackColor({1, 2, 3, 4}), 0x04010203u);
}

TEST_F(Lighting, WithoutLightsEachMaterialGroupTakesItsEmissiveColour) {
  CMaterial glowing = material;
  glowing.emissive = {1, 0.5f, 0, 1};
  pipeline.materials = {&glowing, nullptr};  // a null material keeps its previous colours
  const std::vector<uint32_t> lit = Light(kObjectFlags & ~0xC00000u);
  ASSERT_EQ(mesh.materialRenderVertexCounts, (std::vector<uint16_t>{3, 3}));
  for (int j = 0; j < 3; ++j) EXPECT_EQ(lit[j], 0xFFFF7F00u) << j;
  for (int j = 3; j < 6; ++j) EXPECT_EQ(lit[j], kPoison) << j;
  // Colours already held are returned as they are.
  pipeline.currentLitColors = pipeline.specularValues.data();
  EXPECT_EQ(pipeline.LightVertices(camera, frame, mesh, kObjectFlags),
            pipeline.specularValues.data());
}

TEST_F(Lighting, LightsBehindOrBesideTheFaceAddNothing) {
  material.ambient = {0, 0, 0, 0};
  struct Case {
    const char* what;
    uint32_t flags;
    CVector position;
    CQuaternion rotation;
    uint32_t red;
  };
  const CQuaternion backward({0, 1, 0}, kPi);
  const Case cases[] = {
      {"directional toward the face", 0x02, {0, 0, 0}, {}, 127},
      {"directional behind the face", 0x02, {0, 0, 0}, backward, 0},
      {"point light in front", 0x08, {0, 0, 0}, {}, 127},
      {"point light in the face's plane", 0x08, {5, 0, 10}, {}, 0},
      {"point light behind", 0x08, {0, 0, 20}, {}, 0},
      {"disabled point light", 0x10000008, {0, 0, 0}, {}, 0},
  };
  for (uint32_t flags : {kObjectFlags, kCameraFlags}) {
    for (const Case& c : cases) {
      pipeline.ClearLights();
      lights.clear();
      AddLight(c.flags, c.position).frame.SetRotation(RootFrame, c.rotation);
      EXPECT_EQ(Red(AtVertex0(Light(flags))), c.red) << c.what << std::hex << " " << flags;
    }
  }
}

// Every kind of light gives the same colours to a rigid mesh lit in its object space and to the
// same mesh lit in camera space. The quad is centred on its frame's origin, where both spaces
// aim a mesh-directional light from.
TEST_F(Lighting, ObjectSpaceAndCameraSpaceLightingAgree) {
  mesh = BuiltMesh(R"(
mesh "M"
  materials "A" "B"
  vertex -0.5 -0.5 0
  vertex -0.5 0.5 0
  vertex 0.5 -0.5 0
  vertex 0.5 0.5 0
  face 0 1 2 0
  face 2 1 3 1
  cornerNormals 0 0 -1  0 0 -1  0 0 -1  0 0 -1  0 0 -1  0 0 -1
end
)");
  material.ambient = {0.5f, 0.5f, 0.5f, 0.5f};
  struct Case {
    uint32_t flags;
    float range0, range1, range2;
  };
  const Case cases[] = {
      {0x01, 1, 0, 0},
      {0x02, 1, 0, 0},
      {0x04, 1, 0, 0},
      {0x1004, 2, 0, 0},
      {0x08, 1, 0, 0},
      {0x1008, 2, 0, 0},
      {0x3008, 0.5f, 0.1f, 0},
      {0x5008, 0.5f, 0, 0.01f},
      {0x7008, 0.5f, 0.1f, 0.01f},
      {0x3004, 0.5f, 0.1f, 0},
      {0x10, 1, 0, 0},
      {0x3010, 0.5f, 0.1f, 0},
      {0x20000008, 1, 20, 0},
      {0x20000010, 1, 20, 0.999f},
  };
  frame.SetRotation(RootFrame, CQuaternion({0, 1, 0}, 0.2f));
  for (const Case& c : cases) {
    pipeline.ClearLights();
    lights.clear();
    // Off the view axis, so that a light aimed from the wrong place gives another colour.
    CLight& light = AddLight(c.flags, {3, 2, 5});
    light.range0 = c.range0;
    light.range1 = c.range1;
    light.range2 = c.range2;
    light.coneCos = 0.7f;
    light.exponent = 2;
    const std::vector<uint32_t> object = Light(kObjectFlags);
    const std::vector<uint32_t> cameraSpace = Light(kCameraFlags);
    for (uint32_t j = 0; j < mesh.renderVertexCount; ++j) {
      EXPECT_NE(Red(object[j]), 0u) << std::hex << c.flags << " " << j;
      EXPECT_NEAR(Red(object[j]), Red(cameraSpace[j]), 1) << std::hex << c.flags << " " << j;
    }
  }
}

TEST_F(Lighting, OnlyRenderVerticesAtUsedOrNearOrFarVerticesAreLit) {
  mesh = BuiltMesh(CubeText());
  pipeline.materials = {&material};
  AddLight(0x08, {0, 0, 0});
  const std::vector<uint32_t> lit = Light(kObjectFlags);
  int litCount = 0;
  for (uint32_t j = 0; j < mesh.renderVertexCount; ++j) {
    const uint8_t code = pipeline.vertexCodes[mesh.renderVertexSources[j]];
    EXPECT_EQ(lit[j] != kPoison, (code & 0xB0) != 0) << j;
    litCount += lit[j] != kPoison;
  }
  // The four vertices of the face toward the camera, each in three cube sides.
  EXPECT_EQ(litCount, 12);
}

TEST_F(Lighting, RangeLightsFallOffBetweenTheirTwoRanges) {
  material.ambient = {0, 0, 0, 0};
  struct Case {
    float distance;
    int red;
  };
  // Full at range0, half way by the smooth step, nothing from range1 on.
  const Case cases[] = {{1, 127}, {2, 127}, {6, 63}, {10, 0}, {12, 0}};
  for (const Case& c : cases) {
    pipeline.ClearLights();
    lights.clear();
    CLight& light = AddLight(0x20000008, {0, 0, 10 - c.distance});
    light.range0 = 2;
    light.range1 = 10;
    EXPECT_NEAR(int(Red(AtVertex0(Light(kObjectFlags)))), c.red, 1) << c.distance;
  }
}

TEST(LightVertex, ASpotLightAddsNothingAtExactlyItsCutoff) {
  ASSERT_EQ(FastSqrt(25.0f), 5.0f);
  const CVector n(0, 0, 1);
  CLightRecord r;
  r.position = {3, 0, 4};  // s = 4 / 5 from the vertex at the origin
  r.direction = {0, 0, 1};
  r.diffuseProduct = {100, 100, 100, 100};
  r.spotExponent = 1;
  r.k0 = 0;
  r.k1 = 100;  // range spot: range1
  r.k2 = 0.95f;
  r.inverseRange = 0.01f;
  for (uint32_t kind : {0x10u, 0x20000010u}) {
    r.flags = kind;
    for (float cutoff : {0.8f, 0.79f}) {
      r.cutoff = cutoff;
      CColor acc;
      CGeometryPipeline::LightVertex(acc, r, {0, 0, 0}, n);
      if (cutoff == 0.8f)
        EXPECT_EQ(acc.r, 0.0f) << std::hex << kind;
      else
        EXPECT_GT(acc.r, 0.0f) << std::hex << kind;
    }
  }
}

// The record keeps the range spot light's 1 / range1 apart from the material's specular power:
// lighting gives the same colours whether or not the specular step ran first.
TEST_F(Lighting, TheSpecularStepLeavesARangeSpotLightsFalloffAlone) {
  material.power = 50;
  CLight& light = AddLight(0x20000110, {0.3f, 0.2f, 5});
  light.range0 = 1;
  light.range1 = 20;
  light.range2 = 0.999f;
  light.coneCos = 0.9f;
  const std::vector<uint32_t> plain = Light(kObjectFlags);
  pipeline.SetupLights(camera, frame, mesh, kObjectFlags);
  pipeline.LightSpecular(camera, frame, mesh, kObjectFlags);
  const uint32_t* lit = pipeline.LightVertices(camera, frame, mesh, kObjectFlags);
  EXPECT_EQ(std::vector<uint32_t>(lit, lit + mesh.renderVertexCount), plain);
}

TEST_F(Lighting, SpecularHighlightsComeFromTheEyeOfTheMeshsLightingSpace) {
  // A specular light at the camera: the half vector lies along the normal at vertex 0.
  AddLight(0x108, {0, 0, 0});
  for (uint32_t flags : {kObjectFlags, kCameraFlags}) {
    pipeline.eyePosition = {1000, 0, 0};  // what an earlier mesh could have left
    pipeline.TransformMesh(camera, frame, mesh, flags);
    std::fill(pipeline.specularValues.begin(), pipeline.specularValues.end(), kPoison);
    pipeline.SetupLights(camera, frame, mesh, flags);
    const uint32_t* specular = pipeline.LightSpecular(camera, frame, mesh, flags);
    for (uint32_t j = 0; j < mesh.renderVertexCount; ++j)
      if (mesh.renderVertexSources[j] == 0) EXPECT_GE(Red(specular[j]), 254u) << std::hex << flags;
  }
  // Without records nothing is written.
  pipeline.ClearLights();
  pipeline.SetupLights(camera, frame, mesh, kObjectFlags);
  std::fill(pipeline.specularValues.begin(), pipeline.specularValues.end(), kPoison);
  EXPECT_EQ(pipeline.LightSpecular(camera, frame, mesh, kObjectFlags)[0], kPoison);
}

TEST_F(Lighting, FogFollowsTheClipCodesAndTheReciprocalDepth) {
  pipeline.fogNear = 0.5f;
  pipeline.fogFar = 0.1f;
  pipeline.fogScale = 255.0f / 0.4f;
  struct Case {
    uint8_t code;
    float w;
    uint32_t value;
  };
  const Case cases[] = {{0x90, 0.3f, 0xFF000000},
                        {0xA0, 0.3f, 0},
                        {0x80, 0.05f, 0},
                        {0x80, 0.5f, 0xFF000000},
                        {0x80, 0.3f, 0x80000000}};
  for (const Case& c : cases) {
    for (uint32_t v = 0; v < 4; ++v) {
      pipeline.vertexCodes[v] = c.code;
      pipeline.screenPositions[v].w = c.w;
    }
    pipeline.fogMode = CGeometryPipeline::kFogLinear;
    EXPECT_EQ(pipeline.ComputeFog(camera, frame, mesh, 0), 0x40000u);
    EXPECT_EQ(pipeline.currentSpecularValues, pipeline.specularValues.data());
    for (uint32_t j = 0; j < mesh.renderVertexCount; ++j)
      EXPECT_EQ(pipeline.specularValues[j], c.value) << int(c.code) << " " << c.w;
  }
  pipeline.fogMode = CGeometryPipeline::kFogFree;
  EXPECT_EQ(pipeline.ComputeFog(camera, frame, mesh, 0), 0x40000u);
  EXPECT_EQ(pipeline.specularValues[0], 0xFFFFFFFFu);
  pipeline.ResetModes();
  EXPECT_EQ(pipeline.ComputeFog(camera, frame, mesh, 0), 0u);
  EXPECT_EQ(pipeline.currentSpecularValues, nullptr);
}

TEST_F(Lighting, TheSubmitterLightsLitMeshesAndMarksWhatItProduced) {
  AddLight(0x108, {0, 0, 0});
  pipeline.litColorMode = CGeometryPipeline::kLitColorOn;
  pipeline.fogMode = CGeometryPipeline::kFogFree;
  const Submission s = SubmitMesh(pipeline, camera, frame, mesh, {&material, &material});
  EXPECT_TRUE(s.drawn);
  EXPECT_EQ(s.flags & 0x60000, 0x60000u);
  EXPECT_EQ(RenderFlags::DrawerVariant(s.flags), 3);
  // After the mesh every mode is back off.
  EXPECT_EQ(pipeline.litColorMode, CGeometryPipeline::kModeOff);
  EXPECT_EQ(pipeline.currentLitColors, nullptr);
}

TEST_F(Lighting, CameraSpaceVertexNormalsGatherKeptFacesAndUsedCornersOfCulledOnes) {
  mesh = BuiltMesh(CubeText());
  frame.SetRotation(RootFrame, CQuaternion({1, 0, 0}, 0.1f));
  pipeline.TransformMesh(camera, frame, mesh, kCameraFlags);
  pipeline.ComputeVertexNormals(mesh);
  for (uint32_t c = 0; c < mesh.cornerCount; ++c) {
    const uint32_t f = c / 3;
    const CVector4& n = pipeline.vertexNormals[mesh.cornerNormalIndices[c]];
    const bool gathered =
        !(pipeline.faceFlags[f] & 0x40) || (pipeline.vertexCodes[mesh.indices[c]] & 0x80);
    if (!gathered) {
      EXPECT_EQ(n.w, 0.0f) << c;
      EXPECT_TRUE(VectorNear({n.x, n.y, n.z}, {0, 0, 0})) << c;
      continue;
    }
    CVector expected;
    CQuaternion::Rotate(expected, frame.LocalRotation(), mesh.facePlanes[f].normal);
    EXPECT_NE(n.w, 0.0f) << c;
    EXPECT_TRUE(VectorNear({n.x, n.y, n.z}, expected, 1e-3f)) << c;
  }
}

}  // namespace
