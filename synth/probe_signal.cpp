// Probe signals for the synthetic casts: the integral of the shear and the anti-aliasing filter.
#include "synth/probe_signal.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;
// The shear stage's conversion constant and the default density and probe sensitivity.
constexpr double shear_constant = 2.9426644e-6;
constexpr double default_density = 1024.0;
constexpr double default_sensitivity = 0.003;
// The raw probe integral leaks below this frequency [Hz] so that it stays bounded.
constexpr double raw_leak_frequency = 0.02;
// Taps of the interval-mean filter on each side of its centre (half a sample after sample 0).
constexpr int interval_taps = 32;

// (1 / pi) * integral over 0..pi of (sin(m t) - sin((m - 1) t)) / t dt, the tap m of the filter
// whose response is (1 - e^(-it)) / (it): Simpson's rule (the integrand is smooth, at most
// interval_taps cycles over the range).
double interval_tap(int m) {
  const int steps = 4096;
  const double h = pi / steps;
  auto f = [m](double t) { return t == 0.0 ? 1.0 : (std::sin(m * t) - std::sin((m - 1) * t)) / t; };
  double sum = f(0.0) + f(pi);
  for (int i = 1; i < steps; ++i) sum += (i % 2 ? 4.0 : 2.0) * f(i * h);
  return sum * h / 3.0 / pi;
}

// Taps m = 1 - interval_taps .. interval_taps, Hann-windowed about their centre 1/2 and scaled to
// sum to 1 (the mean of a constant is the constant).
std::vector<double> interval_filter() {
  std::vector<double> taps;
  double sum = 0.0;
  for (int m = 1 - interval_taps; m <= interval_taps; ++m) {
    const double w = std::cos(pi * (m - 0.5) / (2.0 * interval_taps));
    taps.push_back(interval_tap(m) * w * w);
    sum += taps.back();
  }
  for (double& t : taps) t /= sum;
  return taps;
}

}  // namespace

std::vector<double> probe_signal(const std::vector<double>& shear, const std::vector<double>& speed,
                                 double fs, Tprobe_integral integral) {
  const double keep = 1.0 - 2.0 * pi * raw_leak_frequency / fs;
  const double gain = default_density * default_sensitivity / shear_constant / fs;
  const long long n = static_cast<long long>(shear.size());
  std::vector<double> taps;
  if (integral == Tprobe_integral::exact) taps = interval_filter();
  std::vector<double> raw(shear.size());
  double r = 0.0;
  for (long long i = 0; i < n; ++i) {
    if (integral == Tprobe_integral::sample_sum) {
      r = r * keep + shear[i] * gain * speed[i] * speed[i];
    } else {
      // The mean of the band-limited shear over the interval ending at sample i; beyond the
      // record the nearest sample stands in.
      double x = 0.0;
      for (int m = 1 - interval_taps; m <= interval_taps; ++m) {
        const long long j = std::clamp(i - m, 0LL, n - 1);
        x += taps[m - 1 + interval_taps] * shear[j] * speed[j] * speed[j];
      }
      r = r * keep + x * gain;
    }
    raw[i] = r;
  }
  return raw;
}

void anti_aliasing_filter(std::vector<double>& x, double fs, double fc, int order) {
  const double k = std::tan(pi * fc / fs);
  for (int section = 1; section <= order / 2; ++section) {
    const double q = 1.0 / (2.0 * std::sin(pi * (2 * section - 1) / (2.0 * order)));
    const double norm = 1.0 / (1.0 + k / q + k * k);
    const double b0 = k * k * norm;
    const double a1 = 2.0 * (k * k - 1.0) * norm;
    const double a2 = (1.0 - k / q + k * k) * norm;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;
    for (double& v : x) {
      const double y = b0 * (v + 2.0 * x1 + x2) - a1 * y1 - a2 * y2;
      x2 = x1;
      x1 = v;
      y2 = y1;
      y1 = y;
      v = y;
    }
  }
}
