#pragma once
// Every benchmark program says at the head of its output ("baseline: ...") which of its rows is
// the baseline each measured row is read against. A figure alone says little on a shared machine;
// its ratio to that row of the same run is the measure.
#include <benchmark/benchmark.h>

#include <string>

namespace benchsupport {

// A program made of several files names the baselines of each: "baseline", "baseline 2", ...
struct Baseline {
  explicit Baseline(const char* text) {
    static int files = 0;
    ++files;
    benchmark::AddCustomContext(files == 1 ? "baseline" : "baseline " + std::to_string(files),
                                text);
  }
};

}  // namespace benchsupport

// Names the baseline rows, once per file: "BM_Measured against BM_Baseline; ...".
#define WENDRIK_BENCH_BASELINE(text) \
  [[maybe_unused]] static const benchsupport::Baseline wendrikBenchBaseline(text)
