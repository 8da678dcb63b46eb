// quenor-cli help-location [--store FILE] [FILE]: prints the recorded location of the user
// guide, or records FILE (made absolute) as that location. The install step runs it after
// copying the guide; the window only reads the value.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "app/cli/cli_files.h"
#include "app/cli/commands.h"
#include "app/registry.h"
#include "app/settings.h"

namespace {

void warn_when_missing(const std::string& guide) {
  std::error_code error;
  if (!std::filesystem::is_regular_file(guide, error)) {
    std::cerr << "help-location: warning: \"" << guide << "\" does not exist\n";
  }
}

}  // namespace

void add_help_location_command(CLI::App& app, int& status) {
  CLI::App* command =
      app.add_subcommand("help-location", "Show or record where the HTML user guide is installed");
  auto store = std::make_shared<std::string>();
  auto file = std::make_shared<std::string>();
  command->add_option("--store", *store, "Settings store file (default: the per-user store)");
  command->add_option("FILE", *file, "The installed index.html to record");
  command->callback([store, file, &status] {
    const std::string refusal = store_refusal(*store);
    if (!refusal.empty()) {
      std::cerr << "help-location: " << refusal << '\n';
      status = exit_usage;
      return;
    }
    const std::string store_path = store_path_of(*store);
    if (file->empty()) {
      const std::string guide = help_path(store_path);
      if (guide.empty()) {
        std::cerr << "help-location: no location of the user guide is recorded in \"" << store_path
                  << "\"; installing records it, or give the file: quenor-cli help-location FILE\n";
        status = exit_file_failed;
        return;
      }
      std::cout << guide << '\n';
      warn_when_missing(guide);
      status = exit_success;
      return;
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(*file, error);
    // A guide that is not there never takes the place of one that is.
    const std::string recorded = help_path(store_path);
    if (!error && !std::filesystem::is_regular_file(absolute, error) && !recorded.empty() &&
        std::filesystem::is_regular_file(recorded, error)) {
      std::cerr << "help-location: \"" << absolute.string()
                << "\" does not exist; the recorded location \"" << recorded
                << "\" was left as it is\n";
      status = exit_file_failed;
      return;
    }
    error.clear();
    std::string msg;
    if (error || !record_help_path(absolute.string(), store_path, msg)) {
      std::cerr << "help-location: " << (error ? error.message() : msg) << '\n';
      status = exit_file_failed;
      return;
    }
    warn_when_missing(absolute.string());
    status = exit_success;
  });
}
