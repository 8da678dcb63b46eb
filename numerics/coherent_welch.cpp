// Coherent-noise cleaning of Welch spectra from shared segment transforms.
#include "numerics/coherent_welch.h"

#include "numerics/coherent_noise.h"

namespace {

// Segments of the window usable in every channel.
int common_segments(const Tsegment_transforms* const* channels, int m, int first, int count,
                    int stride) {
  int common = 0;
  for (int c = 0; c < count; ++c) {
    const int j = first + c * stride;
    bool usable = true;
    for (int i = 0; i < m && usable; ++i) usable = channels[i]->usable(j);
    common += usable ? 1 : 0;
  }
  return common;
}

}  // namespace

void reference_spectra(const Tsegment_transforms* const* channels, int m, int first, int count,
                       int stride, double fs, Treference_spectra& ref) {
  ref.channels = m;
  ref.segments = 0;
  if (m < 1 || m > coherent_max_channels) return;
  ref.bins = channels[0]->fft_len / 2 + 1;
  const std::size_t bins = static_cast<std::size_t>(ref.bins);
  ref.s_aa.resize(bins * m * m);
  ref.s_ua.resize(bins * m);
  ref.cross.resize(bins);
  const int common = common_segments(channels, m, first, count, stride);
  ref.power.resize(bins);
  for (int i = 0; i < m; ++i) {
    // Every pair over the common segments: a pair with more usable segments than the common
    // ones would average other data. The diagonal is real: the cheaper auto-spectrum.
    if (welch_auto_spectrum(*channels[i], first, count, stride, fs, ref.power.data()) != common)
      return;
    for (std::size_t b = 0; b < bins; ++b) ref.s_aa[(b * m + i) * m + i] = ref.power[b];
    for (int j = i + 1; j < m; ++j) {
      if (welch_cross_spectrum(*channels[i], *channels[j], first, count, stride, fs,
                               ref.cross.data()) != common)
        return;
      for (std::size_t b = 0; b < bins; ++b) {
        ref.s_aa[(b * m + i) * m + j] = ref.cross[b];
        ref.s_aa[(b * m + j) * m + i] = std::conj(ref.cross[b]);
      }
    }
  }
  ref.segments = common;
}

int clean_welch_spectrum(const Tsegment_transforms& probe,
                         const Tsegment_transforms* const* channels, int used, int first, int count,
                         int stride, double fs, Treference_spectra& ref, double* S) {
  const int m = ref.channels;
  if (ref.segments == 0 || used != ref.segments) return 0;
  const std::size_t bins = static_cast<std::size_t>(ref.bins);
  for (int i = 0; i < m; ++i) {
    // S_{u a_i} = mean of conj(U) A_i, over the probe's segments only when they are the common
    // ones.
    if (welch_cross_spectrum(probe, *channels[i], first, count, stride, fs, ref.cross.data()) !=
        used)
      return 0;
    for (std::size_t b = 0; b < bins; ++b) ref.s_ua[b * m + i] = ref.cross[b];
  }
  int removed = 0;
  if (!remove_coherent_noise(S, ref.s_ua.data(), ref.s_aa.data(), ref.bins, m, used, &removed))
    return 0;
  return removed;
}
