#include "app/plot/profile_panels.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "app/plot/display_unit.h"
#include "dataset/deployment_mode.h"
#include "dataset/text_rules.h"

namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

bool is_numeric_column(const Topddata& data, int col) {
  return col >= 0 && data.columns[static_cast<std::size_t>(col)].kind == column_numeric;
}

// The column's cells as axis values: missing cells (and non-positive ones on a log axis whose
// file holds plain values) become NaN.
std::vector<double> axis_values(const Topddata& data, int col, bool take_log10) {
  const std::vector<double>& cells = data.columns[static_cast<std::size_t>(col)].values;
  std::vector<double> values(cells.size(), nan);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const double v = cells[i];
    if (!is_valid(v) || !std::isfinite(v)) continue;
    if (take_log10) {
      if (v > 0) values[i] = std::log10(v);
    } else {
      values[i] = v;
    }
  }
  return values;
}

bool has_value(const std::vector<double>& values) {
  for (double v : values) {
    if (!std::isnan(v)) return true;
  }
  return false;
}

// Adds the curve of column `name` if it exists and is numeric; returns its index or -1.
int add_curve(const Topddata& data, const std::string& name, bool take_log10,
              Tprofile_panel& panel) {
  const int col = find_column(data, name);
  if (!is_numeric_column(data, col)) return -1;
  panel.curves.push_back(
      {data.names[static_cast<std::size_t>(col)], axis_values(data, col, take_log10), {}});
  return static_cast<int>(panel.curves.size()) - 1;
}

// The note of a panel without a single value.
void note_if_empty(const std::vector<std::string>& names, Tprofile_panel& panel) {
  for (const Tprofile_curve& curve : panel.curves) {
    if (has_value(curve.values)) return;
  }
  std::string listed;
  for (const std::string& name : names) listed += (listed.empty() ? "\"" : " or \"") + name + "\"";
  panel.note = panel.curves.empty() ? "no column " + listed + " in the file"
                                    : "column " + listed + " holds no values";
}

// Probe numbers of the columns "<prefix><N>", in column order.
std::vector<int> probe_numbers(const Topddata& data, std::string_view prefix) {
  std::vector<int> probes;
  for (const std::string& name : data.names) {
    if (name.size() <= prefix.size() || !same_text(std::string_view(name).substr(0, prefix.size()), prefix))
      continue;
    int n = 0;
    bool digits = true;
    for (char c : name.substr(prefix.size())) {
      if (c < '0' || c > '9' || n > 1000) {
        digits = false;
        break;
      }
      n = n * 10 + (c - '0');
    }
    if (digits) probes.push_back(n);
  }
  return probes;
}

std::vector<char> flag_mask(const Topddata& data, int col) {
  const std::vector<double>& cells = data.columns[static_cast<std::size_t>(col)].values;
  std::vector<char> mask(cells.size(), 0);
  for (std::size_t i = 0; i < cells.size(); ++i) mask[i] = is_valid(cells[i]) && cells[i] != 0;
  return mask;
}

// True when a rate column holds the rate itself: its unit names no logarithm ("W/kg" of a
// section file, "W kg-1" of a NetCDF result); profiles hold log10 under "log(W/kg)". Without a
// unit (MAT results keep units only when every column has one) the cells tell: a rate in W/kg
// is positive and below 1, its log10 negative, so a column with a valid cell of 0 or less holds
// log10 values.
bool holds_linear_rate(const Topddata& data, int col) {
  const std::string_view unit = trim_text(data.units[static_cast<std::size_t>(col)]);
  if (!unit.empty())
    return !same_text(unit.substr(0, std::min<std::size_t>(unit.size(), 3)), "log");
  bool any = false;
  for (double v : data.columns[static_cast<std::size_t>(col)].values) {
    if (!is_valid(v) || !std::isfinite(v)) continue;
    if (v <= 0) return false;
    any = true;
  }
  return any;
}

// Adds the rate column `name`, taking log10 of a linear one.
int add_rate_curve(const Topddata& data, const std::string& name, Tprofile_panel& panel) {
  const int col = find_column(data, name);
  return add_curve(data, name, is_numeric_column(data, col) && holds_linear_rate(data, col), panel);
}

Tprofile_panel rate_panel(const Topddata& data) {
  Tprofile_panel panel{"Dissipation rate", "W/kg", true, {}, {}, {}, {}};
  std::vector<std::string> names;
  // Per probe: "epsilon<p>" of a profile, "eps<p>" of a section file.
  for (const char* prefix : {"epsilon", "eps"}) {
    for (int probe : probe_numbers(data, prefix)) {
      const std::string name = prefix + std::to_string(probe);
      names.push_back(name);
      const int curve = add_rate_curve(data, name, panel);
      const int flags = find_column(data, flag_column_name(probe));
      if (curve >= 0 && is_numeric_column(data, flags)) {
        panel.curves[static_cast<std::size_t>(curve)].flagged = flag_mask(data, flags);
      }
    }
  }
  names.push_back("epsilon");
  if (add_rate_curve(data, "epsilon", panel) >= 0) {
    const int low = find_column(data, "epsilon_lo");
    const int high = find_column(data, "epsilon_hi");
    if (is_numeric_column(data, low) && is_numeric_column(data, high)) {
      panel.band_low = axis_values(data, low, holds_linear_rate(data, low));
      panel.band_high = axis_values(data, high, holds_linear_rate(data, high));
    }
  }
  note_if_empty(names, panel);
  return panel;
}

Tprofile_panel single_panel(const Topddata& data, const std::string& title,
                            const std::string& default_unit, const std::vector<std::string>& names,
                            bool log_axis) {
  Tprofile_panel panel{title, default_unit, log_axis, {}, {}, {}, {}};
  for (const std::string& name : names) {
    const int curve = add_curve(data, name, log_axis, panel);
    if (curve < 0) continue;
    const std::string& unit = data.units[static_cast<std::size_t>(find_column(data, name))];
    panel.unit = display_unit(unit, default_unit);
    break;
  }
  note_if_empty(names, panel);
  return panel;
}

}  // namespace

std::string flag_column_name(int probe) { return "flags" + std::to_string(probe); }

bool build_profile(const Topddata& result, const Tsettings& settings, Tprofile& profile,
                   std::string& msg) {
  profile = Tprofile{};
  // A towed result is drawn against its distance whatever the settings say: only the
  // dissipation stage of a towed run writes that column.
  profile.towed = deployment_mode(settings.vert_mode) == Tdeployment_mode::towed ||
                  is_numeric_column(result, find_column(result, "Dist"));
  profile.coord_name = profile.towed ? "Dist" : settings.sname_press;
  const int coord = find_column(result, profile.coord_name);
  if (!is_numeric_column(result, coord)) {
    msg = "no numeric " + std::string(profile.towed ? "distance" : "pressure") + " column \"" +
          profile.coord_name + "\" in the file";
    return false;
  }
  profile.coord_unit = display_unit(result.units[static_cast<std::size_t>(coord)], profile.towed ? "m" : "dbar");
  profile.coord = axis_values(result, coord, false);
  const std::string vel = settings.sname_vel.empty() ? "vel" : settings.sname_vel;
  profile.panels.push_back(rate_panel(result));
  profile.panels.push_back(single_panel(result, "Temperature",
                                        "\xB0"
                                        "C",
                                        {settings.sname_temp}, false));
  profile.panels.push_back(single_panel(result, "Salinity", "psu", {"Sal"}, false));
  profile.panels.push_back(single_panel(result, "Sigma-t", "kg/m\xB3", {"sig_t", "dens"}, false));
  Tprofile_panel& density = profile.panels.back();
  if (!density.curves.empty() && same_text(density.curves.front().name, "dens"))
    density.title = "Density";
  profile.panels.push_back(single_panel(result, "N\xB2", "1/s\xB2", {"BVF"}, true));
  profile.panels.push_back(single_panel(result, "Speed", "m/s", {vel}, false));
  return true;
}

bool coordinate_span(const Tprofile& profile, double& low, double& high) {
  low = std::numeric_limits<double>::infinity();
  high = -low;
  for (double c : profile.coord) {
    if (std::isnan(c)) continue;
    low = std::min(low, c);
    high = std::max(high, c);
  }
  return low <= high;
}

std::vector<std::string> profile_readout(const Tprofile& profile, double coord) {
  std::vector<std::string> lines;
  std::size_t nearest = profile.coord.size();
  for (std::size_t i = 0; i < profile.coord.size(); ++i) {
    if (std::isnan(profile.coord[i])) continue;
    if (nearest == profile.coord.size() ||
        std::abs(profile.coord[i] - coord) < std::abs(profile.coord[nearest] - coord)) {
      nearest = i;
    }
  }
  if (nearest == profile.coord.size()) return lines;
  char number[32];
  auto format = [&](double value, const char* form) {
    std::snprintf(number, sizeof number, form, value);
    return std::string(number);
  };
  lines.push_back(profile.coord_name + " " + format(profile.coord[nearest], "%.2f") + " " +
                  profile.coord_unit);
  for (const Tprofile_panel& panel : profile.panels) {
    std::string line = panel.title;
    for (const Tprofile_curve& curve : panel.curves) {
      if (nearest >= curve.values.size() || std::isnan(curve.values[nearest])) continue;
      const double v = curve.values[nearest];
      if (panel.curves.size() > 1) line += " " + curve.name;
      line += " " + (panel.log_axis ? format(std::pow(10.0, v), "%.3g") : format(v, "%.4g"));
      if (nearest < curve.flagged.size() && curve.flagged[nearest]) line += " (flagged)";
    }
    if (line.size() == panel.title.size()) continue;
    lines.push_back(line + " " + panel.unit);
  }
  return lines;
}
