// The noise floor of a shear channel: white noise as a spectral level, and its estimate from a
// profile's quietest segments.
//
//   double level = white_noise_level(sigma, fs);           // stated noise [1/s rms]
//   Tnoise_estimate n = quietest_noise_level(x, rows, q);  // or estimated from the channel
//   double sigma = white_noise_rms(n.level, fs);
#pragma once

// One-sided spectral level [s^-2 per Hz] of white noise of rms sigma [1/s] sampled at fs [Hz]:
// 2 sigma^2 / fs, so that the level over 0 .. fs / 2 holds sigma^2.
double white_noise_level(double sigma, double fs);
// The rms [1/s] of white noise of one-sided spectral level `level` [s^-2 per Hz] at fs [Hz].
double white_noise_rms(double level, double fs);

struct Tnoise_query {
  int fft_len = 1024;  // samples per segment (non-overlapping, Hann window, mean removed)
  double fs = 1024.0;  // sampling frequency [Hz]
  // Band [Hz] whose mean level is the noise: above the turbulence of quiet water, below the
  // anti-aliasing filter.
  double f_low = 0.0, f_high = 0.0;
  // Multiplier per frequency bin j = 0 .. fft_len / 2 that turns a measured value into the
  // channel's own (e.g. 1 / the differencing gain); nullptr: 1.
  const double* factor = nullptr;
  // Share of the usable segments, those of least variance below the band, whose band levels
  // are averaged.
  double quiet_share = 0.1;
};

struct Tnoise_estimate {
  double level = 0.0;  // spectral level [units^2 per Hz]; 0 when no segment was usable
  int segments = 0;    // usable segments (no missing or non-finite sample)
  int quiet = 0;       // of them averaged
};

// The noise level of series x[0..n-1]: the mean spectral level over the band of the quietest
// share of its segments (at least one), quietest meaning least variance below the band (where
// turbulence lies). The ranking and the level come from different frequencies, independent for
// noise, so the estimate is free of the low tail a ranking by the band itself would select.
Tnoise_estimate quietest_noise_level(const double* x, int n, const Tnoise_query& q);
