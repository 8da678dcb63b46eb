// quenor-cli help-location [--store FILE] [FILE]: prints the recorded location of the user
// guide, or records FILE (made absolute) as that location. The install step runs it after
// copying the guide; the window only reads the value.
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>

#include "app/cli/commands.h"
#include "app/registry.h"
#include "app/settings.h"

void add_help_location_command(CLI::App& app, int& status) {
  CLI::App* command = app.add_subcommand("help-location", "Show or record where the HTML user guide is installed");
  auto store = std::make_shared<std::string>();
  auto file = std::make_shared<std::string>();
  command->add_option("--store", *store, "Settings store file (default: the per-user store)");
  command->add_option("FILE", *file, "The installed index.html to record");
  command->callback([store, file, &status] {
    const std::string store_path = store->empty() ? default_store_path() : *store;
    if (file->empty()) {
      std::cout << help_path(store_path) << '\n';
      status = 0;
      return;
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(*file, error);
    std::string msg;
    if (error || !record_help_path(absolute.string(), store_path, msg)) {
      std::cerr << "help-location: " << (error ? error.message() : msg) << '\n';
      status = 1;
      return;
    }
    status = 0;
  });
}
