// Jobs shared among child processes: each child is a copy of this process made by fork, does its
// share of the jobs and hands each job's record back through a pipe; the parent takes the
// records on one thread per child as they come. For work that a library does one call at a
// time within a process (the netCDF library beneath HDF5), so that every processor core can
// do it at once.
#pragma once

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

struct Tchild_jobs {
  std::size_t count = 0;      // jobs 0 .. count-1; child k of n does jobs k, k + n, k + 2n, ...
  std::size_t processes = 0;  // children, at least one
  // Held while forking, so that no other thread of this process is inside what the children
  // use; may be null.
  std::mutex* fork_guard = nullptr;
  // In a child: the record of a job. An exception ends the child, and the job is lost.
  std::function<std::string(std::size_t job)> work;
  // In the parent, on the thread of the job's child: the job's record.
  std::function<void(std::size_t job, std::string_view record)> take;
  // In the parent: the job a child was doing when it ended without handing its record back
  // (it crashed, was killed, ran out of memory); `reason` says how it ended.
  std::function<void(std::size_t job, const std::string& reason)> lost;
  // In the parent: a job of a child that was lost or never started, done in this process.
  std::function<void(std::size_t job)> redo;
};

// Forks the children, runs `meanwhile` on the calling thread, then waits until every job is
// taken, lost or redone and every child has ended.
void run_in_child_processes(const Tchild_jobs& jobs, const std::function<void()>& meanwhile);
