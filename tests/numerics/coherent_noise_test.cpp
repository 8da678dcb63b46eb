// Coherent-noise removal: hand-computed spectral matrices and a constructed contaminated signal.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "numerics/coherent_noise.h"
#include "tests/numerics/welch_fixture.h"

namespace {

using cplx = std::complex<double>;

struct Hand_case {
  const char* what;
  double s_uu;
  std::vector<cplx> s_ua;
  std::vector<cplx> s_aa;
  int segments;
  double expected;
};

TEST(CoherentNoise, HandComputedSpectralMatrices) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // One channel: |1+2i|^2 / 2 = 2.5 is coherent.
  const double one = (10.0 - 2.5) / (1.0 - 1.02 / 51.0);
  const std::vector<Hand_case> cases = {
      {"one channel", 10.0, {{1, 2}}, {{2, 0}}, 51, one},
      // inv([[2, 1+i], [1-i, 4]]) = [[4, -1-i], [-1+i, 2]] / 6; (1, i) inv (1, -i)^T = 4 / 6.
      {"two channels",
       3.0,
       {{1, 0}, {0, 1}},
       {{2, 0}, {1, 1}, {1, -1}, {4, 0}},
       102,
       (3.0 - 2.0 / 3.0) / (1.0 - 2.04 / 102.0)},
      {"a copied channel counts once",
       10.0,
       {{1, 2}, {1, 2}},
       {{2, 0}, {2, 0}, {2, 0}, {2, 0}},
       51,
       one},
      {"a dead channel is skipped",
       10.0,
       {{0, 0}, {1, 2}},
       {{0, 0}, {0, 0}, {0, 0}, {2, 0}},
       51,
       one},
      {"a channel that is not a number is skipped",
       10.0,
       {{nan, 0}, {1, 2}},
       {{nan, 0}, {nan, 0}, {nan, 0}, {2, 0}},
       51,
       one},
      {"no usable channel leaves the spectrum",
       10.0,
       {{0, 0}, {0, 0}},
       {{0, 0}, {0, 0}, {0, 0}, {0, 0}},
       3,
       10.0},
      {"a fully coherent shear leaves nothing", 2.5, {{1, 2}}, {{2, 0}}, 51, 0.0},
  };
  for (const Hand_case& c : cases) {
    SCOPED_TRACE(c.what);
    const int m = static_cast<int>(c.s_ua.size());
    double s_uu = c.s_uu;
    ASSERT_TRUE(remove_coherent_noise(&s_uu, c.s_ua.data(), c.s_aa.data(), 1, m, c.segments));
    EXPECT_NEAR(s_uu, c.expected, 1e-13 * c.s_uu);
    EXPECT_GE(s_uu, 0.0);
  }
}

TEST(CoherentNoise, RefusesWhatItCannotCorrect) {
  const int most = coherent_max_channels + 1;
  const std::vector<cplx> s_aa(2 * most * most, cplx{1, 0});
  const std::vector<cplx> s_ua(2 * most, cplx{1, 0});
  struct Case {
    int m, segments;
    bool accepted;
  };
  // 3 segments carry one channel (3 > 1.02) but not three (3 <= 3.06).
  for (const Case c :
       {Case{3, 3, false}, Case{1, 3, true}, Case{coherent_max_channels + 1, 100, false},
        Case{-1, 100, false}, Case{0, 1, true}}) {
    SCOPED_TRACE(testing::Message() << "m " << c.m << ", " << c.segments << " segments");
    std::vector<double> s_uu = {7.0, 7.0};
    const bool accepted =
        remove_coherent_noise(s_uu.data(), s_ua.data(), s_aa.data(), 2, c.m, c.segments);
    EXPECT_EQ(accepted, c.accepted);
    const bool unchanged = !accepted || c.m == 0;
    EXPECT_EQ(s_uu == (std::vector<double>{7.0, 7.0}), unchanged);
  }
}

// shear = turbulence + 3 a_1 + 2 a_2 delayed by two samples (a transfer with a phase); the
// accelerations carry at least 3 times the turbulence's power in every quarter of the band.
// Channel 0 of the spectra is the shear, then the turbulence alone, then the accelerations.
TEST(CoherentNoise, RecoversTheTurbulenceUnderneathAccelerationNoise) {
  struct Case {
    int m, segments;
  };
  for (const Case c : {Case{1, 7}, Case{2, 7}, Case{2, 15}}) {
    SCOPED_TRACE(testing::Message() << c.m << " channels, " << c.segments << " segments");
    const int length = 128;
    const int n = length / 2 * (c.segments + 1);
    std::mt19937_64 engine(42);
    std::normal_distribution<double> normal;
    // Sums over realisations and bins, per quarter of the band: turbulence, contaminated,
    // cleaned, and the residual before the bias correction.
    double turbulence[4] = {}, contaminated[4] = {}, cleaned[4] = {}, residual[4] = {};
    for (int realisation = 0; realisation < 20; ++realisation) {
      std::vector<double> t(n), a1(n), a2(n + 2), u(n);
      double red = 0.0;
      for (int i = 0; i < n; ++i) {
        t[i] = normal(engine);
        red = 0.7 * red + normal(engine);  // a red acceleration spectrum
        a1[i] = red;
      }
      for (double& v : a2) v = normal(engine);
      for (int i = 0; i < n; ++i) u[i] = t[i] + 3.0 * a1[i] + (c.m == 2 ? 2.0 * a2[i] : 0.0);
      std::vector<double> a2_recorded(a2.begin() + 2, a2.end());
      const Tplain_welch welch({u, t, a1, a2_recorded}, length);
      ASSERT_EQ(welch.segments(), c.segments);
      std::vector<double> s_uu(welch.bins());
      std::vector<cplx> s_ua(welch.bins() * c.m), s_aa(welch.bins() * c.m * c.m);
      for (int k = 0; k < welch.bins(); ++k) {
        s_uu[k] = welch.at(k, 0, 0).real();
        for (int i = 0; i < c.m; ++i) {
          s_ua[k * c.m + i] = welch.at(k, 0, 2 + i);
          for (int j = 0; j < c.m; ++j) s_aa[(k * c.m + i) * c.m + j] = welch.at(k, 2 + i, 2 + j);
        }
      }
      std::vector<double> clean = s_uu;
      ASSERT_TRUE(remove_coherent_noise(clean.data(), s_ua.data(), s_aa.data(), welch.bins(), c.m,
                                        welch.segments()));
      for (int k = 0; k < welch.bins(); ++k) {
        const int q = 4 * k / welch.bins();
        int used = 0;
        residual[q] += incoherent_power(s_uu[k], &s_ua[k * c.m], &s_aa[k * c.m * c.m], c.m, used);
        EXPECT_EQ(used, c.m);
        turbulence[q] += welch.at(k, 1, 1).real();
        contaminated[q] += s_uu[k];
        cleaned[q] += clean[k];
      }
    }
    // Goodman et al.: the residual reads low by about m / N_f, which the correction removes.
    const double bias = 1.0 - double(c.m) / c.segments;
    for (int q = 0; q < 4; ++q) {
      SCOPED_TRACE(testing::Message() << "quarter " << q);
      EXPECT_GT(contaminated[q] / turbulence[q], 3.0);
      EXPECT_NEAR(cleaned[q] / turbulence[q], 1.0, 0.05);
      EXPECT_NEAR(residual[q] / turbulence[q], bias, 0.05 * bias);
    }
  }
}

}  // namespace
