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
