// Noise floor of a shear channel from its quietest segments.
#include "numerics/shear_noise.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "numerics/welch_spectrum.h"

// Example: sigma 0.01 at fs 512 gives 2e-4 / 512 = 3.9e-7, and that level over the 256 Hz up to fs
// / 2 holds 1e-4 = sigma^2.
double white_noise_level(double sigma, double fs) { return 2.0 * sigma * sigma / fs; }

double white_noise_rms(double level, double fs) { return std::sqrt(level * fs / 2.0); }

Tnoise_estimate quietest_noise_level(const double* x, int n, const Tnoise_query& q) {
  Tnoise_estimate out;
  // Bad input returns the default estimate, with level 0 and no segments.
  if (x == nullptr || n < q.fft_len || q.fft_len < 16 || !(q.fs > 0.0)) return out;
  const int bins = q.fft_len / 2 + 1;
  const double df = q.fs / q.fft_len;
  // The first bin is rounded up and the last is truncated, so the band stays inside f_low..f_high.
  // Example: fs 1024 and fft_len 1024 give df 1, and f_low 10.5 becomes bin 11.
  int first = static_cast<int>(std::ceil(q.f_low / df)), last = static_cast<int>(q.f_high / df);
  // Bin 0 is never part of the band, so the ranking variance below starts at bin 1.
  first = std::max(first, 1);
  last = std::min(last, bins - 1);
  if (last < first) return out;
  Tsegment_transforms t;
  begin_segments(x, n, q.fft_len, q.fft_len, 1, t);
  std::vector<double> S(static_cast<std::size_t>(bins));
  std::vector<std::pair<double, double>> segments;  // variance below the band, band level
  for (int j = 0; j < t.count; ++j) {
    hold_segments(t, j, 1, 1);
    // A segment for which the spectrum returns 0 is skipped, so it counts neither as usable nor as
    // quiet.
    if (welch_auto_spectrum(t, j, 1, 1, q.fs, S.data()) == 0) continue;
    double variance = 0.0, band = 0.0;
    for (int b = 1; b < first; ++b) variance += S[b] * df;
    for (int b = first; b <= last; ++b) band += S[b] * (q.factor != nullptr ? q.factor[b] : 1.0);
    // The band level is the mean of the scaled values over the last - first + 1 bins.
    segments.emplace_back(variance, band / (last - first + 1));
  }
  out.segments = static_cast<int>(segments.size());
  if (segments.empty()) return out;
  // Example: 37 segments at share 0.1 give lround(3.7) = 4; the clamp keeps at least one.
  out.quiet = std::clamp(static_cast<int>(std::lround(q.quiet_share * out.segments)), 1,
                         out.segments);
  // Pairs compare by variance first, so the first `quiet` entries end up holding the smallest
  // variances, in no particular order.
  std::nth_element(segments.begin(), segments.begin() + (out.quiet - 1), segments.end());
  double sum = 0.0;
  for (int i = 0; i < out.quiet; ++i) sum += segments[i].second;
  out.level = sum / out.quiet;
  return out;
}
