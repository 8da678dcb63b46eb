#include "app/batch_run.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <tuple>
#include <unordered_map>

#include "app/atomix_output.h"
#include "app/checkparameter.h"
#include "app/ntc_calibration.h"
#include "app/result_provenance.h"
#include "app/stage_params.h"
#include "dataset/opd_data.h"
#include "dataset/text_rules.h"
#include "files/ascii_reader.h"
#include "files/data_file.h"
#include "files/file_io.h"
#include "files/in_flight.h"
#include "files/input_messages.h"
#include "files/netcdf_reading.h"
#include "pipeline/profile_split.h"
#include "pipeline/stage_guard.h"

namespace {

// Runs one step of a file. A step that throws or raises a floating-point fault fails with a
// message naming the step and the fault instead of ending the run, and the result is true;
// a step's own error text stands as it is.
template <class Step>
bool run_file_step(const char* step_name, std::string& msg, Step&& step) {
  clear_fp_faults();
  try {
    step();
  } catch (const std::bad_alloc&) {
    msg = std::string("out of memory in the ") + step_name;
    return true;
  } catch (const std::exception& e) {
    msg = std::string("unexpected error in the ") + step_name + ": " + e.what();
    return true;
  } catch (...) {
    msg = std::string("unexpected error in the ") + step_name;
    return true;
  }
  if (!msg.empty()) return false;
  const std::string faults = raised_fp_faults();
  if (faults.empty()) return false;
  msg = std::string("floating-point fault in the ") + step_name + ": " + faults;
  return true;
}

// Moves the stage's log lines into the dataset's info lines (when out_pinfo is on) and into the
// run's processing information, which NetCDF results always carry.
void append_processing_info(const Tsettings& s, std::vector<std::string>& log_lines, Topddata& data,
                            std::vector<std::string>& processing_lines) {
  const std::string prefix = "## " + s.program_name + " " + s.program_version + ": ";
  for (const std::string& line : log_lines) {
    processing_lines.push_back(prefix + line);
    if (s.out_pinfo) data.info_lines.push_back(processing_lines.back());
  }
  log_lines.clear();
}

// Writes the dataset. Every writer writes through a temporary file and a rename, so a writer
// that fails by a fault leaves no result and whatever was at the path (an older result, or an
// input the guard kept) as it was.
void write_output(const Tsettings& s, const std::string& path, const char* step_name,
                  const Topddata& data, const Tnetcdf_globals& globals, std::string& msg) {
  run_file_step(step_name, msg,
                [&] { write_data_file(output_type(s.out_type), path, data, msg, globals); });
}

// The shear stage of a file's dataset (whole, or one profile of it): the names it hands on, the
// log lines it adds and its failure text; `kept`, when given, receives the shear before the
// collision despike.
using Tshear_step = std::function<Tshear_names(Topddata&, std::vector<std::string>& log,
                                               std::string& msg, Tshear_kept* kept)>;

// A file's dataset taken through both stages; after_shear runs between them (the batch run
// writes the shear file there). The stages' log lines are added to processing_lines; sections,
// when given, receives the corrected estimate's per-section table. Returns the first failure's
// text (empty on success).
using Tafter_shear = std::function<void(const Topddata&, const Tshear_names&, std::string&)>;

std::string run_stages(const Tsettings& s, Topddata& data,
                       std::vector<std::string>& processing_lines, const Tshear_step& shear,
                       const Tafter_shear& after_shear, Teps_sections* sections = nullptr,
                       Tshear_kept* kept = nullptr,
                       const std::vector<Tntc_counts>& ntc_counts = {}) {
  std::string msg;
  std::vector<std::string> log_lines;
  Tshear_names names;
  run_file_step("shear stage", msg, [&] { names = shear(data, log_lines, msg, kept); });
  if (msg.empty()) append_processing_info(s, log_lines, data, processing_lines);
  if (msg.empty()) after_shear(data, names, msg);
  if (msg.empty()) {
    Teps_params eps = eps_params(s, names);
    eps.chi.counts = ntc_counts;
    run_file_step("dissipation stage", msg,
                  [&] { process_eps(data, eps, log_lines, msg, sections); });
  }
  if (msg.empty()) append_processing_info(s, log_lines, data, processing_lines);
  return msg;
}

Tshear_step whole_recording(const Tsettings& s) {
  return [p = shear_params(s)](Topddata& data, std::vector<std::string>& log, std::string& msg,
                               Tshear_kept* kept) { return process_shear(data, p, log, msg, kept); };
}

// The date-time of the first sample of a dataset through the shear stage (its start plus the
// first "Time"); missing_value without either.
double first_sample_time(const Topddata& sheared) {
  const int time = find_column(sheared, "Time");
  if (sheared.starttime == missing_value || time < 0 || is_text_column(sheared, time) ||
      sheared.columns[time].values.empty())
    return missing_value;
  const double first = sheared.columns[time].values.front();
  if (first == missing_value || !std::isfinite(first)) return missing_value;
  return sheared.starttime + first / 86400.0;
}

// One profile's results ("<stem><tag>_eps.*", and "_shear", "_sections", "_atomix.nc" where
// those are on): `data` through both stages, then written; all of them or none. Returns the
// first failure's text.
std::string process_and_write(const Tsettings& s, const std::string& file, const std::string& tag,
                              Topddata& data, const Tshear_step& shear,
                              std::vector<std::string>& processing_lines,
                              const Tnetcdf_globals& common,
                              const std::vector<Tntc_counts>& ntc_counts) {
  const std::string ext = output_extension(output_type(s.out_type));
  const bool corrected = s.eps_method == static_cast<int>(Teps_method::corrected);
  const bool atomix = corrected && s.out_atomix == 1;
  // The ATOMIX result takes the shear stage's series as soon as the stage ends, the spectra
  // as the estimator makes them and the estimates at the end; it is left behind only when
  // complete.
  Tatomix_writer atomix_out(output_file_path(s.save_path, file, tag + "_atomix.nc"));
  Tatomix_spectra atomix_spectra(atomix_out);
  Teps_sections sections;
  sections.keep_spectra = atomix;
  if (atomix) sections.spectra_sink = &atomix_spectra;
  Tshear_kept kept;
  // The shear, profile and section results are renamed into place together at the end, so a
  // profile that fails at any output leaves none of them.
  Tresult_group results;
  std::string msg;
  if (atomix) atomix_out.open(msg);
  // One profile of a recording is named and timed as itself in the NetCDF results.
  Tnetcdf_globals own = common;
  if (!tag.empty()) {
    own.profile_id = file_name_part(output_file_path("", file, tag));
    own.profile_number = std::stoi(tag.substr(2));
  }
  if (msg.empty()) {
    msg = run_stages(
        s, data, processing_lines, shear,
        [&](const Topddata& sheared, const Tshear_names& names, std::string& step_msg) {
          if (!tag.empty()) own.profile_start = first_sample_time(sheared);
          if (s.out_shear) {
            write_output(s, output_file_path(s.save_path, file, tag + "_shear" + ext),
                         "shear file writer", sheared,
                         result_globals(own, Tresult_kind::shear, processing_lines), step_msg);
          }
          if (atomix && step_msg.empty())
            run_file_step("ATOMIX file writer", step_msg, [&] {
              write_atomix_series(s, sheared, names, kept, atomix_out, step_msg);
            });
          // The copies of the shear before the despike are in the file now.
          kept.before_despike.clear();
          kept.before_despike.shrink_to_fit();
        },
        corrected ? &sections : nullptr, atomix ? &kept : nullptr, ntc_counts);
  }
  // The profile's fitted thermistor time constant, stated in its NetCDF results.
  auto with_found = [&](Tnetcdf_globals g) {
    if (sections.ntc_tau_fitted > 0.0) g.found.emplace_back("ntc_tau_fitted_ms", sections.ntc_tau_fitted * 1e3);
    return g;
  };
  if (msg.empty()) {
    write_output(s, output_file_path(s.save_path, file, tag + "_eps" + ext), "result file writer",
                 data, with_found(result_globals(own, Tresult_kind::profile, processing_lines)),
                 msg);
  }
  if (msg.empty() && corrected) {
    // The per-section table carries the profile's processing information.
    sections.table.info_lines = data.info_lines;
    write_output(s, output_file_path(s.save_path, file, tag + "_sections" + ext),
                 "section file writer", sections.table,
                 with_found(result_globals(own, Tresult_kind::sections, processing_lines)), msg);
  }
  if (msg.empty() && atomix) {
    run_file_step("ATOMIX file writer", msg, [&] {
      finish_atomix(s, sections, kept, data, common, processing_lines, atomix_out, msg);
    });
  }
  if (msg.empty()) results.commit(msg);
  free_opddata(sections.table);
  return msg;
}

// Every profile of a recording, each written as results of its own; `note` receives how many
// were found and their rows. A profile that fails keeps the others: returns the first failure's
// text, naming its profile.
std::string process_profiles(const Tsettings& s, const std::string& file, Topddata& recording,
                             const Tnetcdf_globals& common,
                             const std::vector<Tntc_counts>& ntc_counts, std::string& note) {
  const Tshear_params p = shear_params(s);
  std::vector<std::string> recording_lines;
  std::vector<std::string> log_lines;
  Tshear_split split;
  std::string msg;
  run_file_step("shear stage", msg,
                [&] { split = split_shear(recording, p, log_lines, msg); });
  if (!msg.empty()) return msg;
  append_processing_info(s, log_lines, recording, recording_lines);
  note = std::to_string(split.profiles.size()) +
         (split.profiles.size() == 1 ? " profile, " : " profiles, ") +
         profile_rows_text(split.profiles);
  for (std::size_t i = 0; i < split.profiles.size(); ++i) {
    Topddata profile;
    init_opddata(profile);
    std::vector<std::string> processing_lines = recording_lines;
    const std::string failed = process_and_write(
        s, file, profile_tag(i), profile,
        [&](Topddata& data, std::vector<std::string>& log, std::string& step_msg,
            Tshear_kept* kept) {
          return process_shear_profile(recording, split, p, i, data, log, step_msg, kept);
        },
        processing_lines, common, ntc_counts);
    if (msg.empty() && !failed.empty())
      msg = "profile " + std::to_string(i + 1) + " of " + std::to_string(split.profiles.size()) +
            ": " + failed;
    free_opddata(profile);
  }
  return msg;
}

// Why a file cannot go through the stages: it is a result already (NetCDF and ASCII files are
// only ever results; a TOB table with an "epsilon" or "pshear" column is a profile, section or
// shear result), or a text that names no column. `data` is the file as read (unread: empty).
std::string no_input_reason(const std::string& file, const Topddata* data) {
  const char* what = nullptr;
  if (data == nullptr && is_netcdf_file(file)) what = "a NetCDF file";
  if (data == nullptr && is_ascii_data_file(file)) what = "an ASCII result";
  if (data != nullptr && !is_mrd_file(file)) {
    if (data->col_count == 0)
      return input_file_message(file, std::string(input_no_data) +
                                           " (no column names: no table)");
    if (find_column(*data, "epsilon") >= 0 || find_column(*data, "pshear") >= 0)
      what = "a result table (it holds an \"epsilon\" or \"pshear\" column)";
  }
  if (what == nullptr) return {};
  return input_file_message(file, std::string("is already a result: ") + what +
                                      "; process the recording (MRD or TOB) it was made from");
}

// One file, read to results; returns the first failure's text (empty on success). With
// `profiles` 1, `note` receives the profiles found.
std::string process_file(const Tsettings& s, const std::string& file, const std::string& action,
                         std::string& note) {
  std::vector<std::string> processing_lines;
  // Only NetCDF results carry the provenance; the input is read for its digest only then.
  const bool corrected = s.eps_method == static_cast<int>(Teps_method::corrected);
  const bool atomix = corrected && s.out_atomix == 1;
  const Tnetcdf_globals common = output_type(s.out_type) == Toutput_type::netcdf || atomix
                                     ? input_provenance(&s, file, action)
                                     : Tnetcdf_globals{};
  Topddata data;
  init_opddata(data);
  std::string msg;
  // The columns the shear stage would delete first are not read at all.
  const std::vector<std::string> used_columns =
      split_comma_text(shear_stage_columns(shear_params(s)));
  msg = no_input_reason(file, nullptr);
  // The thermistors' calibrations, checked before the reader meets counts they cannot convert.
  std::vector<Tntc_counts> ntc_counts;
  if (msg.empty() && s.chi_method != 0)
    run_file_step("thermistor calibration", msg,
                  [&] { msg = thermistor_counts(file, s.sname_ntc, ntc_counts); });
  if (msg.empty())
    run_file_step("reader", msg, [&] { read_data_file(file, data, msg, &used_columns); });
  if (msg.empty()) msg = no_input_reason(file, &data);
  if (msg.empty()) {
    msg = s.profiles == 1 ? process_profiles(s, file, data, common, ntc_counts, note)
                          : process_and_write(s, file, "", data, whole_recording(s),
                                              processing_lines, common, ntc_counts);
  }
  free_opddata(data);
  return msg;
}

std::string replace_extension(const std::string& name, const std::string& ext) {
  const std::size_t dot = name.rfind('.');
  return (dot == std::string::npos ? name : name.substr(0, dot)) + ext;
}

// A file's columns are large (megabytes each) and the stages allocate and release many of
// them. With the allocator's default policy every such block is a fresh mapping from the
// system, so each file pays for zero-filled pages again and threads contend in the kernel for
// the process's address space. Keeping blocks up to 32 MiB in the allocator's own heap and
// releasing the heap only above 256 MiB of free space lets each file reuse the memory of the
// one before; processdata hands the free memory back when the run ends. The workers share
// that one heap: a worker thread would otherwise get a heap of its own made of 64 MiB
// mappings, and the allocator unmaps each such mapping as soon as it is empty, so a file's
// memory went back to the system between steps and files and came back zero-filled.
void keep_large_blocks_in_the_heap() {
  static std::once_flag once;
  std::call_once(once, [] {
    ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
    ::mallopt(M_ARENA_MAX, 1);
  });
}

// Shared state of one run's workers; the calling thread reports from it in list order.
struct Trun_state {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> messages;
  std::vector<std::string> notes;
  std::vector<char> finished;
  int done = 0;
  std::string current_file;
};

}  // namespace

std::string profile_tag(std::size_t index) {
  const std::string number = std::to_string(index + 1);
  return "_p" + std::string(number.size() < 2 ? 2 - number.size() : 0, '0') + number;
}

std::string output_name_collision(const std::vector<std::string>& files,
                                  const std::string& suffix) {
  std::unordered_map<std::string, std::size_t> first_input;
  first_input.reserve(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string name = output_file_path("", files[i], suffix);
    const auto [earlier, added] = first_input.emplace(name, i);
    if (!added) {
      return "\"" + files[earlier->second] + "\" and \"" + files[i] +
             "\" would both be written as \"" + name + "\"; nothing was processed";
    }
  }
  return {};
}

std::string process_in_memory(Tsettings& settings, Topddata& data) {
  std::string msg;
  if (!checkparameter(settings, msg)) return msg;
  std::vector<std::string> processing_lines;
  return run_stages(settings, data, processing_lines, whole_recording(settings),
                    [](const Topddata&, const Tshear_names&, std::string&) {});
}

std::string spectra_in_memory(Tsettings& settings, Topddata& data,
                              const std::vector<double>& coords,
                              std::vector<Tsection_spectra>& spectra, std::string& spectra_msg,
                              bool then_profile, Tprofile_choice* choice) {
  std::string msg;
  spectra_msg.clear();
  if (!checkparameter(settings, msg)) return msg;
  std::vector<std::string> log_lines;
  Tshear_names names;
  const std::size_t index = choice ? choice->index : 0;
  if (settings.profiles == 1) {
    const Tshear_params p = shear_params(settings);
    Tshear_split split;
    run_file_step("shear stage", msg, [&] { split = split_shear(data, p, log_lines, msg); });
    if (!msg.empty()) return msg;
    if (choice) choice->found = split.profiles.size();
    if (index >= split.profiles.size())
      return "profile " + std::to_string(index + 1) + " was asked for; the recording holds " +
             std::to_string(split.profiles.size());
    Topddata profile;
    init_opddata(profile);
    run_file_step("shear stage", msg, [&] {
      names = process_shear_profile(data, split, p, index, profile, log_lines, msg);
    });
    std::swap(data, profile);
    free_opddata(profile);
  } else {
    if (index > 0)
      return "profile " + std::to_string(index + 1) +
             " was asked for; with the setting profiles 0 only the first profile is processed";
    run_file_step("shear stage", msg,
                  [&] { names = process_shear(data, shear_params(settings), log_lines, msg); });
    if (choice && msg.empty()) choice->found = 1;
  }
  const Teps_params eps = eps_params(settings, names);
  if (msg.empty() && !coords.empty())
    run_file_step("dissipation stage", spectra_msg,
                  [&] { section_spectra(data, eps, coords, spectra, spectra_msg); });
  if (msg.empty() && then_profile)
    run_file_step("dissipation stage", msg, [&] { process_eps(data, eps, log_lines, msg); });
  return msg;
}

std::string output_directory_of(const std::string& confirmed_file_name) {
  const std::size_t slash = confirmed_file_name.rfind('/');
  return slash == std::string::npos ? std::string() : confirmed_file_name.substr(0, slash + 1);
}

std::string output_file_path(const std::string& save_path, const std::string& input_file,
                             const std::string& suffix) {
  return save_path + replace_extension(file_name_part(input_file), suffix);
}

std::vector<std::string> processed_results(const Tsettings& settings,
                                           const std::vector<std::string>& files) {
  const std::string ext = output_extension(output_type(settings.out_type));
  std::vector<std::string> results;
  std::error_code error;
  for (const std::string& file : files) {
    if (settings.profiles != 1) {
      const std::string path = output_file_path(settings.save_path, file, "_eps" + ext);
      if (std::filesystem::is_regular_file(path, error)) results.push_back(path);
      continue;
    }
    for (std::size_t i = 0;; ++i) {
      const std::string path =
          output_file_path(settings.save_path, file, profile_tag(i) + "_eps" + ext);
      if (!std::filesystem::is_regular_file(path, error)) break;
      results.push_back(path);
    }
  }
  return results;
}

Tbatch_result processdata(Tsettings& settings, const std::vector<std::string>& files,
                          const Tbatch_callbacks& callbacks, int jobs) {
  Tbatch_result result;
  std::string message;
  if (!checkparameter(settings, message)) {
    if (callbacks.show_validation_error) callbacks.show_validation_error(message);
    return result;
  }
  // Every profile's names differ from the first one's only in its number.
  message = output_name_collision(
      files, std::string(settings.profiles == 1 ? profile_tag(0) : "") + "_eps" +
                 output_extension(output_type(settings.out_type)));
  if (!message.empty()) {
    if (callbacks.show_validation_error) callbacks.show_validation_error(message);
    return result;
  }
  result.outcome = Tbatch_outcome::cancelled;
  if (files.empty()) return result;
  const std::string proposed = replace_extension(file_name_part(files.front()),
                                                 output_extension(output_type(settings.out_type)));
  if (!callbacks.choose_output_directory ||
      !callbacks.choose_output_directory(settings, proposed, settings.save_path)) {
    return result;
  }
  result.outcome = Tbatch_outcome::finished;

  keep_large_blocks_in_the_heap();
  // No result of this run replaces one of its inputs.
  const Tinput_guard inputs(files);
  const int count = static_cast<int>(files.size());
  auto progress = [&](int position, const std::string& file) {
    if (callbacks.report_progress) callbacks.report_progress(position, count, file);
  };
  progress(0, files.front());

  const Tsettings& s = settings;
  Trun_state state;
  state.messages.resize(files.size());
  state.notes.resize(files.size());
  state.finished.assign(files.size(), 0);
  state.current_file = files.front();
  std::atomic<int> next{0};
  auto worker = [&] {
    for (int i = next++; i < count; i = next++) {
      {
        std::lock_guard<std::mutex> guard(state.lock);
        state.current_file = files[static_cast<std::size_t>(i)];
      }
      state.changed.notify_one();
      std::string msg;
      std::string note;
      try {
        const Tin_flight busy(Tflight_kind::input, files[static_cast<std::size_t>(i)]);
        msg = process_file(s, files[static_cast<std::size_t>(i)], callbacks.action, note);
      } catch (const std::bad_alloc&) {
        msg = "out of memory";
      }
      {
        std::lock_guard<std::mutex> guard(state.lock);
        state.messages[static_cast<std::size_t>(i)] = std::move(msg);
        state.notes[static_cast<std::size_t>(i)] = std::move(note);
        state.finished[static_cast<std::size_t>(i)] = 1;
        ++state.done;
      }
      state.changed.notify_one();
    }
  };
  const int workers = std::clamp(jobs, 1, count);
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(workers));
  for (int w = 0; w < workers; ++w) {
    try {
      threads.emplace_back(worker);
    } catch (const std::system_error&) {
      break;  // fewer threads than asked for: the ones running share the files
    }
  }
  if (threads.empty()) worker();
  // Whatever a callback does, the workers stop taking files and are joined before returning.
  struct Tjoin_guard {
    std::atomic<int>& next;
    std::vector<std::thread>& threads;
    int count;
    ~Tjoin_guard() {
      next = count;
      for (std::thread& t : threads) {
        if (t.joinable()) t.join();
      }
    }
  } join_guard{next, threads, count};

  // Errors are shown in list order; progress follows the workers.
  int reported = 0;
  int shown_done = 0;
  std::string shown_file = files.front();
  std::unique_lock<std::mutex> guard(state.lock);
  while (reported < count) {
    // Wakes at least once a second so that a front end can refresh an elapsed time.
    state.changed.wait_for(guard, std::chrono::seconds(1), [&] {
      return state.finished[static_cast<std::size_t>(reported)] != 0 || state.done != shown_done ||
             state.current_file != shown_file;
    });
    shown_done = state.done;
    shown_file = state.current_file;
    // Per finished file in list order: its note and its error text.
    std::vector<std::tuple<int, std::string, std::string>> finished;
    while (reported < count && state.finished[static_cast<std::size_t>(reported)] != 0) {
      const std::size_t at = static_cast<std::size_t>(reported);
      finished.emplace_back(reported, std::move(state.notes[at]), std::move(state.messages[at]));
      ++reported;
    }
    guard.unlock();
    progress(shown_done, shown_file);
    for (const auto& [index, note, msg] : finished) {
      const std::string& file = files[static_cast<std::size_t>(index)];
      if (!note.empty() && callbacks.show_file_note) callbacks.show_file_note(file, note);
      if (msg.empty()) continue;
      ++result.failed_files;
      if (callbacks.show_file_error) callbacks.show_file_error(file, msg);
    }
    guard.lock();
  }
  guard.unlock();
  for (std::thread& t : threads) t.join();
  ::malloc_trim(0);
  progress(count, "");
  return result;
}
