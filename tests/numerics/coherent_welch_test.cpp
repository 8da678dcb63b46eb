// Coherent-noise cleaning of Welch windows from shared segment transforms.
#include "numerics/coherent_welch.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "numerics/value_guard.h"
#include "numerics/welch_spectrum.h"

namespace {

constexpr int fft_len = 128;
constexpr int step = fft_len / 2;
constexpr double fs = 256.0;

struct Tsignals {
  std::vector<double> turbulence, shear, a1, a2;
};

// shear = turbulence + 3 a1 + 2 a2 two samples earlier (a transfer with a phase, which a
// conjugation slip in the cross-spectra would not remove); all white, unit variance.
Tsignals contaminated(int n, unsigned seed) {
  std::mt19937_64 engine(seed);
  std::normal_distribution<double> normal;
  Tsignals s;
  std::vector<double> a2_source(n + 2);
  for (double& v : a2_source) v = normal(engine);
  for (int i = 0; i < n; ++i) {
    s.turbulence.push_back(normal(engine));
    s.a1.push_back(normal(engine));
    s.a2.push_back(a2_source[i + 2]);
    s.shear.push_back(s.turbulence[i] + 3.0 * s.a1[i] + 2.0 * a2_source[i]);
  }
  return s;
}

// Windows of `segments` half-overlapping segments moving by one segment step through the signal,
// through rings one window wide as a pass along a cast holds them: the cleaned and the
// turbulence-only spectra summed over windows and bins 1..fft_len/2-1.
TEST(CoherentWelch, CleanedWindowsAverageToTheTurbulenceSpectrum) {
  struct Tcase {
    int m, segments;
  };
  for (const Tcase c : {Tcase{1, 3}, Tcase{2, 3}, Tcase{2, 7}}) {
    SCOPED_TRACE(testing::Message() << c.m << " channels, " << c.segments << " segments");
    const int n = 200 * fft_len;
    const Tsignals sig = contaminated(n, 7);
    const int ring = c.segments;
    Tsegment_transforms shear, turbulence, a1, a2;
    begin_segments(sig.shear.data(), n, fft_len, step, ring, shear);
    begin_segments(sig.turbulence.data(), n, fft_len, step, ring, turbulence);
    begin_segments(sig.a1.data(), n, fft_len, step, ring, a1);
    begin_segments(sig.a2.data(), n, fft_len, step, ring, a2);
    const Tsegment_transforms* acc[] = {&a1, &a2};
    Treference_spectra ref;
    const int bins = fft_len / 2 + 1;
    std::vector<double> S(bins), T(bins);
    double cleaned = 0.0, quiet = 0.0, raw = 0.0;
    for (int first = 0; first + c.segments <= shear.count; ++first) {
      for (Tsegment_transforms* t : {&shear, &turbulence, &a1, &a2})
        hold_segments(*t, first, c.segments, 1);
      reference_spectra(acc, c.m, first, c.segments, 1, fs, ref);
      const int used = welch_auto_spectrum(shear, first, c.segments, 1, fs, S.data());
      ASSERT_EQ(used, c.segments);
      welch_auto_spectrum(turbulence, first, c.segments, 1, fs, T.data());
      for (int b = 1; b < bins - 1; ++b) raw += S[b];
      ASSERT_EQ(clean_welch_spectrum(shear, acc, used, first, c.segments, 1, fs, ref, S.data()),
                c.m);
      for (int b = 1; b < bins - 1; ++b) {
        cleaned += S[b];
        quiet += T[b];
      }
    }
    // One channel leaves a2's power 4 in the shear; two leave the turbulence alone.
    const double left = c.m == 1 ? 5.0 : 1.0;
    EXPECT_GT(raw / quiet, 13.0);
    EXPECT_NEAR(cleaned / quiet, left, 0.05 * left);
  }
}

// A window is cleaned only over segments every channel can use: a hole in one acceleration
// channel, a segment the probe lacks, or segments that are not held leave the spectrum as it is.
TEST(CoherentWelch, WindowsWithoutCommonSegmentsStayAsTheyAre) {
  const int n = 12 * fft_len;
  struct Tcase {
    const char* what;
    int hole_in;  // 0 none, 1 the probe, 2 the second channel
    bool cleaned;
  };
  for (const Tcase c : {Tcase{"all usable", 0, true}, Tcase{"hole in the probe", 1, false},
                        Tcase{"hole in a channel", 2, false}}) {
    SCOPED_TRACE(c.what);
    Tsignals sig = contaminated(n, 3);
    if (c.hole_in == 1) sig.shear[5 * step + 3] = missing_value;
    if (c.hole_in == 2) sig.a2[5 * step + 3] = missing_value;
    Tsegment_transforms shear, a1, a2;
    transform_segments(sig.shear.data(), n, fft_len, step, shear);
    transform_segments(sig.a1.data(), n, fft_len, step, a1);
    transform_segments(sig.a2.data(), n, fft_len, step, a2);
    const Tsegment_transforms* acc[] = {&a1, &a2};
    Treference_spectra ref;
    // Segments 2..8; the hole sits in segments 4 and 5.
    reference_spectra(acc, 2, 2, 7, 1, fs, ref);
    // A hole in one channel leaves its pairs fewer segments than the others: no matrix.
    EXPECT_EQ(ref.segments, c.hole_in == 2 ? 0 : 7);
    std::vector<double> S(fft_len / 2 + 1);
    const int used = welch_auto_spectrum(shear, 2, 7, 1, fs, S.data());
    const std::vector<double> before = S;
    EXPECT_EQ(clean_welch_spectrum(shear, acc, used, 2, 7, 1, fs, ref, S.data()),
              c.cleaned ? 2 : 0);
    EXPECT_EQ(S == before, !c.cleaned);
  }
}

}  // namespace
