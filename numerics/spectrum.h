// Spectral dissipation estimate: periodogram, universal shear spectrum and its fit.
#pragma once

// Bartlett-windowed periodogram p[0..n-1] of x[0..n-1]; p is left unchanged unless n is a
// power of two of at least 16.
void power_spectrum(const double* x, int n, double* p);
// In-place radix-2 transform of n complex values stored as (re, im) pairs; n a power of two.
void fft(double* a, int n);
// Kinematic viscosity of sea water [m^2/s] at temperature T [degC] (20 degC outside -2..50).
double viscosity(double T);
// Universal shear spectrum phi[j] [1/s^2 per cpm] at wave numbers k[j] [cpm] for the
// dissipation rate eps [W/kg] at temperature T [degC].
void model_spectrum(double* phi, const double* k, int n, double eps, double T);
// Dissipation rate [W/kg] whose model spectrum matches S on average in log10 over the band
// wave_min..wave_max [cpm]; k[0..n-1] increasing [cpm].
double eps_fit(const double* S, const double* k, int n, double T, double wave_min, double wave_max);
