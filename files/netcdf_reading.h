// Reading NetCDF files through the netCDF C library: the open file, its variables, text and
// number attributes, numeric cells with fill values as missing_value, string cells, and CF
// time units. Callers hold netcdf_library_lock() (files/netcdf_writer.h).
#pragma once

#include <netcdf.h>

#include <string>
#include <string_view>
#include <vector>

#include "dataset/opd_data.h"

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

struct Tvariable {
  int id = -1;
  std::string name;
  nc_type type = NC_NAT;
  std::vector<int> dims;
};

// A text attribute (UTF-8 in the file) as Windows-1252, the system's own texts; empty when absent.
std::string text_attribute(int file, int var, const char* name);
// A number attribute of one value; false when absent or of another length.
bool double_attribute(int file, int var, const char* name, double& value);
// Every variable of the file's root group, in definition order.
std::vector<Tvariable> variables_of(int file);
bool is_number_type(nc_type type);
// Every value of a numeric variable as doubles, its fill value (the type's default when none is
// set) and non-finite numbers as missing_value; false when it cannot be read.
bool read_numbers(int file, const Tvariable& v, std::size_t count, std::vector<double>& values);
// How string cells are taken: converted to Windows-1252 where they can be (the system's texts),
// or as stored (file names, which are the file system's bytes).
enum class Ttext_form { cp1252, as_stored };
// True for a text variable along `row_dims` dimensions: NC_STRING (files of earlier versions),
// or NC_CHAR with one more dimension, the length.
bool is_text_variable(const Tvariable& v, std::size_t row_dims);
// The cells of a text variable, NC_STRING or NC_CHAR (missing_text for empty ones).
bool read_texts(int file, const Tvariable& v, std::size_t count, std::vector<std::string>& texts,
                Ttext_form form = Ttext_form::cp1252);

// True when the file starts with the signature of a netCDF classic or NetCDF-4 (HDF5) file.
bool is_netcdf_file(const std::string& path);
// CF time units "<unit> since <YYYY-MM-DD[T ]hh:mm:ss[Z]>": seconds per unit (days down to
// milliseconds) and the origin as a date-time value (days since 1899-12-30); false otherwise.
bool parse_time_units(std::string_view units, double& unit_seconds, double& origin_day);
// Keeps the HDF5 library beneath from printing its error stack on the calling thread (the
// netCDF library probes for attributes that may be absent); call before opening a file.
void quiet_hdf5_errors();
