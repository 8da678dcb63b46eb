// Bartlett-windowed periodogram of a section.
#include <cmath>
#include <vector>

#include "numerics/dissipation_fit.h"
#include "numerics/value_guard.h"

namespace {

// The window and its normalisation for the length last used on this thread, and the complex
// work array: kept between calls so a run of equal sections allocates nothing.
struct Tspectrum_work {
  int n = 0;
  std::vector<double> window;
  double norm = 0.0;  // n * W with W = (sum of squared weights) / n
  std::vector<double> complex_values;
};

Tspectrum_work& work_for(int n) {
  thread_local Tspectrum_work work;
  if (work.n != n) {
    work.window.resize(static_cast<std::size_t>(n));
    bartlett_window(work.window.data(), n);
    double squares = 0.0;
    for (double w : work.window) squares += w * w;
    const double mean_square = squares / n;
    work.norm = n * mean_square;
    work.complex_values.resize(2 * static_cast<std::size_t>(n));
    work.n = n;
  }
  return work;
}

}  // namespace

void bartlett_window(double* w, int n) {
  if (n == 1) w[0] = 1.0;
  if (n <= 1) return;
  const double span = n - 1;
  for (int i = 0; i < n; ++i) {
    // Rising half 2i/(n-1); the falling half mirrors it exactly.
    const int rank = 2 * i <= n - 1 ? i : n - 1 - i;
    w[i] = 2.0 * rank / span;
  }
}

void power_spectrum(const double* x, int n, double* p) {
  if (n < 16 || (n & (n - 1)) != 0) return;
  Tspectrum_work& work = work_for(n);
  double* a = work.complex_values.data();
  for (int i = 0; i < n; ++i) {
    a[2 * i] = x[i] * work.window[i];
    a[2 * i + 1] = 0.0;
  }
  fft(a, n);
  for (int j = 0; j < n; ++j) {
    // Input that is not a finite number, or too large, has no spectral value.
    p[j] = finite_or_missing((a[2 * j] * a[2 * j] + a[2 * j + 1] * a[2 * j + 1]) / work.norm);
  }
}

void fold_spectrum(const double* p, int n, double fs, double* s) {
  if (n < 2 || n % 2 != 0) return;
  const int half = n / 2;
  for (int j = 0; j <= half; ++j) {
    const int mirror = j == 0 || j == half ? j : n - j;
    // A periodogram value without a number leaves none in the spectrum.
    s[j] = p[j] == missing_value || p[mirror] == missing_value
               ? missing_value
               : finite_or_missing((p[j] + p[mirror]) / fs);
  }
}

void section_wave_numbers(double* k, int n, double fs, double speed) {
  const double v = std::fabs(speed);
  for (int j = 0; j <= n / 2; ++j) {
    // Without a speed there is no wave number.
    k[j] = v > 0.0 ? finite_or_missing((static_cast<double>(j) / n) * fs / v) : missing_value;
  }
}
