// File-system helpers shared by the readers and writers.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// True when `path` names an existing directory; false for an empty path.
bool directory_exists(const std::string& path);
// Directory part of a file path: the text before the last path separator, without the
// separator unless it is the root ("/x.tob" gives "/", "x.tob" gives "").
std::string directory_part(const std::string& file_name);
// File name without its directory.
std::string file_name_part(const std::string& file_name);
// Opens a regular file read-only and returns its descriptor, or -1 when it cannot be opened
// or is no regular file (a device or pipe could be endless); `size` receives its length.
int open_regular_file(const std::string& file_name, long long& size);
class Tin_flight;

// A result written in several steps: "<dir>/.<name>.XXXXXX" is created empty and kept in flight
// (files/in_flight.h, an interrupting signal removes it); the caller fills it through
// temp_path() and commit() renames it over file_name. Without commit it is removed.
class Tpending_file {
 public:
  explicit Tpending_file(const std::string& file_name);
  ~Tpending_file();
  Tpending_file(const Tpending_file&) = delete;
  Tpending_file& operator=(const Tpending_file&) = delete;
  bool ok() const { return !path_.empty(); }
  const std::string& temp_path() const { return path_; }
  int fd() const { return fd_; }
  // Closes the descriptor and renames; false (and the temporary removed) on failure.
  bool commit();

 private:
  void discard();
  std::string target_;
  std::unique_ptr<Tin_flight> flight_;
  std::string path_;
  int fd_ = -1;
};

// False with the message every writer gives when file_name's directory does not exist.
bool check_output_directory(const std::string& file_name, std::string& msg);
// The message every writer gives when file_name could not be written.
std::string unwritten_message(const std::string& file_name);

// Reads a whole file; false when it cannot be opened or read.
bool read_whole_file(const std::string& file_name, std::string& content);
// The writers' last step: checks the directory part of file_name, then writes `content`
// whole through a temporary file in that directory and a rename, so a failure never leaves
// a partial result. On failure sets msg to the missing-directory or write-error message.
void save_result_file(const std::string& file_name, std::string_view content, std::string& msg);
// Same for writers that must create the file themselves (a library that opens files by name):
// `write` fills the file at temp_path (an empty file already there, to be overwritten) and
// returns false on failure; the result is then renamed over file_name or removed.
void save_result_file_by(const std::string& file_name,
                         const std::function<bool(const std::string& temp_path)>& write,
                         std::string& msg);
