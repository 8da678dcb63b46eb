/*
 * Builds small in-memory datasets for the stage tests and drives the shear and dissipation stages
 * over them. make_dataset turns column definitions into a dataset, and make_profile and
 * make_shear_output fill those columns from series and from seeded noise, so each call gives the
 * same values. The two argument records preset the column names the profile uses. run_chain runs
 * the shear stage first, then copies the names and settings it hands back into the dissipation
 * record before running that stage.
 */
#include "stage_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "synth/shear_series.h"

Topddata make_dataset(const std::vector<Tcolumn_def>& columns) {
  Topddata data;
  init_opddata(data);
  // The row count comes from the first column, and with no columns the dataset has zero rows.
  data.row_count = columns.empty() ? 0 : static_cast<std::int32_t>(columns[0].values.size());
  for (const Tcolumn_def& c : columns) {
    // The next line writes into columns.back(), so this insert is relied on to place the new
    // column last.
    insert_column(data, data.col_count, c.name, column_numeric, c.unit);
    data.columns.back().values = c.values;
  }
  return data;
}

const std::vector<double>& column(const Topddata& data, const std::string& name) {
  // A static empty vector lets the failure path return a reference that outlives the call;
  // ADD_FAILURE marks the test failed and the test goes on.
  static const std::vector<double> none;
  const int col = find_column(data, name);
  if (col < 0) {
    ADD_FAILURE() << "no column " << name;
    return none;
  }
  return data.columns[col].values;
}

std::vector<double> series(int n, const std::function<double(int)>& f) {
  std::vector<double> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) v[i] = f(i);
  return v;
}

std::vector<double> noise(int n, double sigma, unsigned seed) {
  // The same seed gives the same sequence, so a profile built twice compares equal, as the
  // two-thread test needs.
  std::mt19937 engine(seed);
  std::normal_distribution<double> normal(0.0, sigma);
  return series(n, [&](int) { return normal(engine); });
}

// Pressure is p0 + rate * i / fs: with fs 1024, p0 2 and rate 0.7, row 1024 holds 2.7 dbar. Each
// noise column has its own seed, so the channels are independent.
Topddata make_profile(int n, double fs, double p0, double rate) {
  return make_dataset({
      {"press", "dbar", series(n, [&](int i) { return p0 + rate * (i / fs); })},
      {"she1", "raw", noise(n, 1.0, 1)},
      {"she2", "raw", noise(n, 1.0, 2)},
      {"temp", "degC", series(n, [&](int i) { return 12.0 - 1.0e-4 * i; })},
      {"acc", "m/s2", noise(n, 0.01, 3)},
      {"cond", "mS/cm", series(n, [&](int i) { return 40.0 - 1.0e-4 * i; })},
      {"fluo", "ug/l", series(n, [](int i) { return static_cast<double>(i); })},
  });
}

// The two shear series use seeds 11 and 12, so they are independent. Pressure grows by speed per
// second of Time, and vel is speed in every row.
Topddata make_shear_output(int n, double fs, double speed, double eps) {
  return make_dataset({
      {"press", "dbar", series(n, [&](int i) { return 10.0 + speed * (i / fs); })},
      {"Shear1", "1/s", synth_shear_series(n, fs, speed, eps, 10.0, 11)},
      {"Shear2", "1/s", synth_shear_series(n, fs, speed, eps, 10.0, 12)},
      {"temp", "degC", std::vector<double>(n, 10.0)},
      {"cond", "mS/cm", std::vector<double>(n, 40.0)},
      {"vel", "m/s", std::vector<double>(n, speed)},
      {"Time", "s", series(n, [&](int i) { return i / fs; })},
      {"pshear", "s", noise(n, 0.01, 13)},
  });
}

Tshear_args::Tshear_args() {
  press_name = "press";
  shear_names = "she1,she2";
  temp_name = "temp";
  acc_name = "acc";
  keep_names = "fluo,cond";
  density = 1024.0;
  fs = 1024.0;
  range_min = -1.0e6;
  range_max = 1.0e6;
  // One sensitivity for each of the two names in shear_names; n_shear counts them.
  shear_sens = {0.003, 0.003};
  n_shear = 2;
}

void run_shear(Topddata& data, Tshear_args& a) {
  const Tshear_names names = process_shear(data, a, a.log, a.msg);
  // The shear stage returns the names of the columns it wrote, and these replace the raw input
  // names so later stages read the outputs.
  a.shear_names = names.shear_names;
  a.vel_name = names.vel_name;
}

Teps_args::Teps_args() {
  press_name = "press";
  shear_names = "Shear1,Shear2";
  temp_name = "temp";
  cond_name = "cond";
  vel_name = "vel";
  wave_min = 2.0;
  wave_max = 30.0;
  fs = 1024.0;
  interval = 0.5;
}

void run_eps(Topddata& data, Teps_args& a) { process_eps(data, a, a.log, a.msg, a.sections); }

std::string run_chain(Topddata& data, Tshear_args& s, Teps_args& e) {
  run_shear(data, s);
  // An error from the shear stage ends the chain, so the dissipation stage never runs on its
  // output.
  if (!s.msg.empty()) return s.msg;
  e.shear_names = s.shear_names;
  e.vel_name = s.vel_name;
  // Rate, mode, pressure and temperature names follow the shear record; cond_name and the
  // wavenumber limits keep the dissipation defaults.
  e.fs = s.fs;
  e.mode = s.mode;
  e.press_name = s.press_name;
  e.temp_name = s.temp_name;
  run_eps(data, e);
  return e.msg;
}

// v is taken by value, so sorting leaves the caller's vector alone. An even count averages the
// middle pair: {4,1,3,2} sorts to {1,2,3,4}, m is 2, and the result is 2.5.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

bool all_finite(const Topddata& data) {
  for (const Tdatacol& c : data.columns) {
    for (double v : c.values) {
      if (!std::isfinite(v)) return false;
    }
  }
  return true;
}
