// Every profile of a recording (Tshear_params::profiles every_profile): the shear stage's steps
// 1 to 7 run once over the whole recording, then each unbroken run of rows that passes the
// range and speed cuts and is at least profile_min long becomes a dataset of its own, taken
// through steps 10 and 11. Nothing is read or converted twice.
//
//   Tshear_split split = split_shear(recording, params, log, msg);
//   for (std::size_t i = 0; i < split.profiles.size(); ++i)
//     names = process_shear_profile(recording, split, params, i, profile, log, msg);
#pragma once

#include <string>
#include <vector>

#include "dataset/opd_data.h"
#include "pipeline/shear_stage.h"
#include "pipeline/shear_steps.h"

// Rows of the recording as read, 0-based, both ends included.
struct Trow_range {
  int first = 0;
  int last = 0;
};

struct Tshear_split {
  std::vector<Trow_range> profiles;  // in recording order
  Tshear_work work;                  // the steps' state after step 7
};

// The unbroken runs of rows whose pressure lies in the range (not when towed) and whose speed
// passes the cut (none with min_speed 0), each at least p.profile_min long: its pressure span,
// or the distance along the track when towed (|velocity| integrated over "Time").
std::vector<Trow_range> find_profiles(const Topddata& data, const Tshear_params& p,
                                      const Tshear_work& w);

// Steps 1 to 7 over `recording` and the profiles in it; logs how many were found and their
// rows (1-based, as a user counts them). msg is empty on success, else the first failing step's
// text, the range cut's text when no row lies in the range, or a text naming profile_min when
// no run is long enough.
Tshear_split split_shear(Topddata& recording, const Tshear_params& p,
                         std::vector<std::string>& log_lines, std::string& msg);

// Profile `index` of the split: its rows of `recording` copied into `profile` (header and info
// lines too), logged, and taken through steps 10 and 11. Returns the names as process_shear
// does; msg and `kept` as there.
Tshear_names process_shear_profile(const Topddata& recording, const Tshear_split& split,
                                   const Tshear_params& p, std::size_t index, Topddata& profile,
                                   std::vector<std::string>& log_lines, std::string& msg,
                                   Tshear_kept* kept = nullptr);

// "rows 1 to 20480, 30721 to 51200" (1-based).
std::string profile_rows_text(const std::vector<Trow_range>& profiles);
