// quenor-cli synth [--version 3|4] [--minutes M] [--speed V] [--mode 0|1|2] [--seed N]
//   [--profile TOP:EPS,...] [--vibration A[:F1,F2,...]] [--spikes N] [--probe-k0 CPM[,CPM]]
//   [--aa HZ] [--shear-noise RMS] [--casts N] [--ntc [--chi TOP:CHI,...] [--ntc-tau MS]
//   [--ntc-poles 1|2] [--ntc-tau-exp G] [--ntc-noise K]] [--overwrite] [-o DIR] OUT.mrd:
// writes a synthetic cast whose dissipation profile is known, and OUT_truth.csv beside it.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "app/cli/cli_files.h"
#include "app/cli/commands.h"
#include "files/data_file.h"
#include "synth/probe_signal.h"
#include "synth/synth_options.h"
#include "synth/synthetic_mrd.h"

namespace {

// Holds everything the synth command gathers. Option callbacks fill it while the command line is
// parsed, and run_synth reads it afterwards. It is owned through a shared_ptr that every callback
// captures, so it outlives add_synth_command.
struct Tsynth_options {
  Tsynthparams params;
  std::string output_dir;
  std::string file_name;
  bool overwrite = false;
};

// Checks the parameters together, then settles the output directory and refuses to replace
// existing files. Only then does it write the cast and its truth file. It prints both paths and
// returns exit_success, exit_usage (parameters refused) or exit_file_failed (directory, existing
// file or writing).
int run_synth(const Tsynth_options& options) {
  // Parameters that only refuse each other (yo-yo casts and the recording's length, ...) are
  // usage errors like a single bad value.
  const std::string refused = check_synth_params(options.params);
  // A non-empty text is the refusal. Empty means every parameter and their combination passed.
  if (!refused.empty()) {
    std::cerr << "quenor-cli synth: " << refused << "\nsee `quenor-cli help synth`\n";
    return exit_usage;
  }
  // A relative OUT lies in DIR; its own directory part is created as DIR is.
  const std::filesystem::path out(options.file_name);
  // OUT's own directory part, e.g. "casts" for "casts/a.mrd", or empty for a bare name.
  std::string directory = out.parent_path().string();
  // With -o "/data" and OUT "casts/a.mrd" the directory becomes "/data/casts". An absolute OUT
  // ignores -o entirely.
  if (!out.is_absolute() && !options.output_dir.empty()) {
    directory = directory.empty()
                    ? options.output_dir
                    : (std::filesystem::path(options.output_dir) / directory).string();
  }
  // An empty return means the directory could not be prepared.
  directory = prepare_output_directory("synth", directory);
  if (directory.empty()) return exit_file_failed;
  // The prepared directory and the bare file name are joined by plain concatenation; no separator
  // is added here.
  const std::string file_name = directory + out.filename().string();
  // A cast or truth file of that name (perhaps the user's own recording) stays unless asked.
  if (!options.overwrite) {
    // Both the cast and its truth file are checked, so neither is replaced when only the other one
    // exists.
    for (const std::string& name : {file_name, truth_file_name(file_name)}) {
      std::error_code error;
      // symlink_status makes a dangling link count as existing. If the status cannot be read, the
      // error leaves it unknown, exists is false, and the name is treated as free.
      if (!std::filesystem::exists(std::filesystem::symlink_status(name, error))) continue;
      std::cerr << "synth: \"" << name
                << "\" exists and was left as it is; nothing was written (--overwrite "
                   "replaces it)\n";
      // Refuses at the first existing name, before anything is written.
      return exit_file_failed;
    }
  }
  std::string msg;
  // Failure is judged by a non-empty msg, not by a return value.
  write_synthetic_cast(options.params, file_name, msg);
  if (!msg.empty()) {
    std::cerr << "synth: " << msg << '\n';
    return exit_file_failed;
  }
  // Prints the two written paths, one per line, cast first.
  std::cout << file_name << '\n' << truth_file_name(file_name) << '\n';
  return exit_success;
}

}  // namespace

// Registers synth. Most options write straight into options->params. The structured ones
// (--profile, --vibration, --probe-k0, --chi) are parsed in callbacks that throw
// CLI::ValidationError, so CLI11 refuses them as usage errors. The run itself happens in the
// command's callback after parsing.
void add_synth_command(CLI::App& app, int& status) {
  auto options = std::make_shared<Tsynth_options>();
  Tsynthparams& params = options->params;
  CLI::App* command = app.add_subcommand(
      "synth",
      "Write a synthetic profiler cast (MRD) and its true dissipation profile (_truth.csv)");
  // capture_default_str puts the field's current value into the help as its default.
  command->add_option("--version", params.version, "MRD format version")
      ->check(CLI::IsMember({3, 4}))
      ->capture_default_str();
  command->add_option("--minutes", params.minutes, "Recording length in minutes")
      ->check(CLI::Range(0.1, 60.0))
      ->capture_default_str();
  command->add_option("--speed", params.speed, "Profiling speed in m/s")
      ->check(CLI::Range(0.1, 3.0))
      ->capture_default_str();
  command
      ->add_option("--mode", params.mode,
                   "0 vertical sinking, 1 vertical raising, 2 horizontal towed")
      ->check(CLI::IsMember({0, 1, 2}))
      ->capture_default_str();
  // The seed is unsigned: a typed "-1" would otherwise wrap around to a huge seed.
  command
      ->add_option("--seed", params.seed, "Seed (0 or greater); the same seed gives the same cast")
      ->check(CLI::Validator(
          [](const std::string& text) {
            // The validator accepts on an empty string. Any text starting with '-' is refused
            // before CLI11 converts it.
            return text.starts_with('-') ? std::string("the seed must be 0 or greater")
                                         : std::string();
          },
          "NONNEGATIVE"))
      ->capture_default_str();
  command
      ->add_option_function<std::string>(
          "--profile",
          [options](const std::string& text) {
            // The parser returns an empty message on success. Otherwise the message becomes the
            // refusal of "--profile".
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
            const std::string msg = parse_synth_vibration(text, options->params.vibration,
                                                          options->params.vibration_lines);
            if (!msg.empty()) throw CLI::ValidationError("--vibration", msg);
          },
          "Body vibration of amplitude A (m/s^2) at the frequencies F (Hz); without F, lines at "
          "24, 47.5, 79 and 113 Hz plus broadband noise (20-120 Hz). Recorded by acc, leaks into "
          "both shear probes")
      ->type_name("A[:F1,F2,...]");
  // The upper bound is the program's own limit max_spikes_per_minute; zero means no spikes.
  command
      ->add_option("--spikes", params.spikes_per_minute,
                   "Short spikes per minute in the shear (plankton hits)")
      ->check(CLI::Range(0.0, max_spikes_per_minute))
      ->type_name("N");
  // The instrument options are checked where they are typed, like the other cast options.
  auto instrument_option = [options](const char* name, double Tsynthparams::*field) {
    return [options, name, field](double value) {
      Tsynthparams check;
      // Only this field differs from the defaults, so any refusal is about this value.
      check.*field = value;
      const std::string msg = check_synth_params(check);
      if (!msg.empty()) throw CLI::ValidationError(name, msg);
      // Reached only when the check passed; a refused value leaves the field unchanged.
      options->params.*field = value;
    };
  };
  command
      ->add_option_function<std::string>(
          "--probe-k0",
          [options](const std::string& text) {
            const std::string msg = parse_synth_probe_k0(text, options->params.probe_k0);
            if (!msg.empty()) throw CLI::ValidationError("--probe-k0", msg);
          },
          "Probe spatial response: the shear is averaged over the probe tip, power "
          "response 1/(1+(k/CPM)^2), before it is sampled (airfoil probes: about 50; one value "
          "for both probes or two, one per probe, e.g. 45,56; default 0: none, the ideal cast)")
      ->type_name("CPM[,CPM]");
  // The help text embeds aa_filter_order, so the stated pole count follows the constant.
  command
      ->add_option_function<double>(
          "--aa", instrument_option("--aa", &Tsynthparams::aa_cutoff),
          "Anti-aliasing filter of the electronics on both probe signals: an " +
              std::to_string(aa_filter_order) +
              "-pole Butterworth low-pass with cut-off HZ, below half the sampling frequency "
              "(default 0: none, the ideal cast). With --probe-k0 or --aa the probe signal is "
              "the exact integral of the shear, and the shear holds the nominal rate as "
              "7.5 nu <shear^2> with the sea water's viscosity")
      ->type_name("HZ");
  command
      ->add_option_function<double>(
          "--shear-noise", instrument_option("--shear-noise", &Tsynthparams::shear_noise),
          "White electronic noise on each shear probe, RMS in 1/s, added after the "
          "anti-aliasing filter (an independent series per probe; default 0: none)")
      ->type_name("RMS");
  // Whether more than one cast suits the mode and recording length is left to check_synth_params
  // in run_synth.
  command
      ->add_option("--casts", params.casts,
                   "Profiles in the recording; above 1 a yo-yo recording (modes 0 and 1): each "
                   "cast profiles, is hauled back fast and profiles again, with layers and a "
                   "truth column of its own")
      ->check(CLI::Range(1, max_casts))
      ->capture_default_str();
  // Kept as a pointer so the --ntc-* options and --chi can require it through needs().
  CLI::Option* ntc = command->add_flag("--ntc", params.ntc,
                    "Add a fast thermistor channel \"ntc\" (Steinhart-Hart \"shh\" calibration, "
                    "16-bit words) whose temperature microstructure carries a chi profile (--chi, "
                    "or layers drawn from the seed) at the Batchelor wavenumber of the epsilon "
                    "profile, seen through the thermistor's response, with electronic noise; the "
                    "truth file gains chi");
  command
      ->add_option_function<std::string>(
          "--chi",
          [options](const std::string& text) {
            const std::string msg = parse_synth_chi_profile(text, options->params.chi_layers);
            if (!msg.empty()) throw CLI::ValidationError("--chi", msg);
          },
          "With --ntc: the chi profile instead of the seed's layers: from each TOP (dbar, or m "
          "along the track when towed) down, chi (K^2/s), e.g. 0:1e-9,20:3e-7,45:1e-8")
      ->type_name("TOP:CHI,...")
      ->needs(ntc);
  command
      ->add_option_function<double>(
          "--ntc-tau", instrument_option("--ntc-tau", &Tsynthparams::ntc_tau),
          "With --ntc: the thermistor's time constant in ms at 1 m/s (0: none; default 3)")
      ->type_name("MS")
      ->needs(ntc);
  command
      ->add_option_function<double>(
          "--ntc-tau-exp", instrument_option("--ntc-tau-exp", &Tsynthparams::ntc_tau_exp),
          "With --ntc: the time constant's speed exponent, tau = MS (U / 1 m/s)^G (default "
          "-0.32)")
      ->type_name("G")
      ->needs(ntc);
  command
      ->add_option("--ntc-poles", params.ntc_poles,
                   "With --ntc: poles of the thermistor's response, 1 or 2")
      ->check(CLI::IsMember({1, 2}))
      ->capture_default_str()
      ->needs(ntc);
  command
      ->add_option_function<double>(
          "--ntc-noise", instrument_option("--ntc-noise", &Tsynthparams::ntc_noise),
          "With --ntc: white electronic noise of the thermistor in K rms (default 0.0002)")
      ->type_name("K")
      ->needs(ntc);
  command->add_flag("--overwrite", options->overwrite,
                    "Replace an existing OUT and OUT_truth.csv (without it, an existing one is "
                    "left as it is and nothing is written)");
  add_output_option(*command, options->output_dir,
                    "Directory for OUT when OUT is relative, created when missing (default: the "
                    "current directory)");
  // OUT is positional and required. The validator only checks that the name ends in .mrd; whether
  // the path can be written is checked in run_synth.
  command
      ->add_option("OUT", options->file_name,
                   "Output MRD file, name ending in .mrd (e.g. cast.mrd)")
      ->required()
      ->check(CLI::Validator(
          [](const std::string& name) {
            return is_mrd_file(name) ? std::string() : "\"" + name + "\" does not end in .mrd";
          },
          "FILE.mrd"));
  // Runs only after parsing succeeded. status is a reference to the caller's variable, which must
  // outlive parsing.
  command->callback([options, &status] { status = run_synth(*options); });
}
