// Shear from the raw signal of a shear probe.
#include "numerics/column_routines.h"
#include "numerics/value_guard.h"

void shear_from_raw(double* output, const double* raw, const double* velocity, const double* time,
                    int n, double density, double sensitivity) {
  deriv3(raw, time, output, n);
  const double k = 2.9426644e-6 / (density * sensitivity);
  for (int i = 0; i < n; ++i) {
    const double q = velocity[i] * velocity[i];
    // A zero density or sensitivity, or an overflow, leaves no shear value.
    output[i] = q > 0.0 && output[i] != missing_value && usable(velocity[i])
                    ? finite_or_missing(output[i] * k / q)
                    : missing_value;
  }
}
