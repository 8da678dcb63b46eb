// Helpers the numerical routines share to keep NaN and infinity out of their results.
#pragma once

#include <cmath>

#include "dataset/opd_data.h"

// A value takes part in a computation when it is not the marker and is a finite number.
inline bool usable(double v, double marker = missing_value) {
  return v != marker && std::isfinite(v);
}

// missing_value in place of a result that is not a finite number.
inline double finite_or_missing(double v) { return std::isfinite(v) ? v : missing_value; }

// Power-of-two exponent e such that the usable values of v[0..n-1] times 2^-e stay below
// 2^limit in magnitude. It is 0 for any ordinary data, which then go through unchanged; only
// absurdly large values are scaled down (by an exact power of two) so sums of them cannot
// overflow.
inline int headroom_exponent(const double* v, int n, int limit, double marker = missing_value) {
  double largest = 0.0;
  for (int i = 0; i < n; ++i) {
    const double a = std::fabs(v[i]);
    if (a > largest && usable(v[i], marker)) largest = a;
  }
  if (largest < std::ldexp(1.0, limit)) return 0;
  return std::ilogb(largest) - limit + 1;
}
