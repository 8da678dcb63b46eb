// Power responses of the shear probe, the differencing operator and an anti-aliasing filter.
#include "numerics/instrument_response.h"

#include <cmath>
#include <numbers>

namespace {

// Share of the anti-aliasing cut-off an estimate trusts (Lueck et al. 2024, section 3.4).
constexpr double trusted_aa_share = 0.9;

}  // namespace

double probe_power_response(double k, double k0) {
  if (!(k0 > 0.0)) return 1.0;
  const double r = k / k0;
  return 1.0 / (1.0 + r * r);
}

double forward_difference_gain(double f, double fs) {
  const double t = 2.0 * std::numbers::pi * f / fs;
  if (t == 0.0) return 1.0;
  const double c = std::cos(t), s = std::sin(t);
  // (1 - cos t) as 2 sin^2(t/2) keeps low frequencies free of cancellation.
  const double h = std::sin(0.5 * t);
  const double one_minus_c = 2.0 * h * h;
  const double real = one_minus_c * one_minus_c;
  const double imag = s * (2.0 - c);
  return (real * real + imag * imag) / (t * t);
}

double butterworth_power_response(double f, double fc, int order) {
  return 1.0 / (1.0 + std::pow(std::fabs(f / fc), 2.0 * order));
}

double anti_aliasing_wavenumber(double f_aa, double speed) {
  return trusted_aa_share * f_aa / std::fabs(speed);
}
