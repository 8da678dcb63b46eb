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
#include "tests/app/cast_directory.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

struct Tcli_result {
  int status = -1;
  std::string out;
  std::string err;
};

class Cli : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { make_cast_directory("quenor-cli", dir); }
  static void TearDownTestSuite() { fs::remove_all(dir); }

  void SetUp() override {
    work = dir + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(work + "/out");
    store = work + "/user.reg";
  }

  // Runs quenor-cli with the arguments (each quoted) and collects its output and status.
  Tcli_result run(const std::vector<std::string>& args) const {
    std::string command = quoted(QUENOR_CLI);
    for (const std::string& a : args) command += " " + quoted(a);
    command += " >" + quoted(work + "/stdout") + " 2>" + quoted(work + "/stderr") + " </dev/null";
    Tcli_result r;
    const int raw = std::system(command.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = read_file(work + "/stdout");
    r.err = read_file(work + "/stderr");
    return r;
  }
  std::vector<std::string> out_files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(work + "/out")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static inline std::string dir;
  std::string work;
  std::string store;
};

TEST_F(Cli, ProcessExitStatuses) {
  const std::string cast = dir + "/cast.mrd";
  const std::string missing = work + "/missing.tob";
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
    std::vector<std::string> outputs;
  };
  const std::vector<Tcase> cases = {
      {"every file succeeds", {cast}, 0, "", {"cast_eps.tob"}},
      {"a file fails", {cast, missing}, 1, missing + ": input file: " + missing + " not found\n",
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
    fs::remove_all(work + "/out");
    fs::create_directories(work + "/out");
    std::vector<std::string> args = {"process", "--store", store, "-o", work + "/out"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Tcli_result r = run(args);
    EXPECT_EQ(r.status, c.status);
    if (c.err == "*") {
      EXPECT_FALSE(r.err.empty());
    } else {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(out_files(), c.outputs);
  }
  const Tcli_result r = run({"process", "--store", store, "-o", work + "/none", cast});
  EXPECT_EQ(r.status, 2);
  EXPECT_FALSE(fs::exists(work + "/none"));
}

TEST_F(Cli, ProcessUsesTheStoreAndTheSetsButNeverWritesTheStore) {
  const std::string cast = dir + "/cast.mrd";
  // Without -o the stored save_path is the output directory.
  ASSERT_EQ(run({"settings", "--store", store, "set", "out_type=3", "save_path=" + work + "/out/"}).status, 0);
  const std::string stored = read_file(store);
  Tcli_result r = run({"process", "--store", store, cast});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(out_files(), std::vector<std::string>{"cast_eps.mat"});
  r = run({"process", "--store", store, "--set", "out_type=2", "--set", "OUT_SHEAR=1", cast});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(out_files(), (std::vector<std::string>{"cast_eps.dat", "cast_eps.mat", "cast_shear.dat"}));
  EXPECT_EQ(read_file(store), stored);
  // A store that does not exist is not created.
  const std::string absent = work + "/absent.reg";
  r = run({"process", "--store", absent, "-o", work + "/out", cast});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(absent));
}

TEST_F(Cli, ProcessReportsFailuresInListOrderWithSeveralJobs) {
  const std::string cast = dir + "/cast.mrd";
  std::vector<std::string> args = {"process", "--store", store, "-o", work + "/out", "-j", "2"};
  for (const char* missing : {"m1.tob", "m2.mrd", "m3"}) {
    args.push_back(cast);
    args.push_back(work + "/" + missing);
  }
  const Tcli_result r = run(args);
  EXPECT_EQ(r.status, 1);
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < r.err.size()) {
    const std::size_t end = r.err.find('\n', start);
    lines.push_back(r.err.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), 3u) << r.err;
  EXPECT_TRUE(lines[0].starts_with(work + "/m1.tob: ")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with(work + "/m2.mrd: ")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with(work + "/m3: ")) << lines[2];
  EXPECT_EQ(out_files(), std::vector<std::string>{"cast_eps.tob"});
}

TEST_F(Cli, SettingsShowSetAndReset) {
  const Tcli_result defaults = run({"settings", "--store", store, "show"});
  ASSERT_EQ(defaults.status, 0);
  EXPECT_NE(defaults.out.find("\nsname_shear=she1\n"), std::string::npos) << defaults.out;
  EXPECT_NE(defaults.out.find("\ndensity=1024\n"), std::string::npos);
  EXPECT_NE(defaults.out.find("\nWidth=590\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(store)) << "show never writes";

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
  load_settings(loaded, store, warning);
  EXPECT_EQ(loaded.vert_mode, 1);
  EXPECT_EQ(loaded.density, 1025.5);

  // A bad value changes nothing, not even the good values before it.
  const std::string before = read_file(store);
  const Tcli_result bad = run({"settings", "--store", store, "set", "out_type=2", "minspeed=fast"});
  EXPECT_EQ(bad.status, 2);
  EXPECT_FALSE(bad.err.empty());
  EXPECT_EQ(read_file(store), before);

  ASSERT_EQ(run({"settings", "--store", store, "reset"}).status, 0);
  EXPECT_EQ(run({"settings", "--store", store, "show"}).out, defaults.out);
  EXPECT_EQ(run({"settings", "--store", store}).status, 2) << "an action is required";
}

}  // namespace
