// Practical salinity (PSS-78) and one-atmosphere density of sea water (EOS-80).
#include <cmath>

#include "numerics/seawater.h"
#include "numerics/value_guard.h"

namespace {

// Both standards are defined on the IPTS-68 scale.
double t68_from_its90(double t) { return 1.00024 * t; }

// PSS-78 coefficients.
constexpr double sal_a[6] = {0.0080, -0.1692, 25.3851, 14.0941, -7.0261, 2.7081};
constexpr double sal_b[6] = {0.0005, -0.0056, -0.0066, -0.0375, 0.0636, -0.0144};
constexpr double sal_c[5] = {0.6766097, 2.00564e-2, 1.104259e-4, -6.9698e-7, 1.0031e-9};
constexpr double sal_d1 = 3.426e-2, sal_d2 = 4.464e-4, sal_d3 = 4.215e-1, sal_d4 = -3.107e-3;
constexpr double sal_e[4] = {0.0, 2.070e-5, -6.370e-10, 3.989e-15};
constexpr double sal_k = 0.0162;
// Conductivity of sea water at S = 35, T68 = 15 degC, p = 0 [mS/cm].
constexpr double reference_conductivity = 42.914;

// EOS-80 coefficients: pure water (Standard Mean Ocean Water) and the salinity terms.
constexpr double smow_a[6] = {999.842594,  6.793952e-2,  -9.095290e-3,
                              1.001685e-4, -1.120083e-6, 6.536332e-9};
constexpr double rho_b[5] = {8.24493e-1, -4.0899e-3, 7.6438e-5, -8.2467e-7, 5.3875e-9};
constexpr double rho_c[3] = {-5.72466e-3, 1.0227e-4, -1.6546e-6};
constexpr double rho_d0 = 4.8314e-4;

}  // namespace

double polyval(const double* c, int deg, double x) {
  if (deg < 0) return 0.0;
  double v = c[deg];
  for (int i = deg - 1; i >= 0; --i) v = v * x + c[i];
  return v;
}

double salinity(double C, double T, double p) {
  const double t68 = t68_from_its90(T);
  const double r = C / reference_conductivity;
  const double rt_temperature = polyval(sal_c, 4, t68);
  const double rp = 1.0 + polyval(sal_e, 3, p) / (1.0 + sal_d1 * t68 + sal_d2 * t68 * t68 +
                                                  sal_d3 * r + sal_d4 * r * t68);
  const double rt = r / (rp * rt_temperature);
  // A ratio that is zero, negative or not a number has no salinity.
  if (!(rt > 0.0) || !std::isfinite(rt)) return missing_value;
  const double root = std::sqrt(rt);
  const double dt = t68 - 15.0;
  return finite_or_missing(polyval(sal_a, 5, root) +
                           dt / (1.0 + sal_k * dt) * polyval(sal_b, 5, root));
}

double density0(double S, double T) {
  const double t68 = t68_from_its90(T);
  // A negative salinity has no S^(3/2) and no density.
  if (!(S >= 0.0)) return missing_value;
  return finite_or_missing(polyval(smow_a, 5, t68) + polyval(rho_b, 4, t68) * S +
                           polyval(rho_c, 2, t68) * S * std::sqrt(S) + rho_d0 * S * S);
}

double sigma_t(double S, double T) {
  const double rho = density0(S, T);
  return rho == missing_value ? missing_value : rho - 1000.0;
}
