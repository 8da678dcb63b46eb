// A cruise file: many dissipation profiles on one bin grid in one NetCDF-4 file (CF-1.10,
// ACDD-1.3, featureType "profile"). Dimensions `profile` and the bin coordinate's (named as a
// single result names it: "press", or "Dist" when towed), whose coordinate variable holds the bin
// centres (axis "Z", positive down); per profile `profile` (its index 1, 2, ... in time order),
// `profile_name` (its id, the CF profile_id), `time`, `lat`, `lon`, `file_name`, `station` and
// `source_sha256` (texts as NC_CHAR arrays); every result column as NAME(profile, press) with
// the variable names and attributes of a single NetCDF result (files/netcdf_writer.h), the
// per-probe quality columns as NAME(profile, press, probe). Files of earlier versions (a
// dimension "bin", the id as the NC_STRING variable `profile`) are read alike.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "dataset/opd_data.h"

// How the profiles were taken: the bin coordinate is pressure (vertical casts, sinking or
// rising) or the distance towed.
enum class Tcruise_mode { vertical, towed };

struct Tcruise_profile {
  std::string id;      // unique in the cruise: the result's name without "_eps" and extension
  double time = missing_value;  // start, seconds since 1970-01-01 00:00 UTC
  double latitude = missing_value;   // degrees north
  double longitude = missing_value;  // degrees east
  std::string file_name;             // the result file the profile came from, without directory
  std::string station;               // empty when unknown
  std::string source_sha256;         // hex digest (see Tcruise::sha256_comment)
};

struct Tcruise_column {
  std::string name;  // the results' column name ("epsilon", "Time", "flags1", ...)
  std::string unit;  // UDUNITS-2 form ("W kg-1", "degC"); rates are linear, never log10
  // Profile-major cells: values[profile * bins.size() + bin]; missing_value where none.
  std::vector<double> values;
};

// ACDD texts on who made the data and on what terms, carried from results that state them alike.
struct Tcruise_credits {
  std::string license;
  std::string institution;
  std::string creator_name;
  std::string creator_email;
  std::string project;
};

struct Tcruise {
  std::string coordinate_name = "press";  // the bin coordinate: "press", or "Dist" when towed
  std::string coordinate_unit = "dbar";   // "dbar", or "m" when towed
  std::vector<double> bins;               // bin centres, increasing
  double bin_step = 0.0;                  // dbar (m when towed)
  Tcruise_mode mode = Tcruise_mode::vertical;
  int eps_method = 0;                     // the estimate every profile was made with
  std::vector<Tcruise_profile> profiles;  // in time order, missing times last
  std::vector<Tcruise_column> columns;    // the bin coordinate itself is not among them

  // Provenance (texts in Windows-1252 like every text of the system, UTF-8 in the file).
  std::string history;       // one line per combine run, oldest first
  std::string date_created;  // ISO 8601 UTC
  std::string product_version;
  std::string sha256_comment;  // what source_sha256 is a digest of
  std::string ship;     // empty when the profiles name none or differ
  std::string cruise;
  Tcruise_credits credits;
  // Processing settings every profile that records them shares, written as setting_<name>.
  std::vector<std::pair<std::string, std::string>> settings;
};

// The position of the column named `name` (letter case ignored); -1 when none.
int find_cruise_column(const Tcruise& cruise, const std::string& name);

// True when the file is a NetCDF file with the dimension "profile" and featureType "profile" (a
// cruise file rather than a single result).
bool is_cruise_file(const std::string& path);
// The same test on an open file (the caller holds netcdf_library_lock()).
bool is_cruise_layout(int file);
// The ACDD credits a NetCDF file states (the caller holds netcdf_library_lock()).
Tcruise_credits read_credits(int file);

// Reads a cruise file into `cruise` (replaced whole). False with msg set (what is wrong, without
// the path) when the file cannot be opened or is no cruise file of this layout.
bool read_cruise_file(const std::string& path, Tcruise& cruise, std::string& msg);

// Writes the cruise through a temporary file and a rename (an existing file of that name,
// also one that was read as an input, is replaced only once the new one is complete). False
// with msg set to the write-error message; nothing is left behind then.
bool write_cruise_file(const std::string& path, const Tcruise& cruise, std::string& msg);
