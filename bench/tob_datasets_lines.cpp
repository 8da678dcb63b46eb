// Reading a hostile TOB file whose many Datasets lines each insert columns ahead of thousands
// of others (a fuzzer's find, kept in the TOB fuzzer's corpus), with 0, 1 and 3 copies of its
// body appended: 1x, 2x and 4x the body. Goal: the reading time per megabyte stays flat.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "dataset/opd_data.h"
#include "files/tob_reader.h"

namespace {

std::string read_whole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The file with `copies` copies of its body (everything after its seven header lines).
std::string hostile_input(int copies) {
  const std::string original =
      read_whole(std::string(QUENOR_FUZZ_CORPUS) + "/read_tob/many-datasets-lines.tob");
  std::size_t body = 0;
  for (int line = 0; line < 7; ++line) body = original.find('\n', body) + 1;
  std::string content = original;
  for (int i = 0; i < copies; ++i) content.append(original, body);
  return content;
}

void read_many_datasets_lines(benchmark::State& state) {
  const int copies = static_cast<int>(state.range(0));
  const std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("quenor-bench-datasets-" + std::to_string(copies) + ".tob");
  const std::string content = hostile_input(copies);
  std::ofstream(path, std::ios::binary) << content;
  for (auto _ : state) {
    Topddata data;
    init_opddata(data);
    std::string msg;
    read_tob(path.string(), data, msg);
    if (msg.find("too large") == std::string::npos) {
      state.SkipWithError("the file was not refused as too large");
      break;
    }
  }
  std::filesystem::remove(path);
  const double megabytes = static_cast<double>(content.size()) / 1e6;
  state.counters["MB"] = megabytes;
  state.counters["s/MB"] = benchmark::Counter(
      megabytes, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

BENCHMARK(read_many_datasets_lines)
    ->Arg(0)
    ->Arg(1)
    ->Arg(3)
    ->ArgName("copies")
    ->Unit(benchmark::kMillisecond);
