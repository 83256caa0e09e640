// The least and the greatest repetition beside Google Benchmark's mean,
// median and deviation, so that a run with repetitions reports its spread.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace bench_stats {

inline double Min(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end()); }
inline double Max(const std::vector<double>& v) { return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()); }

inline void MinMax(benchmark::internal::Benchmark* b) {
  b->ComputeStatistics("min", Min)->ComputeStatistics("max", Max);
}

}  // namespace bench_stats
