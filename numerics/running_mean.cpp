// Centred running mean with straight-line extrapolation at both ends.
#include <cmath>
#include <cstdint>
#include <vector>

#include "numerics/column_routines.h"
#include "numerics/value_guard.h"

namespace {

// Magnitude limit (as a power of two) for the scaled input: leaves room for the sums of
// index times value over windows and pads of up to 2^31 values.
constexpr int move_av_limit = 800;

// Least-squares line through (k, p[k]) for k = first..first+count-1 over the usable values;
// writes the line's value at k = pad_first..pad_first+pad_count-1, or missing_value there when
// fewer than two values define no line.
void extrapolate_pad(std::vector<double>& p, std::int64_t first, std::int64_t count,
                     std::int64_t pad_first, std::int64_t pad_count) {
  double c = 0.0, sx = 0.0, sxx = 0.0, sxy = 0.0, sy = 0.0;
  for (std::int64_t k = first; k < first + count; ++k) {
    if (!usable(p[k])) continue;
    const double x = static_cast<double>(k);
    c += 1.0;
    sx += x;
    sxx += x * x;
    sxy += x * p[k];
    sy += p[k];
  }
  double slope = 0.0, intercept = 0.0;
  if (c >= 2.0) {
    slope = (c * sxy - sx * sy) / (c * sxx - sx * sx);
    intercept = (sy - sx * slope) / c;
  }
  for (std::int64_t k = pad_first; k < pad_first + pad_count; ++k) {
    // Fewer than two values: the pad stays out of the means.
    p[k] = c >= 2.0 ? finite_or_missing(slope * static_cast<double>(k) + intercept) : missing_value;
  }
}

}  // namespace

void move_av(int window, const double* input, double* output, int n, std::string& msg) {
  // A negative window is taken as 0, that is a window of one value.
  std::int64_t w = window < 0 ? 0 : window;
  if (w % 2 == 0) ++w;
  const std::int64_t half = w / 2;
  if (n < w) msg = "lines to average >= number of data lines!";
  if (!msg.empty()) return;

  const int shift = headroom_exponent(input, n, move_av_limit);
  std::vector<double> p(static_cast<std::size_t>(n + 2 * half), 0.0);
  for (int i = 0; i < n; ++i) {
    const double v = input[i];
    p[static_cast<std::size_t>(half + i)] =
        !usable(v) ? missing_value : (shift != 0 ? std::ldexp(v, -shift) : v);
  }
  extrapolate_pad(p, half, w, 0, half);
  extrapolate_pad(p, n + half - w, w, n + half, half);

  double sum = 0.0;
  std::int64_t count = 0;
  for (std::int64_t k = 0; k < w - 1; ++k) {
    if (p[k] != missing_value) {
      sum += p[k];
      ++count;
    }
  }
  for (std::int64_t i = 0; i < n; ++i) {
    const double entering = p[i + 2 * half];
    if (entering != missing_value) {
      sum += entering;
      ++count;
    }
    if (count > 0) {
      const double mean = sum / static_cast<double>(count);
      output[i] = finite_or_missing(shift != 0 ? std::ldexp(mean, shift) : mean);
    } else {
      // No valid value in the window: the row gets the marker.
      output[i] = missing_value;
    }
    const double leaving = p[i];
    if (leaving != missing_value) {
      sum -= leaving;
      --count;
    }
  }
}
