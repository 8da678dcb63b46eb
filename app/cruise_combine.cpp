#include "app/cruise_combine.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

#include "app/child_processes.h"
#include "app/result_provenance.h"
#include "app/settings.h"
#include "dataset/byte_record.h"
#include "dataset/text_rules.h"
#include "files/date_time.h"
#include "files/file_io.h"
#include "files/mrd_header.h"
#include "files/netcdf_metadata.h"
#include "files/netcdf_reading.h"
#include "files/netcdf_variables.h"
#include "files/netcdf_writer.h"
#include "files/sha256.h"

namespace {

// Bin centres closer than this share of the step are the same bin.
constexpr double grid_tolerance = 1e-6;

constexpr const char* sha256_comment =
    "for a NetCDF result the SHA-256 of the input file it was processed from (its "
    "input_sha256); for a TOB, ASCII or MAT result, which record none, the SHA-256 of the "
    "result file itself";

// What every profile of an input shares: the grid and the estimate.
struct Tinput_grid {
  double step = 0.0;
  Tcruise_mode mode = Tcruise_mode::vertical;
  int eps_method = 0;
  std::string coordinate_name;
  std::string coordinate_unit;
};

// One profile on its own bins.
struct Tpiece {
  Tcruise_profile profile;
  std::size_t input = 0;  // index of the input it came from
  std::vector<double> centres;
  std::vector<Tcruise_column> columns;  // one cell per centre
};

struct Tinput {
  std::string path;
  bool is_cruise = false;
  Tinput_grid grid;
  std::vector<Tpiece> pieces;
  std::string history;
  bool records_settings = false;
  std::vector<std::pair<std::string, std::string>> settings;
  std::string ship;
  std::string cruise;
  Tcruise_credits credits;  // stated only by NetCDF results and cruise files
};

const char* mode_text(Tcruise_mode mode) {
  return mode == Tcruise_mode::towed ? "towed (distance bins)" : "vertical (pressure bins)";
}

std::string number_text(double v) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, v).ptr;
  return std::string(text, end);
}

// The step the processing information records: the last "... averaged over interval = X".
double recorded_step(const std::vector<std::string>& lines) {
  constexpr std::string_view marker = "averaged over interval = ";
  double step = 0.0;
  for (const std::string& line : lines) {
    const std::size_t at = line.find(marker);
    if (at == std::string::npos) continue;
    const char* begin = line.data() + at + marker.size();
    double value = 0.0;
    const auto [end, error] = std::from_chars(begin, line.data() + line.size(), value);
    if (error == std::errc() && end != begin && std::isfinite(value) && value > 0.0) step = value;
  }
  return step;
}

// The smallest spacing of increasing centres; 0 when there are fewer than two.
double smallest_spacing(const std::vector<double>& centres) {
  double step = 0.0;
  for (std::size_t i = 1; i < centres.size(); ++i) {
    const double d = std::fabs(centres[i] - centres[i - 1]);
    if (d > 0.0 && (step == 0.0 || d < step)) step = d;
  }
  return step;
}

// The unit a column is written with: the column table's, or the input's in UDUNITS-2 form;
// rates linear.
std::string cruise_unit(const std::string& name, const std::string& unit) {
  int probe = 0;
  if (const Tcolumn_metadata* entry = find_column_metadata(name, probe))
    return std::string(entry->units);
  const std::string_view linear = trim_text(linear_unit(unit));
  if (same_text(linear, "W/kg")) return std::string(probe_rate_metadata().units);
  std::string converted;
  const std::string utf8 = udunits_form(linear);
  return cp1252_from_utf8(utf8, converted) ? converted : utf8;
}

// The column table's spelling of a name it knows ("sal" of a MAT result is "Sal", "bvf" is
// "BVF"), so that every output type gives the same variables; other names as they are.
std::string canonical_name(const std::string& name) {
  int probe = 0;
  const Tcolumn_metadata* entry = find_column_metadata(name, probe);
  if (entry == nullptr) return name;
  return std::string(entry->key) + (entry->per_probe ? std::to_string(probe) : std::string());
}

// True when a column is one of the per-probe quality flags only the corrected estimate writes.
bool is_quality_flag_column(const std::string& name) {
  int probe = 0;
  const Tcolumn_metadata* entry = find_column_metadata(name, probe);
  return entry != nullptr && entry->per_probe && entry->atomix_name == "EPSI_FLAGS";
}

// What one opening of a NetCDF input gives: whether it is a cruise file (a dimension
// "profile"); for a result its input digest and, when the request reads results from an open
// file, its data (data_read) or why it cannot be read. Its settings go to the input.
struct Topening {
  bool is_cruise = false;
  bool data_read = false;
  std::string digest;
  std::string msg;
  Topddata data;
  Topening() { init_opddata(data); }
  ~Topening() { free_opddata(data); }
  Topening(const Topening&) = delete;
  Topening& operator=(const Topening&) = delete;
};

// Opens a NetCDF input once. The caller holds the library lock, or is a child process with a
// library of its own.
void open_netcdf_input(const Tcombine_request& request, Tinput& input, Topening& opening) {
  quiet_hdf5_errors();
  const Tnc_reader nc(input.path);
  if (nc.id() < 0) return;
  if (is_cruise_layout(nc.id())) {
    opening.is_cruise = true;
    return;
  }
  opening.digest = text_attribute(nc.id(), NC_GLOBAL, "input_sha256");
  input.credits = read_credits(nc.id());
  int count = 0;
  nc_inq_natts(nc.id(), &count);
  for (int a = 0; a < count; ++a) {
    char name[NC_MAX_NAME + 1] = {};
    if (nc_inq_attname(nc.id(), NC_GLOBAL, a, name) != NC_NOERR) continue;
    const std::string_view attribute = name;
    if (!attribute.starts_with("setting_")) continue;
    input.records_settings = true;
    input.settings.emplace_back(std::string(attribute.substr(8)),
                                text_attribute(nc.id(), NC_GLOBAL, name));
  }
  if (request.read_open_netcdf_result) {
    opening.data_read = true;
    request.read_open_netcdf_result(nc.id(), opening.data, opening.msg);
  }
}

std::string setting_value(const Tinput& input, std::string_view name) {
  for (const auto& [setting, value] : input.settings) {
    if (setting == name) return value;
  }
  return "";
}

// Seconds since 1970 of a date-time value, to the millisecond as the NetCDF results store it.
double unix_seconds(double day) {
  if (day == missing_value || !std::isfinite(day)) return missing_value;
  return std::round((day - unix_epoch_day) * 86400000.0) / 1000.0;
}

// Why a table read from an input is no profile result: a shear file (its "pshear" column), a
// per-section table (its "kmax1" column) or a table without the combined rate "epsilon" (sensor
// data, converted or raw). Empty for a profile result.
std::string not_a_profile_reason(const Topddata& data) {
  const char* what = find_column(data, "pshear") >= 0   ? "it is a shear file (_shear)"
                     : find_column(data, "kmax1") >= 0  ? "it is a per-section table (_sections)"
                     : find_column(data, "epsilon") < 0 ? "it holds no dissipation rate "
                                                          "\"epsilon\" (sensor data)"
                                                        : nullptr;
  return what == nullptr ? std::string()
                         : std::string("is not a profile result (_eps) or cruise file: ") + what;
}

// Takes the profile of a result read into `data`.
bool take_result(Tinput& input, Topddata& data, const std::string& digest, std::string& msg) {
  msg = not_a_profile_reason(data);
  if (!msg.empty()) return false;
  const int towed_column = find_column(data, "Dist");
  const int coordinate = towed_column >= 0 ? towed_column : 0;
  if (data.col_count == 0 || is_text_column(data, coordinate)) {
    msg = "holds no bin coordinate column";
    return false;
  }
  input.grid.mode = towed_column >= 0 ? Tcruise_mode::towed : Tcruise_mode::vertical;
  input.grid.coordinate_name = data.names[coordinate];
  input.grid.coordinate_unit = cruise_unit(data.names[coordinate], data.units[coordinate]);
  Tpiece piece;
  std::vector<std::size_t> rows;
  const std::vector<double>& coords = data.columns[coordinate].values;
  for (std::size_t r = 0; r < coords.size(); ++r) {
    if (coords[r] == missing_value || !std::isfinite(coords[r])) continue;
    rows.push_back(r);
    piece.centres.push_back(coords[r]);
  }
  if (rows.empty()) {
    msg = "holds no bins";
    return false;
  }
  input.grid.step = recorded_step(data.info_lines);
  if (input.grid.step == 0.0) input.grid.step = smallest_spacing(piece.centres);
  if (input.grid.step == 0.0) {
    msg = "records no bin step and has a single bin";
    return false;
  }
  for (int c = 0; c < data.col_count; ++c) {
    if (c == coordinate || is_text_column(data, c)) continue;
    if (is_quality_flag_column(data.names[c])) input.grid.eps_method = 1;
    Tcruise_column column;
    column.name = canonical_name(data.names[c]);
    column.unit = cruise_unit(data.names[c], data.units[c]);
    // The rates of TOB and MAT results are log10; a MAT result whose unit list is incomplete
    // (empty units are not stored) gives no units at all, and its rates are known by name.
    const bool log10 = is_log10_unit(data.units[c]) ||
                       (trim_text(data.units[c]).empty() && column.unit == "W kg-1");
    const std::vector<double>& values = data.columns[c].values;
    column.values.reserve(rows.size());
    for (std::size_t r : rows) {
      const double v = r < values.size() ? values[r] : missing_value;
      const bool valid = v != missing_value && std::isfinite(v);
      column.values.push_back(!valid ? missing_value : log10 ? linear_from_log10(v) : v);
    }
    piece.columns.push_back(std::move(column));
  }
  Tcruise_profile& p = piece.profile;
  p.id = profile_id_of(input.path);
  p.file_name = file_name_part(input.path);
  // A result that keeps the start and position only in the header lines it carries (a TOB
  // result, a NetCDF result written before such a start was read) gives them from there.
  header_values_from_info_lines(data);
  p.time = unix_seconds(data.starttime);
  // The header gives the recording's start, which every profile of a yo-yo recording shares;
  // the profile starts with its earliest bin (elapsed seconds in the "Time" column).
  const int elapsed = find_column(data, "Time");
  if (p.time != missing_value && elapsed >= 0 && !is_text_column(data, elapsed)) {
    double first = std::numeric_limits<double>::infinity();
    for (std::size_t r : rows) {
      const double t = data.columns[elapsed].values[r];
      if (t != missing_value && std::isfinite(t)) first = std::min(first, t);
    }
    if (std::isfinite(first)) p.time = std::round((p.time + first) * 1000.0) / 1000.0;
  }
  p.latitude = data.latitude;
  p.longitude = data.longitude;
  p.source_sha256 = digest;
  p.station = setting_value(input, "station_name");
  if (p.source_sha256.empty() && !file_sha256_hex(input.path, p.source_sha256)) {
    msg = "cannot be read for its SHA-256";
    return false;
  }
  input.ship = data.ship;
  input.cruise = data.cruise;
  input.pieces.push_back(std::move(piece));
  return true;
}

bool read_cruise(Tinput& input, std::string& msg) {
  Tcruise cruise;
  if (!read_cruise_file(input.path, cruise, msg)) return false;
  input.is_cruise = true;
  input.grid = {cruise.bin_step, cruise.mode, cruise.eps_method, cruise.coordinate_name,
                cruise.coordinate_unit};
  input.history = cruise.history;
  input.records_settings = !cruise.settings.empty();
  input.settings = cruise.settings;
  input.ship = cruise.ship;
  input.cruise = cruise.cruise;
  input.credits = cruise.credits;
  const std::size_t bins = cruise.bins.size();
  for (std::size_t p = 0; p < cruise.profiles.size(); ++p) {
    Tpiece piece;
    piece.profile = cruise.profiles[p];
    piece.centres = cruise.bins;
    for (const Tcruise_column& column : cruise.columns) {
      const auto first = column.values.begin() + static_cast<std::ptrdiff_t>(p * bins);
      piece.columns.push_back(
          {column.name, column.unit,
           std::vector<double>(first, first + static_cast<std::ptrdiff_t>(bins))});
    }
    input.pieces.push_back(std::move(piece));
  }
  return true;
}


// True when `path` and `other` name the same existing file.
bool same_file(const std::string& path, const std::string& other) {
  std::error_code error;
  return std::filesystem::equivalent(path, other, error) && !error;
}

// Why an input cannot be read at all; empty when it can be tried.
std::string unreadable_input(const Tinput& input) {
  const std::string unreadable = unreadable_reason(input.path);
  if (!unreadable.empty()) return unreadable;
  return std::filesystem::exists(input.path) ? "" : "not found";
}

// Takes an input after its opening (a NetCDF file's, or none): a cruise file's profiles, or a
// result's, read here unless the opening did.
void take_input(const Tcombine_request& request, Tinput& input, Topening& opening,
                std::string& msg) {
  if (opening.is_cruise) {
    read_cruise(input, msg);
  } else if (same_file(input.path, request.output)) {
    msg = "is a result, not a cruise file; it is never replaced by the cruise file";
  } else {
    msg = opening.msg;
    if (msg.empty() && (opening.data_read || request.read_result(input.path, opening.data, msg)))
      take_result(input, opening.data, opening.digest, msg);
  }
}

// Reads one input into `input` (its path set) in this process; msg says why it cannot be taken.
void read_input(const Tcombine_request& request, Tinput& input, std::string& msg) {
  msg = unreadable_input(input);
  if (!msg.empty()) return;
  Topening opening;
  if (is_netcdf_file(input.path)) {
    const std::lock_guard<std::mutex> guard(netcdf_library_lock());
    open_netcdf_input(request, input, opening);
  }
  take_input(request, input, opening, msg);
}

// The texts of the credits, in one order (the records of child processes hold them so).
template <class Tcredits>
auto credit_texts(Tcredits& c) {
  return std::array{&c.license, &c.institution, &c.creator_name, &c.creator_email, &c.project};
}

// A NetCDF input read in a child process, as the record it hands back: why it cannot be read,
// or its opening and settings.
std::string netcdf_input_record(const Tcombine_request& request, Tinput& input) {
  Tbyte_writer out;
  std::string msg;
  try {
    msg = unreadable_input(input);
    if (msg.empty()) {
      Topening opening;
      open_netcdf_input(request, input, opening);
      out.number(1);
      out.number(opening.is_cruise);
      out.number(opening.data_read);
      out.text(opening.digest);
      out.text(opening.msg);
      for (const std::string* text : credit_texts(input.credits)) out.text(*text);
      out.number(input.records_settings);
      out.number(input.settings.size());
      for (const auto& [name, value] : input.settings) {
        out.text(name);
        out.text(value);
      }
      if (opening.data_read) write_opddata(out, opening.data);
      return std::move(out.bytes);
    }
  } catch (const std::exception& e) {
    msg = e.what();
  }
  out.bytes.clear();
  out.number(0);
  out.text(msg);
  return std::move(out.bytes);
}

// Takes an input from the record of netcdf_input_record; false when the record is damaged.
bool take_input_record(const Tcombine_request& request, Tinput& input, std::string_view record,
                       std::string& msg) {
  Tbyte_reader in{record};
  if (in.number() == 0) {
    msg = in.text();
    return in.ok && in.rest.empty();
  }
  Topening opening;
  opening.is_cruise = in.number() != 0;
  opening.data_read = in.number() != 0;
  opening.digest = in.text();
  opening.msg = in.text();
  for (std::string* text : credit_texts(input.credits)) *text = in.text();
  input.records_settings = in.number() != 0;
  input.settings.resize(in.count(2 * sizeof(std::uint64_t)));
  for (auto& [name, value] : input.settings) {
    name = in.text();
    value = in.text();
  }
  if (opening.data_read && !read_opddata(in, opening.data)) return false;
  if (!in.ok || !in.rest.empty()) return false;
  take_input(request, input, opening, msg);
  return true;
}

// How many child processes read the NetCDF inputs: none (this process reads them) for a few,
// else one per processor core.
std::size_t netcdf_processes(const Tcombine_request& request, std::size_t netcdf_inputs) {
  constexpr std::size_t few = 16;
  constexpr std::size_t most = 8;
  if (request.netcdf_processes > 0) return request.netcdf_processes;
  if (netcdf_inputs < few) return 1;
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, most);
}

// Reads every input, messages in input order. NetCDF inputs are read by child processes when
// there are many (the netCDF library does one call at a time within a process), each with a
// library of its own, their records taken on one thread per child; the other inputs (and
// every input when there are no children) on worker threads and this one, where every call
// into the netCDF library holds its lock. Progress is reported from this thread only.
void read_inputs(const Tcombine_request& request, std::vector<Tinput>& inputs,
                 std::vector<std::string>& messages) {
  std::vector<std::string> reasons(inputs.size());
  const std::size_t total = inputs.size();
  std::vector<std::size_t> netcdf;  // inputs for the child processes
  for (std::size_t i = 0; i < total; ++i) {
    if (is_netcdf_file(inputs[i].path)) netcdf.push_back(i);
  }
  const std::size_t processes = netcdf_processes(request, netcdf.size());
  if (processes < 2) netcdf.clear();
  std::vector<char> in_child(total, 0);
  for (std::size_t i : netcdf) in_child[i] = 1;
  std::atomic<std::size_t> next = 0;
  std::atomic<std::size_t> done = 0;
  auto finished = [&] {
    ++done;
    done.notify_all();
  };
  // Reads input i here, an exception's text as its reason.
  auto read_here = [&](std::size_t i) {
    try {
      read_input(request, inputs[i], reasons[i]);
    } catch (const std::exception& e) {
      reasons[i] = e.what();
    }
  };
  auto read_all = [&](bool report) {
    for (std::size_t i = next++; i < total; i = next++) {
      if (in_child[i] != 0) continue;
      read_here(i);
      finished();
      if (report && request.progress) request.progress(done, total);
    }
  };
  auto read_the_rest = [&] {
    const std::size_t here = total - netcdf.size();
    const std::size_t helpers =
        here == 0 ? 0
                  : std::min<std::size_t>(std::max(1u, std::thread::hardware_concurrency()), here) - 1;
    {
      std::vector<std::jthread> threads;
      for (std::size_t t = 0; t < helpers; ++t) threads.emplace_back(read_all, false);
      read_all(true);
    }  // joins
    for (std::size_t d = done; d < total; d = done) {
      if (request.progress) request.progress(d, total);
      done.wait(d);
    }
  };
  if (netcdf.empty()) {
    read_the_rest();
  } else {
    Tchild_jobs jobs;
    jobs.count = netcdf.size();
    jobs.processes = processes;
    jobs.fork_guard = &netcdf_library_lock();
    jobs.work = [&](std::size_t job) { return netcdf_input_record(request, inputs[netcdf[job]]); };
    jobs.take = [&](std::size_t job, std::string_view record) {
      const std::size_t i = netcdf[job];
      try {
        if (!take_input_record(request, inputs[i], record, reasons[i]))
          reasons[i] = "cannot be read: its reading process handed back a damaged record";
      } catch (const std::exception& e) {
        reasons[i] = e.what();
      }
      finished();
    };
    jobs.lost = [&](std::size_t job, const std::string& reason) {
      reasons[netcdf[job]] = "cannot be read: " + reason;
      finished();
    };
    jobs.redo = [&](std::size_t job) {
      read_here(netcdf[job]);
      finished();
    };
    run_in_child_processes(jobs, read_the_rest);
  }
  if (request.progress && done > 0) request.progress(total, total);
  for (std::size_t i = 0; i < total; ++i) {
    for (Tpiece& piece : inputs[i].pieces) piece.input = i;
    if (!reasons[i].empty()) messages.push_back(inputs[i].path + ": " + reasons[i]);
  }
}

// Refuses inputs whose grid or estimate differs from the reference input's.
void check_grids(const std::vector<Tinput>& inputs, std::size_t reference,
                 std::vector<std::string>& messages) {
  const Tinput& ref = inputs[reference];
  for (const Tinput& input : inputs) {
    const Tinput_grid& g = input.grid;
    std::string difference;
    if (g.mode != ref.grid.mode) {
      difference = std::string("mode ") + mode_text(g.mode) + " differs from " +
                   mode_text(ref.grid.mode);
    } else if (std::fabs(g.step - ref.grid.step) > grid_tolerance * ref.grid.step) {
      difference = "bin step " + number_text(g.step) + " differs from " +
                   number_text(ref.grid.step);
    } else if (g.eps_method != ref.grid.eps_method) {
      difference = "estimate eps_method " + std::to_string(g.eps_method) + " differs from " +
                   std::to_string(ref.grid.eps_method);
    }
    if (!difference.empty())
      messages.push_back(input.path + ": " + difference + " of " + ref.path);
  }
}

// Lattice number of a bin centre on the reference grid; false when it lies between bins.
bool lattice_index(double centre, double origin, double step, long long& k) {
  const double position = (centre - origin) / step;
  if (!std::isfinite(position) || std::fabs(position) > 1e15) return false;
  k = std::llround(position);
  return std::fabs(position - static_cast<double>(k)) <= grid_tolerance;
}

// The profiles that go into the cruise, in input order: each cruise file's, and the results'
// in the place of the same id (replace) or after them. Refusals go to messages.
std::vector<Tpiece*> select_profiles(std::vector<Tinput>& inputs, bool replace,
                                     Tcombine_outcome& outcome) {
  std::vector<Tpiece*> chosen;
  std::map<std::string, std::size_t> by_id;  // index into chosen
  for (bool cruise_pass : {true, false}) {
    for (Tinput& input : inputs) {
      if (input.is_cruise != cruise_pass) continue;
      for (Tpiece& piece : input.pieces) {
        const auto [at, added] = by_id.try_emplace(piece.profile.id, chosen.size());
        if (added) {
          chosen.push_back(&piece);
          if (!cruise_pass) ++outcome.added;
          continue;
        }
        const Tinput& earlier = inputs[chosen[at->second]->input];
        if (!cruise_pass && earlier.is_cruise && replace) {
          chosen[at->second] = &piece;
          ++outcome.replaced;
          continue;
        }
        std::string text = input.path + ": profile \"" + piece.profile.id + "\" ";
        if (!cruise_pass && earlier.is_cruise) {
          text += "is already in " + earlier.path + " (--replace puts it in its place)";
        } else {
          text += "is also in " + earlier.path;
        }
        outcome.messages.push_back(text);
      }
    }
  }
  return chosen;
}

// Start time, profiles without one last; then file name and id, so the order never depends on
// the order of the inputs.
bool earlier_profile(const Tpiece* a, const Tpiece* b) {
  const Tcruise_profile& x = a->profile;
  const Tcruise_profile& y = b->profile;
  const bool x_timed = x.time != missing_value;
  const bool y_timed = y.time != missing_value;
  if (x_timed != y_timed) return x_timed;
  if (x_timed && x.time != y.time) return x.time < y.time;
  if (x.file_name != y.file_name) return x.file_name < y.file_name;
  return x.id < y.id;
}

// Settings every input that records them agrees on, in the first such input's order.
std::vector<std::pair<std::string, std::string>> shared_settings(
    const std::vector<Tinput>& inputs) {
  const Tinput* first = nullptr;
  for (const Tinput& input : inputs) {
    if (input.records_settings && first == nullptr) first = &input;
  }
  std::vector<std::pair<std::string, std::string>> shared;
  if (first == nullptr) return shared;
  for (const auto& setting : first->settings) {
    const bool everywhere = std::all_of(inputs.begin(), inputs.end(), [&](const Tinput& input) {
      return !input.records_settings ||
             std::find(input.settings.begin(), input.settings.end(), setting) !=
                 input.settings.end();
    });
    if (everywhere) shared.push_back(setting);
  }
  return shared;
}

// The text every input gives, or empty when they differ.
std::string common_text(const std::vector<Tinput>& inputs, std::string Tinput::*field) {
  std::string text = inputs.front().*field;
  for (const Tinput& input : inputs) {
    if (input.*field != text) return "";
  }
  return text;
}

std::string joined_history(const std::vector<Tinput>& inputs, const std::string& action) {
  std::vector<std::string> lines;
  for (const Tinput& input : inputs) {
    for (std::size_t at = 0; !input.history.empty() && at <= input.history.size();) {
      const std::size_t end = std::min(input.history.find('\n', at), input.history.size());
      const std::string line = input.history.substr(at, end - at);
      if (!line.empty() && std::find(lines.begin(), lines.end(), line) == lines.end())
        lines.push_back(line);
      at = end + 1;
    }
  }
  lines.push_back(utc_time_now() + " " + action);
  return joined_lines(lines);
}

// Puts the chosen profiles on the union of their bins.
void build_cruise(const std::vector<Tinput>& inputs, std::size_t reference,
                  const std::vector<Tpiece*>& chosen, Tcruise& cruise) {
  const Tinput_grid& grid = inputs[reference].grid;
  const double origin = chosen.front()->centres.front();
  std::map<long long, double> centres;
  std::vector<std::vector<long long>> keys(chosen.size());
  for (std::size_t p = 0; p < chosen.size(); ++p) {
    for (double c : chosen[p]->centres) {
      long long k = 0;
      lattice_index(c, origin, grid.step, k);
      keys[p].push_back(k);
      centres.try_emplace(k, c);
    }
  }
  std::unordered_map<long long, std::size_t> bin_of;
  for (const auto& [k, centre] : centres) {
    bin_of.emplace(k, cruise.bins.size());
    cruise.bins.push_back(centre);
  }
  const std::size_t bins = cruise.bins.size();
  // Each profile's bins as bins of the grid, looked up once for all its columns.
  std::vector<std::vector<std::size_t>> grid_bins(chosen.size());
  for (std::size_t p = 0; p < chosen.size(); ++p) {
    for (long long k : keys[p]) grid_bins[p].push_back(bin_of[k]);
  }
  std::unordered_map<std::string, std::size_t> column_of;  // lower-case name
  for (std::size_t p = 0; p < chosen.size(); ++p) {
    cruise.profiles.push_back(chosen[p]->profile);
    for (const Tcruise_column& column : chosen[p]->columns) {
      const auto [at, added] = column_of.try_emplace(lower_text(column.name), cruise.columns.size());
      if (added) {
        // Storage mapped at once (huge pages where offered): a thousand profiles' cells would
        // otherwise cost a page fault per 4 KiB.
        std::vector<double> cells = column_storage(chosen.size() * bins);
        cells.assign(chosen.size() * bins, missing_value);
        cruise.columns.push_back({column.name, column.unit, std::move(cells)});
      }
      std::vector<double>& cells = cruise.columns[at->second].values;
      for (std::size_t i = 0; i < column.values.size(); ++i)
        cells[p * bins + grid_bins[p][i]] = column.values[i];
    }
  }
  cruise.coordinate_name = grid.coordinate_name;
  cruise.coordinate_unit = grid.coordinate_unit;
  cruise.bin_step = grid.step;
  cruise.mode = grid.mode;
  cruise.eps_method = grid.eps_method;
}

}  // namespace

namespace {

// Why the cruise file may not be written where the request names it: something there that is
// no cruise file (a result, a section file, another program's file, a directory), or a cruise
// file the inputs do not name, whose profiles the new file would drop. Empty otherwise; an
// output that is also an input is judged as that input.
std::string output_refusal(const Tcombine_request& request) {
  const std::string& output = request.output;
  std::error_code error;
  if (output.empty() || !std::filesystem::exists(output, error)) return {};
  for (const std::string& input : request.inputs) {
    if (same_file(input, output)) return {};
  }
  const std::string unreadable = unreadable_reason(output);
  if (!unreadable.empty())
    return "the cruise file \"" + output + "\" " + unreadable + "; nothing was written there";
  if (!is_cruise_file(output))
    return "\"" + output + "\" exists and is not a cruise file (a profile or section result, "
           "or another program's file); it is never written over: name another cruise file";
  return "the cruise file \"" + output + "\" exists and is not among the inputs; name it "
         "among the inputs too to add to it (--replace puts results in the place of its "
         "profiles of the same name), or remove it to start a new one";
}

}  // namespace

std::string profile_id_of(const std::string& result_path) {
  std::string name = file_name_part(result_path);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  if (name.size() > 4 && name.ends_with("_eps")) name.erase(name.size() - 4);
  return name;
}

Tcombine_outcome combine_profiles(const Tcombine_request& request, Tcruise& cruise) {
  Tcombine_outcome outcome;
  cruise = Tcruise{};
  if (request.inputs.empty()) {
    outcome.messages.push_back("no input file given");
    return outcome;
  }
  const std::string refusal = output_refusal(request);
  if (!refusal.empty()) {
    outcome.messages.push_back(refusal);
    return outcome;
  }
  std::vector<Tinput> inputs(request.inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) inputs[i].path = request.inputs[i];
  read_inputs(request, inputs, outcome.messages);
  if (!outcome.messages.empty()) return outcome;
  // The reference grid: the first cruise file's, else the first input's.
  std::size_t reference = 0;
  for (std::size_t i = inputs.size(); i-- > 0;) {
    if (inputs[i].is_cruise) reference = i;
  }
  check_grids(inputs, reference, outcome.messages);
  if (!outcome.messages.empty()) return outcome;
  std::vector<Tpiece*> chosen = select_profiles(inputs, request.replace, outcome);
  if (!outcome.messages.empty()) return outcome;
  if (chosen.empty()) {
    outcome.messages.push_back("the inputs hold no profile");
    return outcome;
  }
  std::sort(chosen.begin(), chosen.end(), earlier_profile);
  // Every bin centre on the grid of the first profile's.
  const double origin = chosen.front()->centres.front();
  const double step = inputs[reference].grid.step;
  for (const Tpiece* piece : chosen) {
    long long k = 0;
    const bool on_grid = std::all_of(piece->centres.begin(), piece->centres.end(),
                                     [&](double c) { return lattice_index(c, origin, step, k); });
    if (!on_grid)
      outcome.messages.push_back(inputs[piece->input].path + ": bin centres of profile \"" +
                                 piece->profile.id + "\" lie between the bins of " +
                                 inputs[chosen.front()->input].path);
  }
  if (!outcome.messages.empty()) return outcome;
  build_cruise(inputs, reference, chosen, cruise);
  cruise.history = joined_history(inputs, request.action);
  cruise.date_created = utc_time_now();
  const Tsettings identity;
  cruise.product_version = identity.program_name + " " + identity.program_version;
  cruise.sha256_comment = sha256_comment;
  cruise.settings = shared_settings(inputs);
  cruise.ship = common_text(inputs, &Tinput::ship);
  cruise.cruise = common_text(inputs, &Tinput::cruise);
  // A credit is carried when every input states it alike (a TOB, ASCII or MAT result states
  // none, so the cruise claims none for it).
  const auto cruise_credits = credit_texts(cruise.credits);
  for (std::size_t k = 0; k < cruise_credits.size(); ++k) {
    *cruise_credits[k] = *credit_texts(inputs.front().credits)[k];
    for (const Tinput& input : inputs) {
      if (*credit_texts(input.credits)[k] != *cruise_credits[k]) cruise_credits[k]->clear();
    }
  }
  outcome.status = Tcombine_status::written;
  outcome.profiles = cruise.profiles.size();
  outcome.bins = cruise.bins.size();
  return outcome;
}

Tcombine_outcome combine_results(const Tcombine_request& request) {
  Tcruise cruise;
  Tcombine_outcome outcome = combine_profiles(request, cruise);
  if (outcome.status != Tcombine_status::written) return outcome;
  // The writers take a path with its directory; a bare name is in the current one.
  const std::string path =
      directory_part(request.output).empty() ? "./" + request.output : request.output;
  std::string msg;
  if (request.make_directory) {
    std::error_code error;
    std::filesystem::create_directories(directory_part(path), error);
    if (error)
      msg = "cannot create the directory \"" + directory_part(path) + "\": " + error.message();
  }
  if (!msg.empty() || !write_cruise_file(path, cruise, msg)) {
    outcome.status = Tcombine_status::write_failed;
    outcome.messages.push_back(msg);
  }
  return outcome;
}
