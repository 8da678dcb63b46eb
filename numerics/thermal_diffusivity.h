// Thermal diffusivity of sea water, kappa_T = k / (rho c_p), for the Batchelor wavenumber and the
// isotropic temperature-variance dissipation chi = 6 kappa_T <(dT/dz)^2>.
//   k    thermal conductivity after Caldwell (1974), Deep-Sea Res. 21, 131-137;
//   c_p  specific heat after Jamieson et al. (1969) as given by Sharqawy, Lienhard & Zubair (2010),
//        Desalination and Water Treatment 16, 354-380, eq. 9 (accuracy 0.28 %);
//   rho  one-atmosphere EOS-80 density (numerics/seawater.h); its compression (0.4 % at 1000 dbar)
//        is left out, as the other terms' pressure effects are smaller than their accuracy.
// About 1.38e-7 m^2/s at 0 degC, 1.42e-7 at 10 degC and 1.46e-7 at 20 degC (S = 35, p = 0).
#pragma once

// Thermal conductivity of sea water [W/(m K)] at practical salinity SP, in-situ temperature t
// [degC, ITS-90] and sea pressure p [dbar] (Caldwell 1974): 0.001365 cal/(cm s K) times
// (1 + 0.003 t - 1.025e-5 t^2 + 0.0653 P - 0.00029 S), P in kbar; missing_value outside
// SP 0..42, t -2..40, p 0..12000.
double seawater_thermal_conductivity(double SP, double t, double p);
// Specific heat of sea water at one atmosphere [J/(kg K)] at salinity SP [psu, taken as g/kg] and
// temperature t [degC] (Jamieson et al. 1969; Sharqawy et al. 2010, eq. 9, on T68 in kelvin);
// missing_value outside SP 0..42, t -2..40.
double seawater_specific_heat(double SP, double t);
// Thermal diffusivity of sea water [m^2/s] at practical salinity SP, in-situ temperature t
// [degC, ITS-90] and sea pressure p [dbar]; missing_value outside SP 0..42, t -2..40, p 0..12000.
double seawater_thermal_diffusivity(double SP, double t, double p);
