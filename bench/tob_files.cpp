// Reading and writing a large numeric TOB file: 1,000,000 rows x 10 columns.
// Goals on one core: read >= 10 million cells/s, write >= 5 million cells/s.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "dataset/opd_data.h"
#include "files/tob_reader.h"
#include "files/tob_writer.h"

namespace {

constexpr int bench_rows = 1000000;
constexpr int bench_columns = 10;

// Sensor-like values with full 12-digit mantissas, signs and a range of magnitudes.
const Topddata& bench_dataset() {
  // The dataset is built once, on first call, by a function-local static, so both benchmarks share
  // it and its generation is never timed inside their loops.
  static const Topddata data = [] {
    Topddata d;
    init_opddata(d);
    d.info_lines = {"benchmark cast", "generated", "12.05.2003 14:33:12"};
    // The loop below writes `values[i]` for every i below bench_rows directly, so each inserted
    // column must already hold bench_rows entries.
    append_lines(d, bench_rows);
    for (int k = 0; k < bench_columns; ++k) {
      insert_column(d, k, "col" + std::to_string(k), column_numeric, "unit");
      std::vector<double>& values = d.columns[k].values;
      // The scale runs from 1e-4 for k = 0 to 1e5 for k = 9, so the ten columns span nine decades.
      const double scale = std::pow(10.0, k - 4);
      for (int i = 0; i < bench_rows; ++i)
        values[i] = scale * std::sin(0.001 * i + k) * (1.0 + 1e-7 * i);
    }
    return d;
  }();
  return data;
}

std::string bench_dir() {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quenor-bench-tob";
  std::filesystem::create_directories(dir);
  return dir.string();
}

// The input file (about 220 MB), written once per process and removed at its end.
struct Tbench_file {
  std::string path;
  // The destructor of the static in bench_input runs at process exit; the error_code overload
  // keeps a failed removal from throwing there.
  ~Tbench_file() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

std::string write_bench_input() {
  const std::string path = bench_dir() + "/cells.tob";
  std::string msg;
  write_tob(path, bench_dataset(), msg);
  // Any non-empty message counts as failure and throws out of the first bench_input call.
  if (!msg.empty()) throw std::runtime_error(msg);
  return path;
}

const std::string& bench_input() {
  // The file is written only when a benchmark first asks for it, and removed when this static is
  // destroyed.
  static const Tbench_file file{write_bench_input()};
  return file.path;
}

void set_cell_rate(benchmark::State& state) {
  // kIsIterationInvariantRate multiplies the 10,000,000 cells of one pass by the iteration count
  // and divides by the elapsed time.
  state.counters["cells/s"] = benchmark::Counter(static_cast<double>(bench_rows) * bench_columns,
                                                 benchmark::Counter::kIsIterationInvariantRate);
}

void read_tob_cells(benchmark::State& state) {
  const std::string& path = bench_input();
  for (auto _ : state) {
    Topddata data;
    init_opddata(data);
    std::string msg;
    read_tob(path, data, msg);
    // A read that stops early would otherwise report a rate for less work than counted.
    if (!msg.empty() || data.row_count != bench_rows || data.col_count != bench_columns) {
      state.SkipWithError("the benchmark file did not read back whole");
      break;
    }
    benchmark::DoNotOptimize(data.columns.data());
  }
  set_cell_rate(state);
}

void write_tob_cells(benchmark::State& state) {
  const Topddata& data = bench_dataset();
  // Each iteration overwrites the same file; it is removed once after the loop.
  const std::string path = bench_dir() + "/written.tob";
  for (auto _ : state) {
    std::string msg;
    write_tob(path, data, msg);
    if (!msg.empty()) {
      state.SkipWithError(msg.c_str());
      break;
    }
  }
  set_cell_rate(state);
  std::filesystem::remove(path);
}

}  // namespace

// MinTime of 3 s asks for at least three seconds of passes over the large file.
BENCHMARK(read_tob_cells)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(write_tob_cells)->Unit(benchmark::kMillisecond)->MinTime(3.0);
