#include <gtest/gtest.h>

#include <vector>

#include "dataset/opd_data.h"
#include "numerics/column_routines.h"

namespace {

constexpr double M = missing_value;

struct Series {
  std::vector<double> y, x;
};

std::vector<double> run(void (*routine)(const double*, const double*, double*, int),
                        const Series& s) {
  std::vector<double> out(s.y.size(), -1.0);
  routine(s.y.data(), s.x.data(), out.data(), static_cast<int>(s.y.size()));
  return out;
}

TEST(Deriv3, SquaresGiveShiftedForwardSlopes) {
  Series s;
  for (int i = 0; i < 12; ++i) s.x.push_back(i), s.y.push_back(double(i) * i);
  const std::vector<double> out = run(deriv3, s);
  EXPECT_DOUBLE_EQ(out[0], 4.0);
  EXPECT_DOUBLE_EQ(out[1], 2.0);
  for (int i = 2; i < 12; ++i) EXPECT_DOUBLE_EQ(out[i], 2.0 * (i - 2)) << i;
}

TEST(Deriv3, Cases) {
  struct Case {
    const char* what;
    Series s;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {"three rows: row 2 only", {{0, 1, 4}, {0, 1, 2}}, {M, M, 0.0}},
      {"straight line, half steps",
       {{1, 4, 7, 10, 13}, {0, 0.5, 1, 1.5, 2}},
       {6.0, 6.0, 6.0, 6.0, 6.0}},
      {"equal x two rows apart", {{0, 1, 2, 3, 4}, {0, 1, 0, 1, 2}}, {M, M, M, M, 1.0}},
      {"missing y", {{0, 1, M, 3, 4, 5}, {0, 1, 2, 3, 4, 5}}, {M, M, M, M, M, 1.0}},
      {"missing x", {{0, 1, 2, 3, 4}, {0, 1, 2, M, 4}}, {1.0, 1.0, 1.0, M, 1.0}},
      {"two rows", {{0, 1}, {0, 1}}, {M, M}},
  };
  for (const Case& c : cases) {
    const std::vector<double> out = run(deriv3, c.s);
    ASSERT_EQ(out.size(), c.expected.size()) << c.what;
    for (std::size_t i = 0; i < out.size(); ++i)
      EXPECT_DOUBLE_EQ(out[i], c.expected[i]) << c.what << " row " << i;
  }
}

TEST(Deriv2, Cases) {
  struct Case {
    const char* what;
    Series s;
    std::vector<double> expected;
  };
  const Case cases[] = {
      {"squares", {{0, 1, 4, 9, 16}, {0, 1, 2, 3, 4}}, {1, 1, 3, 5, 7}},
      {"row 1 missing is copied", {{0, M, 4, 9}, {0, 1, 2, 3}}, {M, M, M, 5}},
      {"equal x", {{0, 1, 2, 3}, {0, 1, 1, 2}}, {1, 1, M, 1}},
      {"missing x", {{0, 2, 4, 6}, {0, 1, M, 3}}, {2, 2, M, M}},
      {"uneven spacing", {{1, 2, 4}, {0, 0.5, 1.5}}, {2, 2, 2}},
  };
  for (const Case& c : cases) {
    const std::vector<double> out = run(deriv2, c.s);
    for (std::size_t i = 0; i < out.size(); ++i)
      EXPECT_DOUBLE_EQ(out[i], c.expected[i]) << c.what << " row " << i;
  }
}

TEST(Deriv2, NothingWrittenBelowTwoRows) {
  for (int n : {0, 1}) {
    double y[1] = {5}, x[1] = {1}, out[1] = {-1};
    deriv2(y, x, out, n);
    EXPECT_EQ(out[0], -1.0);
  }
}

TEST(ShearFromRaw, ScalesTheTimeDerivative) {
  // raw = 3 t: d raw / d t = 3 everywhere deriv3 computes a value.
  const int n = 8;
  std::vector<double> time(n), raw(n), velocity = {0.5, 0.5, 1.0, 0.0, M, -2.0, 0.8, 0.8};
  for (int i = 0; i < n; ++i) time[i] = i / 1024.0, raw[i] = 3.0 * time[i];
  raw[6] = M;  // rows 6 and 7 lose their derivative (both use raw[6])
  const double density = 1025.0, sensitivity = 0.08;
  std::vector<double> out(n, -1.0);
  shear_from_raw(out.data(), raw.data(), velocity.data(), time.data(), n, density, sensitivity);
  for (int i = 0; i < n; ++i) {
    const double v = velocity[i];
    const bool has_value = v != M && v != 0.0 && i != 6 && i != 7;
    if (has_value) {
      EXPECT_NEAR(out[i], 3.0 * 2.9426644e-6 / (density * sensitivity * v * v), 1e-15) << i;
    } else {
      EXPECT_EQ(out[i], M) << i;
    }
  }
}

TEST(ShearFromRaw, RowsWithoutDerivativeAreMissing) {
  double raw[3] = {0, 1, 2}, time[3] = {0, 1, 2}, velocity[3] = {1, 1, 1}, out[3];
  shear_from_raw(out, raw, velocity, time, 3, 1000.0, 1.0);
  EXPECT_EQ(out[0], M);
  EXPECT_EQ(out[1], M);
  EXPECT_NEAR(out[2], 2.9426644e-9, 1e-20);
}

}  // namespace
