// A synthetic cast with plankton hits through quenor-cli: written by `synth --spikes` and,
// with the same seed, without them (the turbulence is the same), processed with the corrected
// estimate and each despike method, read back and compared section by section.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/data_file.h"
#include "tests/synth/synth_fixture.h"

namespace {

struct Tsections {
  std::vector<double> eps;  // eps1 and eps2 of every section, one after the other
  bool logged = false;      // a processing line reports the collision despike of she1
};

Tsections process(const Tsynth_dir& dir, const std::string& cast, int despike) {
  const std::string out = cast + std::to_string(despike);
  std::filesystem::create_directories(dir.file(out));
  std::ofstream(dir.file("defaults.reg"), std::ios::binary) << "REGEDIT4\r\n";
  const Tcli_run run = run_cli(
      "process --store defaults.reg --set sname_shear=she1,she2 --set shear_sensi=0.003,0.003 "
      "--set eps_method=1 --set shear_despike=" +
          std::to_string(despike) + " -j 1 -o " + out + " " + cast + ".mrd",
      dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  Topddata t;
  init_opddata(t);
  std::string msg;
  read_data_file(dir.file(out + "/" + cast + "_sections.tob"), t, msg);
  EXPECT_EQ(msg, "");
  Tsections r;
  for (const char* name : {"eps1", "eps2"}) {
    const int c = find_column(t, name);
    EXPECT_GE(c, 0) << name;
    if (c >= 0) r.eps.insert(r.eps.end(), t.columns[c].values.begin(), t.columns[c].values.end());
  }
  for (const std::string& line : t.info_lines)
    r.logged = r.logged || line.find("despike she1, replaced values = ") != std::string::npos;
  return r;
}

// Share of the probe estimates the hits moved by more than 0.1 decades.
double share_moved(const Tsections& hit, const Tsections& clean) {
  EXPECT_EQ(hit.eps.size(), clean.eps.size());
  int moved = 0, compared = 0;
  for (std::size_t s = 0; s < hit.eps.size() && s < clean.eps.size(); ++s) {
    if (!(hit.eps[s] > 0.0 && clean.eps[s] > 0.0) || hit.eps[s] == missing_value) continue;
    ++compared;
    moved += std::fabs(std::log10(hit.eps[s] / clean.eps[s])) > 0.1 ? 1 : 0;
  }
  EXPECT_GT(compared, 50);
  return compared > 0 ? static_cast<double>(moved) / compared : 1.0;
}

// 30 hits per minute put one into about four windows in ten of each probe. The block spike
// check of the raw signal leaves enough of them to move many estimates; the collision despike
// of the shear leaves the estimates as they are without hits.
TEST(SpikeChain, CollisionDespikeKeepsTheEstimatesOfTheCastWithoutHits) {
  Tsynth_dir dir;
  for (const char* cast : {"hit", "clean"}) {
    const Tcli_run synth =
        run_cli(std::string("synth --minutes 1.5 --seed 6 --profile 0:1e-8,20:1e-7") +
                    (cast == std::string("hit") ? " --spikes 30 " : " ") + cast + ".mrd",
                dir.path());
    ASSERT_EQ(synth.status, 0) << synth.err;
  }
  const Tsections block_hit = process(dir, "hit", 0), block_clean = process(dir, "clean", 0);
  const Tsections despiked_hit = process(dir, "hit", 1), despiked_clean = process(dir, "clean", 1);
  EXPECT_GT(share_moved(block_hit, block_clean), 0.1);
  EXPECT_LT(share_moved(despiked_hit, despiked_clean), 0.03);
  EXPECT_FALSE(block_hit.logged);
  EXPECT_TRUE(despiked_hit.logged);
}

}  // namespace
