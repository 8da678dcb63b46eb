// The shear stage on small datasets: column filter, sensor checks, spike check and smoothing
// messages, velocity, alignment, range and speed cuts, shear and pseudo-shear.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "dataset/opd_data.h"
#include "pipeline/vmean_threshold.h"
#include "stage_fixtures.h"

namespace {

// Each spike-check or smoothing failure is appended to the stage message after a CR LF.
const std::string crlf = "\r\n";

// Matches whole lines exactly; a prefix does not count.
bool has_line(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

// Profile in towed mode with a velocity sensor "vel": the shear stage neither cuts a range nor
// derives the velocity.
Topddata towed(int n, double fs, const std::vector<double>& vel) {
  // Here the shear stage takes the velocity from the vel column rather than deriving it from
  // pressure.
  Topddata data = make_profile(n, fs, 20.0, 0.0);
  insert_column(data, data.col_count, "vel", column_numeric, "m/s");
  data.columns.back().values = vel;
  return data;
}

Tshear_args towed_args(double fs) {
  Tshear_args a;
  a.mode = Tdeployment_mode::towed;
  a.vel_name = "vel";
  a.fs = fs;
  return a;
}

// run_shear can change the mean-velocity threshold, and later calls reuse it. Each test therefore
// starts and ends at the initial value, so the tests do not depend on their order.
class ShearStage : public ::testing::Test {
 protected:
  void SetUp() override { set_vmean_threshold(vmean_threshold_initial); }
  void TearDown() override { set_vmean_threshold(vmean_threshold_initial); }
};

// Columns not named for keeping are dropped: bat, extra and other go in the first case. The name
// VEL matches vel regardless of case, and blanks around kept names are trimmed. The aligned column
// survives without being listed in keep_names. The probes come out renamed Shear1 and Shear2, and
// Time and pshear are appended after the kept columns.
TEST_F(ShearStage, ColumnFilterKeepsOnlyNamedColumnsInTheirOrder) {
  struct Tcase {
    std::string vel_name, keep, align;
    std::vector<double> dist;
    std::vector<std::string> names;
  };
  const std::vector<Tcase> cases = {
      // No velocity name: the file's "vel" goes and a derived one is appended before "Time".
      {"",
       "fluo",
       "",
       {},
       {"press", "Shear1", "Shear2", "temp", "acc", "fluo", "vel", "Time", "pshear"}},
      // Named velocity sensor, kept channels and an aligned column survive in file order.
      {"VEL",
       "fluo, bat ,cond",
       "extra",
       {0.0},
       {"press", "Shear1", "Shear2", "temp", "acc", "cond", "fluo", "bat", "vel", "extra", "Time",
        "pshear"}},
  };
  for (const Tcase& c : cases) {
    Topddata data = make_profile(4096, 1024.0, 5.0, 0.5);
    for (const char* extra : {"bat", "vel", "extra", "other"}) {
      insert_column(data, data.col_count, extra, column_numeric, "u");
    }
    // The added columns get constant values; vel at 0.5 acts as the named velocity sensor in the
    // second case.
    data.columns[find_column(data, "vel")].values.assign(4096, 0.5);
    data.columns[find_column(data, "bat")].values.assign(4096, 12.0);
    data.columns[find_column(data, "extra")].values.assign(4096, 1.0);
    Tshear_args a;
    a.vel_name = c.vel_name;
    a.keep_names = c.keep;
    a.align_names = c.align;
    a.align_dist = c.dist;
    run_shear(data, a);
    EXPECT_EQ(a.msg, "") << c.keep;
    EXPECT_EQ(data.names, c.names) << c.keep;
    EXPECT_EQ(data.col_count, static_cast<int>(c.names.size()));
  }
}

// With the pressure name unresolved the stage stops at once, yet the column filter still runs. The
// file's press column goes because the pressure name points elsewhere, and other goes too. The
// probes keep their file names because no shear was computed.
TEST_F(ShearStage, ColumnFilterRunsEvenWhenTheStageFails) {
  Topddata data = make_profile(4096, 1024.0, 5.0, 0.5);
  insert_column(data, data.col_count, "other", column_numeric, "u");
  Tshear_args a;
  a.press_name = "nosuch";
  run_shear(data, a);
  EXPECT_EQ(a.msg,
            "wrong parameter, Name of pressure input sensor! (the file has no sensor \"nosuch\")");
  EXPECT_EQ(data.names, (std::vector<std::string>{"she1", "she2", "temp", "acc", "cond", "fluo"}));
  EXPECT_TRUE(a.log.empty());
  EXPECT_EQ(a.vel_name, "") << "the velocity check was not reached";
}

// Each case changes one setting or column of a good profile. The stage must then stop with exactly
// that message, log nothing, and hand back the shear names unchanged. In towed mode the empty
// velocity name becomes vel, which this profile lacks.
TEST_F(ShearStage, EachSensorResolutionFailureHasItsMessage) {
  struct Tcase {
    std::string what;
    std::function<void(Topddata&, Tshear_args&)> change;
    std::string msg;
  };
  // Builds a change that turns the named column into a text column.
  auto text_column = [](const char* name) {
    return [name](Topddata& d, Tshear_args&) { toggle_column_kind(d, find_column(d, name)); };
  };
  const std::vector<Tcase> cases = {
      {"pressure missing", [](Topddata&, Tshear_args& a) { a.press_name = "p"; },
       "wrong parameter, Name of pressure input sensor! (the file has no sensor \"p\")"},
      {"pressure text", text_column("press"),
       "wrong parameter, pressure sensor contains string values!"},
      {"count", [](Topddata&, Tshear_args& a) { a.n_shear = 1; },
       "wrong parameters, input Shear sensor(s) not specified!"},
      {"blank separates",
       [](Topddata&, Tshear_args& a) {
         // A blank also separates names. Two names against a count of 1 fail the count check,
         // which comes before any lookup, so no not-found message appears.
         a.shear_names = "she1 she2";
         a.n_shear = 1;
       },
       "wrong parameters, input Shear sensor(s) not specified!"},
      {"shear missing", [](Topddata&, Tshear_args& a) { a.shear_names = "she1,nosuch"; },
       "wrong parameter, Name of shear input sensor! (the file has no sensor \"nosuch\")"},
      {"shear text", text_column("she2"), "wrong parameter, shear sensor contains string values!"},
      {"last failure stands (text)",
       [&](Topddata& d, Tshear_args& a) {
         // Every listed name is checked and each failure overwrites the message, so in both orders
         // the later name's failure is the one reported.
         text_column("she2")(d, a);
         a.shear_names = "nosuch,she2";
       },
       "wrong parameter, shear sensor contains string values!"},
      {"last failure stands (missing)",
       [&](Topddata& d, Tshear_args& a) {
         text_column("she2")(d, a);
         a.shear_names = "she2,nosuch";
       },
       "wrong parameter, Name of shear input sensor! (the file has no sensor \"nosuch\")"},
      {"temperature missing", [](Topddata&, Tshear_args& a) { a.temp_name = "t"; },
       "wrong parameter, Name of temperature input sensor! (the file has no sensor \"t\")"},
      {"temperature text", text_column("temp"),
       "wrong parameter, temperature sensor contains string values!"},
      {"acceleration missing", [](Topddata&, Tshear_args& a) { a.acc_name = "a"; },
       "wrong parameter, Name of acceleration input sensor! (the file has no sensor \"a\")"},
      {"acceleration text", text_column("acc"),
       "wrong parameter, acceleration sensor contains string values!"},
      {"second acceleration missing", [](Topddata&, Tshear_args& a) { a.acc_name = "acc,a"; },
       "wrong parameter, Name of acceleration input sensor! (the file has no sensor \"a\")"},
      {"no acceleration named", [](Topddata&, Tshear_args& a) { a.acc_name = ""; },
       "wrong parameter, Name of acceleration input sensor!"},
      {"velocity text",
       [](Topddata& d, Tshear_args& a) {
         // A velocity column named by the user must be numeric, and speed is created as text.
         insert_column(d, d.col_count, "speed", column_text, "m/s");
         a.vel_name = "speed";
       },
       "wrong parameter, velocity sensor contains string values!"},
      {"towed without velocity",
       [](Topddata&, Tshear_args& a) { a.mode = Tdeployment_mode::towed; },
       "wrong parameter, velocity sensor not found!"},
  };
  for (const Tcase& c : cases) {
    Topddata data = make_profile(4096, 1024.0, 5.0, 0.5);
    Tshear_args a;
    c.change(data, a);
    const std::string names_in = a.shear_names;
    run_shear(data, a);
    EXPECT_EQ(a.msg, c.msg) << c.what;
    EXPECT_TRUE(a.log.empty()) << c.what;
    EXPECT_EQ(a.shear_names, names_in) << c.what << ": names are handed back only on success";
  }
}

// After the failure, a.vel_name holds vel. This shows the empty name is filled in before the
// velocity check and left that way.
TEST_F(ShearStage, NamesMatchWithoutRegardToCaseAndEmptyVelocityBecomesVel) {
  Topddata data = make_profile(4096, 1024.0, 5.0, 0.5);
  Tshear_args a;
  a.press_name = "PRESS";
  a.shear_names = "She1,SHE2";
  a.mode = Tdeployment_mode::towed;  // fails at the velocity check, after "vel" was filled in
  run_shear(data, a);
  EXPECT_EQ(a.msg, "wrong parameter, velocity sensor not found!");
  EXPECT_EQ(a.vel_name, "vel");
}

// Five spike checks (press, she1, she2, acc, temp) run, then two pressure smoothing passes of 2357
// and 983 rows. Each failure adds its line to the message instead of ending the collection. With 0
// rows only the five spike-check failures appear and no smoothing line. With 2000 rows the
// 2357-row pass fails while the 983-row pass runs. With 982 rows both fail, and with 2357 rows,
// equal to the first window, both pass.
TEST_F(ShearStage, SpikeCheckAndSmoothingFailuresCollectAfterCrLf) {
  const std::string few_lines = crlf + "Number of lines to small for averaging!";
  const std::string short_av = crlf + "lines to average >= number of data lines!";
  struct Tcase {
    int rows;
    std::string msg;
    std::vector<std::string> smoothing_lines;
  };
  const std::vector<Tcase> cases = {
      // No rows: all five spike checks fail, each adding its line.
      {0, few_lines + few_lines + few_lines + few_lines + few_lines, {}},
      // 2000 rows: the first pass (2357) fails, the second (983) still runs and logs.
      {2000, short_av, {"move_av press, windowsize = 983"}},
      {982, short_av + short_av, {}},
      {2357, "", {"move_av press, windowsize = 2357", "move_av press, windowsize = 983"}},
  };
  for (const Tcase& c : cases) {
    Topddata data = make_profile(c.rows, 1024.0, 5.0, 0.5);
    Tshear_args a;
    run_shear(data, a);
    EXPECT_EQ(a.msg, c.msg) << c.rows;
    std::vector<std::string> smoothing;
    for (const std::string& line : a.log) {
      if (line.rfind("move_av press", 0) == 0) smoothing.push_back(line);
    }
    EXPECT_EQ(smoothing, c.smoothing_lines) << c.rows;
    // devchk lines are logged only when there are rows to check.
    EXPECT_EQ(std::count_if(a.log.begin(), a.log.end(),
                            [](const std::string& l) { return l.rfind("devchk", 0) == 0; }),
              c.rows > 0 ? 5 : 0)
        << c.rows;
  }
}

// The spike-check lines come first, in the order press, she1, she2, acc, temp. nint counts the
// values replaced: the three holes in acc and the one spike in temp. The ramps of slope 0.001 have
// no spikes, so temp's spike at row 100 is replaced by the ramp's own value, 0.1.
TEST_F(ShearStage, SpikeCheckLinesNameEachColumnAndCountTheFilledValues) {
  const int n = 4096;
  Topddata data = make_profile(n, 1024.0, 5.0, 0.5);
  auto line = [](int i) { return 0.001 * i; };
  data.columns[find_column(data, "she1")].values = series(n, line);
  data.columns[find_column(data, "she2")].values = series(n, line);
  std::vector<double>& temp = data.columns[find_column(data, "temp")].values;
  temp = series(n, line);
  temp[100] = 100.0;  // a spike
  std::vector<double>& acc = data.columns[find_column(data, "acc")].values;
  acc = series(n, line);
  acc[7] = acc[300] = acc[3000] = missing_value;  // holes
  Tshear_args a;
  a.shear_names = "she1, she2";
  run_shear(data, a);
  ASSERT_EQ(a.msg, "");
  const std::vector<std::string> first(a.log.begin(), a.log.begin() + 5);
  EXPECT_EQ(first, (std::vector<std::string>{
                       "devchk press, sfak = 2.7, nint values = 0",
                       "devchk she1, sfak = 2.7, nint values = 0",
                       "devchk she2, sfak = 2.7, nint values = 0",
                       "devchk acc, sfak = 2.7, nint values = 3",
                       "devchk temp, sfak = 2.7, nint values = 1",
                   }));
  EXPECT_NEAR(column(data, "temp")[100], 0.1, 1e-12) << "the spike is interpolated";
}

// A second acceleration column is spike-checked and kept for the dissipation stage; everything
// else, "pshear" from the first column included, is what the first column alone gives. For the
// vibration removal the columns skip the spike check.
TEST_F(ShearStage, SeveralAccelerationColumnsAreCheckedAndKept) {
  const int n = 4096;
  Topddata one = make_profile(n, 1024.0, 5.0, 0.5);
  insert_column(one, one.col_count, "acc2", column_numeric, "m/s\xB2");
  one.columns[one.col_count - 1].values = series(n, [](int i) { return 0.1 * std::sin(i / 64.0); });
  one.columns[one.col_count - 1].values[500] = 50.0;  // a spike
  const Topddata one_input = one;
  Topddata two = one;
  Tshear_args a;
  a.keep_names += ",acc2";
  Tshear_args b = a;
  b.acc_name = "acc, acc2";
  run_shear(one, a);
  run_shear(two, b);
  ASSERT_EQ(a.msg, "");
  ASSERT_EQ(b.msg, "");
  EXPECT_EQ(two.names, one.names);
  // Column indices line up because both runs produce the same names in the same order.
  for (int c = 0; c < one.col_count; ++c) {
    if (one.names[c] != "acc2") {
      EXPECT_EQ(two.columns[c].values, one.columns[c].values) << one.names[c];
    }
  }
  // The spike at row 500 is replaced by the mean of its two neighbours.
  EXPECT_NEAR(column(two, "acc2")[500], 0.5 * (column(two, "acc2")[499] + column(two, "acc2")[501]),
              1e-12);
  std::vector<std::string> expected_log = a.log;
  const auto acc_line =
      std::find_if(expected_log.begin(), expected_log.end(),
                   [](const std::string& l) { return l.rfind("devchk acc,", 0) == 0; });
  ASSERT_NE(acc_line, expected_log.end());
  // Run b's log is run a's with one extra devchk line directly after the acc line.
  expected_log.insert(acc_line + 1, "devchk acc2, sfak = 2.7, nint values = 1");
  EXPECT_EQ(b.log, expected_log);

  // A third run starts from the untouched input with the acceleration spike check off. The spike
  // at row 500 stays, acc is unchanged, and each column logs that it was left for the vibration
  // removal.
  Topddata kept = one_input;
  Tshear_args c;
  c.keep_names += ",acc2";
  c.acc_name = "acc, acc2";
  c.check_acceleration = false;
  run_shear(kept, c);
  ASSERT_EQ(c.msg, "");
  EXPECT_EQ(column(kept, "acc2")[500], 50.0);
  ASSERT_EQ(kept.row_count, one_input.row_count) << "no rows are cut in this profile";
  EXPECT_EQ(column(kept, "acc"), column(one_input, "acc"));
  EXPECT_TRUE(has_line(c.log, "devchk acc not applied, values kept for the vibration removal"));
  EXPECT_TRUE(has_line(c.log, "devchk acc2 not applied, values kept for the vibration removal"));
}

// For the corrected estimate's flag 2 the stage marks, per probe, exactly the samples its spike
// check replaced; the other columns stay as without the marks.
TEST_F(ShearStage, MarksTheDespikedSamplesOfEachProbe) {
  const int n = 4096;
  Topddata plain = make_profile(n, 1024.0, 5.0, 0.5);
  std::vector<double>& she1 = plain.columns[find_column(plain, "she1")].values;
  std::vector<double>& she2 = plain.columns[find_column(plain, "she2")].values;
  she1 = series(n, [](int i) { return std::sin(i / 10.0); });
  she2 = series(n, [](int i) { return std::cos(i / 10.0); });
  she1[100] = she1[2000] = 40.0;  // spikes
  she2[50] = missing_value;       // a hole
  // Runs a and b differ only in mark_despiked. Run b must add exactly the two columns despiked1
  // and despiked2 and leave every other column equal to run a's.
  Topddata marked = plain;
  Tshear_args a;
  a.shear_names = "she1,she2";
  Tshear_args b = a;
  b.mark_despiked = true;
  run_shear(plain, a);
  run_shear(marked, b);
  ASSERT_EQ(a.msg, "");
  ASSERT_EQ(b.msg, "");
  ASSERT_EQ(marked.col_count, plain.col_count + 2);
  for (int c = 0; c < plain.col_count; ++c)
    EXPECT_EQ(column(marked, plain.names[c]), plain.columns[c].values) << plain.names[c];
  ASSERT_EQ(marked.row_count, n) << "no rows are cut in this profile";
  // A mark is 1 wherever the check replaced a sample, spike or hole alike, and 0 elsewhere. Here
  // that means she1's spikes at rows 100 and 2000 and she2's hole at row 50.
  std::vector<double> expected1(n, 0.0), expected2(n, 0.0);
  expected1[100] = expected1[2000] = 1.0;
  expected2[50] = 1.0;
  EXPECT_EQ(column(marked, "despiked1"), expected1);
  EXPECT_EQ(column(marked, "despiked2"), expected2);
}

// Without a velocity sensor the velocity is derived from pressure and keeps its sign. Sinking from
// 5 dbar at 0.7 gives +0.7, and rising from 500 at -0.7 gives -0.7. A velocity name with no
// matching column names the derived column, which sits directly before Time, carries the unit m/s
// and is logged as added.
TEST_F(ShearStage, DerivedVelocityFollowsThePressureSignInBothVerticalModes) {
  struct Tcase {
    int mode;
    double p0, rate;
    std::string vel_name;
  };
  for (const Tcase& c :
       {Tcase{0, 5.0, 0.7, ""}, Tcase{1, 500.0, -0.7, ""}, Tcase{0, 5.0, 0.7, "speed"}}) {
    Topddata data = make_profile(6000, 1024.0, c.p0, c.rate);
    Tshear_args a;
    a.mode = deployment_mode(c.mode);
    a.vel_name = c.vel_name;
    run_shear(data, a);
    ASSERT_EQ(a.msg, "") << c.mode;
    const std::string vel = c.vel_name.empty() ? "vel" : c.vel_name;
    EXPECT_EQ(a.vel_name, vel);
    const int col = find_column(data, vel);
    ASSERT_GE(col, 0);
    EXPECT_EQ(data.units[col], "m/s");
    EXPECT_EQ(data.names[col + 1], "Time");
    for (double v : data.columns[col].values) ASSERT_NEAR(v, c.rate, 1e-9) << c.mode;
    EXPECT_TRUE(has_line(a.log, "Velocity, Velocity column \"" + vel + "\" added"));
    EXPECT_TRUE(has_line(a.log, "addtime, time column \"Time\" added (elapsed seconds)"));
    const std::vector<double>& t = column(data, "Time");
    // Time is elapsed seconds from row 0, so row 1024 at 1024 Hz is 1.0.
    EXPECT_EQ(t[0], 0.0);
    EXPECT_NEAR(t[1024], 1.0, 1e-12);
  }
}

TEST_F(ShearStage, VelocitySensorIsSmoothedAndRowsWithoutAMeanStayMissing) {
  const int n = 9000;
  std::vector<double> vel = noise(n, 0.05, 9);
  for (double& v : vel) v += 0.6;
  // A stretch far longer than the smoothing window without any velocity.
  std::fill(vel.begin() + 3000, vel.begin() + 6000, missing_value);
  Topddata data = towed(n, 1024.0, vel);
  Tshear_args a = towed_args(1024.0);
  run_shear(data, a);
  ASSERT_EQ(a.msg, "");
  // At 1024 Hz the velocity window is 1959 rows. For the checked rows 3980 and 5019 the windows
  // span 3001..4959 and 4040..5998, both inside the missing rows 3000..5999.
  EXPECT_TRUE(has_line(a.log, "move_av vel, windowsize = 1959"));
  const std::vector<double>& v = column(data, "vel");
  // Rows whose whole window (979 rows each side) is missing hold missing_value, not a leftover.
  for (int i = 3980; i < 5020; ++i) ASSERT_EQ(v[i], missing_value) << i;
  // Shear and pseudo-shear have no value where the velocity has none.
  for (const char* name : {"Shear1", "Shear2", "pshear"}) {
    for (int i = 3980; i < 5020; ++i) ASSERT_EQ(column(data, name)[i], missing_value) << name;
  }
  // Elsewhere the noise is averaged down by the 1959-row mean.
  double spread = 0.0;
  for (int i = 1000; i < 2000; ++i) spread = std::max(spread, std::fabs(v[i] - 0.6));
  EXPECT_LT(spread, 0.01);
}

// The shift in rows is trunc(fs / v_mean * d), where v_mean is +0.5 when sinking and -0.5 when
// rising. A positive shift moves values to later rows, so f[k] is the input's row k - shift. Rows
// shifted in from beyond either end become missing. fluo holds each row's number, so every row's
// source is visible.
TEST_F(ShearStage, AlignmentShiftsByDistanceOverMeanVelocity) {
  const int n = 4096;
  struct Tcase {
    int mode;
    double d;
    int shift;  // rows; beyond n: every row missing
    std::string mean_line;
    std::string delay;
  };
  const std::string pos = "align, mean velocity used = 0.500";
  const std::string neg = "align, mean velocity used = -0.500";
  const std::vector<Tcase> cases =
      {
          {0, 0.1, 204, pos, "0.100"},  // trunc(1024 / 0.5 * 0.1) = trunc(204.8)
          {0, -0.1, -204, pos, "-0.100"}, {1, 0.1, -204, neg, "0.100"},
          {1, -0.1, 204, neg, "-0.100"},  {0, 0.0, 0, pos, "0.000"},
          {0, 1.99, 4075, pos, "1.990"},  // trunc(4075.52): 21 rows remain
          {0, 2.0, n, pos, "2.000"},      // exactly the length
          {1, 2.0, -n, neg, "2.000"},
      };
  for (const Tcase& c : cases) {
    Topddata data = make_profile(n, 1024.0, c.mode == 0 ? 5.0 : 100.0, c.mode == 0 ? 0.5 : -0.5);
    Tshear_args a;
    a.mode = deployment_mode(c.mode);
    a.align_names = "fluo";
    a.align_dist = {c.d};
    run_shear(data, a);
    ASSERT_EQ(a.msg, "") << c.d;
    EXPECT_TRUE(has_line(a.log, c.mean_line)) << c.d;
    EXPECT_TRUE(
        has_line(a.log, "align, sensor \"fluo\" aligned to pressure sensor, delay = " + c.delay))
        << c.d;
    const std::vector<double>& f = column(data, "fluo");
    for (int k = 0; k < n; ++k) {
      const int from = k - c.shift;
      const double expected = from >= 0 && from < n ? static_cast<double>(from) : missing_value;
      ASSERT_EQ(f[k], expected) << "d " << c.d << " row " << k;
    }
  }
}

// A name that is not found sets the error, but the other aligned names are still processed. fluo
// is shifted 204 rows, and the text column label gets its log line. Because the stage failed, no
// pseudo-shear is computed.
TEST_F(ShearStage, AlignmentLinesAndMissingOrTextEntries) {
  const int n = 4096;
  Topddata data = make_profile(n, 1024.0, 5.0, 0.5);
  insert_column(data, data.col_count, "label", column_text, "");
  Tshear_args a;
  a.keep_names = "fluo,cond,label";
  a.align_names = "nosuch,fluo,label";
  a.align_dist = {0.3, 0.1, -0.25};
  run_shear(data, a);
  EXPECT_EQ(a.msg, "wrong parameters, sensor \"nosuch\" not found!");
  EXPECT_TRUE(has_line(a.log, "align, mean velocity used = 0.500"));
  EXPECT_TRUE(has_line(a.log, "align, sensor \"fluo\" aligned to pressure sensor, delay = 0.100"));
  // A text column is not shifted, but its line is written.
  EXPECT_TRUE(
      has_line(a.log, "align, sensor \"label\" aligned to pressure sensor, delay = -0.250"));
  EXPECT_EQ(data.columns[find_column(data, "label")].texts,
            std::vector<std::string>(n, std::string(missing_text)));
  EXPECT_EQ(column(data, "fluo")[204], 0.0) << "the found entry is aligned";
  EXPECT_FALSE(has_line(a.log, "shear, Pseudo shear column \"pshear\" calculated"));
}

// Alignment needs rows that meet the threshold in the mode's direction (-v >= 0.3 when raising). A
// sinking profile has none, so the stage fails.
TEST_F(ShearStage, AlignmentNeedsRowsAtTheMeanVelocityThreshold) {
  // A raising mode on a sinking profile: no row has -v >= 0.3.
  Topddata data = make_profile(4096, 1024.0, 5.0, 0.5);
  Tshear_args a;
  a.mode = Tdeployment_mode::raising;
  a.align_names = "fluo";
  a.align_dist = {0.1};
  run_shear(data, a);
  EXPECT_EQ(a.msg, "wrong data, vertical velocity to low!");
  // Without aligned sensors no mean velocity is needed.
  Topddata again = make_profile(4096, 1024.0, 5.0, 0.5);
  Tshear_args b;
  b.mode = Tdeployment_mode::raising;
  run_shear(again, b);
  EXPECT_EQ(b.msg, "");
  EXPECT_EQ(std::count_if(b.log.begin(), b.log.end(),
                          [](const std::string& l) { return l.rfind("align", 0) == 0; }),
            0);
}

// A nonzero minimum speed replaces the threshold, and the new value persists into later calls,
// even those with minimum speed 0. At 0.4 m/s the initial 0.3 passes and 0.5 fails. The 0.5 then
// keeps failing in the next call, and 0.35 passes and stays.
TEST_F(ShearStage, MeanVelocityThresholdCarriesOverBetweenCalls) {
  // A profile sinking at 0.4 m/s; each call aligns "fluo" by 0 m.
  struct Tcall {
    double min_speed;
    std::string msg;
    double threshold_after;
  };
  const std::string too_low = "wrong data, vertical velocity to low!";
  const std::vector<Tcall> calls = {
      {0.0, "", 0.3},       // the initial threshold 0.3
      {0.5, too_low, 0.5},  // a nonzero minimum speed becomes the threshold
      {0.0, too_low, 0.5},  // ... and stays for a later call without one
      {0.35, "", 0.35},    {0.0, "", 0.35},
  };
  for (const Tcall& c : calls) {
    Topddata data = make_profile(4096, 1024.0, 5.0, 0.4);
    Tshear_args a;
    a.min_speed = c.min_speed;
    a.align_names = "fluo";
    a.align_dist = {0.0};
    run_shear(data, a);
    EXPECT_EQ(a.msg, c.msg) << c.min_speed;
    EXPECT_EQ(vmean_threshold(), c.threshold_after) << c.min_speed;
  }
}

// The smoothed pressure or velocity of a run without cuts, as the reference for the cut tests.
std::vector<double> uncut(Topddata data, Tshear_args a, const std::string& name) {
  a.range_min = -1.0e6;
  a.range_max = 1.0e6;
  a.min_speed = 0.0;
  run_shear(data, a);
  EXPECT_EQ(a.msg, "");
  return column(data, name);
}

// First unbroken run of rows passing `keep`: {start, length}; length 0 when none passes.
template <class Keep>
std::pair<int, int> first_run(const std::vector<double>& v, Keep keep) {
  int start = 0;
  const int n = static_cast<int>(v.size());
  while (start < n && !keep(v[start])) ++start;
  int end = start;
  while (end < n && keep(v[end])) ++end;
  return {start, end - start};
}

// The pressure rises from 0 to 20 over rows 0..9999, falls to 8 by row 18000 and then rises to 30.
// The range 5..15 is crossed near rows 2500..7500 and again from about row 13333 to 21182. Only
// the first stretch may remain.
TEST_F(ShearStage, RangeCutKeepsOnlyTheFirstStretchInRange) {
  // Down to 20 dbar, back up to 8, down again to 30: the range 5..15 is entered twice.
  const double fs = 64.0;
  const int n = 28000;
  Topddata data = make_profile(n, fs, 0.0, 0.0);
  data.columns[0].values = series(n, [](int i) {
    if (i < 10000) return 20.0 * i / 10000;
    if (i < 18000) return 20.0 - 12.0 * (i - 10000) / 8000;
    return 8.0 + 22.0 * (i - 18000) / 10000;
  });
  Tshear_args base;
  base.fs = fs;
  const std::vector<double> press = uncut(data, base, "press");
  const auto [start, length] = first_run(press, [](double p) { return p >= 5.0 && p <= 15.0; });
  ASSERT_GT(length, 100);
  ASSERT_LT(start + length, 10000) << "the reference must leave the range before re-entering";
  // Both orders of the bounds must give the same cut and the same 5.0 to 15.0 log line.
  for (auto [lo, hi] : {std::pair{5.0, 15.0}, std::pair{15.0, 5.0}}) {
    Topddata cut = data;
    Tshear_args a = base;
    a.range_min = lo;
    a.range_max = hi;
    run_shear(cut, a);
    ASSERT_EQ(a.msg, "");
    EXPECT_EQ(cut.row_count, length);
    EXPECT_NEAR(column(cut, "Time")[0] * fs, start, 1e-6) << "Time still counts from row 0";
    EXPECT_EQ(column(cut, "press").front(), press[start]);
    EXPECT_EQ(column(cut, "press").back(), press[start + length - 1]);
    EXPECT_TRUE(
        has_line(a.log, "press/dist range, extracted range = 5.0 to 15.0, rejected lines = " +
                            std::to_string(n - length) + " of " + std::to_string(n)));
    for (const Tdatacol& c : cut.columns) EXPECT_EQ(c.values.size(), static_cast<size_t>(length));
  }
  Topddata none = data;
  Tshear_args a = base;
  a.range_min = 100.0;
  a.range_max = 300.0;
  run_shear(none, a);
  EXPECT_EQ(a.msg, "wrong parameter, no data in given pressure/distance range!");
}

TEST_F(ShearStage, TowedModeCutsNoRange) {
  const int n = 4096;
  Topddata data = towed(n, 1024.0, std::vector<double>(n, 0.5));
  Tshear_args a = towed_args(1024.0);
  a.range_min = 100.0;  // no pressure lies here, yet nothing is cut
  a.range_max = 300.0;
  run_shear(data, a);
  EXPECT_EQ(a.msg, "");
  EXPECT_EQ(data.row_count, n);
  for (const std::string& l : a.log) EXPECT_NE(l.rfind("press/dist range", 0), 0u) << l;
}

TEST_F(ShearStage, SpeedCutKeepsTheFirstFastStretchInEachMode) {
  // Velocity sensor: 0.25 m/s, then 0.5, then -0.625, then 0.5 again. Binary fractions keep
  // the running mean exact, so the plateaus stay exactly at their values.
  const double fs = 64.0;
  const int n = 12000;
  const std::vector<double> vel = series(n, [](int i) {
    if (i < 2000) return 0.25;
    if (i < 5000) return 0.5;
    if (i < 8000) return -0.625;
    return 0.5;
  });
  struct Tcase {
    int mode;
    double min_speed;
    std::string shown;
  };
  for (const Tcase& c : {Tcase{0, 0.5, "0.5"}, Tcase{1, 0.5, "0.5"}, Tcase{2, 0.5, "0.5"},
                         Tcase{2, 0.55, "0.6"}, Tcase{0, -0.5, "0.5"}, Tcase{0, 2.0, "2.0"}}) {
    Topddata data = towed(n, fs, vel);
    Tshear_args a = towed_args(fs);
    a.mode = deployment_mode(c.mode);
    const std::vector<double> smooth = uncut(data, a, "vel");
    // The magnitude of the minimum, which is what the stage compares against.
    const double t = std::fabs(c.min_speed);
    auto [start, length] = first_run(smooth, [&](double v) {
      if (v == missing_value) return false;
      return c.mode == 0 ? v >= t : c.mode == 1 ? -v >= t : std::fabs(v) >= t;
    });
    if (length == 0) {
      start = 0;  // only the first row remains
      length = 1;
    }
    a.min_speed = c.min_speed;
    run_shear(data, a);
    ASSERT_EQ(a.msg, "") << c.mode;
    EXPECT_EQ(data.row_count, length) << c.mode << " " << c.min_speed;
    EXPECT_NEAR(column(data, "Time")[0] * fs, start, 1e-6) << c.mode;
    EXPECT_TRUE(has_line(a.log, "cut data, minimum speed = " + c.shown + ", rejected lines = " +
                                    std::to_string(n - length) + " of " + std::to_string(n)))
        << c.mode << " " << c.min_speed;
  }
  // A smoothed velocity of exactly 0.5 reaches the speed 0.5: the plateau's middle is kept.
  Topddata data = towed(n, fs, vel);
  Tshear_args a = towed_args(fs);
  a.mode = Tdeployment_mode::sinking;
  a.min_speed = 0.5;
  run_shear(data, a);
  const std::vector<double>& kept = column(data, "vel");
  EXPECT_GT(kept.size(), 1000u);
  EXPECT_EQ(std::count(kept.begin(), kept.end(), 0.5), static_cast<long>(kept.size()));
  // No speed cut with minimum speed 0.
  Topddata whole = towed(n, fs, vel);
  Tshear_args b = towed_args(fs);
  run_shear(whole, b);
  EXPECT_EQ(whole.row_count, n);
  for (const std::string& l : b.log) EXPECT_NE(l.rfind("cut data", 0), 0u) << l;
}

// The raw shear rises at 3 and -2 per second, the speed is 0.5 and the sensitivities are 0.003 and
// 0.004. Shear must equal k times the time derivative, divided by the sensitivity and by the speed
// squared (0.25). Pseudo-shear must be the acceleration over the speed, 0.02 / 0.5 = 0.04, in s.
TEST_F(ShearStage, ShearIsTheTimeDerivativeScaledByDensitySensitivityAndSpeed) {
  const int n = 6000;
  const double fs = 1024.0;
  std::vector<double> vel(n, 0.5);
  // At rest first: the smoothed velocity stays exactly 0 while no moving row is in the window,
  // and there is no shear and no pseudo-shear.
  std::fill(vel.begin(), vel.begin() + 2500, 0.0);
  Topddata data = towed(n, fs, vel);
  data.columns[find_column(data, "she1")].values = series(n, [&](int i) { return 3.0 * i / fs; });
  data.columns[find_column(data, "she2")].values = series(n, [&](int i) { return -2.0 * i / fs; });
  data.columns[find_column(data, "acc")].values.assign(n, 0.02);
  Tshear_args a = towed_args(fs);
  a.shear_sens = {0.003, 0.004};
  run_shear(data, a);
  ASSERT_EQ(a.msg, "");
  EXPECT_EQ(a.shear_names, "Shear1,Shear2");
  const double k = 2.9426644e-6 / 1024.0;
  struct Tcheck {
    const char* name;
    double expected;
  };
  for (const Tcheck& c :
       {Tcheck{"Shear1", 3.0 * k / (0.003 * 0.25)}, Tcheck{"Shear2", -2.0 * k / (0.004 * 0.25)},
        Tcheck{"pshear", 0.02 / 0.5}}) {
    const std::vector<double>& v = column(data, c.name);
    // The 979-row half window keeps rows from 3479 on clear of the resting rows, while rows below
    // 1521 see only zeros. The checks at 3600 and 1500 leave a margin.
    for (int i = 3600; i < n; ++i) {
      ASSERT_NEAR(v[i], c.expected, 1e-9 * std::fabs(c.expected)) << c.name << i;
    }
    for (int i = 0; i < 1500; ++i) ASSERT_EQ(v[i], missing_value) << c.name << i;
  }
  EXPECT_EQ(data.units[find_column(data, "Shear1")], "raw") << "the unit is left as it was";
  EXPECT_EQ(data.units[find_column(data, "pshear")], "s");
  EXPECT_TRUE(has_line(a.log, "shear she1, shear calculated from raw shear"));
  EXPECT_TRUE(has_line(a.log, "shear she2, shear calculated from raw shear"));
  EXPECT_EQ(a.log.back(), "shear, Pseudo shear column \"pshear\" calculated");
}

// The expected order is five spike checks, two pressure smoothings, Time, velocity, alignment's
// mean and sensor lines, the range cut and the speed cut. One shear line per probe and pshear's
// line come last. Each head is the text before the first blank or comma.
TEST_F(ShearStage, WholeLogOfASuccessfulStageInOrder) {
  Topddata data = make_profile(8192, 1024.0, 2.0, 0.7);
  Tshear_args a;
  a.range_min = 3.0;
  a.range_max = 300.0;
  a.min_speed = 0.3;
  a.align_names = "fluo";
  a.align_dist = {0.05};
  run_shear(data, a);
  ASSERT_EQ(a.msg, "");
  std::vector<std::string> heads;
  for (const std::string& l : a.log) heads.push_back(l.substr(0, l.find_first_of(" ,")));
  EXPECT_EQ(heads,
            (std::vector<std::string>{"devchk", "devchk", "devchk", "devchk", "devchk", "move_av",
                                      "move_av", "addtime", "Velocity", "align", "align",
                                      "press/dist", "cut", "shear", "shear", "shear"}));
  EXPECT_TRUE(all_finite(data));
}

}  // namespace
