// Synthetic temperature-gradient series with the model spectrum of a given chi, seen through a
// thermistor: Gaussian Fourier coefficients of the wanted variance per frequency bin, times the
// thermistor's complex response, transformed to a real time series.
#include "synth/temperature_series.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "numerics/dissipation_fit.h"
#include "synth/shear_series.h"

namespace {

constexpr int longest_series = 1 << 28;
constexpr int shortest_period = 4096;

bool positive_finite(double v) { return v > 0.0 && std::isfinite(v); }

}  // namespace

bool synth_gradient_series(double* out, int n, double fs, double speed, const Tgradient_block& b,
                           std::uint64_t seed) {
  const double v = std::fabs(speed);
  if (n <= 0) return n == 0;
  if (!positive_finite(fs) || !positive_finite(v) || !positive_finite(b.k_B) ||
      !positive_finite(b.chi) || !positive_finite(b.kappa) || !(b.tau >= 0.0) ||
      !std::isfinite(b.tau) || (b.poles != 1 && b.poles != 2) || n > longest_series) {
    std::fill(out, out + n, 0.0);
    return false;
  }
  int period = shortest_period;
  while (period < n) period *= 2;
  const int half = period / 2;
  const double bin_width = fs / period;
  std::mt19937_64 engine(seed);
  std::vector<double> a(2 * static_cast<std::size_t>(period), 0.0);
  for (int j = 1; j <= half; ++j) {
    const double f = j * bin_width;
    const double x = std::numbers::pi * f / fs;
    const double sinc = std::sin(x) / x;
    const double variance = temperature_gradient_spectrum(f / v, b.k_B, b.chi, b.kappa, b.model) /
                            v * bin_width * sinc * sinc;
    std::complex<double> response =
        1.0 / std::complex<double>(1.0, 2.0 * std::numbers::pi * f * b.tau);
    if (b.poles == 2) response *= response;
    double g1, g2;
    normal_pair(engine, g1, g2);
    if (j < half) {
      const std::complex<double> c =
          0.5 * std::sqrt(std::max(variance, 0.0)) * std::complex<double>(g1, g2) * response;
      a[2 * j] = c.real();
      a[2 * j + 1] = c.imag();
      a[2 * (period - j)] = c.real();
      a[2 * (period - j) + 1] = -c.imag();
    } else {
      // The Nyquist bin is real: the response's magnitude only.
      a[2 * j] = std::sqrt(0.5 * std::max(variance, 0.0)) * g1 * std::abs(response);
    }
  }
  fft(a.data(), period);
  for (int i = 0; i < n; ++i) out[i] = a[2 * static_cast<std::size_t>(i)];
  return true;
}
