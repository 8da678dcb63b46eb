// Coherent-noise removal by elimination on the spectral matrix of the channels and the shear.
#include "numerics/coherent_noise.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// A channel is skipped when elimination leaves at most this fraction of its own power.
constexpr double dependent_fraction = 1e-12;

bool finite(std::complex<double> z) { return std::isfinite(z.real()) && std::isfinite(z.imag()); }

// a b written out: the library's complex product checks every result for NaN, and the terms
// here are finite (checked before use).
std::complex<double> product(std::complex<double> a, std::complex<double> b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

// Room for the spectral matrix of the most channels and the shear. Made once per spectrum, not
// per frequency: constructing it zeroes all of it.
using Tspectral_matrix =
    std::array<std::complex<double>, (coherent_max_channels + 1) * (coherent_max_channels + 1)>;

// incoherent_power with the matrix's room passed in.
double eliminate_channels(double s_uu, const std::complex<double>* s_ua,
                          const std::complex<double>* s_aa, int m, int& used, Tspectral_matrix& M) {
  used = 0;
  if (!std::isfinite(s_uu) || m <= 0 || m > coherent_max_channels) return s_uu;
  if (m == 1) {
    // The elimination below with one channel, written out (the common case, once per frequency):
    // S_uu - |S_ua|^2 / S_aa.
    const double own = s_aa[0].real();
    if (!(std::isfinite(own) && own > 0.0 && finite(s_ua[0]))) return s_uu;
    used = 1;
    const double x = s_ua[0].real(), y = s_ua[0].imag();
    const double rest = s_uu - (x * x + y * y) / own;
    return rest > 0.0 ? rest : 0.0;
  }
  // Spectral matrix of (a_1..a_m, u): M[i][j] = S_{x_i x_j}, the shear last.
  const int size = m + 1;
  auto at = [&M, size](int i, int j) -> std::complex<double>& { return M[i * size + j]; };
  for (int i = 0; i < m; ++i) {
    for (int j = 0; j < m; ++j) at(i, j) = s_aa[i * m + j];
    at(m, i) = s_ua[i];
    at(i, m) = std::conj(s_ua[i]);
  }
  at(m, m) = s_uu;
  for (int k = 0; k < m; ++k) {
    const double own = s_aa[k * m + k].real();
    const double left = at(k, k).real();
    bool usable_channel =
        std::isfinite(own) && own > 0.0 && std::isfinite(left) && left > dependent_fraction * own;
    for (int j = k + 1; usable_channel && j < size; ++j)
      usable_channel = finite(at(k, j)) && finite(at(j, k));
    if (!usable_channel) continue;
    // Remove channel k from the channels after it and from the shear.
    for (int i = k + 1; i < size; ++i) {
      const std::complex<double> factor = at(i, k) / left;
      for (int j = k + 1; j < size; ++j) at(i, j) -= product(factor, at(k, j));
    }
    ++used;
  }
  const double rest = at(m, m).real();
  return rest > 0.0 ? rest : 0.0;
}

}  // namespace

double incoherent_power(double s_uu, const std::complex<double>* s_ua,
                        const std::complex<double>* s_aa, int m, int& used) {
  Tspectral_matrix M;
  return eliminate_channels(s_uu, s_ua, s_aa, m, used, M);
}

bool remove_coherent_noise(double* s_uu, const std::complex<double>* s_ua,
                           const std::complex<double>* s_aa, int n_freq, int m, int n_segments,
                           int* channels_used) {
  if (channels_used) *channels_used = 0;
  if (n_freq < 0 || m < 0 || m > coherent_max_channels) return false;
  if (m == 0) return true;
  if (!(n_segments > coherent_bias_per_channel * m)) return false;
  int most = 0;
  Tspectral_matrix M;
  for (int f = 0; f < n_freq; ++f) {
    int used = 0;
    const double rest =
        eliminate_channels(s_uu[f], s_ua + static_cast<std::ptrdiff_t>(f) * m,
                           s_aa + static_cast<std::ptrdiff_t>(f) * m * m, m, used, M);
    if (used > 0) s_uu[f] = rest / (1.0 - coherent_bias_per_channel * used / n_segments);
    most = std::max(most, used);
  }
  if (channels_used) *channels_used = most;
  return true;
}
