// Accuracy and cost of the corrected estimate's vibration removal on synthetic casts.
//
//   bench_vibration_removal [seeds]      (default 3 casts per row)
//   bench_vibration_removal cost         (table 4 only)
//   bench_vibration_removal spikes [seeds]  (table 3 only)
//   bench_vibration_removal lengths [seeds] (table 5 only)
//
// Casts at 0.7 m/s, 2.5 minutes, through layers of 1e-9, 1e-8, 1e-7, 1e-6 and again 1e-9 W/kg
// (20 m each), taken through both stages with the default settings (two probes, acceleration
// column "acc"), eps_method 1 with the lengths of each row. Per layer, the median over the
// sections at least 3 m inside it of log10(estimate / truth) of the combined "epsilon" of the
// section table. Tables:
//  1. default vibration strong enough to lift the quiet layers: without and with the removal;
//  2. no vibration: what the removal changes;
//  3. spikes in the shear, with each way of despiking the probes: share of the probe estimates
//     whose window holds a spike that carry flag 1 or 2, how far the spikes moved those
//     estimates (against the same cast without spikes, whose turbulence is identical), and the
//     combined rate's error per layer;
//  4. the time of the dissipation stage and of both stages with and without the removal on a
//     30-minute cast;
//  5. lengths for cleaning: per fft_len/diss_len with the removal on (one acceleration column),
//     the window's height at 0.7 m/s against what the figure of merit can still see: the share
//     of the probe estimates that spikes moved by more than 0.1 decades (30 spikes a minute, left
//     in by the block spike check) that get flag 1, the share of the other estimates with flag 1,
//     the robust spread of the combined rate and the median expected spread "eps_sd<p>".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "bench/robust_stats.h"
#include "app/checkparameter.h"
#include "app/stage_params.h"
#include "numerics/shear_dissipation.h"
#include "synth/synthetic_cast.h"

namespace {

const std::vector<double> layer_values = {1e-9, 1e-8, 1e-7, 1e-6, 1e-9};
constexpr double layer_thickness = 20.0;
constexpr double margin = 3.0;

struct Tlengths {
  int fft_len, diss_len;
};
const Tlengths lengths[] = {{1024, 2048}, {1024, 4096}, {512, 4096}};

const std::vector<double>& column(const Topddata& d, const std::string& name) {
  static const std::vector<double> none;
  const int c = find_column(d, name);
  return c >= 0 ? d.columns[c].values : none;
}

Tsynthparams cast_params(int seed, double vibration, double spikes, double minutes = 2.5) {
  Tsynthparams p;
  p.minutes = minutes;
  p.seed = static_cast<std::uint64_t>(seed);
  for (std::size_t l = 0; l < layer_values.size(); ++l)
    p.layers.push_back({static_cast<double>(l) * layer_thickness, layer_values[l]});
  p.vibration = vibration;
  p.spikes_per_minute = spikes;
  return p;
}

// Layer holding pressure p at least `margin` inside, else -1.
int layer_of(double p) {
  const int l = static_cast<int>(std::floor(p / layer_thickness));
  if (l < 0 || l >= static_cast<int>(layer_values.size())) return -1;
  const double inside = std::min(p - l * layer_thickness, (l + 1) * layer_thickness - p);
  return inside >= margin || l == static_cast<int>(layer_values.size()) - 1 ? l : -1;
}

// The settings of a batch run with the corrected estimate, two probes and the given lengths,
// with the removal on (goodman 1: acceleration as recorded) or off, and the shear probes'
// despike method.
Tsettings batch_settings(const Tlengths& len, int goodman, int despike = 1) {
  Tsettings s;
  default_settings(s);
  s.sname_shear = "she1,she2";
  s.shear_sensi = "0.003,0.003";
  s.eps_method = static_cast<int>(Teps_method::corrected);
  s.fft_len = len.fft_len;
  s.diss_len = len.diss_len;
  s.goodman = goodman;
  s.shear_despike = despike;
  std::string msg;
  if (!checkparameter(s, msg)) {
    std::fprintf(stderr, "settings: %s\n", msg.c_str());
    std::exit(1);
  }
  return s;
}

// The shear stage's output of a cast as the batch run makes it (the lengths do not matter there).
Topddata shear_output(const Tsynthcast& cast, int goodman, int despike = 1) {
  Topddata data = cast.data;
  std::string msg;
  std::vector<std::string> log;
  process_shear(data, shear_params(batch_settings(lengths[0], goodman, despike)), log, msg);
  if (!msg.empty()) {
    std::fprintf(stderr, "shear stage: %s\n", msg.c_str());
    std::exit(1);
  }
  return data;
}

Topddata section_table(Topddata data, const Tlengths& len, int goodman, int despike = 1) {
  Teps_sections sections;
  std::vector<std::string> log;
  std::string msg;
  process_eps(
      data, eps_params(batch_settings(len, goodman, despike), Tshear_names{"Shear1,Shear2", "vel"}),
      log, msg, &sections);
  if (!msg.empty()) {
    std::fprintf(stderr, "dissipation stage: %s\n", msg.c_str());
    std::exit(1);
  }
  return sections.table;
}

// Per layer: log10(epsilon / truth) of the sections inside it.
std::vector<std::vector<double>> layer_errors(const Topddata& t, const Tsynthcast& cast) {
  std::vector<std::vector<double>> e(layer_values.size());
  const std::vector<double>& press = column(t, "press");
  const std::vector<double>& eps = column(t, "epsilon");
  for (int s = 0; s < t.row_count; ++s) {
    const int l = layer_of(press[s]);
    if (l < 0 || eps[s] == missing_value || !(eps[s] > 0.0)) continue;
    e[l].push_back(std::log10(eps[s] / true_epsilon(cast, press[s])));
  }
  return e;
}

void append(std::vector<std::vector<double>>& to, const std::vector<std::vector<double>>& from) {
  for (std::size_t l = 0; l < to.size(); ++l)
    to[l].insert(to[l].end(), from[l].begin(), from[l].end());
}

void print_header(const char* first) {
  std::printf("| %-28s |", first);
  for (std::size_t l = 0; l < layer_values.size(); ++l) std::printf(" %7.0e |", layer_values[l]);
  std::printf("\n|------------------------------|");
  for (std::size_t l = 0; l < layer_values.size(); ++l) std::printf("---------|");
  std::printf("\n");
}

void print_row(const std::string& what, const std::vector<std::vector<double>>& e) {
  std::printf("| %-28s |", what.c_str());
  // "none": no section of the layer has a combined rate (every probe flagged).
  for (const auto& layer : e)
    layer.empty() ? std::printf("    none |") : std::printf(" %+7.2f |", median(layer));
  std::printf("\n");
}

std::string lengths_text(const Tlengths& len) {
  return std::to_string(len.fft_len) + "/" + std::to_string(len.diss_len) + " (N_f " +
         std::to_string(2 * len.diss_len / len.fft_len - 1) + ")";
}

void vibration_tables(int seeds, double amplitude) {
  std::printf(
      "1. Default vibration of %g m/s^2 (lines 24, 47.5, 79, 113 Hz and broadband "
      "20-120 Hz): median log10(epsilon / truth) per layer, %d casts\n\n",
      amplitude, seeds);
  print_header("fft_len/diss_len, removal");
  for (const Tlengths& len : lengths) {
    std::vector<std::vector<double>> off(layer_values.size()), on(layer_values.size());
    for (int seed = 1; seed <= seeds; ++seed) {
      const Tsynthcast cast = make_synthetic_cast(cast_params(seed, amplitude, 0.0));
      append(off, layer_errors(section_table(shear_output(cast, 0), len, 0), cast));
      append(on, layer_errors(section_table(shear_output(cast, 1), len, 1), cast));
    }
    print_row(lengths_text(len) + ", off", off);
    print_row(lengths_text(len) + ", on", on);
  }

  std::printf(
      "\n2. No vibration: median log10(epsilon / truth) per layer and the removal's "
      "change of it, %d casts\n\n",
      seeds);
  print_header("fft_len/diss_len");
  for (const Tlengths& len : lengths) {
    std::vector<std::vector<double>> off(layer_values.size()), on(layer_values.size());
    for (int seed = 1; seed <= seeds; ++seed) {
      const Tsynthcast cast = make_synthetic_cast(cast_params(seed, 0.0, 0.0));
      append(off, layer_errors(section_table(shear_output(cast, 0), len, 0), cast));
      append(on, layer_errors(section_table(shear_output(cast, 1), len, 1), cast));
    }
    print_row(lengths_text(len) + ", off", off);
    std::printf("| %-28s |", (lengths_text(len) + ", change").c_str());
    for (std::size_t l = 0; l < layer_values.size(); ++l)
      std::printf(" %+7.3f |", median(on[l]) - median(off[l]));
    std::printf("\n");
  }
}

// Probe estimates of casts with spikes against the same casts without, for one row of table 3
// or 5.
struct Tspike_run {
  int affected = 0, flagged = 0, others = 0, others_flagged = 0;
  int moved_far = 0, moved_far_fm = 0, others_fm = 0;
  std::vector<double> moved, combined, ln_sd;
  std::vector<std::vector<double>> layers = std::vector<std::vector<double>>(layer_values.size());
};

Tspike_run spike_run(int seeds, double rate, const Tlengths& len, int despike) {
  Tspike_run r;
  for (int seed = 1; seed <= seeds; ++seed) {
    const Tsynthcast cast = make_synthetic_cast(cast_params(seed, 0.0, rate));
    const Topddata t = section_table(shear_output(cast, 1, despike), len, 1, despike);
    const Topddata clean = section_table(
        shear_output(make_synthetic_cast(cast_params(seed, 0.0, 0.0)), 1, despike), len, 1,
        despike);
    const std::vector<std::vector<double>> e = layer_errors(t, cast);
    append(r.layers, e);
    for (const auto& layer : e) {
      // Deviations from the layer's median: the spread of the combined rate.
      const double m = median(layer);
      for (double x : layer) r.combined.push_back(x - m);
    }
    const std::vector<double>& time = column(t, "Time");
    const double half = len.diss_len / 2.0 / 1024.0;
    for (int probe = 1; probe <= 2; ++probe) {
      const std::string p_text = std::to_string(probe);
      const std::vector<double>& flags = column(t, "flags" + p_text);
      const std::vector<double>& eps = column(t, "eps" + p_text);
      const std::vector<double>& eps_clean = column(clean, "eps" + p_text);
      const std::vector<double>& sd = column(t, "eps_sd" + p_text);
      for (int s = 0; s < t.row_count; ++s) {
        if (flags[s] == flag_no_estimate || time[s] == missing_value) continue;
        if (sd[s] != missing_value) r.ln_sd.push_back(sd[s]);
        bool hit = false;
        for (const Tsynthspike& spike : cast.spikes)
          hit = hit || (spike.probe == probe && std::fabs(spike.time - time[s]) < half);
        const int f = static_cast<int>(flags[s]);
        const bool flag = (f & (flag_high_fm | flag_spikes)) != 0;
        (hit ? r.affected : r.others) += 1;
        (hit ? r.flagged : r.others_flagged) += flag ? 1 : 0;
        if (!hit) r.others_fm += (f & flag_high_fm) != 0;
        if (hit && eps[s] > 0.0 && eps_clean[s] > 0.0) {
          const double moved = std::fabs(std::log10(eps[s] / eps_clean[s]));
          r.moved.push_back(moved);
          if (moved > 0.1) {
            ++r.moved_far;
            r.moved_far_fm += (f & flag_high_fm) != 0;
          }
        }
      }
    }
  }
  return r;
}

void spike_table(int seeds) {
  std::printf(
      "\n3. Spikes in the shear (20 x the local rms, 2.5 ms), despiked by the block spike check "
      "(shear_despike 0) or the collision despike (1): probe estimates whose window holds a "
      "spike, share with flag 1 or 2, median and share > 0.1 of |log10(estimate / estimate "
      "without spikes)|; combined epsilon per layer, %d casts\n\n",
      seeds);
  std::printf(
      "| spikes/min | lengths | despike | affected | flag 1 or 2 | moved, median | moved > 0.1 | "
      "flag 1 or 2 elsewhere |");
  for (double v : layer_values) std::printf(" %7.0e |", v);
  std::printf(
      "\n|------------|---------|---------|----------|-------------|---------------|-------------"
      "|-----------------------|");
  for (std::size_t l = 0; l < layer_values.size(); ++l) std::printf("---------|");
  std::printf("\n");
  for (double rate : {6.0, 30.0}) {
    for (const Tlengths& len : {lengths[0], lengths[1]}) {
      for (int despike : {0, 1}) {
        const Tspike_run r = spike_run(seeds, rate, len, despike);
        std::printf("| %10.0f | %7s | %7d | %8d | %9.0f %% | %13.2f | %9.0f %% | %19.0f %% |", rate,
                    (std::to_string(len.fft_len) + "/" + std::to_string(len.diss_len)).c_str(),
                    despike, r.affected, 100.0 * r.flagged / std::max(r.affected, 1),
                    median(r.moved),
                    100.0 * r.moved_far / std::max<double>(r.moved.size(), 1.0),
                    100.0 * r.others_flagged / std::max(r.others, 1));
        for (const auto& layer : r.layers) std::printf(" %+7.2f |", median(layer));
        std::printf("\n");
      }
    }
  }
}

void lengths_table(int seeds) {
  std::printf(
      "\n5. Lengths for cleaning (removal on, one acceleration column, 0.7 m/s): window height, "
      "segments left to the figure of merit, flag 1 on estimates that spikes moved by more than "
      "0.1 decades (30 spikes/min, block spike check) and on the others, robust spread of "
      "log10 epsilon within a layer, median eps_sd<p>; %d casts\n\n",
      seeds);
  std::printf(
      "| fft_len/diss_len | window m | N_f - m | moved > 0.1 with flag 1 | flag 1 elsewhere | "
      "spread of epsilon | eps_sd |\n");
  std::printf(
      "|------------------|----------|---------|-------------------------|------------------|"
      "-------------------|--------|\n");
  const Tlengths rows[] = {{1024, 2048}, {1024, 3072}, {1024, 4096}, {1024, 6144},
                           {512, 2048},  {512, 3072},  {512, 4096}};
  for (const Tlengths& len : rows) {
    const Tspike_run r = spike_run(seeds, 30.0, len, 0);
    std::printf("| %16s | %8.1f | %7d | %13.0f %% of %4d | %14.0f %% | %17.3f | %6.3f |\n",
                (std::to_string(len.fft_len) + "/" + std::to_string(len.diss_len)).c_str(),
                len.diss_len / 1024.0 * 0.7, 2 * len.diss_len / len.fft_len - 1 - 1,
                100.0 * r.moved_far_fm / std::max(r.moved_far, 1), r.moved_far,
                100.0 * r.others_fm / std::max(r.others, 1), robust_spread(r.combined),
                median(r.ln_sd));
  }
}

// Processor time of this thread: other work on a shared machine hardly moves it.
double thread_seconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Best of 5 of the processor time a run of `work` takes.
template <class Twork>
double best_seconds(Twork work) {
  double best = 1e30;
  for (int repeat = 0; repeat < 5; ++repeat) {
    const double start = thread_seconds();
    work();
    best = std::min(best, thread_seconds() - start);
  }
  return best;
}

void cost_table() {
  const Tsynthcast cast = make_synthetic_cast(cast_params(1, 0.3, 0.0, 30.0));
  const Topddata data = shear_output(cast, 1);
  std::printf(
      "\n4. Cost on a 30-minute cast (%d rows, two probes, one acceleration column), eps_method 1: "
      "the dissipation stage alone and both stages (from the recorded cast; reading and "
      "writing files not counted), processor time, best of 5\n\n",
      cast.data.row_count);
  std::printf(
      "| fft_len/diss_len | stage, goodman 0 | goodman 1 | added | both stages, goodman 0 | "
      "goodman 1 | added |\n");
  std::printf(
      "|------------------|------------------|-----------|-------|------------------------|"
      "-----------|-------|\n");
  for (const Tlengths& len : lengths) {
    double stage[2], both[2];
    for (int goodman : {0, 1}) {
      stage[goodman] = best_seconds([&] { section_table(data, len, goodman); });
      both[goodman] =
          best_seconds([&] { section_table(shear_output(cast, goodman), len, goodman); });
    }
    std::printf("| %16s | %14.3f s | %7.3f s | %4.0f %% | %20.3f s | %7.3f s | %4.0f %% |\n",
                (std::to_string(len.fft_len) + "/" + std::to_string(len.diss_len)).c_str(),
                stage[0], stage[1], 100.0 * (stage[1] / stage[0] - 1.0), both[0], both[1],
                100.0 * (both[1] / both[0] - 1.0));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "cost") {
    cost_table();
    return 0;
  }
  if (argc > 1 && std::string(argv[1]) == "lengths") {
    lengths_table(argc > 2 ? std::max(1, std::atoi(argv[2])) : 3);
    return 0;
  }
  if (argc > 1 && std::string(argv[1]) == "spikes") {
    spike_table(argc > 2 ? std::max(1, std::atoi(argv[2])) : 3);
    return 0;
  }
  const int seeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const double amplitude = argc > 2 ? std::atof(argv[2]) : 0.3;
  vibration_tables(seeds, amplitude);
  spike_table(seeds);
  cost_table();
  lengths_table(seeds);
  return 0;
}
