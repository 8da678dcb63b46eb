#include "app/child_processes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

// A record's header in the pipe: the job and the record's length.
struct Theader {
  std::uint64_t job = 0;
  std::uint64_t length = 0;
};

bool write_all(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t put = ::write(fd, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

// False at the end of the pipe or on an error before `size` bytes came.
bool read_all(int fd, char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t got = ::read(fd, bytes, size);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// The child's life: its jobs, each record written whole, then an exit that runs no handlers
// and flushes nothing of the parent's.
[[noreturn]] void run_child(const Tchild_jobs& jobs, std::size_t first, int fd) {
  int status = 0;
  try {
    for (std::size_t job = first; job < jobs.count; job += jobs.processes) {
      const std::string record = jobs.work(job);
      const Theader header{job, record.size()};
      if (!write_all(fd, reinterpret_cast<const char*>(&header), sizeof header) ||
          !write_all(fd, record.data(), record.size())) {
        status = 2;
        break;
      }
    }
  } catch (...) {
    status = 3;
  }
  ::_exit(status);
}

std::string ending_of(int status) {
  if (WIFSIGNALED(status))
    return "its reading process ended by signal " + std::to_string(WTERMSIG(status));
  if (WIFEXITED(status))
    return "its reading process ended with exit status " + std::to_string(WEXITSTATUS(status));
  return "its reading process ended";
}

struct Tchild {
  pid_t pid = -1;
  int fd = -1;  // the pipe's reading end
};

// Takes the child's records in its job order; what it leaves undone is lost (the job it was
// on) or redone here (the rest, or all of them when it never started).
void collect(const Tchild_jobs& jobs, std::size_t first, const Tchild& child) {
  std::size_t job = first;
  if (child.pid > 0) {
    std::string record;
    Theader header;
    while (job < jobs.count &&
           read_all(child.fd, reinterpret_cast<char*>(&header), sizeof header) &&
           header.job == job) {
      record.resize(header.length);
      if (!read_all(child.fd, record.data(), record.size())) break;
      jobs.take(job, record);
      job += jobs.processes;
    }
    ::close(child.fd);
    int status = 0;
    while (::waitpid(child.pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (job < jobs.count) {
      jobs.lost(job, ending_of(status));
      job += jobs.processes;
    }
  }
  for (; job < jobs.count; job += jobs.processes) jobs.redo(job);
}

}  // namespace

void run_in_child_processes(const Tchild_jobs& jobs, const std::function<void()>& meanwhile) {
  const std::size_t processes = std::max<std::size_t>(jobs.processes, 1);
  Tchild_jobs plan = jobs;
  plan.processes = processes;
  std::vector<Tchild> children(processes);
  {
    std::unique_lock<std::mutex> guard;
    if (jobs.fork_guard != nullptr) guard = std::unique_lock<std::mutex>(*jobs.fork_guard);
    for (std::size_t k = 0; k < processes && k < jobs.count; ++k) {
      int ends[2];
      if (::pipe2(ends, O_CLOEXEC) != 0) continue;
      // Room for several records, so that a child seldom waits for its reader (the system's
      // limit for a process without privileges; the default where that is refused).
      ::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::close(ends[0]);
        // Earlier children's reading ends are this copy's too; only the parent reads them.
        for (std::size_t e = 0; e < k; ++e) {
          if (children[e].fd >= 0) ::close(children[e].fd);
        }
        run_child(plan, k, ends[1]);
      }
      ::close(ends[1]);
      if (pid < 0) {
        ::close(ends[0]);
        continue;
      }
      children[k] = {pid, ends[0]};
    }
  }
  std::vector<std::jthread> readers;
  for (std::size_t k = 0; k < processes && k < jobs.count; ++k)
    readers.emplace_back([&plan, &children, k] { collect(plan, k, children[k]); });
  meanwhile();
}
