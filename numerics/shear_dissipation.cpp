// Dissipation rate from a shear wavenumber spectrum (Lueck 2022a, b; Lueck et al. 2024).
#include "numerics/shear_dissipation.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "numerics/welch_spectrum.h"

namespace {

constexpr double isotropy = 7.5;  // eps = 7.5 nu <(du/dx)^2> for isotropic turbulence
// Lueck et al. (2024), section 3.4: the first guess integrates to 10 cpm and is extended by
// e_1 = e_10 sqrt(1 + a e_10); above fit_isr_limit the variance cannot be resolved.
constexpr double first_guess_k = 10.0;
constexpr double first_guess_a = 1.0774e9;
constexpr double k95_fraction = 0.1205;  // K_95 / k_s, from variance_fraction
constexpr double k_max_floor = 7.0;      // cpm
constexpr double isr_fraction = 0.01;    // inertial subrange: k <= 0.01 k_s
constexpr double flyer_limit = 0.5;      // decades
constexpr double flyer_share = 0.2;
constexpr double converged = 0.02;
constexpr double low_k_share = 0.25;   // integral below k_1 of a k^(1/3) spectrum, minus trapezoid
constexpr double low_k_recheck = 0.1;  // re-evaluate when it added more than 10 %

double infinity() { return std::numeric_limits<double>::infinity(); }

// log10 of the wavenumbers and spectral values, computed once per spectrum as far as needed.
struct Tlogs {
  const Tshear_spectrum& s;
  std::vector<double>& log_k;
  std::vector<double>& log_phi;
  int filled = 1;  // entries 1..filled-1 hold their logarithms
  double k(int j) { return fill(j), log_k[j]; }
  double phi(int j) { return fill(j), log_phi[j]; }
  void fill(int j) {
    for (; filled <= j; ++filled) {
      log_k[filled] = std::log10(s.k[filled]);
      log_phi[filled] = std::log10(s.phi[filled]);
    }
  }
};

// The universal spectrum of one rate, its powers evaluated once.
struct Tmodel {
  double scale, k_s;
  Tmodel(double eps, double nu)
      : scale(std::pow(eps, 0.75) * std::pow(nu, -0.25)), k_s(kolmogorov_wavenumber(eps, nu)) {}
  double operator()(double k) const { return scale * lueck_g2(k / k_s); }
};

// Least-squares cubic of log10 phi on log10 k over 0 < k <= k_upper (at least 5 points) and
// its local minimum; infinity when there is none between first_guess_k (10 cpm) and k_upper.
double spectral_minimum(const Tshear_spectrum& s, Tlogs& logs, double k_upper) {
  int end = 1;
  while (end < s.n && s.k[end] <= k_upper) ++end;
  const int m = end - 1;
  if (m < 5) return infinity();
  // Centred abscissa keeps the normal equations well conditioned.
  double centre = 0.0;
  for (int j = 1; j < end; ++j) centre += logs.k(j);
  centre /= m;
  double a[4][5] = {};
  for (int j = 1; j < end; ++j) {
    const double t = logs.k(j) - centre;
    const double y = logs.phi(j);
    const double p[4] = {1.0, t, t * t, t * t * t};
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 4; ++c) a[r][c] += p[r] * p[c];
      a[r][4] += p[r] * y;
    }
  }
  for (int col = 0; col < 4; ++col) {
    int pivot = col;
    for (int r = col + 1; r < 4; ++r) {
      if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
    }
    if (a[pivot][col] == 0.0) return infinity();
    std::swap(a[pivot], a[col]);
    for (int r = 0; r < 4; ++r) {
      if (r == col) continue;
      const double f = a[r][col] / a[col][col];
      for (int c = col; c < 5; ++c) a[r][c] -= f * a[col][c];
    }
  }
  const double c1 = a[1][4] / a[1][1], c2 = a[2][4] / a[2][2], c3 = a[3][4] / a[3][3];
  // d/dt (c1 t + c2 t^2 + c3 t^3) = 0 with a positive second derivative 2 c2 + 6 c3 t.
  const double qa = 3.0 * c3, qb = 2.0 * c2, qc = c1;
  double t_min = infinity();
  if (qa == 0.0) {
    if (qb > 0.0) t_min = -qc / qb;
  } else {
    const double disc = qb * qb - 4.0 * qa * qc;
    if (disc > 0.0) {
      const double root = std::sqrt(disc);
      for (double t : {(-qb - root) / (2.0 * qa), (-qb + root) / (2.0 * qa)}) {
        if (2.0 * c2 + 6.0 * c3 * t > 0.0) t_min = t;
      }
    }
  }
  // A minimum beyond the fitted range sets no limit below k_upper (compared in logs: far
  // outside the range 10^t would overflow).
  const double log_k = t_min + centre;
  if (!std::isfinite(log_k) || log_k > std::log10(k_upper) || log_k <= 1.0) return infinity();
  return std::pow(10.0, log_k);
}

// e <- base / V_f(k_max / k_s(e)) until the change is below 2 %.
double resolved_correction(double base, double k_max, double nu) {
  double e = base;
  for (int pass = 0; pass < 50; ++pass) {
    const double fraction = variance_fraction(k_max / kolmogorov_wavenumber(e, nu));
    if (!(fraction > 0.0)) break;
    const double next = base / fraction;
    const bool done = std::fabs(next - e) < converged * e;
    e = next;
    if (done) break;
  }
  return e;
}

// Variance method: integral to k_max, part below the first spectral point, unresolved part.
double variance_rate(const Tshear_spectrum& s, double k_max) {
  const double integral = isotropy * s.nu * shear_integral(s.k, s.phi, s.n, k_max);
  const double k1 = s.k[1];
  double e = integral;
  for (int pass = 0; pass < 10; ++pass) {
    const double low = low_k_share * isotropy * s.nu * k1 * universal_shear(k1, e, s.nu);
    const double next = resolved_correction(integral + low, k_max, s.nu);
    const bool again = low > low_k_recheck * integral && std::fabs(next - e) > converged * e;
    e = next;
    if (!again) break;
  }
  return e;
}

double log_deviation(const Tshear_spectrum& s, Tlogs& logs, int j, const Tmodel& model) {
  return logs.phi(j) - std::log10(model(s.k[j]));
}

void finish_metrics(const Tshear_spectrum& s, Tlogs& logs, const std::vector<int>& used,
                    Tdiss_estimate& e) {
  const Tmodel model(e.eps, s.nu);
  double sum = 0.0;
  for (int j : used) sum += std::fabs(log_deviation(s, logs, j, model));
  e.n_s = static_cast<int>(used.size());
  e.mad = e.n_s > 0 ? sum / e.n_s : 0.0;
  e.fm = figure_of_merit(e.mad, s.n_f - s.n_removed, e.n_s);
  e.var_resolved = variance_fraction(e.k_max / kolmogorov_wavenumber(e.eps, s.nu));
}

void estimate_by_variance(const Tshear_spectrum& s, Tlogs& logs, double e1, Tdiss_estimate& e) {
  const double lower = std::max(k_max_floor, s.k[std::min(3, s.n - 1)]);
  double eps = e1;
  double k_max = -1.0;
  Tband_limit decided = Tband_limit::model;
  for (int pass = 0; pass < 5; ++pass) {
    const double k95 = k95_fraction * kolmogorov_wavenumber(eps, s.nu);
    double limit = std::min({spectral_minimum(s, logs, k95), k95, s.k_aa});
    limit = std::max(lower, std::min(limit, k_max_ceiling));
    limit = std::min(limit, s.k[s.n - 1]);
    Tband_limit why = Tband_limit::model;
    if (s.observed_limit) {
      const double seen = observed_band_limit(s, eps, lower, limit, why);
      if (seen < limit) {
        limit = seen;
      } else {
        why = Tband_limit::model;
      }
    }
    if (limit == k_max) break;
    k_max = limit;
    decided = why;
    eps = variance_rate(s, k_max);
  }
  e.eps = eps;
  e.k_max = k_max;
  e.limit = decided;
  e.method = Teps_fit_method::variance;
  std::vector<int> used;
  for (int j = 1; j < s.n && s.k[j] <= k_max; ++j) used.push_back(j);
  finish_metrics(s, logs, used, e);
}

// Passes of eps <- eps 10^(1.5 mean (log10(phi / universal) - log_bias)) over `points`, where
// log_bias is the mean log10 of a spectral value over its expectation.
double fit_passes(const Tshear_spectrum& s, Tlogs& logs, const std::vector<int>& points, double eps,
                  double log_bias, int passes) {
  for (int pass = 0; pass < passes && !points.empty(); ++pass) {
    const Tmodel model(eps, s.nu);
    double mean = 0.0;
    for (int j : points) mean += log_deviation(s, logs, j, model) - log_bias;
    eps *= std::pow(10.0, 1.5 * mean / static_cast<double>(points.size()));
  }
  return eps;
}

// Points 0 < k <= 0.01 k_s(eps) below the anti-aliasing limit, at least three.
std::vector<int> subrange_points(const Tshear_spectrum& s, double eps) {
  const double k_limit = std::min(isr_fraction * kolmogorov_wavenumber(eps, s.nu), s.k_aa);
  std::vector<int> points;
  for (int j = 1; j < s.n && (s.k[j] <= k_limit || points.size() < 3); ++j) points.push_back(j);
  return points;
}

void estimate_by_fit(const Tshear_spectrum& s, Tlogs& logs, double e1, Tdiss_estimate& e) {
  // The fit matches the model to the expected log of the points it averages, not to their log,
  // or the rate reads 1.5 times the log bias low: of all points first, then of those kept.
  const int n_eff = s.n_f - s.n_removed;
  const double all_bias =
      s.remove_log_bias ? mean_log_chi_square(welch_degrees_of_freedom(n_eff)) / std::log(10.0)
                        : 0.0;
  const double log_bias = s.remove_log_bias ? fit_log_bias(n_eff) : 0.0;
  double eps = e1;
  std::vector<int> points;
  for (int pass = 0; pass < 3; ++pass) {
    points = subrange_points(s, eps);
    eps = fit_passes(s, logs, points, eps, all_bias, 1);
  }
  // Flyers: the worst points beyond 0.5 decades, at most a fifth of them.
  std::vector<std::pair<double, int>> deviations;
  const Tmodel model(eps, s.nu);
  for (int j : points)
    deviations.emplace_back(std::fabs(log_deviation(s, logs, j, model) - log_bias), j);
  std::sort(deviations.rbegin(), deviations.rend());
  const auto drop = static_cast<std::size_t>(flyer_share * static_cast<double>(points.size()));
  std::vector<int> kept;
  for (std::size_t i = 0; i < deviations.size(); ++i) {
    if (i < drop && deviations[i].first > flyer_limit) continue;
    kept.push_back(deviations[i].second);
  }
  std::sort(kept.begin(), kept.end());
  eps = fit_passes(s, logs, kept, eps, log_bias, 2);
  e.eps = eps;
  e.k_max = s.k[kept.back()];
  e.method = Teps_fit_method::inertial_subrange;
  finish_metrics(s, logs, kept, e);
}

bool usable_spectrum(const Tshear_spectrum& s) {
  if (s.n < 5 || !(s.nu > 0.0) || !std::isfinite(s.nu) || s.k[0] != 0.0) return false;
  if (!(s.k_aa > 0.0)) return false;
  for (int j = 0; j < s.n; ++j) {
    if (!std::isfinite(s.k[j]) || !std::isfinite(s.phi[j]) || s.phi[j] < 0.0) return false;
    if (j > 0 && (!(s.phi[j] > 0.0) || !(s.k[j] > s.k[j - 1]))) return false;
  }
  return true;
}

}  // namespace

double observed_band_limit(const Tshear_spectrum& s, double eps, double lower, double upper,
                           Tband_limit& why) {
  why = Tband_limit::model;
  const double reach = std::pow(10.0, band_smooth_decades);
  // Only points up to `upper` are averaged: beyond it lie what the other limits exclude (an
  // anti-aliasing filter's cliff above 0.9 f_aa / U).
  int end = 1;
  while (end < s.n && s.k[end] <= upper) ++end;
  if (end < 4 || !(eps > 0.0)) return upper;
  // Running sums over points 1 .. end - 1 of x = log10 k, y = log10 phi, x^2, x y, of
  // log10(phi / model) and of log10 noise.
  const Tmodel model(eps, s.nu);
  enum { sx, sy, sxx, sxy, sratio, snoise, sums };
  thread_local std::vector<double> sum;
  sum.assign(static_cast<std::size_t>(end) * sums, 0.0);
  const bool with_noise = s.noise != nullptr;
  for (int j = 1; j < end; ++j) {
    const double x = std::log10(s.k[j]), y = std::log10(s.phi[j]);
    const double value[sums] = {x,
                                y,
                                x * x,
                                x * y,
                                y - std::log10(model(s.k[j])),
                                with_noise && s.noise[j] > 0.0 ? std::log10(s.noise[j]) : -300.0};
    for (int c = 0; c < sums; ++c)
      sum[j * sums + c] = (j > 1 ? sum[(j - 1) * sums + c] : 0.0) + value[c];
  }
  auto total = [](int c, int a, int b) {  // over points a .. b
    return sum[b * sums + c] - (a > 1 ? sum[(a - 1) * sums + c] : 0.0);
  };
  int low_end = 1;
  while (low_end + 1 < end && s.k[low_end + 1] <= lower) ++low_end;
  const double reference = total(sratio, 1, low_end) / low_end;
  const double stop_noise = std::log10(noise_limit);
  const double stop_ratio = reference - std::log10(noise_limit);
  const double keep_ratio = reference - std::log10(band_margin);
  const double stop_slope = steepest_model_slope - band_slope_margin;
  double last_good = lower;
  int a = 1, b = 1;
  for (int j = low_end + 1; j < end; ++j) {
    while (a < j - 1 && s.k[a] < s.k[j] / reach) ++a;
    while (b + 1 < end && s.k[b + 1] <= s.k[j] * reach) ++b;
    const int from = std::min(a, j - 1), to = std::max(b, std::min(j + 1, end - 1));
    const double n = to - from + 1;
    if (with_noise && total(sy, from, to) <= total(snoise, from, to) + stop_noise * n) {
      why = Tband_limit::noise_floor;
      return last_good;
    }
    const double ratio = total(sratio, from, to) / n;
    const double x = total(sx, from, to), y = total(sy, from, to);
    const double slope =
        (n * total(sxy, from, to) - x * y) / (n * total(sxx, from, to) - x * x);
    if (ratio < stop_ratio && slope < stop_slope) {
      why = Tband_limit::roll_off;
      return last_good;
    }
    if (ratio >= keep_ratio) last_good = s.k[j];
  }
  return upper;
}

double lueck_g2(double x) { return 8.05 * std::cbrt(x) / (1.0 + std::pow(20.6 * x, 3.715)); }

double variance_fraction(double x) {
  const double x43 = std::pow(x, 4.0 / 3.0);
  return std::tanh(48.0 * x43) - 2.9 * x43 * std::exp(-22.3 * x43);
}

double kolmogorov_wavenumber(double eps, double nu) { return std::pow(eps / (nu * nu * nu), 0.25); }

double universal_shear(double k, double eps, double nu) {
  return std::pow(eps, 0.75) * std::pow(nu, -0.25) * lueck_g2(k / kolmogorov_wavenumber(eps, nu));
}

double shear_integral(const double* k, const double* phi, int n, double k_upper) {
  double sum = 0.0;
  for (int j = 1; j < n && k[j - 1] < k_upper; ++j) {
    const double dk = k[j] - k[j - 1];
    if (k[j] <= k_upper) {
      sum += 0.5 * (phi[j] + phi[j - 1]) * dk;
    } else {
      const double part = k_upper - k[j - 1];
      const double phi_upper = phi[j - 1] + (phi[j] - phi[j - 1]) * part / dk;
      sum += 0.5 * (phi[j - 1] + phi_upper) * part;
    }
  }
  return sum;
}

double fit_log_bias(int n_eff) {
  thread_local std::vector<double> known;  // by n_eff, NaN until computed
  if (n_eff < 1) return 0.0;
  if (known.size() <= static_cast<std::size_t>(n_eff)) known.resize(n_eff + 1, NAN);
  double& c = known[static_cast<std::size_t>(n_eff)];
  if (!std::isnan(c)) return c;
  // y = log10(X / nu) of a chi-square X with nu degrees of freedom: X / nu is gamma distributed
  // with shape a = nu / 2 and scale 1 / a.
  const double a = welch_degrees_of_freedom(n_eff) / 2.0;
  const double norm = a * std::log(a) - std::lgamma(a);
  auto density = [&](double y) {
    const double x = std::pow(10.0, y);
    return std::exp(norm + a * std::log(x) - a * x);  // times ln 10, which cancels
  };
  // Fixed point c = E[y | |y - c| <= flyer_limit] from the untrimmed mean, trapezoids over the
  // kept band.
  constexpr int steps = 200;
  c = mean_log_chi_square(2.0 * a) / std::log(10.0);
  for (int pass = 0; pass < 30; ++pass) {
    double weight = 0.0, moment = 0.0;
    for (int i = 0; i <= steps; ++i) {
      const double y = c - flyer_limit + 2.0 * flyer_limit * i / steps;
      const double f = density(y) * (i == 0 || i == steps ? 0.5 : 1.0);
      weight += f;
      moment += f * y;
    }
    const double next = moment / weight;
    const bool done = std::fabs(next - c) < 1e-6;
    c = next;
    if (done) break;
  }
  return c;
}

double spectrum_ln_sd(int n_eff) {
  return std::sqrt(1.25 * std::pow(static_cast<double>(n_eff), -7.0 / 9.0));
}

double figure_of_merit(double mad_log10, int n_eff, int n_s) {
  if (n_eff < 1 || n_s < 1) return infinity();
  const double sigma_ln = spectrum_ln_sd(n_eff);
  const double t_m = 0.8 + std::sqrt(1.56 / n_s);
  return mad_log10 * std::log(10.0) / (t_m * sigma_ln);
}

Tdiss_estimate estimate_dissipation(const Tshear_spectrum& s) {
  Tdiss_estimate e;
  if (!usable_spectrum(s) || s.n_f - s.n_removed < 1) return e;
  const double e10 = isotropy * s.nu * shear_integral(s.k, s.phi, s.n, first_guess_k);
  const double e1 = e10 * std::sqrt(1.0 + first_guess_a * e10);
  if (!(e1 > 0.0) || !std::isfinite(e1)) return e;
  thread_local std::vector<double> log_k, log_phi;
  log_k.resize(static_cast<std::size_t>(s.n));
  log_phi.resize(static_cast<std::size_t>(s.n));
  Tlogs logs{s, log_k, log_phi};
  if (e1 >= fit_isr_limit) estimate_by_fit(s, logs, e1, e);
  // The first guess from the lowest 10 cpm is rough: when the fit puts the rate below the limit
  // after all, the variance is resolvable and the variance method gives the estimate.
  if (e1 < fit_isr_limit || e.eps < fit_isr_limit) estimate_by_variance(s, logs, e1, e);
  if (!(e.eps > 0.0) || !std::isfinite(e.eps) || !std::isfinite(e.mad)) return Tdiss_estimate{};
  e.flags = 0;
  if (s.noise != nullptr) {
    e.eps_noise = isotropy * s.nu * shear_integral(s.k, s.noise, s.n, e.k_max);
    if (e.eps < noise_limit * e.eps_noise) e.flags |= flag_noise;
  }
  if (!(e.fm <= fm_limit)) e.flags |= flag_high_fm;
  if (e.method == Teps_fit_method::variance && e.var_resolved < resolved_limit) {
    e.flags |= flag_unresolved;
  }
  return e;
}

void flag_inconsistent_probes(Tdiss_estimate* e, int probes) {
  auto compared = [&](int p) {
    return e[p].flags != flag_no_estimate && (e[p].flags & (flag_high_fm | flag_unresolved)) == 0;
  };
  double eps_min = infinity();
  double spread = 0.0;
  int count = 0;
  for (int p = 0; p < probes; ++p) {
    if (!compared(p)) continue;
    eps_min = std::min(eps_min, e[p].eps);
    spread += e[p].ln_sd;
    ++count;
  }
  if (count < 2) return;
  const double limit = diss_ratio_limit * spread / count;
  for (int p = 0; p < probes; ++p) {
    if (compared(p) && std::log(e[p].eps / eps_min) > limit) e[p].flags |= flag_inconsistent;
  }
}

double combined_rate(const Tdiss_estimate* e, int probes) {
  double sum = 0.0;
  int count = 0;
  for (int p = 0; p < probes; ++p) {
    if (e[p].flags != 0) continue;
    sum += e[p].eps;
    ++count;
  }
  return count > 0 ? sum / count : 0.0;
}
