// Building a runtime mesh of 20,000 triangles with every derivation (face and edge planes, render
// vertices split by normal and material, blocks), against copying its record, which a build does
// at the very least.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "BenchBaseline.h"
#include "geometry3d/Mesh.h"

WENDRIK_BENCH_BASELINE("BM_BuildMesh against BM_CopyRecord");

namespace {

constexpr int kColumns = 100;
constexpr int kRows = 100;

// A grid of quads in two materials; corners of a vertex get one of two normals (a crease every
// tenth column), so vertices split into one to four render vertices.
CDbMesh GridRecord() {
  CDbMesh m;
  m.materialNames = {"Stone", "Moss"};
  for (int y = 0; y <= kRows; ++y)
    for (int x = 0; x <= kColumns; ++x) m.vertices.push_back({float(x), float(y), 0.0f});
  auto at = [](int x, int y) { return uint16_t(y * (kColumns + 1) + x); };
  for (int y = 0; y < kRows; ++y)
    for (int x = 0; x < kColumns; ++x) {
      const uint8_t material = uint8_t((x / 25 + y / 25) & 1);
      const CVector normal = x % 10 < 5 ? CVector(0, 0, 1) : CVector(0, 0.6f, 0.8f);
      m.indices.insert(m.indices.end(), {at(x, y), at(x + 1, y), at(x + 1, y + 1)});
      m.indices.insert(m.indices.end(), {at(x, y), at(x + 1, y + 1), at(x, y + 1)});
      m.faceMaterials.insert(m.faceMaterials.end(), {material, material});
      for (int c = 0; c < 6; ++c) m.cornerNormals.push_back(normal);
    }
  m.vertexCount = uint32_t(m.vertices.size());
  m.cornerCount = uint32_t(m.indices.size());
  m.faceCount = m.cornerCount / 3;
  m.box.Set({50, 50, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, 50, 50, 0);
  return m;
}

const CDbMesh& Record() {
  static const CDbMesh record = GridRecord();
  return record;
}

void BM_CopyRecord(benchmark::State& state) {
  const CDbMesh& record = Record();
  for (auto _ : state) {
    CDbMesh copy = record;
    benchmark::DoNotOptimize(copy.vertices.data());
  }
  state.SetItemsProcessed(state.iterations() * record.faceCount);
}
BENCHMARK(BM_CopyRecord);

void BM_BuildMesh(benchmark::State& state) {
  const CDbMesh& record = Record();
  for (auto _ : state) {
    CMesh mesh;
    const bool built = mesh.Build(record, uint32_t(state.range(0)));
    benchmark::DoNotOptimize(built);
    benchmark::DoNotOptimize(mesh.vertexBlocks.data());
  }
  state.SetItemsProcessed(state.iterations() * record.faceCount);
}
BENCHMARK(BM_BuildMesh)->Arg(0x1)->Arg(0x13);

}  // namespace
