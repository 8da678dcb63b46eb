/*
 * Shared helpers for the CLI commands: a per-file loop that turns thrown errors and returned
 * messages into "<path>: <message>" lines and an exit status, output-directory preparation, option
 * registration, and settings loading. run_settings chains the settings steps: store_refusal, then
 * load_settings (inside load_command_settings), then the typed NAME=VALUE values
 * (apply_typed_settings). Commands then call prepare_output_directory before run_per_file.
 * history_command rebuilds the typed command line from the same options.
 */
#include "app/cli/cli_files.h"

#include <exception>
#include <filesystem>
#include <iostream>

#include "app/checkparameter.h"
#include "app/cli/commands.h"
#include "app/registry.h"
#include "app/result_provenance.h"
#include "app/terminal_text.h"
#include "dataset/text_rules.h"
#include "files/file_io.h"
#include "files/in_flight.h"

// A failed file does not stop the loop, and once any file fails the status stays exit_file_failed.
int run_per_file(const std::vector<std::string>& files,
                 const std::function<void(const std::string& path, std::string& msg)>& handle) {
  int status = exit_success;
  // No file written here replaces one of the inputs.
  const Tinput_guard inputs(files);
  for (const std::string& path : files) {
    std::string msg;
    try {
      // Held only while handle runs; its scope ends before any error is reported.
      const Tin_flight busy(Tflight_kind::input, path);
      handle(path, msg);
    } catch (const std::exception& e) {
      msg = e.what();
      // Only a non-empty msg marks a failure, so an exception with an empty what() would otherwise
      // count as success.
      if (msg.empty()) msg = "unexpected error";
    }
    if (!msg.empty()) {
      report_file_error(path, msg);
      status = exit_file_failed;
    }
  }
  return status;
}

void report_file_error(const std::string& path, const std::string& message,
                       const std::vector<std::string>& other_paths) {
  // A copy, so that `path` can be added after the caller's paths without changing them.
  std::vector<std::string> paths = other_paths;
  paths.push_back(path);
  std::cerr << path << ": " << terminal_text(message, paths) << std::endl;
}

std::string prepare_output_directory(const std::string& command, const std::string& directory) {
  // Returns without touching the file system, still with the trailing slash that callers append
  // names to.
  if (directory.empty() || directory == ".") return "./";
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  // The is_directory test catches the case where no error code is set but the name is taken by
  // something else; the message then names an existing file.
  if (error || !std::filesystem::is_directory(directory)) {
    std::cerr << command << ": cannot create the output directory \"" << directory
              << "\": " << (error ? error.message() : "a file of that name exists") << '\n';
    return {};
  }
  // For example, "out" becomes "out/" and "out/" stays as it is.
  return directory.back() == '/' ? directory : directory + '/';
}

CLI::Option* add_output_option(CLI::App& command, std::string& directory, const std::string& help,
                               const std::string& also) {
  return command
      .add_option("-o,--output" + (also.empty() ? std::string() : "," + also), directory, help)
      ->type_name("DIR");
}

bool apply_typed_settings(const std::string& command, Tsettings& settings,
                          const std::vector<std::string>& sets, std::string& msg) {
  msg.clear();
  for (const std::string& set : sets) {
    std::string refused;
    // Splits at the first '=', so "a=b=c" gives name "a" and value "b=c", while "=x" passes an
    // empty name on to set_setting.
    const std::size_t eq = set.find('=');
    if (eq == std::string::npos) {
      refused = "\"" + set + "\" is not NAME=VALUE";
    } else {
      const std::string name = set.substr(0, eq);
      std::string value = set.substr(eq + 1);
      // Bytes that are no UTF-8 were typed in the system's own code page and stay as they are.
      const bool is_path = lower_ascii(name).ends_with("_path");
      std::string converted;
      if (!is_path && is_utf8(value) && !cp1252_from_utf8(value, converted)) {
        refused = "setting " + name + ": \"" + value + "\" holds characters Windows-1252 cannot hold";
      } else if (!is_path && is_utf8(value)) {
        value = converted;
      }
      // Refusals from set_setting are collected as well, and the loop goes on, so that msg lists
      // every refused text.
      if (refused.empty()) set_setting(settings, name, value, refused);
    }
    if (!refused.empty()) msg += (msg.empty() ? "" : "\n") + command + ": " + refused;
  }
  if (msg.empty()) return true;
  // The check runs only after a refusal, to add its own complaint. It runs on a copy, so
  // `settings` keeps just the accepted values.
  Tsettings checked = settings;
  std::string check;
  if (!checkparameter(checked, check)) {
    std::erase(check, '\r');
    msg += "\n" + check;
  }
  return false;
}

std::string store_path_of(const std::string& named_store) {
  return named_store.empty() ? default_store_path() : named_store;
}

std::string store_refusal(const std::string& named_store, bool creates) {
  std::error_code error;
  // Only a named store that this command does not create must exist. An error from exists() also
  // counts as missing.
  if (!named_store.empty() && !creates && !std::filesystem::exists(named_store, error)) {
    return "settings store \"" + named_store +
           "\" does not exist (`quenor-cli settings --store FILE set NAME=VALUE` creates one)";
  }
  return reg_refusal(store_path_of(named_store));
}

bool load_command_settings(const std::string& command, const std::string& named_store,
                           Tsettings& settings, bool creates) {
  std::string refusal = store_refusal(named_store, creates);
  std::string warning;
  // When load_settings fails, its warning becomes the refusal.
  if (refusal.empty() && !load_settings(settings, store_path_of(named_store), warning))
    refusal = warning;
  if (!refusal.empty()) {
    std::cerr << command << ": " << refusal << '\n';
    return false;
  }
  if (!warning.empty() && !named_store.empty() && !creates) {
    // A named store that cannot be parsed is refused as a missing one is: a run on the
    // defaults would not be the run asked for. `settings set` keeps it as .bad instead.
    const std::size_t defaults = warning.find("; defaults are used");
    std::cerr << command << ": " << warning.substr(0, defaults)
              << "; it was left untouched (`quenor-cli settings --store FILE set NAME=VALUE` "
                 "keeps it as FILE.bad and starts a new one)\n";
    return false;
  }
  // The per-user store, or a store this command creates, goes on with the warning only.
  if (!warning.empty()) std::cerr << command << ": warning: " << warning << '\n';
  return true;
}

void add_settings_options(CLI::App& command, std::string& named_store, std::vector<std::string>& sets) {
  command.add_option("--store", named_store, "Settings store (default: the per-user store)");
  command
      .add_option("--set", sets, "Change one setting for this run only, by its stored name; repeatable")
      ->type_name("NAME=VALUE")
      ->allow_extra_args(false);
}

bool run_settings(const std::string& command, const std::string& named_store,
                  const std::vector<std::string>& sets, Tsettings& settings) {
  if (!load_command_settings(command, named_store, settings)) return false;
  std::string msg;
  if (apply_typed_settings(command, settings, sets, msg)) return true;
  std::cerr << terminal_text(msg) << '\n';
  return false;
}

std::string history_command(const std::string& head, const std::string& named_store,
                            const std::vector<std::string>& sets, const std::string& output_dir) {
  std::string text = head;
  if (!named_store.empty()) text += " --store " + shell_word(named_store);
  for (const std::string& set : sets) text += " --set " + shell_word(set);
  // An empty output directory is recorded as "-o .", so the command can be retyped.
  return text + " -o " + shell_word(output_dir.empty() ? "." : output_dir);
}
