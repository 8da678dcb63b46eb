// One section's spectra, estimated alone by the dissipation stage's own steps.
#include "pipeline/section_spectra.h"

#include <cmath>
#include <limits>

#include "numerics/dissipation_fit.h"
#include "pipeline/eps_steps.h"
#include "pipeline/spike_step.h"
#include "pipeline/stage_guard.h"

namespace {

// The section whose coordinate is nearest `coord`; -1 when no section has one.
int nearest_section(const std::vector<double>& coords, double coord) {
  // Coordinates equal to missing_value are skipped. The strict < keeps the lower index on ties:
  // with coords {10, missing, 14} and coord 12, both distances are 2 and section 0 wins. An empty
  // or all-missing list returns -1.
  int best = -1;
  double best_distance = std::numeric_limits<double>::infinity();
  for (std::size_t s = 0; s < coords.size(); ++s) {
    if (coords[s] == missing_value) continue;
    const double distance = std::fabs(coords[s] - coord);
    if (distance < best_distance) {
      best_distance = distance;
      best = static_cast<int>(s);
    }
  }
  return best;
}

// The estimate of the corrected method with its model spectrum (Lueck's universal spectrum).
void take_corrected_estimate(const Tdiss_estimate& x, double nu, Tprobe_spectrum& probe) {
  // Without an estimate, only the flags are copied: epsilon stays 0 and model stays empty, which
  // the struct reads as no estimate and not drawn.
  if (x.flags == flag_no_estimate) {
    probe.flags = flag_no_estimate;
    return;
  }
  probe.epsilon = x.eps;
  probe.k_max = x.k_max;
  probe.fm = x.fm;
  probe.flags = x.flags;
  // Both methods use the points from the first wavenumber above 0 up to K_max.
  if (probe.wavenumber.size() > 1) probe.band_low = probe.wavenumber[1];
  probe.band_high = x.k_max;
  // The model is computed at every wavenumber, so it lines up point for point with spectrum.
  probe.model.resize(probe.wavenumber.size());
  for (std::size_t j = 0; j < probe.wavenumber.size(); ++j)
    probe.model[j] = universal_shear(probe.wavenumber[j], x.eps, nu);
}

// The quick estimate's rate with its model spectrum at the section's temperature.
void take_quick_estimate(double rate, double T, Tprobe_spectrum& probe) {
  // A missing rate or an empty wavenumber list leaves epsilon at 0 and model empty, so nothing is
  // drawn.
  if (rate == missing_value || probe.wavenumber.empty()) return;
  probe.epsilon = rate;
  probe.model.resize(probe.wavenumber.size());
  model_spectrum(probe.model.data(), probe.wavenumber.data(),
                 static_cast<int>(probe.wavenumber.size()), rate, T);
  for (double& v : probe.model) {
    if (v == missing_value) v = 0.0;  // not drawn
  }
}

}  // namespace

void keep_probe_spectrum(const double* k, const double* phi, const double* phi_uncleaned, int bins,
                         Tprobe_spectrum& probe) {
  probe.wavenumber.assign(k, k + bins);
  probe.spectrum.assign(phi, phi + bins);
  // The uncleaned spectrum is kept only when a pointer is given; otherwise the vector is left as
  // it was.
  if (phi_uncleaned) probe.uncleaned.assign(phi_uncleaned, phi_uncleaned + bins);
}

void keep_window(const Tsegment_transforms* const* acc, int m, int first, int count, int stride,
                 double fs, double U, double nu, Tsection_spectra& out) {
  // Speed and viscosity are recorded even when there are no acceleration transforms.
  out.speed = U;
  out.nu = nu;
  if (m < 1) return;
  // Every transform is read with the one-sided bin count of acc[0], fft_len / 2 + 1, so all of
  // them must share that length.
  const std::size_t bins = static_cast<std::size_t>(acc[0]->fft_len / 2 + 1);
  std::vector<double> sum(bins, 0.0), one(bins);
  for (int i = 0; i < m; ++i) {
    // A transform for which welch_auto_spectrum returns 0 is left out of the sum.
    if (welch_auto_spectrum(*acc[i], first, count, stride, fs, one.data()) == 0) continue;
    // Multiplying by U turns a spectrum per Hz into one per cpm, because k = f / U.
    for (std::size_t j = 0; j < bins; ++j) sum[j] += one[j] * U;
  }
  // Every probe gets the same summed acceleration spectrum.
  for (Tprobe_spectrum& probe : out.probes) probe.acceleration = sum;
}

void section_spectra(Topddata& data, const Teps_params& p, const std::vector<double>& coords,
                     std::vector<Tsection_spectra>& out, std::string& msg) {
  clear_fp_faults();
  out.clear();
  const bool towed = p.mode == Tdeployment_mode::towed;
  const bool corrected = p.estimate.method == Teps_method::corrected;
  // When towed, the coordinate is the "Dist" column that add_distance creates; otherwise it is the
  // pressure column.
  const std::string coord_name = towed ? "Dist" : p.press_name;
  std::vector<std::string> log;
  Teps_work w;
  if (corrected) take_despiked_marks(data, p, w);
  build_sensor_list(data, p, w);
  if (w.error.empty()) check_eps_parameters(p, w);
  run_step("velocity", w.error, [&] { find_velocity(data, p, w); });
  // The column count is taken before add_distance, so the distance column can be found and deleted
  // at the end and data keeps the columns it came with.
  const int columns_before = data.col_count;
  if (towed) run_step("distance", w.error, [&] { add_distance(data, p, w, log); });
  if (w.error.empty()) build_section_table(data, w);
  check_step_faults("sections", w.error);
  run_step("temperature", w.error, [&] { find_temperature(data, p, w); });
  // The coordinate is looked up in the section table, not in data, because sections are chosen by
  // their mean coordinate.
  const int coord_col = find_column(w.table, coord_name);
  if (w.error.empty() && (coord_col < 0 || is_text_column(w.table, coord_col)))
    w.error = "no numeric coordinate column \"" + coord_name + "\"";
  // Step 7 turns the sensors' section means into rates: each section starts from the means.
  const Topddata means = w.table;
  for (std::size_t c = 0; c < coords.size() && w.error.empty(); ++c) {
    // Each coordinate starts again from the saved means, because the estimate steps overwrite the
    // table's means with rates.
    w.table = means;
    w.rate_names.clear();
    w.only_section = nearest_section(means.columns[coord_col].values, coords[c]);
    if (w.only_section < 0) {
      w.error = "no section has a coordinate";
      break;
    }
    const int s = w.only_section;
    const int n_sections = means.row_count;
    // The section is appended before it is estimated. If a step then fails, the clear at the end
    // removes it together with all the others.
    Tsection_spectra& section = out.emplace_back();
    section.section = s;
    section.coord = means.columns[coord_col].values[s];
    section.coord_name = towed ? "Distance" : "Pressure";
    section.coord_unit = towed ? "m" : "dbar";
    section.method = corrected ? "corrected estimate" : "quick estimate, spectrum per Hz as fitted";
    section.probes.resize(w.sensors.size());
    for (std::size_t e = 0; e < w.sensors.size(); ++e)
      section.probes[e].name = data.names[w.sensors[e]];
    // T is the section's mean temperature from the table, read before the steps change it.
    const double T = means.columns[w.temp].values[s];
    // The steps write their spectra through this pointer. It is reset afterwards because a later
    // emplace_back may reallocate out and leave the pointer dangling.
    w.spectra = &section;
    if (corrected) {
      run_step("corrected_eps", w.error, [&] { corrected_eps(data, p, w, nullptr, log); });
      // The pseudo shear keeps the quick estimate of another spectrum: not drawn here.
      section.probes.resize(static_cast<std::size_t>(w.shear_count));
      for (int e = 0; e < w.shear_count && w.error.empty(); ++e)
        take_corrected_estimate(w.estimates[static_cast<std::size_t>(e) * n_sections + s],
                                section.nu, section.probes[e]);
    } else {
      // A missing mean velocity gives a speed of 0, and the absolute value is taken so the speed
      // does not depend on the direction of travel.
      const double v = means.columns[w.vel].values[s];
      section.speed = v == missing_value ? 0.0 : std::fabs(v);
      section.nu = viscosity(T);
      run_step("quick_eps", w.error, [&] { quick_eps(data, p, w, log); });
      for (std::size_t e = 0; e < w.sensors.size() && w.error.empty(); ++e)
        take_quick_estimate(w.table.columns[w.sensors[e]].values[s], T, section.probes[e]);
    }
    w.spectra = nullptr;
  }
  // The distance column is deleted only if add_distance actually appended one.
  if (towed && data.col_count > columns_before) delete_column(data, data.col_count - 1);
  // The shear stage's marks go back, at the end, for a dissipation stage that follows.
  for (std::size_t e = 0; e < w.despiked.size(); ++e) {
    if (w.despiked[e].empty()) continue;
    // Each mark is appended under despiked_column_name(e + 1), numbered from 1, and empty marks
    // are skipped.
    insert_column(data, data.col_count, despiked_column_name(static_cast<int>(e) + 1),
                  column_numeric, "");
    data.columns[data.col_count - 1].values = std::move(w.despiked[e]);
  }
  msg = w.error;
  // On error, out is cleared so that the caller never receives a partial list of sections.
  if (!msg.empty()) out.clear();
  free_opddata(w.table);
}
