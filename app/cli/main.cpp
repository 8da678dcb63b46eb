// quenor-cli: the batch processor without a window.
#include <algorithm>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/cli/build_id.h"
#include "app/cli/commands.h"
#include "app/interrupt.h"
#include "app/nearest_name.h"

namespace {

std::string version_text() {
  return std::string("quenor-cli ") + quenor_version + "\nbuild " + quenor_build_id;
}

// The name of `level`'s command nearest to `word` in edit distance: `word` itself when it names
// one, empty when `level` has no commands.
std::string nearest_command(const CLI::App& level, const std::string& word) {
  std::vector<std::string> names;
  for (const CLI::App* command : level.get_subcommands({})) names.push_back(command->get_name());
  return nearest_name(word, names);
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

// quenor-cli help [COMMAND [ACTION]]: the same text as --help of that command or action.
void add_help_command(CLI::App& app, int& status) {
  auto topic = std::make_shared<std::vector<std::string>>();
  CLI::App* command = app.add_subcommand("help", "Show the usage of quenor-cli or of one command");
  command->add_option("COMMAND", *topic, "The command to explain, and its action (settings set)");
  command->callback([&app, topic, &status] {
    const CLI::App* level = &app;
    std::string path;
    for (const std::string& word : *topic) {
      const std::string nearest = nearest_command(*level, word);
      if (nearest != word) {
        std::cerr << "quenor-cli help" << path << ": no command \"" << word << "\"";
        if (!nearest.empty()) std::cerr << "; " << nearest_text(nearest);
        std::cerr << "\nsee `quenor-cli help" << path << "`\n";
        status = exit_usage;
        return;
      }
      level = level->get_subcommand(word);
      path += " " + word;
    }
    std::cout << (level == &app ? app.get_formatter()->make_help(&app, app.get_name(),
                                                                 CLI::AppFormatMode::Normal)
                                : level->help(app.get_name() + path.substr(0, path.rfind(' '))));
    status = exit_success;
  });
}

// The exit statuses in the help of `command` and of each of its actions, after its own notes;
// `failed` says what status 1 means there (empty: the command has no such status).
void add_exit_statuses(CLI::App& command, const std::string& failed) {
  std::string text = command.get_footer();
  if (!text.empty()) text += "\n\n";
  text += "Exit status:\n  0    success\n";
  if (!failed.empty()) text += "  1    " + failed + "\n";
  text += failed.empty() ? "  2    usage error" : "  2    usage error or refused settings";
  if (!failed.empty()) text += "\n  130, 143, 129  stopped by Ctrl-C, SIGTERM or SIGHUP";
  command.footer(text);
  for (CLI::App* action : command.get_subcommands({})) add_exit_statuses(*action, failed);
}

// What exit status 1 means for each command.
void add_exit_statuses(CLI::App& app) {
  for (CLI::App* command : app.get_subcommands({})) {
    const std::string& name = command->get_name();
    add_exit_statuses(*command, name == "help"       ? ""
                                : name == "settings" ? "the store could not be written"
                                : name == "help-location"
                                    ? "no guide location is recorded or it could not be recorded"
                                    : "a file (or the output directory) failed");
  }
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
  add_completion_command(app, status);
  add_exit_statuses(app);
  app.footer(
      "Exit status:\n  0    success\n  1    a file (or the output directory) failed\n"
      "  2    usage error or refused settings\n"
      "  130, 143, 129  stopped by Ctrl-C, SIGTERM or SIGHUP\n\n"
      "quenor-cli help COMMAND [ACTION] shows the options of a command.");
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
