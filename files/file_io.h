// File-system helpers shared by the readers and writers.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// False with the message every writer gives when file_name is an input of the run or its
// directory does not exist.
bool check_output_path(const std::string& file_name, std::string& msg);
// The message every writer gives when file_name could not be written.
std::string unwritten_message(const std::string& file_name);

// Reads a whole file; false when it cannot be opened or read.
bool read_whole_file(const std::string& file_name, std::string& content);
// Why `path` cannot be opened as a regular file for reading: "is a directory", "is not a
// regular file" (a FIFO, device or socket), "permission denied" or the system's text. Empty
// when it can be opened, and also when nothing of that name exists ("not found" is the
// callers' own message for that).
std::string unreadable_reason(const std::string& path);

// The inputs of the running command, known by device and inode so that a result never
// replaces one of them, under any name or link. While a guard lives, save_result_file and
// save_result_file_by refuse an output path that is one of its inputs. Guards may overlap
// (several runs in one process); inputs that do not exist are not guarded.
class Tinput_guard {
 public:
  explicit Tinput_guard(const std::vector<std::string>& inputs);
  ~Tinput_guard();
  Tinput_guard(const Tinput_guard&) = delete;
  Tinput_guard& operator=(const Tinput_guard&) = delete;
};
// The input of a live guard that `output` is (same device and inode); empty when none.
std::string guarded_input_at(const std::string& output);
// The writers' last step: checks the directory part of file_name, then writes `content`
// whole through a temporary file in that directory and a rename, so a failure never leaves
// a partial result. An output path that is a guarded input (Tinput_guard) is refused with a
// message naming both. On failure sets msg to the refusal, missing-directory or write-error
// message.
void save_result_file(const std::string& file_name, std::string_view content, std::string& msg);
// Same for writers that must create the file themselves (a library that opens files by name):
// `write` fills the file at temp_path (an empty file already there, to be overwritten) and
// returns false on failure; the result is then renamed over file_name or removed.
void save_result_file_by(const std::string& file_name,
                         const std::function<bool(const std::string& temp_path)>& write,
                         std::string& msg);
