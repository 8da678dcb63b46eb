/*
 * Checks the model spectra of temperature gradient and the quantities used with them. These are
 * the Batchelor wavenumber and its inverse, the share of variance below a wavenumber, the spectral
 * peak, the thermistor's speed-dependent time constant and power response, the noise floor, and
 * the temperature step of one count under a Steinhart-Hart calibration. Each model is checked
 * against a numerical integral, a closed form or a hand-worked value. Zero, negative, NaN,
 * infinite or marker inputs are expected to give missing_value.
 */
#include "numerics/temperature_spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "dataset/opd_data.h"
#include "files/mrd_header.h"
#include "files/mrd_reader.h"

namespace {

constexpr double pi = std::numbers::pi;
// Each model-dependent check runs for both forms.
constexpr Tchi_model models[] = {Tchi_model::kraichnan, Tchi_model::batchelor};

// Simpson's rule of the model spectrum over 0..K with n (even) intervals.
double integral(double K, double k_B, double chi, double kappa, Tchi_model model, int n) {
  const double h = K / n;
  double sum = 0.0;
  for (int i = 0; i <= n; ++i) {
    // Simpson weights 1, 4, 2, 4, …, 4, 1. For n = 4 they are 1, 4, 2, 4, 1, which is why n must
    // be even.
    const double w = (i == 0 || i == n) ? 1.0 : (i % 2 ? 4.0 : 2.0);
    sum += w * temperature_gradient_spectrum(i * h, k_B, chi, kappa, model);
  }
  return sum * h / 3.0;
}

TEST(TemperatureSpectrum, BatchelorWavenumberAndItsInverse) {
  // eps 1e-8 W/kg, nu 1e-6, kappa 1.4e-7: (1e-8 / 1.96e-20)^(1/4) / 2 pi = 134.51 cpm.
  const double k_B = batchelor_wavenumber(1e-8, 1e-6, 1.4e-7);
  EXPECT_NEAR(k_B, std::pow(1e-8 / (1e-6 * 1.96e-14), 0.25) / (2.0 * pi), 1e-9);
  EXPECT_NEAR(k_B, 134.51, 0.01);
  // The inverse must return the dissipation the wavenumber came from, to 1e-12 relative.
  EXPECT_NEAR(thermal_dissipation_from_kb(k_B, 1e-6, 1.4e-7) / 1e-8, 1.0, 1e-12);
  // Each bad value is tried in each checked argument in turn.
  for (double bad : {0.0, -1e-8, double(NAN), double(INFINITY), missing_value}) {
    EXPECT_EQ(batchelor_wavenumber(bad, 1e-6, 1.4e-7), missing_value);
    EXPECT_EQ(batchelor_wavenumber(1e-8, bad, 1.4e-7), missing_value);
    EXPECT_EQ(thermal_dissipation_from_kb(bad, 1e-6, 1.4e-7), missing_value);
    EXPECT_EQ(thermal_dissipation_from_kb(100.0, 1e-6, bad), missing_value);
  }
}

// Both forms hold chi / (6 kappa) (Osborn & Cox 1972), and the closed-form share matches the
// numerical integral below any K.
TEST(TemperatureSpectrum, ModelsIntegrateToChiOverSixKappaAndShareMatches) {
  const double chi = 3e-8, kappa = 1.4e-7;
  for (Tchi_model model : models) {
    for (double k_B : {30.0, 134.0, 800.0}) {
      // Integrating to 4 k_B must already hold the whole variance to 1e-6, so the tail beyond it
      // is negligible.
      const double total = integral(4.0 * k_B, k_B, chi, kappa, model, 4000);
      EXPECT_NEAR(total / (chi / (6.0 * kappa)), 1.0, 1e-6) << k_B;
      // The share is the fraction of chi / (6 kappa) lying below K, compared here from 0.01 k_B up
      // to k_B.
      for (double part : {0.01, 0.05, 0.1, 0.2, 0.5, 1.0}) {
        const double K = part * k_B;
        const double share = integral(K, k_B, chi, kappa, model, 2000) / (chi / (6.0 * kappa));
        EXPECT_NEAR(temperature_gradient_share(K, k_B, model), share, 1e-8) << part;
      }
    }
    // The share is 0 at K = 0 and 1 far above k_B. The spectrum is 0 at negative wavenumbers or
    // zero chi, and missing for zero kappa or an invalid k_B.
    EXPECT_EQ(temperature_gradient_share(0.0, 100.0, model), 0.0);
    EXPECT_EQ(temperature_gradient_share(1e6, 100.0, model), 1.0);
    EXPECT_EQ(temperature_gradient_share(10.0, 0.0, model), missing_value);
    EXPECT_EQ(temperature_gradient_spectrum(-1.0, 100.0, chi, kappa, model), 0.0);
    EXPECT_EQ(temperature_gradient_spectrum(10.0, 100.0, 0.0, kappa, model), 0.0);
    EXPECT_EQ(temperature_gradient_spectrum(10.0, 100.0, chi, 0.0, model), missing_value);
    EXPECT_EQ(temperature_gradient_spectrum(10.0, NAN, chi, kappa, model), missing_value);
  }
}

// The peak: k_B / sqrt(6q) = k_B / 5.62 for Kraichnan; the numerical maximum for Batchelor.
TEST(TemperatureSpectrum, PeakIsTheModelsMaximum) {
  const double k_B = 200.0;
  EXPECT_NEAR(temperature_gradient_peak(k_B, Tchi_model::kraichnan), k_B / 5.6178, 0.01);
  for (Tchi_model model : models) {
    const double peak = temperature_gradient_peak(k_B, model);
    const double at_peak = temperature_gradient_spectrum(peak, k_B, 1e-8, 1.4e-7, model);
    // Lower values 2 % to either side show that the returned point is a local maximum.
    for (double step : {0.98, 1.02})
      EXPECT_LT(temperature_gradient_spectrum(peak * step, k_B, 1e-8, 1.4e-7, model), at_peak);
  }
}

TEST(TemperatureSpectrum, ThermistorResponse) {
  struct Tcase {
    const char* what;
    double value, expected;
  };
  // tau = tau0 × |U|^n, so the value at 1 m/s is tau0 itself.
  const double tau = thermistor_time_constant(0.007, -0.32, 0.5);
  const Tcase cases[] = {
      {"tau at 1 m/s is tau0", thermistor_time_constant(0.007, -0.32, 1.0), 0.007},
      {"tau at 0.5 m/s", tau, 0.007 * std::pow(0.5, -0.32)},
      {"sign of the speed ignored", thermistor_time_constant(0.007, -0.32, -0.5), tau},
      {"single pole at its corner", thermistor_power_response(1.0 / (2 * pi * 0.01), 0.01, 1), 0.5},
      {"double pole at its corner", thermistor_power_response(1.0 / (2 * pi * 0.01), 0.01, 2), 0.25},
      {"double pole at 3 corners", thermistor_power_response(3.0 / (2 * pi * 0.01), 0.01, 2), 0.01},
      {"no time constant", thermistor_power_response(50.0, 0.0, 2), 1.0},
      {"three poles", thermistor_power_response(50.0, 0.01, 3), missing_value},
      {"negative tau", thermistor_power_response(50.0, -0.01, 1), missing_value},
      {"speed 0", thermistor_time_constant(0.007, -0.32, 0.0), missing_value},
      {"NaN speed", thermistor_time_constant(0.007, -0.32, NAN), missing_value},
  };
  for (const Tcase& c : cases) EXPECT_NEAR(c.value, c.expected, 1e-12) << c.what;
}

TEST(TemperatureSpectrum, NoiseIsWhiteTemperatureDifferentiated) {
  // 0.2 mK rms and a 1 mK count step at 0.7 m/s, 1024 Hz, 50 cpm.
  const double sigma2 = 0.2e-3 * 0.2e-3 + 1e-3 * 1e-3 / 12.0;
  // The one-sided density 2 sigma^2 / f_s per Hz becomes a density per cpm when multiplied by |U|.
  // Differentiation then multiplies it by (2 pi k)^2.
  const double expected = std::pow(2 * pi * 50.0, 2) * 0.7 * 2.0 * sigma2 / 1024.0;
  EXPECT_NEAR(temperature_gradient_noise(50.0, 0.7, 1024.0, 0.2e-3, 1e-3) / expected, 1.0, 1e-12);
  EXPECT_EQ(temperature_gradient_noise(50.0, -0.7, 1024.0, 0.2e-3, 1e-3),
            temperature_gradient_noise(50.0, 0.7, 1024.0, 0.2e-3, 1e-3));
  EXPECT_EQ(temperature_gradient_noise(50.0, 0.7, 0.0, 0.2e-3, 1e-3), missing_value);
  EXPECT_EQ(temperature_gradient_noise(50.0, 0.7, 1024.0, -1.0, 1e-3), missing_value);
  EXPECT_EQ(temperature_gradient_noise(50.0, 0.7, 1024.0, 0.2e-3, NAN), missing_value);
}

// The count step of an "shh" channel against the difference of neighbouring words as the MRD
// reader converts them: a thermistor counted in ohms (Steinhart-Hart in ln R, 10 kOhm at
// 25 degC) and the same with a converter offset folded into the calibration.
TEST(TemperatureSpectrum, CountStepMatchesTheCalibrationsSlope) {
  Tsensorconf sensor;
  sensor.caltype = Tcalibration::shh;
  sensor.coef = {1.129241e-3, 2.341077e-4, 0.0, 8.775468e-8, 0.0, 0.0};
  // With an offset of 0 or -20000, the step worked out at the midpoint temperature must match the
  // difference of adjacent raw words to 1e-4.
  for (const std::int32_t offset : {0, -20000}) {
    for (std::uint16_t word : {12000, 20000, 30000, 45000}) {
      const double t0 = convert_raw(sensor, offset, word);
      const double t1 = convert_raw(sensor, offset, static_cast<std::uint16_t>(word + 1));
      const double step = steinhart_hart_count_step(sensor.coef, 0.5 * (t0 + t1));
      EXPECT_NEAR(step / std::fabs(t1 - t0), 1.0, 1e-4) << word << " " << offset;
    }
  }
  // About 0.5 mK per ohm-count near 10 kOhm (a 10 kOhm bead near 25 degC: -4.4 %/K).
  const double step = steinhart_hart_count_step(sensor.coef, 25.0);
  // Within 10 % of 1 / (0.044 × 10000) K per count.
  EXPECT_NEAR(step, 1.0 / (0.044 * 10000.0), 0.1 / (0.044 * 10000.0));
  // A temperature below absolute zero, zero coefficients or a NaN coefficient give missing_value.
  EXPECT_EQ(steinhart_hart_count_step(sensor.coef, -300.0), missing_value);
  EXPECT_EQ(steinhart_hart_count_step({0.0, 0.0, 0.0, 0.0, 0.0, 0.0}, 10.0), missing_value);
  EXPECT_EQ(steinhart_hart_count_step({NAN, 0.0, 0.0, 0.0, 0.0, 0.0}, 10.0), missing_value);
}

}  // namespace
