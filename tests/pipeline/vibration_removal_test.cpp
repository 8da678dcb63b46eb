// The corrected estimate's removal of shear noise coherent with acceleration columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "numerics/shear_dissipation.h"
#include "pipeline/eps_stage.h"
#include "stage_fixtures.h"
#include "synth/layered_shear.h"

namespace {

// A cast through quiet and moderate layers with two acceleration columns "ax" (white, 0.2 m/s^2
// rms) and "ay" (white plus a 60 Hz line). `leak` adds them to the shear with
// gains per probe, ay two samples late (a transfer with a phase): 0 leaves the shear alone.
Tlayered_cast vibrating_cast(double leak) {
  Tlayered_params lp;
  lp.layer_eps = {1e-9, 1e-7};
  lp.layer_thickness = 12.0;
  lp.seed = 5;
  Tlayered_cast cast = make_layered_shear_cast(lp);
  Topddata& d = cast.data;
  const int n = d.row_count;
  std::mt19937_64 engine(11);
  std::normal_distribution<double> normal(0.0, 0.2);
  std::vector<double> ax(n), ay(n);
  for (int i = 0; i < n; ++i) {
    ax[i] = normal(engine);
    ay[i] = 0.7 * normal(engine) + 0.2 * std::sin(2.0 * 3.141592653589793 * 60.0 * i / lp.fs);
  }
  const double gain[2][2] = {{0.5, 0.3}, {0.4, -0.6}};
  for (int p = 0; p < 2; ++p) {
    std::vector<double>& shear = d.columns[find_column(d, "Shear" + std::to_string(p + 1))].values;
    for (int i = 2; i < n; ++i) shear[i] += leak * (gain[p][0] * ax[i] + gain[p][1] * ay[i - 2]);
  }
  insert_column(d, d.col_count, "ax", column_numeric, "m/s\xB2");
  d.columns[d.col_count - 1].values = ax;
  insert_column(d, d.col_count, "ay", column_numeric, "m/s\xB2");
  d.columns[d.col_count - 1].values = ay;
  return cast;
}

struct Trun {
  Topddata profile, sections;
  std::vector<std::string> log;
};

Trun run(double leak, int goodman, const std::string& acc_names) {
  Tlayered_cast cast = vibrating_cast(leak);
  Teps_sections sections;
  Teps_args a;
  a.interval = 1.0;
  a.estimate.method = Teps_method::corrected;
  a.estimate.fft_len = 1024;
  a.estimate.diss_len = 4096;  // 7 segments: two channels take 2.04 / 7 of them
  a.estimate.goodman = goodman;
  a.estimate.acc_names = acc_names;
  a.sections = &sections;
  run_eps(cast.data, a);
  EXPECT_EQ(a.msg, "");
  return {cast.data, sections.table, a.log};
}

// log10 of probe 1's rate per section of the quiet layer's middle.
std::vector<double> quiet_layer_rates(const Trun& r) {
  std::vector<double> out;
  const std::vector<double>& press = column(r.sections, "press");
  const std::vector<double>& eps = column(r.sections, "eps1");
  for (int s = 0; s < r.sections.row_count; ++s) {
    if (press[s] > 7.0 && press[s] < 15.0 && eps[s] != missing_value)
      out.push_back(std::log10(eps[s]));
  }
  return out;
}

// shear = turbulence + transfer of the accelerations: the cleaned estimate is the one of the
// turbulence alone (same realisation) within the scatter the cleaning adds, the uncleaned one
// reads far too high, and coh<p> tells how much was removed.
TEST(VibrationRemoval, CleanedEstimateIsTheTurbulenceEstimate) {
  const Trun quiet = run(0.0, 1, "ax,ay");
  const Trun uncleaned = run(1.0, 0, "ax,ay");
  const Trun cleaned = run(1.0, 1, "ax,ay");
  const std::vector<double> q = quiet_layer_rates(quiet);
  const std::vector<double> u = quiet_layer_rates(uncleaned);
  const std::vector<double> c = quiet_layer_rates(cleaned);
  ASSERT_EQ(q.size(), c.size());
  ASSERT_EQ(q.size(), u.size());
  ASSERT_GT(q.size(), 20u);
  std::vector<double> cleaned_error, uncleaned_error;
  for (std::size_t s = 0; s < q.size(); ++s) {
    cleaned_error.push_back(c[s] - q[s]);
    uncleaned_error.push_back(u[s] - q[s]);
  }
  EXPECT_GT(median(uncleaned_error), 0.5);  // measured +0.64 and -0.0002
  EXPECT_NEAR(median(cleaned_error), 0.0, 0.05);
  EXPECT_NEAR(median(q), -9.0, 0.1);

  // Removed fraction: most of the quiet layer's variance with vibration, none without.
  const std::vector<double>& press = column(cleaned.sections, "press");
  std::vector<double> coh_vibrating, coh_quiet;
  for (int s = 0; s < cleaned.sections.row_count; ++s) {
    if (press[s] < 7.0 || press[s] > 15.0) continue;
    coh_vibrating.push_back(column(cleaned.sections, "coh2")[s]);
    coh_quiet.push_back(column(quiet.sections, "coh2")[s]);
  }
  EXPECT_GT(median(coh_vibrating), 0.6);  // measured 0.73
  EXPECT_NEAR(median(coh_quiet), 0.0, 0.05);
  EXPECT_TRUE(all_finite(cleaned.sections));
  EXPECT_TRUE(all_finite(cleaned.profile));
  EXPECT_NE(std::find(cleaned.log.begin(), cleaned.log.end(),
                      "corrected_eps, vibration removed from the shear spectra: the part coherent "
                      "with \"ax,ay\" (Goodman et al. 2006), divided by 1 - 1.02 m / N_f"),
            cleaned.log.end());
}

bool same_dataset(const Topddata& a, const Topddata& b) {
  if (a.col_count != b.col_count || a.row_count != b.row_count || a.names != b.names ||
      a.units != b.units || a.info_lines != b.info_lines)
    return false;
  for (int c = 0; c < a.col_count; ++c) {
    if (a.columns[c].values != b.columns[c].values) return false;
  }
  return true;
}

// Without acceleration columns, with the removal off, or with the quick estimate, the output is
// the one of a run that knows nothing of the removal.
TEST(VibrationRemoval, NothingChangesWithoutItsColumnsOrSwitchedOff) {
  struct Tcase {
    const char* what;
    Teps_method method;
    int goodman;
    std::string acc_names;
  };
  for (const Teps_method method : {Teps_method::corrected, Teps_method::quick}) {
    auto run_with = [method](int goodman, const std::string& acc_names, Teps_sections& sections,
                             std::vector<std::string>& log) {
      Tlayered_cast cast = vibrating_cast(1.0);
      Teps_args a;
      a.estimate.method = method;
      a.estimate.goodman = goodman;
      a.estimate.acc_names = acc_names;
      a.sections = &sections;
      run_eps(cast.data, a);
      EXPECT_EQ(a.msg, "");
      log = a.log;
      return cast.data;
    };
    Teps_sections plain_sections;
    std::vector<std::string> plain_log;
    Topddata plain = run_with(Testimate_params{}.goodman, "", plain_sections, plain_log);
    for (const Tcase& c :
         {Tcase{"no acceleration column", method, 1, ""}, Tcase{"removal off", method, 0, "ax,ay"},
          Tcase{"removal off, a column the data lacks", method, 0, "nosuch"}}) {
      SCOPED_TRACE(testing::Message() << c.what << (method == Teps_method::quick ? ", quick" : ""));
      Teps_sections sections;
      std::vector<std::string> log;
      Topddata profile = run_with(c.goodman, c.acc_names, sections, log);
      EXPECT_TRUE(same_dataset(profile, plain));
      EXPECT_TRUE(same_dataset(sections.table, plain_sections.table));
      EXPECT_EQ(log, plain_log);
    }
  }
}

TEST(VibrationRemoval, ColumnsAndRefusals) {
  struct Tcase {
    const char* what;
    std::string acc_names;
    int diss_len;
    std::string msg;  // empty: the run succeeds and the section file has coh<p>
  };
  const std::vector<Tcase> cases = {
      {"one channel in three segments", "ax", 2048, ""},
      {"a column the data lacks", "ax,nosuch", 4096,
       "wrong parameter, acceleration data column \"nosuch\" not found!"},
      {"three channels in three segments", "ax,ay,ax", 2048, "raise diss_len or set goodman 0"},
  };
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.what);
    Tlayered_cast cast = vibrating_cast(1.0);
    Teps_sections sections;
    Teps_args a;
    a.estimate.method = Teps_method::corrected;
    a.estimate.diss_len = c.diss_len;
    a.estimate.acc_names = c.acc_names;
    a.sections = &sections;
    run_eps(cast.data, a);
    if (!c.msg.empty()) {
      EXPECT_NE(a.msg.find(c.msg), std::string::npos) << a.msg;
    } else {
      ASSERT_EQ(a.msg, "");
      const Topddata& t = sections.table;
      const std::vector<std::string> names(t.names.begin(), t.names.begin() + t.col_count);
      EXPECT_EQ(names, (std::vector<std::string>{
                           "press",   "Time",   "vel",    "nu",      "temp",   "eps1",
                           "kmax1",   "vf1",    "mad1",   "fm1",     "method1", "flags1",
                           "eps_sd1", "eps_noise1", "coh1",   "eps2",   "kmax2",   "vf2",    "mad2",
                           "fm2",     "method2", "flags2", "eps_sd2", "eps_noise2", "coh2",   "epsilon"}));
      // The first window reaches 768 rows before the data and holds one segment there: too few
      // for one channel, it stays uncleaned; the second one holds two and is cleaned. The log
      // counts the uncleaned windows, which carry flag 64 instead of passing as cleaned.
      const std::vector<double>& coh = column(t, "coh1");
      const std::vector<double>& flags = column(t, "flags1");
      EXPECT_EQ(coh[0], missing_value);
      EXPECT_NE(coh[1], missing_value);
      for (std::size_t s = 0; s < coh.size(); ++s) {
        if (flags[s] == flag_no_estimate) continue;
        EXPECT_EQ((static_cast<int>(flags[s]) & flag_not_cleaned) != 0, coh[s] == missing_value)
            << s;
      }
      const long missing = std::count(coh.begin(), coh.end(), missing_value);
      EXPECT_NE(std::find(a.log.begin(), a.log.end(),
                          "corrected_eps, probe 1: " + std::to_string(missing) +
                              " windows not cleaned (too few segments usable in the probe and "
                              "every acceleration column), flagged 64"),
                a.log.end());
      // N_f - m = 2, below 5: the processing information warns once.
      const long warnings = std::count_if(a.log.begin(), a.log.end(), [](const std::string& l) {
        return l.find("warning: goodman 1 with") != std::string::npos;
      });
      EXPECT_EQ(warnings, 1);
    }
  }
}

}  // namespace
