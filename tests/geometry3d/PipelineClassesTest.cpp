// The processor classes of the vertex pipeline: the class chosen from the feature word, every
// class against the portable routines, the boundaries where the classes differ by design, and
// the numeric environment they leave behind.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "GeometryTestUtil.h"
#include "PipelineTestUtil.h"
#include "framework/Cpu.h"
#include "geometry3d/DepthPyramid.h"
#include "geometry3d/GeometryPipeline.h"
#include "geometry3d/Light.h"
#include "geometry3d/PipelineClass.h"
#include "geometry3d/PipelineKernels.h"
#include "platform/Processor.h"
#include "platform/ProcessorMath.h"

namespace {

using Vexagen::kCpu3DNow;
using Vexagen::kCpuConditionalMove;
using Vexagen::kCpuSse;

struct ClassCase {
  const char* name;
  uint32_t features;
  ProcessorClass cls;
};
const ClassCase kClasses[] = {{"sse", kCpuSse | kCpuConditionalMove, ProcessorClass::Sse},
                              {"3dnow", kCpu3DNow | kCpuConditionalMove, ProcessorClass::Amd3DNow},
                              {"x87", kCpuConditionalMove, ProcessorClass::X87}};

TEST(ProcessorClass, ChosenFromTheFeatureWordInTheOrderSse3DNowCmov) {
  EXPECT_EQ(ProcessorClassOf(kCpuSse | kCpu3DNow), ProcessorClass::Sse);
  EXPECT_EQ(ProcessorClassOf(kCpu3DNow | kCpuConditionalMove), ProcessorClass::Amd3DNow);
  EXPECT_EQ(ProcessorClassOf(kCpuConditionalMove), ProcessorClass::X87);
  EXPECT_EQ(ProcessorClassOf(0), ProcessorClass::Portable);
  struct Preset {
    const char* name;
    ProcessorClass cls;
  };
  const Preset presets[] = {{"pentium3", ProcessorClass::Sse},
                            {"k6-3d", ProcessorClass::Amd3DNow},
                            {"athlon", ProcessorClass::Amd3DNow},
                            {"pentium2", ProcessorClass::X87},
                            {"pentium-mmx", ProcessorClass::Portable}};
  for (const Preset& p : presets) {
    const auto description = platform::ParseCpuDescription(p.name);
    ASSERT_TRUE(description) << p.name;
    EXPECT_EQ(ProcessorClassOf(description->features), p.cls) << p.name;
  }
  ForcedCpuFeatures forced(kCpu3DNow);
  EXPECT_EQ(CurrentProcessorClass(), ProcessorClass::Amd3DNow);
}

// A random mesh of triangles in front of the camera, some crossing the side, near and far planes.
CMesh RandomMesh(std::mt19937& rng, uint32_t vertices, uint32_t faces) {
  std::uniform_real_distribution<float> xy(-12, 12), z(-6, 6);
  std::uniform_int_distribution<uint32_t> pick(0, vertices - 1);
  std::string text = "mesh \"M\"\n  materials \"A\"\n";
  for (uint32_t i = 0; i < vertices; ++i)
    text += "  vertex " + std::to_string(xy(rng)) + " " + std::to_string(xy(rng)) + " " +
            std::to_string(z(rng)) + "\n";
  for (uint32_t f = 0; f < faces; ++f) {
    uint32_t a = pick(rng), b = pick(rng), c = pick(rng);
    while (b == a) b = pick(rng);
    while (c == a || c == b) c = pick(rng);
    text +=
        "  face " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) + " 0\n";
  }
  text += "end\n";
  return BuiltMesh(text);
}

// Whether p lies within eps of one of the camera's clip planes (where the classes may differ).
bool NearAPlane(const CCamera& c, const CVector4& p, float eps) {
  const float tests[] = {p.x - p.z * c.windowLeft,
                         p.x - p.z * c.windowRight,
                         p.y - p.z * c.windowTop,
                         p.y - p.z * c.windowBottom,
                         p.z - c.near,
                         p.z - c.far};
  for (float t : tests)
    if (std::fabs(t) < eps) return true;
  return false;
}

struct Outcome {
  uint32_t clipAnd = 0;
  std::vector<uint8_t> codes, flags;
  std::vector<CVector4> positions, screen;
};

Outcome Transform(uint32_t features, CCamera& camera, CFrame& frame, const CMesh& mesh,
                  uint32_t flags) {
  ForcedCpuFeatures forced(features);
  CGeometryPipeline p(2048, 2048, 16);
  const uint8_t* faces = p.TransformMesh(camera, frame, mesh, flags);
  Outcome r;
  r.clipAnd = p.clipAnd & 0x3F;
  r.codes.assign(p.vertexCodes.begin(), p.vertexCodes.begin() + mesh.vertexCount);
  r.flags.assign(faces, faces + mesh.faceCount);
  r.positions.assign(p.cameraPositions.begin(), p.cameraPositions.begin() + mesh.vertexCount);
  r.screen.assign(p.screenPositions.begin(), p.screenPositions.begin() + mesh.vertexCount);
  return r;
}

// Within relative of the larger magnitude, or of scale when that is larger.
bool Close(float a, float b, float relative, float scale) {
  return std::fabs(a - b) <= relative * std::max(scale, std::max(std::fabs(a), std::fabs(b)));
}

// Every class gives the portable routines' codes and face flags away from the planes, and their
// screen records within the precision of its arithmetic.
TEST(PipelineClasses, EveryClassAgreesWithThePortableRoutines) {
  std::mt19937 rng(367);
  std::uniform_real_distribution<float> placeX(-8, 8), placeZ(3, 30), angle(-kPi, kPi);
  int compared = 0;
  for (int trial = 0; trial < 40; ++trial) {
    const CMesh mesh = RandomMesh(rng, 60, 80);
    CCamera camera;
    SetupCamera(camera);
    camera.SetFar(40);
    CFrame frame(RootFrame, {placeX(rng), placeX(rng) * 0.5f, placeZ(rng)},
                 CQuaternion(angle(rng), angle(rng), angle(rng)), 1.0f);
    // The whole mesh in view now and then, for the fused path.
    if (trial % 4 == 0) frame.SetScale(RootFrame, 0.05f);
    for (uint32_t flags : {0x6300000u, 0x7300000u}) {
      const Outcome portable = Transform(0, camera, frame, mesh, flags);
      for (const ClassCase& c : kClasses) {
        const Outcome run = Transform(c.features, camera, frame, mesh, flags);
        const float tolerance = c.cls == ProcessorClass::X87 ? 1e-5f : 1.0f / 2048;
        std::vector<bool> unsure(mesh.vertexCount);
        for (uint32_t j = 0; j < mesh.vertexCount; ++j)
          // Behind the eye the sets code left and right together, where the portable
          // routine picks one.
          unsure[j] =
              NearAPlane(camera, portable.positions[j], 0.01f) || portable.positions[j].z < 0.5f;
        bool anyUnsure = false;
        for (bool u : unsure) anyUnsure |= u;
        if (!anyUnsure) EXPECT_EQ(run.clipAnd, portable.clipAnd) << c.name << " " << trial;
        if (run.clipAnd != portable.clipAnd) continue;
        for (uint32_t f = 0; f < mesh.faceCount; ++f) {
          const uint16_t* idx = &mesh.indices[3 * f];
          if (unsure[idx[0]] || unsure[idx[1]] || unsure[idx[2]]) continue;
          // Faces seen almost edge-on may fall either way.
          const CVector4 &a = portable.positions[idx[0]], &b = portable.positions[idx[1]],
                         &cc = portable.positions[idx[2]];
          const CVector e1(b.x - a.x, b.y - a.y, b.z - a.z), e2(cc.x - a.x, cc.y - a.y, cc.z - a.z);
          const CVector n = CrossProduct(e1, e2);
          const float facing = DotProduct(n, {a.x, a.y, a.z});
          if (std::fabs(facing) <
              1e-3f * std::sqrt(n.SquaredLength()) * std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z))
            continue;
          EXPECT_EQ(run.flags[f], portable.flags[f]) << c.name << " " << trial << " face " << f;
          ++compared;
        }
        for (uint32_t j = 0; j < mesh.vertexCount; ++j) {
          if (unsure[j]) continue;
          EXPECT_EQ(run.codes[j] & 0x3F, portable.codes[j] & 0x3F) << c.name << " " << j;
          if ((portable.codes[j] & 0x90) != 0x80 || (run.codes[j] & 0x90) != 0x80) continue;
          const CVector4 &s = run.screen[j], &t = portable.screen[j];
          // Screen coordinates relative to their distance from the centre, at least the screen's
          // size.
          const float cx = camera.centreX, cy = camera.centreY;
          EXPECT_TRUE(Close(s.x - cx, t.x - cx, tolerance, 640) &&
                      Close(s.y - cy, t.y - cy, tolerance, 640) && Close(s.z, t.z, tolerance, 1) &&
                      Close(s.w, t.w, tolerance, 0))
              << c.name << " trial " << trial << " vertex " << j << ": " << s.x << " " << t.x << " "
              << s.y << " " << t.y;
        }
      }
    }
  }
  EXPECT_GT(compared, 1000);
}

// A rigid mesh wholly inside goes through the fused path on x87, 3DNow! and SSE: culled first,
// then only projected, so no camera-space record is written; the portable routines and a
// camera-space mesh on SSE (one vertex at a time) write them.
TEST(PipelineClasses, ARigidMeshWhollyInsideIsCulledThenProjectedInOneDriverCall) {
  CCamera camera;
  SetupCamera(camera);
  const CMesh mesh = BuiltMesh(CubeText());
  CFrame frame(RootFrame, {0.5f, 0, 10}, CQuaternion({0, 1, 0}, 0.2f), 1.0f);
  struct Case {
    uint32_t features;
    uint32_t flags;
    bool cameraRecords;
  };
  const Case cases[] = {{0, 0x6300000, true},
                        {kCpuConditionalMove, 0x6300000, false},
                        {kCpu3DNow, 0x6300000, false},
                        {kCpuSse, 0x6300000, false},
                        {kCpuSse, 0x7300000, true}};
  const Outcome reference = Transform(0, camera, frame, mesh, 0x6300000);
  for (const Case& c : cases) {
    ForcedCpuFeatures forced(c.features);
    CGeometryPipeline p(2048, 2048, 16);
    std::fill(p.cameraPositions.begin(), p.cameraPositions.end(), CVector4{7, 7, 7, 7});
    const uint8_t* flags = p.TransformMesh(camera, frame, mesh, c.flags);
    EXPECT_EQ(p.clipAnd & 0x3F, 0u);
    for (uint32_t f = 0; f < mesh.faceCount; ++f)
      EXPECT_EQ(flags[f] & 0x40, reference.flags[f] & 0x40) << std::hex << c.features << " " << f;
    for (uint32_t j = 0; j < mesh.vertexCount; ++j) {
      EXPECT_EQ(p.cameraPositions[j].x != 7.0f, c.cameraRecords)
          << std::hex << c.features << " " << j;
      if (!(p.vertexCodes[j] & 0x80)) continue;
      EXPECT_NEAR(p.screenPositions[j].x, reference.screen[j].x, 0.5f) << std::hex << c.features;
      EXPECT_NEAR(p.screenPositions[j].y, reference.screen[j].y, 0.5f) << std::hex << c.features;
    }
  }
}

// Where the classes differ by design: the comparison rules on exact boundaries.
TEST(PipelineClasses, BoundariesFallAsEachKernelSetDefines) {
  CCamera camera;
  SetupCamera(camera);
  camera.SetFar(40);
  // Vertex 0 exactly on the right plane, vertex 1 exactly at far, vertex 2 well inside; the
  // second face has no area.
  const float x = 2 * camera.windowRight;
  CMesh mesh = BuiltMesh("mesh \"M\"\n  vertex " + ExactFloat(x) + " 0 2\n  vertex 0 0 40\n" +
                         "  vertex 0 0.5 3\n  vertex 0 0 3\n  vertex 0 1 3\n" +
                         "  face 0 2 1\n  face 3 3 4\nend\n");
  CFrame frame;
  struct Expect {
    uint32_t features;
    uint8_t right, far;
    uint8_t degenerate;  // flag of the face without area
  };
  const Expect cases[] = {
      {0, 0, 0, 0x40},  // portable: strict comparisons, a face must turn toward the eye
      {kCpuConditionalMove, 0, 0, 0},  // no vertex coded: the unclipped kind keeps it
      {kCpu3DNow, 0, 0x20, 0x40},
      {kCpuSse, 0x04, 0x20, 0x40},
  };
  for (const Expect& e : cases) {
    const Outcome run = Transform(e.features, camera, frame, mesh, 0x7300000);
    EXPECT_EQ(run.codes[0] & 0x04, e.right) << std::hex << e.features;
    EXPECT_EQ(run.codes[1] & 0x20, e.far) << std::hex << e.features;
    EXPECT_EQ(run.flags[1], e.degenerate) << std::hex << e.features;
  }
}

// Rigid meshes: a face whose plane holds the eye (n . e = d) is drawn by the x87 and 3DNow! sets
// and hidden by the SSE set and the portable routine; the SSE set's padding lanes (faces past the
// last, up to a multiple of four) are hidden and mark nothing.
TEST(PipelineClasses, AFaceEdgeOnToTheEyeAndThePaddingLanes) {
  CCamera camera;
  SetupCamera(camera);
  // Face 0 lies in the plane y = 0 through the eye; faces 1 and 2 look at the camera.
  const CMesh mesh = BuiltMesh(R"(
mesh "M"
  vertex 0 0 5
  vertex 1 0 5
  vertex 0 0 6
  vertex 0 1 5
  vertex 0 2 5
  vertex 1 2 5
  face 0 1 2
  face 0 3 1
  face 3 4 5
end
)");
  CFrame frame;
  struct Expect {
    uint32_t features;
    bool edgeOnDrawn;
  };
  const Expect cases[] = {
      {0, false}, {kCpuConditionalMove, true}, {kCpu3DNow, true}, {kCpuSse, false}};
  for (const Expect& e : cases) {
    ForcedCpuFeatures forced(e.features);
    CGeometryPipeline p(2048, 2048, 16);
    std::fill(p.faceFlags.begin(), p.faceFlags.end(), 0x11);
    const uint8_t* flags = p.TransformMesh(camera, frame, mesh, 0x6300000);
    EXPECT_EQ((flags[0] & 0x40) == 0, e.edgeOnDrawn) << std::hex << e.features;
    EXPECT_EQ(flags[1] & 0x40, 0) << std::hex << e.features;
    if (e.features == kCpuSse) EXPECT_EQ(flags[3], 0x40);
  }
}

TEST(PipelineClasses, VertexNormalSlotsGatherOnlyFacesThatReachAUsedVertex) {
  // A cube seen from the front: slots of the back face's corners are reached from no used vertex.
  CCamera camera;
  SetupCamera(camera);
  const CMesh mesh = BuiltMesh(CubeText());
  CFrame frame(RootFrame, {0, 0, 10}, CQuaternion(), 1.0f);
  for (const ClassCase& c : kClasses) {
    ForcedCpuFeatures forced(c.features);
    CGeometryPipeline p(2048, 2048, 16);
    p.TransformMesh(camera, frame, mesh, 0x7300000);
    p.ResetModes();
    p.stageModes[0] = CGeometryPipeline::kTexSphereMap;
    p.GenerateTexCoords(camera, frame, mesh, 0x7300000);  // runs the class's normal driver
    for (uint32_t k = 0; k < mesh.cornerCount; ++k) {
      const uint32_t f = k / 3;
      const CVector4& n = p.vertexNormals[mesh.cornerNormalIndices[k]];
      const uint16_t* idx = &mesh.indices[3 * f];
      const bool reached =
          !(p.faceFlags[f] & 0x40) ||
          ((p.vertexCodes[idx[0]] | p.vertexCodes[idx[1]] | p.vertexCodes[idx[2]]) & 0x80);
      if (!reached) {
        EXPECT_TRUE(n.x == 0 && n.y == 0 && n.z == 0) << c.name << " " << k;
        continue;
      }
      EXPECT_TRUE(VectorNear({n.x, n.y, n.z}, mesh.facePlanes[f].normal, 2e-3f))
          << c.name << " " << k;
    }
  }
}

// The kernels load their control word only for their own duration.
TEST(PipelineClasses, TheCallersRoundingIsUnchangedAfterEveryStep) {
  CCamera camera;
  SetupCamera(camera);
  const CMesh mesh = BuiltMesh(CubeText());
  CFrame frame(RootFrame, {0, 0, 10}, CQuaternion({1, 1, 0}, 0.4f), 1.0f);
  CLight light;
  light.flags = 0x108;
  CMaterial material;
  const uint32_t before = platform::GetMxcsr();
  for (const ClassCase& c : kClasses) {
    ForcedCpuFeatures forced(c.features);
    CGeometryPipeline p(2048, 2048, 16);
    p.AddLight(&light);
    p.fogMode = CGeometryPipeline::kFogLinear;
    for (uint32_t flags : {0x6700000u, 0x7700000u}) {
      SubmitMesh(p, camera, frame, mesh, {&material});
      p.TransformMesh(camera, frame, mesh, flags);
      EXPECT_EQ(platform::GetMxcsr(), before) << c.name;
      EXPECT_EQ(std::fegetround(), FE_TONEAREST) << c.name;
    }
  }
}

// A mesh of n random vertices and n random faces, built as the loader builds one.
CMesh RandomBlockMesh(std::mt19937& rng, uint32_t n) {
  std::uniform_real_distribution<float> coord(-15, 15);
  std::uniform_int_distribution<uint32_t> pick(0, n - 1);
  CDbMesh r;
  for (uint32_t i = 0; i < n; ++i) r.vertices.push_back({coord(rng), coord(rng), coord(rng)});
  for (uint32_t f = 0; f < 3 * n; ++f) r.indices.push_back(uint16_t(pick(rng)));
  r.vertexCount = n;
  r.faceCount = n;
  r.cornerCount = 3 * n;
  r.box.Set({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 15, 15, 15);
  CMesh mesh;
  EXPECT_TRUE(mesh.Build(r, 0));
  return mesh;
}

template <typename T>
bool SameBytes(const CAlignedVector<T>& a, const CAlignedVector<T>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0;
}

// The SSE instructions against their scalar twins, bit for bit, for 1 to 999 vertices and faces
// (partial blocks and passes included).
TEST(SseKernels, InstructionsMatchTheirScalarTwinsBitForBit) {
  std::mt19937 rng(5);
  CCamera camera;
  SetupCamera(camera);
  camera.SetFar(40);
  CFrame frame(RootFrame, {0.5f, -0.25f, 12}, CQuaternion(0.3f, -0.2f, 0.7f), 1.5f);
  frame.UpdateWorld();
  camera.frame.UpdateWorld();
  std::uniform_real_distribution<float> eye(-20, 20);
  std::bernoulli_distribution used(0.3);
  // Mostly inside: a face is out of a plane only when its three corners are.
  std::discrete_distribution<int> clipBits({8, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  for (uint32_t n = 1; n <= 999; ++n) {
    const CMesh mesh = RandomBlockMesh(rng, n);
    const uint32_t lanes = (n + 7) / 8 * 8, blocks4 = (n + 3) / 4;
    CAlignedVector<CVector4> posA(lanes), posB(lanes), scrA(lanes), scrB(lanes);
    CAlignedVector<uint8_t> codeA(lanes), codeB(lanes);
    KernelState = 0;
    const kernels::ClipResult a =
        kernels::TransformClip_SSE(camera, frame, mesh, &posA[0].x, codeA.data());
    KernelState = 0;
    const kernels::ClipResult b =
        kernels::twin::TransformClip_SSE(camera, frame, mesh, &posB[0].x, codeB.data());
    ASSERT_TRUE(SameBytes(posA, posB)) << n;
    ASSERT_TRUE(SameBytes(codeA, codeB)) << n;
    ASSERT_EQ(a.clipAnd, b.clipAnd) << n;
    ASSERT_EQ(a.clipOr, b.clipOr) << n;

    for (uint32_t i = 0; i < n; ++i) codeA[i] = codeB[i] = used(rng) ? 0x80 : 0;
    kernels::ProjectVertices_SSE(camera, codeA.data(), &posA[0].x, &scrA[0].x, blocks4);
    kernels::twin::ProjectVertices_SSE(camera, codeB.data(), &posB[0].x, &scrB[0].x, blocks4);
    ASSERT_TRUE(SameBytes(scrA, scrB)) << n;
    // Blocks to records, in place, only blocks holding a used vertex (copies: the blocks above
    // are compared again below).
    {
      CAlignedVector<CVector4> a3(posA), b3(posB), a4(scrA), b4(scrB);
      kernels::SoaToAos3_SSE(&a3[0].x, codeA.data(), blocks4);
      kernels::twin::SoaToAos3_SSE(&b3[0].x, codeB.data(), blocks4);
      ASSERT_TRUE(SameBytes(a3, b3)) << n;
      kernels::SoaToAos4_SSE(&a4[0].x, codeA.data(), blocks4);
      kernels::twin::SoaToAos4_SSE(&b4[0].x, codeB.data(), blocks4);
      ASSERT_TRUE(SameBytes(a4, b4)) << n;
    }

    kernels::TransformProject_SSE(camera, frame, mesh, &scrA[0].x);
    kernels::twin::TransformProject_SSE(camera, frame, mesh, &scrB[0].x);
    ASSERT_TRUE(SameBytes(scrA, scrB)) << n;

    CAlignedVector<uint8_t> flagA(4 * blocks4, 0x11), flagB(4 * blocks4, 0x11);
    std::fill(codeA.begin(), codeA.end(), 0);
    std::fill(codeB.begin(), codeB.end(), 0);
    const CVector e(eye(rng), eye(rng), eye(rng));
    kernels::CullPlanes_SSE(e, mesh, blocks4, codeA.data(), flagA.data());
    kernels::twin::CullPlanes_SSE(e, mesh, blocks4, codeB.data(), flagB.data());
    ASSERT_TRUE(SameBytes(flagA, flagB)) << n;
    ASSERT_TRUE(SameBytes(codeA, codeB)) << n;
    // The lanes past the last face are hidden.
    for (uint32_t f = n; f < 4 * blocks4; ++f) ASSERT_EQ(flagA[f], 0x40) << n;

    // The clip-aware cull over codes with random clip bits: faces wholly outside one plane keep
    // their flag, the others take their corners' codes, shared corners in face order.
    for (uint32_t i = 0; i < n; ++i) codeA[i] = codeB[i] = uint8_t(clipBits(rng) & 0x3F);
    std::fill(flagA.begin(), flagA.end(), 0x11);
    std::fill(flagB.begin(), flagB.end(), 0x11);
    kernels::CullPlanesClip_SSE(e, mesh, codeA.data(), flagA.data());
    kernels::twin::CullPlanesClip_SSE(e, mesh, codeB.data(), flagB.data());
    ASSERT_TRUE(SameBytes(flagA, flagB)) << n;
    ASSERT_TRUE(SameBytes(codeA, codeB)) << n;
  }
}

// The SSE-AoS instructions against their scalar twins (the set's templates), bit for bit, for 1
// to 999 vertices and faces: camera-space records with vertices on the eye plane (z = 0) and
// degenerate faces (zero normals), random used marks and hidden faces.
TEST(SseKernels, AosInstructionsMatchTheirScalarTwinsBitForBit) {
  using kernels::SseAosSet;
  std::mt19937 rng(8);
  CCamera camera;
  SetupCamera(camera);
  camera.SetFar(30);
  CFrame frame(RootFrame, {-0.75f, 0.5f, 9}, CQuaternion(-0.4f, 0.1f, 0.6f), 0.75f);
  frame.UpdateWorld();
  camera.frame.UpdateWorld();
  std::uniform_real_distribution<float> coord(-15, 15);
  std::uniform_int_distribution<int> code(0, 255);
  std::bernoulli_distribution often(0.3);
  for (uint32_t n = 1; n <= 999; ++n) {
    CMesh mesh = RandomBlockMesh(rng, n);
    mesh.renderNormalCount = n;
    mesh.cornerNormalIndices.resize(3 * size_t(n));
    for (uint16_t& slot : mesh.cornerNormalIndices) slot = uint16_t(rng() % n);
    // One record more than the vertices: the pairs' last read and write.
    CAlignedVector<CVector4> posA(n + 1), posB(n + 1), scrA(n + 1), scrB(n + 1);
    CAlignedVector<uint8_t> codeA(n + 1), codeB(n + 1);
    KernelState = 0;
    const kernels::ClipResult a = kernels::TransformClip_SSEAoS(camera, frame, mesh.vertices.data(),
                                                                n, posA.data(), codeA.data());
    KernelState = 0;
    const kernels::ClipResult b = kernels::TransformClip<SseAosSet>(
        camera, frame, mesh.vertices.data(), n, posB.data(), codeB.data());
    ASSERT_TRUE(SameBytes(posA, posB)) << n;
    ASSERT_TRUE(SameBytes(codeA, codeB)) << n;
    ASSERT_EQ(a.clipAnd, b.clipAnd) << n;
    ASSERT_EQ(a.clipOr, b.clipOr) << n;

    for (uint32_t i = 0; i <= n; ++i) {
      if (often(rng)) posA[i].z = posB[i].z = 0.0f;
      codeA[i] = codeB[i] = uint8_t(code(rng));
    }
    kernels::ProjectVertices_SSEAoS(camera, codeA.data(), posA.data(), scrA.data(), n);
    kernels::ProjectVertices<SseAosSet>(camera, codeB.data(), posB.data(), scrB.data(), n);
    ASSERT_TRUE(SameBytes(scrA, scrB)) << n;

    for (bool clip : {true, false}) {
      CAlignedVector<uint8_t> flagA(n, 0x11), flagB(n, 0x11);
      CAlignedVector<CVector4> normalA(n), normalB(n);
      for (uint32_t i = 0; i < n; ++i) codeA[i] = codeB[i] = uint8_t(code(rng) & 0x3F);
      if (clip) {
        kernels::CullNormalsClip_SSEAoS(posA.data(), mesh, codeA.data(), flagA.data(),
                                        normalA.data());
        kernels::CullNormalsClip<SseAosSet>(posB.data(), mesh, codeB.data(), flagB.data(),
                                            normalB.data());
      } else {
        kernels::CullNormals_SSEAoS(posA.data(), mesh, codeA.data(), flagA.data(), normalA.data());
        kernels::CullNormals<SseAosSet>(posB.data(), mesh, codeB.data(), flagB.data(),
                                        normalB.data());
      }
      ASSERT_TRUE(SameBytes(flagA, flagB)) << n << " " << clip;
      ASSERT_TRUE(SameBytes(codeA, codeB)) << n << " " << clip;
      ASSERT_TRUE(SameBytes(normalA, normalB)) << n << " " << clip;

      CAlignedVector<CVector4> slotsA(n), slotsB(n);
      kernels::VertexNormals_SSE(flagA.data(), normalA.data(), mesh, codeA.data(), slotsA.data());
      kernels::VertexNormals<SseAosSet>(flagB.data(), normalB.data(), mesh, codeB.data(),
                                        slotsB.data());
      ASSERT_TRUE(SameBytes(slotsA, slotsB)) << n << " " << clip;
    }
  }
}

TEST(DepthPyramidMembers, EveryMemberGivesThePortableAnswer) {
  std::mt19937 rng(11);
  CDepthPyramid p;
  ASSERT_TRUE(p.Create(64));
  p.SetScreenSize(640, 480);
  std::uniform_int_distribution<int> depth(0, 0x9000);
  std::uniform_real_distribution<float> sx(-20, 660), sy(-20, 500), w(0, 1.2f);
  for (int trial = 0; trial < 20; ++trial) {
    const int smooth = trial % 3;
    for (uint32_t y = 0; y < 64; ++y)
      for (uint32_t x = 0; x < 64; ++x)
        p.Base()[(y << p.levelShifts[0]) + x] =
            uint16_t(smooth ? (x * 97 + y * 31 + trial * 1000) % 0x8000 : depth(rng));
    p.BuildChain();
    for (int r = 0; r < 500; ++r) {
      float x0 = sx(rng), x1 = sx(rng), y0 = sy(rng), y1 = sy(rng);
      if (x0 > x1) std::swap(x0, x1);
      if (y0 > y1) std::swap(y0, y1);
      const float d = w(rng);
      const int expected = p.TestRect_C(x0, y0, x1, y1, d);
      EXPECT_EQ(p.TestRect_X87(x0, y0, x1, y1, d), expected);
      EXPECT_EQ(p.TestRect_3DNow(x0, y0, x1, y1, d), expected);
      EXPECT_EQ(p.TestRect_SSE(x0, y0, x1, y1, d), expected);
    }
  }
}

// The SSE2 chain against its scalar twin, bit for bit, for every size and any 16-bit values.
TEST(DepthPyramidFill, TheWideChainEqualsTheScalarOne) {
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> value(0, 0xFFFF);
  for (uint32_t size = 2; size <= 256; size *= 2) {
    CDepthPyramid wide, scalar;
    ASSERT_TRUE(wide.Create(size));
    ASSERT_TRUE(scalar.Create(size));
    for (uint32_t i = 0; i < size * size; ++i)
      wide.Base()[i] = scalar.Base()[i] = uint16_t(value(rng));
    wide.BuildChain();
    scalar.BuildChain_C();
    for (int l = 1; l <= wide.LevelCount(); ++l)
      for (uint32_t i = 0; i < (size >> l) * (size >> l); ++i)
        ASSERT_EQ(wide.Level(l)[i], scalar.Level(l)[i]) << size << " level " << l << " " << i;
  }
}

// The SSE2 reduction of the 32-bit image against its scalar twin, bit for bit, for every size,
// any 32-bit values (high halves of 0x8000 and up saturate) and a pitch wider than the image.
TEST(DepthPyramidFill, TheWideReductionEqualsTheScalarOne) {
  std::mt19937 rng(4);
  for (uint32_t size = 1; size <= 256; size *= 2) {
    const int32_t pitch = int32_t(4 * size + 3);
    std::vector<uint32_t> image(size_t(pitch) * 4 * size);
    for (uint32_t& v : image) v = rng();
    CDepthPyramid wide, scalar;
    ASSERT_TRUE(wide.Create(size));
    ASSERT_TRUE(scalar.Create(size));
    wide.Fill(image.data(), pitch);
    scalar.Fill_C(image.data(), pitch);
    for (uint32_t i = 0; i < size * size; ++i)
      ASSERT_EQ(wide.Base()[i], scalar.Base()[i]) << size << " " << i;
    for (int l = 1; l <= wide.LevelCount(); ++l)
      for (uint32_t i = 0; i < (size >> l) * (size >> l); ++i)
        ASSERT_EQ(wide.Level(l)[i], scalar.Level(l)[i]) << size << " level " << l << " " << i;
  }
}

TEST(DepthPyramidFill, TheChainHoldsEachBlocksRangeAndNearDepthsSaturate) {
  CDepthPyramid p;
  ASSERT_TRUE(p.Create(16));
  // 64 x 64 depth values: 4 x 4 blocks reduce to one base texel each.
  std::vector<uint32_t> image(64 * 64, 0x12340000u);
  p.Fill(image.data(), 64);
  for (int l = 1; l <= p.LevelCount(); ++l)
    for (uint32_t i = 0; i < (16u >> l) * (16u >> l); ++i)
      EXPECT_EQ(p.Level(l)[i], uint32_t(uint16_t(~0x1234)) << 16 | 0x1234) << l;
  // A high half of 0x8000 or more is nearer than depth 1: it counts as 0x7FFF.
  std::fill(image.begin(), image.end(), 0x90000000u);
  image[5] = 0x00100000u;  // one far value in block (1, 0)
  p.Fill(image.data(), 64);
  EXPECT_EQ(p.Base()[0], 0x7FFF);
  EXPECT_EQ(p.Base()[1], 0x0010);
  EXPECT_EQ(p.Level(1)[0], uint32_t(uint16_t(~0x0010)) << 16 | 0x7FFF);
  EXPECT_EQ(p.Level(p.LevelCount())[0], uint32_t(uint16_t(~0x0010)) << 16 | 0x7FFF);
}

}  // namespace
