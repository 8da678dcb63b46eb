// quenor-cli settings [--store FILE] show | set NAME=VALUE... | reset: reads and changes the
// stored settings, by the names they are stored under. Only `set` creates a named store.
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
};

int store_or_fail(const Tsettings& settings, const std::string& store) {
  std::string msg;
  if (store_settings(settings, store, msg)) return 0;
  std::cerr << "settings: " << msg << '\n';
  return exit_file_failed;
}

int show_settings(const Tsettings_options& options) {
  Tsettings settings;
  if (!load_command_settings("settings", options.store, settings)) return exit_usage;
  for (const std::string& name : setting_names()) {
    std::string value;
    get_setting(settings, name, value);
    // Paths are the file system's bytes; every other text is converted for the terminal.
    std::cout << name << '='
              << (lower_ascii(name).ends_with("_path") ? value : utf8_from_cp1252(value)) << '\n';
  }
  return 0;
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
  command->add_subcommand("show", "Print every setting as NAME=VALUE")
      ->callback([options, &status] { status = show_settings(*options); });
  CLI::App* set = command->add_subcommand("set", "Change settings and store them");
  set->add_option("NAME=VALUE", options->sets, "Setting by its stored name, e.g. out_type=3")
      ->required();
  set->callback([options, &status] { status = set_settings(*options); });
  command->add_subcommand("reset", "Store the default value of every setting")
      ->callback([options, &status] { status = reset_settings(*options); });
}
