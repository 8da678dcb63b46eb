#include "app/plot/netcdf_result.h"

#include <netcdf.h>

#include <cmath>
#include <map>
#include <mutex>
#include <vector>

#include "files/date_time.h"
#include "files/netcdf_metadata.h"
#include "files/netcdf_reading.h"
#include "files/netcdf_writer.h"

namespace {

// The date-time value of a scalar time variable with units "<unit> since <date time>".
double start_time(int file, int var) {
  double unit_seconds = 0.0;
  double origin = 0.0;
  double value = 0.0;
  if (!parse_time_units(text_attribute(file, var, "units"), unit_seconds, origin) ||
      nc_get_var_double(file, var, &value) != NC_NOERR || !std::isfinite(value))
    return missing_value;
  return origin + value * unit_seconds / 86400.0;
}



// The row dimension: the one most one-dimensional variables run along.
int row_dimension(const std::vector<Tvariable>& vars) {
  std::map<int, int> uses;
  for (const Tvariable& v : vars) {
    if (v.dims.size() == 1) ++uses[v.dims.front()];
  }
  int best = -1;
  for (const auto& [dim, count] : uses) {
    if (best < 0 || count > uses[best]) best = dim;
  }
  return best;
}




void read_file(int file, Topddata& data, std::string& msg) {
  const std::vector<Tvariable> vars = variables_of(file);
  const int row_dim = row_dimension(vars);
  if (row_dim < 0) {
    msg = "is not a NetCDF result of this system's layout (no variable along a row dimension)";
    return;
  }
  std::size_t rows = 0;
  nc_inq_dimlen(file, row_dim, &rows);
  append_lines(data, static_cast<int>(rows));
  for (const Tvariable& v : vars) {
    if (v.dims.empty()) {
      double value = 0.0;
      if (v.name == "time") data.starttime = start_time(file, v.id);
      if ((v.name == "lat" || v.name == "lon") && is_number_type(v.type) &&
          nc_get_var_double(file, v.id, &value) == NC_NOERR && std::isfinite(value))
        (v.name == "lat" ? data.latitude : data.longitude) = value;
      continue;
    }
    if (v.dims.front() != row_dim || v.dims.size() > 2) continue;
    const std::string units = text_attribute(file, v.id, "units");
    if (v.dims.size() == 1 || is_text_variable(v, 1)) {
      std::string name = text_attribute(file, v.id, "column_name");
      if (name.empty()) name = v.name;
      if (is_text_variable(v, 1)) {
        insert_column(data, data.col_count, name, column_text, "");
        if (!read_texts(file, v, rows, data.columns.back().texts)) {
          msg = "variable \"" + v.name + "\" cannot be read";
          return;
        }
      } else if (is_number_type(v.type)) {
        std::vector<double> values;
        if (!read_numbers(file, v, rows, values)) {
          msg = "variable \"" + v.name + "\" cannot be read";
          return;
        }
        insert_column(data, data.col_count, name, units, std::move(values));
      }
      continue;
    }
    // A (row, probe) variable: one column per probe, named as the writer's columns were.
    const Tcolumn_metadata* entry = find_atomix_metadata(v.name);
    std::size_t probes = 0;
    nc_inq_dimlen(file, v.dims[1], &probes);
    std::vector<double> values;
    if (entry == nullptr || !is_number_type(v.type) || !read_numbers(file, v, rows * probes, values))
      continue;
    for (std::size_t p = 0; p < probes; ++p) {
      std::vector<double> column(rows);
      for (std::size_t r = 0; r < rows; ++r) column[r] = values[r * probes + p];
      insert_column(data, data.col_count, std::string(entry->key) + std::to_string(p + 1), units,
                    std::move(column));
    }
  }
  const std::string comment = text_attribute(file, NC_GLOBAL, "comment");
  for (std::size_t at = 0; !comment.empty() && at <= comment.size();) {
    const std::size_t end = std::min(comment.find('\n', at), comment.size());
    data.info_lines.push_back(comment.substr(at, end - at));
    at = end + 1;
  }
  data.ship = text_attribute(file, NC_GLOBAL, "ship");
  data.cruise = text_attribute(file, NC_GLOBAL, "cruise");
}

}  // namespace


void read_open_netcdf_result(int file, Topddata& data, std::string& msg) {
  msg.clear();
  read_file(file, data, msg);
}

void read_netcdf_result(const std::string& path, Topddata& data, std::string& msg) {
  msg.clear();
  const std::lock_guard<std::mutex> guard(netcdf_library_lock());
  quiet_hdf5_errors();
  const Tnc_reader nc(path);
  if (nc.id() < 0) {
    msg = "cannot be opened as a NetCDF file";
    return;
  }
  read_file(nc.id(), data, msg);
}
