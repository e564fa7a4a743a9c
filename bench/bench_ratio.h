// What the side-by-side benchmarks share: the median of their samples and the
// closing line for each ratio, which scripts/bench.sh collects.
#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

namespace quorvane::bench {

// The median of `samples` (the mean of the middle two for an even count); 0
// when there are none.
inline double Median(std::vector<double> samples) {
  if (samples.empty()) return 0;
  const std::size_t middle = samples.size() / 2;
  std::nth_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(middle), samples.end());
  const double upper = samples[middle];
  if (samples.size() % 2 == 1) return upper;
  const double lower = *std::max_element(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(middle));
  return (lower + upper) / 2;
}

// The value below which the fraction `q` (0 to 1) of `samples` lie, by the
// nearest rank; 0 when there are none.
inline double Quantile(std::vector<double> samples, double q) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  const auto rank = static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1) + 0.5);
  return samples[std::min(rank, samples.size() - 1)];
}

// "RATIO <name> <value> (target <= <limit>)", on its own line.
inline void PrintRatio(const char* name, double value, double limit) {
  std::printf("RATIO %s %.2f (target <= %g)\n", name, value, limit);
  std::fflush(stdout);
}

}  // namespace quorvane::bench
