// The figure's data from each kind of file: an input processed in memory and the results the
// batch run writes of it (TOB, ASCII and MAT, the last read back through libmatio) give the same
// panels.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "app/batch_run.h"
#include "app/plot/profile_source.h"
#include "synth/synthetic_mrd.h"

namespace {

namespace fs = std::filesystem;

void expect_same_panels(const Tprofile& a, const Tprofile& b, const std::string& what) {
  ASSERT_EQ(a.coord.size(), b.coord.size()) << what;
  ASSERT_EQ(a.panels.size(), b.panels.size()) << what;
  for (std::size_t p = 0; p < a.panels.size(); ++p) {
    ASSERT_EQ(a.panels[p].curves.size(), b.panels[p].curves.size()) << what << " panel " << p;
    EXPECT_EQ(a.panels[p].note, b.panels[p].note) << what;
    for (std::size_t k = 0; k < a.panels[p].curves.size(); ++k) {
      const std::vector<double>& x = a.panels[p].curves[k].values;
      const std::vector<double>& y = b.panels[p].curves[k].values;
      ASSERT_EQ(x.size(), y.size());
      for (std::size_t i = 0; i < x.size(); ++i) {
        if (std::isnan(x[i])) {
          EXPECT_TRUE(std::isnan(y[i])) << what << " panel " << p << " row " << i;
        } else {
          EXPECT_NEAR(x[i], y[i], 1e-9 * std::max(1.0, std::abs(x[i])))
              << what << " panel " << p << " row " << i;
        }
      }
    }
  }
}

TEST(ProfileSource, InputInMemoryMatchesTheWrittenResults) {
  std::string pattern = (fs::temp_directory_path() / "quenor-source-XXXXXX").string();
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  const std::string dir = pattern + "/";
  Tsynthparams params;
  params.minutes = 0.5;
  std::string msg;
  write_synthetic_cast(params, dir + "cast.mrd", msg);
  ASSERT_EQ(msg, "");

  Tsettings settings;
  default_settings(settings);
  settings.sname_shear = "she1,she2";
  settings.shear_sensi = "0.003,0.003";
  Tprofile in_memory;
  ASSERT_TRUE(load_profile(dir + "cast.mrd", settings, in_memory, msg)) << msg;
  EXPECT_GT(in_memory.coord.size(), 10u);
  EXPECT_EQ(in_memory.panels.front().curves.size(), 3u);  // epsilon1, epsilon2, epsilon
  for (const Tprofile_panel& panel : in_memory.panels) EXPECT_EQ(panel.note, "") << panel.title;

  for (int out_type : {1, 2, 3}) {
    Tsettings run = settings;
    run.out_type = out_type;
    Tbatch_callbacks callbacks;
    callbacks.choose_output_directory = [&](const Tsettings&, const std::string&,
                                            std::string& save) {
      save = dir;
      return true;
    };
    ASSERT_EQ(processdata(run, {dir + "cast.mrd"}, callbacks).failed_files, 0);
    const char* names[] = {"cast_eps.tob", "cast_eps.dat", "cast_eps.mat"};
    const std::string result = dir + names[out_type - 1];
    Tprofile from_file;
    ASSERT_TRUE(load_profile(result, settings, from_file, msg)) << msg;
    expect_same_panels(in_memory, from_file, result);
  }

  // A MAT-file header over bytes of no variable is refused with a message.
  {
    std::ofstream junk(dir + "junk.mat", std::ios::binary);
    std::string header = "MATLAB 5.0 MAT-file";
    header.resize(116, ' ');
    header += std::string(8, '\0') + std::string("\x00\x01IM", 4) + std::string(64, '\x7f');
    junk << header;
  }
  Tprofile refused;
  EXPECT_FALSE(load_profile(dir + "junk.mat", settings, refused, msg));
  EXPECT_NE(msg, "");
  EXPECT_TRUE(refused.coord.empty());
  fs::remove_all(dir);
}

}  // namespace
