#include "app/plot/netcdf_result.h"

#include <H5Epublic.h>
#include <netcdf.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include "app/terminal_text.h"
#include "files/date_time.h"
#include "files/netcdf_metadata.h"
#include "files/netcdf_writer.h"

namespace {

// An open file, closed on every way out.
class Tnc_reader {
 public:
  explicit Tnc_reader(const std::string& path) {
    if (nc_open(path.c_str(), NC_NOWRITE, &id_) != NC_NOERR) id_ = -1;
  }
  ~Tnc_reader() {
    if (id_ >= 0) nc_close(id_);
  }
  Tnc_reader(const Tnc_reader&) = delete;
  Tnc_reader& operator=(const Tnc_reader&) = delete;
  int id() const { return id_; }

 private:
  int id_ = -1;
};

// A text attribute (UTF-8 in the file) as Windows-1252, the system's own texts; empty when absent.
std::string text_attribute(int file, int var, const char* name) {
  std::size_t length = 0;
  nc_type type = NC_NAT;
  if (nc_inq_att(file, var, name, &type, &length) != NC_NOERR || type != NC_CHAR) return "";
  std::string value(length, '\0');
  if (nc_get_att_text(file, var, name, value.data()) != NC_NOERR) return "";
  std::string converted;
  return cp1252_from_utf8(value, converted) ? converted : value;
}

bool double_attribute(int file, int var, const char* name, double& value) {
  std::size_t length = 0;
  return nc_inq_attlen(file, var, name, &length) == NC_NOERR && length == 1 &&
         nc_get_att_double(file, var, name, &value) == NC_NOERR;
}

// The date-time value of a scalar time variable with units "<unit> since <YYYY-MM-DD[T ]hh:mm:ss>".
double start_time(int file, int var) {
  const std::string units = text_attribute(file, var, "units");
  char unit[32] = {};
  int year = 0, month = 0, day = 0, hours = 0, minutes = 0;
  double seconds = 0.0;
  char separator = 0;
  if (std::sscanf(units.c_str(), "%31s since %d-%d-%d%c%d:%d:%lf", unit, &year, &month, &day,
                  &separator, &hours, &minutes, &seconds) != 8 ||
      (separator != 'T' && separator != ' '))
    return missing_value;
  const std::string_view name = unit;
  const double unit_seconds = name == "days"           ? 86400.0
                              : name == "hours"        ? 3600.0
                              : name == "minutes"      ? 60.0
                              : name == "seconds"      ? 1.0
                              : name == "milliseconds" ? 1e-3
                                                       : 0.0;
  double date = 0.0;
  double time = 0.0;
  double value = 0.0;
  if (unit_seconds == 0.0 || !encode_date(year, month, day, date) ||
      !encode_time(hours, minutes, 0, time) || nc_get_var_double(file, var, &value) != NC_NOERR ||
      !std::isfinite(value))
    return missing_value;
  return date + time + (seconds + value * unit_seconds) / 86400.0;
}

struct Tvariable {
  int id = -1;
  std::string name;
  nc_type type = NC_NAT;
  std::vector<int> dims;
};

std::vector<Tvariable> variables_of(int file) {
  int count = 0;
  nc_inq_nvars(file, &count);
  std::vector<Tvariable> vars(static_cast<std::size_t>(std::max(count, 0)));
  for (int v = 0; v < count; ++v) {
    Tvariable& var = vars[static_cast<std::size_t>(v)];
    var.id = v;
    char name[NC_MAX_NAME + 1] = {};
    int ndims = 0;
    int dims[NC_MAX_VAR_DIMS] = {};
    nc_inq_var(file, v, name, &var.type, &ndims, dims, nullptr);
    var.name = name;
    var.dims.assign(dims, dims + ndims);
  }
  return vars;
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

bool is_number_type(nc_type type) {
  switch (type) {
    case NC_BYTE:
    case NC_UBYTE:
    case NC_SHORT:
    case NC_USHORT:
    case NC_INT:
    case NC_UINT:
    case NC_INT64:
    case NC_UINT64:
    case NC_FLOAT:
    case NC_DOUBLE:
      return true;
    default:
      return false;
  }
}

// Every value of a numeric variable as doubles, its fill value (the type's default when none is
// set) and non-finite numbers as missing_value.
bool read_numbers(int file, const Tvariable& v, std::size_t count, std::vector<double>& values) {
  values.assign(count, missing_value);
  if (count == 0) return true;
  if (nc_get_var_double(file, v.id, values.data()) != NC_NOERR) return false;
  int no_fill = 0;
  double fill = 0.0;
  bool has_fill = double_attribute(file, v.id, "_FillValue", fill);
  if (!has_fill) {
    // The library's default fill of the type, as a double.
    has_fill = nc_inq_var_fill(file, v.id, &no_fill, nullptr) == NC_NOERR && no_fill == 0;
    switch (v.type) {
      case NC_BYTE: fill = NC_FILL_BYTE; break;
      case NC_SHORT: fill = NC_FILL_SHORT; break;
      case NC_INT: fill = NC_FILL_INT; break;
      case NC_FLOAT: fill = NC_FILL_FLOAT; break;
      case NC_DOUBLE: fill = NC_FILL_DOUBLE; break;
      default: has_fill = false;
    }
  }
  for (double& value : values) {
    if (!std::isfinite(value) || (has_fill && value == fill)) value = missing_value;
  }
  return true;
}

bool read_texts(int file, const Tvariable& v, std::size_t count, std::vector<std::string>& texts) {
  texts.assign(count, std::string(missing_text));
  if (count == 0) return true;
  std::vector<char*> pointers(count, nullptr);
  if (nc_get_var_string(file, v.id, pointers.data()) != NC_NOERR) return false;
  for (std::size_t r = 0; r < count; ++r) {
    const std::string text = pointers[r] != nullptr ? pointers[r] : "";
    std::string converted;
    if (!text.empty()) texts[r] = cp1252_from_utf8(text, converted) ? converted : text;
  }
  nc_free_string(count, pointers.data());
  return true;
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
    if (v.dims.size() == 1) {
      std::string name = text_attribute(file, v.id, "column_name");
      if (name.empty()) name = v.name;
      if (v.type == NC_STRING) {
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

bool is_netcdf_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[8] = {};
  in.read(head, sizeof head);
  const std::string_view bytes(head, static_cast<std::size_t>(in.gcount()));
  return bytes == std::string_view("\x89HDF\r\n\x1a\n", 8) ||
         (bytes.size() >= 4 && bytes.substr(0, 3) == "CDF" &&
          (bytes[3] == 1 || bytes[3] == 2 || bytes[3] == 5));
}

void read_netcdf_result(const std::string& path, Topddata& data, std::string& msg) {
  msg.clear();
  const std::lock_guard<std::mutex> guard(netcdf_library_lock());
  // The HDF5 library prints its error stack on each thread that has not turned that off, and the
  // netCDF library probes for attributes that may be absent; the reading threads of the window
  // and the command line are not the one the netCDF library set up.
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  const Tnc_reader nc(path);
  if (nc.id() < 0) {
    msg = "cannot be opened as a NetCDF file";
    return;
  }
  read_file(nc.id(), data, msg);
}
