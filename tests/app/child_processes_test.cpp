// Jobs done by child processes: every record comes back to its job whatever the share of each
// child, and a child that dies loses only the job it was on, the rest of its share being
// done in this process.
#include <gtest/gtest.h>

#include <signal.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/child_processes.h"

namespace {

// What became of each job: its record, "redone", or "lost: <reason>".
struct Toutcome {
  std::vector<std::string> jobs;
  std::vector<int> takes;  // how often each job was settled
  int meanwhile = 0;
};

Toutcome run(std::size_t count, std::size_t processes, std::size_t dying_job, bool by_signal) {
  Toutcome out;
  out.jobs.resize(count);
  out.takes.resize(count);
  std::mutex guard;
  Tchild_jobs jobs;
  jobs.count = count;
  jobs.processes = processes;
  jobs.fork_guard = &guard;
  jobs.work = [&](std::size_t job) {
    if (job == dying_job) {
      if (by_signal) ::raise(SIGKILL);
      throw std::runtime_error("no record");
    }
    // Records of many sizes, some larger than a pipe holds at once.
    return "job " + std::to_string(job) + std::string(job * 7919 % 200000, 'x');
  };
  jobs.take = [&](std::size_t job, std::string_view record) {
    out.jobs[job] = std::string(record);
    ++out.takes[job];
  };
  jobs.lost = [&](std::size_t job, const std::string& reason) {
    out.jobs[job] = "lost: " + reason;
    ++out.takes[job];
  };
  jobs.redo = [&](std::size_t job) {
    out.jobs[job] = "redone";
    ++out.takes[job];
  };
  run_in_child_processes(jobs, [&] { ++out.meanwhile; });
  return out;
}

TEST(child_processes, every_job_settled_once_in_its_place) {
  struct Case {
    std::size_t count, processes, dying;
    bool by_signal;
    const char* reason;
  };
  const std::size_t none = 1000;
  const Case cases[] = {
      {1, 1, none, false, ""},
      {17, 1, none, false, ""},
      {17, 3, none, false, ""},
      {5, 8, none, false, ""},  // more children than jobs
      {17, 3, 7, true, "lost: its reading process ended by signal 9"},
      {17, 2, 4, false, "lost: its reading process ended with exit status 3"},
  };
  for (const Case& c : cases) {
    const Toutcome out = run(c.count, c.processes, c.dying, c.by_signal);
    const std::string label = std::to_string(c.count) + " jobs, " +
                              std::to_string(c.processes) + " processes, dying " +
                              std::to_string(c.dying);
    EXPECT_EQ(out.meanwhile, 1) << label;
    for (std::size_t job = 0; job < c.count; ++job) {
      EXPECT_EQ(out.takes[job], 1) << label << ", job " << job;
      std::string expected = "job " + std::to_string(job) + std::string(job * 7919 % 200000, 'x');
      if (job == c.dying) expected = c.reason;
      // The dying child's later share is done here.
      if (c.dying != none && job > c.dying && job % c.processes == c.dying % c.processes)
        expected = "redone";
      EXPECT_EQ(out.jobs[job].substr(0, 80), expected.substr(0, 80)) << label << ", job " << job;
      EXPECT_EQ(out.jobs[job].size(), expected.size()) << label << ", job " << job;
    }
  }
}

}  // namespace
