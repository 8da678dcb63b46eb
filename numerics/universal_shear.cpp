// Universal shear spectrum, viscosity of sea water and the fit of a dissipation rate.
#include <cmath>
#include <vector>

#include "numerics/dissipation_fit.h"
#include "numerics/value_guard.h"

double viscosity(double T) {
  if (!(T >= -2.0 && T <= 50.0)) T = 20.0;
  return (1.792747 - 0.05126103 * T + 0.0005918645 * T * T) * 1.0e-6;
}

void model_spectrum(double* phi, const double* k, int n, double eps, double T) {
  const double nu = viscosity(T);
  const double k_s = std::pow(eps / (nu * nu * nu), 0.25);
  const double scale = std::pow(eps * eps * eps / nu, 0.25) * 8.05;
  // Without a positive rate (or with one so large its powers overflow) there is no spectrum.
  const bool defined = eps > 0.0 && std::isfinite(k_s) && std::isfinite(scale);
  for (int j = 0; j < n; ++j) {
    const double x = k[j] / k_s;
    // A negative or undefined wave number has no spectral value.
    phi[j] = defined && x >= 0.0 && std::isfinite(x)
                 ? finite_or_missing(scale * std::cbrt(x) / (1.0 + std::pow(20.0 * x, 3.7)))
                 : missing_value;
  }
}

double eps_fit(const double* S, const double* k, int n, double T, double wave_min, double wave_max,
               Tfit_band* band) {
  const double nu = viscosity(T);
  double eps = 1.0e-10;
  double k_max = wave_min >= 6.0 ? wave_min + 5.0 : 10.0;
  double deviation = 10.0;
  if (band) *band = {};
  thread_local std::vector<double> phi;
  if (phi.size() < static_cast<std::size_t>(n)) phi.resize(static_cast<std::size_t>(n));
  for (int pass = 0; std::fabs(deviation) > 0.05 && pass < 50; ++pass) {
    // The band: from the first wave number at or above wave_min up to the first one beyond
    // k_max or wave_max. The model is needed there only.
    int first = 1;
    while (first < n && k[first] <= k_max && k[first] <= wave_max && k[first] < wave_min) ++first;
    int end = first;
    while (end < n && k[end] <= k_max && k[end] <= wave_max) ++end;
    model_spectrum(phi.data() + first, k + first, end - first, eps, T);
    deviation = 0.0;
    int count = 0;
    for (int j = first; j < end; ++j) {
      if (!(k[j] >= wave_min)) continue;
      // A spectral value or model value of zero or below has no logarithm: no rate.
      if (!(S[j] > 0.0) || !std::isfinite(S[j]) || !(phi[j] > 0.0)) return missing_value;
      deviation += std::log10(S[j]) - std::log10(phi[j]);
      ++count;
    }
    if (count == 0) break;
    if (band) *band = {k[first], k[end - 1]};
    deviation /= count;
    eps = std::pow(10.0, std::log10(eps) + deviation);
    // A rate that over- or underflows is no result.
    if (!(eps > 0.0) || !std::isfinite(eps)) return missing_value;
    k_max = std::pow(eps / (nu * nu * nu), 0.25) / 10.0;
  }
  return eps;
}
