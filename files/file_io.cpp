#include "files/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>

#include "files/in_flight.h"

bool directory_exists(const std::string& path) {
  if (path.empty()) return false;
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string directory_part(const std::string& file_name) {
  const std::size_t slash = file_name.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return file_name.substr(0, slash);
}

std::string file_name_part(const std::string& file_name) {
  const std::size_t slash = file_name.rfind('/');
  return slash == std::string::npos ? file_name : file_name.substr(slash + 1);
}

int open_regular_file(const std::string& file_name, long long& size) {
  // O_NONBLOCK: opening a FIFO would otherwise wait for a writer; regular files ignore it.
  const int fd = ::open(file_name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  size = static_cast<long long>(st.st_size);
  return fd;
}

std::string read_file_head(const std::string& file_name, std::size_t count) {
  long long size = 0;
  const int fd = open_regular_file(file_name, size);
  if (fd < 0) return {};
  std::string head(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    const ssize_t n = ::read(fd, head.data() + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  head.resize(got);
  return head;
}

bool read_whole_file(const std::string& file_name, std::string& content) {
  long long size = 0;
  const int fd = open_regular_file(file_name, size);
  if (fd < 0) return false;
  content.resize(static_cast<std::size_t>(size));
  std::size_t done = 0;
  bool ok = true;
  while (done < content.size()) {
    const ssize_t got = ::read(fd, content.data() + done, content.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  content.resize(done);
  ::close(fd);
  return ok;
}

std::string unreadable_reason(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    return errno == EACCES ? "permission denied" : std::strerror(errno);
  }
  if (S_ISDIR(st.st_mode)) return "is a directory";
  if (!S_ISREG(st.st_mode)) return "is not a regular file";
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == EACCES ? "permission denied" : std::strerror(errno);
  ::close(fd);
  return {};
}

namespace {

struct Tguarded_file {
  dev_t device;
  ino_t inode;
  std::string path;
  const Tinput_guard* owner;
};

std::mutex guarded_lock;
std::vector<Tguarded_file>& guarded_files() {
  static std::vector<Tguarded_file> files;
  return files;
}

}  // namespace

Tinput_guard::Tinput_guard(const std::vector<std::string>& inputs) {
  std::vector<Tguarded_file> found;
  for (const std::string& path : inputs) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) found.push_back({st.st_dev, st.st_ino, path, this});
  }
  const std::lock_guard<std::mutex> lock(guarded_lock);
  auto& files = guarded_files();
  files.insert(files.end(), found.begin(), found.end());
}

Tinput_guard::~Tinput_guard() {
  const std::lock_guard<std::mutex> lock(guarded_lock);
  std::erase_if(guarded_files(), [this](const Tguarded_file& f) { return f.owner == this; });
}

std::string guarded_input_at(const std::string& output) {
  struct stat st {};
  if (::stat(output.c_str(), &st) != 0) return {};
  const std::lock_guard<std::mutex> lock(guarded_lock);
  for (const Tguarded_file& f : guarded_files()) {
    if (f.device == st.st_dev && f.inode == st.st_ino) return f.path;
  }
  return {};
}

namespace {

bool write_all(int fd, std::string_view content) {
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t put = ::write(fd, content.data() + done, content.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put == 0) errno = ENOSPC;
    if (put <= 0) return false;
    done += static_cast<std::size_t>(put);
  }
  return true;
}

// "<dir>/.<name>.XXXXXX" beside file_name.
std::string temp_pattern(const std::string& file_name) {
  const std::string dir = directory_part(file_name);
  return (dir.empty() ? std::string() : (dir == "/" ? dir : dir + "/")) + "." +
         file_name_part(file_name) + ".XXXXXX";
}

thread_local Tresult_group* current_group = nullptr;

}  // namespace

// Takes a filled pending file into the thread's result group; -1 when there is none.
int hold_in_result_group(std::unique_ptr<Tpending_file>& file) {
  if (current_group == nullptr || !current_group->open_) return -1;
  current_group->pending_.push_back(std::move(file));
  return 0;
}

namespace {

// Lets `fill` write a pending file and renames it over the target (or leaves that to the
// thread's result group). Returns 0, or the errno value of the failure (-1 when the system gave
// none that concerns the write).
int write_file_atomically(const std::string& file_name,
                          const std::function<bool(int fd, const std::string& temp_path)>& fill) {
  auto temp = std::make_unique<Tpending_file>(file_name);
  if (!temp->ok()) return temp->error();
  errno = 0;
  if (!fill(temp->fd(), temp->temp_path())) return errno != 0 ? errno : -1;
  if (hold_in_result_group(temp) == 0) return 0;
  return temp->commit() ? 0 : temp->error();
}

void report_unwritten(const std::string& file_name, int error, std::string& msg) {
  msg = unwritten_message(file_name, error);
}

// The checks before a result is written: never over an input, never into a missing directory.
bool output_path_usable(const std::string& file_name, std::string& msg) {
  const std::string input = guarded_input_at(file_name);
  if (!input.empty()) {
    msg = "output file \"" + file_name + "\" is the input file \"" + input +
          "\" and was not written over it";
    return false;
  }
  const std::string dir = directory_part(file_name);
  if (directory_exists(dir)) return true;
  msg = "output path \"" + dir + "\" does not exist!\r\noutput file \"" + file_name +
        "\" was not written!";
  return false;
}

}  // namespace

Tpending_file::Tpending_file(const std::string& file_name)
    : target_(file_name),
      flight_(std::make_unique<Tin_flight>(Tflight_kind::temporary, temp_pattern(file_name),
                                           file_name)) {
  if (!flight_->ok() || interrupted()) return;
  fd_ = ::mkstemp(flight_->path());
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  // Result files get the usual permissions of a newly created file; the mask is read once.
  static const mode_t mask = [] {
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }();
  if (::fchmod(fd_, 0666 & ~mask) != 0) {
    error_ = errno;
    discard();
    return;
  }
  path_ = flight_->path();
}

Tpending_file::~Tpending_file() { discard(); }

void Tpending_file::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!path_.empty()) std::remove(path_.c_str());
  path_.clear();
}

bool Tpending_file::commit() {
  if (path_.empty()) return false;
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  if (!closed || std::rename(path_.c_str(), target_.c_str()) != 0) {
    error_ = errno;
    discard();
    return false;
  }
  path_.clear();
  return true;
}

Tresult_group::Tresult_group() { current_group = this; }

Tresult_group::~Tresult_group() {
  if (current_group == this) current_group = nullptr;
}

bool Tresult_group::commit(std::string& msg) {
  open_ = false;
  if (current_group == this) current_group = nullptr;
  // A directory at a target is the one refusal a rename beside a written temporary meets in
  // practice: it is found before anything is renamed. Should a rename still fail, the results
  // renamed before it are removed again.
  bool ok = true;
  for (const auto& file : pending_) {
    if (ok && directory_exists(file->target())) {
      msg = unwritten_message(file->target(), EISDIR);
      ok = false;
    }
  }
  std::vector<std::string> renamed;
  for (auto& file : pending_) {
    if (ok && !file->commit()) {
      msg = unwritten_message(file->target(), file->error());
      ok = false;
    } else if (ok) {
      renamed.push_back(file->target());
    }
    file.reset();
  }
  pending_.clear();
  if (!ok) {
    for (const std::string& target : renamed) std::remove(target.c_str());
  }
  return ok;
}

bool check_output_path(const std::string& file_name, std::string& msg) {
  return output_path_usable(file_name, msg);
}

namespace {

// The errno values a failed creation, write, close or rename of a result sets; any other value
// left in errno after a library's failed write is no statement about that write.
bool is_write_error(int error) {
  switch (error) {
    case EACCES: case EPERM: case EROFS: case ENOSPC: case EDQUOT: case EFBIG: case EIO:
    case EISDIR: case ENAMETOOLONG: case ENOTDIR: case EMFILE: case ENFILE: case ENOMEM:
      return true;
    default:
      return false;
  }
}

}  // namespace

std::string write_error_reason(int error) {
  if (!is_write_error(error)) return {};
  std::string text = std::strerror(error);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return text;
}

std::string unwritten_message(const std::string& file_name, int error) {
  const std::string reason = write_error_reason(error);
  return "File I/O error\r\noutput file \"" + file_name + "\" was not written!" +
         (reason.empty() ? "" : " (" + reason + ")");
}

void save_result_file(const std::string& file_name, std::string_view content, std::string& msg) {
  if (!output_path_usable(file_name, msg)) return;
  const int error = write_file_atomically(
      file_name, [&](int fd, const std::string&) { return write_all(fd, content); });
  if (error != 0) report_unwritten(file_name, error, msg);
}

void save_result_file_by(const std::string& file_name,
                         const std::function<bool(const std::string& temp_path)>& write,
                         std::string& msg) {
  if (!output_path_usable(file_name, msg)) return;
  const int error = write_file_atomically(
      file_name, [&](int, const std::string& temp_path) { return write(temp_path); });
  if (error != 0) report_unwritten(file_name, error, msg);
}
