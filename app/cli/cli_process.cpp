// quenor-cli process [--store FILE] [--set NAME=VALUE]... [-o DIR] [-j N] FILE...: the batch run
// without a window. The settings come from the per-user store or the named one (which must
// exist; never written here) and the --set options; the output directory (default: the current one) replaces the save dialog.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/batch_run.h"
#include "app/cli/cli_files.h"
#include "app/cli/commands.h"
#include "app/registry.h"
#include "app/result_provenance.h"
#include "app/settings.h"
#include "app/stage_params.h"
#include "app/terminal_text.h"
#include "files/file_io.h"

namespace {

struct Tprocess_options {
  std::string store;
  std::vector<std::string> sets;
  std::string output_dir;
  int jobs = 0;
  std::vector<std::string> files;
};

// One updating line on a terminal: files done of total, the current file, elapsed time.
class Tprogress_line {
 public:
  Tprogress_line()
      : active_(::isatty(STDERR_FILENO) == 1), start_(std::chrono::steady_clock::now()) {}

  void show(int done, int total, const std::string& file) {
    if (!active_) return;
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_)
            .count();
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    std::cerr << "\r\033[K[" << done << '/' << total << "] " << elapsed;
    if (!file.empty()) std::cerr << "  " << file_name_part(file);
    std::cerr << std::flush;
    shown_ = true;
  }
  void clear() {
    if (!shown_) return;
    std::cerr << "\r\033[K" << std::flush;
    shown_ = false;
  }

 private:
  bool active_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_;
};

// The command as it could be typed again for one file, for the history of NetCDF results: the
// batch run appends the file. -j is left out: it changes nothing in the files, so a split run
// (-j N, an array job, GNU parallel) records the same history as one run over all files.
std::string command_text(const Tprocess_options& options) {
  return history_command("quenor-cli process", options.store, options.sets, options.output_dir);
}

int run_process(const Tprocess_options& options) {
  Tsettings settings;
  if (!load_command_settings("process", options.store, settings)) return exit_usage;
  std::string msg;
  if (!apply_typed_settings("process", settings, options.sets, msg)) {
    std::cerr << terminal_text(msg) << '\n';
    return exit_usage;
  }
  const std::string cleaning = cleaning_warning(estimate_params(settings));
  if (!cleaning.empty()) std::cerr << "process: " << cleaning << '\n';

  int exit_status = exit_success;
  Tprogress_line progress;
  Tbatch_callbacks callbacks;
  callbacks.action = command_text(options);
  // The stored save_path is the window's; a typed run writes where it is told, or here.
  callbacks.choose_output_directory = [&](const Tsettings&, const std::string&,
                                          std::string& save_path) {
    save_path = prepare_output_directory("process", options.output_dir);
    if (save_path.empty()) exit_status = exit_file_failed;
    return !save_path.empty();
  };
  callbacks.show_validation_error = [&](const std::string& message) {
    std::cerr << terminal_text(message, options.files) << '\n';
    exit_status = exit_usage;
  };
  callbacks.show_file_note = [&](const std::string& file, const std::string& note) {
    progress.clear();
    std::cout << file << ": " << terminal_text(note) << std::endl;
  };
  callbacks.show_file_error = [&](const std::string& file, const std::string& message) {
    progress.clear();
    report_file_error(file, message, {settings.save_path});
    exit_status = exit_file_failed;
  };
  callbacks.report_progress = [&](int position, int maximum, const std::string& file) {
    if (position == maximum && file.empty()) {
      progress.clear();
    } else {
      progress.show(position, maximum, file);
    }
  };
  const int jobs = options.jobs > 0
                       ? options.jobs
                       : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  processdata(settings, options.files, callbacks, jobs);
  return exit_status;
}

}  // namespace

void add_process_command(CLI::App& app, int& status) {
  auto options = std::make_shared<Tprocess_options>();
  CLI::App* command = app.add_subcommand(
      "process", "Process data files into shear and dissipation profiles (the batch run)");
  command->add_option("--store", options->store,
                      "Settings store file (default: the per-user store)");
  command
      ->add_option(
          "--set", options->sets,
          "Change one setting for this run only, by its stored name (e.g. vert_mode=1); repeatable")
      ->type_name("NAME=VALUE")
      ->allow_extra_args(false);
  add_output_option(*command, options->output_dir,
                    "Output directory, created when missing (default: the current directory)");
  command
      ->add_option("-j,--jobs", options->jobs,
                   "Files processed at a time (default: number of cores)")
      ->check(CLI::Range(1, 1024));
  command->add_option("FILE", options->files, "Input files (MRD or TOB)")->required();
  command->footer(
      "The corrected estimate (Welch spectra with the instrument response and the vibration\n"
      "removed) is the recommended one: --set eps_method=1 (stored: settings set eps_method=1).\n"
      "\n"
      "Output files, in the output directory, for an input <name>.mrd or <name>.tob; <ext> is the\n"
      "output type's (out_type 1 .tob, 2 .dat, 3 .mat, 4 .nc):\n"
      "  <name>_eps.<ext>       the dissipation profile\n"
      "  <name>_sections.<ext>  every section's estimates (eps_method 1)\n"
      "  <name>_shear.<ext>     the shear stage's data (out_shear 1)\n"
      "  <name>_atomix.nc       the ATOMIX file (out_atomix 1 with eps_method 1)\n"
      "With profiles 1 each profile of a recording gets these as <name>_pNN_eps.<ext> and so\n"
      "on, NN from 01. A failed file leaves none of its results.");
  command->callback([options, &status] { status = run_process(*options); });
}
