// Removal of the part of a shear spectrum that is coherent with acceleration signals.
//
// With m acceleration channels a_1..a_m recorded beside a shear probe u, the part of u's
// auto-spectrum that is explained linearly by the accelerations at each frequency is
//     S_ua · inv(S_aa) · S_au,
// and the cleaned spectrum is
//     Phi_clean = (S_uu - S_ua · inv(S_aa) · S_au) / (1 - 1.02 m / N_f),
// where the divisor undoes the low bias of a regression on cross-spectra averaged over N_f Welch
// segments (Goodman, Levine & Lueck 2006, J. Atmos. Oceanic Technol. 23, 977-990, where the
// factor 1.02 comes from). It is meaningful only when N_f is well above m.
//
// Conventions, the same for every input: S_xy = mean over the segments of conj(X) · Y, where X
// and Y are the segments' Fourier coefficients, so S_au = conj(S_ua) and S_aa is Hermitian.
// The units of S_uu and S_ua · inv(S_aa) · S_au are the same (any units: per Hz, per cpm).
// Layout for n_freq frequencies and m channels (row-major per frequency):
//     s_uu[f]                   real auto-spectrum of the shear signal,
//     s_ua[f * m + i]           S_{u a_i},
//     s_aa[(f * m + i) * m + j] S_{a_i a_j}.
//
// Robustness: the inverse is taken by eliminating one channel after the other (the Schur
// complement of S_aa in the spectral matrix of (a_1..a_m, u)). A channel whose power left after
// removing the channels before it is at most 1e-12 of its own power (a copy or linear
// combination of the others, or a dead channel), or whose terms are not finite, brings nothing
// new and is skipped (for a dependent channel that is what the pseudo-inverse of S_aa gives);
// the bias divisor counts only the channels used at that frequency. The cleaned value is never
// negative (rounding of a fully coherent signal is clipped to 0).
#pragma once

#include <complex>

// Most acceleration channels the routines accept.
constexpr int coherent_max_channels = 8;
// Goodman, Levine & Lueck (2006): bias of the coherent removal per channel and segment count.
constexpr double coherent_bias_per_channel = 1.02;

// The part of s_uu that is not coherent with the m channels, before the bias correction, at one
// frequency (s_ua: m values, s_aa: m x m values, layout above); `used` receives the number of
// channels used (m minus those skipped). A non-finite s_uu is returned as it is with used = 0;
// m outside 0..coherent_max_channels gives s_uu with used = 0.
double incoherent_power(double s_uu, const std::complex<double>* s_ua,
                        const std::complex<double>* s_aa, int m, int& used);

// Replaces s_uu[0..n_freq-1] by the cleaned spectrum. Returns false, leaving s_uu unchanged,
// when n_freq < 0, m is outside 0..coherent_max_channels, or n_segments <= 1.02 m (too few
// segments for the bias correction to be positive). m = 0 leaves s_uu unchanged and returns true.
// `channels_used`, when given, receives the most channels used at any frequency (0 when refused).
bool remove_coherent_noise(double* s_uu, const std::complex<double>* s_ua,
                           const std::complex<double>* s_aa, int n_freq, int m, int n_segments,
                           int* channels_used = nullptr);
