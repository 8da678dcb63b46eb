// Dissipation stage, step 7 with the corrected estimate: Welch spectra of a window around each
// section, the spectral estimate with its metrics and flags per probe, the combined rate, and
// the profile's quality columns.
#include <algorithm>
#include <cmath>

#include "dataset/text_rules.h"
#include "numerics/coherent_noise.h"
#include "numerics/coherent_welch.h"
#include "numerics/dissipation_fit.h"
#include "numerics/welch_spectrum.h"
#include "pipeline/eps_response.h"
#include "pipeline/eps_steps.h"
#include "pipeline/spike_step.h"

namespace {

bool power_of_two(int n) { return n > 0 && (n & (n - 1)) == 0; }

// Running sums of the usable values of a column and their count, so any window's mean costs
// two look-ups.
struct Tprefix_mean {
  std::vector<double> sum;
  std::vector<int> count;
  explicit Tprefix_mean(const std::vector<double>& v)
      : sum(v.size() + 1, 0.0), count(v.size() + 1, 0) {
    for (std::size_t i = 0; i < v.size(); ++i) {
      const bool ok = v[i] != missing_value && std::isfinite(v[i]);
      sum[i + 1] = sum[i] + (ok ? v[i] : 0.0);
      count[i + 1] = count[i] + (ok ? 1 : 0);
    }
  }
  // Mean over rows [first, end); missing_value without a usable value.
  double mean(int first, int end) const {
    const int c = count[end] - count[first];
    return c > 0 ? (sum[end] - sum[first]) / c : missing_value;
  }
};

// Where the segments of section s's window lie on the segment grid.
struct Twindow {
  int first_segment = 0;  // may be negative near the start: those segments do not exist
  int segments = 0;       // N_f of a window inside the data
  int stride = 0;         // grid steps between segments of one window (50 % overlap)
  int first_row = 0, end_row = 0;
};

Twindow window_of(int s, int rows, int fft_len, int diss_len, int step) {
  Twindow w;
  const int hop = fft_len / 2;
  w.stride = hop / step;
  w.segments = (diss_len - fft_len) / hop + 1;
  const int span = fft_len + (w.segments - 1) * hop;
  const int centre = s * section_step + section_len / 2;
  const int start = centre - span / 2;
  // Round down onto the grid (floor for negative starts too).
  w.first_segment = start >= 0 ? start / step : -((-start + step - 1) / step);
  const int grid_start = w.first_segment * step;
  w.first_row = std::clamp(grid_start, 0, rows);
  w.end_row = std::clamp(grid_start + span, 0, rows);
  return w;
}

}  // namespace

std::string check_estimate_params(const Testimate_params& p) {
  if (p.method != Teps_method::quick && p.method != Teps_method::corrected)
    return "eps_method must be 0 (quick estimate) or 1 (corrected estimate)";
  if (!power_of_two(p.fft_len) || p.fft_len < fft_len_min || p.fft_len > fft_len_max)
    return "fft_len must be a power of two from 64 to 8192";
  if (p.diss_len < 2 * p.fft_len) return "diss_len must be at least 2 * fft_len";
  if (p.goodman != 0 && p.goodman != 1) return "goodman must be 0 (no vibration removal) or 1";
  const int channels = static_cast<int>(split_comma_text(p.acc_names).size());
  if (p.method == Teps_method::corrected && p.goodman == 1 && channels > 0) {
    if (channels > coherent_max_channels)
      return "goodman 1 takes at most " + std::to_string(coherent_max_channels) +
             " acceleration sensors";
    const int segments = (p.diss_len - p.fft_len) / (p.fft_len / 2) + 1;
    if (!(segments > coherent_bias_per_channel * channels))
      return "goodman 1 with " + std::to_string(channels) +
             " acceleration sensors needs more segments per window than 1.02 times that (2 * "
             "diss_len / fft_len - 1 = " +
             std::to_string(segments) + "): raise diss_len or set goodman 0";
  }
  return "";
}

void take_despiked_marks(Topddata& data, const Teps_params& p, Teps_work& w) {
  const std::size_t probes = split_comma_text(p.shear_names).size();
  w.despiked.assign(probes, {});
  for (std::size_t e = 0; e < probes; ++e) {
    const int col = find_column(data, despiked_column_name(static_cast<int>(e) + 1));
    if (col < 0 || data.columns[col].kind != column_numeric) continue;
    w.despiked[e] = std::move(data.columns[col].values);
    delete_column(data, col);
  }
}

void corrected_eps(const Topddata& data, const Teps_params& p, Teps_work& w,
                   Teps_sections* sections, std::vector<std::string>& log) {
  const Testimate_params& ep = p.estimate;
  std::string bad = check_estimate_params(ep);
  if (bad.empty()) bad = check_response_params(ep, p.fs);
  if (!bad.empty()) {
    w.error = "wrong parameter, " + bad + "!";
    return;
  }
  Topddata& table = w.table;
  const int n_sections = table.row_count;
  const int rows = data.row_count;
  const int probes = w.shear_count;
  const int step = std::min(ep.fft_len / 2, section_step);
  const int bins = ep.fft_len / 2 + 1;
  // The pseudo-shear column keeps the quick estimate, as a vibration indicator.
  if (w.pseudo_present) quick_eps_column(data, p, w, w.sensors.size() - 1, log);

  const Tprefix_mean speed(data.columns[w.vel].values);
  const Tprefix_mean temperature(data.columns[w.temp].values);
  std::vector<double> window_speed(n_sections), window_temp(n_sections), window_nu(n_sections);
  std::vector<Twindow> windows(n_sections);
  for (int s = 0; s < n_sections; ++s) {
    windows[s] = window_of(s, rows, ep.fft_len, ep.diss_len, step);
    const double v = speed.mean(windows[s].first_row, windows[s].end_row);
    window_speed[s] = v == missing_value ? missing_value : std::fabs(v);
    window_temp[s] = temperature.mean(windows[s].first_row, windows[s].end_row);
    window_nu[s] = window_temp[s] == missing_value ? missing_value : viscosity(window_temp[s]);
  }

  // Acceleration columns whose coherent part leaves the shear spectra.
  std::vector<int> acc_columns;
  if (ep.goodman == 1) {
    for (const std::string& name : split_comma_text(ep.acc_names)) {
      const int col = find_column(data, name);
      if (col < 0) {
        w.error = "wrong parameter, acceleration data column \"" + name + "\" not found!";
      } else if (data.columns[col].kind == column_text) {
        w.error =
            "wrong parameter, acceleration data column \"" + name + "\" contains string values!";
      }
      if (!w.error.empty()) return;
      acc_columns.push_back(col);
    }
  }
  const int m = static_cast<int>(acc_columns.size());

  // The probes' segments, then the accelerations'. Windows move forward through the series: a
  // ring one window wide per channel holds their segments, each transformed once.
  const int ring = (windows[0].segments - 1) * windows[0].stride + 1;
  std::vector<Tsegment_transforms> channels(static_cast<std::size_t>(probes + m));
  for (int c = 0; c < probes + m; ++c) {
    const int col = c < probes ? w.sensors[c] : acc_columns[c - probes];
    begin_segments(data.columns[col].values.data(), rows, ep.fft_len, step, ring, channels[c]);
  }
  std::vector<const Tsegment_transforms*> acc(static_cast<std::size_t>(m));
  for (int i = 0; i < m; ++i) acc[i] = &channels[probes + i];
  Treference_spectra reference;
  std::vector<double> coherent(m > 0 ? static_cast<std::size_t>(probes) * n_sections : 0,
                               missing_value);
  std::vector<int> uncleaned(probes, 0);
  // Fraction of a window's samples the shear stage's spike check replaced, per probe.
  std::vector<Tprefix_mean> despiked;
  for (int e = 0; e < probes; ++e) despiked.emplace_back(w.despiked[e]);

  w.estimates.assign(static_cast<std::size_t>(probes) * n_sections, Tdiss_estimate{});
  std::vector<double> S(bins), k(bins), phi(bins), phi_raw(bins), response(bins);
  const Tresponse_correction instrument(ep, p.fs);
  log.push_back(response_log_line(ep, p.fs));
  for (int s = 0; s < n_sections; ++s) {
    if (w.only_section >= 0 && s != w.only_section) continue;
    const double U = window_speed[s];
    if (U == missing_value || !(U > 0.0) || window_nu[s] == missing_value) continue;
    const Twindow& win = windows[s];
    for (Tsegment_transforms& t : channels)
      hold_segments(t, win.first_segment, win.segments, win.stride);
    if (m > 0)
      reference_spectra(acc.data(), m, win.first_segment, win.segments, win.stride, p.fs,
                        reference);
    for (int j = 0; j < bins; ++j) k[j] = j * p.fs / ep.fft_len / U;
    instrument.factors(U, k.data(), bins, response.data());
    if (w.spectra)
      keep_window(acc.data(), m, win.first_segment, win.segments, win.stride, p.fs, U, window_nu[s],
                  *w.spectra);
    for (int e = 0; e < probes; ++e) {
      const int used = welch_auto_spectrum(channels[e], win.first_segment, win.segments, win.stride,
                                           p.fs, S.data());
      if (used == 0) continue;
      for (int j = 0; j < bins; ++j) phi_raw[j] = S[j] * U * response[j];
      const int removed =
          m > 0 ? clean_welch_spectrum(channels[e], acc.data(), used, win.first_segment,
                                       win.segments, win.stride, p.fs, reference, S.data())
                : 0;
      if (m > 0 && removed == 0) ++uncleaned[e];
      for (int j = 0; j < bins; ++j) phi[j] = S[j] * U * response[j];
      if (w.spectra)
        keep_probe_spectrum(k.data(), phi.data(), m > 0 ? phi_raw.data() : nullptr, bins,
                            w.spectra->probes[e]);
      Tshear_spectrum spectrum;
      spectrum.k = k.data();
      spectrum.phi = phi.data();
      spectrum.n = bins;
      spectrum.nu = window_nu[s];
      spectrum.k_aa = estimate_range_limit(ep, p.fs, U);
      spectrum.n_f = used;
      spectrum.n_removed = removed;
      const std::size_t at = static_cast<std::size_t>(e) * n_sections + s;
      w.estimates[at] = estimate_dissipation(spectrum);
      Tdiss_estimate& x = w.estimates[at];
      if (x.flags != flag_no_estimate && !w.despiked[e].empty()) {
        const double replaced = despiked[e].mean(win.first_row, win.end_row);
        if (replaced != missing_value && replaced > spike_fraction_limit) x.flags |= flag_spikes;
      }
      if (removed > 0 && x.flags != flag_no_estimate) {
        const double before = shear_integral(k.data(), phi_raw.data(), bins, x.k_max);
        if (before > 0.0)
          coherent[at] = 1.0 - shear_integral(k.data(), phi.data(), bins, x.k_max) / before;
      }
    }
  }
  if (m > 0) {
    log.push_back(
        "corrected_eps, vibration removed from the shear spectra: the part coherent with \"" +
        join_comma_text(split_comma_text(ep.acc_names)) +
        "\" (Goodman et al. 2006), divided by 1 - 1.02 m / N_f");
    for (int e = 0; e < probes; ++e) {
      if (uncleaned[e] == 0) continue;
      log.push_back("corrected_eps, probe " + std::to_string(e + 1) + ": " +
                    std::to_string(uncleaned[e]) +
                    " windows not cleaned (too few segments usable in the probe and every "
                    "acceleration column)");
    }
  }
  w.combined.assign(n_sections, 0.0);
  std::vector<Tdiss_estimate> window_estimates(probes);
  for (int s = 0; s < n_sections; ++s) {
    for (int e = 0; e < probes; ++e) window_estimates[e] = w.estimates[e * n_sections + s];
    if (window_nu[s] != missing_value && window_speed[s] != missing_value) {
      const double length =
          static_cast<double>(windows[s].end_row - windows[s].first_row) / p.fs * window_speed[s];
      flag_inconsistent_probes(window_estimates.data(), probes, window_nu[s], length);
    }
    for (int e = 0; e < probes; ++e) w.estimates[e * n_sections + s] = window_estimates[e];
    w.combined[s] = combined_rate(window_estimates.data(), probes);
  }

  // The probes' columns of the section table take their rates.
  std::string probe_rates;
  for (int e = 0; e < probes; ++e) {
    const int col = w.sensors[e];
    const std::string name = "epsilon" + std::to_string(e + 1);
    table.names[col] = name;
    table.units[col] = "W/kg";
    probe_rates += (probe_rates.empty() ? "" : ",") + name;
    for (int s = 0; s < n_sections; ++s) {
      const Tdiss_estimate& x = w.estimates[e * n_sections + s];
      table.columns[col].values[s] = x.flags == flag_no_estimate ? missing_value : x.eps;
    }
    log.push_back("corrected_eps, dissipation rate column \"" + name +
                  "\" calculated by the corrected estimate, fft_len = " +
                  std::to_string(ep.fft_len) + ", diss_len = " + std::to_string(ep.diss_len));
  }
  // Rate names in the quick estimate's order: probes, then "peps", then "epsilon".
  w.rate_names = probe_rates + (w.pseudo_present ? ",peps" : "") + ",epsilon";
  insert_column(table, table.col_count, "epsilon", column_numeric, "W/kg");
  std::vector<double>& combined = table.columns[table.col_count - 1].values;
  for (int s = 0; s < n_sections; ++s)
    combined[s] = w.combined[s] > 0.0 ? w.combined[s] : missing_value;
  log.push_back(
      "corrected_eps, dissipation rate column \"epsilon\" calculated, geometric mean of the "
      "probes with flag 0");

  if (!sections) return;
  Topddata& out = sections->table;
  init_opddata(out);
  copy_header(table, out);
  auto add = [&](const std::string& name, const char* unit) {
    insert_column(out, out.col_count, name, column_numeric, unit);
  };
  add("press", "dbar");
  add("Time", "s");
  add("vel", "m/s");
  add("nu", "m\xB2/s");
  add("temp",
      "\xB0"
      "C");
  // Columns per probe: coh<p> only when acceleration columns were removed.
  const int per_probe = m > 0 ? 8 : 7;
  for (int e = 1; e <= probes; ++e) {
    const std::string p_text = std::to_string(e);
    add("eps" + p_text, "W/kg");
    add("kmax" + p_text, "cpm");
    add("vf" + p_text, "");
    add("mad" + p_text, "");
    add("fm" + p_text, "");
    add("method" + p_text, "");
    add("flags" + p_text, "");
    if (m > 0) add("coh" + p_text, "");
  }
  add("epsilon", "W/kg");
  append_lines(out, n_sections);
  auto section_mean = [&](const std::string& name, int s) {
    const int col = find_column(table, name);
    return col >= 0 && table.columns[col].kind == column_numeric ? table.columns[col].values[s]
                                                                 : missing_value;
  };
  for (int s = 0; s < n_sections; ++s) {
    out.columns[0].values[s] = section_mean(p.press_name, s);
    out.columns[1].values[s] = section_mean("Time", s);
    out.columns[2].values[s] = window_speed[s];
    out.columns[3].values[s] = window_nu[s];
    out.columns[4].values[s] = window_temp[s];
    for (int e = 0; e < probes; ++e) {
      const Tdiss_estimate& x = w.estimates[e * n_sections + s];
      const bool none = x.flags == flag_no_estimate;
      double* row[8];
      for (int c = 0; c < per_probe; ++c) row[c] = &out.columns[5 + per_probe * e + c].values[s];
      *row[0] = none ? missing_value : x.eps;
      *row[1] = none ? missing_value : x.k_max;
      *row[2] = none ? missing_value : x.var_resolved;
      *row[3] = none ? missing_value : x.mad;
      *row[4] = none ? missing_value : x.fm;
      *row[5] = none ? missing_value : static_cast<double>(x.method);
      *row[6] = x.flags;
      if (m > 0) *row[7] = coherent[static_cast<std::size_t>(e) * n_sections + s];
    }
    out.columns[out.col_count - 1].values[s] = combined[s];
  }
}

void add_quality_columns(const Topddata& table, const std::string& coord_name, double interval,
                         const Teps_work& w, Topddata& data, std::vector<std::string>& log) {
  const int coord = find_column(table, coord_name);
  const int n_sections = table.row_count;
  const int nbins = w.bins.nbins;
  std::vector<int> bin(n_sections);
  for (int s = 0; s < n_sections; ++s) {
    bin[s] = section_bin(table.columns[coord].values[s], w.bins, interval);
  }
  for (int e = 0; e < w.shear_count; ++e) {
    const std::string p_text = std::to_string(e + 1);
    insert_column(data, data.col_count, "fm" + p_text, column_numeric, "");
    insert_column(data, data.col_count, "flags" + p_text, column_numeric, "");
    std::vector<double>& fm = data.columns[data.col_count - 2].values;
    std::vector<double>& flags = data.columns[data.col_count - 1].values;
    std::vector<double> sum(nbins, 0.0);
    std::vector<int> count(nbins, 0);
    std::vector<unsigned> bits(nbins, 0);
    std::vector<char> any(nbins, 0);
    for (int s = 0; s < n_sections; ++s) {
      if (bin[s] < 0) continue;
      const Tdiss_estimate& x = w.estimates[e * n_sections + s];
      bits[bin[s]] |= x.flags;
      any[bin[s]] = 1;
      if (x.flags != flag_no_estimate) {
        sum[bin[s]] += x.fm;
        ++count[bin[s]];
      }
    }
    for (int b = 0; b < nbins; ++b) {
      fm[b] = count[b] > 0 ? sum[b] / count[b] : missing_value;
      flags[b] = any[b] ? static_cast<double>(bits[b]) : missing_value;
    }
  }
  insert_column(data, data.col_count, "n_good", column_numeric, "");
  std::vector<double>& n_good = data.columns[data.col_count - 1].values;
  std::fill(n_good.begin(), n_good.end(), 0.0);
  for (int s = 0; s < n_sections; ++s) {
    if (bin[s] >= 0 && w.combined[s] > 0.0) n_good[bin[s]] += 1.0;
  }
  log.push_back("corrected_eps, quality columns \"fm<p>\", \"flags<p>\" and \"n_good\" added");
}
