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

// The input as the mean sees it: scaled by 2^-shift, unusable values as missing_value.
double scaled_value(double v, int shift) {
  return !usable(v) ? missing_value : (shift != 0 ? std::ldexp(v, -shift) : v);
}

// Least-squares line through (first + j, values[j]) over the usable values; gives the line's
// value at k = pad_first..pad_first+pad_count-1, or missing_value there when fewer than two
// values define no line.
std::vector<double> extrapolated_pad(const std::vector<double>& values, std::int64_t first,
                                     std::int64_t pad_first, std::int64_t pad_count) {
  double c = 0.0, sx = 0.0, sxx = 0.0, sxy = 0.0, sy = 0.0;
  for (std::size_t j = 0; j < values.size(); ++j) {
    const double y = values[j];
    if (!usable(y)) continue;
    const double x = static_cast<double>(first + static_cast<std::int64_t>(j));
    c += 1.0;
    sx += x;
    sxx += x * x;
    sxy += x * y;
    sy += y;
  }
  double slope = 0.0, intercept = 0.0;
  if (c >= 2.0) {
    slope = (c * sxy - sx * sy) / (c * sxx - sx * sx);
    intercept = (sy - sx * slope) / c;
  }
  std::vector<double> pad(static_cast<std::size_t>(pad_count));
  for (std::int64_t k = 0; k < pad_count; ++k) {
    // Fewer than two values: the pad stays out of the means.
    pad[static_cast<std::size_t>(k)] =
        c >= 2.0 ? finite_or_missing(slope * static_cast<double>(pad_first + k) + intercept)
                 : missing_value;
  }
  return pad;
}

}  // namespace

void move_av(int window, const double* input, double* output, int n, std::string& msg) {
  // A negative window is taken as 0, that is a window of one value.
  std::int64_t w = window < 0 ? 0 : window;
  if (w % 2 == 0) ++w;
  const std::int64_t half = w / 2;
  if (n < w) msg = "lines to average >= number of data lines!";
  if (!msg.empty()) return;

  // The mean runs over the padded series p: half extrapolated values, the n scaled inputs, half
  // extrapolated values. Only the pads and the window's values are held, never a copy of the
  // whole input, so the output may be the input.
  const int shift = headroom_exponent(input, n, move_av_limit);
  auto scaled_range = [&](std::int64_t from) {
    std::vector<double> values(static_cast<std::size_t>(w));
    for (std::int64_t j = 0; j < w; ++j)
      values[static_cast<std::size_t>(j)] = scaled_value(input[from + j], shift);
    return values;
  };
  const std::vector<double> head = extrapolated_pad(scaled_range(0), half, 0, half);
  const std::vector<double> tail =
      extrapolated_pad(scaled_range(n - w), n + half - w, n + half, half);
  auto p = [&](std::int64_t k) {
    if (k < half) return head[static_cast<std::size_t>(k)];
    if (k >= n + half) return tail[static_cast<std::size_t>(k - n - half)];
    return scaled_value(input[k - half], shift);
  };

  // window_values[k % w] = p[k] for the w values of the current window.
  std::vector<double> window_values(static_cast<std::size_t>(w));
  double sum = 0.0;
  std::int64_t count = 0;
  for (std::int64_t k = 0; k < w - 1; ++k) {
    const double v = p(k);
    window_values[static_cast<std::size_t>(k)] = v;
    if (v != missing_value) {
      sum += v;
      ++count;
    }
  }
  std::size_t entering_slot = static_cast<std::size_t>(w - 1);
  std::size_t leaving_slot = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    const double entering = p(i + 2 * half);
    window_values[entering_slot] = entering;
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
    const double leaving = window_values[leaving_slot];
    if (leaving != missing_value) {
      sum -= leaving;
      --count;
    }
    entering_slot = entering_slot + 1 == window_values.size() ? 0 : entering_slot + 1;
    leaving_slot = leaving_slot + 1 == window_values.size() ? 0 : leaving_slot + 1;
  }
}
