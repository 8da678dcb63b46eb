// Thermal conductivity, specific heat and thermal diffusivity of sea water.
#include "numerics/thermal_diffusivity.h"

#include "dataset/opd_data.h"
#include "numerics/seawater.h"

namespace {

bool in_range(double SP, double t) { return SP >= 0.0 && SP <= 42.0 && t >= -2.0 && t <= 40.0; }

// Caldwell (1974): 0.001365 cal/(cm s K) in W/(m K) (thermochemical calorie, 4.184 J).
constexpr double caldwell_k0 = 0.001365 * 4.184 * 100.0;
// The pressure term's 0.0653 per kbar, per dbar.
constexpr double caldwell_pressure = 0.0653e-4;

}  // namespace

double seawater_thermal_conductivity(double SP, double t, double p) {
  if (!in_range(SP, t) || !(p >= 0.0 && p <= 12000.0)) return missing_value;
  return caldwell_k0 * (1.0 + 0.003 * t - 1.025e-5 * t * t + caldwell_pressure * p - 0.00029 * SP);
}

double seawater_specific_heat(double SP, double t) {
  if (!in_range(SP, t)) return missing_value;
  const double S = SP;
  const double T = 1.00024 * t + 273.15;  // T68 in kelvin
  const double a = 5.328 - 9.76e-2 * S + 4.04e-4 * S * S;
  const double b = -6.913e-3 + 7.351e-4 * S - 3.15e-6 * S * S;
  const double c = 9.6e-6 - 1.927e-6 * S + 8.23e-9 * S * S;
  const double d = 2.5e-9 + 1.666e-9 * S - 7.125e-12 * S * S;
  return 1000.0 * (a + T * (b + T * (c + T * d)));
}

double seawater_thermal_diffusivity(double SP, double t, double p) {
  const double k = seawater_thermal_conductivity(SP, t, p);
  if (k == missing_value) return missing_value;
  const double rho = density0(SP, t);
  if (rho == missing_value) return missing_value;
  return k / (rho * seawater_specific_heat(SP, t));
}
