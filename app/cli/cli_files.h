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
// on. Returns the exit status: 0 when every file succeeded, 1 otherwise.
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

// Applies NAME=VALUE texts in order; false with `msg` set at the first bad one. Typed texts
// are UTF-8 and become Windows-1252 (paths keep their bytes).
bool apply_typed_settings(Tsettings& settings, const std::vector<std::string>& sets,
                          std::string& msg);
