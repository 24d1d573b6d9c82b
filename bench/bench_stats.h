// Statistics the timing benchmarks report over their samples.
#pragma once

#include <algorithm>
#include <vector>

// The value at fraction p (0 to 1) of sorted samples, the nearest rank; 0 when there are none.
inline double percentile(const std::vector<double> &sorted, double p) {
  if (sorted.empty()) return 0;
  size_t i = (size_t)(p * (double)(sorted.size() - 1) + 0.5);
  return sorted[std::min(i, sorted.size() - 1)];
}
