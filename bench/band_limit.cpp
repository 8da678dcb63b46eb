// Accuracy of the corrected estimate on casts as a field instrument records them (the instrument
// not fully described to the processor), and where the observed spectrum set the band's end.
//
//   bench_band_limit [seeds]   (default 3 casts per row)
//
// Casts (tests/app/field_casts.h): an 8-pole anti-aliasing filter at 100 Hz, white noise of
// 0.01 1/s rms on the shear channels, probes at 45 and 56 cpm (the processor told 50), 10-m
// layers from 1e-10 to 3e-4 W/kg, at 0.6 and 0.9 m/s, processed with the product's defaults
// and eps_method 1, once told f_aa 100 and once not (f_aa 0). Prints
//  1. per speed and f_aa: the median log10(epsilon / truth) of the 1-dbar bins inside layers,
//     the worst layer from 1e-9 up, the bins without a combined rate and those more than 0.2
//     decades off (the combined rate takes only estimates with flag 0), the single probe
//     estimates more than 0.2 decades off with flag 0 (their own scatter included) and with a
//     flag, and the windows whose K_max the noise floor or the roll-off below the model decided
//     (from the processing information);
//  2. the median per layer.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/robust_stats.h"
#include "tests/app/field_casts.h"

namespace {

const std::vector<double> layer_values = {1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 3e-4};

// The window count after `marker` in the probes' band-limit lines, summed.
int decided(const std::vector<std::string>& log, const std::string& marker) {
  int sum = 0;
  for (const std::string& line : log) {
    const std::size_t at = line.find(marker);
    if (line.find("upper limit K_max") == std::string::npos || at == std::string::npos) continue;
    sum += std::atoi(line.c_str() + at + marker.size());
  }
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  const int seeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  struct Trow {
    Tfield_case c;
    Tfield_result r;
  };
  std::vector<Trow> rows;
  for (double speed : {0.6, 0.9}) {
    for (double f_aa : {100.0, 0.0}) {
      Trow row{{speed, f_aa, 1}, {}};
      for (int seed = 1; seed <= seeds; ++seed) {
        row.c.seed = seed;
        run_field_cast(row.c, layer_values, row.r);
        if (!row.r.error.empty()) {
          std::fprintf(stderr, "%s\n", row.r.error.c_str());
          return 1;
        }
      }
      rows.push_back(row);
    }
  }
  std::printf(
      "1. Field casts (8-pole filter at %.0f Hz, noise %.2f 1/s rms, probes at %.0f and %.0f "
      "cpm, told probe_k0 50; product defaults, eps_method 1; %d casts per row)\n\n",
      field_aa, field_noise, field_k0[0], field_k0[1], seeds);
  std::printf(
      "| speed m/s | f_aa told | median | worst layer >= 1e-9 | bins without epsilon | "
      "bins > 0.2 dec off | estimates > 0.2 dec off: flag 0 | flagged | K_max by noise | "
      "by roll-off |\n");
  std::printf(
      "|-----------|-----------|--------|---------------------|----------------------|"
      "--------------------|---------------------------------|---------|----------------|"
      "-------------|\n");
  for (const Trow& row : rows) {
    std::vector<double> all;
    double worst = 0.0;
    for (std::size_t l = 0; l < row.r.errors.size(); ++l) {
      all.insert(all.end(), row.r.errors[l].begin(), row.r.errors[l].end());
      const double m = median(row.r.errors[l]);
      if (layer_values[l] >= 1e-9 && std::fabs(m) > std::fabs(worst)) worst = m;
    }
    int noise = 0, roll_off = 0;
    noise = decided(row.r.log, "twice the noise in ");
    roll_off = decided(row.r.log, "universal spectrum in ");
    std::printf(
        "| %9.1f | %9s | %+6.3f | %+19.2f | %11d of %6d | %18d | %20d of %8d | %7d | %14d | "
        "%11d |\n",
        row.c.speed, row.c.f_aa > 0.0 ? "100 Hz" : "no", median(all), worst, row.r.missing,
        row.r.bins, row.r.off_bins, row.r.off_unflagged, row.r.estimates, row.r.off_flagged,
        noise, roll_off);
  }
  std::printf("\n2. Median log10(epsilon / truth) per layer\n\n| speed m/s | f_aa told |");
  for (double v : layer_values) std::printf(" %7.0e |", v);
  std::printf("\n|-----------|-----------|");
  for (std::size_t l = 0; l < layer_values.size(); ++l) std::printf("---------|");
  std::printf("\n");
  for (const Trow& row : rows) {
    std::printf("| %9.1f | %9s |", row.c.speed, row.c.f_aa > 0.0 ? "100 Hz" : "no");
    for (const std::vector<double>& e : row.r.errors) std::printf(" %+7.2f |", median(e));
    std::printf("\n");
  }
  return 0;
}
