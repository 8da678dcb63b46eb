// The pieces every NetCDF file of the system is written with: the plan of one variable per
// column (names, units, CF attributes and flag meanings from the column table), its definition
// along one or more row dimensions (and the probe dimension for per-probe groups), its cells,
// and the global attributes that say how a file was made. Callers hold netcdf_library_lock().
#pragma once

#include <netcdf.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/opd_data.h"
#include "files/netcdf_metadata.h"
#include "files/netcdf_writer.h"

// An open file that is aborted (nothing kept) unless closed.
class Tnc_file {
 public:
  explicit Tnc_file(const std::string& path) {
    if (nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &id_) != NC_NOERR) id_ = -1;
  }
  ~Tnc_file() {
    if (id_ >= 0) abandon_netcdf_file(id_);
  }
  Tnc_file(const Tnc_file&) = delete;
  Tnc_file& operator=(const Tnc_file&) = delete;
  int id() const { return id_; }
  bool close() {
    const int status = nc_close(id_);
    id_ = -1;
    return status == NC_NOERR;
  }

 private:
  int id_ = -1;
};

// Collects the first failing status of a sequence of library calls.
struct Tnc_status {
  bool ok = true;
  void operator()(int status) { ok = ok && status == NC_NOERR; }
};

// One variable to write: a column, or the columns of one per-probe quantity (one per probe,
// -1 where a probe has none) as a (row, probe) variable.
struct Tplanned_variable {
  std::string name;
  std::vector<int> columns;
  bool per_probe_group = false;
  const Tcolumn_metadata* metadata = nullptr;
  std::string long_name;
  std::string units;
  std::string column_name;  // kept as an attribute when the variable name differs
  bool from_log10 = false;        // the cells are log10 and written as their power of ten
  bool log10_in_results = false;  // commented: the TOB and MAT results hold its log10
  double shift = 0.0;  // subtracted from every valid cell (a profile's times from its own start)
  nc_type type = NC_DOUBLE;       // NC_CHAR for a text column: its cells along one more dimension
  std::size_t text_length = 0;  // bytes of a text column's longest cell (UTF-8), at least 1
  int id = -1;
};

// True for a unit "log(...)": cells hold log10 of the quantity.
bool is_log10_unit(std::string_view unit);
// The unit inside "log(...)"; any other unit as it is.
std::string_view linear_unit(std::string_view unit);
// 10 to the power of a log10 cell; missing_value for a missing or non-finite cell and for one
// whose power would overflow.
double linear_from_log10(double v);
// The lines joined by newlines.
std::string joined_lines(const std::vector<std::string>& lines);

// A text attribute; an empty text is left out.
void put_text(Tnc_status& status, int file, int var, const char* name, std::string_view text);
void put_double_att(Tnc_status& status, int file, int var, const char* name, double value);
// Adds `name` to a blank-separated list.
void append_name(std::string& list, std::string_view name);

// One variable per column of `data` (per-probe quality columns grouped into one variable per
// quantity); `probes` receives the number of probes of the largest group. Names are unique,
// letter case ignored, and never "time", "lat", "lon", "probe", "profile" or the dimension.
std::vector<Tplanned_variable> plan_netcdf_variables(const Topddata& data,
                                                     const Tnetcdf_globals& globals, int& probes);
// The variable of a role of the column table ("press", "Time", "Dist"); nullptr when absent.
const Tplanned_variable* planned_role(const std::vector<Tplanned_variable>& planned,
                                      std::string_view key);
// Defines the variable along `row_dims` (then the probe dimension for a per-probe group) with
// its fill value, units, long_name, standard_name, flag attributes, "positive" for the names in
// profile_coords, axis "Z" for `vertical`, and "coordinates": `scalars` and profile_coords.
void define_netcdf_variable(Tnc_status& status, int file, std::span<const int> row_dims,
                            int probe_dim, const std::string& scalars,
                            const std::vector<std::string>& profile_coords,
                            const std::string& vertical, Tplanned_variable& v);
// Writes the first `rows` cells of the variable's columns (the product of its row dimensions).
void put_netcdf_values(Tnc_status& status, int file, const Topddata& data, std::size_t rows,
                       const Tplanned_variable& v);

// Texts are written as NC_CHAR arrays, which every client reads (Octave's netcdf package cannot
// read NC_STRING): along the given dimensions and a last one, "<name>_length", of the longest
// text's bytes (at least 1), shorter texts padded with NUL bytes; "_Encoding" "utf-8" tells
// netCDF4-python and xarray to decode them as strings.
std::size_t longest_text(const std::vector<std::string>& texts);
int define_text_variable(Tnc_status& status, int file, const std::string& name,
                         std::span<const int> dims, std::size_t length);
// Writes `texts` (UTF-8) into a text variable of that length, one per cell of its dimensions.
void put_text_values(Tnc_status& status, int file, int var, const std::vector<std::string>& texts,
                     std::size_t length);

// The dimension "probe" of `probes` probes and its variable of probe numbers 1, 2, ...;
// returns the dimension, or -1 (nothing defined) for no probes.
int put_probe_dimension(Tnc_status& status, int file, int probes);

// Conventions, featureType "profile", the standard name vocabulary and the ACDD and provenance
// texts of `g` (title, summary, ..., history, date_created, product_version, processing_level).
void put_provenance_attributes(Tnc_status& status, int file, const Tnetcdf_globals& g);
// setting_<name> for every setting of `g`, and its processing information.
void put_setting_attributes(Tnc_status& status, int file, const Tnetcdf_globals& g);
