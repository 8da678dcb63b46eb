// In-place iterative radix-2 discrete Fourier transform.
#include <cmath>
#include <numbers>
#include <utility>

#include "numerics/spectrum.h"

namespace {

bool power_of_two(int n) { return n > 0 && (n & (n - 1)) == 0; }

// Reorders the n complex values of a into bit-reversed index order.
void bit_reverse(double* a, int n) {
  int j = 0;
  for (int i = 0; i < n; ++i) {
    if (j > i) {
      std::swap(a[2 * j], a[2 * i]);
      std::swap(a[2 * j + 1], a[2 * i + 1]);
    }
    int m = n >> 1;
    while (m >= 1 && j >= m) {
      j -= m;
      m >>= 1;
    }
    j += m;
  }
}

}  // namespace

void fft(double* a, int n) {
  // Only powers of two can be transformed; other lengths are left alone.
  if (!power_of_two(n)) return;
  bit_reverse(a, n);
  for (int half = 1; half < n; half *= 2) {
    const int block = 2 * half;
    const double theta = 2.0 * std::numbers::pi / block;
    const double s = std::sin(0.5 * theta);
    const double cos_minus_one = -2.0 * s * s;
    const double sin_theta = std::sin(theta);
    double wr = 1.0, wi = 0.0;
    for (int m = 0; m < half; ++m) {
      for (int i = m; i < n; i += block) {
        const int j = i + half;
        const double tr = wr * a[2 * j] - wi * a[2 * j + 1];
        const double ti = wr * a[2 * j + 1] + wi * a[2 * j];
        a[2 * j] = a[2 * i] - tr;
        a[2 * j + 1] = a[2 * i + 1] - ti;
        a[2 * i] += tr;
        a[2 * i + 1] += ti;
      }
      // w := w + w * (cos theta - 1, sin theta)
      const double w_old = wr;
      wr = wr * cos_minus_one - wi * sin_theta + wr;
      wi = wi * cos_minus_one + w_old * sin_theta + wi;
    }
  }
}
