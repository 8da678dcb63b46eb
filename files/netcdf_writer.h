// NetCDF-4 output (CF-1.10, ACDD-1.3, featureType "profile"): one dimension for the rows, every
// column a variable with its units, long_name and CF standard_name from the column table
// (files/netcdf_metadata.h); the pressure (and the towed distance) as coordinates of every
// variable, the vertical one with axis "Z"; the start time, latitude and longitude as scalar
// coordinates, and global attributes that say what the file holds and how it was made.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "dataset/opd_data.h"

// Global attributes and naming of one result file, put together by the caller (the batch run
// knows the settings and the input). Empty texts are left out.
struct Tnetcdf_globals {
  std::string dimension = "row";  // name of the row dimension ("bin", "section", "sample")
  // The rows are bins of the vertical coordinate ("press", or "Dist" when towed): the row
  // dimension takes that coordinate's name, so that it is the dimension's index (where the
  // coordinate has a value in every row and runs strictly one way; "dimension" otherwise).
  bool vertical_dimension = false;
  // One profile of a yo-yo recording (profiles 1): its id ("<name>_p02") and its start (date-time
  // of its first sample, days since 1899-12-30). The file's `profile`, `time` and elapsed times
  // are then the profile's own. Empty and missing_value for a file of a whole recording.
  std::string profile_id;
  int profile_number = 0;  // 1, 2, ... in the recording
  double profile_start = missing_value;
  std::string title;
  std::string summary;
  std::string source;         // the input file's name
  std::string source_sha256;  // SHA-256 of the input file's contents
  std::string history;        // "<UTC time> <command or window action>", UTF-8
  std::string date_created;   // ISO 8601, UTC
  std::string product_version;
  std::string processing_level;
  std::vector<std::pair<std::string, std::string>> settings;  // written as setting_<name>
  std::vector<std::string> processing_lines;                  // the run's processing information
  // Numbers the processing found for the whole file (the fitted thermistor time constant),
  // written as global attributes of these names; empty for most results.
  std::vector<std::pair<std::string, double>> found;
  // ACDD attributes the user states about every result (Windows-1252 like the settings).
  std::string keywords;
  std::string license;
  std::string institution;
  std::string creator_name;
  std::string creator_email;
  std::string project;
  // Column names the user chose for a role of the column table ("CTD_T" as "temp").
  std::vector<std::pair<std::string, std::string>> column_roles;
};

// Writes the dataset to file_name, replacing an existing file; on failure sets msg to the
// missing-directory or write-error message and leaves no file behind. Rates stored as log10
// (unit "log(...)") are written linear; cells equal to missing_value (and cells that are no
// finite number) read as the variable's _FillValue. The dataset is not changed.
void write_netcdf(const std::string& file_name, const Topddata& data,
                  const Tnetcdf_globals& globals, std::string& msg);

// The netCDF library keeps global state and is not safe for concurrent calls; every use in the
// program (writing here, reading results for the figures) holds this lock. Its first use comes
// before the library's, and tells HDF5 not to close files again at exit (see the definition).
std::mutex& netcdf_library_lock();
// Abandons a file being written (nc_abort), unless the disk refused a write (errno holds
// ENOSPC, EDQUOT, EFBIG or EIO): the abort then closes a file HDF5 cannot flush, and netCDF's
// report of the objects left open after that failed close crashes. Such a file is left open to
// the process instead (HDF5 leaves it alone at exit); its temporary name is removed by the
// caller as usual. The caller holds netcdf_library_lock().
void abandon_netcdf_file(int file);

// The name a column gets as a NetCDF variable: characters other than letters, digits and
// "_.+-@" become "_", as does a first character other than a letter, digit or "_".
std::string netcdf_variable_name(const std::string& column_name);
