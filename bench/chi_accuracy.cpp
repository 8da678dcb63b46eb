// Accuracy of chi from the fast thermistor on synthetic casts with a known chi (synth --ntc).
//
//   bench_chi_accuracy [seeds]   (default 3 casts per speed)
//
// Casts at 0.5, 0.7 and 1.0 m/s through 10-m layers of chi 1e-10 .. 1e-6 K^2/s against epsilon
// 1e-9 .. 1e-6 W/kg (not monotone), a double-pole thermistor (3 ms at 1 m/s, speed exponent
// -0.32), 0.2 mK of electronic noise, written as MRD files (16-bit words through the "shh"
// calibration) and read back through the MRD reader. Each 4-s window (Welch average of 1-s Hann
// segments overlapping by half; windows 2 s apart) at least 2 m inside a layer gives the temperature-gradient
// wavenumber spectrum (first difference over U dt, its response divided out), the noise floor
// from the channel's count step and the electronic noise, and the sensor's response in the
// model. Epsilon is the layer's true value (the numerics alone; the whole chain's table takes
// the shear's estimate). Prints:
//  1. per speed and method: median and robust spread (1.4826 MAD) of log10(chi / truth), the
//     worst layer's median, the coverage of the 95 % limits exp(+-1.96 ln_sd), and for method 2
//     the share of windows flagged unresolved, few points or SNR below 2, the statistics being
//     over the others;
//  2. per layer (chi, epsilon): method 1's median per speed, and method 2's over resolved
//     windows;
//  3. a cast made with a 30 % longer time constant: method 1 told the nominal 3 ms, and with the
//     time constant fitted in situ over the cast's windows (fit_time_constant, at least
//     min_fit_windows qualifying; else the nominal value).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/robust_stats.h"
#include "files/file_io.h"
#include "files/mrd_header.h"
#include "files/mrd_reader.h"
#include "numerics/chi_estimate.h"
#include "numerics/seawater.h"
#include "numerics/seawater_viscosity.h"
#include "numerics/temperature_spectrum.h"
#include "numerics/thermal_diffusivity.h"
#include "numerics/welch_spectrum.h"
#include "synth/synthetic_mrd.h"

namespace {

constexpr double pi = 3.14159265358979323846;
const double speeds[] = {0.5, 0.7, 1.0};
struct Tlayer {
  double eps, chi;
};
const Tlayer layers[] = {{1e-8, 1e-9}, {1e-6, 1e-7}, {1e-9, 1e-10}, {1e-7, 1e-6},
                         {3e-9, 1e-8}, {3e-7, 1e-9}, {1e-9, 1e-7}};
constexpr double layer_thickness = 10.0, layer_top = 5.0;
constexpr double tau0 = 3.0, tau_exp = -0.32, noise_rms = 0.2e-3;
constexpr int poles = 2;
constexpr double fs = 1024.0;
constexpr int fft_len = 1024, window_len = 4096;
// Fewest qualifying windows of a cast for the in-situ time constant.
constexpr int min_fit_windows = 5;

// One window's spectrum and what the estimators need beside it.
struct Twindow {
  std::vector<double> k, spectrum, noise, thermistor, aa_only;
  double dof = 0, k_limit = 0, kappa = 0, nu = 0, speed = 0;
  int layer = -1;
  Tchi_spectrum view(bool with_thermistor) const {
    Tchi_spectrum s;
    s.k = k;
    s.spectrum = spectrum;
    s.noise = noise;
    s.response = with_thermistor ? thermistor : aa_only;
    s.dof = dof;
    s.k_limit = k_limit;
    s.kappa = kappa;
    s.nu = nu;
    return s;
  }
};

double slope(const double* y, int n) {
  double mt = 0.5 * (n - 1) / fs, my = 0, sxy = 0, sxx = 0;
  for (int i = 0; i < n; ++i) my += y[i] / n;
  for (int i = 0; i < n; ++i) {
    const double t = i / fs - mt;
    sxy += t * (y[i] - my);
    sxx += t * t;
  }
  return sxy / sxx;
}

// The windows of one cast written and read back; `tau_told` [ms at 1 m/s] goes into the model.
std::vector<Twindow> cast_windows(double speed, int seed, double tau_cast, double tau_told) {
  Tsynthparams p;
  p.speed = speed;
  p.seed = static_cast<std::uint64_t>(seed);
  p.ntc = true;
  p.ntc_tau = tau_cast;
  p.ntc_tau_exp = tau_exp;
  p.ntc_poles = poles;
  p.ntc_noise = noise_rms;
  p.layers.push_back({0.0, layers[0].eps});
  p.chi_layers.push_back({0.0, layers[0].chi});
  for (std::size_t l = 1; l < std::size(layers); ++l) {
    p.layers.push_back({layer_top + layer_thickness * l, layers[l].eps});
    p.chi_layers.push_back({layer_top + layer_thickness * l, layers[l].chi});
  }
  p.minutes = (layer_top + layer_thickness * std::size(layers) + 3.0) / speed / 60.0 + 0.15;
  const std::string file = (std::filesystem::temp_directory_path() /
                            ("quenor-chi-bench-" + std::to_string(getpid()) + ".mrd"))
                               .string();
  std::string msg;
  write_synthetic_cast(p, file, msg);
  Topddata data;
  init_opddata(data);
  if (msg.empty()) read_mrd(file, data, msg);
  Tmrdconf conf;
  init_mrdconf(conf);
  if (msg.empty()) read_mrd_header(file, conf, msg);
  std::filesystem::remove(file);
  std::filesystem::remove(truth_file_name(file));
  if (!msg.empty()) {
    std::fprintf(stderr, "%s\n", msg.c_str());
    std::exit(1);
  }
  std::array<double, 6> coef{};
  for (const Tsensorconf& s : conf.sensors)
    if (s.name == "ntc") coef = s.coef;
  auto column = [&](const char* name) {
    return data.columns[static_cast<std::size_t>(find_column(data, name))].values;
  };
  const std::vector<double> ntc = column("ntc"), press = column("press"), temp = column("temp"),
                            cond = column("cond");
  std::vector<Twindow> out;
  std::vector<double> g(window_len), S(fft_len / 2 + 1);
  for (int start = 0; start + window_len + 1 <= data.row_count; start += window_len / 2) {
    const double U = slope(press.data() + start, window_len);
    if (!(U > 0.2 * speed)) continue;
    double T = 0, C = 0, P = 0;
    for (int i = start; i < start + window_len; ++i) {
      T += temp[i] / window_len;
      C += cond[i] / window_len;
      P += press[i] / window_len;
    }
    int layer = -1;
    for (std::size_t l = 0; l < std::size(layers); ++l) {
      const double top = l == 0 ? -1e9 : layer_top + layer_thickness * l;
      const double bottom = l + 1 == std::size(layers) ? 1e9 : layer_top + layer_thickness * (l + 1);
      const double lo = press[start], hi = press[start + window_len - 1];
      if (lo >= top + 2.0 && hi <= bottom - 2.0) layer = static_cast<int>(l);
    }
    if (layer < 0) continue;
    for (int i = 0; i < window_len; ++i) g[i] = (ntc[start + i + 1] - ntc[start + i]) * fs / U;
    Tsegment_transforms t;
    transform_segments(g.data(), window_len, fft_len, fft_len / 2, t);
    const int used = welch_auto_spectrum(t, 0, t.count, 1, fs, S.data());
    Twindow w;
    w.layer = layer;
    w.speed = U;
    const double Sal = salinity(C, T, P);
    w.kappa = seawater_thermal_diffusivity(Sal, T, P);
    w.nu = seawater_kinematic_viscosity(Sal, T);
    w.dof = welch_degrees_of_freedom(used);
    w.k_limit = 0.9 * (fs / 2.0) / U;
    const double step = steinhart_hart_count_step(coef, T);
    const double tau = thermistor_time_constant(tau_told * 1e-3, tau_exp, U);
    for (int j = 0; j <= fft_len / 2; ++j) {
      const double f = j * fs / fft_len, x = pi * f / fs;
      const double sinc2 = j == 0 ? 1.0 : std::pow(std::sin(x) / x, 2);
      w.k.push_back(f / U);
      w.spectrum.push_back(S[j] * U / sinc2);
      w.noise.push_back(temperature_gradient_noise(f / U, U, fs, noise_rms, step));
      w.thermistor.push_back(thermistor_power_response(f, tau, poles));
      w.aa_only.push_back(1.0);
    }
    out.push_back(std::move(w));
  }
  free_opddata(data);
  return out;
}

struct Tstats {
  std::vector<std::vector<double>> per_layer = std::vector<std::vector<double>>(std::size(layers));
  std::vector<double> all;
  int windows = 0, covered = 0, flagged = 0;
  void add(const Tchi_estimate& e, int layer, bool count_flag) {
    ++windows;
    if (e.flags == chi_no_estimate) return;
    if (count_flag && (has_flag(e.flags, Tchi_flag::unresolved) ||
                       has_flag(e.flags, Tchi_flag::few_points) ||
                       has_flag(e.flags, Tchi_flag::low_snr))) {
      ++flagged;
      return;
    }
    const double truth = layers[layer].chi;
    const double error = std::log10(e.chi / truth);
    per_layer[static_cast<std::size_t>(layer)].push_back(error);
    all.push_back(error);
    covered += std::fabs(std::log(e.chi / truth)) <= 1.96 * e.ln_sd;
  }
  double worst() const {
    double w = 0;
    for (const auto& l : per_layer)
      if (!l.empty() && std::fabs(median(l)) > std::fabs(w)) w = median(l);
    return w;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int seeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::vector<Tstats> m1(std::size(speeds)), m2(std::size(speeds));
  for (std::size_t i = 0; i < std::size(speeds); ++i) {
    for (int seed = 1; seed <= seeds; ++seed) {
      for (const Twindow& w : cast_windows(speeds[i], seed, tau0, tau0)) {
        m1[i].add(chi_from_epsilon(w.view(true), layers[w.layer].eps, 0.0), w.layer, false);
        m2[i].add(chi_max_likelihood(w.view(true)), w.layer, true);
      }
    }
  }
  std::printf("1. log10(chi / truth) per 4-s window inside layers (%d casts per speed; "
              "epsilon the layer's true value)\n\n", seeds);
  std::printf("| speed m/s | method | windows | median | robust spread | worst layer | "
              "95 %% coverage | flagged |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  for (std::size_t i = 0; i < std::size(speeds); ++i) {
    for (int method = 1; method <= 2; ++method) {
      const Tstats& s = method == 1 ? m1[i] : m2[i];
      const int estimated = static_cast<int>(s.all.size());
      std::printf("| %.1f | %d | %d | %+.3f | %.3f | %+.3f | %.0f %% | %.0f %% |\n", speeds[i],
                  method, s.windows, median(s.all), robust_spread(s.all), s.worst(),
                  estimated ? 100.0 * s.covered / estimated : 0.0,
                  100.0 * s.flagged / std::max(s.windows, 1));
    }
  }
  std::printf("\n2. Median log10(chi / truth) per layer: method 1 / method 2 (unflagged windows; "
              "- none)\n\n| chi K2/s | epsilon W/kg |");
  for (double v : speeds) std::printf(" %.1f m/s |", v);
  std::printf("\n|---|---|");
  for (std::size_t i = 0; i < std::size(speeds); ++i) std::printf("---|");
  std::printf("\n");
  for (std::size_t l = 0; l < std::size(layers); ++l) {
    std::printf("| %.0e | %.0e |", layers[l].chi, layers[l].eps);
    for (std::size_t i = 0; i < std::size(speeds); ++i) {
      const std::vector<double>& b = m2[i].per_layer[l];
      if (b.empty()) {
        std::printf(" %+.3f / - |", median(m1[i].per_layer[l]));
      } else {
        std::printf(" %+.3f / %+.3f |", median(m1[i].per_layer[l]), median(b));
      }
    }
    std::printf("\n");
  }
  std::printf("\n3. A cast made with a 30 %% longer time constant (%.1f ms at 1 m/s), method 1: "
              "median log10(chi / truth)\n\n", 1.3 * tau0);
  std::printf("| speed m/s | told %.0f ms | fitted tau0 ms | with the fitted tau0 |\n", tau0);
  std::printf("|---|---|---|---|\n");
  for (double v : speeds) {
    Tstats told, fitted;
    std::vector<double> fits;
    for (int seed = 1; seed <= seeds; ++seed) {
      const std::vector<Twindow> windows = cast_windows(v, seed, 1.3 * tau0, tau0);
      std::vector<Ttau_window> fit_windows;
      for (const Twindow& w : windows) {
        told.add(chi_from_epsilon(w.view(true), layers[w.layer].eps, 0.0), w.layer, false);
        fit_windows.push_back({w.view(false), layers[w.layer].eps, w.speed});
      }
      double tau_fit = tau0 * 1e-3;
      if (!fit_time_constant(fit_windows, tau_exp, poles, min_fit_windows, tau_fit))
        tau_fit = tau0 * 1e-3;
      fits.push_back(tau_fit * 1e3);
      for (const Twindow& w : cast_windows(v, seed, 1.3 * tau0, tau_fit * 1e3))
        fitted.add(chi_from_epsilon(w.view(true), layers[w.layer].eps, 0.0), w.layer, false);
    }
    std::printf("| %.1f | %+.3f | %.2f | %+.3f |\n", v, median(told.all), median(fits),
                median(fitted.all));
  }
  return 0;
}
