// The batch run over synthetic casts.
//
//   BM_batch_run/jobs:N       eight 10-minute casts processed N files at a time (wall time)
//   BM_parallel_speedup       the same eight casts with 1 and with 2 jobs, five times each;
//                             counter "speedup" = fastest time(1 job) / fastest time(2 jobs),
//                             goal >= 1.8 on two otherwise idle cores
//   BM_peak_memory_30min      one 30-minute cast processed in a child process; counter
//                             "peak_over_dataset" = the child's peak resident size divided by
//                             the dataset's size (rows x columns x 8 bytes), goal < 2.5
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/batch_run.h"
#include "dataset/opd_data.h"
#include "files/data_file.h"
#include "synth/synthetic_mrd.h"

namespace {

namespace fs = std::filesystem;

struct Tbench_files {
  std::string dir;
  std::vector<std::string> ten_minute_casts;
  std::string thirty_minute_cast;
  ~Tbench_files() {
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }
};

std::string make_cast(const std::string& path, double minutes, std::uint64_t seed) {
  Tsynthparams params;
  params.minutes = minutes;
  params.seed = seed;
  std::string msg;
  write_synthetic_cast(params, path, msg);
  if (!msg.empty()) {
    std::fprintf(stderr, "bench: %s\n", msg.c_str());
    std::exit(1);
  }
  return path;
}

// The casts are written once per program run into a temporary directory.
const Tbench_files& bench_files() {
  static const Tbench_files files = [] {
    Tbench_files f;
    std::string pattern = (fs::temp_directory_path() / "quenor-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::exit(1);
    f.dir = pattern;
    fs::create_directories(f.dir + "/out");
    // Eight independent files of equal cost: one recording copied under eight names.
    const std::string first = make_cast(f.dir + "/cast1.mrd", 10.0, 1);
    f.ten_minute_casts.push_back(first);
    for (int i = 2; i <= 8; ++i) {
      const std::string name = f.dir + "/cast" + std::to_string(i) + ".mrd";
      fs::copy_file(first, name);
      f.ten_minute_casts.push_back(name);
    }
    f.thirty_minute_cast = make_cast(f.dir + "/long.mrd", 30.0, 2);
    return f;
  }();
  return files;
}

// Runs the batch with default settings into the benchmark's output directory; false when a
// file failed.
bool run_batch(const std::vector<std::string>& files, int jobs) {
  Tsettings settings;
  default_settings(settings);
  Tbatch_callbacks callbacks;
  bool ok = true;
  const std::string out = bench_files().dir + "/out/";
  callbacks.choose_output_directory = [&](const Tsettings&, const std::string&,
                                          std::string& save_path) {
    save_path = out;
    return true;
  };
  callbacks.show_file_error = [&](const std::string& file, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", file.c_str(), message.c_str());
    ok = false;
  };
  return processdata(settings, files, callbacks, jobs).outcome == Tbatch_outcome::finished && ok;
}

double seconds_for(const std::vector<std::string>& files, int jobs, bool& ok) {
  const auto start = std::chrono::steady_clock::now();
  ok = run_batch(files, jobs) && ok;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_batch_run(benchmark::State& state) {
  const std::vector<std::string>& files = bench_files().ten_minute_casts;
  for (auto _ : state) {
    if (!run_batch(files, static_cast<int>(state.range(0)))) state.SkipWithError("a file failed");
  }
  state.counters["files"] = static_cast<double>(files.size());
}
BENCHMARK(BM_batch_run)
    ->ArgName("jobs")
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_parallel_speedup(benchmark::State& state) {
  const std::vector<std::string>& files = bench_files().ten_minute_casts;
  // The fastest of several runs of each, so that other load on the machine disturbs less.
  double sequential = 1e30;
  double parallel = 1e30;
  bool ok = true;
  for (auto _ : state) {
    sequential = std::min(sequential, seconds_for(files, 1, ok));
    parallel = std::min(parallel, seconds_for(files, 2, ok));
  }
  if (!ok) state.SkipWithError("a file failed");
  state.counters["seconds_1_job"] = sequential;
  state.counters["seconds_2_jobs"] = parallel;
  state.counters["speedup"] = sequential / parallel;
}
BENCHMARK(BM_parallel_speedup)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(5);

void BM_peak_memory_30min(benchmark::State& state) {
  const std::string cast = bench_files().thirty_minute_cast;
  double peak_bytes = 0.0;
  for (auto _ : state) {
    // A fresh process, so the peak belongs to this one cast alone.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(run_batch({cast}, 1) ? 0 : 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("the cast failed");
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    peak_bytes = static_cast<double>(usage.ru_maxrss) * 1024.0;
  }
  Topddata data;
  init_opddata(data);
  std::string msg;
  read_data_file(cast, data, msg);
  const double dataset_bytes = static_cast<double>(data.row_count) * data.col_count * 8.0;
  state.counters["dataset_MB"] = dataset_bytes / 1e6;
  state.counters["peak_MB"] = peak_bytes / 1e6;
  state.counters["peak_over_dataset"] = peak_bytes / dataset_bytes;
}
BENCHMARK(BM_peak_memory_30min)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace
