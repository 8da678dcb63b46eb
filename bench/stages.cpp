// The shear stage and the dissipation stage on one cast held in memory.
//
//   BM_stages/minutes:M      a cast of M minutes at 1024 Hz through both stages on one core;
//                            counter "rows_per_s" (CPU time), goal >= 1.5e6 at any length
//   BM_stages_memory/minutes:30
//                            the same 30-minute cast in a child process; counters
//                            "heap_peak_over_dataset" = the largest heap in use while the
//                            stages run over the input dataset's size (rows x columns x 8 bytes),
//                            and "rss_peak_over_dataset" = the child's peak resident size over
//                            the stages (reset once the dataset is built) over the same size;
//                            goal <= 2
//
// The cast: pressure falling at about 0.7 m/s from 1 dbar, two raw shear probes whose shear has
// the model spectrum of a rate that changes with depth, temperature, conductivity,
// acceleration and two channels that are only passed through: 8 columns.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "dataset/opd_data.h"
#include "pipeline/eps_stage.h"
#include "pipeline/shear_stage.h"
#include "synth/shear_series.h"

// Heap accounting: every allocation through operator new is counted with its usable size.
namespace {
std::atomic<std::size_t> heap_in_use{0};
std::atomic<std::size_t> heap_peak{0};

void count_allocation(void* p) {
  const std::size_t now = heap_in_use += malloc_usable_size(p);
  std::size_t peak = heap_peak.load();
  while (now > peak && !heap_peak.compare_exchange_weak(peak, now)) {
  }
}
}  // namespace

// operator new takes its memory from malloc, so operator delete gives it back with free.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  void* p = std::malloc(size ? size : 1);
  if (p == nullptr) throw std::bad_alloc();
  count_allocation(p);
  return p;
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  heap_in_use -= malloc_usable_size(p);
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }

namespace {

constexpr double fs = 1024.0;
constexpr double speed = 0.7;
constexpr double density = 1024.0;
constexpr double sensitivity = 0.003;
constexpr int shear_block = 1 << 16;

// Raw probe signal whose converted time derivative has the model spectrum of a rate between
// 1e-9 and 1e-6 W/kg that changes with depth (one rate per block of 64 s).
std::vector<double> raw_shear(int n, std::uint64_t seed) {
  std::vector<double> raw(static_cast<std::size_t>(n));
  std::vector<double> shear(shear_block);
  const double gain = density * sensitivity * speed * speed / 2.9426644e-6 / fs;
  double r = 0.0;
  for (int start = 0; start < n; start += shear_block) {
    const double depth = speed * start / fs;
    const double eps = std::pow(10.0, -7.5 + 1.5 * std::sin(depth / 20.0));
    synth_shear_series(shear.data(), shear_block, fs, speed, eps, 10.0, seed + start);
    for (int i = start; i < std::min(n, start + shear_block); ++i) {
      r = 0.9999 * r + shear[i - start] * gain;
      raw[i] = r;
    }
  }
  return raw;
}

Topddata bench_cast(double minutes) {
  const int n = static_cast<int>(minutes * 60.0 * fs);
  std::mt19937_64 engine(7);
  std::normal_distribution<double> normal(0.0, 1.0);
  Topddata data;
  init_opddata(data);
  data.row_count = n;
  auto add = [&](const char* name, const char* unit, auto value) {
    insert_column(data, data.col_count, name, column_numeric, unit);
    std::vector<double>& v = data.columns.back().values;
    for (int i = 0; i < n; ++i) v[i] = value(i);
  };
  add("press", "dbar", [&](int i) {
    const double t = i / fs;
    return 1.0 + speed * t + 0.05 * std::sin(0.3 * t) + 0.002 * normal(engine);
  });
  std::vector<double> she1 = raw_shear(n, 100);
  std::vector<double> she2 = raw_shear(n, 200);
  add("she1", "V", [&](int i) { return she1[i]; });
  she1 = {};
  add("she2", "V", [&](int i) { return she2[i]; });
  she2 = {};
  add("temp", "degC", [&](int i) { return 8.0 - 5.0 * std::tanh((speed * i / fs - 35.0) / 5.0); });
  add("cond", "mS/cm", [&](int i) { return 38.0 + 0.001 * normal(engine) - 1.0e-6 * i; });
  add("acc", "m/s2", [&](int) { return 0.01 * normal(engine); });
  add("fluo", "ug/l", [&](int i) { return 0.5 + 0.2 * std::sin(i / 20000.0); });
  add("bat", "V", [&](int i) { return 12.0 - 1.0e-7 * i; });
  return data;
}

// Both stages with the default settings; false when a stage failed.
bool run_stages(Topddata& data) {
  Tshear_params shear;
  shear.press_name = "press";
  shear.shear_names = "she1,she2";
  shear.temp_name = "temp";
  shear.acc_name = "acc";
  shear.keep_names = "fluo,bat,cond";
  shear.density = density;
  shear.fs = fs;
  shear.min_speed = 0.3;
  shear.range_min = 1.0;
  shear.range_max = 2000.0;
  shear.shear_sens = {sensitivity, sensitivity};
  shear.n_shear = 2;
  std::vector<std::string> log;
  std::string msg;
  const Tshear_names names = process_shear(data, shear, log, msg);
  if (!msg.empty()) return false;
  Teps_params eps;
  eps.press_name = "press";
  eps.shear_names = names.shear_names;
  eps.temp_name = "temp";
  eps.cond_name = "cond";
  eps.vel_name = names.vel_name;
  eps.wave_min = 2.0;
  eps.wave_max = 30.0;
  eps.fs = fs;
  eps.interval = 0.5;
  process_eps(data, eps, log, msg);
  return msg.empty();
}

const Topddata& cast_of(int minutes) {
  static const Topddata ten = bench_cast(10.0);
  static const Topddata thirty = bench_cast(30.0);
  return minutes == 10 ? ten : thirty;
}

void BM_stages(benchmark::State& state) {
  const Topddata& cast = cast_of(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    Topddata data = cast;
    state.ResumeTiming();
    if (!run_stages(data)) state.SkipWithError("a stage failed");
    benchmark::DoNotOptimize(data.row_count);
  }
  state.counters["rows"] = cast.row_count;
  state.counters["rows_per_s"] = benchmark::Counter(static_cast<double>(cast.row_count),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}

// Peak resident size [bytes] since the last reset.
double rss_peak_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) * 1024.0;
  }
  return 0.0;
}

void BM_stages_memory(benchmark::State& state) {
  const double minutes = static_cast<double>(state.range(0));
  double results[2] = {0.0, 0.0};
  for (auto _ : state) {
    int pipe_fd[2];
    if (::pipe(pipe_fd) != 0) state.SkipWithError("no pipe");
    const pid_t child = ::fork();
    if (child == 0) {
      // A fresh process: only this cast and the stages count.
      Topddata data = bench_cast(minutes);
      const double dataset_bytes = static_cast<double>(data.row_count) * data.col_count * 8.0;
      ::malloc_trim(0);
      std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak resident size
      heap_peak = heap_in_use.load();
      const bool ok = run_stages(data);
      const double ratios[2] = {static_cast<double>(heap_peak.load()) / dataset_bytes,
                                rss_peak_bytes() / dataset_bytes};
      if (::write(pipe_fd[1], ratios, sizeof ratios) != sizeof ratios) ::_exit(2);
      ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (::read(pipe_fd[0], results, sizeof results) != sizeof results || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      state.SkipWithError("the stages failed");
    }
    ::close(pipe_fd[0]);
    ::close(pipe_fd[1]);
  }
  state.counters["heap_peak_over_dataset"] = results[0];
  state.counters["rss_peak_over_dataset"] = results[1];
}

}  // namespace

BENCHMARK(BM_stages_memory)->ArgName("minutes")->Arg(30)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_stages)->ArgName("minutes")->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);
