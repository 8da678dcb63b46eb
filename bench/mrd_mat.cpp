// Reading a 30-minute version-4 MRD cast (1024 Hz) and writing the same data as a MAT-file,
// in MB/s of file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "dataset/opd_data.h"
#include "files/mat_writer.h"
#include "files/mrd_reader.h"
#include "synth/synthetic_cast.h"
#include "synth/synthetic_mrd.h"

namespace {

constexpr int cast_samples = 30 * 60 * 1024;  // 1,843,200

// The cast and the MAT-file written from it, removed at exit.
struct Tcast {
  std::string base =
      (std::filesystem::temp_directory_path() / ("quenor-bench-" + std::to_string(::getpid())))
          .string();
  std::string mrd_path = base + ".mrd";
  std::string mat_path = base + ".mat";
  std::int64_t mrd_bytes = 0;
  ~Tcast() {
    std::remove(mrd_path.c_str());
    std::remove(mat_path.c_str());
  }
};

// A synthetic 30-minute cast at 1024 Hz written as a version-4 file (ten sensors on probe 1,
// each with a calibration of its own kind).
const Tcast& cast() {
  static Tcast c;
  if (c.mrd_bytes == 0) {
    Tsynthparams params;
    params.version = 4;
    params.minutes = 30.0;
    params.fs = 1024.0;
    const std::string file = synthetic_mrd_content(make_synthetic_cast(params), params);
    std::ofstream(c.mrd_path, std::ios::binary)
        .write(file.data(), static_cast<std::streamsize>(file.size()));
    c.mrd_bytes = static_cast<std::int64_t>(file.size());
  }
  return c;
}

void read_cast(Topddata& data, benchmark::State& state) {
  std::string msg;
  init_opddata(data);
  read_mrd(cast().mrd_path, data, msg);
  if (!msg.empty() || data.row_count != cast_samples)
    state.SkipWithError("the cast did not read back");
}

void BM_read_mrd4_cast(benchmark::State& state) {
  cast();
  for (auto _ : state) {
    Topddata data;
    read_cast(data, state);
    benchmark::DoNotOptimize(data.columns.data());
  }
  state.SetBytesProcessed(state.iterations() * cast().mrd_bytes);
}
BENCHMARK(BM_read_mrd4_cast)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_write_mat_cast(benchmark::State& state) {
  Topddata data;
  read_cast(data, state);
  const std::string& path = cast().mat_path;
  for (auto _ : state) {
    std::string msg;
    write_mat(path, data, msg);
    if (!msg.empty()) state.SkipWithError(msg.c_str());
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_write_mat_cast)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
