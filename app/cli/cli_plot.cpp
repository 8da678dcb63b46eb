// quenor-cli plot [--store FILE] [--set NAME=VALUE]... [-o DIR] [--size WxH] [--at PRESSURE]...
// [--profile N] [--by time|profile] FILE...: draws each file's profile figure as
// <stem>_profile.png without a display, and for each --at the spectra of the section nearest
// that pressure (distance when towed) as <stem>_spectra_<coordinate with two decimals>.png.
// Input files are processed in memory with the settings (with profiles=1, profile N of the
// recording as <stem>_pNN_*); result files are drawn as they are and have no spectra. A cruise
// file (combine) is drawn as its section, <stem>_section.png, or with --profile N as that
// profile's figure.
#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include <algorithm>
#include <cmath>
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
#include "app/plot/cruise_section.h"
#include "app/plot/offscreen_gui.h"
#include "app/plot/profile_figure.h"
#include "app/plot/profile_source.h"
#include "app/plot/section_figure.h"
#include "app/plot/spectra_figure.h"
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
  int profile = 0;  // 1-based; 0: the first, named as without the option
  std::string by = "time";  // profile axis of a cruise file's section
  std::vector<std::string> files;
};

int usage_error(const std::string& text) {
  std::cerr << "plot: " << terminal_text(text) << "\nsee `quenor-cli help plot`\n";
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

// The picture name of the spectra at `coord`: "_spectra_" and the coordinate with two
// decimals ("_spectra_120.50.png").
std::string spectra_suffix(double coord) {
  char text[64];
  std::snprintf(text, sizeof text, "_spectra_%.2f.png", coord);
  return text;
}

// A cruise file: its section as <stem>_section.png, or with --profile that profile's figure
// from the file's own columns as <stem>_pNN_profile.png. It holds no spectra.
template <class Save, class Drawn_before>
void plot_cruise(const Tplot_options& options, const Tsettings& settings, QSize size,
                 const std::string& directory, const std::string& path, Save& save,
                 Drawn_before& drawn_before, std::string& file_msg) {
  if (!options.at.empty()) {
    file_msg = "a cruise file holds no spectra; draw them from the input files of its profiles";
    return;
  }
  const QString title = from_path(file_name_part(path));
  if (options.profile > 0) {
    const std::string out = output_file_path(
        directory, path, profile_tag(static_cast<std::size_t>(options.profile - 1)) + "_profile.png");
    if (drawn_before(out, file_msg)) return;
    std::vector<Tsection_profile> profiles;
    if (!load_cruise_profiles(path, settings, profiles, file_msg)) return;
    if (static_cast<std::size_t>(options.profile) > profiles.size()) {
      file_msg = "profile " + std::to_string(options.profile) + " was asked for; the cruise holds " +
                 std::to_string(profiles.size());
      return;
    }
    const Tsection_profile& chosen = profiles[static_cast<std::size_t>(options.profile - 1)];
    save(render_profile(chosen.profile, size,
                        profile_title(title + QStringLiteral(": ") + from_cp1252(chosen.name),
                                      static_cast<std::size_t>(options.profile))),
         out, path, file_msg);
    return;
  }
  const std::string out = output_file_path(directory, path, "_section.png");
  if (drawn_before(out, file_msg)) return;
  Tsection section;
  const Tsection_axis axis = options.by == "profile" ? Tsection_axis::profile : Tsection_axis::time;
  if (!load_cruise_section(path, settings, axis, section, file_msg)) return;
  save(render_section(section, size, title), out, path, file_msg);
}

int run_plot(const Tplot_options& options) {
  for (double coord : options.at) {
    if (!std::isfinite(coord)) return usage_error("--at needs a finite number");
  }
  QSize size;
  if (!parse_size(options.size, size)) {
    return usage_error("--size \"" + options.size +
                       "\" is not WIDTHxHEIGHT with 200 to 10000 pixels each");
  }
  Tsettings settings;
  if (!run_settings("plot", options.store, options.sets, settings)) return exit_usage;
  const std::string directory = prepare_output_directory("plot", options.output_dir);
  if (directory.empty()) return exit_file_failed;

  const Toffscreen_gui gui;
  // Two inputs of the same name (cast_eps.tob and cast_eps.dat) would give one picture name;
  // the later one fails instead of replacing the earlier picture.
  std::map<std::string, std::string> drawn;
  // A picture is written whole or not at all, like every result (also when interrupted). It is
  // encoded in memory and written by the program itself, so that a failed write is reported
  // with its reason and the PNG library never writes to the terminal.
  auto save = [&](const QImage& image, const std::string& out, const std::string& path,
                  std::string& file_msg) {
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
      file_msg = "the picture \"" + out + "\" could not be encoded as PNG";
      return false;
    }
    save_result_file(out, std::string_view(png.constData(), static_cast<std::size_t>(png.size())),
                     file_msg);
    if (!file_msg.empty()) return false;
    drawn.emplace(out, path);
    return true;
  };
  // Whether `out` was drawn before in this run; file_msg says for which file.
  auto drawn_before = [&](const std::string& out, std::string& file_msg) {
    const auto earlier = drawn.find(out);
    if (earlier == drawn.end()) return false;
    file_msg = "\"" + out + "\" was already drawn for " + earlier->second;
    return true;
  };
  return run_per_file(options.files, [&](const std::string& path, std::string& file_msg) {
    if (is_cruise_file(path)) {
      plot_cruise(options, settings, size, directory, path, save, drawn_before, file_msg);
      return;
    }
    // Every picture of this file, first the profile, then one per --at; a chosen profile's
    // pictures carry its number as its results do ("_p02").
    const std::string tag = options.profile > 0 ? profile_tag(static_cast<std::size_t>(options.profile - 1)) : "";
    std::vector<std::string> outs{output_file_path(directory, path, tag + "_profile.png")};
    for (double coord : options.at)
      outs.push_back(output_file_path(directory, path, tag + spectra_suffix(coord)));
    for (std::size_t i = 0; i < outs.size(); ++i) {
      if (drawn_before(outs[i], file_msg)) return;
      if (std::find(outs.begin(), outs.begin() + i, outs[i]) != outs.begin() + i) {
        file_msg = "\"" + outs[i] + "\" was already drawn for " + path;
        return;
      }
    }
    Tprofile profile;
    Tspectra_request spectra;
    spectra.at = options.at;
    Tprofile_choice choice;
    choice.index = options.profile > 0 ? static_cast<std::size_t>(options.profile - 1) : 0;
    if (!load_profile(path, settings, profile, file_msg, &spectra, &choice)) return;
    // A chosen profile is named in the title as the window names it.
    QString title = from_path(file_name_part(path));
    if (options.profile > 0) title = profile_title(title, static_cast<std::size_t>(options.profile));
    if (!save(render_profile(profile, size, title), outs[0], path, file_msg)) return;
    if (!spectra.error.empty()) {
      file_msg = spectra.error;
      return;
    }
    for (std::size_t i = 0; i < spectra.spectra.size(); ++i) {
      if (!save(render_spectra(spectra.spectra[i], size, from_path(file_name_part(path))), outs[i + 1],
                path, file_msg))
        return;
    }
  });
}

}  // namespace

void add_plot_command(CLI::App& app, int& status) {
  auto options = std::make_shared<Tplot_options>();
  CLI::App* command = app.add_subcommand(
      "plot",
      "Draw the profile figure of result files, or of input files processed in memory, as PNG");
  add_settings_options(*command, options->store, options->sets);
  add_output_option(
      *command, options->output_dir,
      "Directory for the pictures, created when missing (default: the current directory)");
  command->add_option("--size", options->size, "Picture size in pixels, WIDTHxHEIGHT")
      ->capture_default_str();
  command->add_option("--at", options->at,
                      "Pressure (distance when towed) of a section whose spectra to draw from an "
                      "input file, as <stem>_spectra_<value with 2 decimals>.png; repeatable");
  command
      ->add_option("--profile", options->profile,
                   "Profile of an input processed with profiles=1 to draw (1 for the first), "
                   "as <stem>_pNN_profile.png")
      ->check(CLI::Validator(
          [](const std::string& text) {
            int number = 0;
            return CLI::detail::lexical_cast(text, number) && number >= 1
                       ? std::string()
                       : "profiles count from 1; \"" + text + "\" names none";
          },
          "N"));
  command
      ->add_option("--by", options->by,
                   "Profile axis of a cruise file's section (<stem>_section.png): time or profile "
                   "number")
      ->check(CLI::IsMember({"time", "profile"}))
      ->capture_default_str();
  command->add_option("FILE", options->files, "Result, input or cruise files")->required();
  command->callback([options, &status] { status = run_plot(*options); });
}
