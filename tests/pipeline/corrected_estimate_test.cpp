#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "numerics/seawater.h"
#include "numerics/seawater_viscosity.h"
#include "numerics/shear_despike.h"
#include "numerics/shear_dissipation.h"
#include "pipeline/eps_stage.h"
#include "stage_fixtures.h"
#include "synth/layered_shear.h"

namespace {

Teps_args corrected_args(int probes) {
  Teps_args a;
  a.shear_names = probes == 1 ? "Shear1" : "Shear1,Shear2";
  a.interval = 1.0;
  a.estimate.method = Teps_method::corrected;
  return a;
}

std::vector<std::string> names_of(const Topddata& d) {
  return std::vector<std::string>(d.names.begin(), d.names.begin() + d.col_count);
}

// Whole dissipation stage on casts through layers of known rate at a slow and a fast speed.
TEST(CorrectedEstimate, FollowsTheTrueProfileAtTwoSpeeds) {
  for (double speed : {0.4, 1.2}) {
    Tlayered_params lp;
    lp.speed = speed;
    lp.layer_thickness = 8.0;
    lp.layer_eps = {1e-9, 1e-7, 3e-6};
    lp.seed = 3;
    Tlayered_cast cast = make_layered_shear_cast(lp);
    const int rows = cast.data.row_count;
    Teps_sections sections;
    Teps_args a = corrected_args(2);
    a.sections = &sections;
    run_eps(cast.data, a);
    ASSERT_EQ(a.msg, "") << speed;
    const std::vector<std::string> profile_names = names_of(cast.data);
    for (const char* name :
         {"epsilon1", "epsilon2", "peps", "epsilon", "fm1", "flags1", "fm2", "flags2", "n_good",
          "epsilon_lo", "epsilon_hi"}) {
      EXPECT_NE(std::find(profile_names.begin(), profile_names.end(), name), profile_names.end())
          << name;
    }
    const std::vector<double>& press = column(cast.data, "press");
    const std::vector<double>& eps = column(cast.data, "epsilon");
    const std::vector<double>& n_good = column(cast.data, "n_good");
    const std::vector<double>& lo = column(cast.data, "epsilon_lo");
    const std::vector<double>& hi = column(cast.data, "epsilon_hi");
    std::vector<double> error, half_width;
    int covered = 0;
    for (std::size_t b = 0; b < press.size(); ++b) {
      // 95 % limits in the unit of "epsilon", around it.
      if (eps[b] != missing_value) {
        EXPECT_LT(lo[b], eps[b]) << press[b];
        EXPECT_GT(hi[b], eps[b]) << press[b];
      }
      const int layer = layer_inside(lp, cast, press[b], 1.5);
      if (layer < 0) continue;
      ASSERT_NE(eps[b], missing_value) << press[b];
      const double truth = std::log10(lp.layer_eps[layer]);
      error.push_back(eps[b] - truth);
      EXPECT_LT(std::fabs(error.back()), 0.3) << speed << " at " << press[b];
      EXPECT_GT(n_good[b], 0.0);
      covered += lo[b] <= truth && truth <= hi[b];
      half_width.push_back((hi[b] - lo[b]) / 2.0);
    }
    ASSERT_GT(error.size(), 8u);
    EXPECT_NEAR(median(error), 0.0, 0.06) << speed;
    // The truth inside the interval for most bins (bench_dissipation_accuracy measures the
    // coverage over many casts), with intervals of a useful width.
    EXPECT_GE(covered, 0.75 * static_cast<double>(error.size())) << speed;
    EXPECT_LT(median(half_width), 0.3) << speed;

    // The section table: its columns, flag 0 on most sections, FM near 1, the viscosity used.
    const Topddata& t = sections.table;
    EXPECT_EQ(names_of(t), (std::vector<std::string>{
                               "press", "Time",   "vel",     "nu",     "temp",   "eps1",
                               "kmax1", "vf1",    "mad1",    "fm1",    "method1", "flags1",
                               "eps_sd1", "eps_noise1", "eps2", "kmax2",   "vf2",    "mad2",
                               "fm2", "method2", "flags2", "eps_sd2", "eps_noise2", "epsilon"}));
    EXPECT_EQ(t.row_count, (rows - 256) / 256);
    int good = 0;
    for (double f : column(t, "flags1")) good += f == 0.0;
    EXPECT_GT(good, 0.8 * t.row_count) << speed;
    const double fm = median(column(t, "fm1"));
    // Measured 0.68 at 0.4 m/s: a missing or doubled ln(10) would put it near 0.3 or 1.6.
    EXPECT_GT(fm, 0.5) << speed;
    EXPECT_LT(fm, 1.15) << speed;
    // Sea water of the cast's conductivity (40 mS/cm) at 12 degC.
    const int mid = t.row_count / 2;
    EXPECT_NEAR(column(t, "nu")[mid],
                seawater_kinematic_viscosity(salinity(40.0, 12.0, column(t, "press")[mid]), 12.0),
                1e-10);
    // The expected spread of ln(eps) of the variance method, a few tenths.
    const double sd = median(column(t, "eps_sd1"));
    EXPECT_GT(sd, 0.1) << speed;
    EXPECT_LT(sd, 0.5) << speed;
    EXPECT_NEAR(column(t, "vel")[t.row_count / 2], speed, 1e-9);
    EXPECT_TRUE(all_finite(t));
    EXPECT_TRUE(all_finite(cast.data));
    free_opddata(sections.table);
  }
}

TEST(CorrectedEstimate, FlagsAMiscalibratedProbeAndKeepsTheCombinedRate) {
  Tlayered_params lp;
  lp.layer_eps = {1e-8, 3e-7};
  lp.probe_gain = {1.0, 3.0};
  Tlayered_cast cast = make_layered_shear_cast(lp);
  Teps_sections sections;
  Teps_args a = corrected_args(2);
  a.sections = &sections;
  run_eps(cast.data, a);
  ASSERT_EQ(a.msg, "");
  const Topddata& t = sections.table;
  // The scaled spectrum is not the universal one of the higher rate: most windows give probe 2
  // flag 1, which keeps it out of the comparison; the others flag 4. Either keeps it out of the
  // combined rate.
  int flagged = 0, flagged_good = 0, inconsistent = 0;
  for (int s = 0; s < t.row_count; ++s) {
    const int flags2 = static_cast<int>(column(t, "flags2")[s]);
    flagged += (flags2 & (flag_inconsistent | flag_high_fm)) != 0;
    inconsistent += (flags2 & flag_inconsistent) != 0;
    EXPECT_FALSE((flags2 & flag_inconsistent) && (flags2 & flag_high_fm)) << s;
    flagged_good += (static_cast<int>(column(t, "flags1")[s]) & flag_inconsistent) != 0;
  }
  EXPECT_GT(flagged, 0.8 * t.row_count);
  EXPECT_GT(inconsistent, 0);
  EXPECT_EQ(flagged_good, 0);
  std::vector<double> error;
  const std::vector<double>& press = column(cast.data, "press");
  for (std::size_t b = 0; b < press.size(); ++b) {
    const int layer = layer_inside(lp, cast, press[b], 1.5);
    if (layer >= 0)
      error.push_back(column(cast.data, "epsilon")[b] - std::log10(lp.layer_eps[layer]));
  }
  ASSERT_GT(error.size(), 4u);
  EXPECT_NEAR(median(error), 0.0, 0.1);
  // Probe 2 reads about 9 times too high.
  EXPECT_NEAR(median(column(t, "eps2")) / median(column(t, "eps1")), 9.0, 3.0);
  free_opddata(sections.table);
}

// The shear stage's marks of despiked samples: windows where more than 5 % of a probe's samples
// were replaced get flag 2 on that probe; the marks are not averaged into any output.
TEST(CorrectedEstimate, FlagsWindowsWithManyDespikedSamples) {
  Tlayered_params lp;
  lp.layer_eps = {1e-8};
  Tlayered_cast cast = make_layered_shear_cast(lp);
  Topddata& d = cast.data;
  const int n = d.row_count;
  const int first = n / 2, end = first + 4096;  // every tenth sample replaced: 10 %
  insert_column(d, d.col_count, "despiked1", column_numeric, "");
  insert_column(d, d.col_count, "despiked2", column_numeric, "");
  std::vector<double>& marks1 = d.columns[d.col_count - 2].values;
  std::fill(marks1.begin(), marks1.end(), 0.0);
  std::fill(d.columns[d.col_count - 1].values.begin(), d.columns[d.col_count - 1].values.end(),
            0.0);
  for (int i = first; i < end; i += 10) marks1[i] = despike_replaced;
  // Probe 2: a spike left after the despike's last allowed pass, at one sample.
  const int left_at = n / 4;
  d.columns[d.col_count - 1].values[left_at] = despike_left;
  Teps_sections sections;
  Teps_args a = corrected_args(2);
  a.sections = &sections;
  run_eps(d, a);
  ASSERT_EQ(a.msg, "");
  const Topddata& t = sections.table;
  int inside = 0, outside = 0;
  for (int s = 0; s < t.row_count; ++s) {
    const int centre = 256 * s + 256;
    const int flags1 = static_cast<int>(column(t, "flags1")[s]);
    const int flags2 = static_cast<int>(column(t, "flags2")[s]);
    EXPECT_EQ(flags2 & flag_spikes, 0) << s;
    // Windows of 2048 rows around the section's centre.
    const bool holds_left = centre - 1024 <= left_at && left_at < centre + 1024;
    if (flags2 != flag_no_estimate && std::abs(centre - left_at) != 1024) {
      EXPECT_EQ((flags2 & flag_despike_passes) != 0, holds_left) << s;
    }
    EXPECT_EQ(flags1 & flag_despike_passes, 0) << s;
    if (centre > first + 1400 && centre < end - 1400) {
      EXPECT_NE(flags1 & flag_spikes, 0) << s;
      ++inside;
    } else if (centre < first - 1700 || centre > end + 1700) {
      if (flags1 != flag_no_estimate) {
        EXPECT_EQ(flags1 & flag_spikes, 0) << s;
      }
      ++outside;
    }
  }
  EXPECT_GE(inside, 5);
  EXPECT_GT(outside, 20);
  EXPECT_LT(find_column(d, "despiked1"), 0);
  EXPECT_LT(find_column(t, "despiked1"), 0);
  free_opddata(sections.table);
}

TEST(CorrectedEstimate, WindowsWithoutDataGetFlag255AndNoNumberThatIsNotFinite) {
  Tlayered_params lp;
  lp.layer_eps = {1e-8};
  Tlayered_cast cast = make_layered_shear_cast(lp);
  Topddata& d = cast.data;
  const int n = d.row_count;
  // Temperature missing over the first quarter, speed zero over the third, shear gaps in the last.
  std::vector<double>& temp = d.columns[find_column(d, "temp")].values;
  std::vector<double>& vel = d.columns[find_column(d, "vel")].values;
  std::vector<double>& sh1 = d.columns[find_column(d, "Shear1")].values;
  for (int i = 0; i < n / 4; ++i) temp[i] = missing_value;
  for (int i = n / 2; i < 3 * n / 4; ++i) vel[i] = 0.0;
  for (int i = 3 * n / 4; i < n; i += 700) sh1[i] = missing_value;
  Teps_sections sections;
  Teps_args a = corrected_args(2);
  a.sections = &sections;
  run_eps(d, a);
  ASSERT_EQ(a.msg, "");
  const Topddata& t = sections.table;
  const std::vector<double>& press = column(t, "press");
  const double span = lp.layer_thickness;
  int checked = 0;
  for (int s = 0; s < t.row_count; ++s) {
    const double q = (press[s] - cast.top) / span;  // position along the cast, 0..1
    // Windows reach 0.7 m (0.07 of the cast) beyond their section.
    const bool no_temp = q<0.15, no_speed = q> 0.6 && q<0.65, gaps = q> 0.85;
    if (!(no_temp || no_speed || gaps)) continue;
    EXPECT_EQ(column(t, "flags1")[s], 255.0) << q;
    EXPECT_EQ(column(t, "eps1")[s], missing_value) << q;
    if (!gaps) {
      EXPECT_EQ(column(t, "epsilon")[s], missing_value) << q;
    }
    ++checked;
  }
  EXPECT_GT(checked, t.row_count / 4);
  EXPECT_TRUE(all_finite(t));
  EXPECT_TRUE(all_finite(d));
  // A bin's flags are those of its estimates: 255 is never OR-ed in.
  const std::vector<double>& bin_flags = column(d, "flags1");
  int with_flags = 0;
  for (double f : bin_flags) {
    if (f == missing_value) continue;
    EXPECT_EQ(static_cast<int>(f) & 0x80, 0) << f;
    ++with_flags;
  }
  EXPECT_GT(with_flags, 0);
  EXPECT_LT(with_flags, static_cast<int>(bin_flags.size()));
  free_opddata(sections.table);
}

TEST(CorrectedEstimate, RejectsWindowLengthsNamingTheSetting) {
  struct Tcase {
    int fft_len, diss_len;
    const char* setting;
  };
  for (const Tcase c : {Tcase{1000, 4096, "fft_len"}, Tcase{32, 4096, "fft_len"},
                        Tcase{16384, 32768, "fft_len"}, Tcase{1024, 2047, "diss_len"}}) {
    Topddata d = make_shear_output(8192, 1024.0, 0.7, 1e-8);
    Teps_args a = corrected_args(2);
    a.estimate.fft_len = c.fft_len;
    a.estimate.diss_len = c.diss_len;
    run_eps(d, a);
    EXPECT_NE(a.msg.find(c.setting), std::string::npos) << a.msg;
    free_opddata(d);
  }
}

}  // namespace
