#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "dataset/opd_data.h"
#include "numerics/seawater.h"

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// Temperatures of the published check values are on the IPTS-68 scale.
double its90(double t68) { return t68 / 1.00024; }

TEST(Seawater, PublishedSalinityCheckValues) {
  struct Case {
    double ratio, t68, p, salinity;
  };
  const Case cases[] = {
      {1.0, 15.0, 0.0, 35.0000},
      {1.888091, 40.0, 10000.0, 40.0000},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(salinity(c.ratio * 42.914, its90(c.t68), c.p), c.salinity, 5e-5) << c.ratio;
  }
}

TEST(Seawater, PublishedDensityCheckValues) {
  struct Case {
    double s, t68, density;
    double tolerance;
  };
  const Case cases[] = {
      {35.0, 25.0, 1023.343, 5e-4}, {35.0, 25.0, 1023.34306, 5e-6}, {35.0, 5.0, 1027.67547, 5e-6},
      {0.0, 5.0, 999.96675, 5e-6},  {0.0, 0.0, 999.842594, 1e-9},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(density0(c.s, its90(c.t68)), c.density, c.tolerance) << c.s << " " << c.t68;
  }
  EXPECT_NEAR(sigma_t(35.0, its90(15.0)), 25.9728, 5e-5);
  EXPECT_DOUBLE_EQ(sigma_t(20.0, 10.0), density0(20.0, 10.0) - 1000.0);
}

TEST(Seawater, PolyvalUsesCoefficientsFromTheConstantUp) {
  const double c[4] = {1.0, -2.0, 0.5, 3.0};
  for (double x : {0.0, 1.0, -1.5, 2.0}) {
    EXPECT_DOUBLE_EQ(polyval(c, 3, x), 1.0 - 2.0 * x + 0.5 * x * x + 3.0 * x * x * x) << x;
  }
  EXPECT_DOUBLE_EQ(polyval(c, 0, 7.0), 1.0);
}

TEST(Seawater, ConductivityWithoutSalinity) {
  for (double c : {0.0, -5.0, missing_value, not_a_number}) {
    EXPECT_EQ(salinity(c, 10.0, 100.0), missing_value) << c;
  }
  EXPECT_EQ(density0(-1.0, 10.0), missing_value);
  EXPECT_EQ(sigma_t(-1.0, 10.0), missing_value);
}

}  // namespace
