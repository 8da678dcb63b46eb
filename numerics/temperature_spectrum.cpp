// Model temperature-gradient spectra, thermistor response and noise.
#include "numerics/temperature_spectrum.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dataset/opd_data.h"
#include "numerics/value_guard.h"

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;
const double sqrt_half_pi = std::sqrt(std::numbers::pi / 2.0);
// Where f(a) of the Batchelor form peaks.
constexpr double batchelor_peak_a = 0.612;

bool positive(double v) { return v > 0.0 && std::isfinite(v); }

// Any model other than kraichnan takes the Batchelor constant.
double q_of(Tchi_model model) {
  return model == Tchi_model::kraichnan ? kraichnan_q : batchelor_q;
}

// sum c_i l^i and its derivative in l.
double shh_polynomial(const std::array<double, 6>& c, double l, double& slope) {
  // Horner's scheme: d takes the previous partial sum before sum advances, so it accumulates the
  // derivative in l alongside the value.
  double sum = c[5], d = 0.0;
  for (int i = 4; i >= 0; --i) {
    d = d * l + sum;
    sum = sum * l + c[static_cast<std::size_t>(i)];
  }
  slope = d;
  return sum;
}

}  // namespace

double batchelor_wavenumber(double eps, double nu, double kappa) {
  if (!positive(eps) || !positive(nu) || !positive(kappa)) return missing_value;
  // (eps / (nu kappa^2))^(1/4) is in rad/m; dividing by 2 pi gives cpm.
  return finite_or_missing(std::pow(eps / (nu * kappa * kappa), 0.25) / two_pi);
}

double thermal_dissipation_from_kb(double k_B, double nu, double kappa) {
  if (!positive(k_B) || !positive(nu) || !positive(kappa)) return missing_value;
  const double w = two_pi * k_B;
  // Inverts batchelor_wavenumber: (2 pi k_B)^4 nu kappa^2 returns the eps that gave k_B.
  return finite_or_missing(w * w * w * w * nu * kappa * kappa);
}

double temperature_gradient_spectrum(double k, double k_B, double chi, double kappa,
                                     Tchi_model model) {
  if (!positive(k_B) || !positive(kappa)) return missing_value;
  // A non-positive or non-finite k or chi gives 0, no spectrum, rather than missing.
  if (!(k > 0.0) || !(chi > 0.0) || !std::isfinite(k) || !std::isfinite(chi)) return 0.0;
  const double q = q_of(model);
  if (model == Tchi_model::kraichnan)
    return finite_or_missing(q * chi / (kappa * k_B * k_B) * k *
                             std::exp(-std::sqrt(6.0 * q) * k / k_B));
  const double a = std::sqrt(2.0 * q) * k / k_B;
  const double f =
      a * (std::exp(-0.5 * a * a) - a * sqrt_half_pi * std::erfc(a / std::numbers::sqrt2));
  // f is clipped at 0, so the near cancellation of its two terms at large a cannot give a negative
  // spectral value.
  return finite_or_missing(std::sqrt(q / 2.0) * chi / (kappa * k_B) * std::max(f, 0.0));
}

double temperature_gradient_share(double k, double k_B, Tchi_model model) {
  if (!positive(k_B)) return missing_value;
  if (!(k > 0.0)) return 0.0;
  if (!std::isfinite(k)) return 1.0;
  const double q = q_of(model);
  if (model == Tchi_model::kraichnan) {
    const double u = std::sqrt(6.0 * q) * k / k_B;
    // Example: u = 1 gives a share of 1 - 2 / e, about 0.264.
    return std::clamp(1.0 - (1.0 + u) * std::exp(-u), 0.0, 1.0);
  }
  const double a = std::sqrt(2.0 * q) * k / k_B;
  // The closed form loses its digits to cancellation for large a, where the share is 1 to
  // within 1e-12.
  if (a > 12.0) return 1.0;
  const double share = 1.0 + (a * a - 1.0) * std::exp(-0.5 * a * a) -
                       sqrt_half_pi * a * a * a * std::erfc(a / std::numbers::sqrt2);
  return std::clamp(share, 0.0, 1.0);
}

double temperature_gradient_peak(double k_B, Tchi_model model) {
  if (!positive(k_B)) return missing_value;
  const double q = q_of(model);
  // The Kraichnan form k exp(-c k) peaks at k = 1 / c = k_B / sqrt(6 q).
  return model == Tchi_model::kraichnan ? k_B / std::sqrt(6.0 * q)
                                        : batchelor_peak_a * k_B / std::sqrt(2.0 * q);
}

double thermistor_time_constant(double tau0, double exponent, double speed) {
  const double u = std::fabs(speed);
  if (!(tau0 >= 0.0) || !std::isfinite(tau0) || !positive(u) || !std::isfinite(exponent))
    return missing_value;
  // The sign of speed is ignored, and zero speed gives missing. Example: tau0 0.01 with exponent
  // -0.5 at 4 m/s gives 0.005.
  return finite_or_missing(tau0 * std::pow(u, exponent));
}

double thermistor_power_response(double f, double tau, int poles) {
  if ((poles != 1 && poles != 2) || !std::isfinite(f) || !(tau >= 0.0) || !std::isfinite(tau))
    return missing_value;
  const double w = two_pi * f * tau;
  const double single = 1.0 / (1.0 + w * w);
  // At f = 1 / (2 pi tau), one pole passes 0.5 of the power and two poles pass 0.25.
  return poles == 1 ? single : single * single;
}

double temperature_gradient_noise(double k, double speed, double fs, double electronic_rms,
                                  double count_step) {
  if (!positive(fs) || !(electronic_rms >= 0.0) || !(count_step >= 0.0) ||
      !std::isfinite(electronic_rms) || !std::isfinite(count_step) || !std::isfinite(k) ||
      !std::isfinite(speed))
    return missing_value;
  const double w = two_pi * k;
  const double variance = electronic_rms * electronic_rms + count_step * count_step / 12.0;
  // Electronic variance plus quantization step^2 / 12 is made white per Hz by 2 var / fs.
  // Multiplying by |speed| converts it to per cpm, and (2 pi k)^2 turns it into a gradient
  // spectrum.
  return finite_or_missing(w * w * std::fabs(speed) * 2.0 * variance / fs);
}

double steinhart_hart_count_step(const std::array<double, 6>& coef, double t) {
  for (double c : coef)
    if (!std::isfinite(c)) return missing_value;
  const double T = t + 273.15;
  if (!positive(T)) return missing_value;
  // The polynomial in l = ln x gives 1 / T, so the root l is the count reading at temperature t.
  const double target = 1.0 / T;
  // Bracket the root in l = ln x over x in 1..2^24 by a scan, then bisect.
  constexpr double l_top = 24.0 * std::numbers::ln2;
  constexpr int steps = 480;
  double slope = 0.0;
  double lo = 0.0, f_lo = shh_polynomial(coef, lo, slope) - target;
  for (int i = 1; i <= steps; ++i) {
    const double hi = l_top * i / steps;
    const double f_hi = shh_polynomial(coef, hi, slope) - target;
    // The first sign change brackets the root, so only the lowest root in range is taken.
    if (f_lo == 0.0 || (f_lo < 0.0) != (f_hi < 0.0)) {
      double a = lo, fa = f_lo, b = hi;
      if (f_lo != 0.0) {
        // Bisection runs for at most 100 passes or until the bracket is narrower than 1e-14.
        for (int pass = 0; pass < 100 && b - a > 1e-14; ++pass) {
          const double m = 0.5 * (a + b);
          const double fm = shh_polynomial(coef, m, slope) - target;
          if ((fm < 0.0) == (fa < 0.0)) {
            a = m;
            fa = fm;
          } else {
            b = m;
          }
        }
      }
      const double l = 0.5 * (a + b);
      shh_polynomial(coef, l, slope);
      // dT/dx = -T^2 P'(l) / x, so this value is the temperature change of one count at t.
      return finite_or_missing(T * T * std::fabs(slope) / std::exp(l));
    }
    lo = hi;
    f_lo = f_hi;
  }
  // When the scan finds no sign change over 1..2^24, the result is missing.
  return missing_value;
}
