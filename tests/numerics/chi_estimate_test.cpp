#include "numerics/chi_estimate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <random>
#include <vector>

#include "dataset/opd_data.h"
#include "numerics/welch_spectrum.h"

namespace {

constexpr double fs = 1024.0;
constexpr int fft_len = 512;
constexpr double kappa = 1.4e-7, nu = 1.2e-6;

// A window's spectrum drawn from the model M = chi Phi |H|^2 + N as a Welch average of
// `segments` independent Hann-windowed segments would give it: per segment, complex Gaussian
// transform values of unit variance smoothed by the Hann window's kernel (-1/4, 1/2, -1/4) (so
// neighbouring bins are correlated as in a real spectrum), scaled to M and averaged; dof is
// 2 segments.
struct Tdrawn {
  std::vector<double> k, spectrum, noise, response;
  Tchi_spectrum view(Tchi_model model = Tchi_model::kraichnan) const {
    Tchi_spectrum s;
    s.k = k;
    s.spectrum = spectrum;
    s.noise = noise;
    s.response = response;
    s.dof = 2.0 * segments;
    s.k_limit = 0.9 * 98.0 / speed;
    s.kappa = kappa;
    s.nu = nu;
    s.model = model;
    return s;
  }
  int segments = 0;
  double speed = 0.0;
};

struct Tcast {
  double chi, eps, speed, tau0, noise_rms = 0.2e-3, count_step = 0.5e-3;
  int poles = 2;
  int segments = 6;
  Tchi_model model = Tchi_model::kraichnan;
};

// The thermistor's response at the window's wavenumbers (with `with_thermistor` false: 1).
std::vector<double> response_of(const Tcast& c, const std::vector<double>& k, double tau0) {
  std::vector<double> h(k.size());
  const double tau = thermistor_time_constant(tau0, -0.32, c.speed);
  for (std::size_t j = 0; j < k.size(); ++j)
    h[j] = thermistor_power_response(k[j] * c.speed, tau, c.poles);
  return h;
}

Tdrawn draw(const Tcast& c, std::mt19937_64& rng) {
  Tdrawn d;
  d.segments = c.segments;
  d.speed = c.speed;
  const int n = fft_len / 2 + 1;
  d.k.resize(n);
  for (int j = 0; j < n; ++j) d.k[j] = j * fs / fft_len / c.speed;
  d.response = response_of(c, d.k, c.tau0);
  const double k_B = batchelor_wavenumber(c.eps, nu, kappa);
  std::vector<double> expected(n);
  d.noise.resize(n);
  for (int j = 0; j < n; ++j) {
    d.noise[j] = temperature_gradient_noise(d.k[j], c.speed, fs, c.noise_rms, c.count_step);
    expected[j] =
        temperature_gradient_spectrum(d.k[j], k_B, c.chi, kappa, c.model) * d.response[j] +
        d.noise[j];
  }
  std::normal_distribution<double> normal(0.0, std::sqrt(0.5));
  d.spectrum.assign(n, 0.0);
  std::vector<std::complex<double>> z(n + 2);
  for (int seg = 0; seg < c.segments; ++seg) {
    for (auto& v : z) v = {normal(rng), normal(rng)};
    for (int j = 0; j < n; ++j) {
      const std::complex<double> x = -0.25 * z[j] + 0.5 * z[j + 1] - 0.25 * z[j + 2];
      d.spectrum[j] += expected[j] * std::norm(x) / (3.0 / 8.0) / c.segments;
    }
  }
  return d;
}

struct Tspread {
  double mean = 0, sd = 0, mean_ln_sd = 0;
  int n = 0;
};

template <typename F>
Tspread ln_ratio_spread(const Tcast& c, int trials, unsigned seed, F estimate) {
  std::mt19937_64 rng(seed);
  double sum = 0, sum2 = 0, sum_sd = 0;
  int n = 0;
  for (int t = 0; t < trials; ++t) {
    const Tdrawn d = draw(c, rng);
    const Tchi_estimate e = estimate(d.view(c.model));
    if (e.flags == chi_no_estimate) continue;
    const double r = std::log(e.chi / c.chi);
    sum += r;
    sum2 += r * r;
    sum_sd += e.ln_sd;
    ++n;
  }
  Tspread s;
  s.n = n;
  s.mean = sum / n;
  s.sd = std::sqrt(std::max(sum2 / n - s.mean * s.mean, 0.0));
  s.mean_ln_sd = sum_sd / n;
  return s;
}

// Resolved spectra: the peak and the roll-off lie inside the band (k_B / 2 below the band's
// end).
const Tcast resolved_cases[] = {
    {1e-8, 3e-9, 0.7, 0.003},
    {1e-7, 1e-8, 0.5, 0.003},
    {3e-9, 1e-9, 0.7, 0.002, 0.2e-3, 0.5e-3, 1},
    {1e-8, 3e-9, 0.7, 0.003, 0.2e-3, 0.5e-3, 2, 6, Tchi_model::batchelor},
};

// Method 2 on spectra drawn from its own model: ln chi and ln k_B unbiased within 3 standard
// errors, and the spread of ln chi as the fit's ln_sd says (within 30 %); hardly any is flagged
// unresolved (the band's end scatters with the spectrum).
TEST(ChiEstimate, MaximumLikelihoodIsUnbiasedOnDrawnSpectra) {
  constexpr int trials = 400;
  unsigned seed = 11;
  for (const Tcast& c : resolved_cases) {
    double sum_kb = 0, sum_kb2 = 0;
    int unresolved = 0;
    const Tspread s = ln_ratio_spread(c, trials, seed++, [&](const Tchi_spectrum& v) {
      const Tchi_estimate e = chi_max_likelihood(v);
      if (e.flags != chi_no_estimate) {
        const double r = std::log(e.k_B / batchelor_wavenumber(c.eps, nu, kappa));
        sum_kb += r;
        sum_kb2 += r * r;
        if (has_flag(e.flags, Tchi_flag::unresolved)) ++unresolved;
        EXPECT_NEAR(e.eps_T, thermal_dissipation_from_kb(e.k_B, nu, kappa), 1e-6 * e.eps_T);
      }
      return e;
    });
    ASSERT_EQ(s.n, trials) << c.chi;
    EXPECT_LT(std::fabs(s.mean), 3.0 * s.sd / std::sqrt(s.n)) << c.chi << " " << c.eps;
    const double mean_kb = sum_kb / s.n;
    const double sd_kb = std::sqrt(sum_kb2 / s.n - mean_kb * mean_kb);
    EXPECT_LT(std::fabs(mean_kb), 3.0 * sd_kb / std::sqrt(s.n)) << c.chi << " " << c.eps;
    EXPECT_NEAR(s.mean_ln_sd / s.sd, 1.0, 0.3) << c.chi << " " << c.eps;
    EXPECT_LT(unresolved, trials / 20) << c.chi << " " << c.eps;
  }
}

// Method 1 on the same spectra, told the true eps: ln chi within 3 standard errors of the truth,
// its ln_sd as its spread (within 30 %), and eps's uncertainty widening it.
TEST(ChiEstimate, FromEpsilonRecoversChi) {
  constexpr int trials = 400;
  unsigned seed = 101;
  for (const Tcast& c : resolved_cases) {
    const Tspread s = ln_ratio_spread(c, trials, seed++, [&](const Tchi_spectrum& v) {
      const Tchi_estimate e = chi_from_epsilon(v, c.eps, 0.0);
      const Tchi_estimate wide = chi_from_epsilon(v, c.eps, 0.5);
      EXPECT_EQ(wide.chi, e.chi);
      EXPECT_GT(wide.ln_sd, e.ln_sd);
      EXPECT_EQ(e.eps_T, 0.0);
      return e;
    });
    ASSERT_EQ(s.n, trials) << c.chi;
    EXPECT_LT(std::fabs(s.mean), 3.0 * s.sd / std::sqrt(s.n)) << c.chi << " " << c.eps;
    EXPECT_NEAR(s.mean_ln_sd / s.sd, 1.0, 0.3) << c.chi << " " << c.eps;
  }
}

TEST(ChiEstimate, BandAndFlags) {
  std::mt19937_64 rng(7);
  // A clean, resolved window: no flags, the band from the fourth point to where the noise takes
  // over, below the anti-aliasing limit.
  const Tcast clean{1e-8, 3e-9, 0.7, 0.003};
  const Tdrawn d = draw(clean, rng);
  const Tchi_estimate e = chi_from_epsilon(d.view(), clean.eps, 0.3);
  EXPECT_EQ(e.flags, 0u);
  EXPECT_EQ(e.k_min, d.k[chi_first_point]);
  EXPECT_LE(e.k_max, 0.9 * 98.0 / 0.7);
  EXPECT_GT(e.snr, 10.0);
  EXPECT_GE(e.n_points, chi_min_points);
  EXPECT_NEAR(e.k_B, batchelor_wavenumber(clean.eps, nu, kappa), 1e-9);
  // Weak signal in strong noise: few points and a low signal-to-noise ratio.
  Tcast weak = clean;
  weak.chi = 1e-11;
  weak.noise_rms = 2e-3;
  const Tdrawn w = draw(weak, rng);
  const Tchi_estimate we = chi_from_epsilon(w.view(), weak.eps, 0.3);
  if (we.flags != chi_no_estimate) {
    EXPECT_TRUE(has_flag(we.flags, Tchi_flag::few_points) ||
                has_flag(we.flags, Tchi_flag::low_snr))
        << we.flags;
  }
  // Strong turbulence behind a slow thermistor: most of the variance is the model's.
  const Tcast slow{1e-7, 1e-6, 0.7, 0.010};
  const Tdrawn sd = draw(slow, rng);
  const Tchi_estimate se = chi_from_epsilon(sd.view(), slow.eps, 0.3);
  EXPECT_TRUE(has_flag(se.flags, Tchi_flag::large_correction)) << se.flags;
  // ... and the maximum-likelihood fit cannot see its roll-off.
  EXPECT_TRUE(has_flag(chi_max_likelihood(sd.view()).flags, Tchi_flag::unresolved));
  // A spectrum shaped unlike the model: the fit is poor.
  Tdrawn bent = d;
  for (std::size_t j = 0; j < bent.k.size(); ++j)
    if (j % 4 < 2) bent.spectrum[j] *= 8.0;
  EXPECT_TRUE(has_flag(chi_from_epsilon(bent.view(), clean.eps, 0.3).flags, Tchi_flag::poor_fit));
}

// No NaN or infinity from any input: an unusable spectrum or eps gives chi = missing_value and
// flags 255, every other field finite.
TEST(ChiEstimate, UnusableInputGivesNoEstimate) {
  std::mt19937_64 rng(3);
  const Tcast c{1e-8, 3e-9, 0.7, 0.003};
  const Tdrawn good = draw(c, rng);
  struct Tcase {
    const char* what;
    Tdrawn d;
    double eps;
  };
  std::vector<Tcase> cases;
  cases.push_back({"empty", Tdrawn{}, c.eps});
  Tdrawn short_noise = good;
  short_noise.noise.pop_back();
  cases.push_back({"sizes differ", short_noise, c.eps});
  Tdrawn zero = good;
  std::fill(zero.spectrum.begin(), zero.spectrum.end(), 0.0);
  cases.push_back({"zero spectrum", zero, c.eps});
  Tdrawn negative = good;
  negative.spectrum[20] = -1.0;
  cases.push_back({"negative value", negative, c.eps});
  Tdrawn nan = good;
  nan.spectrum[20] = std::numeric_limits<double>::quiet_NaN();
  cases.push_back({"NaN value", nan, c.eps});
  Tdrawn inf = good;
  inf.noise[30] = std::numeric_limits<double>::infinity();
  cases.push_back({"infinite noise", inf, c.eps});
  Tdrawn all_noise = good;
  for (double& v : all_noise.noise) v = 1e3;
  cases.push_back({"noise above the spectrum", all_noise, c.eps});
  Tdrawn no_dof = good;
  no_dof.segments = 0;
  cases.push_back({"no degrees of freedom", no_dof, c.eps});
  Tdrawn zero_response = good;
  std::fill(zero_response.response.begin(), zero_response.response.end(), 0.0);
  cases.push_back({"zero response", zero_response, c.eps});
  cases.push_back({"eps 0", good, 0.0});
  cases.push_back({"eps negative", good, -1e-8});
  cases.push_back({"eps missing", good, missing_value});
  cases.push_back({"eps NaN", good, std::numeric_limits<double>::quiet_NaN()});
  for (const Tcase& t : cases) {
    const Tchi_spectrum s = t.d.view();
    std::vector<Tchi_estimate> estimates{chi_from_epsilon(s, t.eps, 0.3)};
    // The fit does not use eps: it is asked about the spectra alone.
    if (t.eps == c.eps) estimates.push_back(chi_max_likelihood(s));
    for (const Tchi_estimate& e : estimates) {
      EXPECT_EQ(e.flags, chi_no_estimate) << t.what;
      EXPECT_EQ(e.chi, missing_value) << t.what;
      for (double v : {e.k_B, e.k_min, e.k_max, e.snr, e.ln_sd, e.eps_T, e.mad})
        EXPECT_TRUE(std::isfinite(v)) << t.what;
    }
  }
  // Bad diffusivity or viscosity.
  Tchi_spectrum s = good.view();
  s.kappa = 0.0;
  EXPECT_EQ(chi_from_epsilon(s, c.eps, 0.3).flags, chi_no_estimate);
  EXPECT_EQ(chi_max_likelihood(s).flags, chi_no_estimate);
  s = good.view();
  s.nu = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(chi_max_likelihood(s).flags, chi_no_estimate);
  double tau0 = 0.123;
  EXPECT_FALSE(fit_time_constant({}, -0.32, 2, 1, tau0));
  EXPECT_EQ(tau0, 0.123);
}

// The time constant of windows drawn with tau0 = 5 ms comes back within 5 %; with too few
// qualifying windows there is no fit.
TEST(ChiEstimate, FitTimeConstantRecoversTau) {
  std::mt19937_64 rng(19);
  struct Twindow_case {
    double chi, eps, speed;
  };
  const Twindow_case cases[] = {{1e-8, 1e-8, 0.5}, {3e-8, 3e-9, 0.7}, {1e-7, 1e-7, 1.0},
                                {1e-8, 1e-9, 0.6}, {5e-8, 3e-8, 0.8}};
  for (const int poles : {1, 2}) {
    std::vector<Tdrawn> drawn;
    std::vector<Tcast> casts;
    for (int repeat = 0; repeat < 6; ++repeat) {
      for (const Twindow_case& w : cases) {
        Tcast c{w.chi, w.eps, w.speed, 0.005};
        c.poles = poles;
        Tdrawn d = draw(c, rng);
        // The fit is handed the response without the thermistor.
        std::fill(d.response.begin(), d.response.end(), 1.0);
        drawn.push_back(std::move(d));
        casts.push_back(c);
      }
    }
    std::vector<Ttau_window> windows;
    for (std::size_t i = 0; i < drawn.size(); ++i)
      windows.push_back({drawn[i].view(), casts[i].eps, casts[i].speed});
    double tau0 = 0.0;
    ASSERT_TRUE(fit_time_constant(windows, -0.32, poles, 10, tau0)) << poles;
    EXPECT_NEAR(tau0 / 0.005, 1.0, 0.05) << poles;
    double unchanged = 0.007;
    EXPECT_FALSE(fit_time_constant(windows, -0.32, poles, 1000, unchanged));
    EXPECT_EQ(unchanged, 0.007);
    EXPECT_FALSE(fit_time_constant(windows, -0.32, 3, 1, unchanged));
  }
}

}  // namespace
