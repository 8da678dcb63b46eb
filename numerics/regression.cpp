// Least-squares straight line and its removal.
#include <cmath>

#include "numerics/spike_check.h"
#include "numerics/value_guard.h"

namespace {

// Magnitude limit (as a power of two) for scaled abscissae and values: the products of counts
// and sums of squares over up to 2^31 pairs stay finite.
constexpr int line_limit = 450;

constexpr const char* too_few_values = "linreg: number of valid data to small";

// Least-squares line through the pairs (x_at(i), y[i]) where both are usable. The abscissae come
// from a callable so a plain index needs no array. Returns false when no line is determined.
template <typename Abscissa>
bool fit_line(Abscissa x_at, int x_shift, const double* y, int y_shift, int n, double& slope,
              double& intercept) {
  double count = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, sxy = 0.0;
  for (int i = 0; i < n; ++i) {
    double x = x_at(i), v = y[i];
    if (!usable(x) || !usable(v)) continue;
    if (x_shift != 0) x = std::ldexp(x, -x_shift);
    if (y_shift != 0) v = std::ldexp(v, -y_shift);
    count += 1.0;
    sx += x;
    sy += v;
    sxx += x * x;
    sxy += x * v;
  }
  if (count < 2.0) return false;
  slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
  intercept = sy / count - (sx / count) * slope;
  if (x_shift != 0 || y_shift != 0) {
    slope = std::ldexp(slope, y_shift - x_shift);
    intercept = std::ldexp(intercept, y_shift);
  }
  // Equal abscissae (or an overflow) determine no line either.
  return std::isfinite(slope) && std::isfinite(intercept);
}

}  // namespace

void linreg(const double* x, const double* y, int n, std::string& msg, double& slope,
            double& intercept) {
  const int x_shift = headroom_exponent(x, n, line_limit);
  const int y_shift = headroom_exponent(y, n, line_limit);
  if (!fit_line([x](int i) { return x[i]; }, x_shift, y, y_shift, n, slope, intercept)) {
    slope = missing_value;
    intercept = missing_value;
    msg = too_few_values;
  }
}

void detrend(double* values, int n, std::string& msg) {
  const int shift = headroom_exponent(values, n, line_limit);
  double slope = missing_value, intercept = missing_value;
  if (!fit_line([](int i) { return static_cast<double>(i); }, 0, values, shift, n, slope,
                intercept)) {
    msg = too_few_values;
  }
  if (!msg.empty()) {
    for (int i = 0; i < n; ++i) values[i] = 0.0;
    msg = "detrend: " + msg;
    return;
  }
  for (int i = 0; i < n; ++i) {
    if (values[i] == missing_value) continue;
    // A value that is not a finite number has no residual.
    values[i] = finite_or_missing(values[i] - (slope * static_cast<double>(i) + intercept));
  }
}
