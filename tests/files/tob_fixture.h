// Temporary directories and whole-file helpers for the TOB, ASCII and command-line tests.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "dataset/opd_data.h"

// A fresh directory under the system's temporary directory, removed with its contents.
struct Ttemp_dir {
  std::string path;
  Ttemp_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quenor-test-XXXXXX").string();
    path = ::mkdtemp(pattern.data());
    EXPECT_FALSE(path.empty());
  }
  ~Ttemp_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string file(const std::string& name) const { return path + "/" + name; }
  Ttemp_dir(const Ttemp_dir&) = delete;
  Ttemp_dir& operator=(const Ttemp_dir&) = delete;
};

inline void write_text(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary);
  out << content;
  ASSERT_TRUE(out.good()) << path;
}

inline std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::string blanks(std::size_t n) { return std::string(n, ' '); }

// Adds a numeric column with the given values (the dataset's row count follows the first column).
inline void add_numeric_column(Topddata& data, const std::string& name, const std::string& unit,
                               const std::vector<double>& values) {
  if (data.col_count == 0) append_lines(data, static_cast<int>(values.size()));
  insert_column(data, data.col_count, name, column_numeric, unit);
  data.columns.back().values = values;
}

inline void add_text_column(Topddata& data, const std::string& name, const std::string& unit,
                            const std::vector<std::string>& texts) {
  if (data.col_count == 0) append_lines(data, static_cast<int>(texts.size()));
  insert_column(data, data.col_count, name, column_text, unit);
  data.columns.back().texts = texts;
}

// quenor-cli's exit status and output.
struct Trun {
  int status = -1;
  std::string out, err;
};

// Runs quenor-cli with `args` (already quoted for the shell) in directory `cwd`.
inline Trun run_cli(const std::string& args, const std::string& cwd) {
  Ttemp_dir capture;
  const std::string command = "cd '" + cwd + "' && '" + std::string(QUENOR_CLI) + "' " + args +
                              " >'" + capture.file("out") + "' 2>'" + capture.file("err") + "'";
  const int raw = std::system(command.c_str());
  Trun run;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = read_text(capture.file("out"));
  run.err = read_text(capture.file("err"));
  return run;
}
