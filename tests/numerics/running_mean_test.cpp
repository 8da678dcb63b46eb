#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "dataset/opd_data.h"
#include "numerics/column_routines.h"

namespace {

constexpr double M = missing_value;

std::vector<double> run_move_av(int window, const std::vector<double>& input, std::string& msg) {
  std::vector<double> output(input.size(), -1.0);
  move_av(window, input.data(), output.data(), static_cast<int>(input.size()), msg);
  return output;
}

// Mean of the valid values of input[i-half..i+half], positions outside the data taken from the
// least-squares line through the first or last w valid values (written out directly, without
// running sums).
std::vector<double> reference_mean(int w, const std::vector<double>& input) {
  const int n = static_cast<int>(input.size());
  const int half = w / 2;
  auto line_value = [&](int from, double at) {
    std::vector<double> xs, ys;
    for (int i = from; i < from + w; ++i) {
      if (input[i] != M) {
        xs.push_back(i);
        ys.push_back(input[i]);
      }
    }
    if (xs.size() < 2) return M;
    double mx = 0, my = 0;
    for (std::size_t q = 0; q < xs.size(); ++q) mx += xs[q] / xs.size(), my += ys[q] / ys.size();
    double num = 0, den = 0;
    for (std::size_t q = 0; q < xs.size(); ++q) {
      num += (xs[q] - mx) * (ys[q] - my);
      den += (xs[q] - mx) * (xs[q] - mx);
    }
    return my + num / den * (at - mx);
  };
  std::vector<double> out(n);
  for (int i = 0; i < n; ++i) {
    double sum = 0;
    int count = 0;
    for (int j = i - half; j <= i + half; ++j) {
      double v = j < 0 ? line_value(0, j) : j >= n ? line_value(n - w, j) : input[j];
      if (v != M) sum += v, ++count;
    }
    out[i] = count > 0 ? sum / count : M;
  }
  return out;
}

TEST(MoveAv, EvenWindowIsWidenedByOne) {
  // The centred mean of i^2 over 2h+1 values is i^2 + h(h+1)/3.
  struct Case {
    int window;
    double offset;
  };
  const Case cases[] = {{0, 0.0}, {1, 0.0}, {2, 2.0 / 3.0}, {3, 2.0 / 3.0},
                        {4, 2.0}, {5, 2.0}, {6, 4.0},       {7, 4.0}};
  std::vector<double> squares(40);
  for (int i = 0; i < 40; ++i) squares[i] = double(i) * i;
  for (const Case& c : cases) {
    std::string msg;
    const std::vector<double> out = run_move_av(c.window, squares, msg);
    EXPECT_EQ(msg, "");
    for (int i = 4; i < 36; ++i) {
      EXPECT_NEAR(out[i], squares[i] + c.offset, 1e-9) << "window " << c.window << " row " << i;
    }
  }
}

TEST(MoveAv, TooFewRowsLeavesOutputUntouched) {
  struct Case {
    int window;
    int rows;
    bool accepted;
  };
  const Case cases[] = {{5, 5, true}, {4, 5, true},  {5, 4, false},      {4, 4, false},
                        {1, 1, true}, {1, 0, false}, {2357, 2357, true}, {2357, 2356, false}};
  for (const Case& c : cases) {
    std::vector<double> input(c.rows, 3.0);
    std::string msg;
    const std::vector<double> out = run_move_av(c.window, input, msg);
    if (c.accepted) {
      EXPECT_EQ(msg, "") << c.window << "/" << c.rows;
      for (double v : out) EXPECT_DOUBLE_EQ(v, 3.0);
    } else {
      EXPECT_EQ(msg, "lines to average >= number of data lines!") << c.window << "/" << c.rows;
      for (double v : out) EXPECT_EQ(v, -1.0);
    }
  }
}

TEST(MoveAv, EarlierMessageStopsIt) {
  std::vector<double> input(10, 1.0);
  std::string msg = "earlier failure";
  const std::vector<double> out = run_move_av(3, input, msg);
  EXPECT_EQ(msg, "earlier failure");
  for (double v : out) EXPECT_EQ(v, -1.0);
}

TEST(MoveAv, StraightLinesAndConstantsPassUnchanged) {
  struct Case {
    double a, b;
    int window, rows;
  };
  const Case cases[] = {{2.5, 0.0, 3, 10},    {-7.0, 0.0, 101, 300},  {1.0, 0.25, 3, 10},
                        {100.0, -3.5, 8, 50}, {0.5, 1e-3, 983, 5000}, {-20.0, 2.0, 2357, 2357}};
  for (const Case& c : cases) {
    std::vector<double> line(c.rows);
    for (int i = 0; i < c.rows; ++i) line[i] = c.a + c.b * i;
    std::string msg;
    const std::vector<double> out = run_move_av(c.window, line, msg);
    ASSERT_EQ(msg, "");
    for (int i = 0; i < c.rows; ++i) {
      EXPECT_NEAR(out[i], line[i], 1e-9 * (1.0 + std::fabs(line[i])))
          << "window " << c.window << " row " << i;
    }
  }
}

TEST(MoveAv, MissingValuesStayOutOfTheMeans) {
  struct Case {
    std::vector<double> input;
    int window;
    std::vector<double> expected;
  };
  const Case cases[] = {
      // Pads: the line through (1, 1) and (3, 3) gives 0 before and 4 after the data.
      {{1.0, M, 3.0}, 3, {0.5, 2.0, 3.5}},
      // The leading window holds one valid value: no line, the pad stays out of the means.
      {{M, M, 5.0, 6.0, 7.0, 8.0}, 3, {M, 5.0, 5.5, 6.0, 7.0, 8.0}},
      // Nothing valid at all.
      {{M, M, M, M}, 3, {M, M, M, M}},
      // A single valid value in a window of five.
      {{M, M, 4.0, M, M}, 5, {4.0, 4.0, 4.0, 4.0, 4.0}},
  };
  for (const Case& c : cases) {
    std::string msg;
    const std::vector<double> out = run_move_av(c.window, c.input, msg);
    ASSERT_EQ(msg, "");
    ASSERT_EQ(out.size(), c.expected.size());
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_DOUBLE_EQ(out[i], c.expected[i]) << i;
  }
}

TEST(MoveAv, AgreesWithDirectMeansOnNoisyDataWithGaps) {
  std::mt19937_64 engine(7);
  std::uniform_real_distribution<double> value(-50.0, 50.0);
  std::uniform_int_distribution<int> gap(0, 9);
  for (int window : {3, 6, 51, 400}) {
    std::vector<double> input(1000);
    for (double& v : input) v = gap(engine) == 0 ? M : value(engine);
    std::string msg;
    const std::vector<double> out = run_move_av(window, input, msg);
    ASSERT_EQ(msg, "");
    const std::vector<double> expected = reference_mean(window | 1, input);
    for (std::size_t i = 0; i < input.size(); ++i) {
      ASSERT_NEAR(out[i], expected[i], 1e-9) << "window " << window << " row " << i;
    }
  }
}

TEST(MoveAv, WorksInPlace) {
  std::vector<double> data(200), copy(200);
  for (int i = 0; i < 200; ++i) data[i] = i % 17 == 0 ? M : std::sin(i * 0.1);
  std::string msg;
  move_av(9, data.data(), copy.data(), 200, msg);
  move_av(9, data.data(), data.data(), 200, msg);
  ASSERT_EQ(msg, "");
  for (int i = 0; i < 200; ++i) EXPECT_EQ(data[i], copy[i]);
}

}  // namespace
