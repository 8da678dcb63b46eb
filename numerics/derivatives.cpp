// Three-point and two-point derivatives of a column with respect to another.
#include "numerics/column_routines.h"
#include "numerics/value_guard.h"

void deriv3(const double* y, const double* x, double* output, int n) {
  for (int i = 0; i < n; ++i) output[i] = missing_value;
  for (int i = 2; i < n; ++i) {
    const double d = x[i] - x[i - 2];
    if (d != 0.0 && usable(x[i]) && usable(x[i - 2]) && usable(y[i]) && usable(y[i - 1]) &&
        usable(y[i - 2])) {
      // A slope that overflows has no value.
      output[i] = finite_or_missing((4.0 * y[i - 1] - y[i] - 3.0 * y[i - 2]) / d);
    }
  }
  if (n >= 4) {
    const double d = x[2] - x[0];
    if (d != 0.0 && usable(x[0]) && usable(x[2]) && usable(y[0]) && usable(y[1]) && usable(y[2])) {
      output[0] = finite_or_missing((y[0] - 4.0 * y[1] + 3.0 * y[2]) / d);
      output[1] = finite_or_missing((y[2] - y[0]) / d);
    }
  }
}

void deriv2(const double* y, const double* x, double* output, int n) {
  if (n <= 1) return;
  for (int i = 1; i < n; ++i) {
    const double d = x[i] - x[i - 1];
    output[i] = d != 0.0 && usable(x[i]) && usable(x[i - 1]) && usable(y[i]) && usable(y[i - 1])
                    ? finite_or_missing((y[i] - y[i - 1]) / d)
                    : missing_value;
  }
  output[0] = output[1];
}
