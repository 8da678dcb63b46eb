// quenor-cli plot [--store FILE] [--set NAME=VALUE]... [-o DIR] [--size WxH] [--at PRESSURE]...
// FILE...: draws each file's profile figure as <stem>_profile.png without a display. Input
// files are processed in memory with the settings; result files are drawn as they are.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/batch_run.h"
#include "app/cli/cli_files.h"
#include "app/cli/commands.h"
#include "app/plot/offscreen_gui.h"
#include "app/plot/profile_figure.h"
#include "app/plot/profile_source.h"
#include "app/plot/text_codec.h"
#include "app/registry.h"
#include "app/terminal_text.h"
#include "files/file_io.h"

namespace {

struct Tplot_options {
  std::string store;
  std::vector<std::string> sets;
  std::string output_dir;
  std::string size = "1600x1000";
  std::vector<double> at;
  std::vector<std::string> files;
};

int usage_error(const std::string& text) {
  std::cerr << "plot: " << terminal_text(text) << '\n';
  return exit_usage;
}

// "WxH" with both between 200 and 10000 pixels.
bool parse_size(const std::string& text, QSize& size) {
  int width = 0;
  int height = 0;
  char end = 0;
  if (std::sscanf(text.c_str(), "%dx%d%c", &width, &height, &end) != 2) return false;
  if (width < 200 || height < 200 || width > 10000 || height > 10000) return false;
  size = QSize(width, height);
  return true;
}

int run_plot(const Tplot_options& options) {
  // The spectra of a section need the per-section spectra of the corrected estimate, which
  // this build does not compute; refuse rather than draw something else.
  if (!options.at.empty()) {
    return usage_error(
        "--at needs the per-section spectra of the corrected dissipation estimate, "
        "which this version does not compute");
  }
  QSize size;
  if (!parse_size(options.size, size)) {
    return usage_error("--size \"" + options.size +
                       "\" is not WIDTHxHEIGHT with 200 to 10000 pixels each");
  }
  Tsettings settings;
  std::string warning;
  load_settings(settings, options.store.empty() ? default_store_path() : options.store, warning);
  if (!warning.empty()) std::cerr << "plot: warning: " << warning << '\n';
  std::string msg;
  if (!apply_typed_settings(settings, options.sets, msg)) return usage_error(msg);
  const std::string directory = prepare_output_directory("plot", options.output_dir);
  if (directory.empty()) return exit_file_failed;

  const Toffscreen_gui gui;
  // Two inputs of the same name (cast_eps.tob and cast_eps.dat) would give one picture name;
  // the later one fails instead of replacing the earlier picture.
  std::map<std::string, std::string> drawn;
  return run_per_file(options.files, [&](const std::string& path, std::string& file_msg) {
    const std::string out = output_file_path(directory, path, "_profile.png");
    if (const auto earlier = drawn.find(out); earlier != drawn.end()) {
      file_msg = "\"" + out + "\" was already drawn for " + earlier->second;
      return;
    }
    Tprofile profile;
    if (!load_profile(path, settings, profile, file_msg)) return;
    const QImage image = render_profile(profile, size, from_path(file_name_part(path)));
    if (!image.save(from_path(out), "PNG")) {
      file_msg = "could not write \"" + out + "\"";
      return;
    }
    drawn.emplace(out, path);
  });
}

}  // namespace

void add_plot_command(CLI::App& app, int& status) {
  auto options = std::make_shared<Tplot_options>();
  CLI::App* command = app.add_subcommand(
      "plot",
      "Draw the profile figure of result files, or of input files processed in memory, as PNG");
  command->add_option("--store", options->store, "Settings store (default: the per-user store)");
  command
      ->add_option("--set", options->sets,
                   "Change one setting for this run only, by its stored name; repeatable")
      ->type_name("NAME=VALUE")
      ->allow_extra_args(false);
  add_output_option(
      *command, options->output_dir,
      "Directory for the pictures, created when missing (default: the current directory)");
  command->add_option("--size", options->size, "Picture size in pixels, WIDTHxHEIGHT")
      ->capture_default_str();
  command->add_option("--at", options->at,
                      "Pressure (distance when towed) of a section whose spectra to draw");
  command->add_option("FILE", options->files, "Result or input files")->required();
  command->callback([options, &status] { status = run_plot(*options); });
}
