// Welch spectra of shear probes cleaned, window by window, of the part coherent with
// acceleration channels recorded beside them (coherent_noise.h), every term taken from the
// same segment transforms (welch_spectrum.h).
//
//   Treference_spectra ref;
//   reference_spectra(acc, m, first, count, stride, fs, ref);       // once per window
//   int used = welch_auto_spectrum(probe, first, count, stride, fs, S);
//   int removed = clean_welch_spectrum(probe, acc, used, first, count, stride, fs, ref, S);
//
// A spectrum is cleaned only when the segments usable in the probe are exactly the segments
// usable in every channel (so S, S_ua and S_aa average the same data) and there are more than
// 1.02 m of them (the bias correction stays positive). Otherwise it is left as it is.
#pragma once

#include <complex>
#include <vector>

#include "numerics/welch_spectrum.h"

// The acceleration channels' spectral matrix of one window, shared by the window's probes,
// and the working arrays of the cleaning.
struct Treference_spectra {
  int channels = 0;
  int bins = 0;
  int segments = 0;  // segments usable in every channel; 0 when the window cannot be cleaned
  std::vector<std::complex<double>> s_aa;   // bins * m * m, the layout of coherent_noise.h
  std::vector<std::complex<double>> s_ua;   // bins * m, one probe's cross-spectra
  std::vector<std::complex<double>> cross;  // bins, one cross-spectrum
  std::vector<double> power;                // bins, one channel's auto-spectrum
};

// The spectral matrix of the m channels (1..coherent_max_channels, all with the same segment
// grid) over the Welch window's segments first, first + stride, ... (count of them).
void reference_spectra(const Tsegment_transforms* const* channels, int m, int first, int count,
                       int stride, double fs, Treference_spectra& ref);

// Cleans S[0..fft_len/2], the probe's welch_auto_spectrum over the same window averaged over
// `used` segments. Returns the number of channels removed (N_f minus it is the effective number
// of segments of the cleaned spectrum), or 0 with S unchanged when the window cannot be cleaned.
int clean_welch_spectrum(const Tsegment_transforms& probe,
                         const Tsegment_transforms* const* channels, int used, int first, int count,
                         int stride, double fs, Treference_spectra& ref, double* S);
