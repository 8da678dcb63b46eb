// The range and speed cuts of the shear stage on hand-made columns, where every row's fate is
// visible.
#include <gtest/gtest.h>

#include "pipeline/profile_split.h"
#include "pipeline/shear_steps.h"
#include "stage_fixtures.h"

namespace {

// Shorthand for a missing entry in the case tables below.
constexpr double M = missing_value;

// One case of either cut test. Mode goes through deployment_mode, and the cases use 0 for sinking,
// 1 for rising and 2 for towed. Both a and b are range bounds, or a alone is the minimum speed.
// kept lists the surviving row numbers, and a failed cut leaves every row.
struct Tcut_case {
  std::string what;
  int mode;
  double a, b;  // range bounds, or the minimum speed in a
  std::vector<double> values;
  std::vector<double> kept;  // the "row" column after the cut
  std::string line;          // expected log line, or the error text
};

// Dataset with the cut column and a column "row" holding each row's number.
Topddata cut_data(const std::vector<double>& values) {
  // Column 0 is the column being cut, so the tests point the stage's pressure or velocity index at
  // 0. The row column lets the result be read as the numbers of the rows that survive.
  const int n = static_cast<int>(values.size());
  return make_dataset({{"x", "", values}, {"row", "", series(n, [](int i) { return i * 1.0; })}});
}

// Only the first unbroken run inside [min, max] is kept. In the first case rows 1 and 2 (5 and 7)
// stay, 10 ends the run, and the later 8 and 9 are rejected, which makes 4 of 6. Swapped bounds
// are put in order, and bounds print with one decimal, keeping a negative sign. An empty cut is an
// error that leaves the data whole. Towed mode neither cuts nor logs.
TEST(ShearCut, RangeKeepsTheFirstUnbrokenRunInsideInclusiveBounds) {
  const std::vector<Tcut_case> cases = {
      {"first run only",
       0,
       5,
       9,
       {1, 5, 7, 10, 8, 9},
       {1, 2},
       "press/dist range, extracted range = 5.0 to 9.0, rejected lines = 4 of 6"},
      {"missing pressure ends the run",
       0,
       5,
       9,
       {1, 5, M, 6, 6},
       {1},
       "press/dist range, extracted range = 5.0 to 9.0, rejected lines = 4 of 5"},
      {"bounds swapped and inclusive",
       1,
       300,
       5,
       {5, 300, 300.5},
       {0, 1},
       "press/dist range, extracted range = 5.0 to 300.0, rejected lines = 1 of 3"},
      {"run to the last row",
       0,
       -1,
       1,
       {2, -1, 0, 1},
       {1, 2, 3},
       "press/dist range, extracted range = -1.0 to 1.0, rejected lines = 1 of 4"},
      {"a negative bound that rounds to zero keeps its sign",
       0,
       -0.04,
       0.02,
       {0.03, 0.0, -0.01},
       {1, 2},
       "press/dist range, extracted range = -0.0 to 0.0, rejected lines = 1 of 3"},
      {"nothing in range",
       0,
       5,
       9,
       {1, 2, M, 10},
       {0, 1, 2, 3},
       "wrong parameter, no data in given pressure/distance range!"},
      {"towed: no cut, no line", 2, 5, 9, {1, 2, 3}, {0, 1, 2}, ""},
  };
  for (const Tcut_case& c : cases) {
    Topddata data = cut_data(c.values);
    Tshear_params p;
    p.mode = deployment_mode(c.mode);
    p.range_min = c.a;
    p.range_max = c.b;
    Tshear_work w;
    w.press = 0;
    std::vector<std::string> log;
    cut_range(data, p, w, log);
    EXPECT_EQ(column(data, "row"), c.kept) << c.what;
    // An error text takes precedence over the log, so a failing case is compared on its message.
    const std::string shown = w.error.empty() ? (log.empty() ? "" : log[0]) : w.error;
    EXPECT_EQ(shown, c.line) << c.what;
  }
}

// A row passes the speed cut when v >= min while sinking, -v >= min while rising, and |v| >= min
// when towed, with a negative minimum used as its magnitude. The reach is inclusive, so 0.5 passes
// 0.5. Unlike the range cut, having nothing fast enough is no error: only the first row remains
// and n - 1 rows are rejected. A minimum of 0 turns off both the cut and its line.
TEST(ShearCut, SpeedKeepsTheFirstFastRunPerMode) {
  const std::vector<Tcut_case> cases = {
      {"sinking, equal reaches",
       0,
       0.5,
       0,
       {0.1, 0.5, 0.7, 0.5, 0.4, 0.9},
       {1, 2, 3},
       "cut data, minimum speed = 0.5, rejected lines = 3 of 6"},
      {"sinking, slow last row ends the run",
       0,
       0.5,
       0,
       {0.1, 0.5, 0.6, 0.4},
       {1, 2},
       "cut data, minimum speed = 0.5, rejected lines = 2 of 4"},
      {"sinking ignores rising rows",
       0,
       0.5,
       0,
       {-0.9, -0.8, 0.6},
       {2},
       "cut data, minimum speed = 0.5, rejected lines = 2 of 3"},
      {"rising",
       1,
       0.5,
       0,
       {0.9, -0.5, -0.8, 0.6, -0.9},
       {1, 2},
       "cut data, minimum speed = 0.5, rejected lines = 3 of 5"},
      {"rising, missing ends the run",
       1,
       0.5,
       0,
       {-0.6, M, -0.6},
       {0},
       "cut data, minimum speed = 0.5, rejected lines = 2 of 3"},
      {"towed takes the magnitude",
       2,
       0.5,
       0,
       {0.1, -0.6, 0.7, -0.5, 0.2},
       {1, 2, 3},
       "cut data, minimum speed = 0.5, rejected lines = 2 of 5"},
      {"negative minimum acts as its magnitude",
       0,
       -0.5,
       0,
       {0.6, 0.1},
       {0},
       "cut data, minimum speed = 0.5, rejected lines = 1 of 2"},
      {"nothing fast enough: the first row stays",
       0,
       2.0,
       0,
       {0.1, 0.5, 0.7},
       {0},
       "cut data, minimum speed = 2.0, rejected lines = 2 of 3"},
      {"minimum speed 0: no cut, no line", 0, 0.0, 0, {0.1, 0.0}, {0, 1}, ""},
  };
  for (const Tcut_case& c : cases) {
    Topddata data = cut_data(c.values);
    Tshear_params p;
    p.mode = deployment_mode(c.mode);
    p.min_speed = c.a;
    Tshear_work w;
    w.vel = 0;
    std::vector<std::string> log;
    cut_speed(data, p, w, log);
    EXPECT_EQ(w.error, "") << c.what;
    EXPECT_EQ(column(data, "row"), c.kept) << c.what;
    EXPECT_EQ(log.empty() ? "" : log[0], c.line) << c.what;
  }
}

// Every profile: rows that pass both cuts, in runs at least profile_min long (pressure span, or
// distance along the track when towed, at 1 s per row here).
TEST(ShearCut, EveryProfileIsEachLongEnoughRunThroughBothCuts) {
  // The expected runs are inclusive pairs of first and last row. Both cuts use the range 5 to 9
  // set below.
  struct Tprofile_case {
    std::string what;
    int mode;
    double min_speed, profile_min;
    std::vector<double> press, vel;
    std::vector<std::pair<int, int>> runs;
  };
  // In the yo-yo, rows 1 to 4 sink through 5..9 with a span of 4 >= 2. Rows 5 to 7 rise at -2 and
  // fail the sinking speed. Rows 8 to 10 pass again until 9.5 ends the run, so both stretches
  // become profiles, unlike the single-run cuts above.
  const std::vector<Tprofile_case> cases = {
      {"yo-yo: down, up, down",
       0, 0.5, 2,
       {1, 5, 6, 8, 9, 7, 5, 3, 5, 7, 9, 9.5},
       {1, 1, 1, 1, 1, -2, -2, -2, 1, 1, 1, 1},
       {{1, 4}, {8, 10}}},
      {"a run shorter than profile_min is left out",
       0, 0.5, 2,
       {5, 6, 9, 9, 5, 6.5, 9, 10},
       {1, 1, 1, 0, 1, 1, 0.2, 1},
       {{0, 2}}},
      {"profile_min is inclusive",
       0, 0.5, 4,
       {5, 7, 9, 5, 7},
       {1, 1, 1, 0, 1},
       {{0, 2}}},
      {"the range ends runs; missing pressure too",
       0, 0.5, 0,
       {5, M, 6, 10, 7},
       {1, 1, 1, 1, 1},
       {{0, 0}, {2, 2}, {4, 4}}},
      {"rising needs negative velocity",
       1, 0.5, 1,
       {9, 8, 7, 5, 8, 9},
       {-1, -1, -1, -1, 2, 2},
       {{0, 3}}},
      {"minimum speed 0: the range alone",
       0, 0, 1,
       {5, 7, 4, 6, 8},
       {0, 0, 0, 0, 0},
       {{0, 1}, {3, 4}}},
      {"towed: the speed alone, length along the track",
       2, 0.5, 2,
       {0, 0, 0, 0, 0, 0, 0},
       {1, -1, 1, 0, 1, 1, 0.5},
       {{0, 2}}},
      {"nothing passes", 0, 0.5, 0, {1, 2, 3}, {1, 1, 1}, {}},
  };
  for (const Tprofile_case& c : cases) {
    const int n = static_cast<int>(c.press.size());
    // Time advances by one second per row, and the towed case's length along the track relies on
    // this.
    const Topddata data = make_dataset({{"press", "", c.press},
                                        {"vel", "", c.vel},
                                        {"Time", "", series(n, [](int i) { return i * 1.0; })}});
    Tshear_params p;
    p.mode = deployment_mode(c.mode);
    p.min_speed = c.min_speed;
    p.range_min = 5;
    p.range_max = 9;
    p.profile_min = c.profile_min;
    Tshear_work w;
    w.press = 0;
    w.vel = 1;
    w.time = 2;
    std::vector<std::pair<int, int>> runs;
    // In the towed case the pressure of 0 lies outside 5..9, yet rows pass because only the speed
    // counts. The fast rows 0 to 2 reach profile_min, while the fast rows 4 to 6 fall short of it.
    for (const Trow_range& r : find_profiles(data, p, w)) runs.emplace_back(r.first, r.last);
    EXPECT_EQ(runs, c.runs) << c.what;
  }
  // Runs are zero-based and inclusive but shown one-based, so rows 0..9 print as 1 to 10.
  EXPECT_EQ(profile_rows_text({{0, 9}, {20, 29}}), "rows 1 to 10, 21 to 30");
}

}  // namespace
