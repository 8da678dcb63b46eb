// quenor-cli settings [--store FILE] show [--describe] [NAME...] | set NAME=VALUE... | reset:
// reads, describes and changes the stored settings, by the names they are stored under. Only
// `set` creates a named store.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/checkparameter.h"
#include "app/cli/cli_files.h"
#include "app/cli/commands.h"
#include "app/registry.h"
#include "app/settings.h"
#include "app/terminal_text.h"
#include "dataset/text_rules.h"

namespace {

struct Tsettings_options {
  std::string store;
  std::vector<std::string> sets;
  std::vector<std::string> shown;  // names given to show; empty: every setting
  bool describe = false;
};

int store_or_fail(const Tsettings& settings, const std::string& store) {
  std::string msg;
  if (store_settings(settings, store, msg)) return 0;
  std::cerr << "settings: " << msg << '\n';
  return exit_file_failed;
}

// The setting's value as the terminal shows it: paths are the file system's bytes, every
// other text is converted.
std::string shown_value(const Tsettings& settings, const std::string& name) {
  std::string value;
  get_setting(settings, name, value);
  return lower_ascii(name).ends_with("_path") ? value : utf8_from_cp1252(value);
}

void describe_setting(const Tsettings& settings, const Tsetting_description& d) {
  std::cout << d.name << '=' << shown_value(settings, d.name)
            << (d.unit.empty() ? "" : "  [" + d.unit + "]") << "\n  " << d.meaning
            << "\n  default: " << (d.default_text.empty() ? "(empty)" : d.default_text)
            << "; range: " << d.range << '\n';
}

// Every setting, the processing ones first, then the directories and window placement under a
// heading each; with names, those alone in the order given (every unknown one refused first).
int show_settings(const Tsettings_options& options) {
  std::vector<Tsetting_description> chosen;
  const std::vector<Tsetting_description> all = setting_descriptions();
  std::string refused;
  for (const std::string& name : options.shown) {
    std::string msg;
    if (!known_setting(name, msg)) {
      refused += "quenor-cli settings show: " + terminal_text(msg) + "\n";
      continue;
    }
    for (const Tsetting_description& d : all) {
      if (same_text(d.name, name)) chosen.push_back(d);
    }
  }
  if (!refused.empty()) {
    std::cerr << refused << "see `quenor-cli settings show --describe`\n";
    return exit_usage;
  }
  Tsettings settings;
  if (!load_command_settings("settings", options.store, settings)) return exit_usage;
  auto show = [&](const Tsetting_description& d) {
    if (options.describe) {
      describe_setting(settings, d);
    } else {
      std::cout << d.name << '=' << shown_value(settings, d.name) << '\n';
    }
  };
  if (!chosen.empty()) {
    for (const Tsetting_description& d : chosen) show(d);
    return exit_success;
  }
  for (const bool window : {false, true}) {
    std::cout << (window ? "\n# directories and window placement (kept by the window)\n"
                         : "# processing and output\n");
    for (const Tsetting_description& d : all) {
      if (d.window_state == window) show(d);
    }
  }
  return exit_success;
}

// Settings no run could start with are not stored: the typed values are checked one by one
// and then all together, as a run checks them.
int set_settings(const Tsettings_options& options) {
  Tsettings settings;
  if (!load_command_settings("settings", options.store, settings, true)) return exit_usage;
  std::string msg;
  bool accepted = apply_typed_settings("settings", settings, options.sets, msg);
  if (accepted) {
    Tsettings checked = settings;
    accepted = checkparameter(checked, msg);
    std::erase(msg, '\r');
  }
  if (!accepted) {
    std::cerr << terminal_text(msg)
              << "\n\nNothing was stored. Related values, such as shear sensor names and their "
                 "sensitivities, can be set together in one command.\n";
    return exit_usage;
  }
  return store_or_fail(settings, store_path_of(options.store));
}

int reset_settings(const Tsettings_options& options) {
  Tsettings settings;
  if (!load_command_settings("settings", options.store, settings)) return exit_usage;
  default_settings(settings);
  return store_or_fail(settings, store_path_of(options.store));
}

}  // namespace

void add_settings_command(CLI::App& app, int& status) {
  auto options = std::make_shared<Tsettings_options>();
  CLI::App* command =
      app.add_subcommand("settings", "Show or change the stored processing settings");
  command->add_option("--store", options->store,
                      "Settings store file (default: the per-user store)");
  command->require_subcommand(1);
  // --store may also come after the action: "settings show --store team.reg".
  command->fallthrough();
  CLI::App* show = command->add_subcommand(
      "show", "Print the settings as NAME=VALUE, processing first, then the window's own");
  show->add_flag("--describe", options->describe,
                 "Also give each setting's unit, meaning, default and range");
  show->add_option("NAME", options->shown, "Only these settings, by their stored names");
  show->callback([options, &status] { status = show_settings(*options); });
  CLI::App* set = command->add_subcommand("set", "Change settings and store them");
  set->add_option("NAME=VALUE", options->sets, "Setting by its stored name, e.g. out_type=3")
      ->required();
  set->callback([options, &status] { status = set_settings(*options); });
  command->add_subcommand("reset", "Store the default value of every setting")
      ->callback([options, &status] { status = reset_settings(*options); });
}
