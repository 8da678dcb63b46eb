// Synthetic shear-probe signals whose dissipation rate is known.
//
// For tests, benchmarks and synthetic casts (any layer may include this; link quenor_synth):
//
//   synth_shear_series(out, n, fs, speed, eps, temperature, seed)
//
// writes n samples [1/s] of a stationary Gaussian shear signal as a probe moving at the constant
// `speed` [m/s] through turbulence of dissipation rate `eps` [W/kg] at `temperature` [degC]
// records it at sampling frequency `fs` [Hz]: the wave-number spectrum of the series is
// model_spectrum(k, eps, temperature) (numerics/dissipation_fit.h, k in cpm), so its one-sided
// frequency spectrum is model_spectrum(f / |speed|) / |speed| [1/s^2 per Hz]. The mean is 0
// and the variance the integral of that spectrum up to fs / 2 (for the model, 7.5 nu <shear^2>
// = 1.043 eps once fs / 2 / |speed| is well beyond k_s / 20). The series repeats after the
// smallest power of two >= max(n, 4096) samples. A seed gives the same series on every run
// (mt19937_64 with its own Box-Muller, no std::normal_distribution; machines agree as far as
// their math libraries' log, sin and cos agree).
//
// What the section estimate (detrend, power_spectrum, fold_spectrum, eps_fit over 512 samples,
// fs 1024 Hz, 20 degC, band 2..30 cpm) returns for such a series, as log10(recovered / eps),
// mean and standard deviation over 200 seeds:
//   speed 1 m/s: eps 1e-9: -0.30 +- 0.27; 1e-7: -0.31 +- 0.18; 1e-5: -0.41 +- 0.25
//   speed 2 m/s: eps 1e-7: -0.60 +- 0.12; 1e-5: -0.82 +- 0.17
//   speed 0.5 m/s: eps 1e-7: +0.03 +- 0.29
// The fit averages logarithms of single periodogram values (biased low by 0.25 decades in the
// spectrum), and the spectrum reaches the fit without a factor |speed|, so away from 1 m/s the
// rate shifts (about |speed|^(-3/2) where the band lies in the inertial range).
// tests/synth/shear_series_test.cpp asserts these figures.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

// Two independent standard normal deviates (Box-Muller on two 53-bit uniforms in (0, 1)).
void normal_pair(std::mt19937_64& engine, double& first, double& second);

// 7.5 nu <shear^2> / eps of the model spectrum integrated over all wave numbers, nu the viscosity
// it is made with (the quick estimate's `viscosity`): the same for every rate and temperature,
// as the spectrum is a fixed shape in k / k_s; about 1.043.
double model_spectrum_rate_ratio();

// Writes out[0..n-1] as described above. Returns false and writes zeros when fs, speed or eps
// is not a positive finite number (speed may be negative: only |speed| counts) or n is larger
// than 2^28.
// With probe_k0 [cpm] above 0 the series is the shear a probe of that spatial response senses:
// its wave-number spectrum is the model's times 1 / (1 + (k / probe_k0)^2).
bool synth_shear_series(double* out, int n, double fs, double speed, double eps, double temperature,
                        std::uint64_t seed, double probe_k0 = 0.0);
// The same series as a vector; empty when the parameters are rejected.
std::vector<double> synth_shear_series(int n, double fs, double speed, double eps,
                                       double temperature, std::uint64_t seed,
                                       double probe_k0 = 0.0);
