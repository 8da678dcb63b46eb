// Casts as a field instrument records them, through the whole chain in memory: an 8-pole
// anti-aliasing filter at 100 Hz, white electronic noise on the shear channels, two probes whose
// spatial response differs from the nominal 50 cpm (45 and 56 cpm), and 10-m layers of known
// rate. The processor is told the nominal probe response, and the filter or not.
//
//   Tfield_result r;
//   run_field_cast({0.9, 0.0, 1}, field_layers(), r);   // f_aa 0: the filter not told
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "app/checkparameter.h"
#include "app/settings.h"
#include "app/stage_params.h"
#include "numerics/shear_dissipation.h"
#include "pipeline/eps_stage.h"
#include "pipeline/shear_stage.h"
#include "synth/synthetic_cast.h"

inline constexpr double field_aa = 100.0;          // Hz, the instrument's filter
inline constexpr double field_noise = 0.01;        // 1/s rms on each shear channel
inline constexpr double field_k0[2] = {45.0, 56.0};  // cpm, the probes' responses
inline constexpr double field_first_bottom = 15.0;   // dbar, the first layer from the surface
inline constexpr double field_thickness = 10.0;      // m, the other layers
inline constexpr double field_margin = 2.5;          // dbar kept from a layer's edges
inline constexpr double field_off = 0.2;             // decades: "more than this off"

struct Tfield_case {
  double speed = 0.9;  // m/s
  double f_aa = 0.0;   // Hz told to the processor; 0: none
  int seed = 1;
};

struct Tfield_result {
  std::vector<std::vector<double>> errors;  // per layer: log10(epsilon / truth) of its bins
  int bins = 0, missing = 0;          // bins inside layers, and those without "epsilon"
  int off_bins = 0;                   // bins whose "epsilon" (flag 0 probes) is > field_off off
  int estimates = 0, off_unflagged = 0;  // probe estimates inside layers; > field_off off, flag 0
  int off_flagged = 0;                   // ... > field_off off and flagged
  std::vector<std::string> log;          // the dissipation stage's processing information
  std::string error;                     // a stage's message, empty when the run went through
};

inline double field_layer_top(std::size_t layer) {
  return layer == 0 ? 0.0 : field_first_bottom + field_thickness * static_cast<double>(layer - 1);
}

// The layer holding `press` at least field_margin inside it (the first from 7 dbar), else -1.
inline int field_layer(const std::vector<double>& values, double press) {
  for (std::size_t l = 0; l < values.size(); ++l) {
    const double top = l == 0 ? 7.0 - field_margin : field_layer_top(l);
    const double bottom = l == 0 ? field_first_bottom : field_layer_top(l) + field_thickness;
    if (press >= top + field_margin && press <= bottom - field_margin) return static_cast<int>(l);
  }
  return -1;
}

inline const std::vector<double>& field_column(const Topddata& d, const std::string& name) {
  static const std::vector<double> none;
  const int c = find_column(d, name);
  return c >= 0 ? d.columns[c].values : none;
}

// Adds the run of one cast to r (layer values [W/kg] from the surface down).
inline void run_field_cast(const Tfield_case& c, const std::vector<double>& values,
                           Tfield_result& r) {
  Tsynthparams sp;
  sp.speed = c.speed;
  sp.seed = static_cast<std::uint64_t>(c.seed);
  sp.probe_k0 = {field_k0[0], field_k0[1]};
  sp.aa_cutoff = field_aa;
  sp.shear_noise = field_noise;
  for (std::size_t l = 0; l < values.size(); ++l) sp.layers.push_back({field_layer_top(l), values[l]});
  const double depth = field_layer_top(values.size() - 1) + field_thickness + 2.0;
  sp.minutes = (depth / c.speed + 8.0) / 60.0;
  Tsynthcast cast = make_synthetic_cast(sp);
  Tsettings s;
  default_settings(s);
  std::string msg;
  const std::string f_aa = "f_aa=" + std::to_string(c.f_aa);
  for (const std::string& set : {std::string("sname_shear=she1,she2"),
                                 std::string("shear_sensi=0.003,0.003"), std::string("eps_method=1"),
                                 std::string("press_step=1"), std::string("minspeed=0.1"), f_aa}) {
    const std::size_t eq = set.find('=');
    set_setting(s, set.substr(0, eq), set.substr(eq + 1), msg);
  }
  if (!checkparameter(s, msg)) {
    r.error = msg;
    return;
  }
  std::vector<std::string> log;
  const Tshear_names names = process_shear(cast.data, shear_params(s), log, msg);
  if (!msg.empty()) {
    r.error = "shear stage: " + msg;
    return;
  }
  Teps_sections sections;
  log.clear();
  process_eps(cast.data, eps_params(s, names), log, msg, &sections);
  if (!msg.empty()) {
    r.error = "dissipation stage: " + msg;
    return;
  }
  r.log = log;
  r.errors.resize(values.size());
  const std::vector<double>& press = field_column(cast.data, "press");
  const std::vector<double>& eps = field_column(cast.data, "epsilon");
  for (std::size_t b = 0; b < press.size(); ++b) {
    const int layer = field_layer(values, press[b]);
    if (layer < 0) continue;
    ++r.bins;
    if (eps[b] == missing_value) {
      ++r.missing;
      continue;
    }
    r.errors[layer].push_back(eps[b] - std::log10(values[layer]));
    if (std::fabs(r.errors[layer].back()) > field_off) ++r.off_bins;
  }
  const Topddata& t = sections.table;
  const std::vector<double>& section_press = field_column(t, "press");
  for (int p = 1; p <= 2; ++p) {
    const std::vector<double>& rate = field_column(t, "eps" + std::to_string(p));
    const std::vector<double>& flags = field_column(t, "flags" + std::to_string(p));
    for (int i = 0; i < t.row_count; ++i) {
      const int layer = field_layer(values, section_press[i]);
      if (layer < 0 || rate[i] == missing_value || !(rate[i] > 0.0)) continue;
      ++r.estimates;
      const bool off = std::fabs(std::log10(rate[i] / values[layer])) > field_off;
      if (off && flags[i] == 0.0) ++r.off_unflagged;
      if (off && flags[i] != 0.0) ++r.off_flagged;
    }
  }
  free_opddata(sections.table);
  free_opddata(cast.data);
}
