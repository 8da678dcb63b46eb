// What quenor-cli says when something is wrong, and that it never writes over an input or a
// store that is no store: run as the separate program it is.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "synth/synthetic_mrd.h"
#include "tests/app/cli_run.h"

namespace {

namespace fs = std::filesystem;

// Every file below `dir` (relative path, then its bytes, or "<dir>" and "<fifo>"), with the
// permission bits: a snapshot to compare before and after a command. The command's own stdout
// and stderr files are left out.
std::map<std::string, std::string> snapshot(const std::string& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(e.path(), dir).string();
    if (name == "stdout" || name == "stderr") continue;
    const auto status = e.symlink_status();
    std::string content = fs::is_directory(status) ? "<dir>"
                          : fs::is_fifo(status)    ? "<fifo>"
                          : fs::is_symlink(status) ? "<link>" + fs::read_symlink(e.path()).string()
                                                   : "";
    if (content.empty()) {
      // An unreadable file is compared by its size (the test itself may lack the right to read).
      std::ifstream in(e.path(), std::ios::binary);
      content = in ? read_whole(e.path().string())
                   : "<unreadable, " + std::to_string(fs::file_size(e.path())) + " bytes>";
    }
    files[name] = content + " mode " + std::to_string(static_cast<int>(status.permissions()));
  }
  return files;
}

// Root reads any file: its commands run without the capabilities that bypass file permissions,
// so that a file without read permission is unreadable to them too. Empty when the test does
// not run as root; "-" when root cannot drop them here (such cases are then skipped).
std::string unprivileged_prefix() {
  if (::geteuid() != 0) return "";
  if (std::system("setpriv --help >/dev/null 2>&1") != 0) return "-";
  return "setpriv --inh-caps=-dac_override,-dac_read_search "
         "--bounding-set=-dac_override,-dac_read_search";
}

// The header of an MRD file alone: everything before its first data record.
std::string header_only(const std::string& mrd) {
  const std::string bytes = read_whole(mrd);
  const std::size_t v4_end = bytes.find("EndOfHeader\r\n");
  if (v4_end != std::string::npos) return bytes.substr(0, v4_end + 14);
  std::size_t end = bytes.find('\x1A');
  while (end < bytes.size() && bytes[end] == '\x1A') ++end;
  return bytes.substr(0, end);
}

// The commands below run in `work` on a copy of the suite's cast.
void copy_cast(const std::string& dir, const std::string& work) {
  fs::copy_file(dir + "/cast.mrd", work + "/cast.mrd");
}


// Each case: a command, its exit status and the texts its stderr holds, in this order.
TEST_F(Cli, MessagesSayWhatIsWrong) {
  copy_cast(dir, work);
  fs::create_directories(work + "/adir");
  fs::create_directories(work + "/adir.mrd");
  std::ofstream(work + "/locked.mrd", std::ios::binary) << read_whole(work + "/cast.mrd");
  fs::permissions(work + "/locked.mrd", fs::perms::none);
  fs::copy_file(QUENOR_TEST_DATA "/../../data/example_cast.tob", work + "/table.mrd");
  {
    // Random bytes with a header end (byte 1A) among them.
    std::mt19937 random(22);
    std::string bytes(4096, '\0');
    for (char& b : bytes) b = static_cast<char>(random() & 0xff);
    bytes[200] = '\x1A';
    std::ofstream(work + "/random.mrd", std::ios::binary) << bytes;
  }
  for (int version : {3, 4}) {
    Tsynthparams params;
    params.version = version;
    params.minutes = 0.1;
    const std::string cast = work + "/v" + std::to_string(version) + ".mrd";
    std::string msg;
    write_synthetic_cast(params, cast, msg);
    ASSERT_EQ(msg, "");
    std::ofstream(work + "/header" + std::to_string(version) + ".mrd", std::ios::binary)
        << header_only(cast);
  }
  const std::string unprivileged = unprivileged_prefix();

  struct Tcase {
    const char* what;
    std::vector<std::string> args;
    int status;
    std::vector<std::string> err;  // in this order
  };
  const std::vector<std::string> process = {"process", "--store", store, "-o", "out"};
  auto with = [](std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const std::vector<Tcase> cases = {
      {"a directory (TOB reader)",
       {"info", "adir"},
       1,
       {"adir: input file: adir not found (is a directory)\n"}},
      {"a directory (MRD reader)",
       {"convert", "-o", "out", "adir.mrd"},
       1,
       {"input file: adir.mrd file not found or file reading error (is a directory)\n"}},
      {"an unreadable file",
       {"info", "locked.mrd"},
       1,
       {"input file: locked.mrd file not found or file reading error (permission denied)\n"}},
      {"a TOB table named .mrd",
       {"info", "table.mrd"},
       1,
       {"input file: table.mrd not found (not an MRD file: no end of header (byte 1A))\n"}},
      {"random bytes named .mrd",
       {"convert", "-o", "out", "random.mrd"},
       1,
       {"input file: random.mrd is not an MRD file (no sensor in its header)\n"}},
      {"a header-only MRD, version 3",
       with(process, {"header3.mrd"}),
       1,
       {"input file: header3.mrd not found (no data records)\n"}},
      {"a header-only MRD, version 4",
       with(process, {"header4.mrd"}),
       1,
       {"input file: header4.mrd does not contain data (no data records)\n"}},
      {"a minimum speed no part of the cast reaches",
       with(process, {"--set", "minspeed=5", "cast.mrd"}),
       1,
       {"wrong parameter, Length of sections not match with overlap length! (1 row is left "
        "after the pressure/distance range and minimum speed (minspeed) cuts; a section needs "
        "at least 512)\n"}},
      {"a shear sensor the file lacks",
       with(process, {"--set", "sname_shear=nosuch", "cast.mrd"}),
       1,
       {"wrong parameter, Name of shear input sensor! (the file has no sensor \"nosuch\")\n"}},
      {"a mistyped command",
       {"proces", "cast.mrd"},
       2,
       {"quenor-cli: unknown command \"proces\"; the nearest known one is \"process\"\n",
        "see `quenor-cli help`\n"}},
      {"a mistyped action of a command",
       {"settings", "shw"},
       2,
       {"quenor-cli settings: unknown command \"shw\"; the nearest known one is \"show\"\n",
        "see `quenor-cli help settings`\n"}},
      {"a mistyped action after the command's option and its value",
       {"settings", "--store", store, "rset"},
       2,
       {"quenor-cli settings: unknown command \"rset\"; the nearest known one is \"set\"\n",
        "see `quenor-cli help settings`\n"}},
      {"a mistyped action after the command's option with its value attached",
       {"settings", "--store=" + store, "rest"},
       2,
       {"quenor-cli settings: unknown command \"rest\"; the nearest known one is \"reset\"\n",
        "see `quenor-cli help settings`\n"}},
      {"help on a mistyped command",
       {"help", "setings"},
       2,
       {"quenor-cli help: no command \"setings\"; the nearest known one is \"settings\"\n",
        "see `quenor-cli help`\n"}},
      {"an unknown option",
       with(process, {"cast.mrd", "--bogus"}),
       2,
       {"quenor-cli process: ", "--bogus\n", "see `quenor-cli help process`\n"}},
      {"every rejected value at once, in order",
       with(process, {"--set", "press_step=0", "--set", "vert_mode=7", "cast.mrd"}),
       2,
       {"process: setting press_step: 0 is not greater than 0\n",
        "process: setting vert_mode: 7 is not 0, 1 or 2\n"}},
      {"rejected values, then the settings check",
       with(process, {"--set", "sname_shear=she1,she2", "--set", "density=x", "--set",
                      "out_type=9", "cast.mrd"}),
       2,
       {"process: setting density: \"x\" is not a number\n", "process: setting out_type: 9 ",
        "Check of input parameters fault!\n\n",
        "Mismatch between number of shear sensors and shear sensitivities.\n"}},
      {"settings set reports the same",
       {"settings", "--store", store, "set", "press_step=0", "vert_mode=7"},
       2,
       {"settings: setting press_step: 0 is not greater than 0\n",
        "settings: setting vert_mode: 7 is not 0, 1 or 2\n", "Nothing was stored."}},
      {"a mistyped store",
       {"process", "--store", "teamm.reg", "-o", "out", "cast.mrd"},
       2,
       {"process: settings store \"teamm.reg\" does not exist"}},
  };
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.what);
    // Only the unreadable file needs commands without root's right to read everything.
    const std::string prefix = c.args.back() == "locked.mrd" ? unprivileged : "";
    if (prefix == "-") continue;  // root without the means to drop that right
    const auto before = snapshot(work);
    const Tcli_result r = run(c.args, prefix);
    EXPECT_EQ(r.status, c.status) << r.err;
    std::size_t at = 0;
    for (const std::string& part : c.err) {
      const std::size_t found = r.err.find(part, at);
      EXPECT_NE(found, std::string::npos) << "\"" << part << "\" in\n" << r.err;
      if (found != std::string::npos) at = found + part.size();
    }
    if (c.err.front().find("unknown command") != std::string::npos || c.args.back() == "--bogus") {
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << "one line and the pointer";
    }
    EXPECT_EQ(snapshot(work), before) << "nothing is written";
  }
}

// An output path that is an input, also through a symbolic or a hard link, is refused for that
// file; the input keeps its bytes and the other files go on.
TEST_F(Cli, NoCommandWritesOverItsInput) {
  copy_cast(dir, work);
  const std::string hand = read_whole(QUENOR_TEST_DATA "/../../data/example_cast.tob");
  std::ofstream(work + "/hand.tob", std::ios::binary) << hand;
  fs::create_directory_symlink(work, work + "/here");
  fs::create_directories(work + "/hard");
  fs::create_hard_link(work + "/hand.tob", work + "/hard/hand.tob");
  ASSERT_EQ(run({"process", "--store", store, "-o", ".", "cast.mrd"}).status, 0);
  const std::string result = read_whole(work + "/cast_eps.tob");
  ASSERT_FALSE(result.empty());

  struct Tcase {
    const char* what;
    std::vector<std::string> args;
    std::string refused;  // the refusal on stderr
    std::string written;  // the other file's output, written
  };
  const std::vector<Tcase> cases = {
      {"convert with the default format and directory",
       {"convert", "hand.tob", "cast.mrd"},
       "hand.tob: output file \"./hand.tob\" is the input file \"hand.tob\" and was not written "
       "over it\n",
       "cast.tob"},
      {"through a linked directory",
       {"convert", "-o", "here", "cast.mrd", "hand.tob"},
       "hand.tob: output file \"here/hand.tob\" is the input file \"hand.tob\"",
       "cast.tob"},
      {"through a hard link",
       {"convert", "-o", "hard", "hand.tob", "cast.mrd"},
       "hand.tob: output file \"hard/hand.tob\" is the input file \"hand.tob\"",
       "hard/cast.tob"},
      {"a result that is another input of the run",
       {"process", "--store", store, "-o", ".", "cast.mrd", "cast_eps.tob"},
       "cast.mrd: output file \"./cast_eps.tob\" is the input file \"cast_eps.tob\"",
       ""},
  };
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(work + "/cast.tob");
    fs::remove(work + "/hard/cast.tob");
    const Tcli_result r = run(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.refused), std::string::npos) << r.err;
    EXPECT_EQ(read_whole(work + "/hand.tob"), hand);
    EXPECT_EQ(read_whole(work + "/hard/hand.tob"), hand);
    EXPECT_EQ(read_whole(work + "/cast_eps.tob"), result);
    if (!c.written.empty()) {
      EXPECT_TRUE(fs::is_regular_file(work + "/" + c.written));
    }
  }
  // Nothing but the files named above ever appeared (no temporary file stayed).
  for (const auto& e : fs::directory_iterator(work))
    EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
}

// Hidden temporaries ".<name>.XXXXXX" anywhere below `dir`.
std::vector<std::string> temporaries(const std::string& dir) {
  std::vector<std::string> found;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name.starts_with(".")) found.push_back(e.path().string());
  }
  return found;
}

// `count` random bytes behind `head`.
std::string random_bytes(std::string head, std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  for (std::size_t i = 0; i < count; ++i) head += static_cast<char>(random() & 0xff);
  return head;
}

// Nothing is lost and no junk is reported as success: each case is refused with its status and
// message, and no file in the directory changes (checksums of every file, before and after), no
// temporary stays behind, also under a file-size limit. FIFOs, directories and damaged files of
// each type are answered at once (a hang would meet the timeout, status 124).
TEST_F(Cli, FileSafetyTable) {
  copy_cast(dir, work);
  // Results of every kind: profile, section and shear results as TOB and NetCDF, a converted
  // NetCDF file (standing for another program's), a cruise file.
  for (const char* type : {"1", "4"}) {
    ASSERT_EQ(run({"process", "--store", store, "--set", std::string("out_type=") + type, "--set",
                   "eps_method=1", "--set", "out_shear=1", "-o", "res", "cast.mrd"})
                  .status,
              0);
  }
  ASSERT_EQ(run({"convert", "--to", "nc", "--store", store, "-o", "res", "cast.mrd"}).status, 0);
  ASSERT_EQ(run({"combine", "-o", "cruise.nc", "res/cast_eps.tob"}).status, 0);
  ASSERT_EQ(run({"help-location", "--store", store, "cast.mrd"}).status, 0);
  // Damaged and empty files of each type, FIFOs and directories with their names.
  for (const char* ext : {"nc", "mat", "dat", "tob", "mrd"}) {
    std::ofstream(work + "/empty." + ext, std::ios::binary);
    std::ofstream(work + "/random." + ext, std::ios::binary) << random_bytes("", 3000, 7);
    ASSERT_EQ(::mkfifo((work + "/fifo." + ext).c_str(), 0644), 0);
    fs::create_directories(work + "/folder." + ext);
  }
  std::ofstream(work + "/damaged.nc", std::ios::binary)
      << random_bytes("\x89HDF\r\n\x1a\n", 3000, 8);
  std::ofstream(work + "/damaged.mat", std::ios::binary)
      << random_bytes(std::string(124, ' ') + std::string("\x00\x01IM", 4), 3000, 9);
  std::ofstream(work + "/damaged.dat", std::ios::binary) << random_bytes("nrow ", 3000, 10);
  std::ofstream(work + "/damaged.reg", std::ios::binary) << random_bytes("", 300, 11);
  std::ofstream(work + "/alone_truth.csv", std::ios::binary) << "a truth file of its own";
  const std::string limit = "ulimit -f 1 &&";  // 1 KiB: every result is larger

  struct Tcase {
    std::string what;
    std::vector<std::string> args;
    int status;
    std::string err;  // a part of stderr
    std::string prefix = "";
  };
  std::vector<Tcase> cases = {
      // combine never writes over a file it cannot extend
      {"combine over a profile result", {"combine", "-o", "res/cast_eps.nc", "res/cast_eps.tob"},
       1, "\"res/cast_eps.nc\" exists and is not a cruise file"},
      {"combine over a section result",
       {"combine", "-o", "res/cast_sections.nc", "res/cast_eps.tob"}, 1,
       "exists and is not a cruise file"},
      {"combine over another program's NetCDF file",
       {"combine", "-o", "res/cast.nc", "res/cast_eps.tob"}, 1, "exists and is not a cruise file"},
      {"combine over a cruise file not named as an input",
       {"combine", "-o", "cruise.nc", "res/cast_eps.nc"}, 1,
       "the cruise file \"cruise.nc\" exists and is not among the inputs; name it among the "
       "inputs too"},
      {"combine over a directory", {"combine", "-o", "folder.nc", "res/cast_eps.tob"}, 1,
       "the cruise file \"folder.nc\" is a directory"},
      {"combine handed a shear file", {"combine", "-o", "new.nc", "res/cast_shear.tob"}, 1,
       "res/cast_shear.tob: is not a profile result (_eps) or cruise file: it is a shear file"},
      {"combine handed a section file", {"combine", "-o", "new.nc", "res/cast_sections.nc"}, 1,
       "is not a profile result (_eps) or cruise file: it is a per-section table"},
      {"combine handed a converted file", {"combine", "-o", "new.nc", "res/cast.nc"}, 1,
       "is not a profile result (_eps) or cruise file: it holds no dissipation rate"},
      // synth never replaces a recording or truth file unasked
      {"synth over a recording", {"synth", "--minutes", "0.1", "cast.mrd"}, 1,
       "synth: \"./cast.mrd\" exists and was left as it is; nothing was written (--overwrite"},
      {"synth over a truth file", {"synth", "--minutes", "0.1", "alone.mrd"}, 1,
       "synth: \"./alone_truth.csv\" exists and was left as it is"},
      {"synth with casts its minutes cannot hold", {"synth", "--casts", "6", "six.mrd"}, 2,
       "quenor-cli synth: yo-yo casts need at least"},
      // a result is not processed again, a cruise file is no table
      {"process of a NetCDF result", {"process", "--store", store, "-o", "out", "res/cast_eps.nc"},
       1, "res/cast_eps.nc is already a result: a NetCDF file"},
      {"process of a TOB result", {"process", "--store", store, "-o", "out", "res/cast_eps.tob"},
       1, "res/cast_eps.tob is already a result"},
      {"convert of a cruise file", {"convert", "-o", "out", "cruise.nc"}, 1,
       "cruise.nc is a cruise file, not one table"},
      // usage and store refusals
      {"plot of profile 0", {"plot", "--store", store, "--profile", "0", "-o", "out", "cast.mrd"},
       2, "profiles count from 1"},
      {"a damaged named store",
       {"process", "--store", "damaged.reg", "-o", "out", "cast.mrd"}, 2,
       "process: settings store \"damaged.reg\" is unreadable"},
      {"a help location that does not exist",
       {"help-location", "--store", store, "/nonexistent/index.html"}, 1,
       "\"/nonexistent/index.html\" does not exist; the recorded location"},
      // a file-size limit ends every writer with the reason, and no temporary
      {"process under a file-size limit", {"process", "--store", store, "-o", "out", "cast.mrd"},
       1, "was not written! (file too large)", limit},
      {"process to NetCDF under a file-size limit",
       {"process", "--store", store, "--set", "out_type=4", "-o", "out", "cast.mrd"}, 1,
       "was not written! (file too large)", limit},
      {"convert under a file-size limit", {"convert", "-o", "out", "cast.mrd"}, 1,
       "was not written! (file too large)", limit},
      {"synth under a file-size limit", {"synth", "--minutes", "0.1", "-o", "out", "s.mrd"}, 1,
       "was not written! (file too large)", limit},
      {"combine under a file-size limit", {"combine", "-o", "out/c.nc", "res/cast_eps.tob"}, 1,
       "was not written! (file too large)", limit},
      {"plot under a file-size limit",
       {"plot", "--store", store, "-o", "out", "res/cast_eps.tob"}, 1,
       "was not written! (file too large)", limit},
  };
  // Every reading command on FIFOs, directories, empty, random and damaged files of each type.
  const std::map<std::string, std::string> refusals = {
      {"fifo", "is not a regular file"}, {"folder", "is a directory"},
      {"empty", ""}, {"random", ""}, {"damaged", ""}};
  for (const auto& [kind, reason] : refusals) {
    for (const char* ext : {"nc", "mat", "dat", "tob", "mrd"}) {
      const std::string file = kind + "." + ext;
      if (!fs::exists(fs::symlink_status(work + "/" + file))) continue;
      for (std::vector<std::string> args :
           {std::vector<std::string>{"info"}, {"plot", "--store", store, "-o", "out"},
            {"convert", "-o", "out"}, {"combine", "-o", "out/c.nc"}}) {
        args.push_back(file);
        cases.push_back({args[0] + " of " + file, args, 1, reason.empty() ? file + ": " : reason,
                         "timeout 20"});
      }
    }
  }
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = snapshot(work);
    const Tcli_result r = run(c.args, c.prefix);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << "\"" << c.err << "\" in\n" << r.err;
    EXPECT_EQ(r.err.find("libpng"), std::string::npos) << r.err;
    EXPECT_EQ(snapshot(work), before) << "nothing is written";
    EXPECT_EQ(temporaries(work), std::vector<std::string>{});
  }
}

// What the refusals above leave possible: a NetCDF or MAT result converted through its own
// reader keeps its columns, and combine creates the directory of its cruise file as -o does
// elsewhere.
TEST_F(Cli, ResultsConvertAndCruiseDirectoriesAreMade) {
  copy_cast(dir, work);
  for (const char* type : {"1", "3", "4"}) {
    ASSERT_EQ(run({"process", "--store", store, "--set", std::string("out_type=") + type, "-o",
                   "res", "cast.mrd"})
                  .status,
              0);
  }
  const Tcli_result table = run({"info", "res/cast_eps.tob"});
  ASSERT_EQ(table.status, 0);
  const std::string columns = table.out.substr(table.out.find('\n'), table.out.find("rows:"));
  for (const char* result : {"cast_eps.nc", "cast_eps.mat"}) {
    SCOPED_TRACE(result);
    fs::remove(work + "/out/cast_eps.tob");
    ASSERT_EQ(run({"convert", "-o", "out", std::string("res/") + result}).status, 0);
    const Tcli_result converted = run({"info", "out/cast_eps.tob"});
    EXPECT_EQ(converted.status, 0) << converted.err;
    for (const char* name : {"press", "epsilon", "temp"})
      EXPECT_NE(converted.out.find(std::string(":  ") + name + "  ["), std::string::npos)
          << converted.out;
    EXPECT_EQ(converted.out.find(":  ;"), std::string::npos) << converted.out;
    EXPECT_EQ(converted.out.find("Datasets"), std::string::npos) << converted.out;
  }
  const Tcli_result r = run({"combine", "-o", "new/dir/cruise.nc", "res/cast_eps.nc"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(work + "/new/dir/cruise.nc"));
  // The cruise file named among the inputs grows as before.
  const Tcli_result again = run({"combine", "--replace", "-o", "new/dir/cruise.nc",
                                 "new/dir/cruise.nc", "res/cast_eps.tob"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(temporaries(work), std::vector<std::string>{});
}

// A store that is no regular readable file is refused and left as it is; a named store must
// exist except for `settings set`, which creates it (but never its directory); the per-user
// store of a first start is created with its directory.
TEST_F(Cli, StoresThatAreNoStoreAreLeftAlone) {
  copy_cast(dir, work);
  fs::create_directories(work + "/results");
  std::ofstream(work + "/results/cast_eps.tob", std::ios::binary) << "a result";
  ASSERT_EQ(::mkfifo((work + "/fifo.reg").c_str(), 0644), 0);
  std::ofstream(work + "/locked.reg", std::ios::binary) << "REGEDIT4\r\n";
  fs::permissions(work + "/locked.reg", fs::perms::owner_write);
  const std::string unprivileged = unprivileged_prefix();

  struct Tcase {
    std::string store;
    std::string reason;
    std::string prefix;
  };
  const std::vector<Tcase> refused = {
      {"results", "settings store \"results\" is a directory; it was left untouched\n", ""},
      {"fifo.reg", "settings store \"fifo.reg\" is not a regular file; it was left untouched\n",
       ""},
      {"locked.reg",
       "settings store \"locked.reg\" cannot be read (permission denied); it was left "
       "untouched\n",
       unprivileged},
  };
  const std::vector<std::vector<std::string>> commands = {
      {"settings", "set", "minspeed=0.2"},
      {"settings", "show"},
      {"settings", "reset"},
      {"process", "-o", "out", "cast.mrd"},
      {"plot", "-o", "out", "cast.mrd"},
      {"convert", "-o", "out", "cast.mrd"},
      {"help-location", "guide.html"},
  };
  const auto before = snapshot(work);
  for (const Tcase& c : refused) {
    if (c.prefix == "-") continue;
    for (std::vector<std::string> args : commands) {
      SCOPED_TRACE(c.store + " " + args[0] + " " + args[1]);
      args.insert(args.begin() + 1, {"--store", c.store});
      const Tcli_result r = run(args, c.prefix);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err, args[0] + ": " + c.reason);
      EXPECT_EQ(snapshot(work), before);
    }
  }

  // A named store that does not exist: refused by every command but `settings set`.
  for (std::vector<std::string> args : commands) {
    SCOPED_TRACE(args[0] + " " + args[1]);
    args.insert(args.begin() + 1, {"--store", "teamm.reg"});
    const Tcli_result r = run(args);
    if (args[3] == "set") {
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_NE(read_whole(work + "/teamm.reg").find("\"minspeed\"=hex:9a,99,99,99,99,99,c9,3f"),
                std::string::npos);
      fs::remove(work + "/teamm.reg");
    } else {
      EXPECT_EQ(r.status, 2);
      EXPECT_TRUE(r.err.starts_with(args[0] + ": settings store \"teamm.reg\" does not exist"))
          << r.err;
    }
    EXPECT_EQ(snapshot(work), before);
  }
  // ... and not its directory.
  Tcli_result r = run({"settings", "--store", "no/such/x.reg", "set", "minspeed=0.2"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("the directory \"no/such\" does not exist"), std::string::npos) << r.err;
  EXPECT_EQ(snapshot(work), before);

  // A regular file that is no store is kept as .bad when the settings are next stored.
  std::ofstream(work + "/garbled.reg", std::ios::binary) << "not a store";
  r = run({"settings", "--store", "garbled.reg", "set", "minspeed=0.2"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("is unreadable"), std::string::npos) << r.err;
  EXPECT_EQ(read_whole(work + "/garbled.reg.bad"), "not a store");

  // First start: the per-user store and its directory appear when settings are first stored.
  const std::string home = "XDG_CONFIG_HOME=" + shell_quoted(work + "/config");
  r = run({"process", "-o", "out", "cast.mrd"}, home);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(work + "/config"));
  r = run({"settings", "set", "minspeed=0.2"}, home);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(work + "/config/nerith/user.reg"));

  // A damaged per-user store stops only the conversions that state its settings (NetCDF).
  fs::create_directories(work + "/damaged/nerith/user.reg");
  const std::string damaged = "XDG_CONFIG_HOME=" + shell_quoted(work + "/damaged");
  r = run({"convert", "-o", "converted", "cast.mrd"}, damaged);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(work + "/converted/cast.tob"));
  r = run({"convert", "--to", "nc", "-o", "converted", "cast.mrd"}, damaged);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("is a directory; it was left untouched"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(work + "/converted/cast.nc"));
}

}  // namespace
