// The fast thermistor of synthetic casts (synth --ntc): read back through the MRD reader, its
// temperature gradient holds chi / (6 kappa) as the model, the response and the noise say; the
// rest of the cast is the same as without it.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "files/mrd_header.h"
#include "files/mrd_reader.h"
#include "numerics/seawater.h"
#include "numerics/seawater_viscosity.h"
#include "numerics/temperature_spectrum.h"
#include "numerics/thermal_diffusivity.h"
#include "synth/synth_options.h"
#include "synth/synthetic_mrd.h"
#include "tests/synth/synth_fixture.h"

namespace {

constexpr double pi = std::numbers::pi;

// Share of chi / (6 kappa) the first difference of the sampled thermistor signal holds:
// integral of the unit model times the thermistor's response and the first difference's
// (sin(pi f / fs) / (pi f / fs))^2 up to the Nyquist wavenumber (Simpson's rule).
double recorded_share(double k_B, double kappa, double speed, double fs, double tau, int poles) {
  const int steps = 20000;
  const double top = fs / 2.0 / speed, h = top / steps;
  double sum = 0.0;
  for (int i = 0; i <= steps; ++i) {
    const double k = i * h, f = k * speed, x = pi * f / fs;
    const double sinc = i == 0 ? 1.0 : std::sin(x) / x;
    const double value = temperature_gradient_spectrum(k, k_B, 1.0, kappa, Tchi_model::kraichnan) *
                         thermistor_power_response(f, tau, poles) * sinc * sinc;
    sum += (i == 0 || i == steps ? 1.0 : (i % 2 ? 4.0 : 2.0)) * value;
  }
  return 6.0 * kappa * sum * h / 3.0;
}

// Least-squares slope of y over x.
double slope(const double* x, const double* y, int n) {
  double mx = 0, my = 0;
  for (int i = 0; i < n; ++i) {
    mx += x[i];
    my += y[i];
  }
  mx /= n;
  my /= n;
  double sxy = 0, sxx = 0;
  for (int i = 0; i < n; ++i) {
    sxy += (x[i] - mx) * (y[i] - my);
    sxx += (x[i] - mx) * (x[i] - mx);
  }
  return sxy / sxx;
}

// Over 1-s segments of the read-back cast after the speed's ramp: the variance of the first
// difference of "ntc" over speed / fs, linear trend removed, against the expectation
// chi/(6 kappa) times the recorded share plus the noise 2 (sigma^2 + Delta^2 / 12) (fs / U)^2,
// Delta from the channel's calibration. Returns the mean ratio and its standard error.
struct Tratio {
  double mean = 0.0, standard_error = 0.0;
  int segments = 0;
};

Tratio gradient_variance_ratio(const Tsynthparams& params, const std::string& file) {
  Topddata data;
  init_opddata(data);
  std::string msg;
  read_mrd(file, data, msg);
  EXPECT_EQ(msg, "");
  Tmrdconf conf;
  init_mrdconf(conf);
  read_mrd_header(file, conf, msg);
  std::array<double, 6> coef{};
  for (const Tsensorconf& sensor : conf.sensors)
    if (sensor.name == "ntc") coef = sensor.coef;
  auto column = [&](const char* name) {
    return data.columns[static_cast<std::size_t>(find_column(data, name))].values;
  };
  const std::vector<double> ntc = column("ntc"), press = column("press"), temp = column("temp"),
                            cond = column("cond");
  const double chi = params.chi_layers.at(0).chi, eps = params.layers.at(0).epsilon;
  const int n = 1024, first = static_cast<int>(12 * params.fs);
  std::vector<double> t(n), g(n - 1);
  for (int i = 0; i < n; ++i) t[i] = i / params.fs;
  double sum = 0, sum2 = 0;
  int count = 0;
  for (int start = first; start + n <= static_cast<int>(ntc.size()); start += n) {
    const double U = slope(t.data(), press.data() + start, n);
    double T = 0, C = 0, p = 0;
    for (int i = start; i < start + n; ++i) {
      T += temp[i] / n;
      C += cond[i] / n;
      p += press[i] / n;
    }
    const double S = salinity(C, T, p);
    const double kappa = seawater_thermal_diffusivity(S, T, p);
    const double nu = seawater_kinematic_viscosity(S, T);
    for (int i = 0; i + 1 < n; ++i) g[i] = (ntc[start + i + 1] - ntc[start + i]) * params.fs / U;
    const double trend = slope(t.data(), g.data(), n - 1);
    double mean = 0;
    for (int i = 0; i + 1 < n; ++i) mean += (g[i] - trend * t[i]) / (n - 1);
    double var = 0;
    for (int i = 0; i + 1 < n; ++i) var += std::pow(g[i] - trend * t[i] - mean, 2) / (n - 2);
    const double tau = thermistor_time_constant(params.ntc_tau * 1e-3, params.ntc_tau_exp, U);
    const double step = steinhart_hart_count_step(coef, T);
    const double noise = 2.0 * (params.ntc_noise * params.ntc_noise + step * step / 12.0) *
                         std::pow(params.fs / U, 2);
    const double expected =
        chi / (6.0 * kappa) *
            recorded_share(batchelor_wavenumber(eps, nu, kappa), kappa, U, params.fs, tau,
                           params.ntc_poles) +
        noise;
    const double ratio = var / expected;
    sum += ratio;
    sum2 += ratio * ratio;
    ++count;
  }
  Tratio r;
  r.segments = count;
  r.mean = sum / count;
  r.standard_error = std::sqrt((sum2 / count - r.mean * r.mean) / (count - 1));
  return r;
}

TEST(ThermistorChannel, GradientVarianceHoldsChiThroughTheMrdReader) {
  struct Tcase {
    const char* what;
    double eps, chi, tau, noise;
    int poles, version;
    double speed;
  };
  const Tcase cases[] = {
      {"no response, no noise", 1e-6, 1e-6, 0.0, 0.0, 2, 4, 0.7},
      {"double pole, 0.2 mK", 1e-7, 3e-7, 3.0, 0.2e-3, 2, 4, 0.5},
      // Version 3 uses half the words (converter offset), so the count step is twice as large;
      // where the signal moves by less than a step per sample, the rounding errors of
      // neighbouring samples are alike and their difference holds less than the white
      // 2 Delta^2 / 12 (measured 5 % of the expectation low at chi 1e-7), so this case keeps
      // the signal strong.
      {"single pole, version 3", 1e-8, 1e-6, 7.0, 0.0, 1, 3, 1.0},
      {"noise dominates", 1e-8, 1e-9, 3.0, 1e-3, 2, 4, 0.7},
  };
  for (const Tcase& c : cases) {
    Tsynthparams params;
    params.minutes = 1.0;
    params.seed = 5;
    params.speed = c.speed;
    params.version = c.version;
    params.ntc = true;
    params.layers = {{0.0, c.eps}};
    params.chi_layers = {{0.0, c.chi}};
    params.ntc_tau = c.tau;
    params.ntc_noise = c.noise;
    params.ntc_poles = c.poles;
    Tsynth_dir dir;
    const std::string file = dir.file("cast.mrd");
    std::string msg;
    write_synthetic_cast(params, file, msg);
    ASSERT_EQ(msg, "") << c.what;
    const Tratio r = gradient_variance_ratio(params, file);
    EXPECT_GT(r.segments, 40) << c.what;
    EXPECT_LT(std::fabs(r.mean - 1.0), 3.0 * r.standard_error + 0.005)
        << c.what << ": ratio " << r.mean << " +- " << r.standard_error;
    EXPECT_LT(r.standard_error, 0.05) << c.what;
  }
}

// Adding the thermistor leaves every other column and the epsilon truth as they were; the truth
// gains the chi of the given layers.
TEST(ThermistorChannel, RestOfTheCastUnchanged) {
  for (const int casts : {1, 2}) {
    Tsynthparams plain;
    plain.minutes = casts == 1 ? 0.5 : 1.5;
    plain.casts = casts;
    plain.seed = 9;
    Tsynthparams with = plain;
    with.ntc = true;
    const Tsynthcast a = make_synthetic_cast(plain), b = make_synthetic_cast(with);
    ASSERT_EQ(b.data.col_count, a.data.col_count + 1);
    for (int j = 0; j < a.data.col_count; ++j) {
      EXPECT_EQ(a.data.names[j], b.data.names[j]);
      EXPECT_EQ(a.data.columns[j].values, b.data.columns[j].values) << a.data.names[j];
    }
    EXPECT_EQ(b.data.names.back(), "ntc");
    EXPECT_EQ(a.epsilon, b.epsilon);
    EXPECT_EQ(a.cast_epsilon, b.cast_epsilon);
    EXPECT_TRUE(a.chi.empty());
    ASSERT_EQ(b.chi.size(), b.coordinate.size());
    EXPECT_EQ(b.cast_chi.size(), casts == 1 ? 0u : 2u);
    for (double chi : b.chi) {
      EXPECT_GE(chi, 0.99e-10);
      EXPECT_LE(chi, 1.01e-6);
    }
    const std::string truth = synthetic_truth_content(b);
    EXPECT_NE(truth.find(casts == 1 ? "pressure,epsilon,chi\r\n"
                                    : "pressure,epsilon1,epsilon2,chi1,chi2\r\n"),
              std::string::npos);
    EXPECT_EQ(synthetic_truth_content(a).find("chi"), std::string::npos);
  }
  Tsynthparams given;
  given.minutes = 0.5;
  given.ntc = true;
  given.chi_layers = {{0.0, 1e-9}, {10.0, 1e-7}};
  const Tsynthcast cast = make_synthetic_cast(given);
  EXPECT_NEAR(true_chi(cast, 5.0), 1e-9, 1e-13);
  EXPECT_NEAR(true_chi(cast, 15.0), 1e-7, 1e-11);
  EXPECT_NEAR(std::log10(true_chi(cast, 10.0)), -8.0, 1e-9);
  EXPECT_EQ(true_chi(make_synthetic_cast(Tsynthparams{}), 5.0), missing_value);
}

TEST(ThermistorChannel, BadParametersAreNamed) {
  struct Tcase {
    const char* what;
    void (*change)(Tsynthparams&);
    const char* message;
  };
  const Tcase cases[] = {
      {"chi without ntc", [](Tsynthparams& p) { p.chi_layers = {{0.0, 1e-8}}; }, "needs the fast"},
      {"chi too large",
       [](Tsynthparams& p) {
         p.ntc = true;
         p.chi_layers = {{0.0, 1.0}};
       },
       "chi must be"},
      {"tops not increasing",
       [](Tsynthparams& p) {
         p.ntc = true;
         p.chi_layers = {{5.0, 1e-8}, {5.0, 1e-7}};
       },
       "below the layer before"},
      {"negative tau", [](Tsynthparams& p) { p.ntc_tau = -1.0; }, "time constant"},
      {"positive exponent", [](Tsynthparams& p) { p.ntc_tau_exp = 0.5; }, "exponent"},
      {"three poles", [](Tsynthparams& p) { p.ntc_poles = 3; }, "poles"},
      {"noise", [](Tsynthparams& p) { p.ntc_noise = NAN; }, "noise"},
  };
  for (const Tcase& c : cases) {
    Tsynthparams params;
    c.change(params);
    EXPECT_NE(check_synth_params(params).find(c.message), std::string::npos)
        << c.what << ": " << check_synth_params(params);
  }
  std::vector<Tchilayer> layers;
  EXPECT_EQ(parse_synth_chi_profile("0:1e-9,20:3e-7", layers), "");
  ASSERT_EQ(layers.size(), 2u);
  EXPECT_EQ(layers[1].chi, 3e-7);
  EXPECT_NE(parse_synth_chi_profile("0:1e-9,x", layers).find("chi layer 2"), std::string::npos);
  EXPECT_EQ(layers.size(), 2u);
}

}  // namespace
