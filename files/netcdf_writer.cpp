#include "files/netcdf_writer.h"

#include <hdf5.h>
#include <netcdf.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <span>

#include "dataset/text_rules.h"
#include "files/date_time.h"
#include "files/file_io.h"
#include "files/netcdf_metadata.h"
#include "files/netcdf_variables.h"

namespace {

// Smallest and largest valid cell of a column; false when it has none.
bool column_range(const Tdatacol& column, double& low, double& high) {
  low = std::numeric_limits<double>::infinity();
  high = -low;
  for (double v : column.values) {
    if (v == missing_value || !std::isfinite(v)) continue;
    low = std::min(low, v);
    high = std::max(high, v);
  }
  return low <= high;
}

// Seconds from the recording's start to the file's own start: the start of its profile, when it
// is one profile of a recording; 0 otherwise.
// The start is taken to the millisecond `time` holds, so that `time` plus an elapsed time is
// the recording's start plus the time since it.
double profile_offset(const Topddata& data, const Tnetcdf_globals& g) {
  if (g.profile_start == missing_value || data.starttime == missing_value) return 0.0;
  const double stored = std::round((g.profile_start - unix_epoch_day) * 86400000.0) / 1000.0;
  return stored - (data.starttime - unix_epoch_day) * 86400.0;
}

void put_global_attributes(Tnc_status& status, int file, const Topddata& data,
                           const Tnetcdf_globals& g,
                           const std::vector<Tplanned_variable>& planned) {
  put_provenance_attributes(status, file, g);
  put_text(status, file, NC_GLOBAL, "ship", utf8_from_cp1252(data.ship));
  put_text(status, file, NC_GLOBAL, "cruise", utf8_from_cp1252(data.cruise));
  if (data.starttime != missing_value) {
    const double start = data.starttime + profile_offset(data, g) / 86400.0;
    put_text(status, file, NC_GLOBAL, "time_coverage_start", format_iso_date_time(start));
    // The end: the recording's start plus the last time since that start the file holds.
    double first = 0.0;
    double last = 0.0;
    const Tplanned_variable* elapsed = planned_role(planned, "Time");
    if (elapsed == nullptr || !column_range(data.columns[elapsed->columns.front()], first, last))
      last = 0.0;
    put_text(status, file, NC_GLOBAL, "time_coverage_end",
             format_iso_date_time(std::max(data.starttime + last / 86400.0, start)));
  }
  double shallow = 0.0;
  double deep = 0.0;
  const Tplanned_variable* pressure = planned_role(planned, "press");
  if (pressure != nullptr && column_range(data.columns[pressure->columns.front()], shallow, deep)) {
    put_double_att(status, file, NC_GLOBAL, "geospatial_vertical_min", shallow);
    put_double_att(status, file, NC_GLOBAL, "geospatial_vertical_max", deep);
    put_text(status, file, NC_GLOBAL, "geospatial_vertical_units", "dbar");
    put_text(status, file, NC_GLOBAL, "geospatial_vertical_positive", "down");
  }
  if (data.latitude != missing_value) {
    put_double_att(status, file, NC_GLOBAL, "geospatial_lat_min", data.latitude);
    put_double_att(status, file, NC_GLOBAL, "geospatial_lat_max", data.latitude);
  }
  if (data.longitude != missing_value) {
    put_double_att(status, file, NC_GLOBAL, "geospatial_lon_min", data.longitude);
    put_double_att(status, file, NC_GLOBAL, "geospatial_lon_max", data.longitude);
  }
  put_setting_attributes(status, file, g);
  put_text(status, file, NC_GLOBAL, "comment", utf8_from_cp1252(joined_lines(data.info_lines)));
}

// The start time as a scalar coordinate: whole seconds since 1970 as an integer, or milliseconds
// where the start has a fraction of a second, so that every client decodes it exactly.
std::string put_start_time(Tnc_status& status, int file, double start_day,
                           std::string_view long_name) {
  if (start_day == missing_value || !std::isfinite(start_day)) return "";
  const double milliseconds = std::round((start_day - unix_epoch_day) * 86400000.0);
  if (!(std::fabs(milliseconds) < 9.0e18)) return "";
  const bool whole = std::fmod(milliseconds, 1000.0) == 0.0;
  const long long value = static_cast<long long>(whole ? milliseconds / 1000.0 : milliseconds);
  int var = -1;
  status(nc_def_var(file, "time", NC_INT64, 0, nullptr, &var));
  if (!status.ok) return "";
  put_text(status, file, var, "units",
           whole ? "seconds since 1970-01-01T00:00:00" : "milliseconds since 1970-01-01T00:00:00");
  put_text(status, file, var, "standard_name", "time");
  put_text(status, file, var, "long_name", long_name);
  put_text(status, file, var, "calendar", "standard");
  put_text(status, file, var, "axis", "T");
  status(nc_put_var_longlong(file, var, &value));
  return "time";
}

// A scalar coordinate variable holding `value`; returns its name, or nothing when value is missing.
std::string put_scalar_coordinate(Tnc_status& status, int file, const char* name, double value,
                                  std::string_view units, std::string_view standard_name,
                                  std::string_view long_name, std::string_view axis) {
  if (value == missing_value || !std::isfinite(value)) return "";
  int var = -1;
  status(nc_def_var(file, name, NC_DOUBLE, 0, nullptr, &var));
  if (!status.ok) return "";
  put_text(status, file, var, "units", units);
  put_text(status, file, var, "standard_name", standard_name);
  put_text(status, file, var, "long_name", long_name);
  put_text(status, file, var, "axis", axis);
  status(nc_put_var_double(file, var, &value));
  return name;
}

// The profile's name as the CF profile_id: the input file's, or "<name>_pNN" for one profile of
// a recording.
std::string put_profile_id(Tnc_status& status, int file, const Tnetcdf_globals& g) {
  const std::string& id = g.profile_id.empty() ? g.source : g.profile_id;
  if (id.empty()) return "";
  const int var = define_text_variable(status, file, "profile", {}, id.size());
  if (!status.ok) return "";
  put_text(status, file, var, "cf_role", "profile_id");
  put_text(status, file, var, "long_name",
           g.profile_id.empty() ? "input file of the profile"
                                : "profile: the input file's name and the profile's number");
  put_text_values(status, file, var, {id}, id.size());
  return "profile";
}

// The name of the row dimension: the vertical coordinate's when the rows are its bins and it
// can index them (a value in every row, strictly increasing or decreasing).
std::string row_dimension_name(const Topddata& data, const Tnetcdf_globals& g,
                               const Tplanned_variable* vertical) {
  if (!g.vertical_dimension || vertical == nullptr) return g.dimension;
  const std::vector<double>& values = data.columns[vertical->columns.front()].values;
  if (values.size() < static_cast<std::size_t>(std::max(data.row_count, 0))) return g.dimension;
  int direction = 0;
  for (std::size_t r = 0; r < static_cast<std::size_t>(data.row_count); ++r) {
    if (values[r] == missing_value || !std::isfinite(values[r])) return g.dimension;
    if (r == 0) continue;
    const int step = values[r] > values[r - 1] ? 1 : values[r] < values[r - 1] ? -1 : 0;
    if (step == 0 || (direction != 0 && step != direction)) return g.dimension;
    direction = step;
  }
  return vertical->name;
}

bool write_file(const std::string& path, const Topddata& data, const Tnetcdf_globals& globals) {
  const std::size_t rows = static_cast<std::size_t>(std::max(data.row_count, 0));
  int probes = 0;
  std::vector<Tplanned_variable> planned = plan_netcdf_variables(data, globals, probes);

  const std::lock_guard<std::mutex> guard(netcdf_library_lock());
  Tnc_file nc(path);
  if (nc.id() < 0) return false;
  const int file = nc.id();
  Tnc_status status;
  put_global_attributes(status, file, data, globals, planned);
  // The pressure and the towed distance are coordinates of every variable; the distance, where
  // there is one, is the profile's vertical axis (the stages average over it when towed).
  std::vector<std::string> profile_coords;
  std::string vertical;
  const Tplanned_variable* vertical_variable = nullptr;
  for (const char* key : {"press", "Dist"}) {
    if (const Tplanned_variable* v = planned_role(planned, key)) {
      profile_coords.push_back(v->name);
      vertical = v->name;
      vertical_variable = v;
    }
  }
  int row_dim = -1;
  // A length of 0 makes the dimension unlimited, which holds no rows just as well.
  status(nc_def_dim(file, row_dimension_name(data, globals, vertical_variable).c_str(), rows,
                    &row_dim));
  const int probe_dim = put_probe_dimension(status, file, probes);
  // One profile of a recording counts its times from its own start, which is its `time`.
  const double offset = profile_offset(data, globals);
  if (offset != 0.0) {
    for (Tplanned_variable& v : planned) {
      if (&v != planned_role(planned, "Time")) continue;
      v.shift = offset;
      v.long_name = "time since the start of the profile";
    }
  }
  std::string scalars;
  for (const std::string& name :
       {put_start_time(status, file, data.starttime + offset / 86400.0,
                       globals.profile_id.empty() ? "start of the recording"
                                                  : "start of the profile"),
        put_scalar_coordinate(status, file, "lat", data.latitude, "degrees_north", "latitude",
                              "latitude", "Y"),
        put_scalar_coordinate(status, file, "lon", data.longitude, "degrees_east", "longitude",
                              "longitude", "X"),
        put_profile_id(status, file, globals)}) {
    append_name(scalars, name);
  }
  for (Tplanned_variable& v : planned) {
    if (status.ok)
      define_netcdf_variable(status, file, {&row_dim, 1}, probe_dim, scalars, profile_coords,
                             vertical, v);
  }
  for (const Tplanned_variable& v : planned) {
    if (status.ok) put_netcdf_values(status, file, data, rows, v);
  }
  return status.ok && nc.close();
}

}  // namespace

std::mutex& netcdf_library_lock() {
  // Made before the library's first use. HDF5 is told to leave its files alone at exit: a file
  // whose writing failed (a full disk) stays open in HDF5 after nc_abort, and HDF5 closing it
  // again at exit crashes the process after the failure has been reported.
  struct Tlibrary {
    Tlibrary() { H5dont_atexit(); }
    std::mutex lock;
  };
  static Tlibrary library;
  return library.lock;
}

void abandon_netcdf_file(int file) {
  const int error = errno;
  if (error == ENOSPC || error == EDQUOT || error == EFBIG || error == EIO) return;
  nc_abort(file);
  errno = error;
}

std::string netcdf_variable_name(const std::string& column_name) {
  std::string name = column_name.empty() ? std::string("_") : column_name;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool letter_or_digit =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    const bool allowed =
        letter_or_digit || c == '_' || (i > 0 && (c == '.' || c == '+' || c == '-' || c == '@'));
    if (!allowed) name[i] = '_';
  }
  return name;
}

void write_netcdf(const std::string& file_name, const Topddata& data,
                  const Tnetcdf_globals& globals, std::string& msg) {
  set_point_decimal();
  save_result_file_by(
      file_name, [&](const std::string& temp_path) { return write_file(temp_path, data, globals); },
      msg);
}
