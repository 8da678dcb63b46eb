// Every profile of a yo-yo recording (setting profiles 1) against today's processing.
//
//   BM_profile_split   a 60-minute recording of 6 casts (synth --casts 6, seed 6), whole batch
//                      runs into TOB files, one job, median of the runs (alternating, so that
//                      the shared machine's drift hits every case alike):
//                        split       profiles 1: the recording read once, 6 profiles written
//                        first       profiles 0 on the same recording: today's result, its
//                                    first profile only (the whole recording is still read
//                                    and prepared)
//                        cast_k      profiles 0 on a recording holding only cycle k (the
//                                    recording cut after its k-th 10 minutes, written as MRD):
//                                    each cast processed alone, as a file of its own
//                      counters: split_over_first_cast = split / (6 x cast_1), the cost of a
//                      profile of the split against processing the first cast alone, goal
//                      <= 1.05; split_over_casts = split / (cast_1 + ... + cast_6), against
//                      processing every cast alone; split_over_today = split / first.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bench/robust_stats.h"
#include "app/batch_run.h"
#include "dataset/opd_data.h"
#include "files/file_io.h"
#include "synth/synthetic_mrd.h"

namespace {

namespace fs = std::filesystem;

constexpr int casts = 6;

struct Tyoyo_files {
  std::string dir;
  std::string recording;             // 60 minutes, 6 casts
  std::vector<std::string> singles;  // cycle k alone
  ~Tyoyo_files() {
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }
};

void fail(const std::string& msg) {
  std::fprintf(stderr, "bench: %s\n", msg.c_str());
  std::exit(1);
}

const Tyoyo_files& yoyo_files() {
  static const Tyoyo_files files = [] {
    Tyoyo_files f;
    std::string pattern = (fs::temp_directory_path() / "quenor-profiles-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::exit(1);
    f.dir = pattern;
    fs::create_directories(f.dir + "/out");
    Tsynthparams params;
    params.minutes = 60.0;
    params.casts = casts;
    params.seed = 6;
    Tsynthcast cast = make_synthetic_cast(params);
    std::string msg;
    f.recording = f.dir + "/yoyo.mrd";
    save_result_file(f.recording, synthetic_mrd_content(cast, params), msg);
    if (!msg.empty()) fail(msg);
    const int cycle_rows = cast.data.row_count / casts;
    for (int k = 0; k < casts; ++k) {
      Tsynthcast single;
      single.data = cast.data;
      keep_lines(single.data, k * cycle_rows, (k + 1) * cycle_rows - 1);
      Tsynthparams single_params = params;
      single_params.minutes = params.minutes / casts;
      single_params.casts = 1;
      const std::string name = f.dir + "/cast" + std::to_string(k + 1) + ".mrd";
      save_result_file(name, synthetic_mrd_content(single, single_params), msg);
      if (!msg.empty()) fail(msg);
      f.singles.push_back(name);
      free_opddata(single.data);
    }
    free_opddata(cast.data);
    return f;
  }();
  return files;
}

// Seconds of one batch run of `file` with the default settings (both probes) and `profiles`.
double seconds_for(const std::string& file, int profiles) {
  Tsettings settings;
  default_settings(settings);
  settings.sname_shear = "she1,she2";
  settings.shear_sensi = "0.003,0.003";
  settings.profiles = profiles;
  Tbatch_callbacks callbacks;
  const std::string out = yoyo_files().dir + "/out/";
  callbacks.choose_output_directory = [&](const Tsettings&, const std::string&,
                                          std::string& save_path) {
    save_path = out;
    return true;
  };
  callbacks.show_file_error = [&](const std::string& name, const std::string& message) {
    fail(name + ": " + message);
  };
  const auto start = std::chrono::steady_clock::now();
  processdata(settings, {file}, callbacks, 1);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_profile_split(benchmark::State& state) {
  const Tyoyo_files& files = yoyo_files();
  std::vector<double> split, first;
  std::vector<std::vector<double>> single(casts);
  // One warm-up run of each, then the timed rounds.
  seconds_for(files.recording, 1);
  seconds_for(files.recording, 0);
  for (const std::string& name : files.singles) seconds_for(name, 0);
  for (auto _ : state) {
    split.push_back(seconds_for(files.recording, 1));
    first.push_back(seconds_for(files.recording, 0));
    for (int k = 0; k < casts; ++k)
      single[static_cast<std::size_t>(k)].push_back(seconds_for(files.singles[static_cast<std::size_t>(k)], 0));
  }
  double all_casts = 0.0;
  for (int k = 0; k < casts; ++k) {
    const double t = median(single[static_cast<std::size_t>(k)]);
    state.counters["cast_" + std::to_string(k + 1)] = t;
    all_casts += t;
  }
  const double cast_1 = median(single[0]);
  state.counters["split"] = median(split);
  state.counters["first"] = median(first);
  state.counters["split_over_first_cast"] = median(split) / (casts * cast_1);
  state.counters["split_over_casts"] = median(split) / all_casts;
  state.counters["split_over_today"] = median(split) / median(first);
}
BENCHMARK(BM_profile_split)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(5);

}  // namespace
