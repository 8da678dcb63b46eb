// quenor-cli run as the separate program it is, from the tests: in a directory, with its
// arguments quoted for the shell, stdin closed, stdout and stderr collected.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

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
