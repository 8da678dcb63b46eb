/*
 * Splits a recording into profiles and runs the later shear steps on each one. split_shear checks
 * profile_min, runs prepare_shear (steps 1 to 7) on the whole recording, and then find_profiles
 * picks the unbroken runs of rows that pass the range and speed cuts and are long enough. The work
 * state after step 7 is kept in the returned Tshear_split. process_shear_profile copies that state
 * for each profile, copies the profile's rows of the recording into a dataset of their own, and
 * runs finish_shear on it. The split's row indices point into the recording, so split_shear must
 * run first and process_shear_profile must be given that same recording.
 */
#include "pipeline/profile_split.h"

#include <algorithm>
#include <cmath>

#include "dataset/text_rules.h"
#include "pipeline/stage_guard.h"

namespace {

// The run's length: pressure span, or distance along the track when towed.
double run_length(const Topddata& data, const Tshear_params& p, const Tshear_work& w,
                  Trow_range run) {
  // Towed runs add up |vel| times the time step. For example, three rows 0.1 s apart at 0.5 m/s
  // give 2 × 0.05 = 0.1 m, and a run of one row gives 0.
  if (p.mode == Tdeployment_mode::towed) {
    const std::vector<double>& vel = data.columns[w.vel].values;
    const std::vector<double>& time = data.columns[w.time].values;
    double distance = 0.0;
    // The loop starts one row after run.first because each step needs the time of the row before
    // it; each step uses the speed of its later row.
    for (int r = run.first + 1; r <= run.last; ++r)
      distance += std::fabs(vel[r]) * (time[r] - time[r - 1]);
    return distance;
  }
  // Not towed, every row in the run passed in_pressure_range, which rejects missing_value, so only
  // real pressures reach minmax_element.
  const std::vector<double>& press = data.columns[w.press].values;
  // The span is the highest pressure minus the lowest one, not last minus first, so a run that
  // turns round is measured by its extremes; the end iterator is last + 1 so that the last row
  // counts.
  const auto [lowest, highest] =
      std::minmax_element(press.begin() + run.first, press.begin() + run.last + 1);
  return *highest - *lowest;
}

std::string unit_of(const Tshear_params& p) {
  return p.mode == Tdeployment_mode::towed ? "m" : "dbar";
}

}  // namespace

std::vector<Trow_range> find_profiles(const Topddata& data, const Tshear_params& p,
                                      const Tshear_work& w) {
  // The range cut applies only when not towed, and the speed cut only when min_speed is nonzero
  // (its sign is ignored).
  const bool range = p.mode != Tdeployment_mode::towed;
  const bool speed = std::fabs(p.min_speed) > 0.0;
  const double* press = data.columns[w.press].values.data();
  const double* vel = data.columns[w.vel].values.data();
  auto passes = [&](int r) {
    return (!range || in_pressure_range(p, press[r])) && (!speed || fast_enough(p, vel[r]));
  };
  std::vector<Trow_range> found;
  const int n = data.row_count;
  // Rows that fail are skipped, and a run grows while the next row passes, so runs are maximal, do
  // not overlap and come in row order. For example, the pattern F T T F T gives the runs {1,2} and
  // {4,4}.
  for (int r = 0; r < n;) {
    if (!passes(r)) {
      ++r;
      continue;
    }
    Trow_range run{r, r};
    while (run.last + 1 < n && passes(run.last + 1)) ++run.last;
    // A run shorter than profile_min is dropped, but the scan still moves past it, so its rows
    // never join another run.
    if (run_length(data, p, w, run) >= p.profile_min) found.push_back(run);
    r = run.last + 1;
  }
  return found;
}

std::string profile_rows_text(const std::vector<Trow_range>& profiles) {
  std::string text = "rows ";
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    if (i > 0) text += ", ";
    // The +1 turns 0-based rows into 1-based ones: {0, 20479} gives "1 to 20480". An empty list
    // gives just "rows ".
    text += std::to_string(profiles[i].first + 1) + " to " + std::to_string(profiles[i].last + 1);
  }
  return text;
}

Tshear_split split_shear(Topddata& recording, const Tshear_params& p,
                         std::vector<std::string>& log_lines, std::string& msg) {
  clear_fp_faults();
  msg.clear();
  Tshear_split split;
  Tshear_work& w = split.work;
  // NaN and negative values fail this test. When it fails, prepare_shear is not run.
  if (!(std::isfinite(p.profile_min) && p.profile_min >= 0.0))
    w.error = "wrong parameter, minimum profile length must be 0 or greater!";
  if (w.error.empty()) prepare_shear(recording, p, w, log_lines);
  run_step("profiles", w.error, [&] {
    split.profiles = find_profiles(recording, p, w);
    if (!split.profiles.empty()) {
      log_lines.push_back("profiles, " + std::to_string(split.profiles.size()) +
                          " found of at least " + format_fixed(p.profile_min, 1) + " " +
                          unit_of(p) + ", " + profile_rows_text(split.profiles) + " of " +
                          std::to_string(recording.row_count));
      return;
    }
    // When there are no profiles, towed data counts as in range because there is no range cut.
    // Otherwise the error names profile_min only if at least one pressure lies in the range, since
    // in that case the speed cut or the run length is what failed.
    const bool any_in_range =
        p.mode == Tdeployment_mode::towed ||
        std::any_of(recording.columns[w.press].values.begin(),
                    recording.columns[w.press].values.end(),
                    [&](double v) { return in_pressure_range(p, v); });
    w.error = any_in_range ? "wrong parameter, no profile of at least " +
                                 format_fixed(p.profile_min, 1) + " " + unit_of(p) +
                                 " (profile_min) in given pressure/distance range and speed!"
                           : "wrong parameter, no data in given pressure/distance range!";
  });
  // The working array is per profile; copies of the record start without it.
  w.scratch = std::vector<double>();
  msg = w.error;
  return split;
}

Tshear_names process_shear_profile(const Topddata& recording, const Tshear_split& split,
                                   const Tshear_params& p, std::size_t index, Topddata& profile,
                                   std::vector<std::string>& log_lines, std::string& msg,
                                   Tshear_kept* kept) {
  clear_fp_faults();
  msg.clear();
  // The work is copied because split is const and shared by every profile, so each profile starts
  // from the same state after step 7. kept is set only on this copy.
  Tshear_work w = split.work;
  w.kept = kept;
  // at() throws std::out_of_range when index is past the last profile.
  const Trow_range rows = split.profiles.at(index);
  const std::size_t first = static_cast<std::size_t>(rows.first);
  const std::size_t count = static_cast<std::size_t>(rows.last - rows.first + 1);
  // profile may be reused from an earlier call, so it is freed before the header and columns are
  // filled.
  free_opddata(profile);
  profile.starttime = recording.starttime;
  profile.latitude = recording.latitude;
  profile.longitude = recording.longitude;
  profile.ship = recording.ship;
  profile.cruise = recording.cruise;
  profile.depth = recording.depth;
  profile.info_lines = recording.info_lines;
  profile.names = recording.names;
  profile.units = recording.units;
  profile.col_count = recording.col_count;
  profile.row_count = static_cast<std::int32_t>(count);
  profile.columns.resize(recording.columns.size());
  for (std::size_t c = 0; c < recording.columns.size(); ++c) {
    const Tdatacol& from = recording.columns[c];
    Tdatacol& to = profile.columns[c];
    to.kind = from.kind;
    // A column shorter than the rows (no stage makes one) is padded with missing cells.
    if (from.kind == column_text) {
      // The end is clamped to the column's own length. For example, with 100 texts, first 90 and
      // count 20, ten rows are copied and resize adds ten missing_text cells; a column shorter
      // than first is all padding.
      const std::size_t end = std::min(from.texts.size(), first + count);
      if (first < end)
        to.texts.assign(from.texts.begin() + static_cast<std::ptrdiff_t>(first),
                        from.texts.begin() + static_cast<std::ptrdiff_t>(end));
      to.texts.resize(count, std::string(missing_text));
    } else {
      const std::size_t end = std::min(from.values.size(), first + count);
      to.values = column_storage(count);
      if (first < end)
        to.values.assign(from.values.begin() + static_cast<std::ptrdiff_t>(first),
                         from.values.begin() + static_cast<std::ptrdiff_t>(end));
      to.values.resize(count, missing_value);
    }
  }
  log_lines.push_back("profile " + std::to_string(index + 1) + " of " +
                      std::to_string(split.profiles.size()) + ", rows " +
                      std::to_string(rows.first + 1) + " to " + std::to_string(rows.last + 1) +
                      " of " + std::to_string(recording.row_count));
  // finish_shear runs steps 10 and 11 on the copied rows using the copied work; any failure is
  // left in w.error.
  finish_shear(profile, p, w, log_lines);
  msg = w.error;
  // The new shear names are returned only on success; otherwise the input names from p are
  // returned. vel_name is returned in both cases.
  return {w.error.empty() ? w.new_shear_names : p.shear_names, w.vel_name};
}
