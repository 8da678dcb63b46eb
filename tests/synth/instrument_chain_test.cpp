// A realistic synthetic cast through quenor-cli: written by `synth --probe-k0 50 --aa 98` (the
// probes' spatial response and an anti-aliasing filter), processed with the corrected estimate
// with the probe response divided out and without, read back. The cast's turbulence holds the
// nominal rate as 7.5 nu <shear^2> with the sea-water viscosity the estimate uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/data_file.h"
#include "tests/synth/synth_fixture.h"

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

struct Tchain_result {
  double error = 0.0;     // median log10(epsilon / truth) of the profile's bins inside the layer
  double coverage = 0.0;  // share of those bins whose "epsilon_lo" .. "epsilon_hi" hold the truth
  bool named = false;     // the processing information names the correction and the range
};

Tchain_result process(const Tsynth_dir& dir, const std::string& probe_k0, double truth) {
  const std::string out = "out" + probe_k0;
  std::filesystem::create_directories(dir.file(out));
  std::ofstream(dir.file("none.reg"), std::ios::binary) << "REGEDIT4\r\n";
  const Tcli_run run = run_cli(
      "process --store none.reg --set sname_shear=she1,she2 --set shear_sensi=0.003,0.003 "
      "--set eps_method=1 --set goodman=0 --set press_step=1 --set f_aa=98 --set probe_k0=" +
          probe_k0 + " -j 1 -o " + out + " cast.mrd",
      dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  Topddata t;
  init_opddata(t);
  std::string msg;
  read_data_file(dir.file(out + "/cast_eps.tob"), t, msg);
  EXPECT_EQ(msg, "");
  Tchain_result r;
  const int press = find_column(t, "press"), eps = find_column(t, "epsilon");
  const int lo = find_column(t, "epsilon_lo"), hi = find_column(t, "epsilon_hi");
  const bool columns = press >= 0 && eps >= 0 && lo >= 0 && hi >= 0;
  EXPECT_TRUE(columns);
  std::vector<double> errors;
  int covered = 0;
  // The profile holds log10 of the rates.
  const double log_truth = std::log10(truth);
  for (int b = 0; b < t.row_count && columns; ++b) {
    const double p = t.columns[press].values[b], e = t.columns[eps].values[b];
    if (p < 7.0 || p > 40.0 || e == missing_value) continue;
    errors.push_back(e - log_truth);
    covered += t.columns[lo].values[b] <= log_truth && log_truth <= t.columns[hi].values[b];
  }
  EXPECT_GT(errors.size(), 25u);
  if (!errors.empty()) {
    r.error = median(errors);
    r.coverage = static_cast<double>(covered) / static_cast<double>(errors.size());
  }
  const std::string line = "probe spatial response 1 / (1 + (k / k0)^2) with k0 = " + probe_k0;
  for (const std::string& info : t.info_lines) {
    r.named = r.named || (info.find(line) != std::string::npos &&
                          info.find("f_aa = 98 Hz") != std::string::npos);
  }
  free_opddata(t);
  return r;
}

// 1e-6 W/kg at 0.7 m/s: the spectrum reaches K_max near 100 cpm, where the probe keeps a fifth
// of the power. Divided out, the rate reads the truth and its 95 % limits hold it; left in, it
// reads low.
TEST(InstrumentChain, ProbeResponseDividedOutReadsTheTruth) {
  Tsynth_dir dir;
  const Tcli_run synth = run_cli(
      "synth --minutes 1.1 --seed 5 --profile 0:1e-6 --probe-k0 50 --aa 98 cast.mrd", dir.path());
  ASSERT_EQ(synth.status, 0) << synth.err;
  const Tchain_result with = process(dir, "50", 1e-6);
  const Tchain_result without = process(dir, "0", 1e-6);
  EXPECT_NEAR(with.error, 0.0, 0.05);
  EXPECT_LT(without.error, -0.08);
  EXPECT_TRUE(with.named);
  EXPECT_FALSE(without.named);
  // The 95 % limits hold the truth in nearly every bin (one cast's 30-odd neighbouring bins are
  // far from independent, so the bound is loose); the uncorrected rate's limits leave it out.
  EXPECT_GE(with.coverage, 0.85);
  EXPECT_LT(without.coverage, 0.5);
}

}  // namespace
