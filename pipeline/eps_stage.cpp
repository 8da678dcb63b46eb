#include "pipeline/eps_stage.h"

#include "pipeline/eps_steps.h"
#include "pipeline/stage_guard.h"

void process_eps(Topddata& dataset, const std::string& press_name, const std::string& shear_names,
                 const std::string& temp_name, const std::string& cond_name,
                 const std::string& vel_name, double wave_min, double wave_max, double fs, int mode,
                 double interval, std::vector<std::string>& log_lines, std::string& msg,
                 const Testimate_params& estimate, Teps_sections* sections) {
  clear_fp_faults();
  Teps_params p;
  p.press_name = press_name;
  p.shear_names = shear_names;
  p.temp_name = temp_name;
  p.cond_name = cond_name;
  p.vel_name = vel_name;
  p.wave_min = wave_min;
  p.wave_max = wave_max;
  p.fs = fs;
  p.mode = mode;
  p.interval = interval;
  p.estimate = estimate;
  const bool corrected = estimate.method == Teps_method::corrected;
  const std::string coord_name = mode == 2 ? "Dist" : press_name;

  Teps_work w;
  auto& log = log_lines;
  build_sensor_list(dataset, p, w);
  if (w.error.empty()) check_eps_parameters(p, w);
  run_step("velocity", w.error, [&] { find_velocity(dataset, p, w); });
  if (mode == 2) run_step("distance", w.error, [&] { add_distance(dataset, p, w, log); });
  run_step("devchk", w.error, [&] { check_conductivity(dataset, p, w, log); });
  build_section_table(dataset, w);
  check_step_faults("sections", w.error);
  run_step("temperature", w.error, [&] { find_temperature(dataset, p, w); });
  if (corrected) {
    run_step("corrected_eps", w.error, [&] { corrected_eps(dataset, p, w, sections, log); });
  } else {
    run_step("quick_eps", w.error, [&] { quick_eps(dataset, p, w, log); });
  }
  run_step("hand-over", w.error, [&] { hand_over(dataset, w); });
  run_step(mode == 2 ? "dist_av" : "press_av", w.error, [&] {
    find_bins(w.table, coord_name, mode, interval, w.bins, w.error);
    if (w.error.empty()) average_bins(w.table, coord_name, mode, interval, w.bins, dataset, log);
  });
  if (corrected) {
    run_step("quality", w.error,
             [&] { add_quality_columns(w.table, coord_name, interval, w, dataset, log); });
  } else {
    run_step("smooth", w.error,
             [&] { smooth_rates(dataset, w.sensors, w.shear_count, w.rate_names, log); });
  }
  run_step("log10", w.error, [&] { log10_rates(dataset, w.rate_names, log); });
  if (w.cond >= 0) {
    run_step("salinity", w.error, [&] { add_salinity(dataset, p, w.densities, log); });
    if (mode != 2)
      run_step("sort", w.error, [&] { add_sorted_density(dataset, p, w.densities, log); });
  }
  msg = w.error;
  free_opddata(w.table);
}
