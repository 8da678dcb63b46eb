// Synthetic casts: columns, motion, hydrography, the true profile and the raw shear signals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "numerics/column_routines.h"
#include "numerics/dissipation_fit.h"
#include "numerics/seawater.h"
#include "synth/synthetic_cast.h"

namespace {

// Builds default parameters with only the mode, seed and a one-minute length changed; every other
// field keeps its default, so the tests that expect 60 * 1024 rows rely on the default sampling
// rate.
Tsynthparams short_cast(int mode, std::uint64_t seed = 1) {
  Tsynthparams params;
  params.mode = mode;
  params.seed = seed;
  params.minutes = 1.0;
  return params;
}

// Looks a column up by name; when it is absent the lookup records a test failure and a reference
// to a function-static empty vector comes back, so the reference stays valid after the call, while
// a found column's reference lives only as long as `cast`.
const std::vector<double>& values(const Tsynthcast& cast, const std::string& name) {
  const int index = find_column(cast.data, name);
  EXPECT_GE(index, 0) << name;
  static const std::vector<double> none;
  return index < 0 ? none : cast.data.columns[static_cast<std::size_t>(index)].values;
}

// Mean rate of change [unit/s] of a column over the samples from..to.
double mean_rate(const std::vector<double>& v, int from, int to, double fs) {
  // Endpoint difference scaled to per second: with fs = 1024, a pressure that rises 0.7 dbar from
  // sample 0 to sample 1024 gives 0.7 * 1024 / 1024 = 0.7 dbar/s; `from` and `to` must differ and
  // lie inside `v`.
  return (v[static_cast<std::size_t>(to)] - v[static_cast<std::size_t>(from)]) * fs / (to - from);
}

TEST(SyntheticCast, ColumnsAreTheOnesTheDefaultSettingsName) {
  struct Case {
    int mode;
    std::vector<std::string> names;
  };
  // Modes 0 and 1 record the same ten columns in the same order; mode 2 adds "vel" right after
  // "acc". The order is compared exactly.
  const std::vector<Case> cases = {
      {0, {"press", "temp", "cond", "she1", "she2", "acc", "fluo", "incx", "incy", "bat"}},
      {1, {"press", "temp", "cond", "she1", "she2", "acc", "fluo", "incx", "incy", "bat"}},
      {2, {"press", "temp", "cond", "she1", "she2", "acc", "vel", "fluo", "incx", "incy", "bat"}},
  };
  for (const Case& c : cases) {
    const Tsynthcast cast = make_synthetic_cast(short_cast(c.mode));
    EXPECT_EQ(cast.data.names, c.names) << "mode " << c.mode;
    EXPECT_EQ(cast.data.row_count, 60 * 1024);
    EXPECT_EQ(cast.data.units[0], "dbar");
    for (const Tdatacol& column : cast.data.columns) {
      ASSERT_EQ(column.values.size(), 60u * 1024u);
      // Every sample must be finite and must also not be the value that is_valid rejects.
      for (double v : column.values) ASSERT_TRUE(std::isfinite(v) && is_valid(v));
    }
    // The truth of a towed cast (mode 2) is laid out along distance; the other modes use pressure.
    EXPECT_EQ(cast.coordinate_name, c.mode == 2 ? "distance" : "pressure");
  }
}

// A repeat with seed 7 must match column by column, including the truth and its coordinate, while
// seed 8 must change both the shear and the truth.
TEST(SyntheticCast, TheSeedDecidesEverything) {
  const Tsynthcast a = make_synthetic_cast(short_cast(0, 7));
  const Tsynthcast b = make_synthetic_cast(short_cast(0, 7));
  const Tsynthcast c = make_synthetic_cast(short_cast(0, 8));
  ASSERT_EQ(a.data.col_count, b.data.col_count);
  for (int j = 0; j < a.data.col_count; ++j)
    EXPECT_EQ(a.data.columns[j].values, b.data.columns[j].values);
  EXPECT_EQ(a.epsilon, b.epsilon);
  EXPECT_EQ(a.coordinate, b.coordinate);
  EXPECT_NE(values(a, "she1"), values(c, "she1"));
  EXPECT_NE(a.epsilon, c.epsilon);
  // The two probes are independent realisations of the same turbulence.
  EXPECT_NE(values(a, "she1"), values(a, "she2"));
}

TEST(SyntheticCast, ProfilerMovesAsItsModeSays) {
  const double fs = 1024.0;
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    const Tsynthparams params = short_cast(mode);
    const Tsynthcast cast = make_synthetic_cast(params);
    const std::vector<double>& press = values(cast, "press");
    const int n = cast.data.row_count;
    // Mode 2 tows at a near-constant 20 dbar, so only the depth band and the speed sensor's
    // reading are checked, with no profiling test.
    if (mode == 2) {
      for (double p : press) ASSERT_NEAR(p, 20.0, 1.0);
      const std::vector<double>& vel = values(cast, "vel");
      for (double v : vel) ASSERT_NEAR(v, params.speed, 0.05 * params.speed);
      continue;
    }
    // Mode 0 profiles with rising pressure (sign +1), mode 1 with falling pressure (sign -1), so
    // the rate compared with the speed is positive in both cases.
    const double sign = mode == 0 ? 1.0 : -1.0;
    // Mode 1 starts deep enough to cover a minute at the speed plus 2 dbar: at 0.7 m/s that is 0.7
    // * 60 + 2 = 44 dbar.
    const double start = mode == 0 ? 0.3 : params.speed * 60.0 + 2.0;
    EXPECT_NEAR(press[0], start, 0.05);
    // Starts at rest, reaches 90 % of the speed within 5 s.
    EXPECT_LT(sign * mean_rate(press, 0, 256, fs), 0.2 * params.speed);
    EXPECT_GT(sign * mean_rate(press, 4 * 1024, 5 * 1024, fs), 0.9 * params.speed);
    // Then moves at the speed within a few per cent, second by second.
    for (int second = 6; second < 59; ++second) {
      const double rate = sign * mean_rate(press, second * 1024, (second + 1) * 1024, fs);
      ASSERT_NEAR(rate, params.speed, 0.05 * params.speed) << "second " << second;
    }
    // Over the whole minute the travel must match the speed within 5 %: at 0.7 m/s, 42 ± 2.1 dbar.
    EXPECT_NEAR(std::fabs(press[n - 1] - press[0]), params.speed * 60.0,
                0.05 * params.speed * 60.0);
  }
}

// A yo-yo recording: each cast profiles through its leg at the speed, is hauled back to near
// its start depth before the next leg and has layers (and a truth) of its own.
TEST(SyntheticCast, YoyoCastsProfileHaulBackAndHaveTheirOwnTruth) {
  const double fs = 1024.0;
  for (int mode : {0, 1}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    Tsynthparams params = short_cast(mode, 5);
    // Four minutes over three casts give an 80 s cycle per cast, the `cycle` used below.
    params.minutes = 4.0;
    params.casts = 3;
    const Tsynthcast cast = make_synthetic_cast(params);
    const std::vector<double>& press = values(cast, "press");
    const double sign = mode == 0 ? 1.0 : -1.0;
    ASSERT_EQ(cast.legs.size(), 3u);
    ASSERT_EQ(cast.cast_epsilon.size(), 3u);
    // The first cast's truth is the cast-level `epsilon`; the second must differ from it, so each
    // cast draws its own layers.
    EXPECT_EQ(cast.cast_epsilon[0], cast.epsilon);
    EXPECT_NE(cast.cast_epsilon[1], cast.epsilon);
    const double cycle = 80.0, leg = cycle_profiling * (cycle - cycle_pause);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_DOUBLE_EQ(cast.legs[k].start, k * cycle);
      EXPECT_DOUBLE_EQ(cast.legs[k].end, k * cycle + leg);
      // Leg start converted from seconds to a sample index at 1024 Hz.
      const int start = static_cast<int>(cast.legs[k].start * fs);
      // Back near the start depth when the leg begins, at the speed from 6 s into the leg.
      EXPECT_NEAR(press[start], press[0], 0.5);
      for (int second = 6; second < static_cast<int>(leg); ++second) {
        const int at = start + second * 1024;
        ASSERT_NEAR(sign * mean_rate(press, at, at + 1024, fs), params.speed,
                    0.05 * params.speed)
            << "second " << second;
      }
      // Hauled back at about three times the speed.
      const int haul = start + static_cast<int>((leg + 6.0) * fs);
      EXPECT_NEAR(-sign * mean_rate(press, haul, haul + 1024, fs),
                  yoyo_haul_factor * params.speed, 0.1 * yoyo_haul_factor * params.speed);
      for (double level : {10.0, 25.0}) {
        // The truth grid has 0.1 spacing, so a level maps to index round((level - first
        // coordinate) / 0.1); with a first coordinate of 0.0, level 10 gives index 100.
        const double truth = cast.cast_epsilon[k][static_cast<std::size_t>(
            std::lround((level - cast.coordinate.front()) / 0.1))];
        // With an explicit cast index, true_epsilon must reproduce that cast's own grid value to a
        // relative 1e-9.
        EXPECT_NEAR(true_epsilon(cast, level, static_cast<int>(k)), truth, 1e-9 * truth);
      }
    }
    // Index 3 is past the three casts, so no truth exists and the missing value comes back.
    EXPECT_EQ(true_epsilon(cast, 10.0, 3), missing_value);
    EXPECT_EQ(cast.truth_header.back().substr(0, 27), "casts=3 cycle=80 haul=2.1 l");
  }
}

TEST(SyntheticCast, HydrographyIsRealistic) {
  Tsynthparams params;  // 3 minutes at 0.7 m/s reach ~125 dbar
  const Tsynthcast cast = make_synthetic_cast(params);
  const std::vector<double>& press = values(cast, "press");
  const std::vector<double>& temp = values(cast, "temp");
  const std::vector<double>& cond = values(cast, "cond");
  // Every 97th row is sampled, which spreads the checks over the whole cast without testing each
  // row.
  for (int i = 0; i < cast.data.row_count; i += 97) {
    const double S = salinity(cond[i], temp[i], press[i]);
    ASSERT_GT(S, 34.25) << "row " << i;
    ASSERT_LT(S, 34.95) << "row " << i;
    ASSERT_GT(temp[i], 6.0);
    ASSERT_LT(temp[i], 19.0);
    // Warm mixed layer above the thermocline, cold water below it.
    if (press[i] < 15.0) {
      ASSERT_GT(temp[i], 17.0);
    } else if (press[i] > 60.0) {
      ASSERT_LT(temp[i], 8.0);
    }
    ASSERT_GT(cond[i], 30.0);
    ASSERT_LT(cond[i], 50.0);
  }
}

TEST(SyntheticCast, TrueProfileIsLayeredBetweenTheStatedRates) {
  for (int mode : {0, 1, 2}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    Tsynthparams params = short_cast(mode);
    params.minutes = 1.5;  // ~63 m
    const Tsynthcast cast = make_synthetic_cast(params);
    ASSERT_EQ(cast.coordinate.size(), cast.epsilon.size());
    ASSERT_GT(cast.coordinate.size(), 600u);
    // Consecutive truth levels are 0.1 apart, so more than 600 levels span more than 60 m.
    for (std::size_t i = 1; i < cast.coordinate.size(); ++i)
      ASSERT_NEAR(cast.coordinate[i] - cast.coordinate[i - 1], 0.1, 1e-9);
    // The levels cover every sample's coordinate.
    const std::vector<double>& press = values(cast, "press");
    // For a towed cast the truth must reach 97 % of the distance the speed covers: 0.7 * 1.5 * 60
    // * 0.97 ≈ 61.1 m; otherwise it must reach the deepest pressure.
    const double covered = mode == 2 ? params.speed * params.minutes * 60.0 * 0.97
                                     : *std::max_element(press.begin(), press.end());
    EXPECT_LE(cast.coordinate.front(),
              mode == 2 ? 0.0 : *std::min_element(press.begin(), press.end()));
    EXPECT_GE(cast.coordinate.back(), covered);
    const auto [lo, hi] = std::minmax_element(cast.epsilon.begin(), cast.epsilon.end());
    // The 1e-12 relative slack lets rates at exactly 1e-9 or 1e-6 pass after rounding.
    EXPECT_GE(*lo, 1e-9 * (1 - 1e-12));
    EXPECT_LE(*hi, 1e-6 * (1 + 1e-12));
    EXPECT_GE(std::log10(*hi / *lo), 0.8);
    // Layers: long stretches of nearly constant rate joined by short transitions.
    int steady = 0;
    // A step changing the rate by under 0.005 decades (a factor of about 1.012) counts as steady;
    // more than 60 % of the steps must be steady.
    for (std::size_t i = 1; i < cast.epsilon.size(); ++i)
      if (std::fabs(std::log10(cast.epsilon[i] / cast.epsilon[i - 1])) < 0.005) ++steady;
    EXPECT_GT(steady, static_cast<int>(0.6 * cast.epsilon.size()));
  }
}

TEST(SyntheticCast, TrueEpsilonInterpolatesInLogarithm) {
  Tsynthcast cast;
  cast.coordinate = {0.0, 1.0, 2.0};
  cast.epsilon = {1e-9, 1e-7, 1e-7};
  struct Case {
    double at, expected;
  };
  // Interpolation is linear in log10: at 0.5 between 1e-9 and 1e-7 the log is -8, giving 1e-8; at
  // 0.25 it is -8.5. Outside the levels the end values hold, so -4 gives 1e-9 and 9 gives 1e-7.
  for (const Case c : {Case{0.0, 1e-9}, Case{0.5, 1e-8}, Case{0.25, std::pow(10.0, -8.5)},
                       Case{1.0, 1e-7}, Case{1.7, 1e-7}, Case{-4.0, 1e-9}, Case{9.0, 1e-7}}) {
    EXPECT_NEAR(true_epsilon(cast, c.at) / c.expected, 1.0, 1e-12) << "at " << c.at;
  }
  // A cast with no levels gives the missing value.
  EXPECT_EQ(true_epsilon(Tsynthcast{}, 1.0), missing_value);
}

TEST(SyntheticCast, RejectsParametersOutsideTheirRanges) {
  struct Case {
    Tsynthparams params;
    std::string expected;
  };
  // Starts from the defaults and applies one change, so each case breaks exactly one rule.
  auto with = [](auto change) {
    Tsynthparams p;
    change(p);
    return p;
  };
  const std::vector<Case> cases = {
      {with([](Tsynthparams& p) { p.version = 5; }), "MRD version must be 3 or 4"},
      {with([](Tsynthparams& p) { p.minutes = 0.05; }),
       "recording length must be 0.1 to 60 minutes"},
      {with([](Tsynthparams& p) { p.minutes = 61; }), "recording length must be 0.1 to 60 minutes"},
      {with([](Tsynthparams& p) { p.minutes = std::nan(""); }),
       "recording length must be 0.1 to 60 minutes"},
      {with([](Tsynthparams& p) { p.speed = 0.0; }), "speed must be 0.1 to 3 m/s"},
      {with([](Tsynthparams& p) { p.speed = -0.7; }), "speed must be 0.1 to 3 m/s"},
      {with([](Tsynthparams& p) { p.mode = 3; }), "mode must be 0, 1 or 2"},
      {with([](Tsynthparams& p) { p.mode = -1; }), "mode must be 0, 1 or 2"},
      {with([](Tsynthparams& p) { p.fs = 0.0; }), "sampling frequency must be 64 to 8192 Hz"},
      {with([](Tsynthparams& p) { p.casts = 0; }), "casts must be 1 to 60"},
      {with([](Tsynthparams& p) { p.casts = 61; }), "casts must be 1 to 60"},
      {with([](Tsynthparams& p) {
         p.casts = 2;
         p.mode = 2;
       }),
       "yo-yo casts (casts above 1) need mode 0 or 1"},
      {with([](Tsynthparams& p) { p.casts = 5; }),
       "yo-yo casts need at least 40 s of recording per cast"},
  };
  // A rejected parameter set must return the same message from the check and must leave
  // make_synthetic_cast with no columns and no truth levels.
  for (const Case& c : cases) {
    EXPECT_EQ(check_synth_params(c.params), c.expected);
    const Tsynthcast cast = make_synthetic_cast(c.params);
    EXPECT_EQ(cast.data.col_count, 0);
    EXPECT_TRUE(cast.coordinate.empty());
  }
  // The defaults themselves pass with an empty message.
  EXPECT_EQ(check_synth_params(Tsynthparams{}), "");
}

// The raw probe signals, converted as the shear stage converts them, have the variance of the
// model spectrum of the true rate: the integral of model_spectrum up to the Nyquist wave number.
// Both for the layers drawn from the seed and for a given profile.
TEST(SyntheticCast, RawShearConvertsToTheModelVariance) {
  Tsynthparams drawn = short_cast(2, 5);  // towed: a speed sensor gives v directly
  drawn.minutes = 2.0;
  Tsynthparams given = drawn;
  // Given layers as (coordinate, rate) pairs in place of the ones drawn from the seed.
  given.layers = {{0.0, 1e-8}, {40.0, 1e-6}, {70.0, 3e-8}};  // 84 m along the track
  for (const Tsynthparams& params : {drawn, given}) {
    SCOPED_TRACE(params.layers.empty() ? "drawn layers" : "given layers");
    const Tsynthcast cast = make_synthetic_cast(params);
    const int n = cast.data.row_count;
    const std::vector<double>& vel = values(cast, "vel");
    const std::vector<double>& temp = values(cast, "temp");
    std::vector<double> time(static_cast<std::size_t>(n)), smooth_vel(time.size());
    for (int i = 0; i < n; ++i) time[i] = i / params.fs;
    std::string msg;
    // The speed sensor is smoothed with a 1959-sample moving average before it scales the shear
    // and builds the distance.
    move_av(1959, vel.data(), smooth_vel.data(), n, msg);
    ASSERT_EQ(msg, "");
    // Distance travelled, the truth's coordinate.
    std::vector<double> distance(time.size(), 0.0);
    // Trapezoidal integration of the smoothed speed: at 0.7 m/s each sample at 1024 Hz adds about
    // 0.00068 m.
    for (int i = 1; i < n; ++i)
      distance[i] = distance[i - 1] + 0.5 * (smooth_vel[i - 1] + smooth_vel[i]) / params.fs;

    const int window = 4096;
    int checked = 0;
    for (const char* probe : {"she1", "she2"}) {
      std::vector<double> shear(time.size());
      // Conversion with fs 1024 and sensitivity 0.003 for both probes.
      shear_from_raw(shear.data(), values(cast, probe).data(), smooth_vel.data(), time.data(), n,
                     1024.0, 0.003);
      // Windows of 4096 samples (4 s), non-overlapping and starting 2 s in, each with room for the
      // full window before the end.
      for (int start = 2048; start + window < n; start += window) {
        const double d0 = distance[start], d1 = distance[start + window - 1];
        // Only windows inside a layer: the rate changes by less than 5 % over it and 1 m around.
        const double e = true_epsilon(cast, 0.5 * (d0 + d1));
        bool steady = true;
        // Steps through the truth at 0.1 m from 1 m before to 1 m after the window; a single level
        // off by 5 % or more discards the window.
        for (double d = d0 - 1.0; d <= d1 + 1.0; d += 0.1)
          steady = steady && std::fabs(true_epsilon(cast, d) / e - 1.0) < 0.05;
        if (!steady) continue;
        double sum = 0.0, sum2 = 0.0, v = 0.0, t = 0.0;
        for (int i = start; i < start + window; ++i) {
          sum += shear[i];
          sum2 += shear[i] * shear[i];
          v += smooth_vel[i];
          t += temp[i];
        }
        // Population variance of the window, taken as the mean square minus the squared mean.
        const double variance = sum2 / window - (sum / window) * (sum / window);
        v /= window;
        t /= window;
        // Model variance: trapezoidal integral of the spectrum from 0 to fs / (2 v).
        const int steps = 20000;
        // Nyquist wave number at the window's mean speed: at 0.7 m/s, 1024 / 1.4 ≈ 731 cycles per
        // metre.
        const double k_top = params.fs / (2.0 * v);
        std::vector<double> k(steps + 1), phi(steps + 1);
        for (int j = 0; j <= steps; ++j) k[j] = k_top * j / steps;
        model_spectrum(phi.data(), k.data(), steps + 1, e, t);
        double model = 0.0;
        for (int j = 1; j <= steps; ++j) model += 0.5 * (phi[j - 1] + phi[j]) * (k[j] - k[j - 1]);
        // Measured and model variance must agree within 30 %.
        EXPECT_NEAR(variance / model, 1.0, 0.3) << probe << " at " << d0 << " m, eps " << e;
        ++checked;
      }
    }
    // Steady windows of both probes together must number at least ten, so a profile of mostly
    // transitions cannot pass vacuously.
    EXPECT_GE(checked, 10);
  }
}

}  // namespace
