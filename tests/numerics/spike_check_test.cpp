/*
 * Checks the row-wise cleaning routines on small hand-built series whose results can be worked out
 * by hand. devchk runs through the series block by block. It replaces values that lie more than
 * sfak standard deviations from their block's mean, fills missing values, adds each change to the
 * caller's count and reports problems in a message. linreg fits a straight line through the valid
 * pairs. detrend subtracts that line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataset/opd_data.h"
#include "numerics/spike_check.h"

namespace {

// Short name for the missing-value marker, so that the test tables stay readable.
constexpr double M = missing_value;

// One devchk result: the changed series, the count after the call, and the message.
struct Checked {
  std::vector<double> values;
  int nint;
  std::string msg;
};

// Takes the series by value, so each call cleans its own copy. The nint passed in is the starting
// count, and the call adds the number of values it changed (5 becomes 6 below).
Checked check(std::vector<double> values, double sfak = 2.7, int block_len = 40, int nint = 0) {
  std::string msg;
  devchk(values.data(), static_cast<int>(values.size()), block_len, sfak, M, nint, msg);
  return {values, nint, msg};
}

// The sigmas are the n - 1 sample values. For 40 rows the limit is 2.7 × 15.8 = 42.7, and 100 lies
// 97.5 from the mean. For 25 rows the limit is 54, and 100 lies 96 from the mean. Rows 0 and 39
// check that a spike at either end still gets a neighbour.
TEST(Devchk, SpikeInAFlatBlockIsReplacedByItsNeighbours) {
  struct Case {
    int length;
    int spike_at;
  };
  // 40 values: mean 2.5, sigma 15.8; 25 values (one short block): mean 4, sigma 20.
  for (const Case c : {Case{40, 17}, Case{25, 3}, Case{40, 0}, Case{40, 39}}) {
    std::vector<double> values(c.length, 0.0);
    values[c.spike_at] = 100.0;
    const Checked r = check(values, 2.7, 40, 5);
    EXPECT_EQ(r.msg, "");
    EXPECT_EQ(r.nint, 6) << c.length << "/" << c.spike_at;
    for (double v : r.values) EXPECT_EQ(v, 0.0);
  }
}

TEST(Devchk, ClipsAgainUntilNothingIsLeftOutside) {
  // The first pass removes 1000 only; without it, 20 lies far outside and goes in the second pass.
  std::vector<double> values(40);
  for (int i = 0; i < 40; ++i) values[i] = i % 2 == 0 ? 1.0 : -1.0;
  values[10] = 1000.0;
  values[30] = 20.0;
  const Checked r = check(values);
  EXPECT_EQ(r.nint, 2);
  // Both holes lie between two values of -1.
  EXPECT_EQ(r.values[10], -1.0);
  EXPECT_EQ(r.values[30], -1.0);
}

TEST(Devchk, LastBlockIsAlignedToTheEnd) {
  // 100 values in blocks 0-39, 40-79 and 60-99. Rows 60-79 swing by +-50, so within 60-99 the
  // value 100 at row 90 stays inside 2.7 sigma; a block 80-99 of zeros would have removed it.
  std::vector<double> values(100, 0.0);
  for (int i = 60; i < 80; ++i) values[i] = i % 2 == 0 ? 50.0 : -50.0;
  values[90] = 100.0;
  const Checked r = check(values);
  EXPECT_EQ(r.nint, 0);
  EXPECT_EQ(r.values, values);

  // The same value in a short series of 20 zeros is removed.
  std::vector<double> short_series(values.begin() + 80, values.end());
  const Checked s = check(short_series);
  EXPECT_EQ(s.nint, 1);
  EXPECT_EQ(s.values[10], 0.0);
}

// Leading gaps take the first valid value and trailing gaps the last. An inner gap is filled on
// the line between its neighbours: 0 at row 5 and 10 at row 9 give 2.5, 5 and 7.5. In the
// all-missing case nothing can be filled, yet all 40 rows count as added.
TEST(Devchk, FillsMissingValues) {
  struct Case {
    const char* what;
    std::vector<double> input;
    double sfak;
    std::vector<std::pair<int, double>> expected;
    int added;
  };
  std::vector<double> leading(40, 7.0);
  leading[0] = leading[1] = leading[2] = M;
  std::vector<double> hole(40, 0.0);
  hole[5] = 0.0;
  hole[6] = hole[7] = hole[8] = M;
  for (int i = 9; i < 40; ++i) hole[i] = 10.0;
  std::vector<double> trailing(40, -3.0);
  trailing[38] = trailing[39] = M;
  const Case cases[] = {
      {"leading marker values", leading, 2.7, {{0, 7.0}, {1, 7.0}, {2, 7.0}}, 3},
      {"interpolated hole", hole, 100.0, {{6, 2.5}, {7, 5.0}, {8, 7.5}}, 3},
      {"trailing marker values", trailing, 2.7, {{38, -3.0}, {39, -3.0}}, 2},
      {"all missing", std::vector<double>(40, M), 2.7, {{0, M}, {39, M}}, 40},
  };
  for (const Case& c : cases) {
    const Checked r = check(c.input, c.sfak);
    EXPECT_EQ(r.nint, c.added) << c.what;
    for (auto [index, value] : c.expected) EXPECT_DOUBLE_EQ(r.values[index], value) << c.what;
  }
}

// With a factor of 1 or less neither clipping nor filling happens. The spike, the missing value
// and the count all come back unchanged.
TEST(Devchk, FactorOfOneOrLessChangesNothing) {
  std::vector<double> values(40, 0.0);
  values[3] = 100.0;
  values[4] = M;
  for (double sfak : {1.0, 0.5, -2.0}) {
    const Checked r = check(values, sfak, 40, 4);
    EXPECT_EQ(r.msg, "");
    EXPECT_EQ(r.nint, 4);
    EXPECT_EQ(r.values, values);
  }
}

TEST(Devchk, NoBlockIsAnError) {
  for (int block_len : {40, 0}) {
    std::vector<double> values(block_len == 0 ? 5 : 0);
    const Checked r = check(values, 2.7, block_len);
    EXPECT_EQ(r.msg, "Number of lines to small for averaging!");
  }
  // With only three rows the call leaves the message, the missing value and the count as they
  // were.
  std::vector<double> values = {1, 2, M};
  int nint = 0;
  std::string msg = "earlier";
  devchk(values.data(), 3, 40, 2.7, M, nint, msg);
  EXPECT_EQ(msg, "earlier");
  EXPECT_EQ(values[2], M);
  EXPECT_EQ(nint, 0);
}

// A pair with a missing x or y is skipped. Two valid pairs with distinct x are needed. Otherwise
// slope and intercept are set to the marker and a message is given. The pairs (0, 1) and (2, 5)
// give slope 2 and intercept 1.
TEST(Linreg, Cases) {
  struct Case {
    const char* what;
    std::vector<double> x, y;
    double slope, intercept;
    bool fails;
  };
  const Case cases[] = {
      {"missing pair is skipped", {0, 1, 2}, {1, M, 5}, 2.0, 1.0, false},
      {"exact line", {-3, 0.5, 2, 7.25, 11}, {-11.25, -0.75, 3.75, 19.5, 30.75}, 3.0, -2.25, false},
      {"missing x", {0, M, 2, 4}, {1, 100, 3, 5}, 1.0, 1.0, false},
      {"one valid pair", {0, 1, 2}, {M, 4, M}, 0, 0, true},
      {"no pairs", {}, {}, 0, 0, true},
      {"equal abscissae", {2, 2, 2}, {1, 2, 3}, 0, 0, true},
  };
  for (const Case& c : cases) {
    std::string msg;
    // Starting at -1 shows whether the call wrote both outputs.
    double slope = -1, intercept = -1;
    linreg(c.x.data(), c.y.data(), static_cast<int>(c.x.size()), msg, slope, intercept);
    if (c.fails) {
      EXPECT_EQ(msg, "linreg: number of valid data to small") << c.what;
      EXPECT_EQ(slope, M) << c.what;
      EXPECT_EQ(intercept, M) << c.what;
    } else {
      EXPECT_EQ(msg, "") << c.what;
      EXPECT_NEAR(slope, c.slope, 1e-12) << c.what;
      EXPECT_NEAR(intercept, c.intercept, 1e-12) << c.what;
    }
  }
}

TEST(Detrend, RemovesTheLineAndKeepsWhatIsOrthogonalToIt) {
  // The pattern +1 -1 -1 +1 has zero sum and zero first moment over whole periods, so
  // detrending a + b i + pattern leaves the pattern.
  const double pattern[4] = {1, -1, -1, 1};
  struct Case {
    double a, b, amplitude;
  };
  for (const Case c : {Case{0, 1, 0}, Case{5, 0, 0}, Case{-3, 0.02, 1}, Case{1e4, -7.5, 0.5}}) {
    std::vector<double> values(512);
    for (int i = 0; i < 512; ++i) values[i] = c.a + c.b * i + c.amplitude * pattern[i % 4];
    std::string msg;
    detrend(values.data(), 512, msg);
    EXPECT_EQ(msg, "");
    for (int i = 0; i < 512; ++i) {
      // ASSERT stops the case at the first bad row, rather than reporting all 512.
      ASSERT_NEAR(values[i], c.amplitude * pattern[i % 4], 1e-9) << i;
    }
  }
}

TEST(Detrend, MissingValuesStayAndTooFewGiveZeros) {
  // The valid pairs lie on y = x, so they detrend to zero.
  std::vector<double> values = {0, M, 2, 3, M, 5};
  std::string msg;
  detrend(values.data(), 6, msg);
  EXPECT_EQ(msg, "");
  for (int i : {0, 2, 3, 5}) EXPECT_NEAR(values[i], 0.0, 1e-12);
  EXPECT_EQ(values[1], M);
  EXPECT_EQ(values[4], M);

  // One valid row makes linreg fail. The message gets the prefix "detrend: ", and every row,
  // missing ones included, is set to zero.
  std::vector<double> lone = {M, 4.0, M};
  detrend(lone.data(), 3, msg);
  EXPECT_EQ(msg, "detrend: linreg: number of valid data to small");
  EXPECT_EQ(lone, (std::vector<double>{0.0, 0.0, 0.0}));
}

}  // namespace
