// Temperature-gradient spectra of turbulence and of a fast thermistor, for the rate of
// temperature-variance dissipation chi [K^2/s].
//
// Wavenumbers k are cyclic [cpm]; spectra one-sided per cpm. Both model forms integrate to
// chi / (6 kappa_T) (Osborn & Cox 1972, Geophys. Fluid Dyn. 3, 321-345):
//   Kraichnan (1968), Phys. Fluids 11, 945-953, with q = 5.26 (Bogucki, Domaradzki & Yeung 1997,
//     J. Fluid Mech. 343, 111-130): q chi / (kappa k_B^2) k exp(-sqrt(6q) k / k_B);
//   Batchelor (1959), J. Fluid Mech. 5, 113-133, with q = 3.7 (Oakey 1982, J. Phys. Oceanogr. 12,
//     256-271): sqrt(q/2) chi / (kappa k_B) f(a), a = sqrt(2q) k / k_B,
//     f(a) = a (exp(-a^2/2) - a sqrt(pi/2) erfc(a / sqrt 2)).
// The sensor's response goes into the model (M = chi Phi |H|^2 + N), never divided out of the
// observed spectrum (Ruddick, Anis & Thompson 2000, J. Atmos. Oceanic Technol. 17, 1541-1555).
#pragma once

#include <array>

enum class Tchi_model { kraichnan = 0, batchelor = 1 };  // setting chi_model 0 / 1

// Universal constants of the two forms.
inline constexpr double kraichnan_q = 5.26;  // Bogucki et al. (1997)
inline constexpr double batchelor_q = 3.7;   // Oakey (1982)

// Batchelor wavenumber [cpm] (1 / 2 pi) (eps / (nu kappa^2))^(1/4) for eps [W/kg], nu and kappa
// [m^2/s]; missing_value unless all are positive and finite.
double batchelor_wavenumber(double eps, double nu, double kappa);
// The dissipation rate [W/kg] whose Batchelor wavenumber is k_B [cpm]: (2 pi k_B)^4 nu kappa^2
// (the thermal epsilon of a fitted k_B); missing_value unless all are positive and finite.
double thermal_dissipation_from_kb(double k_B, double nu, double kappa);
// The model temperature-gradient spectrum [(K/m)^2 per cpm] at k [cpm] for k_B [cpm], chi
// [K^2/s] and kappa [m^2/s]; 0 for k <= 0 or chi <= 0; missing_value for k_B or kappa not
// positive.
double temperature_gradient_spectrum(double k, double k_B, double chi, double kappa,
                                     Tchi_model model);
// Share of the model's variance below k [cpm] (0..1): Kraichnan 1 - (1 + u) exp(-u),
// u = sqrt(6q) k / k_B; Batchelor 1 + (a^2 - 1) exp(-a^2/2) - sqrt(pi/2) a^3 erfc(a / sqrt 2),
// a = sqrt(2q) k / k_B. 0 for k <= 0; missing_value for k_B not positive.
double temperature_gradient_share(double k, double k_B, Tchi_model model);
// The wavenumber [cpm] of the model spectrum's peak: k_B / sqrt(6q) (Kraichnan), the maximum of
// f(a) at a = 0.612 (Batchelor) times k_B / sqrt(2q).
double temperature_gradient_peak(double k_B, Tchi_model model);

// Time constant [s] of a thermistor tau0 (U / 1 m/s)^exponent, tau0 [s at 1 m/s], speed U [m/s]
// (sign ignored); missing_value for tau0 < 0 or a speed of 0.
double thermistor_time_constant(double tau0, double exponent, double speed);
// Power response of a thermistor (1 + (2 pi f tau)^2)^-poles at f [Hz] for tau [s]: one pole
// (Lueck, Hertzman & Osborn 1977, Deep-Sea Res. 24, 753-771) or two (Gregg & Meagher 1980,
// J. Geophys. Res. 85, 2779-2786); 1 for tau = 0, missing_value for poles other than 1 or 2.
double thermistor_power_response(double f, double tau, int poles);
// White temperature noise as a gradient spectrum [(K/m)^2 per cpm] at k [cpm]: the temperature
// spectrum 2 (sigma^2 + Delta^2 / 12) / fs [K^2/Hz] of electronic noise sigma [K rms] and the
// quantisation of a count step Delta [K], taken to wavenumber at speed U [m/s] and
// differentiated: (2 pi k)^2 |U| 2 (sigma^2 + Delta^2 / 12) / fs. missing_value for fs <= 0 or
// negative noise.
double temperature_gradient_noise(double k, double speed, double fs, double electronic_rms,
                                  double count_step);
// Temperature step [K] of one count of a Steinhart-Hart channel ("shh": 1/T[K] = sum c_i (ln x)^i,
// i = 0..5, x the counts above the converter offset) at temperature t [degC]: |dT/dx| =
// T^2 |sum i c_i (ln x)^(i-1)| / x at the x whose calibrated value is t. missing_value when no
// count in 1..2^24 gives t.
double steinhart_hart_count_step(const std::array<double, 6>& coef, double t);
