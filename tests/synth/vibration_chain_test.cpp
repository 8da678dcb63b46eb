// A vibrating synthetic cast through quenor-cli: written by `synth --vibration`, processed with
// the corrected estimate with and without the vibration removal, read back.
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

struct Tlayer_result {
  double error = 0.0;    // median log10(eps1 / 1e-9) over the quiet layer's sections
  double removed = 0.0;  // median coh1 there
  bool named = false;    // a processing line names the acceleration column
};

Tlayer_result process(const Tsynth_dir& dir, int goodman) {
  const std::string out = "out" + std::to_string(goodman);
  std::filesystem::create_directories(dir.file(out));
  std::ofstream(dir.file("defaults.reg"), std::ios::binary) << "REGEDIT4\r\n";
  const Tcli_run run = run_cli(
      "process --store defaults.reg --set sname_shear=she1,she2 --set shear_sensi=0.003,0.003 "
      "--set eps_method=1 --set f_aa=512 --set diss_len=2048 --set goodman=" +
          std::to_string(goodman) + " -j 1 -o " + out + " cast.mrd",
      dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  Topddata t;
  init_opddata(t);
  std::string msg;
  read_data_file(dir.file(out + "/cast_sections.tob"), t, msg);
  EXPECT_EQ(msg, "");
  Tlayer_result r;
  const int press = find_column(t, "press"), eps = find_column(t, "eps1"),
            coh = find_column(t, "coh1");
  EXPECT_EQ(coh >= 0, goodman == 1);
  std::vector<double> errors, removed;
  for (int s = 0; s < t.row_count && press >= 0 && eps >= 0; ++s) {
    const double p = t.columns[press].values[s], e = t.columns[eps].values[s];
    if (p < 8.0 || p > 22.0 || e == missing_value) continue;
    errors.push_back(std::log10(e / 1e-9));
    if (coh >= 0) removed.push_back(t.columns[coh].values[s]);
  }
  EXPECT_GT(errors.size(), 20u);
  if (!errors.empty()) r.error = median(errors);
  if (!removed.empty()) r.removed = median(removed);
  for (const std::string& line : t.info_lines)
    r.named = r.named || line.find("the part coherent with \"acc\"") != std::string::npos;
  return r;
}

// 1e-9 W/kg above 25 dbar and 1e-7 below, vibration of 0.3 m/s^2: uncleaned the quiet layer
// reads far too high, cleaned it reads the truth. The cast has no anti-aliasing filter, and saying
// so (f_aa at half the sampling rate) keeps the band where it is instead of ending it where the
// vibration flattens the spectrum, so the test sees the vibration itself, on the three-segment
// windows it was written for.
TEST(VibrationChain, CleanedCastReadsTheQuietLayer) {
  Tsynth_dir dir;
  const Tcli_run synth = run_cli(
      "synth --minutes 1.2 --seed 4 --profile 0:1e-9,25:1e-7 --vibration 0.3 cast.mrd", dir.path());
  ASSERT_EQ(synth.status, 0) << synth.err;
  const Tlayer_result off = process(dir, 0);
  const Tlayer_result on = process(dir, 1);
  EXPECT_GT(off.error, 0.5);
  EXPECT_NEAR(on.error, 0.0, 0.1);
  EXPECT_GT(on.removed, 0.5);
  EXPECT_FALSE(off.named);
  EXPECT_TRUE(on.named);
}

}  // namespace
