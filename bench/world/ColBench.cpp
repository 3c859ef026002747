// A mover walking across a decor module of 4,000 collision triangles (a floor grid and four
// walls): the collision module's placement with candidates from its box trees, against the same
// moves with every triangle of every element as a candidate (the baseline), in the same run.
// Both must end on the same positions.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "BenchBaseline.h"
#include "TestMeshes.h"
#include "geometry3d/DbFile.h"
#include "world/ColModule.h"

WENDRIK_BENCH_BASELINE("BM_CollideBoxTree against BM_CollideEveryTriangle");

namespace {

using testsupport::AddGrid;

constexpr int kCells = 40;       // floor: 40 x 40 quads of 10 units, 3,200 triangles
constexpr float kHalf = 200.0f;  // the floor spans -200..200 in x and z
constexpr int kWallCells = 20;   // each wall: 20 x 5 quads, 200 triangles
constexpr float kRadius = 10.0f;
constexpr int kSteps = 200;

CDbFile Module() {
  CDbFile db;
  const float cell = 2 * kHalf / kCells;
  AddGrid(db, "COL_sol_a01", {-kHalf, 0, -kHalf}, {cell, 0, 0}, {0, 0, cell}, kCells, kCells);
  const float w = 2 * kHalf / kWallCells;
  // Walls 50 high (up is -Y), facing the inside of the module.
  AddGrid(db, "COL_mur_a02", {kHalf, 0, -kHalf}, {0, -10, 0}, {0, 0, w}, 5, kWallCells);
  AddGrid(db, "COL_mur_a03", {-kHalf, 0, kHalf}, {0, -10, 0}, {0, 0, -w}, 5, kWallCells);
  AddGrid(db, "COL_mur_a04", {kHalf, 0, kHalf}, {0, -10, 0}, {-w, 0, 0}, 5, kWallCells);
  AddGrid(db, "COL_mur_a05", {-kHalf, 0, -kHalf}, {0, -10, 0}, {w, 0, 0}, 5, kWallCells);
  return db;
}

// Walks a diagonal across the module and back, half a radius per step; returns the end.
CVector Walk(CColModule& col) {
  CFrame frame(RootFrame, {-180, -kRadius, -170}, CQuaternion(0, 0, 0, 1), 1.0f);
  CVector previous(-180, -kRadius, -170);
  for (int i = 0; i < kSteps; ++i) {
    const float t = float(i) / kSteps;
    const CVector wanted(-180 + 420 * t, -kRadius, -170 + 300 * std::sin(3.1415927f * t));
    frame.SetPosition(RootFrame, wanted);
    bool noFloor = false;
    col.Collide(previous, frame, kRadius, true, 1, true, &noFloor);
    frame.GetPosition(previous, RootFrame);
  }
  return previous;
}

struct Scene {
  CDbFile db = Module();
  CColModule tree{"Col", db, 0};
  CColModule all{"Col", db, 0};
  Scene() { all.m_bUseBoxTree = false; }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

bool SameEnd(benchmark::State& state) {
  Scene& s = TheScene();
  const CVector a = Walk(s.tree), b = Walk(s.all);
  if (std::fabs(a.x - b.x) > 1e-3f || std::fabs(a.y - b.y) > 1e-3f ||
      std::fabs(a.z - b.z) > 1e-3f) {
    state.SkipWithError("the box tree and the full scan ended on different positions");
    return false;
  }
  return true;
}

void BM_CollideEveryTriangle(benchmark::State& state) {
  if (!SameEnd(state)) return;
  for (auto _ : state) benchmark::DoNotOptimize(Walk(TheScene().all));
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_CollideEveryTriangle)->Unit(benchmark::kMillisecond);

void BM_CollideBoxTree(benchmark::State& state) {
  if (!SameEnd(state)) return;
  for (auto _ : state) benchmark::DoNotOptimize(Walk(TheScene().tree));
  state.SetItemsProcessed(state.iterations() * kSteps);
}
BENCHMARK(BM_CollideBoxTree)->Unit(benchmark::kMillisecond);

}  // namespace
