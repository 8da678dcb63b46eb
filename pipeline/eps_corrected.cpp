// Dissipation stage, step 7 with the corrected estimate: Welch spectra of a window around each
// section, the spectral estimate with its metrics and flags per probe, the combined rate, and
// the profile's quality columns.
#include <algorithm>
#include <cmath>

#include "dataset/text_rules.h"
#include "numerics/coherent_noise.h"
#include "numerics/coherent_welch.h"
#include "numerics/dissipation_fit.h"
#include "numerics/estimate_uncertainty.h"
#include "numerics/seawater.h"
#include "numerics/seawater_viscosity.h"
#include "numerics/shear_despike.h"
#include "numerics/shear_noise.h"
#include "numerics/welch_spectrum.h"
#include "pipeline/eps_response.h"
#include "pipeline/eps_steps.h"
#include "pipeline/prefix_mean.h"
#include "pipeline/spike_step.h"

namespace {

// A power of two has a single set bit, which n & (n - 1) clears: 64 & 63 = 0, while 96 & 95 = 64.
bool power_of_two(int n) { return n > 0 && (n & (n - 1)) == 0; }

// Band of the noise estimate as shares of the declared anti-aliasing frequency: above the
// turbulence of the quietest water, below the filter's roll-off (0.9 f_aa, Lueck et al. 2024).
constexpr double noise_band_low = 0.5;
constexpr double noise_band_high = 0.9;

// Where the segments of section s's window lie on the segment grid.
struct Twindow {
  int first_segment = 0;  // may be negative near the start: those segments do not exist
  int segments = 0;       // N_f of a window inside the data
  int stride = 0;         // grid steps between segments of one window (50 % overlap)
  // Half-open row range of the window, clamped to 0..rows, so windows at the ends of the data
  // cover fewer rows than their span.
  int first_row = 0, end_row = 0;
};

// Centres a window of segments on section s's centre and snaps its start down onto the segment
// grid. segments and stride depend only on the lengths, so every window shares them. With fft_len
// 256, diss_len 1024 and step 128: hop 128, stride 1, 7 segments spanning 1024 rows; a start of
// -100 gives first_segment -1, grid start -128 and first_row 0.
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

// One window's spectra for the archive, handed to the sink once every probe has its own.
struct Twindow_archive {
  // Reused for every window: keep_window_spectra resets it to missing before each one and
  // keep_shear_spectra fills in one probe at a time.
  std::vector<double> sh_spec, sh_spec_clean, acc_spec;  // [bin * channels + channel]
};

// The per-section records at their size, every value missing until a window fills it.
void keep_start(Teps_sections& keep, int n_sections, int probes, int bins, int m, int segments,
                double f_aa, Twindow_archive& archive) {
  keep.sections = n_sections;
  keep.probes = probes;
  keep.bins = bins;
  keep.acc_channels = m;
  keep.nominal_segments = segments;
  keep.f_aa = f_aa;
  keep.k_low.assign(n_sections, missing_value);
  // Section records are indexed [probe * sections + section], like the estimates; k_low stays
  // missing for sections that never get a window.
  keep.segments_used.assign(static_cast<std::size_t>(probes) * n_sections, 0);
  keep.channels_removed.assign(static_cast<std::size_t>(probes) * n_sections, 0);
  keep.despike_fraction.assign(static_cast<std::size_t>(probes) * n_sections, missing_value);
  // The archive holds one window at a time, shear values bins by probes and acceleration values
  // bins by channels, interleaved per bin.
  archive.sh_spec.resize(static_cast<std::size_t>(bins) * probes);
  archive.sh_spec_clean.resize(archive.sh_spec.size());
  archive.acc_spec.resize(static_cast<std::size_t>(bins) * m);
  // The sink learns the sizes before any window is handed to it.
  if (keep.spectra_sink) keep.spectra_sink->start(n_sections, probes, bins, m);
}

// A window's acceleration spectra (per cpm) of its segments, transformed once for the vibration
// removal; the probes' spectra start missing.
void keep_window_spectra(const Tsegment_transforms* const* acc, int first, int count, int stride,
                         double fs, double U, int s, const double* k, Teps_sections& keep,
                         Twindow_archive& archive) {
  const int bins = keep.bins, m = keep.acc_channels;
  // k[1] is the lowest nonzero wavenumber, bin 0 being the mean.
  keep.k_low[s] = bins > 1 ? k[1] : missing_value;
  std::fill(archive.sh_spec.begin(), archive.sh_spec.end(), missing_value);
  std::fill(archive.sh_spec_clean.begin(), archive.sh_spec_clean.end(), missing_value);
  std::fill(archive.acc_spec.begin(), archive.acc_spec.end(), missing_value);
  std::vector<double> one(static_cast<std::size_t>(bins));
  for (int i = 0; i < m; ++i) {
    // A channel whose Welch average used no segment keeps missing values. Multiplying by the speed
    // U turns a per-hertz level into a per-cpm one, since k = f / U.
    if (welch_auto_spectrum(*acc[i], first, count, stride, fs, one.data()) == 0) continue;
    for (int j = 0; j < bins; ++j)
      archive.acc_spec[static_cast<std::size_t>(j) * m + i] = one[j] * U;
  }
}

// One probe's spectra of window s as the estimate takes them.
void keep_shear_spectra(int s, int e, const double* raw, const double* clean, int used,
                        int removed, Teps_sections& keep, Twindow_archive& archive) {
  const int bins = keep.bins, probes = keep.probes;
  for (int j = 0; j < bins; ++j) {
    // Bin j of probe e sits at j * probes + e in the window's archive.
    const std::size_t at = static_cast<std::size_t>(j) * probes + e;
    archive.sh_spec[at] = raw[j];
    archive.sh_spec_clean[at] = clean[j];
  }
  // Probe e, section s at e * sections + s, the order keep_start sized these records for.
  const std::size_t at = static_cast<std::size_t>(e) * keep.sections + s;
  keep.segments_used[at] = used;
  keep.channels_removed[at] = removed;
}

}  // namespace

// Segments of a window at 50 % overlap, the count window_of also derives: fft_len 256 and diss_len
// 1024 give (1024 - 256) / 128 + 1 = 7.
int window_segments(const Testimate_params& p) {
  return (p.diss_len - p.fft_len) / (p.fft_len / 2) + 1;
}

// Returns an empty string unless the corrected estimate removes vibration with at least one
// acceleration name. It then warns only when fewer than min_segments_beyond_channels segments
// remain beyond the channels; for example, 7 segments with 3 channels leave 4. The fft_len < 2
// test keeps window_segments from dividing by fft_len / 2 = 0.
std::string cleaning_warning(const Testimate_params& p) {
  const int m = static_cast<int>(split_comma_text(p.acc_names).size());
  if (p.method != Teps_method::corrected || p.goodman != 1 || m == 0 || p.fft_len < 2) return "";
  const int segments = window_segments(p);
  if (segments - m >= min_segments_beyond_channels) return "";
  return "warning: goodman 1 with " + std::to_string(m) + " acceleration sensors leaves N_f - m = " +
         std::to_string(segments - m) + " of the " + std::to_string(segments) +
         " segments per window (fewer than " + std::to_string(min_segments_beyond_channels) +
         "): the figure of merit can hardly flag anything; raise diss_len or lower fft_len";
}

// Returns the first rule the parameters break as a message, or an empty string when all hold. The
// checks run in order, so later ones see an fft_len that is already a power of two within its
// range.
std::string check_estimate_params(const Testimate_params& p) {
  if (p.method != Teps_method::quick && p.method != Teps_method::corrected)
    return "eps_method must be 0 (quick estimate) or 1 (corrected estimate)";
  if (!power_of_two(p.fft_len) || p.fft_len < fft_len_min || p.fft_len > fft_len_max)
    return "fft_len must be a power of two from 64 to 8192";
  // With diss_len at least twice fft_len, a window has at least 3 segments: (2F - F) / (F / 2) + 1
  // = 3.
  if (p.diss_len < 2 * p.fft_len) return "diss_len must be at least 2 * fft_len";
  if (p.goodman != 0 && p.goodman != 1) return "goodman must be 0 (no vibration removal) or 1";
  if (p.isr_unbiased != 0 && p.isr_unbiased != 1)
    return "isr_unbiased must be 0 (the inertial-subrange fit takes the log of the spectrum as it "
           "is) or 1 (its mean log bias removed)";
  const int channels = static_cast<int>(split_comma_text(p.acc_names).size());
  if (p.method == Teps_method::corrected && p.goodman == 1 && channels > 0) {
    if (channels > coherent_max_channels)
      return "goodman 1 takes at most " + std::to_string(coherent_max_channels) +
             " acceleration sensors";
    const int segments = window_segments(p);
    // Vibration removal needs strictly more segments per window than coherent_bias_per_channel
    // times the channel count. These limits are checked only for the corrected estimate with
    // goodman 1 and at least one acceleration name.
    if (!(segments > coherent_bias_per_channel * channels))
      return "goodman 1 with " + std::to_string(channels) +
             " acceleration sensors needs more segments per window than 1.02 times that (2 * "
             "diss_len / fft_len - 1 = " +
             std::to_string(segments) + "): raise diss_len or set goodman 0";
  }
  return "";
}

// Moves each probe's despike marks, found by its one-based column name, out of data into
// w.despiked and deletes that column. A probe without a numeric marks column keeps an empty
// vector, which corrected_eps reads as having no marks.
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

// Computes the corrected estimate per probe and window. It checks the parameters, derives each
// window's speed, temperature, salinity and viscosity, and takes or measures each probe's noise.
// Then, per window, it forms Welch spectra, removes the part coherent with the accelerations, fits
// and flags the dissipation. Finally it combines the probes and fills the section table and, when
// sections is given, the per-section output.
void corrected_eps(const Topddata& data, const Teps_params& p, Teps_work& w,
                   Teps_sections* sections, std::vector<std::string>& log) {
  const Testimate_params& ep = p.estimate;
  std::string bad = check_estimate_params(ep);
  if (bad.empty()) bad = check_response_params(ep, p.fs, w.shear_count);
  // Parameter errors are reported before anything is computed, so on this path w gets no
  // estimates.
  if (!bad.empty()) {
    w.error = "wrong parameter, " + bad + "!";
    return;
  }
  Topddata& table = w.table;
  // Each row of the section table is one section and gets one window.
  const int n_sections = table.row_count;
  const int rows = data.row_count;
  const int probes = w.shear_count;
  // Segment starts lie on a grid of step rows, never coarser than the half-segment hop; a window's
  // segments are hop / step grid steps apart.
  const int step = std::min(ep.fft_len / 2, section_step);
  // One-sided spectrum bins from 0 to the Nyquist frequency.
  const int bins = ep.fft_len / 2 + 1;
  // The pseudo-shear column keeps the quick estimate, as a vibration indicator.
  if (w.pseudo_present) quick_eps_column(data, p, w, w.sensors.size() - 1, log);

  // Prefix means give each window's mean of a column from its row range without summing the rows
  // again.
  const Tprefix_mean speed(data.columns[w.vel].values);
  const Tprefix_mean temperature(data.columns[w.temp].values);
  // The viscosity takes the window's salinity from its mean conductivity, temperature and
  // pressure; without a conductivity sensor the nominal salinity of sea water.
  const int press_col = find_column(data, p.press_name);
  const int cond_col = p.cond_name.empty() ? -1 : find_column(data, p.cond_name);
  const bool with_salinity = cond_col >= 0 && press_col >= 0 &&
                             data.columns[cond_col].kind == column_numeric &&
                             data.columns[press_col].kind == column_numeric;
  // Without salinity, the two prefix means are built over an empty series and are never read.
  const std::vector<double> none;
  const Tprefix_mean conductivity(with_salinity ? data.columns[cond_col].values : none);
  const Tprefix_mean pressure(with_salinity ? data.columns[press_col].values : none);
  std::vector<double> window_speed(n_sections), window_temp(n_sections), window_nu(n_sections);
  std::vector<Twindow> windows(n_sections);
  w.window_salinity.assign(n_sections, missing_value);
  w.window_press.assign(n_sections, missing_value);
  for (int s = 0; s < n_sections; ++s) {
    Twindow& win = windows[s];
    win = window_of(s, rows, ep.fft_len, ep.diss_len, step);
    const double v = speed.mean(win.first_row, win.end_row);
    // Only the magnitude of the speed enters the spectra, so profiles in either direction get the
    // same wavenumbers.
    window_speed[s] = v == missing_value ? missing_value : std::fabs(v);
    const double T = temperature.mean(win.first_row, win.end_row);
    window_temp[s] = T;
    // With a conductivity sensor, the salinity stays missing until the window's conductivity,
    // temperature and pressure are all valid; without one, the nominal salinity is used.
    double S = with_salinity ? missing_value : nominal_salinity;
    if (with_salinity && T != missing_value) {
      const double C = conductivity.mean(win.first_row, win.end_row);
      const double P = pressure.mean(win.first_row, win.end_row);
      if (C != missing_value && P != missing_value) S = salinity(C, T, P);
    }
    // A missing temperature or salinity, or a non-finite salinity, leaves the viscosity missing,
    // and the loop below then skips the window.
    window_nu[s] = T == missing_value || S == missing_value || !std::isfinite(S)
                       ? missing_value
                       : seawater_kinematic_viscosity(S, T);
    w.window_salinity[s] = std::isfinite(S) ? S : missing_value;
    w.window_press[s] = with_salinity ? pressure.mean(win.first_row, win.end_row) : missing_value;
  }
  log.push_back(with_salinity ? "corrected_eps, kinematic viscosity of sea water from temperature "
                                "and salinity (Sharqawy et al. 2010)"
                              : "corrected_eps, kinematic viscosity of sea water from temperature "
                                "and a salinity of 35 (no conductivity sensor; Sharqawy et al. "
                                "2010)");

  // Acceleration columns whose coherent part leaves the shear spectra.
  std::vector<int> acc_columns;
  // Each acceleration name must be a numeric column. The first that is missing or holds text sets
  // w.error and returns before any segment is transformed.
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
  if (m > 0 && !cleaning_warning(ep).empty())
    log.push_back("corrected_eps, " + cleaning_warning(ep));

  // The probes' segments, then the accelerations'. Windows move forward through the series: a
  // ring one window wide per channel holds their segments, each transformed once.
  const int ring = (windows[0].segments - 1) * windows[0].stride + 1;
  // The ring spans the grid positions of one window's segments, (segments - 1) * stride + 1; for
  // example, 7 segments at stride 1 give 7. Window 0 stands for all windows since they share
  // segments and stride, so n_sections must be at least 1. Probes take channels 0 to probes - 1
  // and the accelerations take the rest.
  std::vector<Tsegment_transforms> channels(static_cast<std::size_t>(probes + m));
  for (int c = 0; c < probes + m; ++c) {
    const int col = c < probes ? w.sensors[c] : acc_columns[c - probes];
    begin_segments(data.columns[col].values.data(), rows, ep.fft_len, step, ring, channels[c]);
  }
  std::vector<const Tsegment_transforms*> acc(static_cast<std::size_t>(m));
  // Pointers into channels, which is not resized afterwards, so they remain valid.
  for (int i = 0; i < m; ++i) acc[i] = &channels[probes + i];
  Treference_spectra reference;
  // Share of the spectrum removed as coherent vibration, per probe and section. It is allocated
  // only when accelerations are used and stays missing where nothing was removed.
  std::vector<double> coherent(m > 0 ? static_cast<std::size_t>(probes) * n_sections : 0,
                               missing_value);
  std::vector<int> uncleaned(probes, 0);
  // Fraction of a window's samples the shear stage's spike check replaced, per probe.
  std::vector<Tprefix_mean> despiked, spikes_left;
  for (int e = 0; e < probes; ++e) {
    // Requires an entry in w.despiked per probe, as take_despiked_marks leaves it. Each probe gets
    // two prefix means over its marks, read per window below for flag_spikes and
    // flag_despike_passes.
    despiked.emplace_back(w.despiked[e], despike_replaced);
    spikes_left.emplace_back(w.despiked[e], despike_left);
  }

  // Each probe's noise: white at a stated rms, or the level of the profile's quietest segments
  // over half to 0.9 of the declared anti-aliasing frequency, the differencing gain divided out.
  const Tresponse_correction instrument(ep, p.fs);
  // A stated shear_noise above 0 is taken as white noise. Otherwise the level is measured from the
  // data, with each bin's differencing gain passed in as the factor.
  std::vector<double> noise_level(static_cast<std::size_t>(probes), 0.0);  // [s^-2 per Hz]
  {
    std::vector<double> difference(static_cast<std::size_t>(bins));
    for (int j = 0; j < bins; ++j) difference[j] = instrument.difference_factor(j);
    Tnoise_query q;
    q.fft_len = ep.fft_len;
    q.fs = p.fs;
    q.f_low = noise_band_low * declared_f_aa(ep, p.fs);
    q.f_high = noise_band_high * declared_f_aa(ep, p.fs);
    q.factor = difference.data();
    for (int e = 0; e < probes; ++e) {
      const double stated = probe_value(ep.shear_noise, e);
      const std::string probe_text = "corrected_eps, probe " + std::to_string(e + 1) + ": ";
      if (stated > 0.0) {
        noise_level[e] = white_noise_level(stated, p.fs);
        log.push_back(probe_text + "shear noise " + format_general(stated) +
                      " 1/s rms as stated (shear_noise)");
        continue;
      }
      // The band runs from noise_band_low to noise_band_high times the declared anti-aliasing
      // frequency, and the log reports the measured level as an rms.
      const Tnoise_estimate n = quietest_noise_level(data.columns[w.sensors[e]].values.data(), rows, q);
      noise_level[e] = n.level;
      log.push_back(probe_text + "shear noise " + format_general(white_noise_rms(n.level, p.fs)) +
                    " 1/s rms, the mean level from " + format_general(q.f_low) + " to " +
                    format_general(q.f_high) + " Hz of the quietest " + std::to_string(n.quiet) +
                    " of " + std::to_string(n.segments) + " segments");
    }
  }
  // Per probe, counts of which limit ended each estimate's wavenumber range, reported after the
  // loop.
  std::vector<int> noise_decided(probes, 0), roll_off_decided(probes, 0);

  // Sections the loop skips keep a default-constructed estimate.
  w.estimates.assign(static_cast<std::size_t>(probes) * n_sections, Tdiss_estimate{});
  // Spectra are archived only when a sections record is given and asks for them.
  Teps_sections* keep = sections != nullptr && sections->keep_spectra ? sections : nullptr;
  Twindow_archive archive;
  if (keep)
    keep_start(*keep, n_sections, probes, bins, m, windows[0].segments, declared_f_aa(ep, p.fs),
               archive);
  // Work arrays for one window, reused for every probe and window.
  std::vector<double> S(bins), k(bins), phi(bins), phi_raw(bins), response(bins), noise(bins);
  log.push_back(response_log_line(ep, p.fs));
  log.push_back(ep.isr_unbiased == 1
                    ? "corrected_eps, inertial-subrange fit to the expected log of the spectrum: "
                      "the mean log of a chi-square value of the Welch average's degrees of "
                      "freedom removed (isr_unbiased = 1)"
                    : "corrected_eps, inertial-subrange fit to the log of the spectrum as it is "
                      "(isr_unbiased = 0)");
  for (int s = 0; s < n_sections; ++s) {
    // A non-negative only_section restricts the estimate to that one section.
    if (w.only_section >= 0 && s != w.only_section) continue;
    const double U = window_speed[s];
    // Windows without a positive speed or a viscosity get no estimate; !(U > 0.0) also rejects a
    // NaN speed.
    if (U == missing_value || !(U > 0.0) || window_nu[s] == missing_value) continue;
    const Twindow& win = windows[s];
    // Each channel's ring moves to this window's segments before any spectrum of the window is
    // taken from it. Windows are visited in increasing order.
    for (Tsegment_transforms& t : channels)
      hold_segments(t, win.first_segment, win.segments, win.stride);
    if (m > 0)
      reference_spectra(acc.data(), m, win.first_segment, win.segments, win.stride, p.fs,
                        reference);
    // Bin frequency over speed gives cycles per metre: fs 512 Hz, fft_len 256 and U 0.5 m/s give
    // k[1] = 2 Hz / 0.5 = 4 cpm.
    for (int j = 0; j < bins; ++j) k[j] = j * p.fs / ep.fft_len / U;
    if (keep)
      keep_window_spectra(acc.data(), win.first_segment, win.segments, win.stride, p.fs, U, s,
                          k.data(), *keep, archive);
    if (w.spectra)
      keep_window(acc.data(), m, win.first_segment, win.segments, win.stride, p.fs, U, window_nu[s],
                  *w.spectra);
    for (int e = 0; e < probes; ++e) {
      // used is the number of segments the Welch average took; with none, the probe has no
      // estimate in this window.
      const int used = welch_auto_spectrum(channels[e], win.first_segment, win.segments, win.stride,
                                           p.fs, S.data());
      if (used == 0) continue;
      instrument.factors(U, k.data(), bins, e, response.data());
      instrument.probe_factors(U, k.data(), bins, e, noise.data());
      // The probe's noise shape times its white level, scaled by U to a per-cpm level like the
      // spectrum.
      for (int j = 0; j < bins; ++j) noise[j] *= noise_level[e] * U;
      // The spectrum before vibration removal, kept for the archive and for the coherent share
      // below.
      for (int j = 0; j < bins; ++j) phi_raw[j] = S[j] * U * response[j];
      // Cleaning rewrites S. Its result counts as removed in the degrees of freedom below, and 0
      // flags the window as not cleaned.
      const int removed =
          m > 0 ? clean_welch_spectrum(channels[e], acc.data(), used, win.first_segment,
                                       win.segments, win.stride, p.fs, reference, S.data())
                : 0;
      if (m > 0 && removed == 0) ++uncleaned[e];
      for (int j = 0; j < bins; ++j) phi[j] = S[j] * U * response[j];
      if (w.spectra)
        keep_probe_spectrum(k.data(), phi.data(), m > 0 ? phi_raw.data() : nullptr, bins,
                            w.spectra->probes[e]);
      if (keep)
        keep_shear_spectra(s, e, phi_raw.data(), phi.data(), used, removed, *keep, archive);
      Tshear_spectrum spectrum;
      spectrum.k = k.data();
      spectrum.phi = phi.data();
      spectrum.n = bins;
      spectrum.nu = window_nu[s];
      spectrum.k_aa = estimate_range_limit(ep, p.fs, U);
      spectrum.n_f = used;
      spectrum.n_removed = removed;
      spectrum.remove_log_bias = ep.isr_unbiased == 1;
      spectrum.noise = noise.data();
      // An instrument not fully described: without a declared anti-aliasing frequency the
      // band's end is also read from the spectrum.
      spectrum.observed_limit = !(ep.f_aa > 0.0);
      const std::size_t at = static_cast<std::size_t>(e) * n_sections + s;
      // estimate_dissipation fits the spectrum. An estimate marked flag_no_estimate gets no
      // uncertainty, spike flags or coherent share.
      w.estimates[at] = estimate_dissipation(spectrum);
      Tdiss_estimate& x = w.estimates[at];
      if (x.flags == flag_no_estimate) continue;
      noise_decided[e] += x.limit == Tband_limit::noise_floor;
      roll_off_decided[e] += x.limit == Tband_limit::roll_off;
      // Length of the window in metres: 1024 rows at 512 Hz and 0.5 m/s give 1 m. The degrees of
      // freedom exclude the removed count.
      const double length = static_cast<double>(win.end_row - win.first_row) / p.fs * U;
      x.ln_sd = estimate_ln_sd(x, window_nu[s], length, used - removed);
      if (!w.despiked[e].empty()) {
        // Mean of the replaced marks over the window's rows, flagged as spikes above
        // spike_fraction_limit. Any spikes left after the passes set flag_despike_passes.
        const double replaced = despiked[e].mean(win.first_row, win.end_row);
        if (keep) keep->despike_fraction[at] = replaced;
        if (replaced != missing_value && replaced > spike_fraction_limit) x.flags |= flag_spikes;
        const double left = spikes_left[e].mean(win.first_row, win.end_row);
        if (left != missing_value && left > 0.0) x.flags |= flag_despike_passes;
      }
      if (m > 0 && removed == 0) x.flags |= flag_not_cleaned;
      if (removed > 0) {
        // Share of the shear variance up to k_max that cleaning removed: 2e-3 before and 1.5e-3
        // after give 0.25. Without positive variance before, the share stays missing.
        const double before = shear_integral(k.data(), phi_raw.data(), bins, x.k_max);
        if (before > 0.0)
          coherent[at] = 1.0 - shear_integral(k.data(), phi.data(), bins, x.k_max) / before;
      }
    }
    // The window's archive goes to the sink once every probe is in it.
    if (keep && keep->spectra_sink)
      keep->spectra_sink->window(s, k.data(), archive.sh_spec.data(), archive.sh_spec_clean.data(),
                                 archive.acc_spec.data());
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
                    "acceleration column), flagged 64");
    }
  }
  for (int e = 0; e < probes; ++e) {
    log.push_back("corrected_eps, probe " + std::to_string(e + 1) +
                  ": upper limit K_max where the observed spectrum came down to twice the noise "
                  "in " +
                  std::to_string(noise_decided[e]) +
                  " windows, where it fell a factor 2 below the universal spectrum in " +
                  std::to_string(roll_off_decided[e]) +
                  " windows (Lueck 2022b; Lueck et al. 2024); estimates below twice the noise's "
                  "rate eps_noise flagged 32");
  }
  // A combined rate of 0, with a spread of 0, marks a section without one.
  w.combined.assign(n_sections, 0.0);
  w.combined_sd.assign(n_sections, 0.0);
  w.window_rows.assign(n_sections, {0, 0});
  std::vector<Tdiss_estimate> window_estimates(probes);
  for (int s = 0; s < n_sections; ++s) {
    // A section's estimates are gathered across probes (stride n_sections), checked against each
    // other, written back with their new flags and then combined.
    for (int e = 0; e < probes; ++e) window_estimates[e] = w.estimates[e * n_sections + s];
    flag_inconsistent_probes(window_estimates.data(), probes);
    for (int e = 0; e < probes; ++e) w.estimates[e * n_sections + s] = window_estimates[e];
    w.combined[s] = combined_rate(window_estimates.data(), probes);
    w.combined_sd[s] = combined_ln_sd(window_estimates.data(), probes);
    w.window_rows[s] = {windows[s].first_row, windows[s].end_row};
  }
  // The window grid and conditions, for the thermistors' estimate on the same windows.
  w.grid_step = step;
  // Windows share stride and segment count, so window 0 supplies them.
  w.grid_stride = windows[0].stride;
  w.window_segments = windows[0].segments;
  w.first_segment.resize(n_sections);
  for (int s = 0; s < n_sections; ++s) w.first_segment[s] = windows[s].first_segment;
  w.window_speed = window_speed;
  w.window_temp = window_temp;
  w.window_nu = window_nu;
  // The confidence limits take the spread the probes show, not only the one expected.
  const double spread_ratio = probe_spread_ratio(w.estimates, probes, n_sections);
  for (double& sd : w.combined_sd) sd *= spread_ratio;
  log.push_back("corrected_eps, confidence limits from the expected spread of each estimate "
                "(Lueck 2022a) times " +
                format_general(spread_ratio) +
                ", the ratio of the probes' differences to their expected spread");
  if (keep) {
    keep->estimates = w.estimates;
    keep->combined = w.combined;
    keep->window_rows = w.window_rows;
    keep->speed = window_speed;
    keep->nu = window_nu;
  }

  // The probes' columns of the section table take their rates.
  std::string probe_rates;
  // Each probe's column in the section table is renamed epsilon<p> and takes its rates, missing
  // where there is no estimate.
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
  // Combined rates of 0 become missing in the table.
  insert_column(table, table.col_count, "epsilon", column_numeric, "W/kg");
  std::vector<double>& combined = table.columns[table.col_count - 1].values;
  for (int s = 0; s < n_sections; ++s)
    combined[s] = w.combined[s] > 0.0 ? w.combined[s] : missing_value;
  log.push_back(
      "corrected_eps, dissipation rate column \"epsilon\" calculated, arithmetic mean of the "
      "probes with flag 0");

  // The per-section output is built only when a sections record is given.
  if (!sections) return;
  Topddata& out = sections->table;
  // The output table starts empty with the section table's header.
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
  const int per_probe = m > 0 ? 10 : 9;
  for (int e = 1; e <= probes; ++e) {
    const std::string p_text = std::to_string(e);
    add("eps" + p_text, "W/kg");
    add("kmax" + p_text, "cpm");
    add("vf" + p_text, "");
    add("mad" + p_text, "");
    add("fm" + p_text, "");
    add("method" + p_text, "");
    add("flags" + p_text, "");
    add("eps_sd" + p_text, "");
    add("eps_noise" + p_text, "W/kg");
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
    // Columns 0 to 4 follow the order of the add calls above. press and Time come from the section
    // table by name, and are missing when absent or text.
    out.columns[0].values[s] = section_mean(p.press_name, s);
    out.columns[1].values[s] = section_mean("Time", s);
    out.columns[2].values[s] = window_speed[s];
    out.columns[3].values[s] = window_nu[s];
    out.columns[4].values[s] = window_temp[s];
    for (int e = 0; e < probes; ++e) {
      const Tdiss_estimate& x = w.estimates[e * n_sections + s];
      const bool none = x.flags == flag_no_estimate;
      double* row[10];
      // Probe e's columns start at 5 + per_probe * e, for example columns 15 to 24 for the second
      // probe when per_probe is 10. row[9] is set up and written only with accelerations.
      for (int c = 0; c < per_probe; ++c) row[c] = &out.columns[5 + per_probe * e + c].values[s];
      *row[0] = none ? missing_value : x.eps;
      *row[1] = none ? missing_value : x.k_max;
      *row[2] = none ? missing_value : x.var_resolved;
      *row[3] = none ? missing_value : x.mad;
      *row[4] = none ? missing_value : x.fm;
      *row[5] = none ? missing_value : static_cast<double>(x.method);
      *row[6] = x.flags;
      *row[7] = none ? missing_value : x.ln_sd;
      *row[8] = none ? missing_value : x.eps_noise;
      if (m > 0) *row[9] = coherent[static_cast<std::size_t>(e) * n_sections + s];
    }
    // The last column is the combined epsilon, its zeros already turned into missing.
    out.columns[out.col_count - 1].values[s] = combined[s];
  }
}

// Adds the lower and upper 95 % limits of the combined rate per bin. The bin's combined rates are
// averaged arithmetically; the half-width in ln comes from overlapping_mean_ln_sd over their
// spreads and window rows. A mean of 1e-8 with a half-width of 0.5 gives limits 6.07e-9 and
// 1.65e-8. limits.members must have no more entries than data has rows.
void add_bin_limit_columns(Topddata& data, const Tbin_limits& limits) {
  insert_column(data, data.col_count, limits.lo_name, column_numeric, limits.unit);
  insert_column(data, data.col_count, limits.hi_name, column_numeric, limits.unit);
  std::vector<double>& lo = data.columns[data.col_count - 2].values;
  std::vector<double>& hi = data.columns[data.col_count - 1].values;
  std::vector<double> rate, sd;
  std::vector<int> first, end;
  for (std::size_t b = 0; b < limits.members.size(); ++b) {
    rate.clear(), sd.clear(), first.clear(), end.clear();
    for (int s : limits.members[b]) {
      rate.push_back(limits.combined[s]);
      sd.push_back(limits.combined_sd[s]);
      first.push_back(limits.window_rows[s].first);
      end.push_back(limits.window_rows[s].second);
    }
    const int n = static_cast<int>(rate.size());
    // A bin without members gets missing limits.
    if (n == 0) {
      lo[b] = hi[b] = missing_value;
      continue;
    }
    double mean = 0.0;
    for (double r : rate) mean += r / n;
    const double half = confidence_95 * overlapping_mean_ln_sd(rate.data(), sd.data(),
                                                               first.data(), end.data(), n);
    const double low = mean * std::exp(-half), high = mean * std::exp(half);
    // Limits that overflow or are NaN become missing.
    lo[b] = std::isfinite(low) ? low : missing_value;
    hi[b] = std::isfinite(high) ? high : missing_value;
  }
}

// Adds per-bin quality columns: for each probe, the mean figure of merit and the OR of its
// estimates' flags; then n_good, the count of sections with a combined rate; then the confidence
// limits. Sections map to bins through section_bin with w.bins, and the coordinate column must
// exist in the section table.
void add_quality_columns(const Topddata& table, const std::string& coord_name, double interval,
                         Teps_work& w, Topddata& data, std::vector<std::string>& log) {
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
    // A bin's flags are those of its estimates: a section without one adds nothing.
    for (int s = 0; s < n_sections; ++s) {
      const Tdiss_estimate& x = w.estimates[e * n_sections + s];
      if (bin[s] < 0 || x.flags == flag_no_estimate) continue;
      // OR-ing keeps every flag raised in the bin: estimates flagged 4 and 32 give 36.
      bits[bin[s]] |= x.flags;
      sum[bin[s]] += x.fm;
      ++count[bin[s]];
    }
    for (int b = 0; b < nbins; ++b) {
      fm[b] = count[b] > 0 ? sum[b] / count[b] : missing_value;
      // A bin with no estimate from this probe gets missing, not 0.
      flags[b] = count[b] > 0 ? static_cast<double>(bits[b]) : missing_value;
    }
  }
  insert_column(data, data.col_count, "n_good", column_numeric, "");
  std::vector<double>& n_good = data.columns[data.col_count - 1].values;
  std::fill(n_good.begin(), n_good.end(), 0.0);
  // The sections with a combined rate, gathered per bin in section order (their windows in
  // increasing rows) for the confidence limits.
  std::vector<std::vector<int>> members(nbins);
  for (int s = 0; s < n_sections; ++s) {
    // Only sections with a positive combined rate count as good and enter the limits.
    if (bin[s] < 0 || !(w.combined[s] > 0.0)) continue;
    n_good[bin[s]] += 1.0;
    members[bin[s]].push_back(s);
  }
  add_bin_limit_columns(data, {"epsilon_lo", "epsilon_hi", "W/kg", members, w.combined,
                               w.combined_sd, w.window_rows});
  w.rate_names += ",epsilon_lo,epsilon_hi";
  log.push_back(
      "corrected_eps, quality columns \"fm<p>\", \"flags<p>\", \"n_good\" and the 95 % limits "
      "\"epsilon_lo\", \"epsilon_hi\" of \"epsilon\" added (overlapping windows counted as "
      "correlated by the share of their samples)");
}
