// How uncertain a dissipation estimate is, and the confidence interval of averages of them.
//
//   e.ln_sd = estimate_ln_sd(e, nu, length, n_eff);     // per estimate (the ATOMIX EPSI_STD)
//   double s = combined_ln_sd(window_estimates, probes);  // the window's combined rate
//   double k = probe_spread_ratio(estimates, probes, windows);   // observed over expected spread
//   double b = overlapping_mean_ln_sd(rates, sd, first, end, n);  // the mean of a bin's windows
//
// Standard deviations are of the natural logarithm of the rate.
#pragma once

#include <vector>

#include "numerics/shear_dissipation.h"

// Two-sided 95 % limit of a normal variable [standard deviations].
inline constexpr double confidence_95 = 1.96;

// Expected standard deviation of ln(eps) of the variance method (Lueck 2022a):
// sqrt(5.5 / (1 + (L_f / 4)^(7/9))) with L_f = (L / L_K) V_f^(3/4), L the window length [m],
// L_K = (nu^3 / eps)^(1/4) the Kolmogorov length, V_f the fraction of the variance resolved.
double variance_method_ln_sd(double eps, double nu, double length, double var_resolved);
// Standard deviation of the ln of one spectral value averaged over n_eff segments (Lueck
// 2022b): sqrt(1.25 n_eff^(-7/9)); infinity for n_eff < 1.
double spectral_ln_sd(int n_eff);
// Expected standard deviation of ln(eps) of the inertial-subrange fit: the rate goes with the
// 3/2 power of the mean spectral level over n_s points, 1.5 spectral_ln_sd(n_eff) / sqrt(n_s).
double subrange_fit_ln_sd(int n_eff, int n_s);
// The one matching e.method; 0 for an estimate with flag_no_estimate.
double estimate_ln_sd(const Tdiss_estimate& e, double nu, double length, int n_eff);
// Of the combined rate of one window (the arithmetic mean of the probes with flag 0, taken as
// independent): sqrt(sum (eps_p s_p)^2) / sum eps_p; 0 when no probe has flag 0.
double combined_ln_sd(const Tdiss_estimate* e, int probes);
// Of the arithmetic mean of n window rates rate[i] > 0 with standard deviations sd[i], windows
// covering rows [first[i], end[i]), ordered by first. Two windows are correlated by the share of
// rows they have in common, overlap / sqrt(length_i length_j), so that n windows which share
// most of their rows count as fewer independent estimates: with equal rates and spreads the
// effective number is n^2 / sum_ij rho_ij.
double overlapping_mean_ln_sd(const double* rate, const double* sd, const int* first,
                              const int* end, int n);

// The spread of ln eps a cast's probes show against the one expected: over the windows where two
// probes both have flag 0, the median of |ln(eps_p / eps_q)| / sqrt(s_p^2 + s_q^2) over that of
// a standard normal variable (0.6745). Lueck's spread is that of ocean turbulence (from pairs of
// probes); turbulence without its intermittency, as in Gaussian synthetic casts, scatters less
// (measured 0.56-0.62 of it). e is [probe * windows + window]. 1 with fewer than
// min_spread_pairs pairs; never below min_spread_ratio (probes that agree better than that do
// not measure independently, e.g. one signal recorded twice).
inline constexpr int min_spread_pairs = 20;
inline constexpr double min_spread_ratio = 0.5;
double probe_spread_ratio(const std::vector<Tdiss_estimate>& e, int probes, int windows);
