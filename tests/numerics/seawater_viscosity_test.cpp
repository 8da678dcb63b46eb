#include "numerics/seawater_viscosity.h"

#include <gtest/gtest.h>

#include "dataset/opd_data.h"
#include "numerics/seawater.h"

namespace {

// Pure water against the IAPWS 2008 formulation the fit follows (0.1 MPa; within its 0.05 %).
TEST(SeawaterViscosity, PureWaterMatchesIapws) {
  struct Tcase {
    double T, mu;  // degC, mPa s
  };
  for (const Tcase c : {Tcase{0.0, 1.7914}, Tcase{10.0, 1.3059}, Tcase{20.0, 1.0016},
                        Tcase{30.0, 0.7972}}) {
    EXPECT_NEAR(water_dynamic_viscosity(c.T) * 1e3 / c.mu, 1.0, 1e-3) << c.T;
    EXPECT_EQ(seawater_dynamic_viscosity(0.0, c.T), water_dynamic_viscosity(c.T));
  }
}

// Sea water: the formula's own values, and the ITTC standard kinematic viscosity of sea water
// at 15 degC and salinity 35 (1.18831e-6 m^2/s) within the formula's stated 1.5 %.
TEST(SeawaterViscosity, SalinityRaisesIt) {
  // mu_w (1 + A s + B s^2) at 15 degC, s = 0.035: A = 1.81928, B = 6.94614.
  EXPECT_NEAR(seawater_dynamic_viscosity(35.0, 15.0) / water_dynamic_viscosity(15.0),
              1.0 + 1.81928 * 0.035 + 6.94614 * 0.035 * 0.035, 1e-12);
  EXPECT_NEAR(seawater_kinematic_viscosity(35.0, 15.0) / 1.18831e-6, 1.0, 0.015);
  EXPECT_NEAR(seawater_kinematic_viscosity(35.0, 15.0),
              seawater_dynamic_viscosity(35.0, 15.0) / density0(35.0, 15.0), 1e-18);
  // At 12 degC salinity 35 adds about 4 % to the fresh-water value.
  const double fresh = seawater_kinematic_viscosity(0.0, 12.0);
  EXPECT_NEAR(seawater_kinematic_viscosity(35.0, 12.0) / fresh, 1.04, 0.01);
  EXPECT_EQ(seawater_kinematic_viscosity(-1.0, 12.0), missing_value);
  EXPECT_EQ(seawater_kinematic_viscosity(35.0, 60.0), missing_value);
}

}  // namespace
