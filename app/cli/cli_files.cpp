#include "app/cli/cli_files.h"

#include <exception>
#include <iostream>

int run_per_file(const std::vector<std::string>& files,
                 const std::function<void(const std::string& path, std::string& msg)>& handle) {
  int status = 0;
  for (const std::string& path : files) {
    std::string msg;
    try {
      handle(path, msg);
    } catch (const std::exception& e) {
      msg = e.what();
      if (msg.empty()) msg = "unexpected error";
    }
    if (!msg.empty()) {
      std::cerr << path << ": " << msg << std::endl;
      status = 1;
    }
  }
  return status;
}

bool apply_sets(Tsettings& settings, const std::vector<std::string>& sets, std::string& msg) {
  for (const std::string& set : sets) {
    const std::size_t eq = set.find('=');
    if (eq == std::string::npos) {
      msg = "\"" + set + "\" is not NAME=VALUE";
      return false;
    }
    if (!set_setting(settings, set.substr(0, eq), set.substr(eq + 1), msg)) return false;
  }
  return true;
}
