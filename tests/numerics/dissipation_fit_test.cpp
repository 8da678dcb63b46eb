#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "dataset/opd_data.h"
#include "numerics/dissipation_fit.h"

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
constexpr double infinite = std::numeric_limits<double>::infinity();

constexpr double pi = std::numbers::pi;

TEST(Fft, MatchesTheDirectTransform) {
  std::mt19937_64 engine(11);
  std::uniform_real_distribution<double> value(-1.0, 1.0);
  for (int n = 16; n <= 1024; n *= 2) {
    std::vector<double> a(2 * n);
    for (double& v : a) v = value(engine);
    // Direct sum in long double with the exponentials of the n roots of unity.
    std::vector<std::complex<long double>> root(n);
    for (int r = 0; r < n; ++r) {
      const long double angle = 2.0L * std::numbers::pi_v<long double> * r / n;
      root[r] = {std::cos(angle), std::sin(angle)};
    }
    std::vector<std::complex<double>> expected(n);
    for (int j = 0; j < n; ++j) {
      std::complex<long double> sum = 0;
      for (int i = 0; i < n; ++i) {
        sum += std::complex<long double>(a[2 * i], a[2 * i + 1]) * root[(long(i) * j) % n];
      }
      expected[j] = std::complex<double>(double(sum.real()), double(sum.imag()));
    }
    fft(a.data(), n);
    double worst = 0.0;
    for (int j = 0; j < n; ++j) {
      worst = std::max(worst, std::abs(std::complex<double>(a[2 * j], a[2 * j + 1]) - expected[j]));
    }
    EXPECT_LT(worst, 1e-12 * n) << n;
  }
}

TEST(Fft, OtherLengthsAreLeftAlone) {
  std::vector<double> a = {1, 2, 3, 4, 5, 6};
  for (int n : {3, 0, -4}) {
    fft(a.data(), n);
    EXPECT_EQ(a, (std::vector<double>{1, 2, 3, 4, 5, 6}));
  }
}

TEST(BartlettWindow, ZeroAtTheEndsOneInTheMiddle) {
  std::vector<double> w(512);
  bartlett_window(w.data(), 512);
  EXPECT_EQ(w[0], 0.0);
  EXPECT_EQ(w[511], 0.0);
  EXPECT_EQ(w[255], 510.0 / 511.0);
  EXPECT_EQ(w[256], 510.0 / 511.0);
  for (int i = 0; i < 512; ++i) EXPECT_EQ(w[i], w[511 - i]) << i;
  EXPECT_DOUBLE_EQ(w[100], 200.0 / 511.0);

  std::vector<double> odd(17);
  bartlett_window(odd.data(), 17);
  EXPECT_EQ(odd[8], 1.0);
  EXPECT_EQ(odd[4], 0.5);
  EXPECT_EQ(odd[12], 0.5);
}

TEST(PowerSpectrum, AcceptsOnlyPowersOfTwoFromSixteen) {
  std::vector<double> x(1024, 1.0);
  for (int n : {500, 8, 1, 0, 24}) {
    std::vector<double> p(1024, -5.0);
    power_spectrum(x.data(), n, p.data());
    for (double v : p) ASSERT_EQ(v, -5.0) << n;
  }
}

TEST(PowerSpectrum, ParsevalWithTheWindow) {
  // sum_j |X_j|^2 = n sum_i (w_i x_i)^2, so sum_j p_j = n sum (w x)^2 / sum w^2.
  std::mt19937_64 engine(5);
  std::normal_distribution<double> value(0.0, 2.0);
  for (int n : {16, 64, 512, 4096}) {
    std::vector<double> x(n), p(n), w(n);
    for (double& v : x) v = value(engine);
    bartlett_window(w.data(), n);
    double windowed = 0.0, weights = 0.0;
    for (int i = 0; i < n; ++i) windowed += w[i] * x[i] * w[i] * x[i], weights += w[i] * w[i];
    power_spectrum(x.data(), n, p.data());
    double total = 0.0;
    for (double v : p) total += v;
    EXPECT_NEAR(total, n * windowed / weights, 1e-9 * total) << n;
  }
}

TEST(PowerSpectrum, CosineAtABinFrequency) {
  // A cosine of amplitude A at bin m: X_m = X_(n-m) ~ (A/2) sum w, so p_m = A^2 (sum w)^2 /
  // (4 sum w^2) ~ 3 n A^2 / 16 for the Bartlett window; its side lobes fall off as 1/k^4 in
  // power, below 1e-3 from five bins away.
  const int n = 512, m = 40;
  const double amplitude = 3.0;
  std::vector<double> x(n), p(n);
  for (int i = 0; i < n; ++i) x[i] = amplitude * std::cos(2.0 * pi * m * i / n);
  power_spectrum(x.data(), n, p.data());
  EXPECT_NEAR(p[m], 3.0 * n * amplitude * amplitude / 16.0, 0.01 * p[m]);
  EXPECT_DOUBLE_EQ(p[m], p[n - m]);
  for (int j = 0; j < n; ++j) {
    if (std::abs(j - m) > 4 && std::abs(j - (n - m)) > 4) {
      EXPECT_LT(p[j], 1e-3 * p[m]) << j;
    }
  }
}

TEST(FoldSpectrum, DoublesTheEndsAndAddsTheMirror) {
  const double p[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  double s[5];
  fold_spectrum(p, 8, 2.0, s);
  const double expected[5] = {1.0, (2 + 8) / 2.0, (3 + 7) / 2.0, (4 + 6) / 2.0, 5.0};
  for (int j = 0; j < 5; ++j) EXPECT_DOUBLE_EQ(s[j], expected[j]) << j;
}

TEST(SectionWaveNumbers, SpacingIsFsOverNTimesSpeed) {
  double k[257];
  for (double speed : {0.5, -0.5}) {
    section_wave_numbers(k, 512, 1024.0, speed);
    EXPECT_EQ(k[0], 0.0);
    EXPECT_DOUBLE_EQ(k[1], 4.0);
    EXPECT_DOUBLE_EQ(k[256], 1024.0);
  }
  section_wave_numbers(k, 512, 1024.0, 0.0);
  EXPECT_EQ(k[3], missing_value);
}

TEST(Viscosity, Values) {
  struct Case {
    double t, nu;
  };
  const double at20 = (1.792747 - 1.0252206 + 0.23674580) * 1e-6;
  const Case cases[] = {
      {20.0, 1.00427220e-6},
      {60.0, at20},
      {0.0, 1.792747e-6},
      {-2.0, (1.792747 + 0.10252206 + 0.002367458) * 1e-6},
      {50.0, (1.792747 - 2.5630515 + 1.47966125) * 1e-6},
      {-2.5, at20},
      {50.5, at20},
      {missing_value, at20},
      {not_a_number, at20},
      {infinite, at20},
      {10.0, (1.792747 - 0.5126103 + 0.05918645) * 1e-6},
  };
  for (const Case& c : cases) EXPECT_NEAR(viscosity(c.t), c.nu, 1e-15) << c.t;
}

// Integral of the model spectrum: with u = 20 k / k_s it is (eps / nu) * 8.05 * 20^(-4/3) *
// integral of u^(1/3) / (1 + u^3.7), and integral_0^inf u^(a-1) / (1 + u^b) du =
// (pi / b) / sin(pi a / b). So 7.5 nu * integral / eps is a pure number.
double model_dissipation_ratio() {
  const double a = 4.0 / 3.0, b = 3.7;
  return 7.5 * 8.05 * std::pow(20.0, -a) * (pi / b) / std::sin(pi * a / b);
}

TEST(ModelSpectrum, IntegralFollowsTheDissipationRate) {
  // The isotropic relation eps = 7.5 nu <shear^2> holds for the model within a few percent;
  // the closed form above pins the constants 8.05, 20 and 3.7 and the absence of 2 pi.
  EXPECT_NEAR(model_dissipation_ratio(), 1.04, 0.01);
  for (double eps : {1e-9, 1e-7, 1e-5}) {
    for (double t : {2.0, 20.0}) {
      const double nu = viscosity(t);
      const double k_s = std::pow(eps / (nu * nu * nu), 0.25);
      // Integrate in log k from 1e-6 k_s to 1e3 k_s (the tails hold far less than 1e-4).
      const int steps = 200000;
      const double lo = std::log(1e-6 * k_s), hi = std::log(1e3 * k_s), h = (hi - lo) / steps;
      std::vector<double> k(steps + 1), phi(steps + 1);
      for (int i = 0; i <= steps; ++i) k[i] = std::exp(lo + i * h);
      model_spectrum(phi.data(), k.data(), steps + 1, eps, t);
      double integral = 0.0;
      for (int i = 0; i <= steps; ++i)
        integral += (i == 0 || i == steps ? 0.5 : 1.0) * phi[i] * k[i] * h;
      EXPECT_NEAR(7.5 * nu * integral / eps, model_dissipation_ratio(), 1e-4) << eps << " " << t;
    }
  }
}

TEST(ModelSpectrum, InertialSubrangeAndZero) {
  // Far below k_s the spectrum is 8.05 eps^(2/3) k^(1/3), whatever the viscosity.
  const double eps = 1e-6;
  double k[3] = {0.0, 1e-4, 1e-3}, phi[3];
  for (double t : {0.0, 25.0}) {
    model_spectrum(phi, k, 3, eps, t);
    EXPECT_EQ(phi[0], 0.0);
    for (int j = 1; j < 3; ++j) {
      EXPECT_NEAR(phi[j] / (8.05 * std::pow(eps, 2.0 / 3.0) * std::cbrt(k[j])), 1.0, 1e-6);
    }
  }
}

TEST(ModelSpectrum, UndefinedRateOrWaveNumberGivesMissing) {
  double k[2] = {5.0, -1.0}, phi[2];
  for (double eps : {0.0, -1e-8, not_a_number, infinite}) {
    model_spectrum(phi, k, 2, eps, 10.0);
    EXPECT_EQ(phi[0], missing_value) << eps;
    EXPECT_EQ(phi[1], missing_value) << eps;
  }
  model_spectrum(phi, k, 2, 1e-8, 10.0);
  EXPECT_GT(phi[0], 0.0);
  EXPECT_EQ(phi[1], missing_value);
}

struct Section {
  std::vector<double> k = std::vector<double>(257), s = std::vector<double>(257);
};

Section model_section(double eps, double t, double speed) {
  Section sec;
  section_wave_numbers(sec.k.data(), 512, 1024.0, speed);
  model_spectrum(sec.s.data(), sec.k.data(), 257, eps, t);
  return sec;
}

// Mean log10 deviation of measured from model spectrum over the fit's last band.
double band_deviation(const Section& sec, double eps, double t, double wave_min, double wave_max) {
  const double nu = viscosity(t);
  const double k_max = std::pow(eps / (nu * nu * nu), 0.25) / 10.0;
  std::vector<double> phi(257);
  model_spectrum(phi.data(), sec.k.data(), 257, eps, t);
  double sum = 0.0;
  int count = 0;
  for (int j = 1; j < 257 && sec.k[j] <= k_max && sec.k[j] <= wave_max; ++j) {
    if (sec.k[j] >= wave_min) sum += std::log10(sec.s[j]) - std::log10(phi[j]), ++count;
  }
  return count > 0 ? sum / count : 0.0;
}

TEST(EpsFit, RecoversTheRateOfAModelSpectrum) {
  // The fit stops once the mean log10 deviation over its band is at most 0.05 and applies that
  // last correction; the spectrum grows at least like eps^(2/3) in the band, so the rate is
  // then within 10^(0.05 * 1.5) = 10^0.075 (a factor 1.19) of the truth.
  for (double eps : {1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5}) {
    for (double t : {1.0, 20.0}) {
      for (double speed : {0.5, 1.0, 2.0}) {
        const Section sec = model_section(eps, t, speed);
        const double fitted = eps_fit(sec.s.data(), sec.k.data(), 257, t, 2.0, 30.0);
        SCOPED_TRACE(testing::Message() << "eps " << eps << " T " << t << " speed " << speed);
        ASSERT_GT(fitted, 0.0);
        EXPECT_LE(std::fabs(std::log10(fitted / eps)), 0.075);
        EXPECT_LE(std::fabs(band_deviation(sec, fitted, t, 2.0, 30.0)), 0.05);
      }
    }
  }
}

TEST(EpsFit, ScalingTheSpectrumScalesTheRate) {
  // In the band the model goes like eps^(2/3) k^(1/3) at low k and steeper beyond: ten times
  // the spectrum means between 10^0.6 and 10^1.5 times the rate (within the fit's tolerance).
  const Section sec = model_section(1e-8, 10.0, 1.0);
  Section scaled = sec;
  for (double& v : scaled.s) v *= 10.0;
  const double base = eps_fit(sec.s.data(), sec.k.data(), 257, 10.0, 2.0, 30.0);
  const double more = eps_fit(scaled.s.data(), scaled.k.data(), 257, 10.0, 2.0, 30.0);
  const double decades = std::log10(more / base);
  EXPECT_GT(decades, 0.6 - 0.15);
  EXPECT_LT(decades, 1.5 + 0.15);
}

TEST(EpsFit, BandWithoutValues) {
  // At 0.1 m/s and 1024 Hz the first wave number above 0 is 20 cpm, beyond the first upper
  // limit of 10 cpm: the fit keeps its start value. From wave_min 16 on the limit is 21 cpm.
  const Section sec = model_section(1e-7, 10.0, 0.1);
  EXPECT_EQ(eps_fit(sec.s.data(), sec.k.data(), 257, 10.0, 2.0, 30.0), 1.0e-10);
  EXPECT_EQ(eps_fit(sec.s.data(), sec.k.data(), 257, 10.0, 5.9, 30.0), 1.0e-10);
  const double wide = eps_fit(sec.s.data(), sec.k.data(), 257, 10.0, 16.0, 30.0);
  EXPECT_NE(wide, 1.0e-10);
  EXPECT_LE(std::fabs(std::log10(wide / 1e-7)), 0.075);
  // wave_max below the first wave number.
  EXPECT_EQ(eps_fit(sec.s.data(), sec.k.data(), 257, 10.0, 16.0, 19.0), 1.0e-10);
}

TEST(EpsFit, ReportsTheBandOfItsLastPass) {
  // At 1 m/s the wave numbers are 2 cpm apart: the band starts on the first one at or above
  // wave_min and ends on a grid point at most wave_max and near k_s / 10 of the rate.
  for (double eps : {1e-9, 1e-7, 1e-5}) {
    const Section sec = model_section(eps, 10.0, 1.0);
    Tfit_band band;
    const double fitted = eps_fit(sec.s.data(), sec.k.data(), 257, 10.0, 3.0, 30.0, &band);
    SCOPED_TRACE(eps);
    EXPECT_EQ(fitted, eps_fit(sec.s.data(), sec.k.data(), 257, 10.0, 3.0, 30.0));
    EXPECT_EQ(band.low, 4.0);
    EXPECT_LE(band.high, 30.0);
    EXPECT_GE(band.high, band.low);
    EXPECT_EQ(std::fmod(band.high, 2.0), 0.0);
    const double nu = viscosity(10.0);
    const double tenth_k_s = std::pow(fitted / (nu * nu * nu), 0.25) / 10.0;
    EXPECT_GT(band.high, std::min(30.0, tenth_k_s) * 0.8 - 2.0);
  }
  // No pass with a point in the band: both ends 0.
  const Section slow = model_section(1e-7, 10.0, 0.1);
  Tfit_band band{1.0, 2.0};
  EXPECT_EQ(eps_fit(slow.s.data(), slow.k.data(), 257, 10.0, 2.0, 30.0, &band), 1.0e-10);
  EXPECT_EQ(band.low, 0.0);
  EXPECT_EQ(band.high, 0.0);
}

TEST(EpsFit, SpectrumValueOfZeroOrBelowInTheBandGivesMissing) {
  for (double bad : {0.0, -1e-6, missing_value, not_a_number}) {
    Section sec = model_section(1e-7, 10.0, 1.0);
    sec.s[3] = bad;  // k = 6 cpm
    EXPECT_EQ(eps_fit(sec.s.data(), sec.k.data(), 257, 10.0, 2.0, 30.0), missing_value) << bad;
  }
  // Outside the band it does not matter.
  Section sec = model_section(1e-7, 10.0, 1.0);
  sec.s[0] = 0.0;
  sec.s[200] = -1.0;
  const double fitted = eps_fit(sec.s.data(), sec.k.data(), 257, 10.0, 2.0, 30.0);
  EXPECT_LE(std::fabs(std::log10(fitted / 1e-7)), 0.075);
}

}  // namespace
