// The hit test under the pointer in a module of 50 entities and a floor of 20,000 faces: the
// floor's faces come from its box tree, against the same segments tested on every face of the
// floor (the baseline), in the same run. Both must find the same hits. The box tree's benchmark
// also reports how many times faster it is than the baseline ("x_faster").
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "BenchBaseline.h"
#include "TestMeshes.h"
#include "app/GameControl.h"
#include "geometry3d/DbFile.h"
#include "geometry3d/OrientedBox.h"
#include "world/ColModule.h"

WENDRIK_BENCH_BASELINE("BM_HitTestBoxTree against BM_HitTestEveryFace (also its counter x_faster)");

namespace {

constexpr int kCells = 100;       // 100 x 100 quads: 20,000 triangles
constexpr float kHalf = 1000.0f;  // the floor spans -1000..1000 in x and z
constexpr int kEntities = 50;
constexpr int kRays = 64;

CDbFile Floor() {
  CDbFile db;
  const float cell = 2 * kHalf / kCells;
  testsupport::AddGrid(db, "COL_sol_a01", {-kHalf, 0, -kHalf}, {cell, 0, 0}, {0, 0, cell}, kCells,
                       kCells);
  return db;
}

struct Entity {
  std::unique_ptr<CFrame> frame;
  COrientedBox box;
  CVector origin;
};

struct Scene {
  CDbFile db = Floor();
  CColModule floor{"Col", db, 0};
  std::vector<Entity> entities;
  std::vector<std::pair<CVector, CVector>> rays;
  Scene() {
    // Characters 20 wide and 80 high (up is -y) on a ring, each in its own turned frame.
    for (int i = 0; i < kEntities; ++i) {
      const float a = 6.2831853f * float(i) / kEntities;
      const CVector at(600 * std::cos(a), 0, 600 * std::sin(a));
      Entity e;
      e.frame = std::make_unique<CFrame>(RootFrame, at,
                                         CQuaternion(0, std::sin(a / 2), 0, std::cos(a / 2)), 1.0f);
      e.box.Set(CVector(0, -40, 0), CVector(1, 0, 0), CVector(0, 1, 0), CVector(0, 0, 1), 10, 40,
                10);
      e.origin = at;
      entities.push_back(std::move(e));
    }
    // A camera above one side of the floor, looking across it.
    const CVector eye(0, -800, -1400);
    for (int i = 0; i < kRays; ++i) {
      const float a = 6.2831853f * float(i) / kRays;
      const CVector target(700 * std::cos(a) * (0.3f + 0.7f * float(i % 3) / 2), 0,
                           700 * std::sin(a));
      rays.push_back({eye, eye + (target - eye) * 3.0f});
    }
  }
};

Scene& TheScene() {
  static Scene scene;
  return scene;
}

HitRecord HitTest(const std::pair<CVector, CVector>& ray, bool useTree) {
  Scene& s = TheScene();
  CHitScan scan(ray.first, ray.second);
  for (Entity& e : s.entities)
    scan.Box(e.frame.get(), e.box, HIT_CHARACTER, nullptr, false, e.origin);
  scan.Meshes(s.floor, 0xEFB, nullptr, useTree);
  HitRecord hit{};
  scan.Result(hit);
  return hit;
}

bool SameHits(benchmark::State& state) {
  for (const auto& ray : TheScene().rays) {
    const HitRecord a = HitTest(ray, true), b = HitTest(ray, false);
    if (a.hitKind != b.hitKind || a.hitPoint[0] != b.hitPoint[0] ||
        a.hitPoint[2] != b.hitPoint[2]) {
      state.SkipWithError("the box tree and the full scan found different hits");
      return false;
    }
  }
  if (HitTest(TheScene().rays[0], true).hitKind == HIT_NOTHING) {
    state.SkipWithError("the rays miss the floor");
    return false;
  }
  return true;
}

double SecondsPerRay(bool useTree, int rounds) {
  const auto start = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r)
    for (const auto& ray : TheScene().rays) benchmark::DoNotOptimize(HitTest(ray, useTree));
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  return took.count() / (double(rounds) * kRays);
}

void BM_HitTestEveryFace(benchmark::State& state) {
  if (!SameHits(state)) return;
  for (auto _ : state)
    for (const auto& ray : TheScene().rays) benchmark::DoNotOptimize(HitTest(ray, false));
  state.SetItemsProcessed(state.iterations() * kRays);
}
BENCHMARK(BM_HitTestEveryFace)->Unit(benchmark::kMillisecond);

void BM_HitTestBoxTree(benchmark::State& state) {
  if (!SameHits(state)) return;
  const double ratio = SecondsPerRay(false, 2) / SecondsPerRay(true, 20);
  for (auto _ : state)
    for (const auto& ray : TheScene().rays) benchmark::DoNotOptimize(HitTest(ray, true));
  state.SetItemsProcessed(state.iterations() * kRays);
  state.counters["x_faster"] = ratio;
}
BENCHMARK(BM_HitTestBoxTree)->Unit(benchmark::kMillisecond);

}  // namespace
