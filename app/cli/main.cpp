// quenor-cli: the batch processor without a window.
#include <iostream>

#include "app/cli/commands.h"

int main(int argc, char** argv) {
  CLI::App app{"Quenor: turbulence profiles from microstructure profiler recordings"};
  app.require_subcommand(1);
  // A usage error shows the message and the usage of the command that was given.
  app.failure_message([](const CLI::App* failed, const CLI::Error& e) {
    const CLI::App* shown = failed;
    for (const CLI::App* sub : failed->get_subcommands()) shown = sub;
    return std::string(e.what()) + "\n\n" + shown->help();
  });
  int status = 0;
  add_convert_command(app, status);
  add_info_command(app, status);
  add_synth_command(app, status);
  add_process_command(app, status);
  add_settings_command(app, status);
  add_help_location_command(app, status);
  add_plot_command(app, status);
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return 2;
  }
  return status;
}
