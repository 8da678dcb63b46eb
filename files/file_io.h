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
  const std::string& target() const { return target_; }
  // The errno value of a failed creation or commit (-1 when none was given: the path did not
  // fit, or the program is being interrupted).
  int error() const { return error_; }

 private:
  void discard();
  std::string target_;
  std::unique_ptr<Tin_flight> flight_;
  std::string path_;
  int fd_ = -1;
  int error_ = -1;
};

// Results that stand or fall together (the outputs of one processed file or profile): while a
// group lives, the results its thread saves through save_result_file and save_result_file_by
// stay pending files until commit() renames them all into place. A group left without commit
// removes them, so a file that fails at a later output leaves no result, and whatever was at
// their paths before stays as it was. Groups do not nest.
class Tresult_group {
 public:
  Tresult_group();
  ~Tresult_group();
  Tresult_group(const Tresult_group&) = delete;
  Tresult_group& operator=(const Tresult_group&) = delete;
  // Renames every pending result into place and ends the group; false with msg set (the write
  // error of the first that could not be renamed; the rest are removed) on failure.
  bool commit(std::string& msg);

 private:
  friend int hold_in_result_group(std::unique_ptr<Tpending_file>& file);
  std::vector<std::unique_ptr<Tpending_file>> pending_;
  bool open_ = true;
};

// False with the message every writer gives when file_name is an input of the run or its
// directory does not exist.
bool check_output_path(const std::string& file_name, std::string& msg);
// Why a write failed, from its errno value: "permission denied", "no space left on device",
// "file too large", ...; empty for 0 or a negative value.
std::string write_error_reason(int error);
// The message every writer gives when file_name could not be written, with the reason behind
// it when `error` (an errno value) gives one: "File I/O error\r\noutput file "<name>" was not
// written! (no space left on device)".
std::string unwritten_message(const std::string& file_name, int error = 0);

// The first `count` bytes of a regular file (fewer when it is shorter); empty for anything else
// (a FIFO or device is never waited on). For asking a file's kind before reading it.
std::string read_file_head(const std::string& file_name, std::size_t count);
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
