// quenor-cli run as the separate program it is, from the tests: in a directory, with its
// arguments quoted for the shell, stdin closed, stdout and stderr collected; and the fixture
// of the tests that run it on a short synthetic cast.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/app/cast_directory.h"

struct Tcli_result {
  int status = -1;  // exit status, -1 when killed by a signal
  std::string out;
  std::string err;
};

inline std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `text` in single quotes for the shell.
inline std::string shell_quoted(const std::string& text) {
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

// Runs `prefix quenor-cli args...` in `cwd`; `prefix` is shell text put before the program
// (environment settings, a wrapper); stdout and stderr pass through files in `scratch`.
inline Tcli_result run_cli(const std::string& cwd, const std::string& scratch,
                           const std::vector<std::string>& args, const std::string& prefix = "") {
  std::string command = "cd " + shell_quoted(cwd) + " && " + prefix + " " + shell_quoted(QUENOR_CLI);
  for (const std::string& a : args) command += " " + shell_quoted(a);
  command += " >" + shell_quoted(scratch + "/stdout") + " 2>" + shell_quoted(scratch + "/stderr") +
             " </dev/null";
  Tcli_result r;
  const int raw = std::system(command.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = read_whole(scratch + "/stdout");
  r.err = read_whole(scratch + "/stderr");
  return r;
}

// Each test works in a directory of its own (`work`, with an empty `out/` and an empty store
// `user.reg`); the suite's cast is `dir`/cast.mrd.
class Cli : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { make_cast_directory("quenor-cli", dir); }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir); }

  void SetUp() override {
    work = dir + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::create_directories(work + "/out");
    // A named store must exist: the tests start from an empty one.
    store = work + "/user.reg";
    std::ofstream(store, std::ios::binary) << "REGEDIT4\r\n";
  }

  // Runs quenor-cli in `work` (or `cwd`) with the arguments and collects its output and status.
  Tcli_result run(const std::vector<std::string>& args, const std::string& prefix = "") const {
    return run_cli(work, work, args, prefix);
  }
  Tcli_result run_in(const std::string& cwd, const std::vector<std::string>& args) const {
    return run_cli(cwd, work, args);
  }
  std::vector<std::string> out_files() const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(work + "/out"))
      names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  static inline std::string dir;
  std::string work;
  std::string store;
};
