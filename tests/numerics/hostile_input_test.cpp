// Every routine keeps NaN and infinity out of its results, whatever it is given.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dataset/opd_data.h"
#include "numerics/column_routines.h"
#include "numerics/dissipation_fit.h"
#include "numerics/heap_sort.h"
#include "numerics/seawater.h"
#include "numerics/spike_check.h"

namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
constexpr double infinite = std::numeric_limits<double>::infinity();

const double hostile[] = {1e308, -1e308, DBL_MAX, -DBL_MAX,      1e300,        -1e300,   1e154,
                          0.0,   -0.0,   1e-320,  missing_value, not_a_number, infinite, -infinite};

void expect_finite(const std::vector<double>& values, const std::string& what) {
  for (std::size_t i = 0; i < values.size(); ++i) {
    EXPECT_TRUE(std::isfinite(values[i])) << what << " row " << i << ": " << values[i];
  }
}

// A series of n values: ordinary data with `value` at some rows (or at every row).
std::vector<double> series_with(double value, int n, bool everywhere) {
  std::vector<double> v(n);
  for (int i = 0; i < n; ++i) v[i] = everywhere || i % 7 == 3 ? value : std::sin(0.3 * i) * 5.0;
  return v;
}

TEST(HostileInput, ColumnRoutines) {
  for (double h : hostile) {
    for (bool everywhere : {false, true}) {
      const std::string what = std::to_string(h) + (everywhere ? " everywhere" : " at some rows");
      const int n = 600;
      const std::vector<double> y = series_with(h, n, everywhere);
      std::vector<double> x(n), out(n);
      for (int i = 0; i < n; ++i) x[i] = i % 11 == 5 ? h : i * 0.01;

      for (int window : {3, 8, 101}) {
        std::string msg;
        move_av(window, y.data(), out.data(), n, msg);
        EXPECT_EQ(msg, "");
        expect_finite(out, "move_av " + what);
      }
      deriv3(y.data(), x.data(), out.data(), n);
      expect_finite(out, "deriv3 " + what);
      deriv2(y.data(), x.data(), out.data(), n);
      expect_finite(out, "deriv2 " + what);
      for (double density : {1025.0, 0.0, h}) {
        shear_from_raw(out.data(), y.data(), y.data(), x.data(), n, density, 0.08);
        expect_finite(out, "shear_from_raw " + what);
      }

      std::vector<double> checked = y;
      int nint = 0;
      std::string msg;
      devchk(checked.data(), n, 40, 2.7, missing_value, nint, msg);
      expect_finite(checked, "devchk " + what);

      std::vector<double> detrended = y;
      msg.clear();
      detrend(detrended.data(), n, msg);
      expect_finite(detrended, "detrend " + what);

      double slope = 0, intercept = 0;
      msg.clear();
      linreg(x.data(), y.data(), n, msg, slope, intercept);
      expect_finite({slope, intercept}, "linreg " + what);
    }
  }
}

TEST(HostileInput, HugeSpikeIsStillRemoved) {
  // Sums of squares of 1e300 overflow; the check must still see it as a spike.
  for (double spike : {1e300, DBL_MAX, -DBL_MAX}) {
    std::vector<double> values(40, 1.0);
    values[7] = spike;
    int nint = 0;
    std::string msg;
    devchk(values.data(), 40, 40, 2.7, missing_value, nint, msg);
    EXPECT_EQ(nint, 1) << spike;
    EXPECT_EQ(values[7], 1.0) << spike;
  }
}

TEST(HostileInput, Seawater) {
  for (double a : hostile) {
    for (double b : hostile) {
      for (double c : {a, 0.0, 100.0}) {
        EXPECT_TRUE(std::isfinite(salinity(a, b, c))) << a << " " << b << " " << c;
        EXPECT_TRUE(std::isfinite(salinity(42.0, a, b))) << a << " " << b;
      }
      EXPECT_TRUE(std::isfinite(density0(a, b))) << a << " " << b;
      EXPECT_TRUE(std::isfinite(sigma_t(a, b))) << a << " " << b;
    }
  }
}

TEST(HostileInput, Spectrum) {
  for (double h : hostile) {
    const std::string what = std::to_string(h);
    EXPECT_TRUE(std::isfinite(viscosity(h))) << what;
    for (bool everywhere : {false, true}) {
      const std::vector<double> x = series_with(h, 512, everywhere);
      std::vector<double> p(512), s(257), k(257);
      power_spectrum(x.data(), 512, p.data());
      expect_finite(p, "power_spectrum " + what);
      fold_spectrum(p.data(), 512, 1024.0, s.data());
      expect_finite(s, "fold_spectrum " + what);
      for (double speed : {1.0, h}) {
        section_wave_numbers(k.data(), 512, 1024.0, speed);
        expect_finite(k, "section_wave_numbers " + what);
        for (double t : {10.0, h}) {
          const double eps = eps_fit(s.data(), k.data(), 257, t, 2.0, 30.0);
          EXPECT_TRUE(std::isfinite(eps)) << what;
          EXPECT_TRUE(eps > 0.0 || eps == missing_value) << what;
        }
      }
      std::vector<double> phi(257);
      for (double eps : {1e-7, h}) {
        model_spectrum(phi.data(), x.data(), 257, eps, h);
        expect_finite(phi, "model_spectrum " + what);
      }
    }
  }
}

TEST(HostileInput, FitOfExtremeSpectra) {
  std::vector<double> k(257), s(257);
  section_wave_numbers(k.data(), 512, 1024.0, 1.0);
  for (double level : {1e300, 1e200, 1e-300, 1e-200, DBL_MIN}) {
    for (double& v : s) v = level;
    const double eps = eps_fit(s.data(), k.data(), 257, 10.0, 2.0, 30.0);
    EXPECT_TRUE(std::isfinite(eps) && (eps > 0.0 || eps == missing_value)) << level;
  }
}

TEST(HostileInput, SortingOnlyRearranges) {
  std::vector<double> values(hostile, hostile + std::size(hostile));
  heap_sort(values.data(), static_cast<int>(values.size()));
  int nan_count = 0;
  for (double v : values) nan_count += std::isnan(v) ? 1 : 0;
  EXPECT_EQ(nan_count, 1);
  // Without the NaN the order is ascending.
  std::vector<double> numbers;
  for (double h : hostile)
    if (!std::isnan(h)) numbers.push_back(h);
  heap_sort(numbers.data(), static_cast<int>(numbers.size()));
  for (std::size_t i = 1; i < numbers.size(); ++i) EXPECT_LE(numbers[i - 1], numbers[i]);
}

}  // namespace
