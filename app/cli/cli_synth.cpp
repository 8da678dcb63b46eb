// quenor-cli synth [--version 3|4] [--minutes M] [--speed V] [--mode 0|1|2] [--seed N]
//   [--profile TOP:EPS,...] [--vibration A[:F1,F2,...]] [--spikes N] OUT.mrd:
// writes a synthetic cast whose dissipation profile is known, and OUT_truth.csv beside it.
#include <iostream>
#include <memory>
#include <string>

#include "app/cli/commands.h"
#include "files/file_io.h"
#include "synth/synth_options.h"
#include "synth/synthetic_mrd.h"

namespace {

struct Tsynth_options {
  Tsynthparams params;
  std::string file_name;
};

int run_synth(const Tsynth_options& options) {
  // The writers want a directory part; a bare name means the current directory.
  const std::string file_name =
      directory_part(options.file_name).empty() ? "./" + options.file_name : options.file_name;
  std::string msg;
  write_synthetic_cast(options.params, file_name, msg);
  if (!msg.empty()) {
    std::cerr << "synth: " << msg << '\n';
    return 1;
  }
  std::cout << file_name << '\n' << truth_file_name(file_name) << '\n';
  return 0;
}

}  // namespace

void add_synth_command(CLI::App& app, int& status) {
  auto options = std::make_shared<Tsynth_options>();
  Tsynthparams& params = options->params;
  CLI::App* command = app.add_subcommand(
      "synth", "Write a synthetic profiler cast (MRD) and its true dissipation profile (_truth.csv)");
  command->add_option("--version", params.version, "MRD format version")
      ->check(CLI::IsMember({3, 4}))
      ->capture_default_str();
  command->add_option("--minutes", params.minutes, "Recording length in minutes")
      ->check(CLI::Range(0.1, 60.0))
      ->capture_default_str();
  command->add_option("--speed", params.speed, "Profiling speed in m/s")
      ->check(CLI::Range(0.1, 3.0))
      ->capture_default_str();
  command->add_option("--mode", params.mode, "0 vertical sinking, 1 vertical raising, 2 horizontal towed")
      ->check(CLI::IsMember({0, 1, 2}))
      ->capture_default_str();
  command->add_option("--seed", params.seed, "Seed; the same seed gives the same cast")
      ->capture_default_str();
  command
      ->add_option_function<std::string>(
          "--profile",
          [options](const std::string& text) {
            const std::string msg = parse_synth_profile(text, options->params.layers);
            if (!msg.empty()) throw CLI::ValidationError("--profile", msg);
          },
          "Dissipation profile instead of the seed's layers: from each TOP (dbar, or m along the "
          "track when towed) down, the rate EPS (W/kg), e.g. 0:1e-9,20:3e-7,45:1e-8")
      ->type_name("TOP:EPS,...");
  command
      ->add_option_function<std::string>(
          "--vibration",
          [options](const std::string& text) {
            const std::string msg =
                parse_synth_vibration(text, options->params.vibration, options->params.vibration_lines);
            if (!msg.empty()) throw CLI::ValidationError("--vibration", msg);
          },
          "Body vibration of amplitude A (m/s^2) at the frequencies F (Hz); without F, lines at "
          "24, 47.5, 79 and 113 Hz plus broadband noise (20-120 Hz). Recorded by acc, leaks into "
          "both shear probes")
      ->type_name("A[:F1,F2,...]");
  command->add_option("--spikes", params.spikes_per_minute, "Short spikes per minute in the shear (plankton hits)")
      ->check(CLI::Range(0.0, max_spikes_per_minute))
      ->type_name("N");
  command->add_option("OUT", options->file_name, "Output MRD file (e.g. cast.mrd)")->required();
  command->callback([options, &status] { status = run_synth(*options); });
}
