// Combining profile results into one cruise file (files/cruise_file.h), for `quenor-cli combine`
// and the window's Data > Combine processed list.
//
// Inputs are `_eps` results of any output type and cruise files, whose profiles are taken in
// as they are, so a cruise grows as casts come in. A result is one profile: its id is the file
// name without directory, extension and a final "_eps" ("cast07_p02_eps.nc" is "cast07_p02");
// two profiles with the same id are the same profile. The bin coordinate is the "Dist" column
// when the result has one (towed), otherwise its first column (the pressure). The bin step is
// the one the result's processing information records ("... averaged over interval = 0.5"),
// else the smallest spacing of its bins. The estimate is the corrected one (eps_method 1) when
// the result has its per-probe quality flags, else the quick one.
//
// All inputs must share the bin step, the mode (pressure or towed distance) and the estimate,
// and every bin centre must lie on the grid of the first input's; the cruise's grid is the
// union of the bin centres. Profiles are sorted by start time (profiles without one last),
// then by file name. A profile whose id is already in an input cruise file is refused unless
// `replace` is set, which puts the result in its place; two results (or two cruise files) with
// the same id are always refused. Nothing is written when anything is refused. The output is
// never written over unless it is a cruise file among the inputs: an existing file there that
// is no cruise file, or a cruise file the inputs do not name, is refused.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dataset/opd_data.h"
#include "files/cruise_file.h"

struct Tcombine_request {
  std::string output;               // the cruise file to write (may also be an input)
  std::vector<std::string> inputs;  // results and cruise files
  bool replace = false;             // a result replaces the profile of the same id
  bool make_directory = false;      // the output's directory is created (with parents) if missing
  std::string action;  // the command or window action, recorded in the history
  // Reads a result of any output type (TOB, ASCII, MAT, NetCDF) into an initialised dataset;
  // false with msg set when it cannot.
  std::function<bool(const std::string& path, Topddata& data, std::string& msg)> read_result;
  // Reads a NetCDF result from the file the combine has open for its digest and settings
  // (holding netcdf_library_lock()), so that each NetCDF input is opened once; msg set when it
  // cannot. May be empty: read_result then opens the file again.
  std::function<void(int file, Topddata& data, std::string& msg)> read_open_netcdf_result;
  // Called on the calling thread as inputs are read (inputs read so far, all inputs); may be
  // empty. Inputs other than NetCDF files are read on worker threads, so read_result must be
  // safe to call concurrently for different files.
  std::function<void(std::size_t done, std::size_t total)> progress;
  // Processes that read NetCDF inputs: 0 chooses (one per processor core when there are many
  // NetCDF inputs, else none); 1 reads them in this process; more forks that many children,
  // each with a netCDF library of its own, so that several cores read at once.
  std::size_t netcdf_processes = 0;
};

enum class Tcombine_status { written, refused, write_failed };

struct Tcombine_outcome {
  Tcombine_status status = Tcombine_status::refused;
  std::vector<std::string> messages;  // one per refused input, naming the files
  std::size_t profiles = 0;           // profiles in the written file
  std::size_t added = 0;              // from results, new
  std::size_t replaced = 0;           // from results, in the place of a profile of the same id
  std::size_t bins = 0;
};

// Combines the inputs into the record `cruise` (without writing); the outcome says why not.
Tcombine_outcome combine_profiles(const Tcombine_request& request, Tcruise& cruise);

// combine_profiles, then writes the cruise file through a temporary file and a rename.
Tcombine_outcome combine_results(const Tcombine_request& request);

// The profile id of a result file: its name without directory, extension and final "_eps".
std::string profile_id_of(const std::string& result_path);
