#include "pipeline/shear_stage.h"

#include "dataset/text_rules.h"
#include "pipeline/shear_steps.h"
#include "pipeline/stage_guard.h"

void process_shear(Topddata& dataset, const std::string& press_name, std::string& shear_names,
                   const std::string& temp_name, const std::string& acc_name, std::string& vel_name,
                   const std::string& keep_names, const std::string& align_names, double density,
                   double fs, double min_speed, int mode, double range_min, double range_max,
                   const std::vector<double>& shear_sens, int n_shear,
                   const std::vector<double>& align_dist, std::vector<std::string>& log_lines,
                   std::string& msg, bool check_acceleration) {
  clear_fp_faults();
  msg.clear();
  Tshear_params p;
  p.press_name = press_name;
  p.temp_name = temp_name;
  p.acc_name = acc_name;
  p.acc_entries = split_comma_text(acc_name);
  p.check_acceleration = check_acceleration;
  p.shear_entries = split_comma_text(shear_names);
  p.align_entries = split_comma_text(align_names);
  p.align_dist = align_dist;
  p.shear_sens = shear_sens;
  p.density = density;
  p.fs = fs;
  p.min_speed = min_speed;
  p.mode = mode;
  p.range_min = range_min;
  p.range_max = range_max;
  p.n_shear = n_shear;

  Tshear_work w;
  // The velocity name as passed in: an empty one keeps no file column called "vel".
  filter_columns(dataset, press_name + "," + shear_names + "," + temp_name + "," + acc_name + "," +
                              vel_name + "," + keep_names + "," + align_names);
  check_shear_parameters(p, w);
  auto& log = log_lines;
  run_step("sensors", w.error, [&] { resolve_sensors(dataset, p, vel_name, w); });
  run_step("devchk", w.error, [&] { spike_check_sensors(dataset, p, w, log); });
  run_step("move_av", w.error, [&] { smooth_pressure(dataset, p, w, log); });
  run_step("addtime", w.error, [&] { add_time(dataset, p, w, log); });
  run_step("velocity", w.error, [&] { make_velocity(dataset, p, vel_name, w, log); });
  if (!p.align_entries.empty()) {
    run_step("align", w.error, [&] { align_sensors(dataset, p, w, log); });
  }
  run_step("press/dist range", w.error, [&] { cut_range(dataset, p, w, log); });
  run_step("cut data", w.error, [&] { cut_speed(dataset, p, w, log); });
  run_step("shear", w.error, [&] { convert_shear(dataset, p, w, log); });
  run_step("pshear", w.error, [&] { add_pseudo_shear(dataset, w, log); });
  if (w.error.empty()) shear_names = w.new_shear_names;
  msg = w.error;
}
