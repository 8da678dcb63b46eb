// In-place iterative radix-2 discrete Fourier transform.
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "numerics/dissipation_fit.h"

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

// Twiddle factors of every pass for the length last transformed on this thread, as the
// recurrence w := w + w * (cos theta - 1, sin theta), theta = 2 pi / block length, produces
// them (cos theta - 1 taken as -2 sin^2(theta / 2)). Pass with half length h keeps its h factors
// (re, im) from index 2h on; storing them lets the butterflies run block by block.
const std::vector<double>& twiddles_for(int n) {
  thread_local int cached = 0;
  thread_local std::vector<double> table;
  if (cached != n) {
    table.assign(2 * static_cast<std::size_t>(n), 0.0);
    for (int half = 1; half < n; half *= 2) {
      const double theta = 2.0 * std::numbers::pi / (2 * half);
      const double s = std::sin(0.5 * theta);
      const double cos_minus_one = -2.0 * s * s;
      const double sin_theta = std::sin(theta);
      double wr = 1.0, wi = 0.0;
      for (int m = 0; m < half; ++m) {
        table[2 * (half + m)] = wr;
        table[2 * (half + m) + 1] = wi;
        const double w_old = wr;
        wr = wr * cos_minus_one - wi * sin_theta + wr;
        wi = wi * cos_minus_one + w_old * sin_theta + wi;
      }
    }
    cached = n;
  }
  return table;
}

}  // namespace

void fft(double* a, int n) {
  // Only powers of two can be transformed; other lengths are left alone.
  if (!power_of_two(n)) return;
  bit_reverse(a, n);
  const double* w = twiddles_for(n).data();
  for (int half = 1; half < n; half *= 2) {
    const double* pass = w + 2 * half;
    for (int start = 0; start < n; start += 2 * half) {
      double* lower = a + 2 * start;
      double* upper = lower + 2 * half;
      for (int m = 0; m < half; ++m) {
        const double wr = pass[2 * m], wi = pass[2 * m + 1];
        const double tr = wr * upper[2 * m] - wi * upper[2 * m + 1];
        const double ti = wr * upper[2 * m + 1] + wi * upper[2 * m];
        upper[2 * m] = lower[2 * m] - tr;
        upper[2 * m + 1] = lower[2 * m + 1] - ti;
        lower[2 * m] += tr;
        lower[2 * m + 1] += ti;
      }
    }
  }
}
