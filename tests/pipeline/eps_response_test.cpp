// The corrected estimate's instrument response: the factors per window against their formulas.
#include "pipeline/eps_response.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "numerics/shear_dissipation.h"

namespace {

// The sampling rate in Hz shared by the correction and the expected formula; its Nyquist frequency
// of 512 Hz is the default upper limit.
constexpr double fs = 1024.0;

// Builds corrected-method settings with a single probe_k0 entry; the other fields keep their
// defaults.
Testimate_params instrument(double probe_k0, double f_aa, Tshear_difference difference) {
  Testimate_params p;
  p.method = Teps_method::corrected;
  p.probe_k0 = {probe_k0};
  p.f_aa = f_aa;
  p.difference = difference;
  return p;
}

// (1 + (k / k0)^2) over the forward difference's gain, written out from the operator's
// transfer function -3 + 4 e^(it) - e^(2it) over the ideal 2 i t.
double expected_factor(double k, double k_hold, double k0, bool difference, double speed) {
  // t is the phase advance per sample at wavenumber k in cpm, whose frequency is k times speed.
  const double t = 2.0 * std::numbers::pi * k * speed / fs;
  double gain = 1.0;
  // At t = 0 the ratio is 0 / 0, so the gain is kept at 1; with no difference operator it is 1
  // everywhere.
  if (difference && t > 0.0) {
    const double re = -3.0 + 4.0 * std::cos(t) - std::cos(2.0 * t);
    const double im = 4.0 * std::sin(t) - std::sin(2.0 * t);
    // The squared magnitude of the operator's response divided by that of 2 i t, so the result is
    // a power ratio.
    gain = (re * re + im * im) / (4.0 * t * t);
  }
  // Clamping k at k_hold makes the probe factor flat beyond that wavenumber; k0 = 0 turns the
  // probe term off.
  const double r = k0 > 0.0 ? std::min(k, k_hold) / k0 : 0.0;
  return (1.0 + r * r) / gain;
}

TEST(EpsResponse, FactorsAreTheFormulasHeldBeyondTheRange) {
  struct Case {
    const char* what;
    Testimate_params p;
    double speed;
    double k_hold;  // cpm: where the probe's factor stops growing
  };
  const Case cases[] = {
      {"declared cut-off at 0.7 m/s: 0.9 * 98 / 0.7 = 126 cpm",
       instrument(50.0, 98.0, Tshear_difference::forward_three_point), 0.7, 126.0},
      {"none declared at 1.4 m/s: Nyquist range, the 150 cpm ceiling holds",
       instrument(50.0, 0.0, Tshear_difference::forward_three_point), 1.4, k_max_ceiling},
      {"fast and filtered: 0.9 * 98 / 2 = 44.1 cpm",
       instrument(48.0, 98.0, Tshear_difference::forward_three_point), 2.0, 44.1},
      {"no probe response, difference only",
       instrument(0.0, 98.0, Tshear_difference::forward_three_point), 0.7, 126.0},
      {"ideal shear: nothing to divide out", instrument(0.0, 0.0, Tshear_difference::none), 0.7,
       k_max_ceiling},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Tresponse_correction r(c.p, fs);
    const int n = c.p.fft_len / 2 + 1;
    std::vector<double> k(n), factor(n);
    // Wavenumbers of the FFT bins in cpm: bin frequency j fs / fft_len divided by speed.
    for (int j = 0; j < n; ++j) k[j] = j * fs / c.p.fft_len / c.speed;
    r.factors(c.speed, k.data(), n, 0, factor.data());
    const bool difference = c.p.difference == Tshear_difference::forward_three_point;
    for (int j = 0; j < n; ++j) {
      const double expected = expected_factor(k[j], c.k_hold, c.p.probe_k0[0], difference, c.speed);
      // The tolerance is relative, because the factors grow large toward the top of the range.
      ASSERT_NEAR(factor[j], expected, 1e-9 * expected) << "k = " << k[j];
    }
    // The limit is 0.9 times f_aa, or the Nyquist frequency when f_aa is 0, divided by speed. At
    // 1.4 m/s that is 0.9 * 512 / 1.4, about 329 cpm, which is above the 150 cpm ceiling the probe
    // factor is held at.
    EXPECT_NEAR(estimate_range_limit(c.p, fs, c.speed),
                0.9 * (c.p.f_aa > 0.0 ? c.p.f_aa : fs / 2.0) / c.speed, 1e-9);
  }
}

TEST(EpsResponse, SettingsAreCheckedByName) {
  struct Case {
    double probe_k0, f_aa;
    const char* names;  // nullptr: accepted
  };
  // probe_k0 may be 0 or lie from 10 to 1000, and 9, 1001 and -50 fail. f_aa may be 0 up to fs / 2
  // = 512, and -1, 512.5 and NaN fail.
  const Case cases[] = {
      {50.0, 0.0, nullptr},   {0.0, 512.0, nullptr},     {1000.0, 98.0, nullptr},
      {9.0, 0.0, "probe_k0"}, {1001.0, 0.0, "probe_k0"}, {-50.0, 0.0, "probe_k0"},
      {50.0, -1.0, "f_aa"},   {50.0, 512.5, "f_aa"},     {50.0, NAN, "f_aa"},
  };
  for (const Case& c : cases) {
    const std::string msg =
        check_response_params(instrument(c.probe_k0, c.f_aa, Tshear_difference::none), fs);
    if (c.names == nullptr) {
      EXPECT_EQ(msg, "") << c.probe_k0 << " " << c.f_aa;
    } else {
      // rfind from position 0 tests only that the message starts with the offending setting's
      // name.
      EXPECT_EQ(msg.rfind(c.names, 0), 0u) << msg;
    }
  }
}

}  // namespace
