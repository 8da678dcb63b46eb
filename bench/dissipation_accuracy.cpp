// Accuracy of the quick and the corrected dissipation estimate, and the cost of the corrected one.
//
//   bench_dissipation_accuracy [seeds] [only]   (default 4 seeds per speed; only "realistic"
//                                                or "cost": those tables alone)
//
// Prints eight tables:
//  1. casts at 0.3 .. 1.4 m/s through layers of 1e-9 .. 3e-6 W/kg (10 m each, two probes,
//     1024 Hz, default lengths): per speed and estimate the median of log10(estimate / truth)
//     of the profile's "epsilon" over 1-dbar bins at least 2 m inside a layer, the worst layer's
//     median, the largest robust spread (1.4826 x median absolute deviation) of the bins of one
//     layer, and for the corrected estimate the share of sections with flag 0 (probe 1);
//  2. per layer value: the corrected estimate's median per speed;
//  3. probe 2 with a third of its true sensitivity (rates 9 times too high): share of sections
//     with flag 4 on probe 2, with flag 1 or 4 (either keeps it out of the combined rate), and
//     the combined rate's median error;
//  4. the ATOMIX benchmark profile's cleaned spectra through the estimator: agreement per probe
//     (its fits as the file's, isr_unbiased 0), and with the log bias removed (isr_unbiased 1);
//  5. the processor time of the dissipation stage with eps_method 1 over eps_method 0 on a
//  30-minute cast, and with the instrument response divided out;
//  6. realistic casts (synthetic casts with the probes' spatial response, k0 50 cpm, and an
//     8-pole anti-aliasing filter at 98 Hz, through the shear stage's own conversion) at
//     0.3 .. 1.4 m/s through 10-m layers of 1e-9 .. 3e-5 W/kg: the combined rate with the
//     response divided out (probe_k0 50, f_aa 98) and without the probe's (probe_k0 0), as in 1;
//  7. per layer value: those realistic casts with the correction;
//  8. coverage of the corrected estimate's 95 % limits ("epsilon_lo", "epsilon_hi"): per speed
//     the share of the bins whose layer's true rate lies between them, and the median
//     half-width of the interval in decades, on the realistic casts of table 6 (probe_k0 50,
//     default lengths; their turbulence holds the nominal rate with the sea-water viscosity)
//     and on the ideal casts of table 1, there also against the rate their series hold by
//     isotropy, 7.5 nu <shear^2> with the sea-water viscosity the estimate uses (the series'
//     model spectrum integrates to 1.043 eps with the quick estimate's viscosity).
//
//   bench_dissipation_accuracy cost               (table 5 only)
//   bench_dissipation_accuracy SEEDS realistic    (tables 6, 7 and the realistic rows of 8)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench/robust_stats.h"
#include "app/checkparameter.h"
#include "app/stage_params.h"
#include "numerics/dissipation_fit.h"
#include "numerics/shear_dissipation.h"
#include "pipeline/eps_response.h"
#include "pipeline/eps_stage.h"
#include "synth/layered_shear.h"
#include "synth/probe_signal.h"
#include "synth/synthetic_cast.h"
#include "tests/numerics/atomix_data.h"

namespace {

const double speeds[] = {0.3, 0.5, 0.7, 1.0, 1.4};
const std::vector<double> layer_values = {1e-9, 1e-8, 1e-7, 1e-6, 3e-6};

const std::vector<double>& column(const Topddata& d, const char* name) {
  static const std::vector<double> none;
  const int c = find_column(d, name);
  return c >= 0 ? d.columns[c].values : none;
}

struct Trun {
  std::vector<std::vector<double>> errors;  // per layer: log10(estimate / truth) per bin
  int sections = 0, good = 0, inconsistent2 = 0, excluded2 = 0;
  int bins = 0, covered = 0;          // bins inside layers, and those whose limits hold the truth
  int covered_variance = 0;           // ... hold 7.5 nu <shear^2> of the synthetic series
  int top_bins = 0, top_covered = 0;  // bins and covered bins of the most energetic layer
  std::vector<double> half_widths;    // of the 95 % interval, decades
};

// The dissipation stage's record for a layered cast's columns.
Teps_params stage_params(const std::string& shear_names, double fs, double interval,
                         Teps_method method) {
  Teps_params p;
  p.press_name = "press";
  p.shear_names = shear_names;
  p.temp_name = "temp";
  p.cond_name = "cond";
  p.vel_name = "vel";
  p.wave_min = 2.0;
  p.wave_max = 30.0;
  p.fs = fs;
  p.interval = interval;
  p.estimate.method = method;
  return p;
}

// log10 of the rate the synthetic series of a layer hold by isotropy, 7.5 nu <shear^2>, for the
// viscosity nu [m^2/s]: their model spectrum (at the quick estimate's viscosity of the layer
// temperature, 12 degC) integrated up to the Nyquist wavenumber.
double log_isotropic_rate(double eps, double nu, const Tlayered_params& lp) {
  const int n = 200000;
  const double k_top = lp.fs / 2.0 / lp.speed;
  std::vector<double> k(n + 1), phi(n + 1);
  for (int j = 0; j <= n; ++j) k[j] = k_top * j / n;
  model_spectrum(phi.data(), k.data(), n + 1, eps, 12.0);
  double sum = 0.0;
  for (int j = 1; j <= n; ++j) sum += 0.5 * (phi[j] + phi[j - 1]) * (k[j] - k[j - 1]);
  return std::log10(7.5 * nu * sum);
}

void run(const Tlayered_params& lp, Teps_method method, Trun& r) {
  Tlayered_cast cast = make_layered_shear_cast(lp);
  std::vector<std::string> log;
  std::string msg;
  Teps_sections sections;
  process_eps(
      cast.data,
      stage_params(lp.probe_gain.size() == 1 ? "Shear1" : "Shear1,Shear2", lp.fs, 1.0, method), log,
      msg, &sections);
  if (!msg.empty()) {
    std::fprintf(stderr, "%s\n", msg.c_str());
    std::exit(1);
  }
  r.errors.resize(lp.layer_eps.size());
  const std::vector<double>& press = column(cast.data, "press");
  const std::vector<double>& eps = column(cast.data, "epsilon");
  const std::vector<double>& lo = column(cast.data, "epsilon_lo");
  const std::vector<double>& hi = column(cast.data, "epsilon_hi");
  std::vector<double> isotropic;
  if (!lo.empty()) {
    const double nu = column(sections.table, "nu")[sections.table.row_count / 2];
    for (double eps : lp.layer_eps) isotropic.push_back(log_isotropic_rate(eps, nu, lp));
  }
  for (std::size_t b = 0; b < press.size(); ++b) {
    const int layer = layer_inside(lp, cast, press[b], 2.0);
    if (layer < 0 || eps[b] == missing_value) continue;
    const double truth = std::log10(lp.layer_eps[layer]);
    r.errors[layer].push_back(eps[b] - truth);
    if (lo.empty()) continue;
    ++r.bins;
    r.covered += lo[b] <= truth && truth <= hi[b];
    r.covered_variance += lo[b] <= isotropic[layer] && isotropic[layer] <= hi[b];
    r.half_widths.push_back((hi[b] - lo[b]) / 2.0);
  }
  if (method == Teps_method::corrected) {
    for (double f : column(sections.table, "flags1")) r.good += f == 0.0;
    for (double f : column(sections.table, "flags2")) {
      r.inconsistent2 += (static_cast<int>(f) & flag_inconsistent) != 0;
      r.excluded2 += (static_cast<int>(f) & (flag_inconsistent | flag_high_fm)) != 0;
    }
    r.sections += sections.table.row_count;
  }
  free_opddata(sections.table);
  free_opddata(cast.data);
}

Tlayered_params cast_params(double speed, int seed) {
  Tlayered_params lp;
  lp.speed = speed;
  lp.layer_eps = layer_values;
  lp.seed = static_cast<std::uint64_t>(seed);
  return lp;
}

struct Tcoverage {
  bool realistic;
  double speed;
  int bins, covered, covered_variance;
  int top_bins, top_covered;  // of the most energetic layer (realistic casts)
  double half_width;
};
std::vector<Tcoverage> coverage;

void accuracy_tables(int seeds) {
  std::printf(
      "1. Median log10(estimate / truth) of \"epsilon\" in 1-dbar bins inside layers "
      "(%d casts per speed)\n\n",
      seeds);
  std::printf("| speed m/s | estimate  | median | worst layer | largest spread | flag 0 |\n");
  std::printf("|-----------|-----------|--------|-------------|----------------|--------|\n");
  std::vector<std::vector<double>> per_layer(std::size(speeds));
  for (std::size_t i = 0; i < std::size(speeds); ++i) {
    for (Teps_method method : {Teps_method::quick, Teps_method::corrected}) {
      Trun r;
      for (int seed = 1; seed <= seeds; ++seed) run(cast_params(speeds[i], seed), method, r);
      std::vector<double> all;
      double worst = 0.0, spread = 0.0;
      for (std::size_t l = 0; l < r.errors.size(); ++l) {
        all.insert(all.end(), r.errors[l].begin(), r.errors[l].end());
        const double m = median(r.errors[l]);
        if (std::fabs(m) > std::fabs(worst)) worst = m;
        spread = std::max(spread, robust_spread(r.errors[l]));
        if (method == Teps_method::corrected) per_layer[i].push_back(m);
      }
      const bool corrected = method == Teps_method::corrected;
      char good[16] = "";
      if (corrected) {
        std::snprintf(good, sizeof good, "%.0f %%", 100.0 * r.good / r.sections);
        coverage.push_back(
            {false, speeds[i], r.bins, r.covered, r.covered_variance, 0, 0, median(r.half_widths)});
      }
      std::printf("| %9.1f | %-9s | %+6.2f | %+11.2f | %14.2f | %6s |\n", speeds[i],
                  corrected ? "corrected" : "quick", median(all), worst, spread, good);
    }
  }
  std::printf("\n2. Corrected estimate, median log10(estimate / truth) per layer value\n\n");
  std::printf("| speed m/s |");
  for (double v : layer_values) std::printf(" %7.0e |", v);
  std::printf("\n|-----------|");
  for (std::size_t l = 0; l < layer_values.size(); ++l) std::printf("---------|");
  std::printf("\n");
  for (std::size_t i = 0; i < std::size(speeds); ++i) {
    std::printf("| %9.1f |", speeds[i]);
    for (double m : per_layer[i]) std::printf(" %+7.2f |", m);
    std::printf("\n");
  }
}

void miscalibration_table(int seeds) {
  std::printf("\n3. Probe 2 with a third of its true sensitivity (rates 9 times too high)\n\n");
  std::printf(
      "| speed m/s | sections with flag 4 on probe 2 | flag 1 or 4 | median error of "
      "\"epsilon\" |\n");
  std::printf(
      "|-----------|---------------------------------|-------------|---------------------------"
      "|\n");
  for (double speed : speeds) {
    Trun r;
    for (int seed = 1; seed <= seeds; ++seed) {
      Tlayered_params lp = cast_params(speed, seed);
      lp.probe_gain = {1.0, 3.0};
      run(lp, Teps_method::corrected, r);
    }
    std::vector<double> all;
    for (const auto& e : r.errors) all.insert(all.end(), e.begin(), e.end());
    std::printf("| %9.1f | %29.0f %% | %9.0f %% | %+25.2f |\n", speed,
                100.0 * r.inconsistent2 / r.sections, 100.0 * r.excluded2 / r.sections,
                median(all));
  }
}

void atomix_table() {
  Tatomix_data d;
  const std::string error = read_atomix(QUENOR_TEST_DATA "/atomix/VMP250_HaroStrait_L3L4.nc", d);
  if (!error.empty()) {
    std::printf("\n4. ATOMIX benchmark: %s\n", error.c_str());
    return;
  }
  const std::vector<Tdiss_estimate> e = estimate_atomix(d);
  std::printf(
      "\n4. ATOMIX benchmark profile (%d windows): agreement with its published results\n\n",
      d.windows);
  std::printf(
      "| probe | median log10 ratio | rms | K_max within 15 %% | MAD within 20 %% | "
      "FM within 20 %% | same method | same flag 1 | same flag 4 | EPSI_STD within 10 %% |\n");
  std::printf(
      "|-------|--------------------|-----|-------------------|-----------------|"
      "----------------|-------------|-------------|-------------|----------------------|\n");
  for (int p = 0; p < d.probes; ++p) {
    std::vector<double> ratio;
    double square = 0.0;
    int kmax = 0, mad = 0, fm = 0, method = 0, flag1 = 0, flag4 = 0, sd = 0;
    for (int w = 0; w < d.windows; ++w) {
      const Tdiss_estimate& x = e[p * d.windows + w];
      const double r = std::log10(x.eps / d.at(d.eps, p, w));
      ratio.push_back(r);
      square += r * r;
      const int flags = static_cast<int>(d.at(d.flags, p, w));
      kmax += std::fabs(x.k_max / d.at(d.kmax, p, w) - 1.0) < 0.15;
      mad += std::fabs(x.mad * std::log(10.0) / d.at(d.mad_ln, p, w) - 1.0) < 0.2;
      fm += std::fabs(x.fm / d.at(d.fom, p, w) - 1.0) < 0.2;
      method += static_cast<int>(x.method) == d.at(d.method, p, w);
      flag1 += (x.flags & flag_high_fm) == (flags & 1);
      flag4 += ((x.flags & flag_inconsistent) != 0) == ((flags & 4) != 0);
      sd += std::fabs(x.ln_sd / d.at(d.eps_std, p, w) - 1.0) < 0.1;
    }
    std::printf(
        "| %5d | %+18.3f | %.3f | %11d of %d | %9d of %d | %8d of %d | %5d of %d | "
        "%5d of %d | %5d of %d | %14d of %d |\n",
        p + 1, median(ratio), std::sqrt(square / d.windows), kmax, d.windows, mad, d.windows, fm,
        d.windows, method, d.windows, flag1, d.windows, flag4, d.windows, sd, d.windows);
  }
  // The combined rate against EPSI_FINAL.
  std::vector<double> ratio;
  double square = 0.0;
  int same = 0;
  for (int w = 0; w < d.windows; ++w) {
    std::vector<Tdiss_estimate> window(d.probes);
    for (int p = 0; p < d.probes; ++p) window[p] = e[p * d.windows + w];
    const double r = std::log10(combined_rate(window.data(), d.probes) / d.eps_final[w]);
    ratio.push_back(r);
    square += r * r;
    same += std::fabs(r) < 0.01;
  }
  std::printf(
      "\n| combined rate against EPSI_FINAL | median log10 ratio %+.3f | rms %.3f | within "
      "0.01 decades: %d of %d |\n",
      median(ratio), std::sqrt(square / d.windows), same, d.windows);
  // The file's fits took the log of the spectrum as it is; with the log bias removed (the
  // isr_unbiased default) its inertial-subrange windows read higher.
  Tatomix_data unbiased = d;
  unbiased.isr_unbiased = true;
  const std::vector<Tdiss_estimate> u = estimate_atomix(unbiased);
  for (int p = 0; p < d.probes; ++p) {
    std::vector<double> r, shift;
    double square_u = 0.0;
    for (int w = 0; w < d.windows; ++w) {
      const std::size_t at = static_cast<std::size_t>(p) * d.windows + w;
      r.push_back(std::log10(u[at].eps / d.at(d.eps, p, w)));
      square_u += r.back() * r.back();
      if (u[at].method == Teps_fit_method::inertial_subrange &&
          e[at].method == Teps_fit_method::inertial_subrange)
        shift.push_back(std::log10(u[at].eps / e[at].eps));
    }
    std::printf(
        "\n| probe %d with isr_unbiased 1 | median log10 ratio %+.3f | rms %.3f | %zu fit windows "
        "read %+.3f decades (median) above isr_unbiased 0 |",
        p + 1, median(r), std::sqrt(square_u / d.windows), shift.size(), median(shift));
  }
  std::printf("\n");
}

double stage_seconds(const Topddata& cast, Teps_method method, bool instrument) {
  double best = 1e30;
  for (int repeat = 0; repeat < 2; ++repeat) {
    Topddata data = cast;
    std::vector<std::string> log;
    std::string msg;
    Teps_params params = stage_params("Shear1,Shear2", 1024.0, 0.5, method);
    if (instrument) {
      params.estimate.probe_k0 = {50.0};
      params.estimate.f_aa = 98.0;
      params.estimate.difference = Tshear_difference::forward_three_point;
    }
    // Processor time: the stage runs on one thread, and other work on the machine does not count.
    const std::clock_t start = std::clock();
    process_eps(data, params, log, msg);
    best = std::min(best, static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC);
    free_opddata(data);
  }
  return best;
}

void speed_table() {
  Tlayered_params lp;
  lp.speed = 0.7;
  lp.layer_thickness = 0.7 * 60.0 * 30.0 / static_cast<double>(layer_values.size());
  lp.layer_eps = layer_values;
  const Tlayered_cast cast = make_layered_shear_cast(lp);
  const double quick = stage_seconds(cast.data, Teps_method::quick, false);
  const double corrected = stage_seconds(cast.data, Teps_method::corrected, false);
  const double instrument = stage_seconds(cast.data, Teps_method::corrected, true);
  std::printf(
      "\n5. Dissipation stage on a 30-minute cast (%d rows, two probes, processor time, best of 2)"
      "\n\n",
      cast.data.row_count);
  std::printf(
      "| eps_method 0 | eps_method 1 | ratio | eps_method 1, response divided out | ratio to "
      "eps_method 1 |\n|--------------|--------------|-------|------------------------------------|"
      "-----------------------|\n");
  std::printf("| %10.2f s | %10.2f s | %5.2f | %32.2f s | %21.2f |\n", quick, corrected,
              corrected / quick, instrument, instrument / corrected);
}

// Realistic casts: 10-m layers below a first one reaching from the surface to 15 dbar.
const std::vector<double> realistic_values = {1e-9, 1e-8, 1e-7, 1e-6, 3e-6, 1e-5, 3e-5};
constexpr double realistic_first_bottom = 15.0;
constexpr double realistic_k0 = 50.0;  // cpm
constexpr double realistic_aa = 98.0;  // Hz

double realistic_top(std::size_t layer) {
  return layer == 0 ? 0.0 : realistic_first_bottom + 10.0 * static_cast<double>(layer - 1);
}

// Layer holding `press` at least 2 dbar inside it (from 7 dbar in the first), else -1.
int realistic_layer(double press) {
  for (std::size_t l = 0; l < realistic_values.size(); ++l) {
    const double top = l == 0 ? 5.0 : realistic_top(l);
    const double bottom = realistic_top(l) + (l == 0 ? realistic_first_bottom : 10.0);
    if (press >= top + 2.0 && press <= bottom - 2.0) return static_cast<int>(l);
  }
  return -1;
}

struct Trealistic_case {
  double speed;
  int fft_len, diss_len;
};

// The whole chain as the batch run does it, once per probe_k0 setting: errors per layer.
void run_realistic(const Trealistic_case& c, int seed, const double (&k0)[2], Trun (&r)[2]) {
  Tsynthparams sp;
  sp.speed = c.speed;
  sp.seed = static_cast<std::uint64_t>(seed);
  sp.probe_k0 = {realistic_k0};
  sp.aa_cutoff = realistic_aa;
  for (std::size_t l = 0; l < realistic_values.size(); ++l)
    sp.layers.push_back({realistic_top(l), realistic_values[l]});
  const double depth = realistic_top(realistic_values.size() - 1) + 12.0;
  sp.minutes = (depth / c.speed + 8.0) / 60.0;
  Tsynthcast cast = make_synthetic_cast(sp);
  Tsettings s;
  default_settings(s);
  std::string msg;
  for (const char* set : {"sname_shear=she1,she2", "shear_sensi=0.003,0.003", "eps_method=1",
                          "press_step=1", "minspeed=0.1", "goodman=0", "f_aa=98"}) {
    const std::string text = set;
    const std::size_t eq = text.find('=');
    set_setting(s, text.substr(0, eq), text.substr(eq + 1), msg);
  }
  s.fft_len = c.fft_len;
  s.diss_len = c.diss_len;
  if (!checkparameter(s, msg)) {
    std::fprintf(stderr, "%s\n", msg.c_str());
    std::exit(1);
  }
  std::vector<std::string> log;
  const Tshear_names names = process_shear(cast.data, shear_params(s), log, msg);
  if (!msg.empty()) {
    std::fprintf(stderr, "shear stage: %s\n", msg.c_str());
    std::exit(1);
  }
  for (int i = 0; i < 2; ++i) {
    s.probe_k0 = k0[i] > 0.0 ? std::to_string(k0[i]) : "0";
    Topddata data = cast.data;
    process_eps(data, eps_params(s, names), log, msg);
    if (!msg.empty()) {
      std::fprintf(stderr, "dissipation stage: %s\n", msg.c_str());
      std::exit(1);
    }
    r[i].errors.resize(realistic_values.size());
    const std::vector<double>& press = column(data, "press");
    const std::vector<double>& eps = column(data, "epsilon");
    const std::vector<double>& lo = column(data, "epsilon_lo");
    const std::vector<double>& hi = column(data, "epsilon_hi");
    for (std::size_t b = 0; b < press.size(); ++b) {
      const int layer = realistic_layer(press[b]);
      if (layer < 0 || eps[b] == missing_value) continue;
      const double truth = std::log10(realistic_values[layer]);
      r[i].errors[layer].push_back(eps[b] - truth);
      const bool holds = lo[b] <= truth && truth <= hi[b];
      ++r[i].bins;
      r[i].covered += holds;
      if (layer + 1 == static_cast<int>(realistic_values.size())) {
        ++r[i].top_bins;
        r[i].top_covered += holds;
      }
      r[i].half_widths.push_back((hi[b] - lo[b]) / 2.0);
    }
    free_opddata(data);
  }
  free_opddata(cast.data);
}

void realistic_tables(int seeds) {
  const Trealistic_case cases[] = {{0.3, 1024, 2048}, {0.3, 2048, 4096}, {0.5, 1024, 2048},
                                   {0.7, 1024, 2048}, {1.0, 1024, 2048}, {1.4, 1024, 2048}};
  const double k0[2] = {realistic_k0, 0.0};
  std::printf(
      "\n6. Realistic casts (probe k0 %.0f cpm, %d-pole anti-aliasing filter at %.0f Hz, f_aa "
      "%.0f): median log10(estimate / truth) of \"epsilon\" in 1-dbar bins inside layers "
      "(%d casts per row)\n\n",
      realistic_k0, aa_filter_order, realistic_aa, realistic_aa, seeds);
  std::printf(
      "| speed m/s | fft_len, diss_len | probe_k0 | median | worst layer | largest spread |\n");
  std::printf(
      "|-----------|-------------------|----------|--------|-------------|----------------|\n");
  std::vector<std::vector<double>> per_layer;
  for (const Trealistic_case& c : cases) {
    Trun r[2];
    for (int seed = 1; seed <= seeds; ++seed) run_realistic(c, seed, k0, r);
    for (int i = 0; i < 2; ++i) {
      std::vector<double> all, medians;
      double worst = 0.0, spread = 0.0;
      for (const std::vector<double>& layer : r[i].errors) {
        all.insert(all.end(), layer.begin(), layer.end());
        const double m = median(layer);
        medians.push_back(m);
        if (std::fabs(m) > std::fabs(worst)) worst = m;
        spread = std::max(spread, robust_spread(layer));
      }
      if (i == 0) per_layer.push_back(medians);
      if (i == 0 && c.fft_len == 1024)
        coverage.push_back({true, c.speed, r[i].bins, r[i].covered, 0, r[i].top_bins,
                            r[i].top_covered, median(r[i].half_widths)});
      std::printf("| %9.1f | %11d, %4d | %8.0f | %+6.2f | %+11.2f | %14.2f |\n", c.speed, c.fft_len,
                  c.diss_len, k0[i], median(all), worst, spread);
    }
  }
  std::printf(
      "\n7. Realistic casts with probe_k0 %.0f, median log10(estimate / truth) per layer\n\n",
      realistic_k0);
  std::printf("| speed m/s | fft_len |");
  for (double v : realistic_values) std::printf(" %7.0e |", v);
  std::printf("\n|-----------|---------|");
  for (std::size_t l = 0; l < realistic_values.size(); ++l) std::printf("---------|");
  std::printf("\n");
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    std::printf("| %9.1f | %7d |", cases[i].speed, cases[i].fft_len);
    for (double m : per_layer[i]) std::printf(" %+7.2f |", m);
    std::printf("\n");
  }
}

}  // namespace

void coverage_table() {
  std::printf(
      "\n8. Corrected estimate: bins whose true rate lies within \"epsilon_lo\" .. "
      "\"epsilon_hi\" (goal 90-98 %%)\n\n");
  std::printf(
      "| casts               | speed m/s | bins | coverage | against 7.5 nu <shear^2> | "
      "most energetic layer | others   | median half-width (decades) |\n");
  std::printf(
      "|---------------------|-----------|------|----------|--------------------------|-------"
      "---------------|----------|-----------------------------|\n");
  auto share = [](int part, int whole) { return 100.0 * part / std::max(1, whole); };
  for (const Tcoverage& c : coverage) {
    char variance[32] = "(the nominal rate)", top[32] = "", others[32] = "";
    if (c.realistic) {
      std::snprintf(top, sizeof top, "%.1f %%", share(c.top_covered, c.top_bins));
      std::snprintf(others, sizeof others, "%.1f %%",
                    share(c.covered - c.top_covered, c.bins - c.top_bins));
    } else {
      std::snprintf(variance, sizeof variance, "%.1f %%", share(c.covered_variance, c.bins));
    }
    std::printf("| %-19s | %9.1f | %4d | %6.1f %% | %24s | %20s | %8s | %27.3f |\n",
                c.realistic ? "realistic (table 6)" : "ideal (table 1)", c.speed, c.bins,
                share(c.covered, c.bins), variance, top, others, c.half_width);
  }
}

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "cost") {
    speed_table();
    return 0;
  }
  const int seeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 4;
  const std::string only = argc > 2 ? argv[2] : "";
  if (only.empty()) {
    accuracy_tables(seeds);
    miscalibration_table(seeds);
    atomix_table();
  }
  if (only.empty() || only == "cost") speed_table();
  if (only.empty() || only == "realistic") {
    realistic_tables(seeds);
    coverage_table();
  }
  return 0;
}
