// Dissipation rate from one shear wavenumber spectrum, with its quality metrics and flags.
//
//   Tshear_spectrum s{k, phi, n, nu, k_aa, n_f, n_removed};
//   Tdiss_estimate e = estimate_dissipation(s);
//   e.ln_sd = estimate_ln_sd(e, nu, window_m, n_eff);   // numerics/estimate_uncertainty.h
//   flag_inconsistent_probes(estimates, probes);         // across one window's probes
//   double eps = combined_rate(estimates, probes);
//
// The method: isotropic variance eps = 7.5 nu <(du/dx)^2> from the spectrum integrated up to
// a wavenumber limit and corrected for the unresolved variance with the universal spectrum
// (Lueck 2022a, b), or a fit to the inertial subrange for rates too high to resolve; the
// choice, the limits and the quality flags follow Lueck et al. (2024), Front. Mar. Sci.
// 11:1334327, section 3.4. Wavenumbers are cyclic [cpm]; spectra are per cpm.
#pragma once

#include <cmath>

#include <cstdint>

// Lueck's (2022b) fit of Nasmyth's universal shear spectrum in the non-dimensional wavenumber
// x = k / k_s: 8.05 x^(1/3) / (1 + (20.6 x)^3.715).
double lueck_g2(double x);
// Fraction of the shear variance below x = k / k_s (Lueck 2022a):
// tanh(48 x^(4/3)) - 2.9 x^(4/3) exp(-22.3 x^(4/3)).
double variance_fraction(double x);
// Kolmogorov wavenumber k_s = (eps / nu^3)^(1/4) [used in cpm] for eps [W/kg], nu [m^2/s].
double kolmogorov_wavenumber(double eps, double nu);
// Universal shear spectrum [s^-2 per cpm] at k [cpm]: eps^(3/4) nu^(-1/4) G2(k / k_s).
double universal_shear(double k, double eps, double nu);
// Trapezoid integral of phi over k[0..n-1] (increasing) from k[0] up to k_upper, the last
// interval interpolated linearly; k_upper beyond k[n-1] integrates everything.
double shear_integral(const double* k, const double* phi, int n, double k_upper);
// Expected standard deviation of ln of a Welch spectral value averaged over n_eff segments
// (Lueck 2022b): sqrt(1.25 N_eff^(-7/9)).
double spectrum_ln_sd(int n_eff);
// Mean log10 of the spectral values the inertial-subrange fit keeps, relative to their
// expectation, for a Welch average over n_eff segments (welch_degrees_of_freedom): a value
// scatters as chi-square over its degrees of freedom nu, whose log10 has a negative mean
// (mean_log_chi_square / ln 10, -0.09 decades for 3 segments), and the fit drops flyers beyond
// 0.5 decades of it, which trims mostly the long low tail. The fixed point
// c = E[log10(X / nu) | |log10(X / nu) - c| <= 0.5]; 0 for n_eff < 1.
double fit_log_bias(int n_eff);
// Figure of merit (Lueck 2022b): MAD in natural logs over T_M sigma_ln, with
// sigma_ln = sqrt(1.25 N_eff^(-7/9)) and T_M = 0.8 + sqrt(1.56 / N_s); mad_log10 in decades.
double figure_of_merit(double mad_log10, int n_eff, int n_s);

enum class Teps_fit_method { variance = 0, inertial_subrange = 1 };

// Flag bits of one estimate (0: good).
inline constexpr std::uint8_t flag_high_fm = 1;        // FM above fm_limit
inline constexpr std::uint8_t flag_spikes = 2;         // > 5 % of the samples were despiked
inline constexpr std::uint8_t flag_inconsistent = 4;   // well above the window's smallest probe
inline constexpr std::uint8_t flag_despike_passes = 8;  // spikes left after the last despike pass
inline constexpr std::uint8_t flag_unresolved = 16;    // variance method resolving < 50 %
inline constexpr std::uint8_t flag_noise = 32;          // below noise_limit times eps_noise
inline constexpr std::uint8_t flag_not_cleaned = 64;   // vibration removal asked for, not possible
inline constexpr std::uint8_t flag_no_estimate = 255;  // no estimate at all
// Limits of the flags (Lueck et al. 2024, section 3.4 and table 3).
inline constexpr double fm_limit = 1.15;
inline constexpr double spike_fraction_limit = 0.05;
inline constexpr double resolved_limit = 0.5;
// Flag 4: ln(eps / the window's smallest eps) above this factor times the mean expected
// standard deviation of ln eps of the probes compared, the 95 % limit of the ratio of two
// independent estimates (Lueck et al. 2024).
inline const double diss_ratio_limit = 1.96 * std::sqrt(2.0);
// Rate [W/kg] above which the first guess takes the inertial-subrange fit (Lueck et al. 2024).
inline constexpr double fit_isr_limit = 1.5e-5;
// Highest upper limit of the variance method's integral [cpm] (Lueck et al. 2024, section 3.4).
inline constexpr double k_max_ceiling = 150.0;
// Flag 32: an estimate below this factor times the noise-equivalent rate of its band.
inline constexpr double noise_limit = 2.0;

// What set the upper limit of the variance method's integral.
enum class Tband_limit {
  model = 0,        // K_95, the spectral minimum, the anti-aliasing range or the ceiling
  noise_floor = 1,  // the observed spectrum came down to the channel's noise
  roll_off = 2,     // the observed spectrum fell below the model faster than the model falls
};

struct Tshear_spectrum {
  const double* k = nullptr;    // cpm, increasing, k[0] = 0
  const double* phi = nullptr;  // s^-2 per cpm
  int n = 0;
  double nu = 0.0;    // kinematic viscosity [m^2/s]
  double k_aa = 0.0;  // highest trustworthy wavenumber (anti-aliasing limit / speed) [cpm]
  int n_f = 0;        // segments averaged
  int n_removed = 0;  // vibration channels removed by coherent-noise cleaning
  // true: the inertial-subrange fit matches the model to the expected log10 of a Welch value of
  // n_f - n_removed segments (its chi-square bias removed); false: to the log10 of the spectrum
  // as it is, as the ATOMIX recommendations do, which reads the rate low (measured 0.09 decades
  // with 3 segments, 0.045 with 7).
  bool remove_log_bias = true;
  // The channel's noise spectrum at k[0..n-1] [s^-2 per cpm] as it lies under phi; nullptr:
  // none known (eps_noise 0, no flag 32).
  const double* noise = nullptr;
  // true: the variance method's upper limit also stops where the observed spectrum comes down
  // to noise_limit times the noise or falls a factor noise_limit below the model (see
  // observed_band_limit).
  bool observed_limit = false;
};

struct Tdiss_estimate {
  double eps = 0.0;           // W/kg; 0 when flags is flag_no_estimate
  double k_max = 0.0;         // upper limit of integration or fit [cpm]
  double mad = 0.0;           // mean |log10(phi / universal)| over the points used
  double fm = 0.0;            // figure of merit
  double var_resolved = 0.0;  // V_f(k_max / k_s)
  Teps_fit_method method = Teps_fit_method::variance;
  int n_s = 0;  // spectral points used
  std::uint8_t flags = flag_no_estimate;
  double ln_sd = 0.0;  // expected standard deviation of ln(eps), set by the caller
  // Noise-equivalent rate of the band used [W/kg]: 7.5 nu times the noise spectrum integrated
  // from 0 to k_max; 0 without a noise spectrum.
  double eps_noise = 0.0;
  Tband_limit limit = Tband_limit::model;
};

// Upper end of the band the observed spectrum supports, for the variance method at the current
// estimate eps [W/kg], searched from `lower` up to `upper` [cpm]: the analyst's rule of ending
// the integral where the spectrum leaves the turbulence, into the noise or below the model
// (Lueck 2022b; Lueck et al. 2024, section 3.4). The log10 spectrum, the log10 noise and the
// log10 ratio of spectrum to the universal spectrum are averaged over +-band_smooth_decades of
// log10 k (at least 3 points). The search stops at the first wavenumber above `lower` where the
// averaged spectrum is within a factor noise_limit of the averaged noise (noise_floor), or the
// averaged ratio lies a factor noise_limit below its mean over k_1 .. `lower` while the
// spectrum's log-log slope there (least squares over the same points) is steeper than the
// universal spectrum ever falls, steepest_model_slope, by band_slope_margin (roll_off: an
// anti-aliasing filter nobody declared). A spectrum of the model's shape at another rate, as
// from a miscalibrated probe, falls no faster than the model: it stays for the figure of merit
// to judge. The limit is the last wavenumber
// before the stop whose averaged ratio lay within a factor band_margin of that mean (at least
// `lower`); `upper` with `why` model when nothing stops the search.
double observed_band_limit(const Tshear_spectrum& s, double eps, double lower, double upper,
                           Tband_limit& why);
inline constexpr double band_smooth_decades = 0.1;
inline constexpr double band_margin = 1.25;
// d ln G2 / d ln x tends to 1/3 - 3.715 for large x and is never steeper (Lueck 2022b).
inline constexpr double steepest_model_slope = 1.0 / 3.0 - 3.715;
inline constexpr double band_slope_margin = 5.0;

// The estimate of one spectrum with flags 1 and 16 (flag 255 when the spectrum is unusable:
// fewer than 5 points, a non-positive or non-finite value, bad nu).
Tdiss_estimate estimate_dissipation(const Tshear_spectrum& s);
// Sets flag 4 on the estimates of one window whose ln(eps / eps_min) exceeds 1.96 sqrt(2)
// times the mean ln_sd of the probes compared (Lueck et al. 2024). Only estimates without flag 1
// or 16 are compared; the smallest of them is never flagged.
void flag_inconsistent_probes(Tdiss_estimate* e, int probes);
// Arithmetic mean of the estimates with flag 0, as the ATOMIX benchmark's EPSI_FINAL; 0 when
// there is none.
double combined_rate(const Tdiss_estimate* e, int probes);
