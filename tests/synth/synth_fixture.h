// Temporary directories and file helpers for the synthetic-cast tests.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

// A fresh directory under the system's temporary directory, removed with everything in it.
class Tsynth_dir {
 public:
  Tsynth_dir() {
    static std::atomic<int> counter{0};
    path_ = std::filesystem::temp_directory_path() /
            ("quenor-synth-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~Tsynth_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  Tsynth_dir(const Tsynth_dir&) = delete;
  Tsynth_dir& operator=(const Tsynth_dir&) = delete;

  std::string file(const std::string& name) const { return (path_ / name).string(); }
  std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_;
};

inline std::string read_bytes(const std::string& file_name) {
  std::ifstream in(file_name, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

struct Tcli_run {
  int status = -1;
  std::string out, err;
};

// Runs quenor-cli with `args` (already quoted for the shell) in directory `cwd`.
inline Tcli_run run_cli(const std::string& args, const std::string& cwd) {
  Tsynth_dir capture;
  const std::string command = "cd '" + cwd + "' && '" + std::string(QUENOR_CLI) + "' " + args +
                              " >'" + capture.file("out") + "' 2>'" + capture.file("err") + "'";
  const int raw = std::system(command.c_str());
  Tcli_run run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = read_bytes(capture.file("out"));
  run.err = read_bytes(capture.file("err"));
  return run;
}
