#include "app/atomix_output.h"

#include <cmath>
#include <utility>

#include "app/result_provenance.h"
#include "dataset/deployment_mode.h"
#include "dataset/text_rules.h"
#include "files/date_time.h"
#include "files/netcdf_metadata.h"
#include "numerics/shear_despike.h"
#include "numerics/shear_dissipation.h"
#include "pipeline/eps_steps.h"

namespace {

// 1950-01-01 as a day count since 1899-12-30.
constexpr double days_1950 = 18264.0;

const double* column_of(const Topddata& data, const std::string& name) {
  const int col = find_column(data, name);
  return col >= 0 && data.columns[col].kind == column_numeric ? data.columns[col].values.data()
                                                              : nullptr;
}

// Acceleration columns in m/s^2 are ACC; others keep their unit as VIB.
std::string acceleration_units(const Topddata& data, const std::string& name) {
  const int col = find_column(data, name);
  if (col < 0 || col >= static_cast<int>(data.units.size())) return "";
  const std::string unit(trim_text(data.units[col]));
  if (unit == "m/s\xB2" || unit == "m/s^2" || unit == "m/s2" || unit == "m s-2") return "m s-2";
  return udunits_form(unit);
}

const char* direction(Tdeployment_mode mode) {
  return mode == Tdeployment_mode::sinking   ? "down"
         : mode == Tdeployment_mode::raising ? "up"
                                             : "horizontal";
}

std::string joined_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

double value_or_missing(double v) { return std::isfinite(v) ? v : missing_value; }

}  // namespace

double atomix_start_days(double starttime) { return starttime - days_1950; }

bool write_atomix_series(const Tsettings& s, const Topddata& sheared, const Tshear_names& names,
                         const Tshear_kept& kept, Tatomix_writer& out, std::string& msg) {
  if (sheared.starttime == missing_value) {
    msg =
        "the input gives no start time, which the ATOMIX result's TIME needs; "
        "_atomix.nc was not written";
    return false;
  }
  Tatomix_series series;
  series.rows = sheared.row_count;
  series.start_days = atomix_start_days(sheared.starttime);
  series.seconds = column_of(sheared, "Time");
  series.pressure = column_of(sheared, s.sname_press);
  series.temperature = column_of(sheared, s.sname_temp);
  series.speed = column_of(sheared, names.vel_name);
  for (const std::string& name : split_comma_text(names.shear_names))
    series.shear_cleaned.push_back(column_of(sheared, name));
  // With the spike check of the raw probes (no collision despike) nothing changed the
  // converted shear: level 1 holds the same series.
  series.shear_converted = series.shear_cleaned;
  for (std::size_t p = 0; p < kept.before_despike.size() && p < series.shear_converted.size(); ++p)
    series.shear_converted[p] = kept.before_despike[p].data();
  const std::vector<std::string> acc = split_comma_text(s.sname_acc);
  for (const std::string& name : acc) {
    if (const double* values = column_of(sheared, name)) series.acceleration.push_back(values);
  }
  if (!acc.empty()) series.acc_units = acceleration_units(sheared, acc.front());
  for (const double* column : series.shear_cleaned) {
    if (column == nullptr || series.seconds == nullptr) {
      msg = "the shear stage's output lacks a column the ATOMIX result needs";
      return false;
    }
  }
  return out.write_series(series, msg);
}

bool finish_atomix(const Tsettings& s, Teps_sections& k, const Tshear_kept& kept,
                   const Topddata& header, const Tnetcdf_globals& common,
                   const std::vector<std::string>& processing_lines, Tatomix_writer& out,
                   std::string& msg) {
  const int windows = k.sections, probes = k.probes;
  Tatomix_estimates e;
  e.windows = windows;
  e.probes = probes;
  e.fft_segments = k.nominal_segments;
  e.vib_sensors = k.acc_channels;
  e.spec_std = spectrum_ln_sd(k.nominal_segments - k.acc_channels);
  e.window_rows = std::move(k.window_rows);
  e.speed = std::move(k.speed);
  e.kvisc = std::move(k.nu);
  const Topddata& table = k.table;
  const int press = find_column(table, "press"), time = find_column(table, "Time");
  const double start = atomix_start_days(header.starttime);
  e.time.resize(windows);
  e.pressure.resize(windows);
  e.eps_final.resize(windows);
  for (int w = 0; w < windows; ++w) {
    const double t = time >= 0 ? table.columns[time].values[w] : missing_value;
    e.time[w] = t == missing_value ? missing_value : start + t / 86400.0;
    e.pressure[w] = press >= 0 ? table.columns[press].values[w] : missing_value;
    e.eps_final[w] = k.combined[w] > 0.0 ? k.combined[w] : missing_value;
  }
  const std::size_t cells = static_cast<std::size_t>(windows) * probes;
  for (auto* v :
       {&e.eps, &e.eps_std, &e.fom, &e.mad, &e.kmax, &e.kmin, &e.var_resolved, &e.despike_fraction})
    v->assign(cells, missing_value);
  for (auto* v : {&e.flags, &e.n_s, &e.despike_passes, &e.segments_used, &e.channels_removed})
    v->assign(cells, 0);
  // No estimate, no method.
  e.method.assign(cells, atomix_int_missing);
  for (int w = 0; w < windows; ++w) {
    for (int p = 0; p < probes; ++p) {
      const std::size_t from = static_cast<std::size_t>(p) * windows + w;
      const std::size_t to = static_cast<std::size_t>(w) * probes + p;
      const Tdiss_estimate& x = k.estimates[from];
      e.flags[to] = x.flags;
      e.segments_used[to] = k.segments_used[from];
      e.channels_removed[to] = k.channels_removed[from];
      e.despike_fraction[to] = k.despike_fraction[from];
      e.despike_passes[to] = static_cast<std::size_t>(p) < kept.passes.size() ? kept.passes[p] : 0;
      if (x.flags == flag_no_estimate) continue;
      e.eps[to] = x.eps;
      e.eps_std[to] = value_or_missing(x.ln_sd);
      e.fom[to] = value_or_missing(x.fm);
      // ATOMIX states MAD in natural logarithms; the estimate keeps decades.
      e.mad[to] = x.mad * std::log(10.0);
      e.kmax[to] = x.k_max;
      // The estimate uses the points from the first wavenumber above 0.
      e.kmin[to] = k.k_low[w];
      e.var_resolved[to] = x.var_resolved;
      e.method[to] = static_cast<int>(x.method);
      e.n_s[to] = x.n_s;
    }
  }

  Tatomix_attributes a;
  auto text = [&](const char* name, const std::string& value) {
    if (!value.empty()) a.texts.emplace_back(name, utf8_from_cp1252(value));
  };
  auto number = [&](const char* name, double value) {
    if (value != missing_value && std::isfinite(value)) a.numbers.emplace_back(name, value);
  };
  const double fs = s.sfrequency;
  const int span = (k.nominal_segments + 1) * s.fft_len / 2;  // samples of a window
  double first_time = missing_value, last_time = missing_value;
  double p_min = missing_value, p_max = missing_value;
  for (int w = 0; w < windows; ++w) {
    if (e.time[w] != missing_value) {
      if (first_time == missing_value) first_time = e.time[w];
      last_time = e.time[w];
    }
    const double p = e.pressure[w];
    if (p == missing_value) continue;
    p_min = p_min == missing_value ? p : std::min(p_min, p);
    p_max = p_max == missing_value ? p : std::max(p_max, p);
  }
  auto iso = [](double days_1950_based) {
    return days_1950_based == missing_value
               ? std::string()
               : format_iso_date_time(days_1950_based + days_1950) + "Z";
  };
  text("title", s.title);
  text("authors", s.authors);
  text("summary", s.summary);
  text("comment",
       "Dissipation rates of the corrected estimate; SH_SPEC_CLEAN is the spectrum each estimate "
       "was made from (vibration removed when goodman is 1; no instrument-response correction "
       "applied). MAD in natural logarithms. Windows are numbered from 1. EPSI_FLAGS holds flag 4 "
       "where ln(EPSI / the window's smallest EPSI) exceeds diss_ratio_limit times the mean "
       "EPSI_STD of the probes compared (those without flags 1 and 16).");
  text("platform_type", s.platform_type);
  text("source", s.source);
  a.texts.emplace_back("date_created", common.date_created);
  a.texts.emplace_back("date_update", common.date_created);
  text("time_coverage_start", iso(first_time));
  text("time_coverage_end", iso(last_time));
  text("profiling_direction", direction(deployment_mode(s.vert_mode)));
  // One conventions attribute, under the name the ATOMIX format requires (as its benchmark files
  // have it). CF 1.8 is the first version with groups; the standard names of the ATOMIX
  // variables are the format's own, not CF's.
  text("conventions", "CF-1.8, ACDD-1.3, ATOMIX");
  a.texts.emplace_back("history", common.history);
  text("data_mode", "D");
  text("input_file", common.source);
  text("input_sha256", common.source_sha256);
  text("product_version", common.product_version);
  // The optional descriptive attributes: settings under the attribute's name (project as
  // project_name).
  for (const auto& [name, member] : {std::pair{"institution", &Tsettings::institution},
                                     {"principal_investigator", &Tsettings::principal_investigator},
                                     {"project_name", &Tsettings::project},
                                     {"station_name", &Tsettings::station_name},
                                     {"references", &Tsettings::references},
                                     {"keywords", &Tsettings::keywords},
                                     {"license", &Tsettings::license},
                                     {"creator_name", &Tsettings::creator_name},
                                     {"creator_email", &Tsettings::creator_email},
                                     {"acknowledgement", &Tsettings::acknowledgement}})
    text(name, s.*member);
  text("cruise", s.cruise.empty() ? header.cruise : s.cruise);
  text("vessel", s.vessel.empty() ? header.ship : s.vessel);
  text("geospatial_vertical_positive", "down");
  for (const auto& [name, value] : common.settings)
    a.texts.emplace_back("setting_" + name, utf8_from_cp1252(value));
  text("processing_information", joined_lines(processing_lines));

  if (header.starttime != missing_value)
    number("time_reference_year", std::stod(format_iso_date_time(header.starttime).substr(0, 4)));
  number("geospatial_lat_min", header.latitude);
  number("geospatial_lat_max", header.latitude);
  number("geospatial_lon_min", header.longitude);
  number("geospatial_lon_max", header.longitude);
  number("geospatial_vertical_min", p_min);
  number("geospatial_vertical_max", p_max);
  // Every channel is sampled at the one rate.
  number("fs_fast", fs);
  number("fs_slow", fs);
  number("fft_length", s.fft_len);
  number("diss_length", span);
  number("overlap", span - section_step);
  number("fft_length_sec", s.fft_len / fs);
  number("diss_length_sec", span / fs);
  number("overlap_sec", (span - section_step) / fs);
  number("goodman", k.acc_channels > 0 ? 1 : 0);
  // The segments lose their mean only; no high-pass filter runs.
  number("HP_cut", 0.0);
  // The f_aa setting, or the Nyquist frequency when none is declared; the estimate trusted
  // wavenumbers up to 0.9 f_AA / speed.
  number("f_AA", k.f_aa);
  number("FOM_limit", fm_limit);
  // The factor of the flag-4 limit; each window's limit is it times the mean EPSI_STD of the
  // probes compared (see comment).
  number("diss_ratio_limit", diss_ratio_limit);
  number("despike_shear_fraction_limit", spike_fraction_limit);
  number("despike_shear_iterations_limit", Tshear_despike_params{}.max_passes);
  number("variance_resolved_limit", resolved_limit);
  number("fit_2_isr", fit_isr_limit);
  // Not an ATOMIX attribute: 1 when the inertial-subrange fits had the log bias removed.
  number("isr_unbiased", s.isr_unbiased);
  return out.write_estimates(e, a, msg) && out.finish(msg);
}
