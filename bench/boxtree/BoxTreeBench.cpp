// Picking segments against a 50,000-triangle ground mesh: the box tree's candidates followed by
// the exact face test, against the exact face test on every triangle, in the same run. Both report
// the contacts they found, which must agree.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "BenchBaseline.h"
#include "geometry3d/BoxTree.h"
#include "geometry3d/DbRecords.h"
#include "geometry3d/Geometry.h"
#include "geometry3d/Mesh.h"

WENDRIK_BENCH_BASELINE(
    "BM_SegmentsThroughTheTree against BM_SegmentsAgainstEveryTriangle; BM_BuildTree is the tree's "
    "one-time cost, read beside BM_SegmentsThroughTheTree");

namespace {

constexpr int kColumns = 200;
constexpr int kRows = 125;  // 200 x 125 quads: 50,000 triangles
constexpr int kSegments = 256;

// A rolling ground of kColumns x kRows unit quads, two triangles each, facing up (+z).
CDbMesh Ground() {
  CDbMesh mesh;
  for (int y = 0; y <= kRows; ++y)
    for (int x = 0; x <= kColumns; ++x)
      mesh.vertices.push_back(
          {float(x), float(y), 2.0f * std::sin(0.15f * x) * std::cos(0.2f * y)});
  auto at = [](int x, int y) { return uint16_t(y * (kColumns + 1) + x); };
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kColumns; ++x) {
      const uint16_t quad[4] = {at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y + 1)};
      for (uint16_t v : {quad[0], quad[1], quad[2], quad[0], quad[2], quad[3]})
        mesh.indices.push_back(v);
    }
  mesh.vertexCount = uint32_t(mesh.vertices.size());
  mesh.faceCount = uint32_t(mesh.indices.size() / 3);
  mesh.cornerCount = uint32_t(mesh.indices.size());
  return mesh;
}

struct Segment {
  CVector p0, p1;
};

// Cursor rays from above, slanted, and level moves just over the ground.
std::vector<Segment> Segments() {
  std::vector<Segment> out;
  uint32_t seed = 2024;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return float(seed >> 8) / float(1 << 24);
  };
  for (int i = 0; i < kSegments; ++i) {
    const CVector start(next() * kColumns, next() * kRows, 0);
    if (i % 2 == 0)
      out.push_back(
          {start + CVector(0, 0, 30), start + CVector(8 * next() - 4, 8 * next() - 4, -30)});
    else
      out.push_back(
          {start + CVector(0, 0, 0.5f), start + CVector(6 * next() - 3, 6 * next() - 3, 0.5f)});
  }
  return out;
}

struct Scene {
  Scene() : record(Ground()), segments(Segments()) {
    mesh.Build(record, CMesh::kBuildEdges);
    BuildMeshBoxTree(record, root, 1);
  }
  CDbMesh record;
  CMesh mesh;
  std::unique_ptr<CBoxTreeNode> root;
  std::vector<Segment> segments;
};

const Scene& TheScene() {
  static const Scene scene;
  return scene;
}

void BM_SegmentsThroughTheTree(benchmark::State& state) {
  const Scene& scene = TheScene();
  CBoxTreeQuery query;
  int64_t contacts = 0;
  for (auto _ : state) {
    contacts = 0;
    for (const Segment& s : scene.segments) {
      query.QuerySegment(scene.root, s.p0, s.p1);
      for (uint16_t t : query.hits)
        contacts += IntersectSegmentFace(s.p0, s.p1, scene.mesh, t, kSideBoth).flags != 0;
    }
    benchmark::DoNotOptimize(contacts);
  }
  state.counters["contacts"] = double(contacts);
  state.SetItemsProcessed(state.iterations() * kSegments);
}

// Baseline: the exact face test on every triangle for every segment.
void BM_SegmentsAgainstEveryTriangle(benchmark::State& state) {
  const Scene& scene = TheScene();
  int64_t contacts = 0;
  for (auto _ : state) {
    contacts = 0;
    for (const Segment& s : scene.segments)
      for (uint32_t t = 0; t < scene.mesh.faceCount; ++t)
        contacts += IntersectSegmentFace(s.p0, s.p1, scene.mesh, uint16_t(t), kSideBoth).flags != 0;
    benchmark::DoNotOptimize(contacts);
  }
  state.counters["contacts"] = double(contacts);
  state.SetItemsProcessed(state.iterations() * kSegments);
}

// The one-time cost the collision base pays per mesh.
void BM_BuildTree(benchmark::State& state) {
  const Scene& scene = TheScene();
  std::unique_ptr<CBoxTreeNode> root;
  for (auto _ : state) {
    BuildMeshBoxTree(scene.record, root, 1);
    benchmark::DoNotOptimize(root.get());
  }
}

BENCHMARK(BM_SegmentsThroughTheTree)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SegmentsAgainstEveryTriangle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildTree)->Unit(benchmark::kMillisecond);

}  // namespace
