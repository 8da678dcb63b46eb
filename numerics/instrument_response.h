// What a shear-probe instrument does to the shear before it is estimated, as power responses
// (measured spectrum over true spectrum), and the wavenumber limit its anti-aliasing filter sets.
//
// The corrected estimate divides the spectrum by the probe's and the differencing operator's
// responses; the synthetic casts apply the probe's and the anti-aliasing filter's.
#pragma once

// Shear probe spatial averaging (Macoun & Lueck 2004, J. Atmos. Oceanic Technol. 21, 284-297;
// Lueck et al. 2024, Front. Mar. Sci. 11:1334327): 1 / (1 + (k / k0)^2) at wavenumber k [cpm]
// for the probe's wavenumber k0 [cpm]; 1 when k0 is 0 (no response declared).
double probe_power_response(double k, double k0);

// The three-point forward difference the shear conversion uses (deriv3: (-3 y[i] + 4 y[i+1] -
// y[i+2]) / (2 dt)) over the ideal derivative at frequency f [Hz], sampling frequency fs [Hz]:
// |-3 + 4 e^(it) - e^(2it)|^2 / (2t)^2 = ((1 - cos t)^4 + sin^2 t (2 - cos t)^2) / t^2 with
// t = 2 pi f / fs; 1 at f = 0. At 1024 Hz about 1.06 at 50 Hz, 1.23 at 100 Hz, 1.48 at 150 Hz.
double forward_difference_gain(double f, double fs);

// Butterworth low-pass of `order` poles with cut-off fc [Hz] at frequency f [Hz]:
// 1 / (1 + (f / fc)^(2 order)).
double butterworth_power_response(double f, double fc, int order);

// Highest wavenumber [cpm] an estimate may use below an anti-aliasing cut-off f_aa [Hz] at the
// speed through the water U [m/s]: 0.9 f_aa / |U| (Lueck et al. 2024, section 3.4).
double anti_aliasing_wavenumber(double f_aa, double speed);
