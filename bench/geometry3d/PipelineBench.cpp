// The vertex pipeline's geometry stages on a 2,048-vertex, 4,000-face mesh (wholly inside the
// view volume, or crossing the near plane), against a plain loop that transforms and projects
// every vertex of the same mesh in the same run; and the vertex lighting with four point lights.
// Goal: the inside mesh through all three stages within 3x the plain loop's time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "BenchBaseline.h"
#include "framework/Cpu.h"
#include "geometry3d/Camera.h"
#include "geometry3d/DbRecords.h"
#include "geometry3d/DepthPyramid.h"
#include "geometry3d/Frame.h"
#include "geometry3d/GeometryPipeline.h"
#include "geometry3d/Light.h"
#include "geometry3d/Material.h"
#include "geometry3d/Mesh.h"
#include "geometry3d/Transform.h"

WENDRIK_BENCH_BASELINE(
    "BM_TransformMesh and BM_TransformMeshClass against BM_PlainTransformProject; "
    "BM_TransformMeshClass/1../3 against BM_TransformMeshClass/0 (portable); BM_BuildChain/1 and "
    "BM_FillPyramid/1 against their /0 (scalar); BM_LightVerticesFourPointLights alone");

namespace {

constexpr int kColumns = 64;
constexpr int kRows = 32;  // 2,048 vertices, 3,906 grid triangles
constexpr int kFaces = 4000;
constexpr uint32_t kFlags = 0x6300000;  // transform, box test

// A grid of 64 x 32 vertices over the square -2..2 facing -z (toward a camera looking down +z),
// bumped a little so that the faces differ; triangles past the grid's repeat its first ones.
// tilt > 0 leans the grid so that it runs from depth 10 - tilt to 10 + tilt.
CMesh GridMesh(float tilt) {
  CDbMesh r;
  r.name = "grid";
  r.materialNames = {"A"};
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kColumns; ++x) {
      const float u = float(x) / (kColumns - 1), v = float(y) / (kRows - 1);
      r.vertices.push_back(
          {-2 + 4 * u, -2 + 4 * v, tilt * (2 * v - 1) + 0.05f * float((x ^ y) & 1)});
    }
  for (int y = 0; y + 1 < kRows; ++y)
    for (int x = 0; x + 1 < kColumns; ++x) {
      const uint16_t a = uint16_t(y * kColumns + x), b = uint16_t(a + 1);
      const uint16_t c = uint16_t(a + kColumns), d = uint16_t(c + 1);
      for (uint16_t i : {a, c, b, b, c, d}) r.indices.push_back(i);
    }
  for (size_t i = 0; r.indices.size() < 3 * size_t(kFaces); ++i) r.indices.push_back(r.indices[i]);
  r.vertexCount = uint32_t(r.vertices.size());
  r.faceCount = kFaces;
  r.cornerCount = 3 * kFaces;
  r.faceMaterials.assign(kFaces, 0);
  r.cornerNormals.assign(r.cornerCount, CVector(0, 0, -1));
  CVector lo = r.vertices[0], hi = r.vertices[0];
  for (const CVector& p : r.vertices) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  const CVector h = (hi - lo) * 0.5f;
  r.box.Set((lo + hi) * 0.5f, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, h.x, h.y, h.z);
  CMesh mesh;
  mesh.Build(r, CMesh::kBuildRender);
  return mesh;
}

struct Scene {
  explicit Scene(float tilt) : mesh(GridMesh(tilt)), frame(RootFrame, {0, 0, 10}, {}, 1.0f) {
    camera.SetViewport(0, 479, 639, 0);
    camera.SetCenter(320, 240);
  }
  CMesh mesh;
  CCamera camera;
  CFrame frame;
};

// Baseline: transform and project every vertex, nothing else.
void BM_PlainTransformProject(benchmark::State& state) {
  Scene s(0.0f);
  std::vector<CVector4> out(s.mesh.vertexCount);
  for (auto _ : state) {
    CTransform t;
    t.SetRelative(&s.camera.frame, &s.frame, CTransform::kRotationTranslationScale);
    for (uint32_t j = 0; j < s.mesh.vertexCount; ++j) {
      CVector p;
      t.Apply(p, s.mesh.vertices[j]);
      const float w = 1.0f / p.z;
      out[j] = {s.camera.centreX + s.camera.focalX * p.x * w,
                s.camera.centreY + s.camera.focalY * p.y * w,
                s.camera.depthScale - s.camera.depthOffset * w, w};
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * s.mesh.vertexCount);
}

// tilt 0: wholly inside; tilt 9.5: from depth 0.5 to 19.5, across the near plane.
void BM_TransformMesh(benchmark::State& state) {
  Scene s(float(state.range(0)) / 10.0f);
  CGeometryPipeline pipeline(2048, 2048, 16);
  for (auto _ : state) {
    benchmark::DoNotOptimize(pipeline.TransformMesh(s.camera, s.frame, s.mesh, kFlags));
    benchmark::ClobberMemory();
  }
  if (pipeline.clipAnd & 0x3F) state.SkipWithError("the mesh was culled");
  state.SetItemsProcessed(state.iterations() * s.mesh.vertexCount);
}

void BM_LightVerticesFourPointLights(benchmark::State& state) {
  Scene s(0.0f);
  CGeometryPipeline pipeline(2048, 2048, 16);
  CMaterial material;
  material.diffuse = {1, 1, 1, 1};
  material.ambient = {1, 1, 1, 1};
  pipeline.materials = {&material};
  std::vector<std::unique_ptr<CLight>> lights;
  for (int i = 0; i < 4; ++i) {
    auto light = std::make_unique<CLight>();
    light->flags = CLight::kPoint;
    light->diffuse = {0.3f, 0.3f, 0.3f, 1};
    light->frame.SetPosition(RootFrame, {float(i) - 1.5f, 1, 5});
    pipeline.AddLight(light.get());
    lights.push_back(std::move(light));
  }
  const uint32_t flags = kFlags | 0x400000;
  pipeline.TransformMesh(s.camera, s.frame, s.mesh, flags);
  for (auto _ : state) {
    pipeline.SetupLights(s.camera, s.frame, s.mesh, flags);
    benchmark::DoNotOptimize(pipeline.LightVertices(s.camera, s.frame, s.mesh, flags));
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * s.mesh.renderVertexCount);
}

// All stages per processor class (0 portable, 1 x87, 2 3DNow!, 3 SSE), the portable class being
// the baseline; goal: the SSE class at least 1.5x the portable one on the inside mesh.
void BM_TransformMeshClass(benchmark::State& state) {
  const uint32_t features[] = {0, Vexagen::kCpuConditionalMove, Vexagen::kCpu3DNow,
                               Vexagen::kCpuSse};
  const uint32_t saved = Vexagen::CpuFeatures;
  Vexagen::CpuFeatures = features[state.range(0)];
  Scene s(float(state.range(1)) / 10.0f);
  CGeometryPipeline pipeline(2048, 2048, 16);
  for (auto _ : state) {
    benchmark::DoNotOptimize(pipeline.TransformMesh(s.camera, s.frame, s.mesh, kFlags));
    benchmark::ClobberMemory();
  }
  Vexagen::CpuFeatures = saved;
  state.SetItemsProcessed(state.iterations() * s.mesh.vertexCount);
}

// The pyramid's chain from a 512 x 512 base: SSE2 (arg 1) against the scalar twin (arg 0);
// goal: at least 2x.
void BM_BuildChain(benchmark::State& state) {
  CDepthPyramid pyramid;
  pyramid.Create(512);
  for (uint32_t i = 0; i < 512 * 512; ++i) pyramid.Base()[i] = uint16_t((i * 2654435761u) >> 17);
  for (auto _ : state) {
    if (state.range(0))
      pyramid.BuildChain();
    else
      pyramid.BuildChain_C();
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 512 * 512);
}

// The whole fill (base from a 1,024 x 1,024 32-bit depth image, then the chain): SSE2 (arg 1)
// against the scalar twin (arg 0); goal: at least 2x.
void BM_FillPyramid(benchmark::State& state) {
  CDepthPyramid pyramid;
  pyramid.Create(256);
  std::vector<uint32_t> image(1024 * 1024);
  for (uint32_t i = 0; i < image.size(); ++i) image[i] = i * 2654435761u;
  for (auto _ : state) {
    if (state.range(0))
      pyramid.Fill(image.data(), 1024);
    else
      pyramid.Fill_C(image.data(), 1024);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * int64_t(image.size()));
}

BENCHMARK(BM_BuildChain)->Arg(0)->Arg(1);
BENCHMARK(BM_FillPyramid)->Arg(0)->Arg(1);
BENCHMARK(BM_PlainTransformProject);
BENCHMARK(BM_TransformMeshClass)->ArgsProduct({{0, 1, 2, 3}, {0, 95}});
BENCHMARK(BM_TransformMesh)->Arg(0)->Arg(95);
BENCHMARK(BM_LightVerticesFourPointLights);

}  // namespace
