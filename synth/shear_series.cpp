// Synthetic shear series with the universal shear spectrum: Gaussian Fourier coefficients of the
// wanted variance per frequency bin, transformed to a real time series.
#include "synth/shear_series.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "numerics/dissipation_fit.h"
#include "numerics/instrument_response.h"

namespace {

constexpr int longest_series = 1 << 28;
// Shortest generated period: keeps the frequency resolution fine for short series.
constexpr int shortest_period = 4096;

double unit_uniform(std::mt19937_64& engine) {
  return (static_cast<double>(engine() >> 11) + 0.5) * 0x1.0p-53;
}

bool positive_finite(double v) { return v > 0.0 && std::isfinite(v); }

}  // namespace

void normal_pair(std::mt19937_64& engine, double& first, double& second) {
  const double radius = std::sqrt(-2.0 * std::log(unit_uniform(engine)));
  const double angle = 2.0 * std::numbers::pi * unit_uniform(engine);
  first = radius * std::cos(angle);
  second = radius * std::sin(angle);
}

double model_spectrum_rate_ratio() {
  // model_spectrum is 8.05 (eps^3 / nu)^(1/4) x^(1/3) / (1 + (20 x)^3.7), x = k / k_s, so
  // 7.5 nu times its integral over k is 7.5 * 8.05 eps 20^(-4/3) times the integral of
  // u^(1/3) / (1 + u^3.7) du over 0..inf, which is (pi / 3.7) / sin(pi (4/3) / 3.7).
  constexpr double power = 3.7;
  const double integral =
      std::numbers::pi / power / std::sin(std::numbers::pi * (4.0 / 3.0) / power);
  return 7.5 * 8.05 * std::pow(20.0, -4.0 / 3.0) * integral;
}

bool synth_shear_series(double* out, int n, double fs, double speed, double eps, double temperature,
                        std::uint64_t seed, double probe_k0) {
  const double v = std::fabs(speed);
  if (n <= 0) return n == 0;
  if (!positive_finite(fs) || !positive_finite(v) || !positive_finite(eps) || n > longest_series) {
    std::fill(out, out + n, 0.0);
    return false;
  }
  int period = shortest_period;
  while (period < n) period *= 2;
  const int half = period / 2;
  const double bin_width = fs / period;

  // Wave-number spectrum at the frequencies j * bin_width, j = 0..half.
  std::vector<double> k(static_cast<std::size_t>(half) + 1), phi(k.size());
  for (int j = 0; j <= half; ++j) k[j] = j * bin_width / v;
  model_spectrum(phi.data(), k.data(), half + 1, eps, temperature);
  if (probe_k0 > 0.0) {
    for (int j = 0; j <= half; ++j) phi[j] *= probe_power_response(k[j], probe_k0);
  }

  // Coefficient j carries the variance spectrum(f_j) * bin_width, split between j and its
  // mirror period - j (complex conjugates, so the series is real); the Nyquist bin is real.
  std::mt19937_64 engine(seed);
  std::vector<double> a(2 * static_cast<std::size_t>(period), 0.0);
  for (int j = 1; j <= half; ++j) {
    const double variance = std::max(phi[j], 0.0) / v * bin_width;
    double g1, g2;
    normal_pair(engine, g1, g2);
    if (j < half) {
      const double amplitude = 0.5 * std::sqrt(variance);
      a[2 * j] = amplitude * g1;
      a[2 * j + 1] = amplitude * g2;
      a[2 * (period - j)] = amplitude * g1;
      a[2 * (period - j) + 1] = -amplitude * g2;
    } else {
      a[2 * j] = std::sqrt(0.5 * variance) * g1;
    }
  }
  fft(a.data(), period);
  for (int i = 0; i < n; ++i) out[i] = a[2 * i];
  return true;
}

std::vector<double> synth_shear_series(int n, double fs, double speed, double eps,
                                       double temperature, std::uint64_t seed, double probe_k0) {
  std::vector<double> series(static_cast<std::size_t>(std::max(n, 0)));
  if (!synth_shear_series(series.data(), n, fs, speed, eps, temperature, seed, probe_k0))
    series.clear();
  return series;
}
