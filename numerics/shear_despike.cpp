// Despiking of shear-probe signals (Lueck et al. 2024).
#include "numerics/shear_despike.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "numerics/value_guard.h"

namespace {

// Coefficients of a first-order Butterworth filter by the bilinear transform: y[i] = b0 x[i] +
// b1 x[i-1] - a1 y[i-1].
struct Tfirst_order {
  double b0, b1, a1;
};

Tfirst_order low_pass(double cutoff, double fs) {
  const double k = std::tan(std::numbers::pi * cutoff / fs);
  return {k / (1.0 + k), k / (1.0 + k), (k - 1.0) / (k + 1.0)};
}

Tfirst_order high_pass(double cutoff, double fs) {
  const double k = std::tan(std::numbers::pi * cutoff / fs);
  return {1.0 / (1.0 + k), -1.0 / (1.0 + k), (k - 1.0) / (k + 1.0)};
}

// Runs the filter forward, then backward over its output (no phase shift), in place. Each
// direction starts from the state of a signal that was constant at its first value, so the
// ends do not ring.
void filter_both_ways(const Tfirst_order& f, std::vector<double>& v) {
  const double dc = (f.b0 + f.b1) / (1.0 + f.a1);
  auto run = [&](auto first, auto last) {
    double x_prev = *first, y_prev = dc * *first;
    for (auto it = first; it != last; ++it) {
      const double x = *it;
      const double y = f.b0 * x + f.b1 * x_prev - f.a1 * y_prev;
      x_prev = x;
      y_prev = y;
      *it = y;
    }
  };
  run(v.begin(), v.end());
  run(v.rbegin(), v.rend());
}

// Mean of the usable values of values[from, to) clipped to [0, n), or NAN when there is none.
double span_mean(const double* values, int n, int from, int to, double marker) {
  double sum = 0.0;
  int count = 0;
  for (int i = std::max(from, 0); i < std::min(to, n); ++i) {
    if (!usable(values[i], marker)) continue;
    sum += values[i];
    ++count;
  }
  return count > 0 ? sum / count : NAN;
}

// The signal the filters see: unusable values hold the last usable one (the first usable one
// before it). False when no value is usable.
bool held_copy(const double* values, int n, double marker, std::vector<double>& out) {
  const double* first =
      std::find_if(values, values + n, [&](double v) { return usable(v, marker); });
  if (first == values + n) return false;
  double last = *first;
  for (int i = 0; i < n; ++i) {
    if (usable(values[i], marker)) last = values[i];
    out[i] = last;
  }
  return true;
}

}  // namespace

Tshear_despike_result despike_shear(double* values, int n, const Tshear_despike_params& params,
                                    double marker, char* replaced) {
  Tshear_despike_result result;
  // The filters need their cut-offs below the Nyquist frequency.
  if (n < 2 || !(2.0 * std::max(params.high_pass, params.smooth) < params.fs)) return result;
  const Tfirst_order high = high_pass(params.high_pass, params.fs);
  const Tfirst_order smooth = low_pass(params.smooth, params.fs);
  const int before = static_cast<int>(std::lround(params.before * params.fs));
  const int after = static_cast<int>(std::lround(params.after * params.fs));
  const int span = std::max(1, static_cast<int>(std::lround(params.mean_span * params.fs)));
  std::vector<double> rectified(static_cast<std::size_t>(n)), level;
  std::vector<char> marked(static_cast<std::size_t>(n));

  std::vector<char> left(static_cast<std::size_t>(n));
  // One search more than the passes allowed: it replaces nothing and only marks what is left.
  for (int pass = 0; pass <= params.max_passes; ++pass) {
    const bool last = pass == params.max_passes;
    if (!held_copy(values, n, marker, rectified)) break;
    filter_both_ways(high, rectified);
    for (double& r : rectified) r = std::fabs(r);
    level = rectified;
    filter_both_ways(smooth, level);
    auto spike = [&](int i) { return rectified[i] > params.threshold * level[i]; };

    // Each run of spike samples with its margins becomes one replaced range [from, to); spikes
    // whose margins touch share one range.
    bool found = false;
    for (int i = 0; i < n;) {
      if (!spike(i)) {
        ++i;
        continue;
      }
      const int from = std::max(0, i - before);
      int to = std::min(n, i + 1 + after);
      for (int k = i + 1; k < to; ++k) {
        if (spike(k)) to = std::min(n, k + 1 + after);
      }
      i = to;
      if (last) {
        std::fill(left.begin() + from, left.begin() + to, 1);
        continue;
      }
      const double before_mean = span_mean(values, n, from - span, from, marker);
      const double after_mean = span_mean(values, n, to, to + span, marker);
      const double mean = std::isnan(before_mean)  ? after_mean
                          : std::isnan(after_mean) ? before_mean
                                                   : 0.5 * (before_mean + after_mean);
      if (std::isnan(mean)) continue;
      for (int k = from; k < to; ++k) {
        if (!usable(values[k], marker)) continue;
        values[k] = mean;
        marked[k] = 1;
      }
      found = true;
    }
    if (!found) break;
    ++result.passes;
  }
  for (int i = 0; i < n; ++i) {
    if (left[i]) {
      if (replaced) replaced[i] |= despike_left;
      ++result.left;
    }
    if (!marked[i]) continue;
    if (replaced) replaced[i] |= despike_replaced;
    ++result.replaced;
  }
  return result;
}
