// What the commands of quenor-cli share: the per-file loop, the output directory, the
// output option and the NAME=VALUE settings.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>
#include <vector>

#include "app/settings.h"

// Calls handle(path, msg) for every file in order. A file whose msg comes back non-empty, or
// whose handling throws, is reported on stderr as "<path>: <message>" and the next file goes
// on. No file written meanwhile replaces one of `files` (Tinput_guard). Returns the exit
// status: 0 when every file succeeded, 1 otherwise.
int run_per_file(const std::vector<std::string>& files,
                 const std::function<void(const std::string& path, std::string& msg)>& handle);

// Prints "<path>: <message>" on stderr, the message's texts converted for the terminal and
// the quoted paths (`path` and `other_paths`) as they are.
void report_file_error(const std::string& path, const std::string& message,
                       const std::vector<std::string>& other_paths = {});

// Creates the output directory with its parents when missing and returns it with a trailing
// '/' ("" is the current directory). On failure prints "<command>: <reason>" and returns
// an empty text; the command then exits with exit_file_failed.
std::string prepare_output_directory(const std::string& command, const std::string& directory);

// -o/--output DIR, the one spelling of the output option (`also` adds aliases such as
// "--output-dir").
CLI::Option* add_output_option(CLI::App& command, std::string& directory, const std::string& help,
                               const std::string& also = "");

// Applies NAME=VALUE texts in order. Typed texts are UTF-8 and become Windows-1252 (paths
// keep their bytes). When any is refused, false with `msg` holding every refused one, in the
// order given, one "<command>: <reason>" line each, followed by the settings check's message
// (checkparameter on the settings with the accepted values) when that fails too.
bool apply_typed_settings(const std::string& command, Tsettings& settings,
                          const std::vector<std::string>& sets, std::string& msg);

// Why the settings store of a command cannot be used: `named_store` is the --store argument
// (empty: the per-user store, which may be absent on a first start). A named store must exist,
// except where the command creates it (`creates`); no store may be a directory, a FIFO or an
// unreadable file. Empty when the store can be used.
std::string store_refusal(const std::string& named_store, bool creates = false);
// The path of that store.
std::string store_path_of(const std::string& named_store);
// Loads the command's settings from its store. On a refusal prints "<command>: <reason>" and
// returns false (the command exits with exit_usage). A named store that cannot be parsed is
// refused too, except where the command creates it; the per-user one gives the defaults and a
// warning on stderr.
bool load_command_settings(const std::string& command, const std::string& named_store,
                           Tsettings& settings, bool creates = false);

// The --store FILE and repeatable --set NAME=VALUE options of a command that reads the stored
// settings for one run.
void add_settings_options(CLI::App& command, std::string& named_store, std::vector<std::string>& sets);
// The settings of one run: the store's (load_command_settings) with the typed ones applied
// (apply_typed_settings). On a refusal prints it and returns false (the command exits with
// exit_usage).
bool run_settings(const std::string& command, const std::string& named_store,
                  const std::vector<std::string>& sets, Tsettings& settings);

// The command as it could be typed again for one file, for the history of NetCDF results
// (which appends the file): `head` ("quenor-cli process"), the store, every --set and -o
// (-o . for the current directory), each word quoted for a shell.
std::string history_command(const std::string& head, const std::string& named_store,
                            const std::vector<std::string>& sets, const std::string& output_dir);
