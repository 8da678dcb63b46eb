/*
 * Runs the dissipation stage as a fixed sequence of steps over one shared Teps_work record: sensor
 * and parameter checks, distance for towed runs, the section table, rates by the quick or the
 * corrected estimate, hand-over, binning, then quality or smoothing columns, log10 and salinity
 * and density. Most steps run through run_step together with the shared error text, which the step
 * header says keeps each step from running once that text is set. The section table lives in
 * w.table until the end, where the error text is copied to msg and the table is freed.
 */
#include "pipeline/eps_stage.h"

#include "pipeline/eps_steps.h"
#include "pipeline/stage_guard.h"

void process_eps(Topddata& dataset, const Teps_params& params, std::vector<std::string>& log_lines,
                 std::string& msg, Teps_sections* sections) {
  // Fault state is cleared before any step, so the fault check after the section table starts from
  // a clean state.
  clear_fp_faults();
  const Teps_params& p = params;
  const bool towed = p.mode == Tdeployment_mode::towed;
  const std::string coord_name = towed ? "Dist" : p.press_name;
  const bool corrected = p.estimate.method == Teps_method::corrected;
  const bool with_chi = corrected && p.chi.method != Tchi_method::none;

  Teps_work w;
  auto& log = log_lines;
  // This must come before the sensor list and the section table, so the despiked marks are already
  // out of the dataset when its columns are copied into the table.
  if (corrected) take_despiked_marks(dataset, p, w);
  build_sensor_list(dataset, p, w);
  if (w.error.empty()) check_eps_parameters(p, w);
  run_step("velocity", w.error, [&] { find_velocity(dataset, p, w); });
  if (towed) run_step("distance", w.error, [&] { add_distance(dataset, p, w, log); });
  run_step("devchk", w.error, [&] { check_conductivity(dataset, p, w, log); });
  // This is called without a guard: it copies the column headers even when an error is set and
  // returns before it computes any sections.
  build_section_table(dataset, w);
  check_step_faults("sections", w.error);
  run_step("temperature", w.error, [&] { find_temperature(dataset, p, w); });
  if (corrected) {
    run_step("corrected_eps", w.error, [&] { corrected_eps(dataset, p, w, sections, log); });
    if (with_chi) run_step("chi", w.error, [&] { estimate_chi(dataset, p, w, sections, log); });
  } else {
    run_step("quick_eps", w.error, [&] { quick_eps(dataset, p, w, log); });
  }
  // After this the dataset is empty, so the binning below reads w.table and writes the averaged
  // bins back into the dataset.
  run_step("hand-over", w.error, [&] { hand_over(dataset, w); });
  run_step(towed ? "dist_av" : "press_av", w.error, [&] {
    find_bins(w.table, coord_name, p.mode, p.interval, w.bins, w.error);
    if (w.error.empty())
      average_bins(w.table, coord_name, p.mode, p.interval, w.bins, dataset, log);
  });
  if (corrected) {
    run_step("quality", w.error,
             [&] { add_quality_columns(w.table, coord_name, p.interval, w, dataset, log); });
    if (with_chi)
      run_step("chi bins", w.error,
               [&] { add_chi_columns(w.table, coord_name, p.interval, w, dataset, log); });
  } else {
    run_step("smooth", w.error,
             [&] { smooth_rates(dataset, w.sensors, w.shear_count, w.rate_names, log); });
  }
  run_step("log10", w.error, [&] { log10_rates(dataset, w.rate_names, log); });
  if (w.cond >= 0) {
    run_step("salinity", w.error, [&] { add_salinity(dataset, p, w.densities, log); });
    if (!towed)
      run_step("sort", w.error, [&] { add_sorted_density(dataset, p, w.densities, log); });
  }
  msg = w.error;
  free_opddata(w.table);
}
