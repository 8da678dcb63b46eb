// The shear stage: the first processing stage applied to every dataset read from an input file.
#pragma once

#include <string>
#include <vector>

#include "dataset/opd_data.h"
#include "pipeline/deployment_mode.h"

// How the shear probes' spikes are removed.
enum class Tshear_despike {
  block_check = 0,  // the spike check every sensor gets
  collisions = 1,   // the despike for probe collisions (numerics/shear_despike.h)
};

// Which rows of a recording become profiles.
enum class Tprofile_split {
  first_run = 0,      // the first unbroken run of rows that passes the range and speed cuts
  every_profile = 1,  // every such run at least Tshear_params::profile_min long
};

// What the shear stage is asked to do. A plain record: a field added later keeps its default
// for every caller that does not set it.
struct Tshear_params {
  std::string press_name;
  std::string shear_names;  // comma list of the raw shear columns
  std::string temp_name;
  // Comma list of one or more acceleration columns: each is spike-checked and kept (the
  // dissipation stage may remove the shear's part coherent with them), "pshear" comes from the
  // first.
  std::string acc_name;
  std::string vel_name;     // empty: the velocity is derived from the pressure
  std::string keep_names;   // comma list of further columns kept unchanged
  std::string align_names;  // comma list of the columns aligned to the pressure sensor
  double density = 0.0;     // kg/m^3
  double fs = 0.0;          // sampling frequency, Hz
  double min_speed = 0.0;   // m/s, 0: no speed cut
  Tdeployment_mode mode = Tdeployment_mode::sinking;
  double range_min = 0.0;          // dbar
  double range_max = 0.0;          // dbar
  std::vector<double> shear_sens;  // one per entry of shear_names
  int n_shear = 0;                 // entries shear_names must have
  std::vector<double> align_dist;  // m, one per entry of align_names
  // false: the acceleration columns skip the spike check. Its replaced values are not what the
  // body did, and the vibration they carry into the shear would no longer be coherent with them.
  bool check_acceleration = true;
  // true: per shear probe p a column "despiked<p>" holds 1 where the spike check (or the
  // collision despike) replaced the probe's sample and 0 elsewhere, so the dissipation stage
  // can flag windows with many replaced samples.
  bool mark_despiked = false;
  Tshear_despike despike = Tshear_despike::block_check;
  // Profiles of a recording: only process_shear_profile (pipeline/profile_split.h) reads these.
  Tprofile_split profiles = Tprofile_split::first_run;
  double profile_min = 10.0;  // dbar, m along the track when towed
};

// The names the dissipation stage needs from the shear stage.
struct Tshear_names {
  std::string shear_names;  // "Shear1,Shear2,..." on success, else as passed in
  std::string vel_name;     // an empty name becomes "vel" once the velocity check is reached
};

// What the collision despike changed, for an archive of the series before and after it.
struct Tshear_kept {
  std::vector<std::vector<double>> before_despike;  // per probe, the shear before the despike
  std::vector<int> passes;                          // per probe, despike passes that replaced
};

// Comma list of the columns the shear stage keeps; it deletes every other column first.
std::string shear_stage_columns(const Tshear_params& params);

// Keeps the named sensor columns, checks them, removes spikes, smooths the pressure, adds
// "Time" and the velocity column, aligns sensors to the pressure sensor, cuts the wanted
// pressure range and the rows where the probe is fast enough, turns the raw shear columns into
// shear and adds "pshear".
//
// Every step that runs appends its lines to log_lines. msg is empty on success, else the error
// text of the first failing step. The alignment step uses and may set the process-wide
// threshold of vmean_threshold.h. `kept`, when given, receives the shear before the collision
// despike (step 10b) and its passes; it stays empty with the spike check of the raw probes.
Tshear_names process_shear(Topddata& dataset, const Tshear_params& params,
                           std::vector<std::string>& log_lines, std::string& msg,
                           Tshear_kept* kept = nullptr);
