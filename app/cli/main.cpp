// quenor-cli: the batch processor without a window.
#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/cli/build_id.h"
#include "app/cli/commands.h"
#include "app/interrupt.h"
#include "app/settings.h"

namespace {

std::string version_text() {
  const Tsettings identity;
  return identity.program_name + " " + identity.program_version + " (" + identity.program_date +
         ")\nquenor-cli build " + quenor_build_id;
}

// Edit distance between two names (insertions, deletions, substitutions, each 1).
std::size_t edit_distance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The name of `level`'s command nearest to `word` in edit distance: `word` itself when it names
// one, empty when `level` has no commands.
std::string nearest_command(const CLI::App& level, const std::string& word) {
  std::string nearest;
  std::size_t best = std::string::npos;
  for (const CLI::App* command : level.get_subcommands({})) {
    const std::string& name = command->get_name();
    if (name == word) return name;
    const std::size_t distance = edit_distance(word, name);
    if (distance < best) {
      best = distance;
      nearest = name;
    }
  }
  return nearest;
}

std::string nearest_text(const std::string& nearest) {
  return "the nearest known one is \"" + nearest + "\"";
}

// The refusal of a command word that names no command, at the top or below a command that has
// actions of its own ("settings shw"), with the nearest known one; empty when every command
// word is known. Below the top, the command's own options (and their values) are passed over;
// an option the command does not know, or any option at the top, ends the search and leaves
// the refusal to the parser.
std::string unknown_command(const CLI::App& app, int argc, char** argv) {
  const CLI::App* level = &app;
  std::string path = "quenor-cli";
  std::string help_topic;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    const std::vector<const CLI::App*> commands = level->get_subcommands({});
    if (commands.empty()) return {};
    if (word.starts_with("-")) {
      if (level == &app || word == "--") return {};
      const CLI::Option* option = level->get_option_no_throw(word.substr(0, word.find('=')));
      if (option == nullptr || option == level->get_help_ptr()) return {};
      if (word.find('=') == std::string::npos) i += std::max(option->get_items_expected_min(), 0);
      continue;
    }
    const std::string nearest = nearest_command(*level, word);
    if (nearest != word) {
      return path + ": unknown command \"" + word + "\"; " + nearest_text(nearest) +
             "\nsee `quenor-cli help" + help_topic + "`";
    }
    level = level->get_subcommand(word);
    path += " " + word;
    help_topic += " " + word;
  }
  return {};
}

// quenor-cli help [COMMAND]: the same text as --help.
void add_help_command(CLI::App& app, int& status) {
  auto topic = std::make_shared<std::string>();
  CLI::App* command = app.add_subcommand("help", "Show the usage of quenor-cli or of one command");
  command->add_option("COMMAND", *topic, "The command to explain");
  command->callback([&app, topic, &status] {
    if (topic->empty()) {
      std::cout << app.get_formatter()->make_help(&app, app.get_name(), CLI::AppFormatMode::Normal);
      status = exit_success;
      return;
    }
    try {
      std::cout << app.get_subcommand(*topic)->help(app.get_name());
      status = exit_success;
    } catch (const CLI::OptionNotFound&) {
      std::cerr << "quenor-cli help: no command \"" << *topic << "\"; "
                << nearest_text(nearest_command(app, *topic)) << "\nsee `quenor-cli help`\n";
      status = exit_usage;
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  settle_files_on_interrupt("quenor-cli");
  CLI::App app{"Quenor: turbulence profiles from microstructure profiler recordings", "quenor-cli"};
  app.require_subcommand(1);
  app.set_version_flag("--version", version_text(), "Show the program identity and build");
  // A usage error is one line, and where to read the usage of the command that was given.
  app.failure_message([argc, argv](const CLI::App*, const CLI::Error& e) {
    const std::string topic = argc > 1 && argv[1][0] != '-' ? argv[1] : "";
    return "quenor-cli" + (topic.empty() ? std::string() : " " + topic) + ": " + e.what() +
           "\nsee `quenor-cli help" + (topic.empty() ? std::string() : " " + topic) + "`\n";
  });
  int status = exit_success;
  add_convert_command(app, status);
  add_info_command(app, status);
  add_synth_command(app, status);
  add_process_command(app, status);
  add_settings_command(app, status);
  add_help_location_command(app, status);
  add_help_command(app, status);
  add_plot_command(app, status);
  add_combine_command(app, status);
  const std::string unknown = unknown_command(app, argc, argv);
  if (!unknown.empty()) {
    std::cerr << unknown << '\n';
    return exit_usage;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    return exit_usage;
  }
  return status;
}
