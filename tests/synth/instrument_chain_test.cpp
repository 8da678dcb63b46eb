// A realistic synthetic cast through quenor-cli: written by `synth --probe-k0 50 --aa 98` (the
// probes' spatial response and an anti-aliasing filter), processed with the corrected estimate
// with the probe response divided out and without, read back.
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
  double error = 0.0;  // median log10(epsilon / truth) of the profile's bins inside the layer
  bool named = false;  // the processing information names the correction and the range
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
  std::vector<double> errors;
  for (int b = 0; b < t.row_count && press >= 0 && eps >= 0; ++b) {
    const double p = t.columns[press].values[b], e = t.columns[eps].values[b];
    if (p < 7.0 || p > 40.0 || e == missing_value) continue;
    errors.push_back(e - std::log10(truth));  // the profile holds log10 of the rates
  }
  EXPECT_GT(errors.size(), 25u);
  if (!errors.empty()) r.error = median(errors);
  const std::string line = "probe spatial response 1 / (1 + (k / k0)^2) with k0 = " + probe_k0;
  for (const std::string& info : t.info_lines) {
    r.named = r.named || (info.find(line) != std::string::npos &&
                          info.find("f_aa = 98 Hz") != std::string::npos);
  }
  free_opddata(t);
  return r;
}

// 1e-6 W/kg at 0.7 m/s: the spectrum reaches K_max near 100 cpm, where the probe keeps a fifth
// of the power. Divided out, the rate reads the truth; left in, it reads low.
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
}

}  // namespace
