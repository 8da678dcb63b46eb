#include "numerics/instrument_response.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "numerics/column_routines.h"
#include "tests/numerics/sine_fit.h"

namespace {

constexpr double pi = std::numbers::pi;

TEST(InstrumentResponse, ProbeAndFilterFormulas) {
  struct Case {
    const char* what;
    double value, expected;
  };
  const Case cases[] = {
      {"probe at k0: half the power", probe_power_response(50.0, 50.0), 0.5},
      {"probe at 2 k0", probe_power_response(100.0, 50.0), 0.2},
      {"probe at 150 cpm, k0 50: a tenth", probe_power_response(150.0, 50.0), 0.1},
      {"probe at k = 0", probe_power_response(0.0, 50.0), 1.0},
      {"no probe response declared", probe_power_response(120.0, 0.0), 1.0},
      {"Butterworth at its cut-off", butterworth_power_response(98.0, 98.0, 8), 0.5},
      {"4-pole Butterworth an octave up", butterworth_power_response(200.0, 100.0, 4), 1.0 / 257.0},
      {"8-pole Butterworth an octave down", butterworth_power_response(50.0, 100.0, 8),
       1.0 / (1.0 + std::pow(0.5, 16))},
      // The ATOMIX benchmark profile: f_AA 98 Hz at 0.7 m/s.
      {"0.9 f_aa / U", anti_aliasing_wavenumber(98.0, 0.7), 0.9 * 98.0 / 0.7},
      {"speed sign ignored", anti_aliasing_wavenumber(98.0, -0.7), 126.0},
  };
  for (const Case& c : cases) EXPECT_NEAR(c.value, c.expected, 1e-12 * c.expected) << c.what;
}

TEST(InstrumentResponse, ForwardDifferenceGainAtTheQuotedFrequencies) {
  // Power gain over the ideal derivative at 1024 Hz (to the two decimals quoted).
  const double quoted[][2] = {{50.0, 1.06}, {100.0, 1.23}, {150.0, 1.48}};
  for (const auto& q : quoted)
    EXPECT_NEAR(forward_difference_gain(q[0], 1024.0), q[1], 0.005) << q[0] << " Hz";
  EXPECT_EQ(forward_difference_gain(0.0, 1024.0), 1.0);
  // Low frequencies approach the ideal derivative without cancellation.
  EXPECT_NEAR(forward_difference_gain(1e-6, 1024.0), 1.0, 1e-12);
}

// The gain as deriv3 shows it on a sampled sine: the power of its output at the sine's
// frequency over the ideal derivative's (2 pi f)^2.
TEST(InstrumentResponse, ForwardDifferenceGainIsWhatDeriv3Does) {
  const double fs = 1024.0;
  const int n = 8192;
  std::vector<double> t(n), y(n), d(n);
  for (double f : {3.0, 37.5, 100.0, 150.0, 260.0, 400.0}) {
    for (int i = 0; i < n; ++i) {
      t[i] = i / fs;
      y[i] = std::sin(2.0 * pi * f * t[i] + 0.3);
    }
    deriv3(y.data(), t.data(), d.data(), n);
    // Rows from 2 on hold full three-point slopes.
    const double measured = sine_power(d.data(), t.data(), 2, 8002, f) / std::pow(2.0 * pi * f, 2);
    EXPECT_NEAR(forward_difference_gain(f, fs), measured, 1e-6 * measured) << f << " Hz";
  }
}

}  // namespace
