// The synthetic probe signal through the product's own conversion, and the anti-aliasing filter.
#include "synth/probe_signal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "numerics/column_routines.h"
#include "numerics/instrument_response.h"
#include "tests/numerics/sine_fit.h"

namespace {

constexpr double pi = std::numbers::pi;
constexpr double fs = 1024.0;
constexpr int n = 16384;

struct Tsine {
  std::vector<double> t, y;
  explicit Tsine(double f) : t(n), y(n) {
    for (int i = 0; i < n; ++i) {
      t[i] = i / fs;
      y[i] = std::sin(2.0 * pi * f * t[i] + 0.7);
    }
  }
};

// Power of the shear the shear stage's conversion (default density and sensitivity) reads from
// the probe signal, over the power of the shear written, away from both ends.
double round_trip_power(double f, Tprobe_integral integral) {
  const Tsine shear(f);
  const std::vector<double> speed(n, 0.7);
  const std::vector<double> raw = probe_signal(shear.y, speed, fs, integral);
  std::vector<double> converted(n);
  shear_from_raw(converted.data(), raw.data(), speed.data(), shear.t.data(), n, 1024.0, 0.003);
  return sine_power(converted.data(), shear.t.data(), 2048, n - 2048, f) /
         sine_power(shear.y.data(), shear.t.data(), 2048, n - 2048, f);
}

TEST(ProbeSignal, ConversionGivesTheShearBackButForTheDifferencingGain) {
  for (double f : {2.0, 25.0, 50.0, 100.0, 150.0, 250.0, 400.0}) {
    SCOPED_TRACE(f);
    const double gain = forward_difference_gain(f, fs);
    // The interval filter's 64 windowed taps are exact to 2e-4 up to 0.6 of the Nyquist
    // frequency, to 1e-3 up to 0.8.
    EXPECT_NEAR(round_trip_power(f, Tprobe_integral::exact), gain,
                (f <= 300.0 ? 2e-4 : 1e-3) * gain);
    // The sum of the samples adds (t/2)^2 / sin^2(t/2): 27 % over the shear at 100 Hz.
    const double half = pi * f / fs;
    const double sum_gain = gain * half * half / (std::sin(half) * std::sin(half));
    EXPECT_NEAR(round_trip_power(f, Tprobe_integral::sample_sum), sum_gain, 2e-4 * sum_gain);
  }
  EXPECT_NEAR(round_trip_power(100.0, Tprobe_integral::sample_sum), 1.27, 0.01);
}

TEST(ProbeSignal, AntiAliasingFilterIsTheStatedButterworth) {
  const double cutoff = 98.0;
  for (double f : {10.0, 60.0, 88.2, 98.0, 120.0, 200.0}) {
    SCOPED_TRACE(f);
    Tsine signal(f);
    std::vector<double> filtered = signal.y;
    anti_aliasing_filter(filtered, fs, cutoff, aa_filter_order);
    const double measured = sine_power(filtered.data(), signal.t.data(), 4096, n, f) /
                            sine_power(signal.y.data(), signal.t.data(), 4096, n, f);
    const double digital = butterworth_power_response(std::tan(pi * f / fs),
                                                      std::tan(pi * cutoff / fs), aa_filter_order);
    EXPECT_NEAR(measured, digital, 1e-4 * digital + 1e-9);
    // Close to the analogue filter's response up to the cut-off.
    if (f <= cutoff) {
      EXPECT_NEAR(measured, butterworth_power_response(f, cutoff, aa_filter_order), 0.1);
    }
  }
}

}  // namespace
