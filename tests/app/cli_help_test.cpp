// The command line's own documentation: every command's and action's help, the exit statuses
// in each, the process help's notes, the nearest known setting for a mistyped one, the grouped
// and described settings, the version.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/settings.h"
#include "tests/app/cli_run.h"

namespace {

namespace fs = std::filesystem;

// Gives each test its own temporary directory and a settings store holding only the REGEDIT4
// header, so settings commands never touch a shared store.
class CliHelp : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the XXXXXX in place, which is why the writable buffer of pattern is passed.
    std::string pattern = (fs::temp_directory_path() / "quenor-help-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    work = pattern;
    store = work + "/team.reg";
    // Binary mode keeps the CRLF exactly as written.
    std::ofstream(store, std::ios::binary) << "REGEDIT4\r\n";
  }
  // Removes the whole directory, store included, after every test.
  void TearDown() override { fs::remove_all(work); }

  Tcli_result run(const std::vector<std::string>& args) const { return run_cli(work, work, args); }

  // Splits on newlines; a trailing newline yields no empty last line, which the exact line count
  // in the show test relies on.
  std::vector<std::string> lines(const std::string& text) const {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

  std::string work;
  std::string store;
};

// Splits on whitespace, so a topic such as "settings show" becomes the separate arguments the
// command line expects.
std::vector<std::string> words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// Topics come from the hidden completion command. Each one's "help <topic>" output must match
// "<topic> --help" and must carry the usage line and the exit statuses 0 and 2.
TEST_F(CliHelp, EveryCommandAndActionHasItsHelpWithTheExitStatuses) {
  const Tcli_result topics = run({"completion", "topics"});
  ASSERT_EQ(topics.status, 0) << topics.err;
  const std::vector<std::string> listed = lines(topics.out);
  for (const char* expected : {"process", "convert", "settings", "settings show", "settings set",
                               "settings reset", "combine", "plot", "synth", "help"}) {
    EXPECT_NE(std::find(listed.begin(), listed.end(), expected), listed.end()) << expected;
  }
  for (const std::string& topic : listed) {
    SCOPED_TRACE(topic);
    std::vector<std::string> help_args{"help"};
    std::vector<std::string> own_args;
    for (const std::string& w : words(topic)) {
      help_args.push_back(w);
      own_args.push_back(w);
    }
    own_args.push_back("--help");
    const Tcli_result help = run(help_args);
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_EQ(help.out, run(own_args).out);
    // The leading newline means the usage line is expected after some text, not as the first line.
    EXPECT_NE(help.out.find("\nUsage: quenor-cli " + topic), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("\nExit status:\n  0    success\n"), std::string::npos) << help.out;
    EXPECT_NE(help.out.find("\n  2    usage error"), std::string::npos) << help.out;
  }
  // Only the top-level help is required to list status 1, and it must not mention the hidden
  // completion command.
  const Tcli_result top = run({"--help"});
  EXPECT_NE(top.out.find("\n  1    a file (or the output directory) failed\n"), std::string::npos);
  EXPECT_EQ(top.out.find("completion"), std::string::npos) << "the hidden command is listed";
}

// Checks that the process help names how to enable the corrected estimate, every output file
// pattern, and exit status 1.
TEST_F(CliHelp, ProcessHelpNamesTheCorrectedEstimateAndTheOutputFiles) {
  const std::string help = run({"process", "--help"}).out;
  for (const char* text : {"--set eps_method=1", "<name>_eps.<ext>", "<name>_sections.<ext>",
                           "<name>_shear.<ext>", "<name>_atomix.nc", "<name>_pNN_eps.<ext>",
                           "\n  1    a file (or the output directory) failed\n"}) {
    EXPECT_NE(help.find(text), std::string::npos) << text << " in\n" << help;
  }
}

// A mistyped command exits with status 2, prints nothing on stdout, and is suggested a near match
// where one exists; "x" gets no suggestion.
TEST_F(CliHelp, HelpOfAnActionAndItsMistypes) {
  EXPECT_EQ(run({"help", "settings", "set"}).out, run({"settings", "set", "--help"}).out);
  struct Tcase {
    std::vector<std::string> args;
    std::string err;
  };
  const Tcase cases[] = {
      {{"help", "settings", "sett"},
       "quenor-cli help settings: no command \"sett\"; the nearest known one is \"set\"\n"
       "see `quenor-cli help settings`\n"},
      {{"help", "proces"},
       "quenor-cli help: no command \"proces\"; the nearest known one is \"process\"\n"
       "see `quenor-cli help`\n"},
      {{"help", "process", "x"},
       "quenor-cli help process: no command \"x\"\nsee `quenor-cli help process`\n"},
  };
  for (const Tcase& c : cases) {
    const Tcli_result r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

// Every command that accepts settings refuses an unknown name with status 2 and a suggestion. The
// store is compared before and after to show a refusal writes nothing.
TEST_F(CliHelp, UnknownSettingNamesAreRefusedWithTheNearestKnownOne) {
  struct Tcase {
    std::vector<std::string> args;
    std::string err_start;
  };
  const std::string before = read_whole(store);
  const Tcase cases[] = {
      {{"process", "--store", store, "--set", "densty=1025", "cast.mrd"},
       "process: unknown setting \"densty\"; the nearest known one is \"density\""},
      {{"settings", "--store", store, "set", "vert_mod=1"},
       "unknown setting \"vert_mod\"; the nearest known one is \"vert_mode\""},
      {{"settings", "--store", store, "show", "fft_lenn"},
       "quenor-cli settings show: unknown setting \"fft_lenn\"; the nearest known one is "
       "\"fft_len\"\n"},
      {{"plot", "--store", store, "--set", "eps_metod=1", "cast.mrd"},
       "plot: unknown setting \"eps_metod\"; the nearest known one is \"eps_method\""},
  };
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[3]);
    const Tcli_result r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.err_start), std::string::npos) << r.err;
  }
  EXPECT_EQ(read_whole(store), before);
}

// show lists the processing settings under their heading first, then an empty line, then the
// remaining names in setting_names order. The lines are compared by prefix because a value follows
// each "name=".
TEST_F(CliHelp, SettingsShowGroupsProcessingApartFromTheWindowAndDescribesEach) {
  const Tcli_result shown = run({"settings", "--store", store, "show"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  const std::vector<std::string> names = setting_names();
  const std::vector<std::string> processing = processing_setting_names();
  std::vector<std::string> expected{"# processing and output"};
  for (const std::string& name : processing) expected.push_back(name + "=");
  expected.push_back("");
  expected.push_back("# directories and window placement (kept by the window)");
  for (const std::string& name : names) {
    if (std::find(processing.begin(), processing.end(), name) == processing.end())
      expected.push_back(name + "=");
  }
  const std::vector<std::string> got = lines(shown.out);
  ASSERT_EQ(got.size(), expected.size()) << shown.out;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_TRUE(got[i].starts_with(expected[i])) << got[i] << " / " << expected[i];
  }

  // With --describe each setting gets a block of its meaning, its default ("(empty)" when the
  // default text is empty) and its range.
  const Tcli_result described = run({"settings", "--store", store, "show", "--describe"});
  ASSERT_EQ(described.status, 0) << described.err;
  for (const Tsetting_description& d : setting_descriptions()) {
    SCOPED_TRACE(d.name);
    const std::string block = "\n  " + d.meaning + "\n  default: " +
                              (d.default_text.empty() ? "(empty)" : d.default_text) +
                              "; range: " + d.range + "\n";
    EXPECT_NE(described.out.find(block), std::string::npos) << described.out;
  }
  // Names are matched regardless of case ("EPS_METHOD") and printed in the order asked, without
  // the describe text.
  EXPECT_EQ(run({"settings", "--store", store, "show", "density", "EPS_METHOD"}).out,
            "density=1024\neps_method=0\n");
  // A single described setting shows its unit in brackets after the value.
  const Tcli_result one = run({"settings", "--store", store, "show", "--describe", "probe_k0"});
  EXPECT_EQ(one.out,
            "probe_k0=50  [cpm]\n"
            "  wave number of the probes' spatial response the corrected estimate divides out (one "
            "value or one per shear sensor)\n"
            "  default: 50; range: 0 (no correction) or 10 to 1000 (cpm)\n");
}

// The first line must be "quenor-cli" and a two-part number, followed by a build line; a second
// regex refuses any dd.dd.dddd pattern in the output.
TEST_F(CliHelp, VersionIsTheProjectVersionWithoutADate) {
  const Tcli_result version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(std::regex_search(version.out, std::regex("^quenor-cli [0-9]+\\.[0-9]+\nbuild ")))
      << version.out;
  EXPECT_FALSE(std::regex_search(version.out, std::regex("[0-9]{2}\\.[0-9]{2}\\.[0-9]{4}")))
      << version.out;
}

}  // namespace
