// Dissipation stage, steps 1 to 8: sensor list, velocity, distance, conductivity spike check,
// section table, temperature, quick dissipation estimate and hand-over to the averaging.
#include <algorithm>
#include <cmath>

#include "dataset/text_rules.h"
#include "numerics/dissipation_fit.h"
#include "numerics/spike_check.h"
#include "pipeline/eps_steps.h"
#include "pipeline/spike_step.h"
#include "pipeline/stage_guard.h"

namespace {

constexpr int spectrum_points = section_len / 2 + 1;

// Section means of a numeric column: the valid values among the section's 512 rows, summed
// in row order. Sections overlap by half, so every row is summed twice; the sum of two half
// sections would round differently.
void fill_numeric_means(const std::vector<double>& values, int sections, std::vector<double>& out) {
  for (int s = 0; s < sections; ++s) {
    const double* v = values.data() + static_cast<std::size_t>(s) * section_step;
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < section_len; ++i) {
      if (v[i] != missing_value) {
        sum += v[i];
        ++count;
      }
    }
    out[s] = count > 0 ? sum / count : missing_value;
  }
}

// Last valid text of each section.
void fill_text_lasts(const std::vector<std::string>& texts, int sections,
                     std::vector<std::string>& out) {
  for (int s = 0; s < sections; ++s) {
    const int first = s * section_step;
    for (int r = first + section_len - 1; r >= first; --r) {
      if (texts[r] != missing_text) {
        out[s] = texts[r];
        break;
      }
    }
  }
}

bool all_valid(const double* v, int n) {
  for (int i = 0; i < n; ++i) {
    if (v[i] == missing_value) return false;
  }
  return true;
}

// Working arrays of the rate estimate, allocated once per sensor.
struct Tsection_buffers {
  std::vector<double> x = std::vector<double>(section_len);
  std::vector<double> periodogram = std::vector<double>(section_len);
  std::vector<double> k = std::vector<double>(spectrum_points);
  std::vector<double> spectrum = std::vector<double>(spectrum_points);
};

// Dissipation rate of one section of 512 valid shear values at mean speed v and temperature T;
// missing_value when the section cannot be analysed without a floating-point fault.
// `band`, when given, receives the fit's band.
double section_rate(const double* shear, double v, double T, const Teps_params& p,
                    Tsection_buffers& b, Tfit_band* band) {
  return fault_free_value([&] {
    std::copy(shear, shear + section_len, b.x.begin());
    std::string detrend_msg;
    detrend(b.x.data(), section_len, detrend_msg);
    power_spectrum(b.x.data(), section_len, b.periodogram.data());
    section_wave_numbers(b.k.data(), section_len, p.fs, v);
    // One-sided spectrum per unit frequency; it goes to the fit without a factor |v|.
    fold_spectrum(b.periodogram.data(), section_len, p.fs, b.spectrum.data());
    const double rate =
        eps_fit(b.spectrum.data(), b.k.data(), spectrum_points, T, p.wave_min, p.wave_max, band);
    // A rate that is not positive has no logarithm later; it counts as no estimate.
    return rate > 0.0 ? rate : missing_value;
  });
}

}  // namespace

void build_sensor_list(const Topddata& data, const Teps_params& p, Teps_work& w) {
  const std::vector<std::string> entries = split_comma_text(p.shear_names);
  w.shear_count = static_cast<int>(entries.size());
  for (const std::string& entry : entries) {
    const int col = find_column(data, entry);
    w.sensors.push_back(col);
    if (col < 0) {
      w.error = "wrong parameter, shear data column \"" + entry + "\" not found!";
      return;
    }
    if (is_text_column(data, col)) {
      w.error = "wrong parameter, shear data column \"" + entry + "\" contains string values!";
      return;
    }
  }
  const int pshear = find_column(data, "pshear");
  if (pshear >= 0) {
    if (is_text_column(data, pshear)) {
      w.error = "wrong parameter, shear data column \"pshear\" contains string values!";
      return;
    }
    w.sensors.push_back(pshear);
    w.pseudo_present = true;
  }
}

void check_eps_parameters(const Teps_params& p, Teps_work& w) {
  if (!std::isfinite(p.fs) || !std::isfinite(p.interval) || !std::isfinite(p.wave_min) ||
      !std::isfinite(p.wave_max)) {
    w.error = "wrong parameter, processing parameters must be numbers!";
  } else if (p.fs <= 0.0) {
    w.error = "wrong parameter, sampling frequency must be greater than 0!";
  } else if (p.interval <= 0.0) {
    w.error = "wrong parameter, averaging interval must be greater than 0!";
  } else if (!is_known_deployment_mode(p.mode)) {
    w.error = "wrong parameter, unknown deployment mode!";
  }
}

void find_velocity(const Topddata& data, const Teps_params& p, Teps_work& w) {
  w.vel = find_column(data, p.vel_name);
  if (w.vel < 0) {
    w.error = "Velocity column \"" + p.vel_name + "\" not found!";
  } else if (is_text_column(data, w.vel)) {
    w.error = "Velocity column \"" + p.vel_name + "\" contains string values!";
  }
}

void add_distance(Topddata& data, const Teps_params& p, Teps_work& w,
                  std::vector<std::string>& log) {
  insert_column(data, data.col_count, "Dist", column_numeric, "m");
  std::vector<double>& dist = data.columns[data.col_count - 1].values;
  const std::vector<double>& vel = data.columns[w.vel].values;
  double travelled = 0.0;
  for (std::size_t i = 0; i < dist.size(); ++i) {
    if (i > 0 && vel[i] != missing_value) {
      // A row without a velocity (or with one beyond any scale) adds no distance.
      const double step = guarded_quotient(vel[i], p.fs);
      if (step != missing_value) travelled += std::fabs(step);
    }
    dist[i] = travelled;
  }
  log.push_back("distance, distance column \"Dist\" added (elapsed meter)");
}

void check_conductivity(Topddata& data, const Teps_params& p, Teps_work& w,
                        std::vector<std::string>& log) {
  const int col = p.cond_name.empty() ? -1 : find_column(data, p.cond_name);
  // A conductivity column stored as text counts as no conductivity sensor.
  if (col < 0 || is_text_column(data, col)) {
    log.push_back("quick_eps, no conductivity sensor found!");
    return;
  }
  w.cond = col;
  spike_check_column(data.columns[col].values.data(), data.row_count, p.cond_name, w.error, log);
}

void build_section_table(const Topddata& data, Teps_work& w) {
  Topddata& table = w.table;
  init_opddata(table);
  table.info_lines = data.info_lines;
  table.starttime = data.starttime;
  table.latitude = data.latitude;
  table.longitude = data.longitude;
  table.depth = data.depth;
  for (int c = 0; c < data.col_count; ++c) {
    insert_column(table, c, data.names[c], data.columns[c].kind, data.units[c]);
  }
  if (!w.error.empty()) return;
  const int sections = (data.row_count - section_step) / section_step;
  if (sections < 1) {
    // Say why: the cuts of the shear stage (range, minimum speed) left too few rows.
    w.error = "wrong parameter, Length of sections not match with overlap length! (" +
              std::to_string(data.row_count) + (data.row_count == 1 ? " row is" : " rows are") +
              " left after the pressure/distance range and minimum speed (minspeed) cuts; a "
              "section needs at least " +
              std::to_string(2 * section_step) + ")";
    return;
  }
  append_lines(table, sections);
  for (int c = 0; c < data.col_count; ++c) {
    if (data.columns[c].kind == column_text) {
      fill_text_lasts(data.columns[c].texts, sections, table.columns[c].texts);
    } else {
      fill_numeric_means(data.columns[c].values, sections, table.columns[c].values);
    }
  }
}

void find_temperature(const Topddata& data, const Teps_params& p, Teps_work& w) {
  w.temp = find_column(data, p.temp_name);
  if (w.temp < 0) {
    w.error = "wrong parameter, temperature data column not found!";
  } else if (is_text_column(data, w.temp)) {
    w.error = "wrong parameter, temperature data column contains string values!";
  }
}

void quick_eps_column(const Topddata& data, const Teps_params& p, Teps_work& w, std::size_t e,
                      std::vector<std::string>& log) {
  Topddata& table = w.table;
  const int sections = table.row_count;
  const int col = w.sensors[e];
  const std::string name = w.pseudo_present && e == w.sensors.size() - 1
                               ? std::string("peps")
                               : "epsilon" + std::to_string(e + 1);
  table.names[col] = name;
  table.units[col] = "W/kg";
  if (!w.rate_names.empty()) w.rate_names += ",";
  w.rate_names += name;
  Tsection_buffers buffers;
  const double* shear = data.columns[col].values.data();
  // Read per section: a sensor that is also the velocity or temperature column overwrites
  // them section by section, as the rates replace the means.
  for (int s = 0; s < sections; ++s) {
    const double v = table.columns[w.vel].values[s];
    const double T = table.columns[w.temp].values[s];
    const double* section = shear + static_cast<std::size_t>(s) * section_step;
    double rate = missing_value;
    const bool wanted = w.only_section < 0 || s == w.only_section;
    if (wanted && v != missing_value && v != 0.0 && all_valid(section, section_len)) {
      Tfit_band band;
      rate = section_rate(section, v, T, p, buffers, w.spectra ? &band : nullptr);
      if (w.spectra) {
        Tprobe_spectrum& probe = w.spectra->probes[e];
        keep_probe_spectrum(buffers.k.data(), buffers.spectrum.data(), nullptr, spectrum_points,
                            probe);
        probe.band_low = band.low;
        probe.band_high = band.high;
      }
    }
    table.columns[col].values[s] = rate;
  }
  log.push_back("quick_eps, dissipation rate column \"" + name + "\" calculated");
}

void quick_eps(const Topddata& data, const Teps_params& p, Teps_work& w,
               std::vector<std::string>& log) {
  for (std::size_t e = 0; e < w.sensors.size(); ++e) quick_eps_column(data, p, w, e, log);
}

void copy_header(const Topddata& from, Topddata& to) {
  to.info_lines = from.info_lines;
  to.starttime = from.starttime;
  to.latitude = from.latitude;
  to.longitude = from.longitude;
  to.depth = from.depth;
}

void hand_over(Topddata& data, const Teps_work& w) {
  clear_opddata(data);
  copy_header(w.table, data);
}
