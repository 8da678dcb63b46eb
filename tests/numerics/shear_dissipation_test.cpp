#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "dataset/opd_data.h"
#include "numerics/shear_dissipation.h"
#include "numerics/welch_spectrum.h"
#include "tests/numerics/atomix_data.h"
#include "tests/numerics/welch_fixture.h"

namespace {

TEST(WelchSpectrum, WhiteNoiseIntegratesToItsVariance) {
  struct Tcase {
    int fft_len, step;
    double fs, sigma;
  };
  for (const Tcase c : {Tcase{256, 128, 512.0, 1.0}, Tcase{1024, 256, 1024.0, 0.03},
                        Tcase{4096, 256, 2048.0, 5.0}}) {
    std::mt19937_64 engine(7);
    std::normal_distribution<double> noise(0.0, c.sigma);
    std::vector<double> x(static_cast<std::size_t>(100 * c.fft_len));
    for (double& v : x) v = noise(engine);
    Tsegment_transforms t;
    transform_segments(x.data(), static_cast<int>(x.size()), c.fft_len, c.step, t);
    std::vector<double> S(c.fft_len / 2 + 1);
    const int stride = c.fft_len / 2 / c.step;
    const int used = welch_auto_spectrum(t, 0, t.count / stride, stride, c.fs, S.data());
    double integral = 0.0, variance = 0.0;
    for (double s : S) integral += s * c.fs / c.fft_len;
    for (double v : x) variance += v * v;
    variance /= static_cast<double>(x.size());
    EXPECT_NEAR(integral / variance, 1.0, 0.01) << c.fft_len;
    EXPECT_NEAR(variance / (c.sigma * c.sigma), 1.0, 0.05) << c.fft_len;
    EXPECT_EQ(used, t.count / stride);
    // The cross-spectrum of a series with itself is its auto-spectrum.
    std::vector<std::complex<double>> C(S.size());
    welch_cross_spectrum(t, t, 0, t.count / stride, stride, c.fs, C.data());
    for (std::size_t j = 0; j < S.size(); ++j) EXPECT_NEAR(C[j].real(), S[j], 1e-12 * S[j]);
  }
}

// The FFTW segments against a plain DFT, in the convention the coherent-noise cleaning takes:
// S_xy = mean of conj(X) Y, here scaled to a one-sided density.
TEST(WelchSpectrum, CrossSpectrumMatchesAPlainTransform) {
  const int length = 128, n = 8 * length;
  std::mt19937_64 engine(5);
  std::normal_distribution<double> noise(0.0, 1.0);
  std::vector<double> a(n), b(n);
  for (int i = 0; i < n; ++i) {
    a[i] = noise(engine);
    b[i] = 0.5 * a[i] + noise(engine) + 0.01 * i;
  }
  const Tplain_welch plain({a, b}, length);
  Tsegment_transforms ta, tb;
  transform_segments(a.data(), n, length, length / 2, ta);
  transform_segments(b.data(), n, length, length / 2, tb);
  std::vector<std::complex<double>> C(length / 2 + 1);
  const double fs = 100.0;
  ASSERT_EQ(welch_cross_spectrum(ta, tb, 0, plain.segments(), 1, fs, C.data()), plain.segments());
  const double density = 2.0 / (length * ta.window_power * fs);
  for (int k = 1; k <= plain.bins(); ++k) {
    EXPECT_NEAR(std::abs(C[k] / density - plain.at(k - 1, 0, 1)), 0.0,
                1e-9 * std::abs(plain.at(k - 1, 0, 1)))
        << k;
  }
}

TEST(WelchSpectrum, SegmentsWithMissingSamplesAreLeftOut) {
  std::vector<double> x(4096, 0.0);
  for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::sin(0.3 * static_cast<double>(i));
  x[100] = missing_value;
  Tsegment_transforms t;
  transform_segments(x.data(), 4096, 512, 256, t);
  ASSERT_EQ(t.count, 15);
  EXPECT_EQ(t.valid[0], 0);
  EXPECT_EQ(t.valid[1], 1);
  std::vector<double> S(257, -1.0);
  EXPECT_EQ(welch_auto_spectrum(t, 0, 1, 1, 1024.0, S.data()), 0);
  EXPECT_EQ(S[3], -1.0);
  EXPECT_EQ(welch_auto_spectrum(t, 0, 3, 1, 1024.0, S.data()), 2);
}

// Check values evaluated independently from the published formulas.
TEST(UniversalSpectrum, MatchesThePublishedFormulas) {
  struct Tcase {
    double x, g2, vf;
  };
  for (const Tcase c : {Tcase{0.001, 0.8049995616587242, 0.004510609115804936},
                        Tcase{0.01, 1.7294342930425872, 0.09709100959887143},
                        Tcase{0.05, 1.4014893075485564, 0.673077106838302},
                        Tcase{0.1205, 0.1312200339285586, 0.947646148384748},
                        Tcase{0.3, 0.006201271301788503, 0.9933894702851681}}) {
    EXPECT_NEAR(lueck_g2(c.x), c.g2, 1e-12 * c.g2) << c.x;
    EXPECT_NEAR(variance_fraction(c.x), c.vf, 1e-12) << c.x;
  }
  // K_95 = 0.1205 k_s holds 95 % of the variance, and the model integrates to eps / 7.5 nu.
  const double eps = 1e-7, nu = 1.2e-6;
  std::vector<double> k(20001), phi(k.size());
  const double ks = kolmogorov_wavenumber(eps, nu);
  for (std::size_t j = 0; j < k.size(); ++j) {
    k[j] = ks * static_cast<double>(j) / 5000.0;
    phi[j] = universal_shear(k[j], eps, nu);
  }
  const double total = 7.5 * nu * shear_integral(k.data(), phi.data(), 20001, 1e30);
  EXPECT_NEAR(total / eps, 1.0, 0.02);
  EXPECT_NEAR(7.5 * nu * shear_integral(k.data(), phi.data(), 20001, 0.1205 * ks) / total, 0.95,
              0.01);
}

TEST(FigureOfMerit, FollowsTheFormula) {
  // MAD 0.2 decades, N_eff 7, N_s 40: 0.2 ln 10 / ((0.8 + sqrt(1.56/40)) sqrt(1.25 * 7^(-7/9))).
  EXPECT_NEAR(figure_of_merit(0.2, 7, 40), 0.8801038090134236, 1e-12);
  // 5.5 / (1 + (0.05 / (4 L_K))^(7/9)) with L_K = (1e-18 / 1e-8)^(1/4).
  EXPECT_NEAR(expected_ln_variance(1e-8, 1e-6, 0.05), 1.4057570408665263, 1e-12);
  EXPECT_FALSE(std::isfinite(figure_of_merit(0.2, 0, 40)));
}

// A spectrum as a profiler at `speed` sampling at 1024 Hz with 1024-point segments sees it.
struct Tmodel_spectrum {
  std::vector<double> k, phi;
  Tshear_spectrum view(double nu, double k_aa, int n_f) {
    Tshear_spectrum s;
    s.k = k.data();
    s.phi = phi.data();
    s.n = static_cast<int>(k.size());
    s.nu = nu;
    s.k_aa = k_aa;
    s.n_f = n_f;
    return s;
  }
};

Tmodel_spectrum model(double eps, double nu, double speed) {
  Tmodel_spectrum m;
  for (int j = 0; j <= 512; ++j) {
    m.k.push_back(j * 1.0 / speed);
    m.phi.push_back(universal_shear(m.k.back(), eps, nu));
  }
  return m;
}

TEST(EstimateDissipation, RecoversExactModelSpectra) {
  const double nu = 1.3e-6;
  for (double speed : {0.3, 0.7, 1.4}) {
    for (double eps : {1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 3e-5, 1e-4, 1e-3}) {
      Tmodel_spectrum m = model(eps, nu, speed);
      // Only spectra that meet the resolution rule, first point k_1 <= 0.02 k_s.
      if (m.k[1] > 0.02 * kolmogorov_wavenumber(eps, nu)) continue;
      const Tdiss_estimate e = estimate_dissipation(m.view(nu, 450.0 / speed, 3));
      const bool fit = eps >= 3e-5;
      EXPECT_NEAR(e.eps / eps, 1.0, fit ? 0.01 : 0.02) << speed << " " << eps;
      EXPECT_EQ(e.method, fit ? Teps_fit_method::inertial_subrange : Teps_fit_method::variance);
      EXPECT_LT(e.mad, fit ? 0.01 : 0.05);
      EXPECT_GT(e.k_max, 0.0);
      EXPECT_NEAR(e.var_resolved, variance_fraction(e.k_max / kolmogorov_wavenumber(e.eps, nu)),
                  1e-12);
    }
  }
}

TEST(EstimateDissipation, FlagBits) {
  const double nu = 1.3e-6;
  // A wildly scattered spectrum: FM far above the limit.
  Tmodel_spectrum noisy = model(1e-7, nu, 0.7);
  for (std::size_t j = 1; j < noisy.phi.size(); ++j) noisy.phi[j] *= j % 2 ? 20.0 : 0.05;
  EXPECT_EQ(estimate_dissipation(noisy.view(nu, 600.0, 3)).flags, flag_high_fm);
  // The anti-aliasing limit clips the integral to 7 cpm of a 1e-6 W/kg spectrum: unresolved.
  Tmodel_spectrum clipped = model(1e-6, nu, 0.7);
  const Tdiss_estimate low = estimate_dissipation(clipped.view(nu, 7.0, 3));
  EXPECT_LT(low.var_resolved, resolved_limit);
  EXPECT_EQ(low.flags & flag_unresolved, flag_unresolved);
  // Unusable spectra.
  Tmodel_spectrum bad = model(1e-7, nu, 0.7);
  bad.phi[40] = -1.0;
  EXPECT_EQ(estimate_dissipation(bad.view(nu, 600.0, 3)).flags, flag_no_estimate);
  EXPECT_EQ(estimate_dissipation(clipped.view(0.0, 600.0, 3)).flags, flag_no_estimate);
  EXPECT_EQ(estimate_dissipation(clipped.view(nu, 600.0, 0)).flags, flag_no_estimate);
  bad.phi[40] = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(estimate_dissipation(bad.view(nu, 600.0, 3)).flags, flag_no_estimate);
}

TEST(EstimateDissipation, InterProbeFlagAndCombinedRate) {
  const double nu = 1.3e-6, length = 2.0;
  Tdiss_estimate e[3];
  for (Tdiss_estimate& x : e) x.flags = 0;
  e[0].eps = 1e-8;
  e[1].eps = 1.5e-8;
  e[2].eps = 9e-8;
  flag_inconsistent_probes(e, 3, nu, length);
  EXPECT_EQ(e[0].flags, 0);
  EXPECT_EQ(e[1].flags, 0);
  EXPECT_EQ(e[2].flags, flag_inconsistent);
  EXPECT_NEAR(combined_rate(e, 3), std::sqrt(1.5e-16), 1e-22);
  // The smallest estimate is never flagged; one usable probe is never compared.
  e[2].flags = flag_no_estimate;
  e[1].eps = 1e-5;
  e[1].flags = 0;
  flag_inconsistent_probes(e, 3, nu, length);
  EXPECT_EQ(e[0].flags, 0);
  EXPECT_EQ(e[1].flags, flag_inconsistent);
  EXPECT_NEAR(combined_rate(e, 3), 1e-8, 1e-22);
  e[0].flags = flag_high_fm;
  EXPECT_EQ(combined_rate(e, 3), 0.0);
}

// The ATOMIX benchmark's cleaned spectra of a real profile against its published estimates.
TEST(EstimateDissipation, ReproducesTheAtomixBenchmark) {
  Tatomix_data d;
  ASSERT_EQ(read_atomix(QUENOR_TEST_DATA "/atomix/VMP250_HaroStrait_L3L4.nc", d), "");
  ASSERT_EQ(d.probes, 2);
  ASSERT_EQ(d.windows, 32);
  const std::vector<Tdiss_estimate> e = estimate_atomix(d);
  for (int p = 0; p < d.probes; ++p) {
    std::vector<double> ratio;
    double square = 0.0;
    int kmax_agree = 0, method_agree = 0, fm_agree = 0, flag_agree = 0;
    for (int w = 0; w < d.windows; ++w) {
      const Tdiss_estimate& x = e[p * d.windows + w];
      ASSERT_NE(x.flags, flag_no_estimate);
      const double r = std::log10(x.eps / d.at(d.eps, p, w));
      ratio.push_back(r);
      square += r * r;
      kmax_agree += std::fabs(x.k_max / d.at(d.kmax, p, w) - 1.0) < 0.15;
      method_agree += static_cast<int>(x.method) == d.at(d.method, p, w);
      fm_agree += std::fabs(x.fm / d.at(d.fom, p, w) - 1.0) < 0.2;
      flag_agree += (x.flags & flag_high_fm) == (static_cast<int>(d.at(d.flags, p, w)) & 1);
    }
    std::sort(ratio.begin(), ratio.end());
    EXPECT_NEAR((ratio[15] + ratio[16]) / 2.0, 0.0, 0.02) << "probe " << p;
    // Measured 0.015 (probe 1) and 0.046 (probe 2).
    EXPECT_LE(std::sqrt(square / d.windows), 0.10) << "probe " << p;
    EXPECT_GT(kmax_agree, d.windows / 2) << "probe " << p;
    // Measured 32 and 29 of 32.
    EXPECT_GE(method_agree, 7 * d.windows / 8) << "probe " << p;
    EXPECT_GT(fm_agree, d.windows / 2) << "probe " << p;
    EXPECT_GT(flag_agree, 3 * d.windows / 4) << "probe " << p;
  }
}

}  // namespace
