// The summary figures the accuracy benchmarks print: the median and the robust spread (the
// median absolute deviation scaled to a normal distribution's standard deviation, 1.4826).
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

// NaN for no values.
inline double median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

inline double robust_spread(const std::vector<double>& v) {
  const double m = median(v);
  std::vector<double> dev;
  for (double x : v) dev.push_back(std::fabs(x - m));
  return 1.4826 * median(dev);
}
