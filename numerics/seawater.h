// Seawater equations: PSS-78 practical salinity and the one-atmosphere EOS-80 density.
// Temperatures are ITS-90 in degrees C; both standards are evaluated on T68 = 1.00024 * T.
#pragma once

// c[0] + c[1] x + ... + c[deg] x^deg by Horner's rule.
double polyval(const double* c, int deg, double x);
// Practical salinity [psu] from conductivity C [mS/cm], temperature T [degC], pressure p [dbar].
double salinity(double C, double T, double p);
// Density at zero pressure [kg/m^3] from salinity S [psu] and temperature T [degC].
double density0(double S, double T);
// Density anomaly sigma-t [kg/m^3]: density0(S, T) - 1000.
double sigma_t(double S, double T);
