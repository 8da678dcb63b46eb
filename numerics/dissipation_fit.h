// Spectral dissipation estimate: periodogram, universal shear spectrum and its fit.
#pragma once

// Bartlett-windowed periodogram p[0..n-1] [units of x squared] of x[0..n-1], |X[j]|^2 / sum of
// squared weights; p is left unchanged unless n is a power of two of at least 16. A value that
// is not a finite number (input NaN, infinity or overflow) becomes missing_value.
void power_spectrum(const double* x, int n, double* p);
// Bartlett (triangular) window w[0..n-1], zero at both ends, 2i/(n-1) on the rising half.
void bartlett_window(double* w, int n);
// One-sided spectrum s[0..n/2] [units of x squared per Hz] of a real section from its
// periodogram p[0..n-1] at sampling frequency fs [Hz]: s[j] = (p[j] + p[n-j]) / fs, the end
// points 2 p[j] / fs. Works on even n only.
void fold_spectrum(const double* p, int n, double fs, double* s);
// Wave numbers k[0..n/2] [cpm] of the one-sided spectrum of an n-sample section taken at fs [Hz]
// while the probe moves at speed [m/s] (sign ignored): k[j] = (j / n) fs / |speed|.
void section_wave_numbers(double* k, int n, double fs, double speed);
// In-place radix-2 transform X[j] = sum a[i] exp(+2 pi i ij/n) of n complex values stored as
// (re, im) pairs; n a power of two (other lengths are left unchanged).
void fft(double* a, int n);
// Kinematic viscosity of sea water [m^2/s] at temperature T [degC] (20 degC outside -2..50 or NaN).
double viscosity(double T);
// Universal shear spectrum phi[j] [1/s^2 per cpm] at wave numbers k[j] [cpm] for the
// dissipation rate eps [W/kg] at temperature T [degC]; missing_value where it is undefined
// (eps not positive, negative wave number).
void model_spectrum(double* phi, const double* k, int n, double eps, double T);
// The wave numbers [cpm] of the first and last point of the band the fit's last pass averaged
// over; both 0 when no pass had a point in the band.
struct Tfit_band {
  double low = 0.0;
  double high = 0.0;
};
// Dissipation rate [W/kg] whose model spectrum matches S on average in log10 over the band
// wave_min..wave_max [cpm]; k[0..n-1] increasing [cpm]. 1.0e-10 when the band holds no value;
// missing_value when a spectrum value in the band is 0 or below or the rate overflows. `band`,
// when given, receives the band the rate was fitted over.
double eps_fit(const double* S, const double* k, int n, double T, double wave_min, double wave_max,
               Tfit_band* band = nullptr);
