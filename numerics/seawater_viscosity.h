// Viscosity of sea water from temperature and salinity (Sharqawy, Lienhard & Zubair 2010,
// Desalination and Water Treatment 16, 354-380, eqs. 22 and 23; valid 0-180 degC and 0-150 g/kg,
// accuracy 1.5 %). The quick estimate keeps its own temperature-only `viscosity`
// (numerics/dissipation_fit.h).
#pragma once

// Salinity assumed where no conductivity is recorded [psu].
inline constexpr double nominal_salinity = 35.0;

// Dynamic viscosity of pure water [Pa s] at temperature T [degC] (the fit to IAPWS 2008).
double water_dynamic_viscosity(double T);
// Dynamic viscosity of sea water [Pa s] at salinity S [psu, taken as g/kg] and temperature T
// [degC]: mu_w(T) (1 + A S + B S^2), S in kg/kg.
double seawater_dynamic_viscosity(double S, double T);
// Kinematic viscosity of sea water [m^2/s]: the dynamic viscosity over the one-atmosphere
// EOS-80 density (numerics/seawater.h); missing_value for S < 0 or T outside -2..40 degC.
double seawater_kinematic_viscosity(double S, double T);
