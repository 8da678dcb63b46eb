// quenor-cli process and quenor-cli settings, run as the separate program they are.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/checkparameter.h"
#include "app/settings.h"
#include "files/data_file.h"
#include "tests/app/cli_run.h"

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes; a missing file gives an empty string, so comparing a store
// before and after a command also catches a store that was deleted.
std::string read_file(const std::string& path) { return read_whole(path); }


// Each case runs `process` into a freshly emptied `work/out`. Status 0 means every file succeeded,
// 1 means some input failed while the others were still written, and 2 means the arguments or
// settings were refused before any output.
TEST_F(Cli, ProcessExitStatuses) {
  const std::string cast = dir + "/cast.mrd";
  const std::string missing = work + "/missing.tob";
  // The expected rejection text comes from `checkparameter` itself, so the test follows that
  // function's wording instead of keeping its own copy; the ASSERT confirms the two-shear settings
  // really are rejected.
  Tsettings two_shear;
  default_settings(two_shear);
  two_shear.sname_shear = "she1,she2";
  std::string rejection;
  ASSERT_FALSE(checkparameter(two_shear, rejection));

  struct Tcase {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::string err;  // expected stderr; "*" for any non-empty text
    // Sorted file names expected in `work/out`; `out_files()` sorts its result, so every list here
    // must be in sorted order.
    std::vector<std::string> outputs;
  };
  const std::vector<Tcase> cases = {
      {"every file succeeds", {cast}, 0, "", {"cast_eps.tob"}},
      {"a file fails",
       {cast, missing},
       1,
       missing + ": input file: " + missing + " not found\n",
       {"cast_eps.tob"}},
      {"rejected settings", {"--set", "sname_shear=she1,she2", cast}, 2, rejection + "\n", {}},
      {"unknown setting", {"--set", "no_such=1", cast}, 2, "*", {}},
      {"unparsable value", {"--set", "density=1,025", cast}, 2, "*", {}},
      {"set without value", {"--set", "density", cast}, 2, "*", {}},
      {"no input file", {}, 2, "*", {}},
      {"no jobs", {"-j", "0", cast}, 2, "*", {}},
  };
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.what);
    // Removing and recreating the directory means each case sees only its own outputs;
    // `out_files()` iterates `work/out`, so that directory must exist afterwards.
    fs::remove_all(work + "/out");
    fs::create_directories(work + "/out");
    std::vector<std::string> args = {"process", "--store", store, "-o", work + "/out"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Tcli_result r = run(args);
    EXPECT_EQ(r.status, c.status);
    // "*" only checks that some message was printed, for refusals whose exact text is not pinned
    // here.
    if (c.err == "*") {
      EXPECT_FALSE(r.err.empty());
    } else {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(out_files(), c.outputs);
  }
}

// The stored `out_type=3` must reach `process`, which shows up as a `.mat` result. The stored
// `save_path` must be ignored, so with no `-o` the output lands in the current directory,
// `work/out`.
TEST_F(Cli, ProcessUsesTheStoreAndTheSetsButNeverWritesTheStore) {
  const std::string cast = dir + "/cast.mrd";
  // Without -o the output directory is the current one; the stored save_path is the window's.
  ASSERT_EQ(
      run({"settings", "--store", store, "set", "out_type=3", "save_path=" + work + "/elsewhere/"})
          .status,
      0);
  // Raw bytes of the store, compared at the end to show that neither run, even with `--set`,
  // rewrote it.
  const std::string stored = read_file(store);
  Tcli_result r = run_in(work + "/out", {"process", "--store", store, cast});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(out_files(), std::vector<std::string>{"cast_eps.mat"});
  // `work/out` is not cleared between the two runs, so the first run's `.mat` stays and three
  // files are expected. The upper-case key OUT_SHEAR is accepted as `out_shear`.
  r = run_in(work + "/out",
             {"process", "--store", store, "--set", "out_type=2", "--set", "OUT_SHEAR=1", cast});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(out_files(),
            (std::vector<std::string>{"cast_eps.dat", "cast_eps.mat", "cast_shear.dat"}));
  EXPECT_EQ(read_file(store), stored);
  EXPECT_FALSE(fs::exists(work + "/elsewhere"));
  // A named store that does not exist is refused, and not created.
  const std::string absent = work + "/absent.reg";
  r = run({"process", "--store", absent, "-o", work + "/out", cast});
  EXPECT_EQ(r.status, 2);
  // A position of 0 means the refusal is the very start of stderr.
  EXPECT_EQ(r.err.find("process: settings store \"" + absent + "\" does not exist"), 0u) << r.err;
  EXPECT_FALSE(fs::exists(absent));
}

// With two jobs, the failures must still appear in the order the files were given, one line each;
// the good cast comes first and adds nothing to stderr.
TEST_F(Cli, ProcessReportsFailuresInListOrderWithSeveralJobs) {
  const std::string cast = dir + "/cast.mrd";
  std::vector<std::string> args = {"process", "--store", store, "-o", work + "/out", "-j", "2"};
  args.push_back(cast);
  // Three missing inputs, named with a TOB extension, an MRD extension and no extension.
  for (const char* missing : {"m1.tob", "m2.mrd", "m3"}) args.push_back(work + "/" + missing);
  const Tcli_result r = run(args);
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Splits stderr at each '\n', storing each line without its newline.
  while (start < r.err.size()) {
    const std::size_t end = r.err.find('\n', start);
    lines.push_back(r.err.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), 3u) << r.err;
  EXPECT_TRUE(lines[0].starts_with(work + "/m1.tob: ")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with(work + "/m2.mrd: ")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with(work + "/m3: ")) << lines[2];
  // The good cast is still written even though every other input failed.
  EXPECT_EQ(out_files(), std::vector<std::string>{"cast_eps.tob"});
}

// Vibration cleaning with too few segments for the figure of merit: one warning per run, however
// many files; none with long enough windows or with the quick estimate.
TEST_F(Cli, ProcessWarnsOnceWhenCleaningLeavesTooFewSegments) {
  // A second copy of the cast shows that the warning is counted once per run, not once per file.
  const std::string second = work + "/second.mrd";
  fs::copy_file(dir + "/cast.mrd", second);
  struct Tcase {
    std::vector<std::string> sets;
    int warnings;
  };
  int run_number = 0;
  // The default lengths (1024/4096, N_f 7) leave N_f - m = 6 with the default acceleration
  // column: no warning; the former 2048-sample windows warn.
  for (const Tcase& c : {Tcase{{"eps_method=1"}, 0}, Tcase{{"eps_method=1", "diss_len=2048"}, 1},
                         Tcase{{"eps_method=1", "fft_len=512", "diss_len=4096"}, 0},
                         Tcase{{"eps_method=1", "goodman=0"}, 0}, Tcase{{}, 0}}) {
    std::vector<std::string> args = {"process", "--store", store, "-o",
                                     work + "/run" + std::to_string(++run_number)};
    for (const std::string& set : c.sets) args.insert(args.end(), {"--set", set});
    args.insert(args.end(), {dir + "/cast.mrd", second});
    const Tcli_result r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    // Counts every occurrence of "N_f - m" in stderr. Searching again from `at + 1` finds the next
    // occurrence without matching the same one twice.
    std::size_t count = 0;
    for (std::size_t at = r.err.find("N_f - m"); at != std::string::npos;
         at = r.err.find("N_f - m", at + 1))
      ++count;
    EXPECT_EQ(count, static_cast<std::size_t>(c.warnings)) << r.err;
    if (c.warnings > 0) {
      // Only the `diss_len=2048` case warns, and its text gives the numbers: goodman 1 with one
      // acceleration sensor leaves 2 of the 3 segments.
      EXPECT_NE(r.err.find("process: warning: goodman 1 with 1 acceleration sensors leaves N_f - "
                           "m = 2 of the 3 segments per window"),
                std::string::npos)
          << r.err;
    }
  }
}

TEST_F(Cli, SettingsShowSetAndReset) {
  // The store as `SetUp` wrote it, holding only its "REGEDIT4" line.
  const std::string empty = read_file(store);
  const Tcli_result defaults = run({"settings", "--store", store, "show"});
  ASSERT_EQ(defaults.status, 0);
  // Each pattern is framed by newlines so that it matches a whole `key=value` line, not the tail
  // of a longer key or value.
  EXPECT_NE(defaults.out.find("\nsname_shear=she1\n"), std::string::npos) << defaults.out;
  EXPECT_NE(defaults.out.find("\ndensity=1024\n"), std::string::npos);
  EXPECT_NE(defaults.out.find("\nWidth=590\n"), std::string::npos);
  EXPECT_EQ(read_file(store), empty) << "show never writes";

  // `run` quotes every argument for the shell, so "fluo bat" reaches the program as one value with
  // its space.
  ASSERT_EQ(run({"settings", "--store", store, "set", "vert_mode=1", "density=1025.5",
                 "sname_pass=fluo bat"})
                .status,
            0);
  Tcli_result shown = run({"settings", "--store", store, "show"});
  EXPECT_NE(shown.out.find("\nvert_mode=1\n"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("\ndensity=1025.5\n"), std::string::npos);
  EXPECT_NE(shown.out.find("\nsname_pass=fluo bat\n"), std::string::npos);
  Tsettings loaded;
  std::string warning;
  // Reads the store through the library rather than through `show`, proving that `set` wrote
  // exactly what `load_settings` reads back.
  load_settings(loaded, store, warning);
  EXPECT_EQ(loaded.vert_mode, 1);
  EXPECT_EQ(loaded.density, 1025.5);

  // A bad value changes nothing, not even the good values before it.
  const std::string before = read_file(store);
  // `out_type=2` is valid, but `minspeed=fast` is not; the store must be byte-identical
  // afterwards, so the good value is not stored either.
  const Tcli_result bad = run({"settings", "--store", store, "set", "out_type=2", "minspeed=fast"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_FALSE(bad.err.empty());
  EXPECT_EQ(read_file(store), before);

  ASSERT_EQ(run({"settings", "--store", store, "reset"}).status, 0);
  // After `reset`, `show` must print exactly the defaults seen at the start.
  EXPECT_EQ(run({"settings", "--store", store, "show"}).out, defaults.out);
  EXPECT_EQ(run({"settings", "--store", store}).status, 2) << "an action is required";
}

// Options may come before, between or after the files. `--output`, `--output-dir` and `-o` are all
// accepted, and `--` ends the options.
TEST_F(Cli, ArgumentsInAnyOrderAndOneSpellingPerOption) {
  const std::string cast = dir + "/cast.mrd";
  struct Tcase {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> outputs;
  };
  const std::string out = work + "/out";
  const std::vector<Tcase> cases = {
      {"--set before the files",
       {"process", "--store", store, "--set", "out_shear=1", "-o", out, cast},
       {"cast_eps.tob", "cast_shear.tob"}},
      {"options after the files",
       {"process", cast, "--set", "out_shear=1", "--output", out, "--store", store},
       {"cast_eps.tob", "cast_shear.tob"}},
      {"two --set and a file between",
       {"process", "--set", "out_type=2", cast, "--set", "out_shear=1", "-o", out, "--store",
        store},
       {"cast_eps.dat", "cast_shear.dat"}},
      {"-- ends the options",
       {"process", "--store", store, "-o", out, "--", cast},
       {"cast_eps.tob"}},
      {"convert -o", {"convert", cast, "-o", out, "--to", "dat"}, {"cast.dat"}},
      {"convert --output-dir", {"convert", "--output-dir", out, cast}, {"cast.tob"}},
      {"convert --output", {"convert", "--output", out, cast}, {"cast.tob"}},
      {"synth -o",
       {"synth", "made.mrd", "-o", out, "--minutes", "0.1"},
       {"made.mrd", "made_truth.csv"}},
  };
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.what);
    // The output directory is removed entirely, so each command must create `out` itself before
    // `out_files()` can list it.
    fs::remove_all(out);
    const Tcli_result r = run(c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(out_files(), c.outputs);
  }
  // The settings actions take --store before or after themselves.
  EXPECT_EQ(run({"settings", "set", "vert_mode=1", "--store", store}).status, 0);
  const Tcli_result shown = run({"settings", "show", "--store", store});
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("\nvert_mode=1\n"), std::string::npos);
  // The position of `--store` relative to the action must not change what is shown.
  EXPECT_EQ(run({"settings", "--store", store, "show"}).out, shown.out);

  // help COMMAND is --help; usage lines in errors name the program.
  for (const char* command : {"process", "convert", "settings", "synth"}) {
    SCOPED_TRACE(command);
    const Tcli_result help = run({"help", command});
    EXPECT_EQ(help.status, 0);
    // `help COMMAND` and `COMMAND --help` must print identical text.
    EXPECT_EQ(help.out, run({command, "--help"}).out);
    EXPECT_NE(help.out.find(std::string("\nUsage: quenor-cli ") + command), std::string::npos)
        << help.out;
    // A usage error is one line and where to read more.
    const Tcli_result wrong = run({command, "--bogus"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_TRUE(wrong.err.starts_with(std::string("quenor-cli ") + command + ": ")) << wrong.err;
    EXPECT_TRUE(wrong.err.ends_with(std::string("\nsee `quenor-cli help ") + command + "`\n"))
        << wrong.err;
    // A usage error is exactly two lines: the message and the pointer to help.
    EXPECT_EQ(std::count(wrong.err.begin(), wrong.err.end(), '\n'), 2) << wrong.err;
  }
  EXPECT_EQ(run({"help"}).out, run({"--help"}).out);
  EXPECT_EQ(run({"help", "nosuch"}).status, 2);
  const Tcli_result version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  // Only the prefix is checked, because the source text that follows the build line varies.
  EXPECT_TRUE(version.out.starts_with("quenor-cli 1.05\nbuild 1.05, source ")) << version.out;
}

TEST_F(Cli, OutputDirectoriesAreCreatedOrFailWithOne) {
  const std::string cast = dir + "/cast.mrd";
  // The temporary stream writes and closes at the end of the statement, leaving `work/file` as a
  // regular file. A directory below it therefore cannot be created.
  std::ofstream(work + "/file") << "a file, no directory";
  struct Tcase {
    const char* what;
    std::vector<std::string> args;  // the output directory follows
    std::string written;            // below the output directory
  };
  const std::vector<Tcase> cases = {
      {"process", {"process", "--store", store, cast, "-o"}, "cast_eps.tob"},
      {"convert", {"convert", cast, "-o"}, "cast.tob"},
      {"synth", {"synth", "--minutes", "0.1", "s.mrd", "-o"}, "s.mrd"},
  };
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = c.args;
    // The command name is part of the path, so each command must create three fresh levels of
    // directories.
    args.push_back(work + "/new/" + c.what + "/deeper");
    Tcli_result r = run(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::is_regular_file(work + "/new/" + c.what + "/deeper/" + c.written));
    // The same arguments again, but the output path now lies below a regular file, so creating it
    // must fail with status 1.
    args.back() = work + "/file/below";
    r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with(std::string(c.what) + ": cannot create the output directory \"" +
                                  work + "/file/below\""))
        << r.err;
  }
}

// Inputs whose results would have the same name are refused with status 2 before anything is
// written, and the first colliding pair is named in list order.
TEST_F(Cli, InputsWhoseResultsShareANameAreRefused) {
  fs::create_directories(work + "/a");
  fs::create_directories(work + "/b");
  fs::copy_file(dir + "/cast.mrd", work + "/a/cast.mrd");
  fs::copy_file(dir + "/cast.mrd", work + "/b/cast.mrd");
  // Differs from `b/cast.mrd` only in the case of its extension, yet it still yields the same
  // result name.
  fs::copy_file(dir + "/cast.mrd", work + "/b/cast.MRD");
  struct Tcase {
    std::vector<std::string> args;
    std::string first, second, output;
  };
  const std::vector<Tcase> cases = {
      {{"process", "--store", store, "-j", "2", "-o", "out", "a/cast.mrd", "b/cast.MRD",
        "b/cast.mrd"},
       "a/cast.mrd",
       "b/cast.MRD",
       "cast_eps.tob"},
      {{"process", "--store", store, "--set", "out_type=3", "-o", "out", "b/cast.mrd",
        "a/cast.mrd"},
       "b/cast.mrd",
       "a/cast.mrd",
       "cast_eps.mat"},
      {{"process", "--store", store, "--set", "profiles=1", "-o", "out", "a/cast.mrd",
        "b/cast.mrd"},
       "a/cast.mrd",
       "b/cast.mrd",
       "cast_p01_eps.tob"},
      {{"convert", "-o", "out", "a/cast.mrd", "a/cast.mrd"},
       "a/cast.mrd",
       "a/cast.mrd",
       "cast.tob"},
  };
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.first + " " + c.second);
    const Tcli_result r = run(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("\"" + c.first + "\" and \"" + c.second +
                         "\" would both be written as \"" + c.output + "\""),
              std::string::npos)
        << r.err;
    // Nothing was written for any input, including the ones that did not collide.
    EXPECT_TRUE(out_files().empty());
  }
}

TEST_F(Cli, EveryProfileIsNamedOnTheCommandLineAndInTheResultNames) {
  // The cast is 21 s long: about 9 dbar below the range's top.
  const Tcli_result r = run({"process", "--store", store, "--set", "profiles=1", "--set",
                             "profile_min=5", "-o", "out", dir + "/cast.mrd"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with(dir + "/cast.mrd: 1 profile, rows ")) << r.out;
  EXPECT_EQ(out_files(), (std::vector<std::string>{"cast_p01_eps.tob"}));
}

// Each bad value is refused in the same words by `settings set`, which leaves the store unchanged,
// and by `process --set`, which writes no results.
TEST_F(Cli, SettingsNoRunCouldUseAreRefusedWhereTyped) {
  const std::string cast = dir + "/cast.mrd";
  struct Tcase {
    std::vector<std::string> sets;
    std::string err_part;
  };
  const std::vector<Tcase> cases = {
      {{"vert_mode=7"}, "setting vert_mode: 7 is not 0, 1 or 2"},
      {{"out_type=9"},
       "setting out_type: 9 is not one of the output types " + output_format_list()},
      {{"press_step=0"}, "setting press_step: 0 is not greater than 0"},
      {{"probe_k0=-50"}, "setting probe_k0: -50 is not 0 (no correction) or 10 to 1000 (cpm)"},
      {{"f_aa=-1"}, "setting f_aa: -1 is not 0 (none declared) or greater (Hz)"},
      {{"isr_unbiased=2"}, "setting isr_unbiased: 2 is not 0 or 1"},
      {{"f_aa=1000"},
       "f_aa must be 0 (none declared: half the sampling rate) or above 0 up to "
       "half the sampling rate (512 Hz)"},
      {{"sfrequency=-1024"}, "setting sfrequency: -1024 is not greater than 0"},
      {{"inp_type=0x2"}, "setting inp_type: \"0x2\" is not an integer"},
      {{"profiles=2"}, "setting profiles: 2 is not 0 or 1"},
      {{"profile_min=-1"}, "setting profile_min: -1 is not 0 or greater"},
      {{"density=5000", "vert_mode=1"}, "Wrong density value."},
      {{"sname_shear=she1,she2"},
       "Mismatch between number of shear sensors and shear sensitivities."},
  };
  // A value is stored first, so the byte comparison below checks a store holding real content
  // rather than the bare header.
  ASSERT_EQ(run({"settings", "--store", store, "set", "minspeed=0.25"}).status, 0);
  const std::string stored = read_file(store);
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.err_part);
    std::vector<std::string> args = {"settings", "--store", store, "set"};
    args.insert(args.end(), c.sets.begin(), c.sets.end());
    Tcli_result r = run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
    EXPECT_EQ(read_file(store), stored);
    args = {"process", "--store", store, "-o", work + "/out", cast};
    // Each `--set` is inserted just after "process", so several sets end up in reverse order:
    // `vert_mode=1` comes before `density=5000`.
    for (const std::string& set : c.sets) args.insert(args.begin() + 1, {"--set", set});
    r = run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
    EXPECT_TRUE(out_files().empty());
  }
  // A shear name list without matching sensitivities is refused, and the message points out that
  // both must be set in one command.
  const Tcli_result reminder = run({"settings", "--store", store, "set", "sname_shear=she1,she2"});
  EXPECT_NE(reminder.err.find("set together in one command"), std::string::npos) << reminder.err;
  EXPECT_EQ(
      run({"settings", "--store", store, "set", "sname_shear=she1,she2", "shear_sensi=0.003,0.003"})
          .status,
      0);
}

TEST_F(Cli, TerminalTextsAreUtf8AndFilesKeepTheirBytes) {
  // A TOB file in Windows-1252: the temperature unit holds the degree sign 0xB0.
  const std::string table =
      ";\r\n; Datasets press temp\r\n;          [dbar] [\xb0"
      "C]\r\n;\r\n1 10.5\r\n";
  std::ofstream(work + "/t.tob", std::ios::binary) << table;
  const Tcli_result info = run({"info", "t.tob"});
  EXPECT_EQ(info.status, 0) << info.err;
  // `info` prints the unit converted to UTF-8, so 0xB0 appears as the two bytes C2 B0.
  EXPECT_NE(info.out.find("  2:  temp  [\xc2\xb0"
                          "C]\n"),
            std::string::npos)
      << info.out;

  // Typed UTF-8 is stored in Windows-1252 and shown in UTF-8 again.
  ASSERT_EQ(run({"settings", "--store", store, "set",
                 "sname_pass=fl\xc3\xbc"
                 "o"})
                .status,
            0);
  // The typed UTF-8 "ü" is stored as the single byte 0xFC.
  EXPECT_NE(read_file(store).find("\"sname_pass\"=\"fl\xfco\""), std::string::npos);
  EXPECT_NE(run({"settings", "--store", store, "show"})
                .out.find("\nsname_pass=fl\xc3\xbc"
                          "o\n"),
            std::string::npos);
  const Tcli_result no_room = run({"settings", "--store", store, "set", "sname_pass=\xe2\x88\x9e"});
  EXPECT_EQ(no_room.status, 2) << "the infinity sign has no Windows-1252 code";

  // A non-ASCII input path in an error line keeps its bytes, the rest is converted.
  const std::string bad_path = work +
                               "/gr\xc3\xb6\xc3\x9f"
                               "e.tob";
  std::ofstream(bad_path, std::ios::binary) << ";\r\n; Datasets a\r\n;\r\n";
  // Both inputs convert with status 0. The converted `t.tob` must still hold the raw 0xB0 byte,
  // because only terminal text is converted, not file content.
  EXPECT_EQ(run({"convert", "-o", work + "/out", bad_path, work + "/t.tob"}).status, 0);
  EXPECT_NE(read_file(work + "/out/t.tob")
                .find("[\xb0"
                      "C]"),
            std::string::npos)
      << "files keep their bytes";
  const Tcli_result missing = run({"info", work + "/fehlt\xc3\xa4.tob"});
  // The non-ASCII file name appears in the message exactly as it was typed, in both places.
  EXPECT_EQ(missing.err,
            work + "/fehlt\xc3\xa4.tob: input file: " + work + "/fehlt\xc3\xa4.tob not found\n");
}

TEST_F(Cli, SynthAndHelpLocationSayWhatIsWrong) {
  // Names that only contain ".mrd" or lack it entirely are refused, with status 2.
  for (const char* name : {"cast.txt", "cast", "cast.mrd.bak"}) {
    const Tcli_result r = run({"synth", name});
    EXPECT_EQ(r.status, 2) << name;
    EXPECT_NE(r.err.find("does not end in .mrd"), std::string::npos) << r.err;
  }
  // A negative seed is refused, and no file is created.
  EXPECT_EQ(run({"synth", "--seed", "-1", "cast.mrd"}).status, 2);
  EXPECT_FALSE(fs::exists(work + "/cast.mrd"));
  // An upper-case `.MRD` extension and seed 0 are both accepted.
  EXPECT_EQ(run({"synth", "--minutes", "0.1", "--seed", "0", "CAST.MRD"}).status, 0);

  Tcli_result r = run({"help-location", "--store", store});
  // With no location recorded, asking for it fails with status 1.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no location of the user guide is recorded"), std::string::npos) << r.err;
  // A location that does not exist is still recorded, with only a warning on stderr.
  r = run({"help-location", "gone/index.html", "--store", store});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.err.find("does not exist"), std::string::npos);
  r = run({"help-location", "--store", store});
  EXPECT_EQ(r.status, 0);
  // The recorded relative path comes back as an absolute path under `work`. Reading it back
  // repeats the warning, because the path still does not exist.
  EXPECT_EQ(r.out, work + "/gone/index.html\n");
  EXPECT_EQ(r.err, "help-location: warning: \"" + work + "/gone/index.html\" does not exist\n");
}

}  // namespace
