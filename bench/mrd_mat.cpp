// Reading a 30-minute version-4 MRD cast (1024 Hz, eight sensors on probe 1) and writing the
// same data as a MAT-file, in MB/s of file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dataset/opd_data.h"
#include "files/mat_writer.h"
#include "files/mrd_reader.h"
#include "tests/files/mrd_fixture.h"

namespace {

constexpr int cast_samples = 30 * 60 * 1024;  // 1,843,200

// The cast and the MAT-file written from it, removed at exit.
struct Tcast {
  std::string base = (std::filesystem::temp_directory_path() /
                      ("quenor-bench-" + std::to_string(::getpid()))).string();
  std::string mrd_path = base + ".mrd";
  std::string mat_path = base + ".mat";
  std::int64_t mrd_bytes = 0;
  ~Tcast() {
    std::remove(mrd_path.c_str());
    std::remove(mat_path.c_str());
  }
};

// Eight sensors of several calibration types; the words follow slow and fast oscillations.
const Tcast& cast() {
  static Tcast c;
  if (c.mrd_bytes == 0) {
    const std::vector<std::string> lines = {
        "MRD4 benchmark cast",  "m,starttime,46000.25", "m,probe1,MSS", "m,samplingrate1,1024",
        "s,1,press,dbar,p,-5,0.002",       "s,1,temp,degC,shh,1.129148e-3,2.34125e-4,0,8.76741e-8",
        "s,1,cond,mS/cm,nfc,0,0.001,0,0,0.5,1", "s,1,shear1,V,nlm,-2.5,7.6e-5",
        "s,1,shear2,V,nlm,-2.5,7.6e-5",    "s,1,acc,g,p,0,1e-4",
        "s,1,ntc,degC,poly,1,1e-3,1e-8,1e-12", "s,1,light,raw,p,0,1"};
    std::string data;
    data.reserve(static_cast<std::size_t>(cast_samples) * 19);
    for (int i = 0; i < cast_samples; ++i) {
      data.push_back('\x01');
      const double t = i / 1024.0;
      for (int k = 0; k < 8; ++k) {
        const double wave = std::sin(t * (0.01 + k) + k) * 12000.0 + std::sin(t * 37.0 * (k + 1)) * 800.0;
        mrd_fixture::append_word(data, static_cast<std::uint16_t>(32768 + wave));
      }
      data += "\xEE\xEE";
    }
    const std::string file = mrd_fixture::mrd4_file(lines, data);
    std::ofstream(c.mrd_path, std::ios::binary).write(file.data(), static_cast<std::streamsize>(file.size()));
    c.mrd_bytes = static_cast<std::int64_t>(file.size());
  }
  return c;
}

void read_cast(Topddata& data, benchmark::State& state) {
  std::string msg;
  init_opddata(data);
  read_mrd(cast().mrd_path, data, msg);
  if (!msg.empty() || data.row_count != cast_samples) state.SkipWithError("the cast did not read back");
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
