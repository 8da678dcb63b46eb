// quenor-cli combine [--replace] -o CRUISE.nc RESULT...: every profile of the results (`_eps`
// TOB, ASCII, MAT or NetCDF) and of cruise files on one grid in one cruise file
// (app/cruise_combine.h). Refusals name the files; nothing is written then.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/cli/commands.h"
#include "app/cruise_combine.h"
#include "app/plot/netcdf_result.h"
#include "app/plot/profile_source.h"
#include "app/result_provenance.h"
#include "app/terminal_text.h"

namespace {

struct Tcombine_options {
  std::string output;
  bool replace = false;
  std::vector<std::string> files;
};

// The command as typed (each word quoted for a shell), for the cruise file's history.
std::string command_text(const Tcombine_options& options) {
  std::string text = "quenor-cli combine";
  if (options.replace) text += " --replace";
  text += " -o " + shell_word(options.output);
  for (const std::string& file : options.files) text += " " + shell_word(file);
  return text;
}

int run_combine(const Tcombine_options& options) {
  if (!options.output.ends_with(".nc") || options.output.size() <= 3) {
    std::cerr << "combine: the cruise file \"" << options.output
              << "\" must be a NetCDF file named *.nc\nsee `quenor-cli help combine`\n";
    return exit_usage;
  }
  Tcombine_request request;
  request.output = options.output;
  request.inputs = options.files;
  request.replace = options.replace;
  request.make_directory = true;
  request.action = command_text(options);
  request.read_result = read_any_data_file;
  request.read_open_netcdf_result = read_open_netcdf_result;
  std::vector<std::string> paths = options.files;
  paths.push_back(options.output);
  const Tcombine_outcome outcome = combine_results(request);
  for (const std::string& message : outcome.messages)
    std::cerr << "combine: " << terminal_text(message, paths) << '\n';
  if (outcome.status != Tcombine_status::written) {
    if (outcome.status == Tcombine_status::refused)
      std::cerr << "combine: nothing written\n";
    return exit_file_failed;
  }
  std::cout << options.output << ": " << outcome.profiles << " profiles (" << outcome.added
            << " added, " << outcome.replaced << " replaced) on " << outcome.bins << " bins"
            << std::endl;
  return exit_success;
}

}  // namespace

void add_combine_command(CLI::App& app, int& status) {
  auto options = std::make_shared<Tcombine_options>();
  CLI::App* command = app.add_subcommand(
      "combine",
      "Combine profile results (_eps TOB, ASCII, MAT or NetCDF) and cruise files into one "
      "cruise file: every profile on one grid, in time order");
  command
      ->add_option("-o,--output", options->output,
                   "The cruise file to write (*.nc), its directory created when missing; an "
                   "existing cruise file must be named among the inputs too (it then grows), "
                   "any other existing file is never written over")
      ->required();
  command->add_flag("--replace", options->replace,
                    "A result replaces the profile of the same name already in an input cruise "
                    "file (refused otherwise)");
  command
      ->add_option("RESULT", options->files,
                   "Profile results (<name>_eps.tob/.dat/.mat/.nc) and cruise files")
      ->required();
  command->footer(
      "All inputs must share the bin step, the mode (pressure or towed distance) and the "
      "estimate (eps_method). A profile is named after its result file without \"_eps\" and "
      "extension. Exit status: 0 written, 1 an input refused or the file not written (nothing "
      "written), 2 usage error.");
  command->callback([options, &status] { status = run_combine(*options); });
}
