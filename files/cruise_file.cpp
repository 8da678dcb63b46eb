/*
 * Writes a cruise of many profiles on one bin grid into a NetCDF file and reads such a file back
 * into a Tcruise. write_file builds the flat profile-major table and the global texts and plans
 * the variables. Then, holding netcdf_library_lock(), it puts the global attributes, the profile
 * and bin dimensions, the per-profile variables and the grid, defines every planned variable and
 * only then puts their values; each NetCDF call reports into one Tnc_status whose ok flag later
 * steps check. read_cruise_file opens a file under the same lock, and read_file finds the profile
 * dimension and the axis-Z grid, sizes the profiles and sends each variable, by its dimensions, to
 * the column reader or the per-profile reader.
 */
#include "files/cruise_file.h"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <limits>
#include <mutex>

#include "dataset/text_rules.h"
#include "files/date_time.h"
#include "files/file_io.h"
#include "files/netcdf_metadata.h"
#include "files/netcdf_reading.h"
#include "files/netcdf_variables.h"
#include "files/netcdf_writer.h"

namespace {

// Units of the written time variable; read_profile_variable does not rely on them but converts
// whatever units a file's time variable states.
constexpr const char* time_units = "seconds since 1970-01-01T00:00:00Z";
// The per-profile variables that put_profile_variables defines, handed to define_netcdf_variable
// with every planned variable.
constexpr const char* per_profile_coordinates = "time lat lon profile_name";

// Value of the deployment_mode attribute; read_global_attributes turns only an exact "towed" back
// into towed and anything else into vertical.
const char* mode_name(Tcruise_mode mode) {
  return mode == Tcruise_mode::towed ? "towed" : "vertical";
}

// The settings that name the sensors of a role of the column table, as the single results
// pass them to the writer.
std::vector<std::pair<std::string, std::string>> column_roles(const Tcruise& cruise) {
  // Walks the four roles in fixed order and, for each, every setting of that name, so pairs come
  // out role by role, and a setting given twice yields two pairs. Example: settings {sname_temp =
  // "T1"} give the single pair ("T1", "temp").
  std::vector<std::pair<std::string, std::string>> roles;
  for (const auto& [setting, role] : {std::pair{"sname_press", "press"}, {"sname_temp", "temp"},
                                      {"sname_cond", "cond"}, {"sname_vel", "vel"}}) {
    for (const auto& [name, value] : cruise.settings) {
      if (name == setting) roles.emplace_back(value, role);
    }
  }
  return roles;
}

// The title reads "Dissipation profiles of cruise X" or, with no cruise name, "... of a cruise".
// The summary names a distance grid when towed and a pressure grid otherwise.
Tnetcdf_globals cruise_globals(const Tcruise& cruise) {
  Tnetcdf_globals g;
  g.dimension = cruise.coordinate_name;
  g.title = "Dissipation profiles of " +
            (cruise.cruise.empty() ? std::string("a cruise") : "cruise " + cruise.cruise);
  g.summary =
      "Dissipation rate of turbulent kinetic energy per shear probe and combined, with "
      "temperature, salinity, sigma-t, sorted density and the squared buoyancy frequency, of "
      "every profile of the cruise on one grid of " +
      std::string(cruise.mode == Tcruise_mode::towed ? "distance" : "pressure") + " bins.";
  g.processing_level = "dissipation rates averaged in bins, profiles on one grid";
  g.history = cruise.history;
  g.date_created = cruise.date_created;
  g.product_version = cruise.product_version;
  g.settings = cruise.settings;
  g.column_roles = column_roles(cruise);
  g.license = cruise.credits.license;
  g.institution = cruise.credits.institution;
  g.creator_name = cruise.credits.creator_name;
  g.creator_email = cruise.credits.creator_email;
  g.project = cruise.credits.project;
  return g;
}

// Smallest and largest valid value; false when there is none.
bool value_range(const std::vector<double>& values, double& low, double& high) {
  // Starts from low = +infinity and high = -infinity and skips missing_value and non-finite
  // values, so an empty or all-missing vector leaves low above high and gives false. Example: {3,
  // missing_value, 1} gives low 1 and high 3.
  low = std::numeric_limits<double>::infinity();
  high = -low;
  for (double v : values) {
    if (v == missing_value || !std::isfinite(v)) continue;
    low = std::min(low, v);
    high = std::max(high, v);
  }
  return low <= high;
}

// Writes neither attribute when no valid value exists, so the file never states an infinite bound.
void put_range(Tnc_status& status, int file, const char* min_name, const char* max_name,
               const std::vector<double>& values) {
  double low = 0.0;
  double high = 0.0;
  if (!value_range(values, low, high)) return;
  put_double_att(status, file, NC_GLOBAL, min_name, low);
  put_double_att(status, file, NC_GLOBAL, max_name, high);
}

// Floors before converting, so a fraction falls to the earlier whole second: 0.9 and 0 both give
// 1970-01-01T00:00:00Z, and -0.5 gives the second before it.
std::string iso_time(double seconds) {
  const double whole = std::floor(seconds);
  const std::time_t t = static_cast<std::time_t>(whole);
  std::tm utc{};
  gmtime_r(&t, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

// The last date-time a profile's data reach: its start plus the span of its times since the
// recording's start (seconds since 1970); its start when the cruise holds no such times.
double profile_end(const Tcruise& cruise, std::size_t p) {
  // Reads the "Time" column over the profile's cells p * bins up to (p + 1) * bins, both clamped
  // to the column's length, so a short column gives a short or empty slice. Example: with 4 bins,
  // p = 1 reads cells 4 to 7; values 10, 12, missing, 15 give the start plus 5. A missing start is
  // returned unchanged.
  const Tcruise_profile& profile = cruise.profiles[p];
  const int elapsed = find_cruise_column(cruise, "Time");
  if (profile.time == missing_value || elapsed < 0) return profile.time;
  const std::vector<double>& values = cruise.columns[static_cast<std::size_t>(elapsed)].values;
  const std::size_t bins = cruise.bins.size();
  std::vector<double> times(values.begin() + static_cast<std::ptrdiff_t>(
                                                 std::min(values.size(), p * bins)),
                            values.begin() + static_cast<std::ptrdiff_t>(
                                                 std::min(values.size(), (p + 1) * bins)));
  double first = 0.0;
  double last = 0.0;
  return value_range(times, first, last) ? profile.time + (last - first) : profile.time;
}

void put_cruise_attributes(Tnc_status& status, int file, const Tcruise& cruise,
                           const Tnetcdf_globals& g) {
  put_provenance_attributes(status, file, g);
  put_text(status, file, NC_GLOBAL, "ship", utf8_from_cp1252(cruise.ship));
  put_text(status, file, NC_GLOBAL, "cruise", utf8_from_cp1252(cruise.cruise));
  std::vector<double> times, ends, lats, lons;
  for (std::size_t p = 0; p < cruise.profiles.size(); ++p) {
    times.push_back(cruise.profiles[p].time);
    ends.push_back(profile_end(cruise, p));
    lats.push_back(cruise.profiles[p].latitude);
    lons.push_back(cruise.profiles[p].longitude);
  }
  double first = 0.0;
  double last = 0.0;
  double end = 0.0;
  // The second call reuses `last` as a scratch low for the ends, so only first (the earliest
  // start) and end (the latest end) are used. Both calls need a valid value, and a profile with a
  // missing start adds a missing end that value_range skips.
  if (value_range(times, first, last) && value_range(ends, last, end)) {
    put_text(status, file, NC_GLOBAL, "time_coverage_start", iso_time(first));
    put_text(status, file, NC_GLOBAL, "time_coverage_end", iso_time(end));
  }
  put_range(status, file, "geospatial_lat_min", "geospatial_lat_max", lats);
  put_range(status, file, "geospatial_lon_min", "geospatial_lon_max", lons);
  // Only vertical casts state a vertical extent; the first and last bin centres serve as minimum
  // and maximum because the bins increase.
  if (cruise.mode == Tcruise_mode::vertical && !cruise.bins.empty()) {
    put_double_att(status, file, NC_GLOBAL, "geospatial_vertical_min", cruise.bins.front());
    put_double_att(status, file, NC_GLOBAL, "geospatial_vertical_max", cruise.bins.back());
    put_text(status, file, NC_GLOBAL, "geospatial_vertical_units", "dbar");
    put_text(status, file, NC_GLOBAL, "geospatial_vertical_positive", "down");
  }
  put_double_att(status, file, NC_GLOBAL, "bin_step", cruise.bin_step);
  put_text(status, file, NC_GLOBAL, "deployment_mode", mode_name(cruise.mode));
  const int method = cruise.eps_method;
  // Written as an integer attribute; read_global_attributes reads it back through double_attribute
  // and casts it to int.
  status(nc_put_att_int(file, NC_GLOBAL, "eps_method", NC_INT, 1, &method));
  put_setting_attributes(status, file, g);
}

// Returns -1 when the definition fails. Only double variables get missing_value as fill, so their
// unwritten cells read as missing; the integer index keeps the library's default fill.
int define_profile_variable(Tnc_status& status, int file, int profile_dim, const char* name,
                            nc_type type, const char* long_name) {
  int var = -1;
  status(nc_def_var(file, name, type, 1, &profile_dim, &var));
  if (!status.ok) return -1;
  if (type == NC_DOUBLE) status(nc_def_var_fill(file, var, 0, &missing_value));
  put_text(status, file, var, "long_name", long_name);
  return var;
}

// A text variable along the profile dimension (NC_CHAR, files/netcdf_variables.h).
int define_profile_texts(Tnc_status& status, int file, int profile_dim, const char* name,
                         const std::vector<std::string>& texts, const char* long_name) {
  // The text width is the longest entry of `texts`, the same width put_text_values later writes
  // with.
  const int var = define_text_variable(status, file, name, {&profile_dim, 1}, longest_text(texts));
  put_text(status, file, var, "long_name", long_name);
  return var;
}

// The per-profile variables: the profile index (the dimension's coordinate), its id (CF
// profile_id), time, position, file name, station and the input digest.
void put_profile_variables(Tnc_status& status, int file, int profile_dim, const Tcruise& cruise) {
  // Gathers every value first, numbering profiles 1, 2, ... in the order of cruise.profiles.
  // Stations are converted from Windows-1252 to UTF-8 here and read back with Ttext_form::cp1252;
  // ids, file names and digests are kept as stored.
  std::vector<std::string> ids, names, stations, digests;
  std::vector<double> times, lats, lons;
  std::vector<int> numbers;
  for (const Tcruise_profile& p : cruise.profiles) {
    ids.push_back(p.id);
    names.push_back(p.file_name);
    stations.push_back(utf8_from_cp1252(p.station));
    digests.push_back(p.source_sha256);
    times.push_back(p.time);
    lats.push_back(p.latitude);
    lons.push_back(p.longitude);
    numbers.push_back(static_cast<int>(numbers.size()) + 1);
  }
  const int index = define_profile_variable(status, file, profile_dim, "profile", NC_INT,
                                            "number of the profile in the cruise, in time order");
  put_text(status, file, index, "units", "1");
  const int id = define_profile_texts(status, file, profile_dim, "profile_name", ids,
                                      "profile: its result's name without _eps");
  put_text(status, file, id, "cf_role", "profile_id");
  const int time = define_profile_variable(status, file, profile_dim, "time", NC_DOUBLE,
                                           "start of the profile");
  put_text(status, file, time, "units", time_units);
  put_text(status, file, time, "standard_name", "time");
  put_text(status, file, time, "calendar", "standard");
  put_text(status, file, time, "axis", "T");
  const int lat = define_profile_variable(status, file, profile_dim, "lat", NC_DOUBLE, "latitude");
  put_text(status, file, lat, "units", "degrees_north");
  put_text(status, file, lat, "standard_name", "latitude");
  put_text(status, file, lat, "axis", "Y");
  const int lon =
      define_profile_variable(status, file, profile_dim, "lon", NC_DOUBLE, "longitude");
  put_text(status, file, lon, "units", "degrees_east");
  put_text(status, file, lon, "standard_name", "longitude");
  put_text(status, file, lon, "axis", "X");
  const int name = define_profile_texts(status, file, profile_dim, "file_name", names,
                                        "result file of the profile");
  const int station = define_profile_texts(status, file, profile_dim, "station", stations,
                                           "station of the profile");
  const int digest = define_profile_texts(status, file, profile_dim, "source_sha256", digests,
                                          "SHA-256 of the profile's input");
  put_text(status, file, digest, "comment", utf8_from_cp1252(cruise.sha256_comment));
  // Values come only after all definitions, and are skipped when an earlier call failed or there
  // is no profile.
  if (!status.ok || cruise.profiles.empty()) return;
  status(nc_put_var_int(file, index, numbers.data()));
  put_text_values(status, file, id, ids, longest_text(ids));
  put_text_values(status, file, name, names, longest_text(names));
  put_text_values(status, file, station, stations, longest_text(stations));
  put_text_values(status, file, digest, digests, longest_text(digests));
  status(nc_put_var_double(file, time, times.data()));
  status(nc_put_var_double(file, lat, lats.data()));
  status(nc_put_var_double(file, lon, lons.data()));
}

// The bin centres as the vertical coordinate, with the attributes of the column table's entry.
int put_grid_variable(Tnc_status& status, int file, int bin_dim, const Tcruise& cruise) {
  // The variable shares its name with the bin dimension, which makes it that dimension's
  // coordinate variable. Units come from the column table's entry when one matches the name, and
  // otherwise from cruise.coordinate_unit; long_name and standard_name come only from the entry.
  // Returns -1 when the definition fails.
  int var = -1;
  status(nc_def_var(file, cruise.coordinate_name.c_str(), NC_DOUBLE, 1, &bin_dim, &var));
  if (!status.ok) return -1;
  int probe = 0;
  const Tcolumn_metadata* entry = find_column_metadata(cruise.coordinate_name, probe);
  put_text(status, file, var, "units",
           entry != nullptr ? entry->units : std::string_view(cruise.coordinate_unit));
  if (entry != nullptr) {
    put_text(status, file, var, "long_name", entry->long_name);
    put_text(status, file, var, "standard_name", entry->standard_name);
  }
  put_text(status, file, var, "positive", "down");
  put_text(status, file, var, "axis", "Z");
  put_text(status, file, var, "comment", "bin centres");
  return var;
}

// The columns as one table of profiles * bins rows, profile-major, for the column writer.
Topddata flat_columns(const Tcruise& cruise) {
  // Each column is copied, then resized to profiles * bins rows, padded with missing_value or cut.
  // Example: 3 profiles of 10 bins give 30 rows, and a column of 25 values gains 5 missing cells
  // at its end.
  Topddata flat;
  init_opddata(flat);
  flat.row_count = static_cast<std::int32_t>(cruise.profiles.size() * cruise.bins.size());
  for (const Tcruise_column& column : cruise.columns) {
    flat.names.push_back(column.name);
    flat.units.push_back(column.unit);
    Tdatacol cells;
    cells.values = column_storage(static_cast<std::size_t>(flat.row_count));
    cells.values.assign(column.values.begin(), column.values.end());
    cells.values.resize(static_cast<std::size_t>(flat.row_count), missing_value);
    flat.columns.push_back(std::move(cells));
  }
  flat.col_count = static_cast<std::int32_t>(flat.columns.size());
  return flat;
}

bool write_file(const std::string& path, const Tcruise& cruise) {
  // The table, the globals and the plan are built before netcdf_library_lock() is taken; the lock
  // is then held through the close.
  const Topddata flat = flat_columns(cruise);
  const Tnetcdf_globals globals = cruise_globals(cruise);
  int probes = 0;
  std::vector<Tplanned_variable> planned = plan_netcdf_variables(flat, globals, probes);
  // The results in TOB and MAT hold every rate as log10; here, as in a NetCDF result, linear.
  for (Tplanned_variable& v : planned) v.log10_in_results = v.units == "W kg-1";

  const std::lock_guard<std::mutex> guard(netcdf_library_lock());
  Tnc_file nc(path);
  if (nc.id() < 0) return false;
  const int file = nc.id();
  Tnc_status status;
  put_cruise_attributes(status, file, cruise, globals);
  int dims[2] = {-1, -1};
  // Both dimensions are defined before any variable that lies along them.
  status(nc_def_dim(file, "profile", cruise.profiles.size(), &dims[0]));
  // The bin coordinate names its dimension: it is the dimension's index.
  status(nc_def_dim(file, cruise.coordinate_name.c_str(), cruise.bins.size(), &dims[1]));
  const int probe_dim = put_probe_dimension(status, file, probes);
  put_profile_variables(status, file, dims[0], cruise);
  const int grid = put_grid_variable(status, file, dims[1], cruise);
  if (status.ok && !cruise.bins.empty()) status(nc_put_var_double(file, grid, cruise.bins.data()));
  // When towed the pressure is a column and, as in a single result, a coordinate beside the
  // distance.
  std::vector<std::string> profile_coords;
  if (const Tplanned_variable* press = planned_role(planned, "press"))
    profile_coords.push_back(press->name);
  profile_coords.push_back(cruise.coordinate_name);
  // Every planned variable is defined before any values are put; both passes stop doing work once
  // status records a failure.
  for (Tplanned_variable& v : planned) {
    if (status.ok)
      define_netcdf_variable(status, file, dims, probe_dim, per_profile_coordinates,
                             profile_coords, "", v);
  }
  const std::size_t rows = static_cast<std::size_t>(flat.row_count);
  for (const Tplanned_variable& v : planned) {
    if (status.ok) put_netcdf_values(status, file, flat, rows, v);
  }
  // The close's result counts too, so a file that fails to close fails the write.
  return status.ok && nc.close();
}

// What a cruise reader finds in the file, variable by variable.
struct Tcruise_reading {
  // The file's id, the ids of the profile and bin dimensions and their lengths, filled in by
  // read_file before any variable reader runs.
  int file = -1;
  int profile_dim = -1;
  int bin_dim = -1;
  std::size_t profiles = 0;
  std::size_t bins = 0;
};

// Needs cruise.profiles already sized to r.profiles, since both lambdas write profiles[p] for
// every p. Texts equal to missing_text become empty; numbers become offset + value * scale, with
// missing_value kept. Variables it does not know, the numeric profile index among them, are passed
// over with true.
bool read_profile_variable(const Tcruise_reading& r, const Tvariable& v, Tcruise& cruise) {
  const std::size_t count = r.profiles;
  auto texts_into = [&](std::string Tcruise_profile::*field, Ttext_form form) {
    std::vector<std::string> texts;
    if (!is_text_variable(v, 1) || !read_texts(r.file, v, count, texts, form)) return false;
    for (std::size_t p = 0; p < count; ++p)
      cruise.profiles[p].*field = texts[p] == missing_text ? std::string() : texts[p];
    return true;
  };
  auto numbers_into = [&](double Tcruise_profile::*field, double scale, double offset) {
    std::vector<double> values;
    if (!is_number_type(v.type) || !read_numbers(r.file, v, count, values)) return false;
    for (std::size_t p = 0; p < count; ++p)
      cruise.profiles[p].*field =
          values[p] == missing_value ? missing_value : offset + values[p] * scale;
    return true;
  };
  // The id: "profile_name", or "profile" itself in files of earlier versions (where it is a
  // text; now it is the profile's number).
  if (v.name == "profile_name" || (v.name == "profile" && is_text_variable(v, 1)))
    return texts_into(&Tcruise_profile::id, Ttext_form::as_stored);
  if (v.name == "file_name") return texts_into(&Tcruise_profile::file_name, Ttext_form::as_stored);
  if (v.name == "station") return texts_into(&Tcruise_profile::station, Ttext_form::cp1252);
  if (v.name == "source_sha256") {
    cruise.sha256_comment = text_attribute(r.file, v.id, "comment");
    return texts_into(&Tcruise_profile::source_sha256, Ttext_form::as_stored);
  }
  if (v.name == "lat") return numbers_into(&Tcruise_profile::latitude, 1.0, 0.0);
  if (v.name == "lon") return numbers_into(&Tcruise_profile::longitude, 1.0, 0.0);
  // Converts to seconds since 1970: with unit_seconds 86400 and an origin one day after the epoch,
  // a stored 1.5 becomes 86400 + 129600 = 216000. Units that cannot be parsed fail the read.
  if (v.name == "time") {
    double unit_seconds = 0.0;
    double origin_day = 0.0;
    if (!parse_time_units(text_attribute(r.file, v.id, "units"), unit_seconds, origin_day))
      return false;
    return numbers_into(&Tcruise_profile::time, unit_seconds,
                        (origin_day - unix_epoch_day) * 86400.0);
  }
  return true;
}

// A (profile, bin) variable as one column; a (profile, bin, probe) variable as one column per
// probe, named as the single results name them ("EPSI_FLAGS" gives "flags1", "flags2", ...).
bool read_column_variable(const Tcruise_reading& r, const Tvariable& v, Tcruise& cruise) {
  // Non-number variables are passed over with true. A two-dimensional variable becomes one column,
  // named by its column_name attribute, or by the variable's own name when that attribute is
  // empty.
  if (!is_number_type(v.type)) return true;
  const std::string unit = text_attribute(r.file, v.id, "units");
  const std::size_t cells = r.profiles * r.bins;
  if (v.dims.size() == 2) {
    Tcruise_column column;
    column.name = text_attribute(r.file, v.id, "column_name");
    if (column.name.empty()) column.name = v.name;
    column.unit = unit;
    if (!read_numbers(r.file, v, cells, column.values)) return false;
    cruise.columns.push_back(std::move(column));
    return true;
  }
  // Only a three-dimensional variable with an entry from find_atomix_metadata is split; others are
  // passed over. The probe varies fastest, so probe p of cell c sits at c * probes + p. Example:
  // with 2 probes, values a1, a2, b1, b2 give column 1 = a1, b1 and column 2 = a2, b2.
  const Tcolumn_metadata* entry = find_atomix_metadata(v.name);
  std::size_t probes = 0;
  nc_inq_dimlen(r.file, v.dims[2], &probes);
  std::vector<double> values;
  if (entry == nullptr) return true;
  if (!read_numbers(r.file, v, cells * probes, values)) return false;
  for (std::size_t p = 0; p < probes; ++p) {
    Tcruise_column column;
    column.name = std::string(entry->key) + std::to_string(p + 1);
    column.unit = unit;
    column.values.resize(cells);
    for (std::size_t c = 0; c < cells; ++c) column.values[c] = values[c * probes + p];
    cruise.columns.push_back(std::move(column));
  }
  return true;
}

// bin_step and eps_method keep their defaults when their attributes are absent.
void read_global_attributes(int file, Tcruise& cruise) {
  double step = 0.0;
  if (double_attribute(file, NC_GLOBAL, "bin_step", step)) cruise.bin_step = step;
  cruise.mode = text_attribute(file, NC_GLOBAL, "deployment_mode") == "towed"
                    ? Tcruise_mode::towed
                    : Tcruise_mode::vertical;
  double method = 0.0;
  if (double_attribute(file, NC_GLOBAL, "eps_method", method))
    cruise.eps_method = static_cast<int>(method);
  cruise.history = text_attribute(file, NC_GLOBAL, "history");
  cruise.date_created = text_attribute(file, NC_GLOBAL, "date_created");
  cruise.product_version = text_attribute(file, NC_GLOBAL, "product_version");
  cruise.ship = text_attribute(file, NC_GLOBAL, "ship");
  cruise.cruise = text_attribute(file, NC_GLOBAL, "cruise");
  cruise.credits = read_credits(file);
  int count = 0;
  nc_inq_natts(file, &count);
  // Every global attribute beginning "setting_" becomes a setting named by what follows the
  // eight-character prefix (setting_sname_temp gives sname_temp), in the file's attribute order.
  for (int a = 0; a < count; ++a) {
    char name[NC_MAX_NAME + 1] = {};
    if (nc_inq_attname(file, NC_GLOBAL, a, name) != NC_NOERR) continue;
    const std::string_view attribute = name;
    if (attribute.starts_with("setting_"))
      cruise.settings.emplace_back(std::string(attribute.substr(8)),
                                   text_attribute(file, NC_GLOBAL, name));
  }
}

// The bin coordinate: the one-dimensional number variable with axis "Z" along a dimension other
// than the profiles' ("press" or "Dist" along its own dimension, or along "bin" in files of
// earlier versions); nullptr when there is none.
const Tvariable* grid_variable(int file, int profile_dim, const std::vector<Tvariable>& vars) {
  for (const Tvariable& v : vars) {
    if (v.dims.size() == 1 && v.dims[0] != profile_dim && is_number_type(v.type) &&
        text_attribute(file, v.id, "axis") == "Z")
      return &v;
  }
  return nullptr;
}

// The grid fixes the bin dimension, and the lengths of both dimensions size cruise.profiles before
// any variable reader writes into it. Variables along (profile, bin) or (profile, bin, x) go to
// read_column_variable, and any other that starts with the profile dimension goes to
// read_profile_variable. The rest, the grid itself among them, are passed over. The first variable
// that fails ends the read with its name in msg.
bool read_file(int file, Tcruise& cruise, std::string& msg) {
  Tcruise_reading r;
  r.file = file;
  const std::vector<Tvariable> vars = variables_of(file);
  const Tvariable* grid = nullptr;
  if (nc_inq_dimid(file, "profile", &r.profile_dim) != NC_NOERR) {
    msg = "is no cruise file (no \"profile\" dimension)";
    return false;
  }
  grid = grid_variable(file, r.profile_dim, vars);
  if (grid == nullptr) {
    msg = "is no cruise file (no bin coordinate with axis \"Z\")";
    return false;
  }
  r.bin_dim = grid->dims[0];
  nc_inq_dimlen(file, r.profile_dim, &r.profiles);
  nc_inq_dimlen(file, r.bin_dim, &r.bins);
  cruise.profiles.assign(r.profiles, Tcruise_profile{});
  read_global_attributes(file, cruise);
  cruise.coordinate_name = grid->name;
  cruise.coordinate_unit = text_attribute(file, grid->id, "units");
  if (!read_numbers(file, *grid, r.bins, cruise.bins)) {
    msg = "variable \"" + grid->name + "\" cannot be read";
    return false;
  }
  for (const Tvariable& v : vars) {
    bool ok = true;
    if ((v.dims.size() == 2 || v.dims.size() == 3) && v.dims[0] == r.profile_dim &&
        v.dims[1] == r.bin_dim) {
      ok = read_column_variable(r, v, cruise);
    } else if (!v.dims.empty() && v.dims[0] == r.profile_dim) {
      ok = read_profile_variable(r, v, cruise);
    }
    if (!ok) {
      msg = "variable \"" + v.name + "\" cannot be read";
      return false;
    }
  }
  return true;
}

}  // namespace

// Returns the first of several matching columns.
int find_cruise_column(const Tcruise& cruise, const std::string& name) {
  for (std::size_t c = 0; c < cruise.columns.size(); ++c) {
    if (same_text(cruise.columns[c].name, name)) return static_cast<int>(c);
  }
  return -1;
}

// True only with both the profile dimension and featureType "profile"; read_file itself asks for
// the dimension and a grid, not for featureType.
bool is_cruise_layout(int file) {
  int dim = -1;
  return nc_inq_dimid(file, "profile", &dim) == NC_NOERR &&
         text_attribute(file, NC_GLOBAL, "featureType") == "profile";
}

Tcruise_credits read_credits(int file) {
  Tcruise_credits credits;
  credits.license = text_attribute(file, NC_GLOBAL, "license");
  credits.institution = text_attribute(file, NC_GLOBAL, "institution");
  credits.creator_name = text_attribute(file, NC_GLOBAL, "creator_name");
  credits.creator_email = text_attribute(file, NC_GLOBAL, "creator_email");
  credits.project = text_attribute(file, NC_GLOBAL, "project");
  return credits;
}

// The is_netcdf_file test runs before the lock is taken; a file that then cannot be opened gives
// false.
bool is_cruise_file(const std::string& path) {
  if (!is_netcdf_file(path)) return false;
  const std::lock_guard<std::mutex> guard(netcdf_library_lock());
  quiet_hdf5_errors();
  const Tnc_reader nc(path);
  return nc.id() >= 0 && is_cruise_layout(nc.id());
}

// msg and cruise are reset first, so a file that cannot be opened leaves cruise empty; a failure
// inside read_file leaves what was read so far.
bool read_cruise_file(const std::string& path, Tcruise& cruise, std::string& msg) {
  msg.clear();
  cruise = Tcruise{};
  const std::lock_guard<std::mutex> guard(netcdf_library_lock());
  quiet_hdf5_errors();
  const Tnc_reader nc(path);
  if (nc.id() < 0) {
    msg = "cannot be opened as a NetCDF file";
    return false;
  }
  return read_file(nc.id(), cruise, msg);
}

bool write_cruise_file(const std::string& path, const Tcruise& cruise, std::string& msg) {
  msg.clear();
  // save_result_file_by hands write_file a temporary path; success is judged only by msg staying
  // empty.
  save_result_file_by(
      path, [&](const std::string& temp_path) { return write_file(temp_path, cruise); }, msg);
  return msg.empty();
}
