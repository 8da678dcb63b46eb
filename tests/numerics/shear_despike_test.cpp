#include "numerics/shear_despike.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "dataset/opd_data.h"

namespace {

constexpr double fs = 1024.0;
constexpr int before = 20, after = 41;  // 20 ms and 40 ms at 1024 Hz

// Gaussian noise of unit rms (Box-Muller), the same on every platform.
std::vector<double> noise(int n, std::uint64_t seed) {
  std::mt19937_64 engine(seed);
  auto unit = [&] { return (static_cast<double>(engine() >> 11) + 0.5) * 0x1p-53; };
  std::vector<double> v(static_cast<std::size_t>(n));
  for (double& x : v)
    x = std::sqrt(-2.0 * std::log(unit())) * std::cos(2.0 * std::numbers::pi * unit());
  return v;
}

double variance(const std::vector<double>& v) {
  double sum = 0.0, squares = 0.0;
  for (double x : v) sum += x;
  const double mean = sum / static_cast<double>(v.size());
  for (double x : v) squares += (x - mean) * (x - mean);
  return squares / static_cast<double>(v.size());
}

Tshear_despike_params params() {
  Tshear_despike_params p;
  p.fs = fs;
  return p;
}

TEST(ShearDespike, SpikesAndTheirMarginsBecomeTheLocalMean) {
  const std::vector<double> turbulence = noise(20 * 1024, 7);
  std::vector<double> values = turbulence;
  // Three-sample hits of 20 times the rms; the two at 16 s lie closer than their margins and
  // make one range. Expected ranges [from, to).
  struct Hit {
    int at;
    double sign;
  };
  const Hit hits[] = {{3000, 1}, {7700, -1}, {12300, 1}, {16400, 1}, {16430, -1}};
  for (const Hit& h : hits)
    for (int k = 0; k < 3; ++k) values[h.at + k] += 20.0 * h.sign;
  const std::vector<std::pair<int, int>> ranges = {{3000 - before, 3003 + after},
                                                   {7700 - before, 7703 + after},
                                                   {12300 - before, 12303 + after},
                                                   {16400 - before, 16433 + after}};
  std::vector<char> replaced(values.size(), 0);
  const Tshear_despike_result r = despike_shear(values.data(), static_cast<int>(values.size()),
                                                params(), missing_value, replaced.data());

  std::vector<char> expected(values.size(), 0);
  int expected_count = 0;
  for (const auto& [from, to] : ranges) {
    for (int i = from; i < to; ++i) expected[i] = 1;
    expected_count += to - from;
    // One value over the range, the mean of the signal half a second either side of it.
    double sum = 0.0;
    for (int i = from - 512; i < from; ++i) sum += turbulence[i];
    for (int i = to; i < to + 512; ++i) sum += turbulence[i];
    for (int i = from; i < to; ++i) EXPECT_NEAR(values[i], sum / 1024.0, 1e-12) << i;
  }
  EXPECT_EQ(replaced, expected);
  EXPECT_EQ(r.replaced, expected_count);
  EXPECT_EQ(r.passes, 1);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!expected[i]) {
      EXPECT_EQ(values[i], turbulence[i]) << i;
    }
  }
  // The hits raised the variance by a quarter; what is left is the turbulence's.
  EXPECT_NEAR(variance(values) / variance(turbulence), 1.0, 0.02);
}

// Passes are capped (ATOMIX's limit of 8 by default); spikes a search after the last allowed
// pass still finds are marked as left, not replaced.
TEST(ShearDespike, SpikesBeyondThePassLimitAreMarkedLeft) {
  const std::vector<double> turbulence = noise(20 * 1024, 5);
  std::vector<double> hit = turbulence;
  for (int at : {4000, 11000})
    for (int k = 0; k < 3; ++k) hit[at + k] += 20.0;
  const int spike_samples = 2 * (before + 3 + after);
  EXPECT_EQ(Tshear_despike_params{}.max_passes, 8);
  struct Tcase {
    int max_passes, passes, replaced, left;
  };
  for (const Tcase c : {Tcase{0, 0, 0, spike_samples}, Tcase{1, 1, spike_samples, 0},
                        Tcase{8, 1, spike_samples, 0}}) {
    std::vector<double> values = hit;
    std::vector<char> marks(values.size(), 0);
    Tshear_despike_params p = params();
    p.max_passes = c.max_passes;
    const Tshear_despike_result r =
        despike_shear(values.data(), static_cast<int>(values.size()), p, missing_value,
                      marks.data());
    EXPECT_EQ(r.passes, c.passes) << c.max_passes;
    EXPECT_EQ(r.replaced, c.replaced) << c.max_passes;
    EXPECT_EQ(r.left, c.left) << c.max_passes;
    int marked_left = 0, marked_replaced = 0;
    for (char m : marks) {
      marked_left += (m & despike_left) != 0;
      marked_replaced += (m & despike_replaced) != 0;
    }
    EXPECT_EQ(marked_left, c.left) << c.max_passes;
    EXPECT_EQ(marked_replaced, c.replaced) << c.max_passes;
    if (c.max_passes == 0) {
      EXPECT_EQ(values, hit);
      EXPECT_EQ(marks[4000], despike_left);
    }
  }
}

TEST(ShearDespike, RingingAfterAHitGoesWithIt) {
  // A hit makes the probe ring for some 50 ms: here decaying at 60 Hz from 30 times the rms.
  const std::vector<double> turbulence = noise(20 * 1024, 11);
  std::vector<double> values = turbulence;
  for (int k = 0; k < 80; ++k)
    values[9000 + k] +=
        30.0 * std::exp(-k / 15.0) * std::sin(2.0 * std::numbers::pi * 60.0 * k / fs);
  std::vector<char> replaced(values.size(), 0);
  const Tshear_despike_result r = despike_shear(values.data(), static_cast<int>(values.size()),
                                                params(), missing_value, replaced.data());
  EXPECT_GE(r.passes, 1);
  EXPECT_LT(r.replaced, 200);
  // Replaced for as long as the ringing stands out of the turbulence.
  for (int k = 0; k < 45; ++k) EXPECT_EQ(replaced[9000 + k], 1) << k;
  EXPECT_NEAR(variance(values) / variance(turbulence), 1.0, 0.02);
}

TEST(ShearDespike, QuietSignalsMissingValuesAndUnusableRatesStayAsTheyAre) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<double> turbulence = noise(8 * 1024, 3);
  struct Case {
    const char* what;
    double rate;
    bool spike;
  };
  for (const Case c :
       {Case{"turbulence alone", fs, false}, Case{"rate too low for the filters", 0.9, true},
        Case{"hit next to missing values", fs, true}}) {
    std::vector<double> values = turbulence;
    if (c.spike) values[4000] = 40.0;
    values[4010] = missing_value;
    values[4011] = nan;
    std::vector<char> replaced(values.size(), 0);
    Tshear_despike_params p = params();
    p.fs = c.rate;
    const Tshear_despike_result r = despike_shear(values.data(), static_cast<int>(values.size()), p,
                                                  missing_value, replaced.data());
    EXPECT_EQ(values[4010], missing_value) << c.what;
    EXPECT_TRUE(std::isnan(values[4011])) << c.what;
    EXPECT_EQ(replaced[4010] + replaced[4011], 0) << c.what;
    if (c.spike && c.rate == fs) {
      // The range around the hit, less the two missing values.
      EXPECT_EQ(r.replaced, before + 1 + after - 2) << c.what;
      EXPECT_NE(values[4000], 40.0) << c.what;
    } else {
      EXPECT_EQ(r.replaced, 0) << c.what;
      EXPECT_EQ(r.passes, 0) << c.what;
      for (std::size_t i = 0; i < values.size(); ++i) {
        if (i == 4010 || i == 4011) continue;
        EXPECT_EQ(values[i], c.spike && i == 4000 ? 40.0 : turbulence[i]);
      }
    }
  }
  std::vector<double> empty(5, missing_value);
  EXPECT_EQ(despike_shear(empty.data(), 5, params(), missing_value).replaced, 0);
}

}  // namespace
