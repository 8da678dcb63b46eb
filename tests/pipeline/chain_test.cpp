// Whole chain on synthetic casts whose dissipation profile is known: the shear stage and the
// dissipation stage must recover "epsilon" along the profile.
#include <gtest/gtest.h>

#include <cmath>

#include "stage_fixtures.h"
#include "synth/synthetic_cast.h"

namespace {

struct Tfit {
  int bins = 0;         // bins with a rate
  int total = 0;        // bins of the profile
  double slope = 0.0;   // of log10 recovered against log10 true
  double bias = 0.0;    // mean of log10(recovered / true), decades
  double spread = 0.0;  // standard deviation of log10(recovered / true)
};

// Runs a 3-minute cast through both stages (default settings, 0.5 dbar or m bins) and compares
// "epsilon" with the true rate averaged over each bin.
Tfit recover(int mode, double speed, std::uint64_t seed) {
  Tsynthparams sp;
  sp.mode = mode;
  sp.speed = speed;
  sp.seed = seed;
  sp.minutes = 3.0;
  Tsynthcast cast = make_synthetic_cast(sp);
  Tshear_args s;
  s.mode = deployment_mode(mode);
  s.keep_names = "cond";
  s.range_min = 2.0;
  s.range_max = 2000.0;
  s.min_speed = 0.3;
  if (mode == 2) s.vel_name = "vel";
  Teps_args e;
  e.interval = 0.5;
  EXPECT_EQ(run_chain(cast.data, s, e), "");
  EXPECT_TRUE(all_finite(cast.data));
  Tfit fit;
  const std::vector<double>& coord = column(cast.data, mode == 2 ? "Dist" : "press");
  const std::vector<double>& eps = column(cast.data, "epsilon");
  fit.total = static_cast<int>(coord.size());
  double sx = 0, sy = 0, sxx = 0, sxy = 0, sd = 0, sdd = 0;
  for (std::size_t b = 0; b < coord.size(); ++b) {
    if (eps[b] == missing_value) continue;
    double mean = 0.0;
    for (int k = 0; k < 20; ++k) mean += true_epsilon(cast, coord[b] - 0.25 + 0.025 * (k + 0.5));
    const double t = std::log10(mean / 20);
    const double r = eps[b];  // already log10
    sx += t;
    sy += r;
    sxx += t * t;
    sxy += t * r;
    sd += r - t;
    sdd += (r - t) * (r - t);
    ++fit.bins;
  }
  const double n = fit.bins;
  fit.slope = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  fit.bias = sd / n;
  fit.spread = std::sqrt(sdd / n - fit.bias * fit.bias);
  return fit;
}

TEST(WholeChain, RecoversTheKnownDissipationProfile) {
  // Measured over 40 casts (seeds 100..139; modes 1 and 2 over 10) per line: slope
  // 0.98..1.05, bias -0.086..-0.048, spread 0.10..0.16 at 0.7 m/s; at 1.4 m/s slope 0.94..0.99,
  // bias -0.40..-0.36, spread 0.13..0.18. The fit of log spectra reads low, and the spectrum
  // per unit frequency goes to the fit without a factor |v|, so a faster cast reads lower
  // (about |v|^-1.5 in the inertial range).
  struct Tcase {
    int mode;
    double speed;
    std::uint64_t seed;
    double slope_lo, slope_hi, bias_lo, bias_hi, spread_max;
  };
  const std::vector<Tcase> cases = {
      {0, 0.7, 1, 0.9, 1.1, -0.17, 0.03, 0.25},    {0, 0.7, 2, 0.9, 1.1, -0.17, 0.03, 0.25},
      {1, 0.7, 3, 0.9, 1.1, -0.17, 0.03, 0.25},    {2, 0.7, 4, 0.9, 1.1, -0.17, 0.03, 0.25},
      {0, 1.4, 5, 0.86, 1.06, -0.48, -0.29, 0.27},
  };
  for (const Tcase& c : cases) {
    const Tfit fit = recover(c.mode, c.speed, c.seed);
    SCOPED_TRACE(testing::Message()
                 << "mode " << c.mode << " speed " << c.speed << " seed " << c.seed << ": slope "
                 << fit.slope << " bias " << fit.bias << " spread " << fit.spread << " bins "
                 << fit.bins << "/" << fit.total);
    EXPECT_GE(fit.bins, 0.95 * fit.total);
    EXPECT_GT(fit.total, 200);
    EXPECT_GE(fit.slope, c.slope_lo);
    EXPECT_LE(fit.slope, c.slope_hi);
    EXPECT_GE(fit.bias, c.bias_lo);
    EXPECT_LE(fit.bias, c.bias_hi);
    EXPECT_LE(fit.spread, c.spread_max);
  }
}

TEST(WholeChain, ProfileOfASyntheticCastHasEveryColumn) {
  Tsynthparams sp;
  sp.minutes = 1.0;
  Tsynthcast cast = make_synthetic_cast(sp);
  Tshear_args s;
  s.keep_names = "fluo,cond";
  s.range_min = 2.0;
  s.range_max = 300.0;
  s.min_speed = 0.3;
  s.align_names = "temp,cond";
  s.align_dist = {0.05, 0.05};
  Teps_args e;
  ASSERT_EQ(run_chain(cast.data, s, e), "");
  EXPECT_EQ(cast.data.names, (std::vector<std::string>{
                                 "press", "temp", "cond", "epsilon1", "epsilon2", "acc", "fluo",
                                 "vel", "Time", "peps", "epsilon", "Sal", "sig_t", "dens", "BVF"}));
  EXPECT_TRUE(all_finite(cast.data));
  // The synthetic salinity profile is 34.3 to 34.9 psu; the stable density never decreases.
  const std::vector<double>& sal = column(cast.data, "Sal");
  const std::vector<double>& dens = column(cast.data, "dens");
  const std::vector<double>& bvf = column(cast.data, "BVF");
  for (std::size_t b = 0; b < sal.size(); ++b) {
    EXPECT_GT(sal[b], 34.2) << b;
    EXPECT_LT(sal[b], 35.0) << b;
    if (b > 0) {
      EXPECT_GE(dens[b], dens[b - 1]) << b;
    }
    EXPECT_GE(bvf[b], 0.0) << b;
  }
}

}  // namespace
