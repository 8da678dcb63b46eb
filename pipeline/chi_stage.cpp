// Chi from the fast thermistors on the corrected estimate's windows: the temperature-gradient
// spectrum of each window from the first difference of the temperature, its noise (quantisation
// from the calibration plus an electronic floor from the profile's quietest spectra), the
// thermistor's response in the model, the estimate per window, the combined chi and the bins'
// flags and 95 % limits.
#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <span>

#include "dataset/text_rules.h"
#include "numerics/estimate_uncertainty.h"
#include "numerics/thermal_diffusivity.h"
#include "numerics/welch_spectrum.h"
#include "pipeline/chi_stage.h"
#include "pipeline/eps_response.h"
#include "pipeline/eps_steps.h"
#include "pipeline/prefix_mean.h"

namespace {

// Share of the quietest windows whose noise level gives the electronic floor.
constexpr double quiet_share = 0.10;
// In-situ time constant: windows taken (those with the highest signal-to-noise ratio) and the
// fewest that make a fit (Goto et al. 2016 fit tens of well-resolved spectra per cast).
constexpr int tau_fit_max_windows = 200;
constexpr int tau_fit_min_windows = 10;
// A channel whose samples sit at a raw word's end of the range more often than this is
// saturated.
constexpr double saturated_share_limit = 0.5;

bool usable(double v) { return v != missing_value && std::isfinite(v); }

double finite_or_missing(double v) { return std::isfinite(v) ? v : missing_value; }

// One thermistor's channel: its temperature column and the gradient series in time [K/s].
struct Tthermistor {
  std::string name;
  const std::vector<double>* temperature = nullptr;
  std::vector<double> gradient;
  Tsegment_transforms segments;
  Tntc_counts counts;
  std::vector<double> spectra;  // [section * bins + bin], observed gradient spectra per cpm
  std::vector<int> used;        // segments averaged per section, 0: no spectrum
  double electronic_rms = 0.0;  // [K]
};

// The checks of a thermistor channel; empty when usable, else the cause.
std::string check_thermistor(const Tthermistor& t) {
  const std::vector<double>& v = *t.temperature;
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  std::size_t saturated = 0, valid = 0;
  for (double x : v) {
    if (!usable(x)) continue;
    ++valid;
    lo = std::min(lo, x);
    hi = std::max(hi, x);
    if (x == t.counts.saturated_low || x == t.counts.saturated_high) ++saturated;
  }
  if (valid == 0) return "thermistor channel \"" + t.name + "\" holds no temperature";
  if (!(hi > lo))
    return "thermistor channel \"" + t.name + "\" holds a constant value (" + format_general(lo) +
           "), no temperature signal";
  if (static_cast<double>(saturated) > saturated_share_limit * static_cast<double>(valid))
    return "thermistor channel \"" + t.name +
           "\" is saturated (most samples at the end of its counts' range)";
  return "";
}

// The first difference of the temperature times fs [K/s]; missing where a sample is missing or
// saturated. Row 0 repeats row 1's difference so that the series keeps the rows' grid.
void gradient_series(Tthermistor& t, double fs) {
  const std::vector<double>& T = *t.temperature;
  const std::size_t n = T.size();
  auto good = [&](std::size_t i) {
    return usable(T[i]) && T[i] != t.counts.saturated_low && T[i] != t.counts.saturated_high;
  };
  t.gradient.assign(n, missing_value);
  for (std::size_t i = 1; i < n; ++i) {
    if (good(i) && good(i - 1)) t.gradient[i] = (T[i] - T[i - 1]) * fs;
  }
  if (n > 1) t.gradient[0] = t.gradient[1];
}

// The k-th percentile (0..1) of the values (sorted in place); missing_value when none.
double percentile(std::vector<double>& v, double share) {
  if (v.empty()) return missing_value;
  std::sort(v.begin(), v.end());
  const std::size_t at = static_cast<std::size_t>(share * static_cast<double>(v.size() - 1));
  return v[at];
}

// Buffers of one window's model inputs, at its speed.
struct Twindow_inputs {
  std::vector<double> k, noise, response;
};

struct Tchi_context {
  const Teps_params* p = nullptr;
  const Teps_work* w = nullptr;
  int bins = 0;
  std::vector<double> frequency;  // [Hz] per bin
};

// Kappa of section s from the window's temperature, salinity and pressure; missing_value when
// the temperature is unknown.
double window_kappa(const Teps_work& w, int s) {
  const double T = w.window_temp[s];
  if (!usable(T)) return missing_value;
  const double S = usable(w.window_salinity[s]) ? w.window_salinity[s] : 35.0;
  const double P = usable(w.window_press[s]) ? std::max(w.window_press[s], 0.0) : 0.0;
  return seawater_thermal_diffusivity(S, T, P);
}

// Fills the window's wavenumbers, noise and response (thermistor with time constant tau0 when
// `with_thermistor`) for every bin from the mean on.
void window_inputs(const Tchi_context& c, const Tthermistor& t, double local_t, double U,
                   double tau0, bool with_thermistor, Twindow_inputs& in) {
  const Tchi_params& cp = c.p->chi;
  const int n = c.bins;
  in.k.resize(n);
  in.noise.resize(n);
  in.response.resize(n);
  const double step = count_step_at(t.counts, local_t);
  const double tau = thermistor_time_constant(tau0, cp.tau_exp, U);
  for (int j = 0; j < n; ++j) {
    const double f = c.frequency[j];
    in.k[j] = f / U;
    in.noise[j] = temperature_gradient_noise(in.k[j], U, c.p->fs, t.electronic_rms, step);
    in.response[j] = with_thermistor ? thermistor_power_response(f, tau, cp.poles) : 1.0;
  }
}

Tchi_spectrum make_spectrum(const Tchi_context& c, const Tthermistor& t, int s,
                            const Twindow_inputs& in) {
  const Teps_work& w = *c.w;
  Tchi_spectrum sp;
  const int n = c.bins;
  sp.k = std::span<const double>(in.k.data(), n);
  sp.spectrum = std::span<const double>(t.spectra.data() + static_cast<std::size_t>(s) * c.bins, n);
  sp.noise = std::span<const double>(in.noise.data(), n);
  sp.response = std::span<const double>(in.response.data(), n);
  sp.dof = welch_degrees_of_freedom(t.used[s]);
  sp.k_limit = estimate_range_limit(c.p->estimate, c.p->fs, w.window_speed[s]);
  sp.kappa = window_kappa(w, s);
  sp.nu = w.window_nu[s];
  sp.model = c.p->chi.model;
  return sp;
}

// One thermistor's estimate of section s with time constant tau0.
Tchi_estimate window_estimate(const Tchi_context& c, const Tthermistor& t, const Tprefix_mean& tm,
                              int s, double tau0, Twindow_inputs& in) {
  const Teps_work& w = *c.w;
  const Tchi_params& cp = c.p->chi;
  const double U = w.window_speed[s];
  if (t.used[s] == 0 || !usable(U) || !(U > 0.0) || !usable(w.window_nu[s]))
    return no_chi_estimate();
  const double eps = w.combined[s];
  if (cp.method == Tchi_method::with_epsilon && !(eps > 0.0)) return no_chi_estimate();
  const auto [first, end] = w.window_rows[s];
  const double local_t = tm.mean(first, end);
  window_inputs(c, t, usable(local_t) ? local_t : w.window_temp[s], U, tau0, true, in);
  const Tchi_spectrum sp = make_spectrum(c, t, s, in);
  if (!usable(sp.kappa) || !(sp.kappa > 0.0)) return no_chi_estimate();
  Tchi_estimate e = cp.method == Tchi_method::with_epsilon
                        ? chi_from_epsilon(sp, eps, w.combined_sd[s])
                        : chi_max_likelihood(sp);
  if (e.flags == chi_no_estimate || !usable(e.chi) || !(e.chi > 0.0)) return no_chi_estimate();
  if (cp.min_speed > 0.0 && U < cp.min_speed) e.flags |= static_cast<unsigned>(Tchi_flag::slow);
  return e;
}

// The electronic noise [K rms] of a thermistor from its quietest windows: per window the level of
// the spectrum over the white-noise shape between half the anti-aliasing frequency and the band's
// end (where the thermistor's response has taken the signal down), less the quantisation; the
// low percentile of those levels.
double electronic_floor(const Tchi_context& c, const Tthermistor& t, const Tprefix_mean& tm) {
  const Teps_work& w = *c.w;
  const double f_aa = declared_f_aa(c.p->estimate, c.p->fs);
  std::vector<double> levels;
  const int n_sections = static_cast<int>(w.window_speed.size());
  for (int s = 0; s < n_sections; ++s) {
    const double U = w.window_speed[s];
    if (t.used[s] == 0 || !usable(U) || !(U > 0.0)) continue;
    double sum = 0.0;
    int count = 0;
    for (int j = 1; j < c.bins; ++j) {
      const double f = c.frequency[j];
      if (f < 0.5 * f_aa || f > 0.9 * f_aa) continue;
      const double unit = temperature_gradient_noise(f / U, U, c.p->fs, 1.0, 0.0);
      if (!(unit > 0.0) || unit == missing_value) continue;
      sum += t.spectra[static_cast<std::size_t>(s) * c.bins + j] / unit;
      ++count;
    }
    if (count == 0) continue;
    const auto [first, end] = w.window_rows[s];
    const double step = count_step_at(t.counts, tm.mean(first, end));
    levels.push_back(sum / count - step * step / 12.0);
  }
  const double level = percentile(levels, quiet_share);
  return level != missing_value && level > 0.0 ? std::sqrt(level) : 0.0;
}

// Fits the profile's time constant on the windows with the highest signal-to-noise ratio among
// those estimated well with the stated one; true with tau0 set when enough qualify.
bool fit_profile_tau(const Tchi_context& c, const std::vector<Tthermistor>& therm,
                     const std::vector<Tchi_estimate>& first_pass, double& tau0, int& taken) {
  const Teps_work& w = *c.w;
  const int n_sections = static_cast<int>(w.window_speed.size());
  struct Tcandidate {
    int thermistor, section;
    double snr;
  };
  std::vector<Tcandidate> candidates;
  for (std::size_t e = 0; e < therm.size(); ++e) {
    for (int s = 0; s < n_sections; ++s) {
      const Tchi_estimate& x = first_pass[e * n_sections + s];
      if (x.flags != 0 || !(x.snr >= tau_fit_snr)) continue;
      candidates.push_back({static_cast<int>(e), s, x.snr});
    }
  }
  std::sort(candidates.begin(), candidates.end(),
            [](const Tcandidate& a, const Tcandidate& b) { return a.snr > b.snr; });
  if (candidates.size() > static_cast<std::size_t>(tau_fit_max_windows))
    candidates.resize(tau_fit_max_windows);
  taken = static_cast<int>(candidates.size());
  std::vector<Twindow_inputs> inputs(candidates.size());
  std::vector<Ttau_window> windows;
  windows.reserve(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const Tthermistor& t = therm[candidates[i].thermistor];
    const int s = candidates[i].section;
    const double U = w.window_speed[s];
    window_inputs(c, t, w.window_temp[s], U, tau0, false, inputs[i]);
    windows.push_back({make_spectrum(c, t, s, inputs[i]), w.combined[s], U});
  }
  double fitted = tau0;
  if (!fit_time_constant(windows, c.p->chi.tau_exp, c.p->chi.poles, tau_fit_min_windows, fitted))
    return false;
  if (!(fitted > 0.0) || !std::isfinite(fitted)) return false;
  tau0 = fitted;
  return true;
}

std::string method_text(const Tchi_params& cp) {
  return cp.method == Tchi_method::with_epsilon
             ? "chi_method = 1 (Batchelor wavenumber from the window's shear epsilon)"
             : "chi_method = 2 (Batchelor wavenumber and chi by maximum likelihood, Ruddick et al. "
               "2000)";
}

}  // namespace

double count_step_at(const Tntc_counts& counts, double t) {
  const std::vector<double>& T = counts.temperature;
  if (T.empty() || !usable(t)) return 0.0;
  if (t <= T.front()) return counts.step.front();
  if (t >= T.back()) return counts.step.back();
  const std::size_t i = static_cast<std::size_t>(std::upper_bound(T.begin(), T.end(), t) - T.begin());
  const double a = (t - T[i - 1]) / (T[i] - T[i - 1]);
  return counts.step[i - 1] + a * (counts.step[i] - counts.step[i - 1]);
}

bool chi_is_good(const Tchi_estimate& e) {
  return e.flags != chi_no_estimate && (e.flags & chi_excluding_flags) == 0 && e.chi > 0.0;
}

void flag_disagreeing_thermistors(Tchi_estimate* e, int thermistors) {
  const unsigned untrusted =
      static_cast<unsigned>(Tchi_flag::poor_fit) | static_cast<unsigned>(Tchi_flag::unresolved);
  auto compared = [&](int p) {
    return e[p].flags != chi_no_estimate && (e[p].flags & untrusted) == 0 && e[p].chi > 0.0;
  };
  int lowest = -1;
  for (int p = 0; p < thermistors; ++p) {
    if (compared(p) && (lowest < 0 || e[p].chi < e[lowest].chi)) lowest = p;
  }
  if (lowest < 0) return;
  for (int p = 0; p < thermistors; ++p) {
    if (p == lowest || !compared(p)) continue;
    const double range =
        confidence_95 * std::sqrt(e[p].ln_sd * e[p].ln_sd + e[lowest].ln_sd * e[lowest].ln_sd);
    if (std::log(e[p].chi / e[lowest].chi) > range)
      e[p].flags |= static_cast<unsigned>(Tchi_flag::disagree);
  }
}

double combined_chi(const Tchi_estimate* e, int thermistors, double& ln_sd) {
  double sum = 0.0, var = 0.0;
  for (int p = 0; p < thermistors; ++p) {
    if (!chi_is_good(e[p])) continue;
    sum += e[p].chi;
    var += (e[p].chi * e[p].ln_sd) * (e[p].chi * e[p].ln_sd);
  }
  ln_sd = sum > 0.0 ? std::sqrt(var) / sum : 0.0;
  return sum;
}

void estimate_chi(const Topddata& data, const Teps_params& p, Teps_work& w,
                  Teps_sections* sections, std::vector<std::string>& log) {
  const Tchi_params& cp = p.chi;
  const Testimate_params& ep = p.estimate;
  const std::vector<std::string> names = split_comma_text(cp.ntc_names);
  const int n_sections = w.table.row_count;
  const int rows = data.row_count;
  std::vector<Tthermistor> therm(names.size());
  for (std::size_t e = 0; e < names.size(); ++e) {
    Tthermistor& t = therm[e];
    t.name = names[e];
    const int col = find_column(data, t.name);
    if (col < 0) {
      w.error = "thermistor channel \"" + t.name + "\" not found (setting sname_ntc)!";
      return;
    }
    if (data.columns[col].kind != column_numeric) {
      w.error = "thermistor channel \"" + t.name + "\" contains string values!";
      return;
    }
    t.temperature = &data.columns[col].values;
    if (e < cp.counts.size()) t.counts = cp.counts[e];
    w.error = check_thermistor(t);
    if (!w.error.empty()) {
      w.error += "!";
      return;
    }
  }
  const int thermistors = static_cast<int>(therm.size());
  Tchi_context c;
  c.p = &p;
  c.w = &w;
  c.bins = ep.fft_len / 2 + 1;
  c.frequency.resize(c.bins);
  for (int j = 0; j < c.bins; ++j) c.frequency[j] = j * p.fs / ep.fft_len;
  // The first difference's power response (sin(pi f/fs) / (pi f/fs))^2, divided out as the
  // shear path divides out its operator's.
  std::vector<double> difference(c.bins, 1.0);
  for (int j = 1; j < c.bins; ++j) {
    const double x = std::numbers::pi * c.frequency[j] / p.fs;
    difference[j] = (std::sin(x) / x) * (std::sin(x) / x);
  }

  // Every window's spectrum, each segment transformed once, windows moving forward.
  const int ring = (w.window_segments - 1) * w.grid_stride + 1;
  std::vector<double> S(c.bins);
  std::vector<Tprefix_mean> temperature_means;
  for (Tthermistor& t : therm) {
    gradient_series(t, p.fs);
    temperature_means.emplace_back(*t.temperature);
    begin_segments(t.gradient.data(), rows, ep.fft_len, w.grid_step, ring, t.segments);
    t.spectra.assign(static_cast<std::size_t>(n_sections) * c.bins, 0.0);
    t.used.assign(n_sections, 0);
    for (int s = 0; s < n_sections; ++s) {
      const double U = w.window_speed[s];
      if (!usable(U) || !(U > 0.0)) continue;
      hold_segments(t.segments, w.first_segment[s], w.window_segments, w.grid_stride);
      const int used = welch_auto_spectrum(t.segments, w.first_segment[s], w.window_segments,
                                           w.grid_stride, p.fs, S.data());
      t.used[s] = used;
      if (used == 0) continue;
      double* phi = t.spectra.data() + static_cast<std::size_t>(s) * c.bins;
      for (int j = 0; j < c.bins; ++j) phi[j] = S[j] / U / difference[j];
    }
    t.gradient.clear();
    t.gradient.shrink_to_fit();
  }
  log.push_back("chi, " + method_text(cp) + ", thermistors \"" + join_comma_text(names) +
                "\", " + (cp.model == Tchi_model::kraichnan
                              ? "Kraichnan spectrum (q = 5.26, Bogucki et al. 1997)"
                              : "Batchelor spectrum (q = 3.7, Oakey 1982)") +
                ", temperature gradient from the first difference over the speed, its "
                "response (sin(pi f/fs)/(pi f/fs))^2 divided out");
  for (std::size_t e = 0; e < therm.size(); ++e) {
    Tthermistor& t = therm[e];
    t.electronic_rms = electronic_floor(c, t, temperature_means[e]);
    const bool calibrated = !t.counts.temperature.empty();
    log.push_back("chi, noise of \"" + t.name + "\": " +
                  (calibrated ? "quantisation Delta^2/12 of its calibration's count step at the "
                                "window's temperature"
                              : "no calibration known, no quantisation term") +
                  " plus an electronic floor of " + format_general(t.electronic_rms * 1e3) +
                  " mK rms from the quietest " + format_general(quiet_share * 100) +
                  " % of its spectra");
  }

  // Per window and thermistor; with the in-situ time constant, a first pass with the stated one
  // picks the windows the fit takes.
  Twindow_inputs in;
  auto estimate_all = [&](double tau0, std::vector<Tchi_estimate>& out) {
    out.assign(static_cast<std::size_t>(thermistors) * n_sections, Tchi_estimate{});
    for (int e = 0; e < thermistors; ++e)
      for (int s = 0; s < n_sections; ++s)
        out[static_cast<std::size_t>(e) * n_sections + s] =
            window_estimate(c, therm[e], temperature_means[e], s, tau0, in);
  };
  Tchi_work& chi = w.chi;
  chi.thermistors = thermistors;
  chi.tau0 = cp.tau0;
  chi.tau_fitted = false;
  estimate_all(cp.tau0, chi.estimates);
  const std::string response_text =
      std::to_string(cp.poles) + (cp.poles == 1 ? " pole" : " poles") + ", tau = ";
  if (cp.tau_fit && cp.method == Tchi_method::with_epsilon) {
    double tau0 = cp.tau0;
    int taken = 0;
    if (fit_profile_tau(c, therm, chi.estimates, tau0, taken)) {
      chi.tau0 = tau0;
      chi.tau_fitted = true;
      estimate_all(tau0, chi.estimates);
      log.push_back("chi, thermistor time constant fitted in situ (Goto et al. 2016): ntc_tau = " +
                    format_general(tau0 * 1e3) + " ms at 1 m/s from " + std::to_string(taken) +
                    " windows (stated " + format_general(cp.tau0 * 1e3) + " ms)");
    } else {
      log.push_back("chi, warning: the thermistor time constant could not be fitted in situ (" +
                    std::to_string(taken) + " windows with flag 0 and a signal-to-noise ratio "
                    "of at least " + format_general(tau_fit_snr) + ", " +
                    std::to_string(tau_fit_min_windows) +
                    " needed); the stated ntc_tau is used");
    }
  }
  if (sections && chi.tau_fitted) sections->ntc_tau_fitted = chi.tau0;
  log.push_back("chi, sensor response in the model (Ruddick et al. 2000): " + response_text +
                format_general(chi.tau0 * 1e3) + " ms (U / 1 m/s)^" + format_general(cp.tau_exp) +
                (chi.tau_fitted ? " (fitted)" : ""));

  chi.combined.assign(n_sections, 0.0);
  chi.combined_sd.assign(n_sections, 0.0);
  std::vector<Tchi_estimate> window(thermistors);
  for (int s = 0; s < n_sections; ++s) {
    for (int e = 0; e < thermistors; ++e) window[e] = chi.estimates[e * n_sections + s];
    flag_disagreeing_thermistors(window.data(), thermistors);
    for (int e = 0; e < thermistors; ++e) chi.estimates[e * n_sections + s] = window[e];
    chi.combined[s] = combined_chi(window.data(), thermistors, chi.combined_sd[s]);
  }

  // The section table's chi columns, averaged per bin like the rates.
  Topddata& table = w.table;
  const char* chi_unit = "K\xB2/s";
  for (int e = 0; e <= thermistors; ++e) {
    const bool combined = e == thermistors;
    const std::string name = combined ? "chi" : "chi" + std::to_string(e + 1);
    insert_column(table, table.col_count, name, column_numeric, chi_unit);
    std::vector<double>& v = table.columns[table.col_count - 1].values;
    for (int s = 0; s < n_sections; ++s) {
      if (combined) {
        v[s] = chi.combined[s] > 0.0 ? finite_or_missing(chi.combined[s]) : missing_value;
      } else {
        const Tchi_estimate& x = chi.estimates[e * n_sections + s];
        v[s] = x.flags == chi_no_estimate ? missing_value : finite_or_missing(x.chi);
      }
    }
  }
  log.push_back("chi, columns \"chi<p>\" per thermistor and \"chi\", the mean of their estimates "
                "without excluding flags, calculated");

  if (!sections || sections->table.col_count == 0) return;
  Topddata& out = sections->table;
  const bool with_eps_t = cp.method == Tchi_method::max_likelihood;
  for (int e = 0; e < thermistors; ++e) {
    const std::string n = std::to_string(e + 1);
    struct Tcolumn {
      std::string name;
      const char* unit;
      double (*value)(const Tchi_estimate&);
    };
    std::vector<Tcolumn> columns = {
        {"chi" + n, chi_unit, [](const Tchi_estimate& x) { return x.chi; }},
        {"kB" + n, "cpm", [](const Tchi_estimate& x) { return x.k_B; }},
        {"kmin_T" + n, "cpm", [](const Tchi_estimate& x) { return x.k_min; }},
        {"kmax_T" + n, "cpm", [](const Tchi_estimate& x) { return x.k_max; }},
        {"snr_T" + n, "", [](const Tchi_estimate& x) { return x.snr; }},
        {"chi_sd" + n, "", [](const Tchi_estimate& x) { return x.ln_sd; }},
    };
    if (with_eps_t) columns.push_back({"epsT" + n, "W/kg", [](const Tchi_estimate& x) { return x.eps_T; }});
    for (const Tcolumn& col : columns) {
      insert_column(out, out.col_count, col.name, column_numeric, col.unit);
      std::vector<double>& v = out.columns[out.col_count - 1].values;
      for (int s = 0; s < n_sections; ++s) {
        const Tchi_estimate& x = chi.estimates[e * n_sections + s];
        v[s] = x.flags == chi_no_estimate ? missing_value : finite_or_missing(col.value(x));
      }
    }
    insert_column(out, out.col_count, "chi_flags" + n, column_numeric, "");
    std::vector<double>& flags = out.columns[out.col_count - 1].values;
    for (int s = 0; s < n_sections; ++s)
      flags[s] = static_cast<double>(chi.estimates[e * n_sections + s].flags);
  }
  insert_column(out, out.col_count, "chi", column_numeric, chi_unit);
  std::vector<double>& combined = out.columns[out.col_count - 1].values;
  for (int s = 0; s < n_sections; ++s)
    combined[s] = chi.combined[s] > 0.0 ? finite_or_missing(chi.combined[s]) : missing_value;
}

void add_chi_columns(const Topddata& table, const std::string& coord_name, double interval,
                     Teps_work& w, Topddata& data, std::vector<std::string>& log) {
  const Tchi_work& chi = w.chi;
  const int coord = find_column(table, coord_name);
  const int n_sections = table.row_count;
  const int nbins = w.bins.nbins;
  std::vector<int> bin(n_sections);
  for (int s = 0; s < n_sections; ++s)
    bin[s] = section_bin(table.columns[coord].values[s], w.bins, interval);
  std::string names;
  for (int e = 0; e < chi.thermistors; ++e) {
    names += "chi" + std::to_string(e + 1) + ",";
    insert_column(data, data.col_count, "chi_flags" + std::to_string(e + 1), column_numeric, "");
    std::vector<double>& flags = data.columns[data.col_count - 1].values;
    std::vector<unsigned> bits(nbins, 0);
    std::vector<char> any(nbins, 0);
    for (int s = 0; s < n_sections; ++s) {
      const Tchi_estimate& x = chi.estimates[e * n_sections + s];
      if (bin[s] < 0 || x.flags == chi_no_estimate) continue;
      bits[bin[s]] |= x.flags;
      any[bin[s]] = 1;
    }
    for (int b = 0; b < nbins; ++b)
      flags[b] = any[b] ? static_cast<double>(bits[b]) : static_cast<double>(chi_no_estimate);
  }
  std::vector<std::vector<int>> members(nbins);
  for (int s = 0; s < n_sections; ++s) {
    if (bin[s] >= 0 && chi.combined[s] > 0.0) members[bin[s]].push_back(s);
  }
  add_bin_limit_columns(data, {"chi_lo", "chi_hi", "K\xB2/s", members, chi.combined,
                               chi.combined_sd, w.window_rows});
  w.rate_names += "," + names + "chi,chi_lo,chi_hi";
  log.push_back("chi, columns \"chi_flags<p>\" and the 95 % limits \"chi_lo\", \"chi_hi\" of "
                "\"chi\" added (overlapping windows counted as correlated by the share of their "
                "samples)");
}
