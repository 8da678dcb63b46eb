#include "app/cli/cli_files.h"

#include <exception>
#include <filesystem>
#include <iostream>

#include "app/cli/commands.h"
#include "app/terminal_text.h"
#include "dataset/text_rules.h"
#include "files/in_flight.h"

int run_per_file(const std::vector<std::string>& files,
                 const std::function<void(const std::string& path, std::string& msg)>& handle) {
  int status = exit_success;
  for (const std::string& path : files) {
    std::string msg;
    try {
      const Tin_flight busy(Tflight_kind::input, path);
      handle(path, msg);
    } catch (const std::exception& e) {
      msg = e.what();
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
  std::vector<std::string> paths = other_paths;
  paths.push_back(path);
  std::cerr << path << ": " << terminal_text(message, paths) << std::endl;
}

std::string prepare_output_directory(const std::string& command, const std::string& directory) {
  if (directory.empty() || directory == ".") return "./";
  std::error_code error;
  std::filesystem::create_directories(directory, error);
  if (error || !std::filesystem::is_directory(directory)) {
    std::cerr << command << ": cannot create the output directory \"" << directory
              << "\": " << (error ? error.message() : "a file of that name exists") << '\n';
    return {};
  }
  return directory.back() == '/' ? directory : directory + '/';
}

CLI::Option* add_output_option(CLI::App& command, std::string& directory, const std::string& help,
                               const std::string& also) {
  return command
      .add_option("-o,--output" + (also.empty() ? std::string() : "," + also), directory, help)
      ->type_name("DIR");
}

bool apply_typed_settings(Tsettings& settings, const std::vector<std::string>& sets,
                          std::string& msg) {
  for (const std::string& set : sets) {
    const std::size_t eq = set.find('=');
    if (eq == std::string::npos) {
      msg = "\"" + set + "\" is not NAME=VALUE";
      return false;
    }
    const std::string name = set.substr(0, eq);
    std::string value = set.substr(eq + 1);
    // Bytes that are no UTF-8 were typed in the system's own code page and stay as they are.
    const bool is_path = lower_ascii(name).ends_with("_path");
    if (!is_path && is_utf8(value)) {
      std::string converted;
      if (!cp1252_from_utf8(value, converted)) {
        msg = "setting " + name + ": \"" + value + "\" holds characters Windows-1252 cannot hold";
        return false;
      }
      value = converted;
    }
    if (!set_setting(settings, name, value, msg)) return false;
  }
  return true;
}
