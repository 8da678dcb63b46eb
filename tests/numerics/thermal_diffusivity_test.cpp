#include "numerics/thermal_diffusivity.h"

#include <gtest/gtest.h>

#include <cmath>

#include "dataset/opd_data.h"
#include "numerics/seawater.h"

namespace {

// The diffusivity of sea water at S = 35, surface pressure, as tabulated from Caldwell's
// conductivity (1.38e-7, 1.42e-7, 1.46e-7 m^2/s at 0, 10, 20 degC), to their last digit.
TEST(ThermalDiffusivity, TabulatedSeaWaterValues) {
  struct Tcase {
    double t, kappa;
  };
  for (const Tcase c : {Tcase{0.0, 1.38e-7}, Tcase{10.0, 1.42e-7}, Tcase{20.0, 1.46e-7}})
    EXPECT_NEAR(seawater_thermal_diffusivity(35.0, c.t, 0.0), c.kappa, 0.005e-7) << c.t;
}

// The parts against independent published values: the conductivity of pure water (IAPWS 2011:
// 0.5610, 0.5800, 0.5984 W/(m K) at 0, 10, 20 degC) within Caldwell's sea-water fit's 2 %, the
// specific heat of pure water (IAPWS-95: 4219.9, 4195.5, 4184.1 J/(kg K)) and of sea water at
// S = 35 (EOS-80 cpsw: 3989.2 at 10 degC) within 0.4 % (Sharqawy et al. quote 0.28 % over
// the fit's range; at 0 degC pure water it is 0.31 % low).
TEST(ThermalDiffusivity, PartsMatchIndependentValues) {
  struct Tcase {
    double S, t, k, cp;
  };
  for (const Tcase c : {Tcase{0.0, 0.0, 0.5610, 4219.9}, Tcase{0.0, 10.0, 0.5800, 4195.5},
                        Tcase{0.0, 20.0, 0.5984, 4184.1}}) {
    EXPECT_NEAR(seawater_thermal_conductivity(c.S, c.t, 0.0) / c.k, 1.0, 0.02) << c.t;
    EXPECT_NEAR(seawater_specific_heat(c.S, c.t) / c.cp, 1.0, 0.004) << c.t;
  }
  EXPECT_NEAR(seawater_specific_heat(35.0, 10.0) / 3989.2, 1.0, 0.003);
  // Caldwell's formula itself: 1.000 + 0.030 - 0.001025 + 0.0653 (1 kbar) - 0.01015.
  EXPECT_NEAR(seawater_thermal_conductivity(35.0, 10.0, 10000.0),
              0.571116 * (1.0 + 0.03 - 0.001025 + 0.0653 - 0.01015), 1e-9);
  EXPECT_NEAR(seawater_thermal_diffusivity(35.0, 10.0, 0.0),
              seawater_thermal_conductivity(35.0, 10.0, 0.0) /
                  (density0(35.0, 10.0) * seawater_specific_heat(35.0, 10.0)),
              1e-20);
}

TEST(ThermalDiffusivity, OutsideItsRangeIsMissing) {
  struct Tcase {
    double S, t, p;
  };
  for (const Tcase c : {Tcase{-1.0, 10.0, 0.0}, Tcase{50.0, 10.0, 0.0}, Tcase{35.0, -5.0, 0.0},
                        Tcase{35.0, 45.0, 0.0}, Tcase{35.0, 10.0, -1.0},
                        Tcase{35.0, 10.0, 20000.0}, Tcase{NAN, 10.0, 0.0},
                        Tcase{35.0, INFINITY, 0.0}, Tcase{35.0, 10.0, NAN},
                        Tcase{35.0, missing_value, 0.0}}) {
    EXPECT_EQ(seawater_thermal_diffusivity(c.S, c.t, c.p), missing_value) << c.S << c.t << c.p;
  }
  EXPECT_EQ(seawater_specific_heat(35.0, NAN), missing_value);
}

}  // namespace
