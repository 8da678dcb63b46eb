// Shear stage, steps 8 to 11: pressure range, speed cut, shear conversion and pseudo-shear.
#include <algorithm>
#include <cmath>

#include "dataset/text_rules.h"
#include "numerics/column_routines.h"
#include "pipeline/shear_steps.h"
#include "pipeline/stage_guard.h"

namespace {

// Keeps the first unbroken run of rows that pass `keep`; returns the kept row count, 0 when no
// row passes (the rows are then left as they are).
template <class Keep>
int keep_first_run(Topddata& data, Keep&& keep) {
  // Only the first run is kept; passing rows after a gap are dropped. For example, the pattern F T
  // T F T keeps rows 1 to 2 and returns 2.
  const int n = data.row_count;
  int start = 0;
  while (start < n && !keep(start)) ++start;
  if (start == n) return 0;
  int end = start;
  while (end + 1 < n && keep(end + 1)) ++end;
  keep_lines(data, start, end);
  return end - start + 1;
}

std::string rejected_text(int n, int kept) {
  return ", rejected lines = " + std::to_string(n - kept) + " of " + std::to_string(n);
}

}  // namespace

bool in_pressure_range(const Tshear_params& p, double pressure) {
  // The bounds are put in order, so a range of 50 to 10 works like 10 to 50. Both ends are
  // included, and missing pressures are rejected.
  const double lower = std::min(p.range_min, p.range_max);
  const double upper = std::max(p.range_min, p.range_max);
  return pressure != missing_value && lower <= pressure && pressure <= upper;
}

bool fast_enough(const Tshear_params& p, double velocity) {
  // The sign of min_speed is ignored. Sinking needs v ≥ t, raising needs v ≤ −t, and any other
  // mode accepts either direction. A missing velocity never passes.
  const double t = std::fabs(p.min_speed);
  if (velocity == missing_value) return false;
  switch (p.mode) {
    case Tdeployment_mode::sinking: return velocity >= t;
    case Tdeployment_mode::raising: return -velocity >= t;
    default: return std::fabs(velocity) >= t;
  }
}

void cut_range(Topddata& data, const Tshear_params& p, Tshear_work& w,
               std::vector<std::string>& log) {
  // Towed data has no pressure range, so all its rows are kept.
  if (p.mode == Tdeployment_mode::towed) return;
  double lower = p.range_min;
  double upper = p.range_max;
  if (lower > upper) std::swap(lower, upper);
  const int n = data.row_count;
  const double* press = data.columns[w.press].values.data();
  const int kept = keep_first_run(data, [&](int r) { return in_pressure_range(p, press[r]); });
  // When no row is in range, keep_first_run has left the rows as they were, and only the error is
  // set.
  if (kept == 0) {
    w.error = "wrong parameter, no data in given pressure/distance range!";
    return;
  }
  log.push_back("press/dist range, extracted range = " + format_fixed(lower, 1) + " to " +
                format_fixed(upper, 1) + rejected_text(n, kept));
}

void cut_speed(Topddata& data, const Tshear_params& p, Tshear_work& w,
               std::vector<std::string>& log) {
  const double t = std::fabs(p.min_speed);
  if (!(t > 0.0)) return;
  const int n = data.row_count;
  const double* vel = data.columns[w.vel].values.data();
  int kept = keep_first_run(data, [&](int r) { return fast_enough(p, vel[r]); });
  if (kept == 0 && n > 0) {
    // No row is fast enough: only the first row remains.
    keep_lines(data, 0, 0);
    // kept is 1, so the log counts n − 1 rows as rejected.
    kept = 1;
  }
  log.push_back("cut data, minimum speed = " + format_fixed(t, 1) + rejected_text(n, kept));
}

void convert_shear(Topddata& data, const Tshear_params& p, Tshear_work& w,
                   std::vector<std::string>& log) {
  // The density and each sensitivity used must be finite and greater than 0. shear_sens may have
  // more entries than there are shear columns; the extra ones are not read.
  bool usable =
      std::isfinite(p.density) && p.density > 0.0 && p.shear_sens.size() >= w.shear.size();
  for (std::size_t j = 0; usable && j < w.shear.size(); ++j) {
    usable = std::isfinite(p.shear_sens[j]) && p.shear_sens[j] > 0.0;
  }
  if (!usable) {
    w.error = "wrong parameter, density and shear sensitivities must be greater than 0!";
    return;
  }
  const int n = data.row_count;
  std::vector<std::string> new_names;
  for (std::size_t j = 0; j < w.shear.size(); ++j) {
    const int col = w.shear[j];
    // The columns are renamed Shear1, Shear2 and so on, in the order of the shear entries.
    data.names[col] = "Shear" + std::to_string(j + 1);
    new_names.push_back(data.names[col]);
    // After the swap, scratch holds the old raw column, whose size is n, so the next column
    // normally reuses it without allocating.
    if (w.scratch.capacity() < static_cast<std::size_t>(n))
      w.scratch = column_storage(static_cast<std::size_t>(n));
    w.scratch.resize(static_cast<std::size_t>(n));
    shear_from_raw(w.scratch.data(), data.columns[col].values.data(),
                   data.columns[w.vel].values.data(), data.columns[w.time].values.data(), n,
                   p.density, p.shear_sens[j]);
    // The scratch array now holds every row of the new column.
    data.columns[col].values.swap(w.scratch);
    log.push_back("shear " + w.shear_entries[j] + ", shear calculated from raw shear");
  }
  // These comma-joined names are what process_shear_profile returns on success.
  w.new_shear_names = join_comma_text(new_names);
}

void add_pseudo_shear(Topddata& data, Tshear_work& w, std::vector<std::string>& log) {
  const std::vector<double>& acc = data.columns[w.acc].values;
  const std::vector<double>& vel = data.columns[w.vel].values;
  const std::size_t n = static_cast<std::size_t>(data.row_count);
  std::vector<double> pshear = column_storage(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double a = acc[i];
    const double v = vel[i];
    // A row whose acceleration or velocity is missing gets missing_value in pshear.
    pshear.push_back(a != missing_value && v != missing_value ? guarded_quotient(a, v)
                                                              : missing_value);
  }
  insert_column(data, data.col_count, "pshear", "s", std::move(pshear));
  log.push_back("shear, Pseudo shear column \"pshear\" calculated");
}
