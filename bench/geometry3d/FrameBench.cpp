// World-cache updates of frame hierarchies, against the same number of plain matrix-vector
// products measured in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "BenchBaseline.h"
#include "geometry3d/Frame.h"
#include "geometry3d/Matrix3.h"

WENDRIK_BENCH_BASELINE(
    "BM_UpdateWorldDeep and BM_UpdateWorldWide against BM_MatrixVectorBaseline of the same "
    "argument");

namespace {

CQuaternion SomeRotation(int i) { return CQuaternion(CVector(1.0f, 0.5f * i, -0.25f), 0.01f * i); }

// A chain of n frames: changing the top makes all of them stale; reading the deepest recomputes
// the whole chain from the top.
void BM_UpdateWorldDeep(benchmark::State& state) {
  const int n = int(state.range(0));
  std::vector<std::unique_ptr<CFrame>> frames;
  CFrame* parent = RootFrame;
  for (int i = 0; i < n; ++i) {
    frames.push_back(std::make_unique<CFrame>(parent, CVector(1, 0, 0.5f), SomeRotation(i), 1.0f));
    parent = frames.back().get();
  }
  CFrame* top = frames.front().get();
  CFrame* leaf = frames.back().get();
  float x = 0;
  for (auto _ : state) {
    x += 0.001f;
    top->SetPosition(RootFrame, {x, 0, 0});
    leaf->UpdateWorld();
    benchmark::DoNotOptimize(leaf->WorldPosition());
  }
  state.SetItemsProcessed(state.iterations() * n);
  while (!frames.empty()) frames.pop_back();  // deepest first: nothing to hand over
}

// One parent with n children: changing the parent makes them stale; each is then read.
void BM_UpdateWorldWide(benchmark::State& state) {
  const int n = int(state.range(0));
  CFrame parent(RootFrame, {1, 2, 3}, SomeRotation(3), 2.0f);
  std::vector<std::unique_ptr<CFrame>> children;
  for (int i = 0; i < n; ++i)
    children.push_back(
        std::make_unique<CFrame>(&parent, CVector(float(i), 0, 1), SomeRotation(i), 1.0f));
  float x = 0;
  for (auto _ : state) {
    x += 0.001f;
    parent.SetPosition(RootFrame, {x, 0, 0});
    for (auto& child : children) {
      child->UpdateWorld();
      benchmark::DoNotOptimize(child->WorldPosition());
    }
  }
  state.SetItemsProcessed(state.iterations() * n);
}

// Baseline: the same number of 3x3 matrix-vector products, each feeding the next.
void BM_MatrixVectorBaseline(benchmark::State& state) {
  const int n = int(state.range(0));
  const CMatrix3 m(CQuaternion(CVector(1, 0.5f, -0.25f), 0.3f));
  for (auto _ : state) {
    CVector v(1, 0, 0.5f);
    for (int i = 0; i < n; ++i) {
      CVector out;
      m.Transform(out, v);
      v = out;
    }
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_MatrixVectorBaseline)->Arg(64)->Arg(1024);
BENCHMARK(BM_UpdateWorldDeep)->Arg(64)->Arg(1024);
BENCHMARK(BM_UpdateWorldWide)->Arg(64)->Arg(1024);

}  // namespace
