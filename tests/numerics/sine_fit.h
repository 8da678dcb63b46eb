// Squared amplitude of the sine of a known frequency in a sampled series, for the response tests.
#pragma once

#include <cmath>
#include <numbers>

// Least squares of a sin(2 pi f t) + b cos(2 pi f t) to y over rows [first, end); a^2 + b^2.
inline double sine_power(const double* y, const double* t, int first, int end, double f) {
  double ss = 0.0, sc = 0.0, cc = 0.0, ys = 0.0, yc = 0.0;
  for (int i = first; i < end; ++i) {
    const double s = std::sin(2.0 * std::numbers::pi * f * t[i]);
    const double c = std::cos(2.0 * std::numbers::pi * f * t[i]);
    ss += s * s, sc += s * c, cc += c * c, ys += y[i] * s, yc += y[i] * c;
  }
  const double det = ss * cc - sc * sc;
  const double a = (ys * cc - yc * sc) / det, b = (yc * ss - ys * sc) / det;
  return a * a + b * b;
}
