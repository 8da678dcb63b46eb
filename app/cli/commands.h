// The subcommands of quenor-cli. Each adds itself to the application and stores its exit
// status in `status` when it runs: 0 all files succeeded, 1 a file failed, 2 usage error.
#pragma once

#include <CLI/CLI.hpp>

void add_convert_command(CLI::App& app, int& status);
void add_info_command(CLI::App& app, int& status);
void add_synth_command(CLI::App& app, int& status);
void add_process_command(CLI::App& app, int& status);
void add_settings_command(CLI::App& app, int& status);
void add_help_location_command(CLI::App& app, int& status);
void add_plot_command(CLI::App& app, int& status);
