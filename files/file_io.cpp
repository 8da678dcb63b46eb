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

// Creates "<dir>/.<name>.XXXXXX", lets `fill` write it and renames it over the target. The
// temporary file is in flight from before its creation until the rename, so an interrupting
// signal removes it (files/in_flight.h).
bool write_file_atomically(const std::string& file_name,
                           const std::function<bool(int fd, const std::string& temp_path)>& fill) {
  const std::string dir = directory_part(file_name);
  const std::string pattern = (dir.empty() ? std::string() : (dir == "/" ? dir : dir + "/")) + "." +
                              file_name_part(file_name) + ".XXXXXX";
  Tin_flight temp(Tflight_kind::temporary, pattern, file_name);
  if (!temp.ok() || interrupted()) return false;
  const int fd = ::mkstemp(temp.path());
  if (fd < 0) return false;
  // Result files get the usual permissions of a newly created file; the mask is read once.
  static const mode_t mask = [] {
    const mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }();
  bool ok = ::fchmod(fd, 0666 & ~mask) == 0;
  ok = ok && fill(fd, std::string(temp.path()));
  ok = ::close(fd) == 0 && ok;
  if (ok) ok = std::rename(temp.path(), file_name.c_str()) == 0;
  if (!ok) std::remove(temp.path());
  return ok;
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
