#include "files/netcdf_reading.h"

#include <H5Epublic.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <cmath>
#include <cstdio>

#include "dataset/text_rules.h"
#include "files/date_time.h"
#include "files/file_io.h"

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


bool is_text_variable(const Tvariable& v, std::size_t row_dims) {
  return v.type == NC_STRING ? v.dims.size() == row_dims
                             : v.type == NC_CHAR && v.dims.size() == row_dims + 1;
}

bool read_texts(int file, const Tvariable& v, std::size_t count, std::vector<std::string>& texts,
                Ttext_form form) {
  texts.assign(count, std::string(missing_text));
  if (count == 0) return true;
  std::vector<std::string> stored(count);
  if (v.type == NC_CHAR) {
    // An array of characters: the last dimension is the length, texts end at the first NUL.
    std::size_t length = 0;
    if (v.dims.empty() || nc_inq_dimlen(file, v.dims.back(), &length) != NC_NOERR) return false;
    std::vector<char> cells(count * length);
    if (!cells.empty() && nc_get_var_text(file, v.id, cells.data()) != NC_NOERR) return false;
    for (std::size_t r = 0; r < count; ++r) {
      const char* first = cells.data() + r * length;
      stored[r].assign(first, std::find(first, first + length, '\0'));
    }
  } else {
    std::vector<char*> pointers(count, nullptr);
    if (nc_get_var_string(file, v.id, pointers.data()) != NC_NOERR) return false;
    for (std::size_t r = 0; r < count; ++r)
      if (pointers[r] != nullptr) stored[r] = pointers[r];
    nc_free_string(count, pointers.data());
  }
  for (std::size_t r = 0; r < count; ++r) {
    const std::string& text = stored[r];
    std::string converted;
    if (text.empty()) continue;
    texts[r] = form == Ttext_form::cp1252 && cp1252_from_utf8(text, converted) ? converted : text;
  }
  return true;
}

bool is_netcdf_file(const std::string& path) {
  // The signature alone, without a stream's buffer: combine looks at every input first.
  const std::string head = read_file_head(path, 8);
  const std::string_view bytes = head;
  return bytes == std::string_view("\x89HDF\r\n\x1a\n", 8) ||
         (bytes.size() >= 4 && bytes.substr(0, 3) == "CDF" &&
          (bytes[3] == 1 || bytes[3] == 2 || bytes[3] == 5));
}

bool parse_time_units(std::string_view units, double& unit_seconds, double& origin_day) {
  const std::string text(units);
  char unit[32] = {};
  int year = 0, month = 0, day = 0, hours = 0, minutes = 0;
  double seconds = 0.0;
  char separator = 0;
  if (std::sscanf(text.c_str(), "%31s since %d-%d-%d%c%d:%d:%lf", unit, &year, &month, &day,
                  &separator, &hours, &minutes, &seconds) != 8 ||
      (separator != 'T' && separator != ' '))
    return false;
  const std::string_view name = unit;
  unit_seconds = name == "days"           ? 86400.0
                 : name == "hours"        ? 3600.0
                 : name == "minutes"      ? 60.0
                 : name == "seconds"      ? 1.0
                 : name == "milliseconds" ? 1e-3
                                          : 0.0;
  double date = 0.0;
  double time = 0.0;
  if (unit_seconds == 0.0 || !encode_date(year, month, day, date) ||
      !encode_time(hours, minutes, 0, time))
    return false;
  origin_day = date + time + seconds / 86400.0;
  return true;
}

void quiet_hdf5_errors() {
  // The HDF5 library prints its error stack on each thread that has not turned that off, and the
  // netCDF library probes for attributes that may be absent; the reading threads of the window
  // and the command line are not the one the netCDF library set up.
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
}
