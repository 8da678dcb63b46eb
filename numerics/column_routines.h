// Column routines over arrays of doubles with missing_value as the no-data marker.
#pragma once

#include <string>

// Centred running mean of `window` values (an even window is widened by one), with
// straight-line extrapolation at both ends. Cost is linear in n, independent of the window.
// Sets msg to "lines to average >= number of data lines!" when n is below the widened window;
// does nothing when msg is not empty. An end whose window holds fewer than two valid values is
// not extrapolated, and a row whose window holds no valid value gets missing_value. Input may
// be the output.
void move_av(int window, const double* input, double* output, int n, std::string& msg);
// Three-point derivative dy/dx [units of y per unit of x]; row i >= 2 holds the forward slope
// of row i-2. Rows without a slope (missing input, equal x, overflow) get missing_value.
void deriv3(const double* y, const double* x, double* output, int n);
// Two-point derivative dy/dx [units of y per unit of x]; row 0 repeats row 1. Rows without a
// slope get missing_value; nothing is written when n < 2.
void deriv2(const double* y, const double* x, double* output, int n);
// Shear [1/s] from raw probe signal: d raw/d time [1/s] * 2.9426644e-6 /
// (density [kg/m^3] * sensitivity * velocity^2 [m^2/s^2]); missing_value where the derivative,
// the velocity or the product is missing, zero or not finite.
void shear_from_raw(double* output, const double* raw, const double* velocity, const double* time,
                    int n, double density, double sensitivity);
