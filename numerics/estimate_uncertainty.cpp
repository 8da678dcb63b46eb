// Uncertainty of dissipation estimates (Lueck 2022a, b; Lueck et al. 2024).
#include "numerics/estimate_uncertainty.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

double variance_method_ln_sd(double eps, double nu, double length, double var_resolved) {
  const double kolmogorov_length = std::pow(nu * nu * nu / eps, 0.25);
  const double l_f = length / kolmogorov_length * std::pow(var_resolved, 0.75);
  return std::sqrt(5.5 / (1.0 + std::pow(l_f / 4.0, 7.0 / 9.0)));
}

double spectral_ln_sd(int n_eff) {
  if (n_eff < 1) return std::numeric_limits<double>::infinity();
  return std::sqrt(1.25 * std::pow(static_cast<double>(n_eff), -7.0 / 9.0));
}

double subrange_fit_ln_sd(int n_eff, int n_s) {
  if (n_s < 1) return std::numeric_limits<double>::infinity();
  return 1.5 * spectral_ln_sd(n_eff) / std::sqrt(static_cast<double>(n_s));
}

double estimate_ln_sd(const Tdiss_estimate& e, double nu, double length, int n_eff) {
  if (e.flags == flag_no_estimate) return 0.0;
  return e.method == Teps_fit_method::variance
             ? variance_method_ln_sd(e.eps, nu, length, e.var_resolved)
             : subrange_fit_ln_sd(n_eff, e.n_s);
}

double combined_ln_sd(const Tdiss_estimate* e, int probes) {
  double sum = 0.0, square = 0.0;
  for (int p = 0; p < probes; ++p) {
    if (e[p].flags != 0) continue;
    sum += e[p].eps;
    square += (e[p].eps * e[p].ln_sd) * (e[p].eps * e[p].ln_sd);
  }
  return sum > 0.0 ? std::sqrt(square) / sum : 0.0;
}

double overlapping_mean_ln_sd(const double* rate, const double* sd, const int* first,
                              const int* end, int n) {
  double sum = 0.0, covariance = 0.0;
  for (int i = 0; i < n; ++i) {
    sum += rate[i];
    const double a = rate[i] * sd[i];
    covariance += a * a;
    // Windows are ordered by their first row: the first one that does not reach into window
    // i's rows ends the search.
    for (int j = i + 1; j < n && first[j] < end[i]; ++j) {
      const double shared = std::min(end[i], end[j]) - first[j];
      const double lengths = static_cast<double>(end[i] - first[i]) * (end[j] - first[j]);
      if (shared > 0.0 && lengths > 0.0)
        covariance += 2.0 * shared / std::sqrt(lengths) * a * rate[j] * sd[j];
    }
  }
  return sum > 0.0 ? std::sqrt(covariance) / sum : 0.0;
}

double probe_spread_ratio(const std::vector<Tdiss_estimate>& e, int probes, int windows) {
  std::vector<double> z;
  for (int s = 0; s < windows; ++s) {
    for (int p = 0; p < probes; ++p) {
      const Tdiss_estimate& a = e[static_cast<std::size_t>(p) * windows + s];
      if (a.flags != 0) continue;
      for (int q = p + 1; q < probes; ++q) {
        const Tdiss_estimate& b = e[static_cast<std::size_t>(q) * windows + s];
        const double spread = std::hypot(a.ln_sd, b.ln_sd);
        if (b.flags == 0 && spread > 0.0) z.push_back(std::fabs(std::log(a.eps / b.eps)) / spread);
      }
    }
  }
  if (static_cast<int>(z.size()) < min_spread_pairs) return 1.0;
  const auto middle = z.begin() + static_cast<std::ptrdiff_t>(z.size() / 2);
  std::nth_element(z.begin(), middle, z.end());
  // Median of |N(0, 1)|.
  constexpr double normal_median = 0.6744897501960817;
  return std::max(min_spread_ratio, *middle / normal_median);
}
