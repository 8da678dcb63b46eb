// Synthetic fast-thermistor signals whose rate of temperature-variance dissipation is known.
//
//   Tgradient_block b{k_B, chi, kappa, model, tau, poles};
//   synth_gradient_series(out, n, fs, speed, b, seed);
//
// writes n samples [K/m] of a stationary Gaussian temperature-gradient series as a thermistor
// moving at `speed` [m/s] through turbulence of chi [K^2/s] with Batchelor wavenumber k_B [cpm]
// records it: its wavenumber spectrum is temperature_gradient_spectrum(k, k_B, chi, kappa, model)
// (numerics/temperature_spectrum.h) times the thermistor's power response
// (1 + (2 pi f tau)^2)^-poles at f = k speed, applied with its phase (the causal response
// (1 + i 2 pi f tau)^-poles), times (sin(pi f / fs) / (pi f / fs))^2. The last factor makes the
// running sum of the samples times speed / fs a sampled temperature: its first difference over
// speed / fs has the spectrum a first difference of the continuous temperature would have, so
// a processor that divides the first difference's response out of its spectrum gets the model
// back. The series repeats after the smallest power of two >= max(n, 4096) samples; a seed
// gives the same series on every run (mt19937_64 with its own Box-Muller).
#pragma once

#include <cstdint>

#include "numerics/temperature_spectrum.h"

struct Tgradient_block {
  double k_B = 0.0;    // Batchelor wavenumber [cpm]
  double chi = 0.0;    // K^2/s
  double kappa = 0.0;  // thermal diffusivity [m^2/s]
  Tchi_model model = Tchi_model::kraichnan;
  double tau = 0.0;  // thermistor time constant at this speed [s], 0: none
  int poles = 1;     // 1 or 2
};

// Writes out[0..n-1] as described above. Returns false and writes zeros when fs, speed, k_B,
// chi or kappa is not a positive finite number, tau is negative, poles is not 1 or 2, or n is
// larger than 2^28.
bool synth_gradient_series(double* out, int n, double fs, double speed, const Tgradient_block& b,
                           std::uint64_t seed);
