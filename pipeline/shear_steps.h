// The steps of the shear stage and the working record they share. Every step after the column
// filter runs only while the error text is empty; process_shear enforces that.
#pragma once

#include <string>
#include <vector>

#include "dataset/opd_data.h"
#include "pipeline/shear_stage.h"

struct Tshear_work {
  std::string error;                       // the stage's error text
  std::vector<std::string> shear_entries;  // the shear name list split, as passed in
  std::vector<std::string> align_entries;  // the alignment name list split
  std::vector<std::string> acc_entries;    // the acceleration name list split
  std::string vel_name;                    // the velocity name, "vel" when passed in empty
  int press = -1;                          // resolved column positions
  int temp = -1;
  int acc = -1;                  // the first acceleration column (pseudo-shear)
  std::vector<int> acc_columns;  // column of each acceleration entry
  int vel = -1;
  int time = -1;
  bool vel_derived = false;
  std::vector<int> shear;       // column of each shear entry
  std::vector<double> scratch;  // the stage's one working array
  std::string new_shear_names;  // "Shear1,Shear2,..." once the shear step has run
  Tshear_kept* kept = nullptr;  // receives the shear before the collision despike
};

// Steps 1 to 7 (column filter to alignment), each while the error text is empty.
void prepare_shear(Topddata& data, const Tshear_params& p, Tshear_work& w,
                   std::vector<std::string>& log);
// Steps 10 to 11 (shear, despike, pseudo-shear) on the rows the cuts kept.
void finish_shear(Topddata& data, const Tshear_params& p, Tshear_work& w,
                  std::vector<std::string>& log);

// Step 1: deletes every column whose name is not in the comma list keep_text.
void filter_columns(Topddata& data, const std::string& keep_text);
// Rejects parameters no validated settings can hold (they would divide by zero or never end).
void check_shear_parameters(const Tshear_params& p, Tshear_work& w);
// Step 2: finds the sensor columns; an empty velocity name becomes "vel", a missing velocity
// column (sinking and raising) is appended to be derived.
void resolve_sensors(Topddata& data, const Tshear_params& p, Tshear_work& w);
// Step 3: spike check of pressure, shear (unless p.despike asks for the collision despike of
// step 10b), acceleration (unless p.check_acceleration is false) and temperature.
void spike_check_sensors(Topddata& data, const Tshear_params& p, Tshear_work& w,
                         std::vector<std::string>& log);
// Step 4: pressure smoothed twice (windows 2357 and 983).
void smooth_pressure(Topddata& data, const Tshear_params& p, Tshear_work& w,
                     std::vector<std::string>& log);
// Step 5: "Time", elapsed seconds.
void add_time(Topddata& data, const Tshear_params& p, Tshear_work& w,
              std::vector<std::string>& log);
// Step 6: velocity smoothed (sensor) or derived from the pressure.
void make_velocity(Topddata& data, const Tshear_params& p, Tshear_work& w,
                   std::vector<std::string>& log);
// Step 7: shifts the listed sensors by their distance to the pressure sensor.
void align_sensors(Topddata& data, const Tshear_params& p, Tshear_work& w,
                   std::vector<std::string>& log);
// Step 8: first unbroken run of rows inside the pressure range (not when towed).
void cut_range(Topddata& data, const Tshear_params& p, Tshear_work& w,
               std::vector<std::string>& log);
// Step 9: first unbroken run of rows fast enough.
void cut_speed(Topddata& data, const Tshear_params& p, Tshear_work& w,
               std::vector<std::string>& log);
// Whether a row's pressure lies in the range of step 8 and its speed passes the cut of step 9.
bool in_pressure_range(const Tshear_params& p, double pressure);
bool fast_enough(const Tshear_params& p, double velocity);
// Step 10: raw shear columns become "Shear1", ... holding shear.
void convert_shear(Topddata& data, const Tshear_params& p, Tshear_work& w,
                   std::vector<std::string>& log);
// Step 3 or, with the collision despike, step 10b: the shear columns despiked by p.despike's
// method; with p.mark_despiked the columns "despiked<p>" are appended.
void despike_shear_columns(Topddata& data, const Tshear_params& p, Tshear_work& w,
                           std::vector<std::string>& log);
// Step 11: "pshear" = acceleration / velocity.
void add_pseudo_shear(Topddata& data, Tshear_work& w, std::vector<std::string>& log);
