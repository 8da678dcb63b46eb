/*
 * Runs the shear stage on one dataset and returns the shear and velocity column names that the
 * dissipation stage needs. process_shear clears the fault flags and calls prepare_shear (column
 * filter, parameter check, steps 2 to 7). It then runs the range and speed cuts, and finally
 * finish_shear (steps 10 to 11). Every step after the check goes through run_step on the shared
 * work record, so once w.error holds text every later step is skipped and msg receives that text.
 */
#include "pipeline/shear_stage.h"

#include "dataset/text_rules.h"
#include "pipeline/shear_steps.h"
#include "pipeline/stage_guard.h"

std::string shear_stage_columns(const Tshear_params& p) {
  // The velocity name as passed in: an empty one keeps no file column called "vel".
  return p.press_name + "," + p.shear_names + "," + p.temp_name + "," + p.acc_name + "," +
         p.vel_name + "," + p.keep_names + "," + p.align_names;
}

void prepare_shear(Topddata& dataset, const Tshear_params& p, Tshear_work& w,
                   std::vector<std::string>& log) {
  w.shear_entries = split_comma_text(p.shear_names);
  w.align_entries = split_comma_text(p.align_names);
  w.acc_entries = split_comma_text(p.acc_name);
  // Copied into the work record because p is const and resolve_sensors may turn an empty name into
  // "vel".
  w.vel_name = p.vel_name;
  // Runs whatever the parameters hold, before they are checked, so a rejected call still leaves
  // the dataset with only the listed columns.
  filter_columns(dataset, shear_stage_columns(p));
  check_shear_parameters(p, w);
  run_step("sensors", w.error, [&] { resolve_sensors(dataset, p, w); });
  run_step("devchk", w.error, [&] { spike_check_sensors(dataset, p, w, log); });
  run_step("move_av", w.error, [&] { smooth_pressure(dataset, p, w, log); });
  run_step("addtime", w.error, [&] { add_time(dataset, p, w, log); });
  run_step("velocity", w.error, [&] { make_velocity(dataset, p, w, log); });
  // With no alignment list the step is skipped, so the process-wide vmean threshold is neither
  // read nor set.
  if (!w.align_entries.empty()) {
    run_step("align", w.error, [&] { align_sensors(dataset, p, w, log); });
  }
}

void finish_shear(Topddata& dataset, const Tshear_params& p, Tshear_work& w,
                  std::vector<std::string>& log) {
  run_step("shear", w.error, [&] { convert_shear(dataset, p, w, log); });
  // With block_check the shear was already cleaned in step 3, so no second despike runs here.
  if (p.despike == Tshear_despike::collisions) {
    run_step("despike", w.error, [&] { despike_shear_columns(dataset, p, w, log); });
  }
  run_step("pshear", w.error, [&] { add_pseudo_shear(dataset, w, log); });
}

Tshear_names process_shear(Topddata& dataset, const Tshear_params& params,
                           std::vector<std::string>& log_lines, std::string& msg,
                           Tshear_kept* kept) {
  // Cleared first so a fault raised before the stage is not charged to its first step.
  clear_fp_faults();
  msg.clear();
  const Tshear_params& p = params;
  Tshear_work w;
  w.kept = kept;
  auto& log = log_lines;
  prepare_shear(dataset, p, w, log);
  run_step("press/dist range", w.error, [&] { cut_range(dataset, p, w, log); });
  run_step("cut data", w.error, [&] { cut_speed(dataset, p, w, log); });
  finish_shear(dataset, p, w, log);
  msg = w.error;
  // On failure the shear names are returned as passed in. vel_name is still the work copy, which
  // may already read "vel" if step 2 ran.
  return {w.error.empty() ? w.new_shear_names : p.shear_names, w.vel_name};
}
