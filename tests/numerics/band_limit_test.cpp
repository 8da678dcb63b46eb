// The band's upper end read from the observed spectrum, the noise-equivalent rate with its flag,
// and the noise floor estimated from a channel's quietest segments.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "dataset/opd_data.h"
#include "numerics/instrument_response.h"
#include "numerics/seawater_viscosity.h"
#include "numerics/shear_dissipation.h"
#include "numerics/shear_noise.h"

namespace {

constexpr double fs = 1024.0;
constexpr int fft_len = 1024;
constexpr double nu = 1.3e-6;

// Expected Welch spectrum [s^-2 per cpm] at speed U of turbulence eps [W/kg] through an 8-pole
// filter at f_cut [Hz] (0: none), plus white noise of rms sigma [1/s].
struct Tknown_spectrum {
  std::vector<double> k, phi, noise;
  Tshear_spectrum s;
  Tknown_spectrum(double eps, double U, double f_cut, double sigma, bool observed) {
    const int n = fft_len / 2 + 1;
    k.resize(n), phi.resize(n), noise.resize(n);
    for (int j = 0; j < n; ++j) {
      const double f = j * fs / fft_len;
      k[j] = f / U;
      noise[j] = white_noise_level(sigma, fs) * U;
      const double filter = f_cut > 0.0 ? butterworth_power_response(f, f_cut, 8) : 1.0;
      phi[j] = (j == 0 ? 0.0 : universal_shear(k[j], eps, nu)) * filter + noise[j];
    }
    s.k = k.data();
    s.phi = phi.data();
    s.n = n;
    s.nu = nu;
    s.k_aa = anti_aliasing_wavenumber(fs / 2.0, U);
    s.n_f = 7;
    s.noise = sigma > 0.0 ? noise.data() : nullptr;
    s.observed_limit = observed;
  }
};

TEST(BandLimit, StopsAtAnUndeclaredFilterAndAtTheNoise) {
  struct Tcase {
    double eps, speed, f_cut, sigma;
    Tband_limit why;   // what is to end the band
    double tolerance;  // decades, of the estimate with the observed limit
  };
  const Tcase cases[] = {
      // Energetic water at speed: K_95 lies beyond the filter's cut-off.
      {1e-5, 0.9, 100.0, 0.0, Tband_limit::roll_off, 0.05},
      {3e-6, 0.9, 100.0, 0.0, Tband_limit::roll_off, 0.05},
      {1e-5, 1.4, 100.0, 0.0, Tband_limit::roll_off, 0.05},
      // Quiet water under strong noise: the spectrum meets the floor well below K_95.
      {1e-9, 0.6, 0.0, 0.03, Tband_limit::noise_floor, 0.15},
  };
  for (const Tcase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.eps << " W/kg at " << c.speed << " m/s");
    const Tknown_spectrum blind(c.eps, c.speed, c.f_cut, c.sigma, false);
    const Tknown_spectrum seeing(c.eps, c.speed, c.f_cut, c.sigma, true);
    const Tdiss_estimate before = estimate_dissipation(blind.s);
    const Tdiss_estimate after = estimate_dissipation(seeing.s);
    EXPECT_EQ(after.limit, c.why);
    EXPECT_EQ(before.limit, Tband_limit::model);
    EXPECT_LT(after.k_max, before.k_max);
    EXPECT_NEAR(std::log10(after.eps / c.eps), 0.0, c.tolerance);
    // The blind estimate is the worse one.
    EXPECT_GT(std::fabs(std::log10(before.eps / c.eps)), std::fabs(std::log10(after.eps / c.eps)));
    if (c.f_cut > 0.0 && c.why == Tband_limit::roll_off) {
      // The band ends before the filter takes half the power, not far below it.
      EXPECT_LE(after.k_max, c.f_cut / c.speed);
      EXPECT_GE(after.k_max, 0.75 * c.f_cut / c.speed);
    }
  }
}

TEST(BandLimit, LeavesACleanSpectrumAlone) {
  for (double eps : {1e-9, 1e-8, 1e-7, 1e-6, 1e-5}) {
    for (double speed : {0.3, 0.7, 1.4}) {
      const Tdiss_estimate blind = estimate_dissipation(Tknown_spectrum(eps, speed, 0.0, 0.0, false).s);
      const Tdiss_estimate seeing = estimate_dissipation(Tknown_spectrum(eps, speed, 0.0, 0.0, true).s);
      EXPECT_EQ(seeing.limit, Tband_limit::model) << eps << " " << speed;
      EXPECT_EQ(seeing.eps, blind.eps) << eps << " " << speed;
      EXPECT_EQ(seeing.k_max, blind.k_max) << eps << " " << speed;
    }
  }
}

TEST(BandLimit, LeavesAMiscalibratedProbeToTheFigureOfMerit) {
  // Nine times the spectrum of a rate: the model's shape at another rate falls below the model
  // of its (too high) estimate, but never faster than the model; the band is the model's.
  for (double eps : {1e-8, 3e-7, 1e-6}) {
    Tknown_spectrum blind(eps, 0.7, 0.0, 0.0, false), seeing(eps, 0.7, 0.0, 0.0, true);
    for (double& v : blind.phi) v *= 9.0;
    for (double& v : seeing.phi) v *= 9.0;
    const Tdiss_estimate before = estimate_dissipation(blind.s);
    const Tdiss_estimate after = estimate_dissipation(seeing.s);
    EXPECT_EQ(after.limit, Tband_limit::model) << eps;
    EXPECT_EQ(after.k_max, before.k_max) << eps;
    EXPECT_EQ(after.fm, before.fm) << eps;
  }
}

TEST(BandLimit, NoiseEquivalentRateAndItsFlag) {
  // Noise alone apart from a trace of turbulence: the estimate is the noise's own rate.
  const Tknown_spectrum noisy(1e-12, 0.6, 0.0, 0.02, true);
  const Tdiss_estimate x = estimate_dissipation(noisy.s);
  ASSERT_NE(x.flags, flag_no_estimate);
  const double expected = 7.5 * nu * white_noise_level(0.02, fs) * 0.6 * x.k_max;
  EXPECT_NEAR(x.eps_noise / expected, 1.0, 1e-9);
  EXPECT_NE(x.flags & flag_noise, 0);
  // Turbulence well above the same noise: no flag, and a small noise-equivalent rate.
  const Tdiss_estimate y = estimate_dissipation(Tknown_spectrum(1e-7, 0.6, 0.0, 0.02, true).s);
  EXPECT_EQ(y.flags & flag_noise, 0);
  EXPECT_LT(y.eps_noise, y.eps / noise_limit);
  // Without a noise spectrum there is no noise rate.
  const Tdiss_estimate z = estimate_dissipation(Tknown_spectrum(1e-7, 0.6, 0.0, 0.0, true).s);
  EXPECT_EQ(z.eps_noise, 0.0);
}

TEST(ShearNoise, WhiteLevelHoldsTheVariance) {
  EXPECT_DOUBLE_EQ(white_noise_level(0.01, 1024.0), 2e-4 / 1024.0);
  EXPECT_DOUBLE_EQ(white_noise_rms(white_noise_level(0.037, 512.0), 512.0), 0.037);
}

TEST(ShearNoise, QuietestSegmentsGiveTheNoisePutIn) {
  // White noise of known rms under a strong low-frequency signal that comes and goes: the
  // quiet segments' band above 256 Hz holds the noise alone.
  struct Tcase {
    double sigma, signal;
  };
  for (const Tcase c : {Tcase{0.01, 0.5}, Tcase{0.003, 2.0}, Tcase{0.1, 0.0}}) {
    std::mt19937_64 engine(11);
    std::normal_distribution<double> normal(0.0, 1.0);
    const int n = 400 * fft_len;
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i) {
      const double t = i / fs;
      const double envelope = 0.5 * (1.0 + std::sin(2.0 * M_PI * t / 97.0));
      x[i] = c.sigma * normal(engine) + c.signal * envelope * std::sin(2.0 * M_PI * 3.1 * t);
    }
    x[5000] = missing_value;  // a segment with a gap is left out
    Tnoise_query q;
    q.fft_len = fft_len;
    q.fs = fs;
    q.f_low = 256.0;
    q.f_high = 460.0;
    const Tnoise_estimate e = quietest_noise_level(x.data(), n, q);
    EXPECT_EQ(e.segments, 399) << c.sigma;
    EXPECT_EQ(e.quiet, 40) << c.sigma;
    EXPECT_NEAR(white_noise_rms(e.level, fs) / c.sigma, 1.0, 0.03) << c.sigma;
  }
  // Too short a series, or an empty band: no estimate.
  std::vector<double> short_x(100, 1.0);
  Tnoise_query q;
  q.f_low = 256.0;
  q.f_high = 460.0;
  EXPECT_EQ(quietest_noise_level(short_x.data(), 100, q).level, 0.0);
  q.f_low = 600.0;
  std::vector<double> long_x(4096, 1.0);
  EXPECT_EQ(quietest_noise_level(long_x.data(), 4096, q).segments, 0);
}

}  // namespace
