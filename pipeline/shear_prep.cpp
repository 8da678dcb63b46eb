// Shear stage, steps 1 to 7: column filter, sensor resolution, spike check, pressure smoothing,
// elapsed time, velocity and sensor alignment.
#include <algorithm>
#include <cmath>

#include "dataset/text_rules.h"
#include "numerics/column_routines.h"
#include "pipeline/shear_steps.h"
#include "pipeline/spike_step.h"
#include "pipeline/stage_guard.h"
#include "pipeline/vmean_threshold.h"

namespace {

// The two pressure passes use these widths one after the other; vel_window smooths a velocity
// column that the file already has.
constexpr int press_window_1 = 2357;
constexpr int press_window_2 = 983;
constexpr int vel_window = 1959;
// Far beyond any row count, so a window this wide only makes move_av report too few rows.
constexpr double largest_window = 1 << 30;

// The reason added to a sensor-name message: the name the file lacks.
std::string missing_sensor_reason(const std::string& name) {
  return " (the file has no sensor \"" + name + "\")";
}

// Looks a sensor up; sets the not-found or string-values text of `what` on failure.
int resolve_one(const Topddata& data, const std::string& name, const char* what,
                std::string& error) {
  // The column index is returned even on failure, when it is negative or a text column, so callers
  // must check error first.
  const int col = find_column(data, name);
  if (col < 0) {
    error = std::string("wrong parameter, Name of ") + what + " input sensor!" +
            missing_sensor_reason(name);
  } else if (is_text_column(data, col)) {
    error = std::string("wrong parameter, ") + what + " sensor contains string values!";
  }
  return col;
}

// A positive s moves the values to later rows and fills the first s rows with missing_value; a
// negative s does the opposite. For example, [a b c d e] with s = 2 gives [m m a b c]. |s| must be
// less than the size; align_column makes sure of that.
void shift_rows(std::vector<double>& c, long long s) {
  const long long n = static_cast<long long>(c.size());
  if (s > 0) {
    std::move_backward(c.begin(), c.end() - s, c.end());
    std::fill(c.begin(), c.begin() + s, missing_value);
  } else if (s < 0) {
    std::move(c.begin() - s, c.end(), c.begin());
    std::fill(c.begin() + (n + s), c.end(), missing_value);
  }
}

// Shifts one numeric column by trunc(fs / mean_velocity * d) rows; a shift of the column's
// length or more leaves only missing values.
void align_column(std::vector<double>& c, double fs, double mean_velocity, double d) {
  if (d == 0.0) return;
  const double n = static_cast<double>(c.size());
  // For example, fs 512 and a mean velocity of 0.8 m/s give 640 rows per metre, and d = 0.05 then
  // gives trunc(32.0) = 32 rows. A negative d or a negative mean velocity shifts toward earlier
  // rows.
  const double rows_per_metre = guarded_quotient(fs, mean_velocity);
  // Factors this large (or no quotient at all) mean a shift far beyond any column length.
  const bool beyond = rows_per_metre == missing_value ||
                      !(std::fabs(rows_per_metre) < 1e150 && std::fabs(d) < 1e150);
  const double shift = beyond ? n : std::trunc(rows_per_metre * d);
  // This test also catches a NaN shift, which fails every comparison. In that case the whole
  // column becomes missing.
  if (!(std::fabs(shift) < n)) {
    std::fill(c.begin(), c.end(), missing_value);
    return;
  }
  shift_rows(c, static_cast<long long>(shift));
}

}  // namespace

void filter_columns(Topddata& data, const std::string& keep_text) {
  const std::vector<std::string> keep = split_comma_text(keep_text);
  // Deleting from the last column backwards keeps the indices of the columns not yet visited
  // valid.
  for (int col = data.col_count - 1; col >= 0; --col) {
    if (find_name(keep, data.names[col]) < 0) delete_column(data, col);
  }
}

void check_shear_parameters(const Tshear_params& p, Tshear_work& w) {
  const bool distances_finite = std::all_of(p.align_dist.begin(), p.align_dist.end(),
                                            [](double d) { return std::isfinite(d); });
  // Finiteness is checked first, then fs, then the mode, and only the first failure is reported.
  if (!std::isfinite(p.fs) || !std::isfinite(p.density) || !std::isfinite(p.min_speed) ||
      !std::isfinite(p.range_min) || !std::isfinite(p.range_max) || !distances_finite) {
    w.error = "wrong parameter, processing parameters must be numbers!";
  } else if (p.fs <= 0.0) {
    w.error = "wrong parameter, sampling frequency must be greater than 0!";
  } else if (!is_known_deployment_mode(p.mode)) {
    w.error = "wrong parameter, unknown deployment mode!";
  }
}

void resolve_sensors(Topddata& data, const Tshear_params& p, Tshear_work& w) {
  w.press = resolve_one(data, p.press_name, "pressure", w.error);
  if (w.error.empty()) {
    // The number of shear entries must equal n_shear. Every entry's index is pushed, including −1
    // for a name that was not found.
    if (static_cast<int>(w.shear_entries.size()) != p.n_shear) {
      w.error = "wrong parameters, input Shear sensor(s) not specified!";
    } else {
      // Every entry is examined; the last failure's text stands.
      for (const std::string& entry : w.shear_entries) {
        const int col = find_column(data, entry);
        w.shear.push_back(col);
        if (col < 0) {
          w.error = "wrong parameter, Name of shear input sensor!" + missing_sensor_reason(entry);
        } else if (is_text_column(data, col)) {
          w.error = "wrong parameter, shear sensor contains string values!";
        }
      }
    }
  }
  if (w.error.empty()) w.temp = resolve_one(data, p.temp_name, "temperature", w.error);
  // The acceleration entries are resolved in order until the first failure, and the first one
  // becomes w.acc.
  for (std::size_t j = 0; j < w.acc_entries.size() && w.error.empty(); ++j)
    w.acc_columns.push_back(resolve_one(data, w.acc_entries[j], "acceleration", w.error));
  if (w.error.empty() && w.acc_columns.empty())
    w.error = "wrong parameter, Name of acceleration input sensor!";
  if (w.error.empty()) w.acc = w.acc_columns.front();
  if (!w.error.empty()) return;
  if (w.vel_name.empty()) w.vel_name = "vel";
  w.vel = find_column(data, w.vel_name);
  // An existing velocity column must be numeric, and towed data needs one. Otherwise an empty
  // numeric column is appended and marked as derived, and make_velocity fills it later.
  if (w.vel >= 0) {
    if (is_text_column(data, w.vel))
      w.error = "wrong parameter, velocity sensor contains string values!";
  } else if (p.mode == Tdeployment_mode::towed) {
    w.error = "wrong parameter, velocity sensor not found!";
  } else {
    insert_column(data, data.col_count, w.vel_name, column_numeric, "m/s");
    w.vel = data.col_count - 1;
    w.vel_derived = true;
  }
}

void spike_check_sensors(Topddata& data, const Tshear_params& p, Tshear_work& w,
                         std::vector<std::string>& log) {
  const int n = data.row_count;
  auto check = [&](int col, const std::string& name) {
    spike_check_column(data.columns[col].values.data(), n, name, w.error, log);
  };
  check(w.press, p.press_name);
  // In collisions mode the shear is despiked after its conversion, so here the step is only
  // logged.
  if (p.despike == Tshear_despike::collisions) {
    for (const std::string& name : w.shear_entries)
      log.push_back("devchk " + name + " not applied, the shear is despiked after its conversion");
  } else {
    despike_shear_columns(data, p, w, log);
  }
  for (std::size_t j = 0; j < w.acc_columns.size(); ++j) {
    if (p.check_acceleration) {
      check(w.acc_columns[j], w.acc_entries[j]);
    } else {
      log.push_back("devchk " + w.acc_entries[j] +
                    " not applied, values kept for the vibration removal");
    }
  }
  check(w.temp, p.temp_name);
}

void despike_shear_columns(Topddata& data, const Tshear_params& p, Tshear_work& w,
                           std::vector<std::string>& log) {
  const int n = data.row_count;
  std::vector<char> replaced;
  for (std::size_t j = 0; j < w.shear.size(); ++j) {
    double* values = data.columns[w.shear[j]].values.data();
    char* marked = nullptr;
    if (p.mark_despiked) {
      // replaced is reused and reset to zeros for each column, so each column's marks start clean.
      replaced.assign(static_cast<std::size_t>(n), 0);
      marked = replaced.data();
    }
    if (p.despike == Tshear_despike::collisions) {
      // The raw values and the pass count are kept only when a Tshear_kept was given.
      if (w.kept) w.kept->before_despike.emplace_back(values, values + n);
      const int passes = despike_shear_column(values, n, w.shear_entries[j], p.fs, log, marked);
      if (w.kept) w.kept->passes.push_back(passes);
    } else {
      spike_check_column(values, n, w.shear_entries[j], w.error, log, marked);
    }
    if (!p.mark_despiked) continue;
    // The 0 or 1 marks become a numeric column at the end of the dataset, named with a number
    // counted from 1.
    std::vector<double> marks = column_storage(replaced.size());
    marks.assign(replaced.begin(), replaced.end());
    insert_column(data, data.col_count, despiked_column_name(static_cast<int>(j) + 1), "",
                  std::move(marks));
  }
}

void smooth_pressure(Topddata& data, const Tshear_params& p, Tshear_work& w,
                     std::vector<std::string>& log) {
  const int n = data.row_count;
  if (w.scratch.capacity() < static_cast<std::size_t>(n))
    w.scratch = column_storage(static_cast<std::size_t>(n));
  // scratch starts as n missing values. The first pass reads the pressure and writes scratch, and
  // the second reads scratch and writes back into the pressure.
  w.scratch.assign(static_cast<std::size_t>(n), missing_value);
  double* press = data.columns[w.press].values.data();
  // Both passes run even when the first fails; each failure adds its own line to the error.
  auto pass = [&](int window, const double* in, double* out) {
    std::string av_msg;
    move_av(window, in, out, n, av_msg);
    if (av_msg.empty()) {
      log.push_back("move_av " + p.press_name + ", windowsize = " + std::to_string(window));
    } else {
      // Each failure adds a CRLF before move_av's text, so several failures end up on separate
      // lines.
      w.error += "\r\n";
      w.error += av_msg;
    }
  };
  pass(press_window_1, press, w.scratch.data());
  pass(press_window_2, w.scratch.data(), press);
}

void add_time(Topddata& data, const Tshear_params& p, Tshear_work& w,
              std::vector<std::string>& log) {
  const std::size_t n = static_cast<std::size_t>(data.row_count);
  // The pressure smoothing's scratch array is free again: the new column takes its memory.
  std::vector<double> t = std::move(w.scratch);
  t.clear();
  t.reserve(n);
  const double dt = 1.0 / p.fs;
  double elapsed = 0.0;
  // The time is built by adding dt each row. For example, fs 4 gives 0, 0.25, 0.5 and so on,
  // starting from 0 at the first row.
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) elapsed += dt;
    t.push_back(elapsed);
  }
  insert_column(data, data.col_count, "Time", "s", std::move(t));
  w.time = data.col_count - 1;
  log.push_back("addtime, time column \"Time\" added (elapsed seconds)");
}

void make_velocity(Topddata& data, const Tshear_params& p, Tshear_work& w,
                   std::vector<std::string>& log) {
  const int n = data.row_count;
  std::vector<double>& vel = data.columns[w.vel].values;
  int window = vel_window;
  if (w.vel_derived) {
    // A derived velocity is the derivative of pressure over the Time column, so add_time must have
    // run first. Its window is trunc(fs) rows, capped at largest_window: fs 512 gives 512.
    deriv3(data.columns[w.press].values.data(), data.columns[w.time].values.data(), vel.data(), n);
    window = static_cast<int>(std::min(std::trunc(p.fs), largest_window));
  }
  // In place: a failing mean leaves the column as it is.
  std::string av_msg;
  move_av(window, vel.data(), vel.data(), n, av_msg);
  if (!av_msg.empty()) {
    w.error = av_msg;
    return;
  }
  if (w.vel_derived) {
    log.push_back("Velocity, Velocity column \"" + w.vel_name + "\" added");
  } else {
    log.push_back("move_av " + w.vel_name + ", windowsize = " + std::to_string(vel_window));
  }
}

void align_sensors(Topddata& data, const Tshear_params& p, Tshear_work& w,
                   std::vector<std::string>& log) {
  if (p.align_dist.size() < w.align_entries.size()) {
    w.error =
        "wrong parameters, number of alignment distances does not match the alignment sensors!";
    return;
  }
  // A nonzero min_speed replaces the shared threshold; otherwise whatever vmean_threshold()
  // already holds is used.
  if (p.min_speed != 0.0) set_vmean_threshold(p.min_speed);
  const double t = std::fabs(vmean_threshold());
  const std::vector<double>& vel = data.columns[w.vel].values;
  double sum = 0.0;
  long long count = 0;
  // Only rows moving fast enough in the mode's direction count, and raising compares −v. The
  // signed values are summed, so a raising mean is negative, which reverses the direction of the
  // shift in align_column.
  for (double v : vel) {
    if (v == missing_value) continue;
    if ((p.mode == Tdeployment_mode::raising ? -v : v) >= t) {
      sum += v;
      ++count;
    }
  }
  // When no row qualifies, there is no mean velocity to turn distances into row shifts.
  if (count == 0) {
    w.error = "wrong data, vertical velocity to low!";
    return;
  }
  const double mean = sum / static_cast<double>(count);
  log.push_back("align, mean velocity used = " + format_fixed(mean, 3));
  for (std::size_t j = 0; j < w.align_entries.size(); ++j) {
    const std::string& entry = w.align_entries[j];
    const double d = p.align_dist[j];
    const int col = find_column(data, entry);
    if (col < 0) {
      // The other entries are still aligned; the last missing one's text stands.
      w.error = "wrong parameters, sensor \"" + entry + "\" not found!";
      continue;
    }
    // Text columns are not shifted, but they are still logged as aligned.
    if (!is_text_column(data, col)) align_column(data.columns[col].values, p.fs, mean, d);
    log.push_back("align, sensor \"" + entry +
                  "\" aligned to pressure sensor, delay = " + format_fixed(d, 3));
  }
}
