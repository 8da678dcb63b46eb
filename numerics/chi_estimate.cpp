// chi from one temperature-gradient spectrum: band, integral with the model's correction, the
// maximum-likelihood fit, and the in-situ time constant.
#include "numerics/chi_estimate.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "dataset/opd_data.h"
#include "numerics/value_guard.h"

namespace {

// Correlation of the squared magnitudes of a Hann-windowed transform at bins one and two apart:
// |sum w^2 exp(-2 pi i j m / n)|^2 / (sum w^2)^2 = (2/3)^2 and (1/6)^2 (Percival & Walden 1993,
// ch. 6); the spectral values of a Welch average are correlated alike.
constexpr double hann_rho1 = 4.0 / 9.0;
constexpr double hann_rho2 = 1.0 / 36.0;
// The variance of a sum of many such bins over that of as many independent ones.
constexpr double hann_sum_factor = 1.0 + 2.0 * hann_rho1 + 2.0 * hann_rho2;
// Range of the maximum-likelihood search for k_B: the Batchelor wavenumbers of these rates.
constexpr double eps_search_low = 1e-12, eps_search_high = 1e-1;
constexpr int kb_grid = 48;
constexpr int tau_grid = 40;
constexpr int golden_passes = 48;
// Step [in ln chi] and most steps of the scan for the maximum-likelihood chi.
constexpr double chi_scan_step = 0.5;
constexpr int chi_scan_most = 80;
const double golden = (std::sqrt(5.0) - 1.0) / 2.0;

bool finite_nonnegative(double v) { return v >= 0.0 && std::isfinite(v); }
bool positive(double v) { return v > 0.0 && std::isfinite(v); }

// Trigamma function psi'(x), x > 0, by the recurrence up to x >= 10 and the asymptotic series
// (Abramowitz & Stegun 6.4.12).
double trigamma(double x) {
  double sum = 0.0;
  for (; x < 10.0; x += 1.0) sum += 1.0 / (x * x);
  const double r = 1.0 / (x * x);
  return sum + 1.0 / x + r / 2.0 +
         r / x * (1.0 / 6.0 - r * (1.0 / 30.0 - r * (1.0 / 42.0 - r / 30.0)));
}

bool usable_spectrum(const Tchi_spectrum& s) {
  const std::size_t n = s.k.size();
  if (n < static_cast<std::size_t>(chi_first_point) + 2 || s.spectrum.size() != n ||
      s.noise.size() != n || s.response.size() != n)
    return false;
  if (!positive(s.dof) || !positive(s.kappa) || !positive(s.nu) || !std::isfinite(s.k_limit))
    return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (!finite_nonnegative(s.k[i]) || (i > 0 && !(s.k[i] > s.k[i - 1])) ||
        !finite_nonnegative(s.spectrum[i]) || !finite_nonnegative(s.noise[i]) ||
        !finite_nonnegative(s.response[i]))
      return false;
  }
  return true;
}

// The band [first, end) of spectral points and each point's width.
struct Tband {
  int first = chi_first_point;
  int end = chi_first_point;
  std::vector<double> width;  // cpm, by point index
  int points() const { return end - first; }
};

// Mean of v over i and its neighbours inside 0..n-1.
double local_mean(std::span<const double> v, int i) {
  const int n = static_cast<int>(v.size());
  const int lo = std::max(i - 1, 0), hi = std::min(i + 1, n - 1);
  double sum = 0.0;
  for (int j = lo; j <= hi; ++j) sum += v[static_cast<std::size_t>(j)];
  return sum / (hi - lo + 1);
}

// The band up to k_limit, and with `above_noise` only as far as the spectrum stands clear of the
// noise.
Tband find_band(const Tchi_spectrum& s, bool above_noise) {
  Tband band;
  const int n = static_cast<int>(s.k.size());
  int end = chi_first_point;
  while (end < n) {
    const double k = s.k[static_cast<std::size_t>(end)];
    if (s.k_limit > 0.0 && k > s.k_limit) break;
    if (above_noise &&
        local_mean(s.spectrum, end) <= chi_noise_factor * local_mean(s.noise, end))
      break;
    ++end;
  }
  band.end = end;
  band.width.assign(static_cast<std::size_t>(n), 0.0);
  for (int i = 0; i < n; ++i) {
    const double lo = s.k[static_cast<std::size_t>(std::max(i - 1, 0))];
    const double hi = s.k[static_cast<std::size_t>(std::min(i + 1, n - 1))];
    band.width[static_cast<std::size_t>(i)] = (hi - lo) / (i == 0 || i == n - 1 ? 1.0 : 2.0);
  }
  return band;
}

// Unit-chi model times the response at the band's points (a[i - first]).
void unit_model(const Tchi_spectrum& s, const Tband& band, double k_B, std::vector<double>& a) {
  a.resize(static_cast<std::size_t>(band.points()));
  for (int i = band.first; i < band.end; ++i) {
    const std::size_t j = static_cast<std::size_t>(i);
    a[j - band.first] =
        temperature_gradient_spectrum(s.k[j], k_B, 1.0, s.kappa, s.model) * s.response[j];
  }
}

double band_integral(std::span<const double> v, const Tband& band) {
  double sum = 0.0;
  for (int i = band.first; i < band.end; ++i)
    sum += v[static_cast<std::size_t>(i)] * band.width[static_cast<std::size_t>(i)];
  return sum;
}

double model_integral(const std::vector<double>& a, const Tband& band) {
  double sum = 0.0;
  for (int i = band.first; i < band.end; ++i)
    sum += a[static_cast<std::size_t>(i - band.first)] * band.width[static_cast<std::size_t>(i)];
  return sum;
}

// Band, signal-to-noise ratio, fit quality and flags common to both methods, for the model
// chi a + noise; false when the model is not usable there.
// The signal-to-noise ratio and few_points are those of the clear band.
bool finish_estimate(const Tchi_spectrum& s, const Tband& band, const Tband& clear,
                     const std::vector<double>& a, Tchi_estimate& e) {
  const int m = band.points();
  e.n_points = m;
  e.k_min = s.k[static_cast<std::size_t>(band.first)];
  e.k_max = s.k[static_cast<std::size_t>(band.end - 1)];
  const double noise = band_integral(s.noise, clear);
  e.snr = noise > 0.0 ? finite_or_missing(band_integral(s.spectrum, clear) / noise) : missing_value;
  double sum = 0.0;
  int used = 0;
  for (int i = band.first; i < band.end; ++i) {
    const std::size_t j = static_cast<std::size_t>(i);
    const double model = e.chi * a[j - band.first] + s.noise[j];
    if (s.spectrum[j] > 0.0 && model > 0.0) {
      sum += std::fabs(std::log10(s.spectrum[j] / model));
      ++used;
    }
  }
  e.mad = used > 0 ? sum / used : 0.0;
  if (!std::isfinite(e.mad) || !std::isfinite(e.chi) || !std::isfinite(e.ln_sd)) return false;
  // Figure of merit as the shear estimate's (Lueck 2022b), with the spread of ln of a
  // chi-square value of dof degrees of freedom, sqrt(trigamma(dof / 2)).
  const double t_m = 0.8 + std::sqrt(1.56 / std::max(used, 1));
  const double fm = e.mad * std::log(10.0) / (t_m * std::sqrt(trigamma(s.dof / 2.0)));
  e.flags = 0;
  if (!(fm <= chi_fm_limit)) e.flags = e.flags | Tchi_flag::poor_fit;
  if (clear.points() < chi_min_points) e.flags = e.flags | Tchi_flag::few_points;
  if (e.snr != missing_value && e.snr < chi_snr_limit) e.flags = e.flags | Tchi_flag::low_snr;
  return true;
}

// Variance of the band integral of a Welch spectrum whose expectation is `expected` (a[i] per
// band point): 2 / dof per bin, neighbouring Hann bins correlated.
double integral_variance(const Tchi_spectrum& s, const Tband& band, const std::vector<double>& m) {
  double var = 0.0;
  const int n = band.points();
  for (int i = 0; i < n; ++i) {
    const double xi = m[static_cast<std::size_t>(i)] *
                      band.width[static_cast<std::size_t>(band.first + i)];
    for (int d = -2; d <= 2; ++d) {
      const int j = i + d;
      if (j < 0 || j >= n) continue;
      const double rho = d == 0 ? 1.0 : (std::abs(d) == 1 ? hann_rho1 : hann_rho2);
      var += rho * xi * m[static_cast<std::size_t>(j)] *
             band.width[static_cast<std::size_t>(band.first + j)];
    }
  }
  return 2.0 / s.dof * var;
}

// Golden-section search of f over [lo, hi] (unimodal there); returns the abscissa.
template <typename F>
double golden_minimum(F f, double lo, double hi) {
  double x1 = hi - golden * (hi - lo), x2 = lo + golden * (hi - lo);
  double f1 = f(x1), f2 = f(x2);
  for (int pass = 0; pass < golden_passes; ++pass) {
    if (f1 <= f2) {
      hi = x2;
      x2 = x1;
      f2 = f1;
      x1 = hi - golden * (hi - lo);
      f1 = f(x1);
    } else {
      lo = x1;
      x1 = x2;
      f1 = f2;
      x2 = lo + golden * (hi - lo);
      f2 = f(x2);
    }
  }
  return f1 <= f2 ? x1 : x2;
}

// The maximum-likelihood chi for unit-model values a over the band, observed o and noise N:
// minimises sum (o / M + ln M), M = chi a + N. The sum can have several local minima where the
// model fits badly, so ln chi is scanned in steps of chi_scan_step between the single bins'
// optima (o - N) / a, the least and the greatest, and the best step refined by safeguarded Newton
// steps. Returns the negative log-likelihood (without the dof / 2 factor) and sets chi (0 when no
// bin stands above its noise).
struct Tband_view {
  const Tchi_spectrum* s;
  const Tband* band;
};

double profile_chi(const Tband_view& v, const std::vector<double>& a, double& chi) {
  const Tchi_spectrum& s = *v.s;
  const Tband& band = *v.band;
  const int n = band.points();
  auto at = [&](int i) { return static_cast<std::size_t>(band.first + i); };
  auto likelihood = [&](double x) {
    const double c = std::exp(x);
    double L = 0.0;
    for (int i = 0; i < n; ++i) {
      const double M = c * a[static_cast<std::size_t>(i)] + s.noise[at(i)];
      if (M > 0.0) L += s.spectrum[at(i)] / M + std::log(M);
    }
    return L;
  };
  auto slope = [&](double x, double& curvature) {
    const double c = std::exp(x);
    double g = 0.0, h = 0.0;
    for (int i = 0; i < n; ++i) {
      const double ca = c * a[static_cast<std::size_t>(i)];
      const double M = ca + s.noise[at(i)];
      if (!(M > 0.0)) continue;
      const double r = ca / M, o = s.spectrum[at(i)] / M;
      g += r * (1.0 - o);
      h += r * (1.0 - r) * (1.0 - o) + r * r * o;
    }
    curvature = h;
    return g;
  };
  double least = 0.0, greatest = 0.0;
  for (int i = 0; i < n; ++i) {
    const double ai = a[static_cast<std::size_t>(i)];
    const double excess = s.spectrum[at(i)] - s.noise[at(i)];
    if (!(ai > 0.0) || !(excess > 0.0)) continue;
    const double c = excess / ai;
    if (!std::isfinite(c)) continue;
    if (greatest == 0.0 || c < least) least = c;
    greatest = std::max(greatest, c);
  }
  if (!(greatest > 0.0)) {
    chi = 0.0;
    double L = 0.0;
    for (int i = 0; i < n; ++i)
      if (s.noise[at(i)] > 0.0) L += s.spectrum[at(i)] / s.noise[at(i)] + std::log(s.noise[at(i)]);
    return L;
  }
  const double x_lo = std::log(least), x_hi = std::log(greatest);
  const int steps = std::clamp(static_cast<int>(std::ceil((x_hi - x_lo) / chi_scan_step)), 1,
                               chi_scan_most);
  const double step = (x_hi - x_lo) / steps;
  int best = 0;
  double best_L = 0.0;
  for (int i = 0; i <= steps; ++i) {
    const double L = likelihood(x_lo + step * i);
    if (i == 0 || L < best_L) {
      best = i;
      best_L = L;
    }
  }
  double lo = x_lo + step * std::max(best - 1, 0), hi = x_lo + step * std::min(best + 1, steps);
  double h = 0.0;
  double x = x_lo + step * best;
  if (slope(lo, h) < 0.0 && slope(hi, h) > 0.0) {
    for (int pass = 0; pass < 100 && hi - lo > 1e-10; ++pass) {
      const double g = slope(x, h);
      if (g == 0.0) break;
      if (g < 0.0) lo = x; else hi = x;
      const double newton = h > 0.0 ? x - g / h : lo - 1.0;
      x = (newton > lo && newton < hi) ? newton : 0.5 * (lo + hi);
    }
  } else {
    x = golden_minimum(likelihood, lo, hi);
  }
  chi = std::exp(x);
  return likelihood(x);
}

// Minimum of f over a grid of `count` points spanning [lo, hi], refined by golden section between
// the grid neighbours of the best point; `at_end` tells whether the best grid point was an end.
template <typename F>
double grid_then_golden(F f, double lo, double hi, int count, bool& at_end) {
  int best = 0;
  double best_value = 0.0;
  for (int i = 0; i < count; ++i) {
    const double value = f(lo + (hi - lo) * i / (count - 1));
    if (i == 0 || value < best_value) {
      best = i;
      best_value = value;
    }
  }
  at_end = best == 0 || best == count - 1;
  const double step = (hi - lo) / (count - 1);
  const double x = lo + step * best;
  return golden_minimum(f, std::max(lo, x - step), std::min(hi, x + step));
}

}  // namespace

Tchi_estimate chi_from_epsilon(const Tchi_spectrum& s, double eps, double eps_ln_sd) {
  if (!usable_spectrum(s)) return no_chi_estimate();
  const double k_B = batchelor_wavenumber(eps, s.nu, s.kappa);
  if (k_B == missing_value) return no_chi_estimate();
  const Tband band = find_band(s, true);
  if (band.points() < 2) return no_chi_estimate();
  std::vector<double> a;
  unit_model(s, band, k_B, a);
  const double signal = band_integral(s.spectrum, band) - band_integral(s.noise, band);
  const double unit = model_integral(a, band);
  if (!(signal > 0.0) || !(unit > 0.0)) return no_chi_estimate();
  Tchi_estimate e;
  e.k_B = k_B;
  e.chi = signal / unit;
  // The variance of the integral from the model's expectation chi a + N.
  std::vector<double> expected(a.size());
  for (std::size_t i = 0; i < a.size(); ++i)
    expected[i] = e.chi * a[i] + s.noise[i + static_cast<std::size_t>(band.first)];
  double var = integral_variance(s, band, expected) / (signal * signal);
  // eps's uncertainty through k_B ~ eps^(1/4) on F: d ln chi / d ln eps = -(d ln F / d ln k_B) / 4.
  if (positive(eps_ln_sd)) {
    constexpr double h = 0.01;
    std::vector<double> up, down;
    unit_model(s, band, k_B * std::exp(h), up);
    unit_model(s, band, k_B * std::exp(-h), down);
    const double dlnF =
        (std::log(model_integral(up, band)) - std::log(model_integral(down, band))) / (2.0 * h);
    if (std::isfinite(dlnF)) var += std::pow(dlnF / 4.0 * eps_ln_sd, 2);
  }
  e.ln_sd = std::sqrt(var);
  if (!finish_estimate(s, band, band, a, e)) return no_chi_estimate();
  if (6.0 * s.kappa * unit * chi_correction_limit < 1.0)
    e.flags = e.flags | Tchi_flag::large_correction;
  return e;
}

Tchi_estimate chi_max_likelihood(const Tchi_spectrum& s) {
  if (!usable_spectrum(s)) return no_chi_estimate();
  // The fit runs up to k_limit, the noise being in the model; a band chosen by where the spectrum
  // meets the noise would favour bins that scatter high at its end and bias k_B. The clear band
  // tells whether the roll-off was seen.
  const Tband clear = find_band(s, true);
  if (clear.points() < 2) return no_chi_estimate();
  const Tband band = find_band(s, false);
  if (!(band_integral(s.spectrum, clear) > band_integral(s.noise, clear))) return no_chi_estimate();
  const double kb_lo = batchelor_wavenumber(eps_search_low, s.nu, s.kappa);
  const double kb_hi = batchelor_wavenumber(eps_search_high, s.nu, s.kappa);
  if (kb_lo == missing_value || kb_hi == missing_value) return no_chi_estimate();
  const Tband_view view{&s, &band};
  std::vector<double> a;
  auto profiled = [&](double ln_kb) {
    unit_model(s, band, std::exp(ln_kb), a);
    double chi = 0.0;
    return profile_chi(view, a, chi);
  };
  bool at_end = false;
  const double ln_kb =
      grid_then_golden(profiled, std::log(kb_lo), std::log(kb_hi), kb_grid, at_end);
  Tchi_estimate e;
  e.k_B = std::exp(ln_kb);
  unit_model(s, band, e.k_B, a);
  profile_chi(view, a, e.chi);
  if (!(e.chi > 0.0)) return no_chi_estimate();
  e.eps_T = thermal_dissipation_from_kb(e.k_B, s.nu, s.kappa);
  // Fisher information of (ln chi, ln k_B): (dof / 2) sum d ln M / d theta_a d ln M / d theta_b,
  // the bins' correlation taken in by the Hann factor.
  constexpr double h = 1e-4;
  std::vector<double> up, down;
  unit_model(s, band, e.k_B * std::exp(h), up);
  unit_model(s, band, e.k_B * std::exp(-h), down);
  double icc = 0.0, ick = 0.0, ikk = 0.0;
  for (int i = 0; i < band.points(); ++i) {
    const std::size_t j = static_cast<std::size_t>(i);
    const double M = e.chi * a[j] + s.noise[j + static_cast<std::size_t>(band.first)];
    if (!(M > 0.0)) continue;
    const double dc = e.chi * a[j] / M;
    const double dk = e.chi * (up[j] - down[j]) / (2.0 * h) / M;
    icc += dc * dc;
    ick += dc * dk;
    ikk += dk * dk;
  }
  const double det = icc * ikk - ick * ick;
  const double var = det > 1e-12 * icc * ikk ? ikk / det : (icc > 0.0 ? 1.0 / icc : 0.0);
  e.ln_sd = std::sqrt(hann_sum_factor * var / (s.dof / 2.0));
  if (!(e.ln_sd > 0.0) || e.eps_T == missing_value || !finish_estimate(s, band, clear, a, e))
    return no_chi_estimate();
  const double k_clear = s.k[static_cast<std::size_t>(clear.end - 1)];
  if (at_end || k_clear < 0.5 * e.k_B) e.flags = e.flags | Tchi_flag::unresolved;
  return e;
}

bool fit_time_constant(std::span<const Ttau_window> windows, double exponent, int poles,
                       int min_windows, double& tau0) {
  if ((poles != 1 && poles != 2) || !std::isfinite(exponent)) return false;
  struct Tqualified {
    const Ttau_window* w;
    Tband band;
    std::vector<double> model;  // unit-chi model times the response without the thermistor
    double speed;
  };
  std::vector<Tqualified> use;
  for (const Ttau_window& w : windows) {
    const Tchi_spectrum& s = w.spectrum;
    const double speed = std::fabs(w.speed);
    if (!usable_spectrum(s) || !positive(speed)) continue;
    const double k_B = batchelor_wavenumber(w.eps, s.nu, s.kappa);
    if (k_B == missing_value) continue;
    const Tband clear = find_band(s, true);
    if (clear.points() < chi_min_points) continue;
    const double noise = band_integral(s.noise, clear);
    if (!(band_integral(s.spectrum, clear) >= tau_fit_snr * noise)) continue;
    const double slowest = thermistor_time_constant(tau_fit_max, exponent, speed);
    if (slowest == missing_value ||
        s.k[static_cast<std::size_t>(clear.end - 1)] * speed <
            1.0 / (2.0 * std::numbers::pi * slowest))
      continue;
    // The likelihood over the whole band up to k_limit, as the maximum-likelihood fit's.
    Tqualified q{&w, find_band(s, false), {}, speed};
    unit_model(s, q.band, k_B, q.model);
    use.push_back(std::move(q));
  }
  if (static_cast<int>(use.size()) < std::max(min_windows, 1)) return false;
  std::vector<double> a;
  auto cost = [&](double ln_tau0) {
    double total = 0.0;
    for (const Tqualified& q : use) {
      const Tchi_spectrum& s = q.w->spectrum;
      const double tau = thermistor_time_constant(std::exp(ln_tau0), exponent, q.speed);
      a.resize(q.model.size());
      for (std::size_t i = 0; i < a.size(); ++i) {
        const double k = s.k[i + static_cast<std::size_t>(q.band.first)];
        a[i] = q.model[i] * thermistor_power_response(k * q.speed, tau, poles);
      }
      double chi = 0.0;
      total += s.dof / 2.0 * profile_chi(Tband_view{&s, &q.band}, a, chi);
    }
    return total;
  };
  bool at_end = false;
  const double ln_tau =
      grid_then_golden(cost, std::log(tau_fit_min), std::log(tau_fit_max), tau_grid, at_end);
  if (!std::isfinite(ln_tau)) return false;
  tau0 = std::exp(ln_tau);
  return true;
}
