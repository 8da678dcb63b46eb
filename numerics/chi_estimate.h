// The rate of temperature-variance dissipation chi [K^2/s] from one window's temperature-gradient
// wavenumber spectrum, with its band, signal-to-noise ratio, uncertainty and flags.
//
//   Tchi_spectrum s{k, spectrum, noise, response, dof, k_limit, kappa, nu, model};
//   Tchi_estimate a = chi_from_epsilon(s, eps, eps_ln_sd);   // k_B from the shear's epsilon
//   Tchi_estimate b = chi_max_likelihood(s);                 // k_B and chi fitted together
//
// The observed spectrum is compared with M(k) = chi Phi(k; k_B) |H(k)|^2 + N(k): the sensor's
// response H goes into the model, never divided out of the spectrum (Ruddick, Anis & Thompson
// 2000, J. Atmos. Oceanic Technol. 17, 1541-1555). The spectrum is a Welch average of
// Hann-windowed segments; its neighbouring bins are correlated (numerics/welch_spectrum.h), which
// the uncertainties take into account. chi = 6 kappa <(dT/dz)^2> (Osborn & Cox 1972).
#pragma once

#include <span>

#include "dataset/opd_data.h"
#include "numerics/temperature_spectrum.h"

// One window's temperature-gradient wavenumber spectrum, already corrected for the first
// difference's response; response[i] is the sensor's (thermistor x anti-aliasing) power response
// at k[i], which goes into the model, never divided out of the spectrum.
struct Tchi_spectrum {
  std::span<const double> k, spectrum, noise, response;  // cpm, (K/m)^2/cpm, (K/m)^2/cpm, 1
  double dof = 0;         // degrees of freedom of the Welch average
  double k_limit = 0;     // upper band limit from the anti-aliasing filter, 0.9 f_AA / U [cpm]
  double kappa = 1.4e-7;  // thermal diffusivity [m^2/s]
  double nu = 1.0e-6;     // kinematic viscosity [m^2/s]
  Tchi_model model = Tchi_model::kraichnan;
};

enum class Tchi_flag : unsigned {  // bits of chi_flags<p>; 255 = no estimate
  poor_fit = 1,           // figure of merit of log10(observed / model) above fm_limit
  few_points = 2,         // fewer than chi_min_points spectral points in the band
  low_snr = 4,            // band variance below twice the noise's
  unresolved = 8,         // method 2: the band ends below the model's roll-off
  disagree = 16,          // thermistors disagree beyond their statistical range (set by callers)
  slow = 32,              // speed below minspeed (set by callers)
  large_correction = 64,  // method 1: 1 / F above chi_correction_limit
};
inline constexpr unsigned chi_no_estimate = 255;
inline constexpr unsigned operator|(unsigned a, Tchi_flag b) { return a | static_cast<unsigned>(b); }
inline constexpr bool has_flag(unsigned flags, Tchi_flag b) {
  return flags != chi_no_estimate && (flags & static_cast<unsigned>(b)) != 0;
}

// Index of the first spectral point a band may use: the mean (k = 0) and the two lowest
// wavenumbers, where the Hann window leaks the background gradient and the inertial-convective
// range lies below the viscous-convective forms, are skipped.
inline constexpr int chi_first_point = 3;
// The band ends before the first point where the observed spectrum, averaged over it and its two
// neighbours, comes within this factor of the noise (a signal-to-noise ratio of 1).
inline constexpr double chi_noise_factor = 2.0;
// Fewer points than this in the band set few_points (the shear estimate's least number, 5, of
// usable points plus one for the noise subtraction); fewer than 2 give no estimate.
inline constexpr int chi_min_points = 6;
// Band variance over noise variance below this sets low_snr.
inline constexpr double chi_snr_limit = 2.0;
// 1 / F above this sets large_correction: more than 80 % of the variance then comes from the model
// beyond the band (or from undoing the sensor's response), and an error of the assumed response
// or of k_B by a fraction r moves chi by about r (1 / F - 1), i.e. a 10 % error of the
// response's corner moves chi by 40 % or more.
inline constexpr double chi_correction_limit = 5.0;
// The poor_fit limit of the figure of merit, as for the shear estimate (Lueck et al. 2024).
inline constexpr double chi_fm_limit = 1.15;

struct Tchi_estimate {
  double chi = 0;               // K^2/s (missing_value when none)
  double k_B = 0;               // cpm
  double k_min = 0, k_max = 0;  // band used, cpm
  double snr = 0;               // band variance of the observed spectrum over that of the noise
  double ln_sd = 0;             // standard deviation of ln chi
  double eps_T = 0;             // thermal epsilon from k_B (method 2 only), W/kg
  double mad = 0;               // mean absolute deviation of log10(observed/model) over the band
  int n_points = 0;             // spectral points in the band
  unsigned flags = 0;           // Tchi_flag bits (or chi_no_estimate)
};

// A window without an estimate: chi missing, flags chi_no_estimate.
inline Tchi_estimate no_chi_estimate() {
  Tchi_estimate e;
  e.chi = missing_value;
  e.flags = chi_no_estimate;
  return e;
}

// Method 1: k_B from the shear's eps [W/kg] (with its standard deviation of ln, eps_ln_sd);
// chi = 6 kappa integral_band (observed - noise) dk / F, F = 6 kappa integral_band Phi_1 |H|^2 dk
// the share of a unit-chi model times the response that falls in the band. The band runs from
// chi_first_point to the lower of k_limit and where the spectrum meets the noise. ln_sd combines
// the Welch scatter of the band's bins (2 / dof each, Hann neighbours correlated) with eps's
// through k_B on F. chi = missing_value and flags = chi_no_estimate for an unusable spectrum
// (sizes differ, non-finite values, dof <= 0, kappa or nu not positive), an unusable eps, or a
// band of fewer than 2 points or with no variance above the noise.
Tchi_estimate chi_from_epsilon(const Tchi_spectrum& s, double eps, double eps_ln_sd);
// Method 2 (Ruddick et al. 2000): minimises sum_band (dof / 2) (observed / M + ln M) over k_B and
// chi; chi is found for each k_B by Newton's method on ln chi within a bracket, k_B by a scan over
// the Batchelor wavenumbers of eps 1e-12 .. 1e-1 W/kg followed by a golden-section search.
// eps_T from k_B; ln_sd from the fit's Fisher information. Flags unresolved when the band ends
// below k_B / 2 (where the Kraichnan form has fallen to half its peak) or k_B lies at the end of
// its range. Same band and no-estimate cases as method 1.
Tchi_estimate chi_max_likelihood(const Tchi_spectrum& s);

// In-situ time constant (Goto, Yasuda & Nagasawa 2016, J. Atmos. Oceanic Technol. 33,
// 1621-1642): tau0 [s at 1 m/s] that best matches the roll-off of well-resolved windows to the
// model implied by their shear epsilon; NaN-free: returns false (tau0 untouched) when fewer than
// `min_windows` windows qualify.
// Here spectrum.response holds the sensor's response WITHOUT the thermistor (anti-aliasing only);
// the fit multiplies in thermistor_power_response(k*speed, tau, poles) for each trial tau.
// A window qualifies with a usable eps and speed, a band of at least chi_min_points with a
// signal-to-noise ratio of at least tau_fit_snr, reaching the frequency 1 / (2 pi tau) of the
// slowest plausible response. tau0 is searched over tau_fit_min .. tau_fit_max by the summed
// likelihood of the windows, chi profiled out in each.
inline constexpr double tau_fit_min = 0.001;
inline constexpr double tau_fit_max = 0.020;
inline constexpr double tau_fit_snr = 10.0;
struct Ttau_window {
  Tchi_spectrum spectrum;
  double eps;
  double speed;
};
bool fit_time_constant(std::span<const Ttau_window> windows, double exponent, int poles,
                       int min_windows, double& tau0);
