// Synthetic casts through the reader and both processing stages: the recovered dissipation
// profile follows the true one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "files/file_io.h"
#include "files/mrd_reader.h"
#include "pipeline/eps_stage.h"
#include "pipeline/shear_stage.h"
#include "synth/synthetic_mrd.h"
#include "tests/synth/synth_fixture.h"

namespace {

struct Tagreement {
  int bins = 0;       // bins with a rate
  double mean = 0.0;  // mean of log10(recovered / true)
  double rms = 0.0;
  double worst = 0.0;  // largest |log10(recovered / true)|
  double share_within_half_decade = 0.0;
};

// Writes the cast as MRD, reads it back and runs both stages with the default settings (two
// shear probes; the velocity sensor "vel" when towed). Returns the averaged profile.
Topddata process_cast(const Tsynthcast& cast, const Tsynthparams& params) {
  Tsynth_dir dir;
  const std::string file = dir.file("cast.mrd");
  std::string msg;
  save_result_file(file, synthetic_mrd_content(cast, params), msg);
  EXPECT_EQ(msg, "");
  Topddata data;
  init_opddata(data);
  read_mrd(file, data, msg);
  EXPECT_EQ(msg, "");
  Tshear_params shear;
  shear.press_name = "press";
  shear.shear_names = "she1,she2";
  shear.temp_name = "temp";
  shear.acc_name = "acc";
  shear.vel_name = params.mode == 2 ? "vel" : "";
  shear.keep_names = ",cond";
  shear.density = 1024.0;
  shear.fs = params.fs;
  shear.min_speed = 0.3;
  shear.mode = deployment_mode(params.mode);
  shear.range_min = 5.0;
  shear.range_max = 300.0;
  shear.shear_sens = {0.003, 0.003};
  shear.n_shear = 2;
  std::vector<std::string> log;
  const Tshear_names names = process_shear(data, shear, log, msg);
  EXPECT_EQ(msg, "");
  Teps_params eps;
  eps.press_name = "press";
  eps.shear_names = names.shear_names;
  eps.temp_name = "temp";
  eps.cond_name = "cond";
  eps.vel_name = names.vel_name;
  eps.wave_min = 2.0;
  eps.wave_max = 30.0;
  eps.fs = params.fs;
  eps.mode = shear.mode;
  eps.interval = 0.5;
  process_eps(data, eps, log, msg);
  EXPECT_EQ(msg, "");
  return data;
}

// Compares a log10 rate column of the profile with the true rate at each bin centre.
Tagreement compare(const Topddata& profile, const Tsynthcast& cast, const std::string& coordinate,
                   const std::string& rate_column) {
  Tagreement a;
  const int coord = find_column(profile, coordinate);
  const int rate = find_column(profile, rate_column);
  EXPECT_GE(coord, 0);
  EXPECT_GE(rate, 0);
  if (coord < 0 || rate < 0) return a;
  int within = 0;
  for (int r = 0; r < profile.row_count; ++r) {
    const double log_rate = profile.columns[rate].values[r];
    if (!is_valid(log_rate)) continue;
    const double d = log_rate - std::log10(true_epsilon(cast, profile.columns[coord].values[r]));
    ++a.bins;
    a.mean += d;
    a.rms += d * d;
    a.worst = std::max(a.worst, std::fabs(d));
    if (std::fabs(d) <= 0.5) ++within;
  }
  if (a.bins > 0) {
    a.mean /= a.bins;
    a.rms = std::sqrt(a.rms / a.bins);
    a.share_within_half_decade = static_cast<double>(within) / a.bins;
  }
  return a;
}

// The section estimate reads about eps * |v|^(-3/2), lowered by averaging logarithms of single
// periodogram values. Measured over 24 one-minute casts at 0.7 m/s (all modes, both versions):
// mean offsets -0.12 to -0.03 decades, rms 0.10 to 0.23 decades, worst bin 0.88 decades, at
// least 95 % of the bins within half a decade; the combined "epsilon" is the tightest. Stated: at
// 0.7 m/s the mean lies within -0.2 .. +0.05 decades, the rms below 0.3 decades, no bin is off by
// more than a decade and at least 90 % are within half a decade (a factor 3.2).
TEST(SyntheticChain, RecoveredEpsilonFollowsTheTruth) {
  struct Case {
    int version, mode;
    std::uint64_t seed;
  };
  for (const Case c : {Case{4, 0, 1}, Case{3, 1, 2}, Case{4, 2, 3}, Case{3, 2, 4}}) {
    Tsynthparams params;
    params.version = c.version;
    params.mode = c.mode;
    params.seed = c.seed;
    params.minutes = 1.0;
    const Tsynthcast cast = make_synthetic_cast(params);
    Topddata profile = process_cast(cast, params);
    const std::string coordinate = c.mode == 2 ? "Dist" : "press";
    EXPECT_GE(profile.row_count, 60) << "version " << c.version << " mode " << c.mode;
    for (const char* column : {"epsilon", "epsilon1", "epsilon2"}) {
      SCOPED_TRACE(std::string(column) + ", version " + std::to_string(c.version) + ", mode " +
                   std::to_string(c.mode));
      const Tagreement a = compare(profile, cast, coordinate, column);
      EXPECT_EQ(a.bins, profile.row_count);
      EXPECT_GT(a.mean, -0.2);
      EXPECT_LT(a.mean, 0.05);
      EXPECT_LT(a.rms, 0.3);
      EXPECT_LT(a.worst, 1.0);
      EXPECT_GE(a.share_within_half_decade, 0.9);
    }
    free_opddata(profile);
  }
}

// Faster profiling lowers the estimate by about 1.5 log10 of the speed ratio (0.23 decades
// from 0.7 to 1 m/s); measured over 8 seeds the mean moves by -0.13 to -0.19 decades.
TEST(SyntheticChain, EstimateFollowsTheSpeedAsDescribed) {
  Tsynthparams slow;
  slow.minutes = 1.0;
  slow.seed = 11;
  Tsynthparams fast = slow;
  fast.speed = 1.0;
  fast.minutes = 0.7;  // the same depth range
  const Tsynthcast slow_cast = make_synthetic_cast(slow);
  const Tsynthcast fast_cast = make_synthetic_cast(fast);
  Topddata slow_profile = process_cast(slow_cast, slow);
  Topddata fast_profile = process_cast(fast_cast, fast);
  const Tagreement at_slow = compare(slow_profile, slow_cast, "press", "epsilon");
  const Tagreement at_fast = compare(fast_profile, fast_cast, "press", "epsilon");
  const double shift = at_fast.mean - at_slow.mean;
  EXPECT_LT(shift, -0.1);
  EXPECT_GT(shift, -0.35);
  free_opddata(slow_profile);
  free_opddata(fast_profile);
}

}  // namespace
