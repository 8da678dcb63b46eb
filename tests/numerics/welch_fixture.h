// Welch cross-spectra by a plain DFT, for tests that need spectra without the library's own.
#pragma once

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

// Welch cross-spectra by a plain DFT: Hann-windowed segments of `length` samples, half
// overlapping, each with its mean removed; S_xy[k] = mean of conj(X_k) Y_k for k = 1..length/2-1.
class Tplain_welch {
  using cplx = std::complex<double>;

 public:
  Tplain_welch(const std::vector<std::vector<double>>& signals, int length)
      : channels_(signals.size()) {
    const int hop = length / 2;
    segments_ = static_cast<int>(signals[0].size()) / hop - 1;
    bins_ = length / 2 - 1;
    s_.assign(static_cast<std::size_t>(bins_) * channels_ * channels_, cplx{});
    std::vector<std::vector<cplx>> coefficients(channels_, std::vector<cplx>(bins_));
    std::vector<double> window(length);
    std::vector<cplx> turn(length);
    for (int i = 0; i < length; ++i) {
      window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * i / length);
      turn[i] = std::polar(1.0, -2.0 * std::numbers::pi * i / length);
    }
    for (int s = 0; s < segments_; ++s) {
      for (std::size_t c = 0; c < channels_; ++c) {
        const double* x = signals[c].data() + s * hop;
        double mean = 0.0;
        for (int i = 0; i < length; ++i) mean += x[i] / length;
        for (int k = 1; k <= bins_; ++k) {
          cplx sum{};
          for (int i = 0; i < length; ++i) sum += window[i] * (x[i] - mean) * turn[k * i % length];
          coefficients[c][k - 1] = sum;
        }
      }
      for (int k = 0; k < bins_; ++k)
        for (std::size_t a = 0; a < channels_; ++a)
          for (std::size_t b = 0; b < channels_; ++b)
            at(k, a, b) += std::conj(coefficients[a][k]) * coefficients[b][k] / double(segments_);
    }
  }
  int segments() const { return segments_; }
  int bins() const { return bins_; }
  cplx at(int k, std::size_t a, std::size_t b) const {
    return s_[(k * channels_ + a) * channels_ + b];
  }

 private:
  cplx& at(int k, std::size_t a, std::size_t b) { return s_[(k * channels_ + a) * channels_ + b]; }
  std::size_t channels_;
  int segments_ = 0, bins_ = 0;
  std::vector<cplx> s_;
};
