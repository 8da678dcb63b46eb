// Viscosity of sea water (Sharqawy et al. 2010).
#include "numerics/seawater_viscosity.h"

#include "dataset/opd_data.h"
#include "numerics/seawater.h"

double water_dynamic_viscosity(double T) {
  return 4.2844e-5 + 1.0 / (0.157 * (T + 64.993) * (T + 64.993) - 91.296);
}

double seawater_dynamic_viscosity(double S, double T) {
  const double a = 1.541 + 1.998e-2 * T - 9.52e-5 * T * T;
  const double b = 7.974 - 7.561e-2 * T + 4.724e-4 * T * T;
  // The fit takes salinity in kg/kg, so S = 35 becomes s = 0.035.
  const double s = S / 1000.0;
  return water_dynamic_viscosity(T) * (1.0 + a * s + b * s * s);
}

double seawater_kinematic_viscosity(double S, double T) {
  // Written as negated ranges so that a NaN salinity or temperature also returns missing_value.
  if (!(S >= 0.0 && S <= 150.0) || !(T >= -2.0 && T <= 40.0)) return missing_value;
  const double rho = density0(S, T);
  // density0 may report missing_value, which must not be used as a divisor.
  return rho == missing_value ? missing_value : seawater_dynamic_viscosity(S, T) / rho;
}
