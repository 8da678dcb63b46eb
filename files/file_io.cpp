#include "files/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>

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

namespace {

bool write_all(int fd, std::string_view content) {
  std::size_t done = 0;
  while (done < content.size()) {
    const ssize_t put = ::write(fd, content.data() + done, content.size() - done);
    if (put < 0 && errno == EINTR) continue;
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

// Lets `fill` write a pending file and renames it over the target.
bool write_file_atomically(const std::string& file_name,
                           const std::function<bool(int fd, const std::string& temp_path)>& fill) {
  Tpending_file temp(file_name);
  return temp.ok() && fill(temp.fd(), temp.temp_path()) && temp.commit();
}

void report_unwritten(const std::string& file_name, std::string& msg) {
  msg = "File I/O error\r\noutput file \"" + file_name + "\" was not written!";
}

bool output_directory_exists(const std::string& file_name, std::string& msg) {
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
  if (fd_ < 0) return;
  // Result files get the usual permissions of a newly created file; the mask is read once.
  static const mode_t mask = [] {
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }();
  if (::fchmod(fd_, 0666 & ~mask) != 0) {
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
    discard();
    return false;
  }
  path_.clear();
  return true;
}

bool check_output_directory(const std::string& file_name, std::string& msg) {
  return output_directory_exists(file_name, msg);
}

std::string unwritten_message(const std::string& file_name) {
  std::string msg;
  report_unwritten(file_name, msg);
  return msg;
}

void save_result_file(const std::string& file_name, std::string_view content, std::string& msg) {
  if (!output_directory_exists(file_name, msg)) return;
  if (!write_file_atomically(file_name,
                             [&](int fd, const std::string&) { return write_all(fd, content); })) {
    report_unwritten(file_name, msg);
  }
}

void save_result_file_by(const std::string& file_name,
                         const std::function<bool(const std::string& temp_path)>& write,
                         std::string& msg) {
  if (!output_directory_exists(file_name, msg)) return;
  if (!write_file_atomically(file_name,
                             [&](int, const std::string& temp_path) { return write(temp_path); })) {
    report_unwritten(file_name, msg);
  }
}
