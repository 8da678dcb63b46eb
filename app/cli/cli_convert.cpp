// quenor-cli convert [--to tob|dat|mat|nc] [--store FILE] [--set NAME=VALUE]... [-o DIR] FILE...:
// reads each file (MRD, TOB, or a result of any output type) and writes it unprocessed as
// <name>.<ext> in DIR. A NetCDF file states the
// ACDD texts of the settings as the processed results do.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/batch_run.h"
#include "app/cli/cli_files.h"
#include "app/cli/commands.h"
#include "app/plot/profile_source.h"
#include "app/result_provenance.h"
#include "app/terminal_text.h"
#include "files/cruise_file.h"
#include "files/data_file.h"
#include "files/input_messages.h"

namespace {

struct Tconvert_options {
  std::string to = "tob";
  std::string store;
  std::vector<std::string> sets;
  std::string output_dir;
  std::vector<std::string> files;
};

int run_convert(const Tconvert_options& options) {
  const Toutput_format& format = *find_output_format(options.to);
  const std::string collision = output_name_collision(options.files, format.extension);
  if (!collision.empty()) {
    std::cerr << "convert: " << terminal_text(collision, options.files) << '\n';
    return exit_usage;
  }
  // Only a NetCDF file states settings; other formats read the store only when one is named,
  // so that a damaged per-user store does not stop a plain conversion.
  Tsettings settings;
  const bool reads_store =
      format.type == Toutput_type::netcdf || !options.store.empty() || !options.sets.empty();
  if (reads_store && !run_settings("convert", options.store, options.sets, settings))
    return exit_usage;
  const std::string save_path = prepare_output_directory("convert", options.output_dir);
  if (save_path.empty()) return exit_file_failed;
  const std::string command =
      history_command("quenor-cli convert --to nc", options.store, options.sets, options.output_dir);
  return run_per_file(options.files, [&](const std::string& path, std::string& msg) {
    // A cruise file holds many profiles, no table; every other file is read as info and plot
    // read it (a NetCDF, MAT or ASCII result through its own reader, never as a table).
    if (is_cruise_file(path)) {
      msg = input_file_message(path, "is a cruise file, not one table; `quenor-cli info` lists "
                                     "its profiles");
      return;
    }
    Topddata data;
    init_opddata(data);
    read_any_data_file(path, data, msg);
    Tnetcdf_globals globals;
    if (msg.empty() && format.type == Toutput_type::netcdf) {
      // Unprocessed: no processing settings are recorded, only what the settings state.
      Tnetcdf_globals common = input_provenance(nullptr, path, command);
      add_stated_metadata(settings, common);
      globals = result_globals(common, Tresult_kind::converted, {});
    }
    if (msg.empty())
      format.write(output_file_path(save_path, path, format.extension), data, globals, msg);
    free_opddata(data);
  });
}

}  // namespace

void add_convert_command(CLI::App& app, int& status) {
  auto options = std::make_shared<Tconvert_options>();
  CLI::App* command = app.add_subcommand("convert",
                                         "Read data files (MRD or TOB) and write them unprocessed "
                                         "as TOB, ASCII (.dat), MAT or NetCDF (.nc) files");
  std::vector<std::string> names;
  for (const Toutput_format& f : output_formats()) names.emplace_back(f.name);
  command
      ->add_option("--to", options->to,
                   "Output format: tob, dat (ASCII with names and units), mat or nc (NetCDF-4)")
      ->check(CLI::IsMember(names))
      ->capture_default_str();
  add_output_option(
      *command, options->output_dir,
      "Directory for the output files, created when missing (default: the current directory)",
      "--output-dir");
  add_settings_options(*command, options->store, options->sets);
  command->add_option("FILE", options->files, "Input files")->required();
  command->callback([options, &status] { status = run_convert(*options); });
}
