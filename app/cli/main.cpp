// quenor-cli: the batch processor without a window.
#include <iostream>
#include <memory>
#include <string>

#include "app/cli/build_id.h"
#include "app/cli/commands.h"
#include "app/interrupt.h"
#include "app/settings.h"

namespace {

std::string version_text() {
  const Tsettings identity;
  return identity.program_name + " " + identity.program_version + " (" + identity.program_date +
         ")\nquenor-cli build " + quenor_build_id;
}

// quenor-cli help [COMMAND]: the same text as --help.
void add_help_command(CLI::App& app, int& status) {
  auto topic = std::make_shared<std::string>();
  CLI::App* command = app.add_subcommand("help", "Show the usage of quenor-cli or of one command");
  command->add_option("COMMAND", *topic, "The command to explain");
  command->callback([&app, topic, &status] {
    if (topic->empty()) {
      std::cout << app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
      status = exit_success;
      return;
    }
    try {
      std::cout << app.get_subcommand(*topic)->help(app.get_name());
      status = exit_success;
    } catch (const CLI::OptionNotFound&) {
      std::cerr << "quenor-cli help: no command \"" << *topic << "\"\n\n" << app.help();
      status = exit_usage;
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  settle_files_on_interrupt("quenor-cli");
  CLI::App app{"Quenor: turbulence profiles from microstructure profiler recordings", "quenor-cli"};
  app.require_subcommand(1);
  app.set_version_flag("--version", version_text(), "Show the program identity and build");
  // A usage error shows the message and the usage of the command that was given (help()
  // passes on to the subcommands given).
  app.failure_message([](const CLI::App* failed, const CLI::Error& e) {
    return "quenor-cli: " + std::string(e.what()) + "\n\n" + failed->help();
  });
  int status = exit_success;
  add_convert_command(app, status);
  add_info_command(app, status);
  add_synth_command(app, status);
  add_process_command(app, status);
  add_settings_command(app, status);
  add_help_location_command(app, status);
  add_help_command(app, status);
  add_plot_command(app, status);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return exit_usage;
  }
  return status;
}
