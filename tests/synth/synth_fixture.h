// Temporary directories and file helpers for the synthetic-cast tests.
#pragma once

#include <unistd.h>

#include <atomic>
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
