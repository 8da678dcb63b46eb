// The subcommands of quenor-cli. Each adds itself to the application and stores its exit
// status in `status` when it runs.
#pragma once

#include <CLI/CLI.hpp>

// Exit statuses shared by every command: every file succeeded, a file (or the output
// directory) failed, the command line or the settings were refused.
inline constexpr int exit_success = 0;
inline constexpr int exit_file_failed = 1;
inline constexpr int exit_usage = 2;

void add_convert_command(CLI::App& app, int& status);
void add_info_command(CLI::App& app, int& status);
void add_synth_command(CLI::App& app, int& status);
void add_process_command(CLI::App& app, int& status);
void add_settings_command(CLI::App& app, int& status);
void add_help_location_command(CLI::App& app, int& status);
void add_plot_command(CLI::App& app, int& status);
void add_combine_command(CLI::App& app, int& status);
void add_completion_command(CLI::App& app, int& status);
