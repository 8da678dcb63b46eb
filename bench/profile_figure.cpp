// The figures of a 30-minute cast (goal: the Profile page, and the spectra of one section,
// each appear within 1 second).
//
//   BM_profile_page_result    reading the cast's TOB result, building the panels and drawing
//                             the figure at 1600x1000 (what opening the page costs)
//   BM_profile_page_mat       the same from the MAT result
//   BM_profile_draw           drawing alone, from panels built once
//   BM_profile_page_input     the MRD input processed in memory, then panels and drawing
//   BM_spectra_quick          the spectra of the section nearest the cast's middle from the
//                             MRD input (read, shear stage, one section's quick estimate) and
//                             drawn at 1600x1000: what a click in the dissipation panel costs
//   BM_spectra_corrected      the same with the corrected estimate removing the vibration
//                             coherent with "acc"
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "app/batch_run.h"
#include "app/plot/offscreen_gui.h"
#include "app/plot/profile_figure.h"
#include "app/plot/profile_source.h"
#include "app/plot/spectra_figure.h"
#include "synth/synthetic_mrd.h"

namespace {

namespace fs = std::filesystem;

const QSize figure_size(1600, 1000);

struct Tbench_cast {
  std::string dir;
  std::string input;
  std::string result;
  std::string mat_result;
  Tsettings settings;
  ~Tbench_cast() {
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }
};

void fail(const std::string& msg) {
  std::fprintf(stderr, "bench: %s\n", msg.c_str());
  std::exit(1);
}

// One 30-minute cast and its TOB result, made once per program run.
const Tbench_cast& bench_cast() {
  static const Toffscreen_gui gui;
  static const Tbench_cast cast = [] {
    Tbench_cast c;
    std::string pattern = (fs::temp_directory_path() / "quenor-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) fail("no temporary directory");
    c.dir = pattern + "/";
    c.input = c.dir + "cast30.mrd";
    c.result = c.dir + "cast30_eps.tob";
    c.mat_result = c.dir + "mat/cast30_eps.mat";
    Tsynthparams params;
    params.minutes = 30;
    std::string msg;
    write_synthetic_cast(params, c.input, msg);
    if (!msg.empty()) fail(msg);
    default_settings(c.settings);
    c.settings.sname_shear = "she1,she2";
    c.settings.shear_sensi = "0.003,0.003";
    // The whole cast (about 1260 dbar at 0.7 m/s), not only the default range's top 300 dbar.
    c.settings.press_max = 2000.0;
    c.settings.out_type = 1;
    Tsettings run = c.settings;
    Tbatch_callbacks callbacks;
    callbacks.choose_output_directory = [&c](const Tsettings&, const std::string&,
                                             std::string& save) {
      save = c.dir;
      return true;
    };
    if (processdata(run, {c.input}, callbacks).failed_files != 0) fail("the 30-minute cast failed");
    fs::create_directory(c.dir + "mat");
    run = c.settings;
    run.out_type = 3;
    callbacks.choose_output_directory = [&c](const Tsettings&, const std::string&,
                                             std::string& save) {
      save = c.dir + "mat/";
      return true;
    };
    if (processdata(run, {c.input}, callbacks).failed_files != 0) fail("the MAT result failed");
    return c;
  }();
  return cast;
}

void open_page(benchmark::State& state, const std::string& path) {
  const Tbench_cast& cast = bench_cast();
  for (auto _ : state) {
    Tprofile profile;
    std::string msg;
    if (!load_profile(path, cast.settings, profile, msg)) fail(msg);
    const QImage image = render_profile(profile, figure_size, QStringLiteral("cast30"));
    benchmark::DoNotOptimize(image.constBits());
    state.counters["rows"] = static_cast<double>(profile.coord.size());
  }
}

void BM_profile_page_result(benchmark::State& state) { open_page(state, bench_cast().result); }
void BM_profile_page_mat(benchmark::State& state) { open_page(state, bench_cast().mat_result); }

void spectra_of_one_section(benchmark::State& state, const Tsettings& settings) {
  const Tbench_cast& cast = bench_cast();
  for (auto _ : state) {
    Tspectra_request request;
    request.at = {600.0};  // dbar, in the middle of the cast
    std::string msg;
    if (!load_section_spectra(cast.input, settings, request, msg)) fail(msg);
    const QImage image = render_spectra(request.spectra.front(), figure_size, QStringLiteral("bench.mrd"));
    benchmark::DoNotOptimize(image.constBits());
    state.counters["section"] = request.spectra.front().section;
  }
}

void BM_spectra_quick(benchmark::State& state) {
  spectra_of_one_section(state, bench_cast().settings);
}

void BM_spectra_corrected(benchmark::State& state) {
  Tsettings settings = bench_cast().settings;
  settings.eps_method = 1;
  settings.goodman = 1;
  settings.sname_acc = "acc";
  spectra_of_one_section(state, settings);
}
void BM_profile_page_input(benchmark::State& state) { open_page(state, bench_cast().input); }

void BM_profile_draw(benchmark::State& state) {
  const Tbench_cast& cast = bench_cast();
  Tprofile profile;
  std::string msg;
  if (!load_profile(cast.result, cast.settings, profile, msg)) fail(msg);
  for (auto _ : state) {
    const QImage image = render_profile(profile, figure_size, QStringLiteral("cast30"));
    benchmark::DoNotOptimize(image.constBits());
  }
}

BENCHMARK(BM_profile_page_result)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_profile_page_mat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_profile_draw)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_profile_page_input)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_spectra_quick)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_spectra_corrected)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
