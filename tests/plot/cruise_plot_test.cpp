// A cruise file written by the cruise writer and drawn: its section holds every profile's cells
// as the file has them, and quenor-cli plot writes the section (by time or profile number), a
// profile's figure from the file's columns, and refuses what it cannot draw.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/plot/cruise_section.h"
#include "files/cruise_file.h"
#include "tests/plot/plot_fixture.h"

namespace {

namespace fs = std::filesystem;

// The fixture holds 4 profiles of 15 bins. Cells are stored profile by profile, at index k * bins
// + b.
constexpr std::size_t profiles = 4;
constexpr std::size_t bins = 15;
constexpr double start = 1.7e9;  // seconds since 1970: 2023-11-14T22:13:20

// Cell values of the fixture's columns, profile k and bin b.
double rate(std::size_t k, std::size_t b) { return 1e-9 * std::pow(10.0, 0.1 * b + 0.2 * k); }
// For example, k = 1 and b = 2 give 12 - 0.6 + 0.1 = 11.5.
double temperature(std::size_t k, std::size_t b) { return 12 - 0.3 * b + 0.1 * k; }
double sigma(std::size_t k, std::size_t b) { return 25 + 0.1 * b + 0.05 * k; }
// The cells flagged are (1, 3) and bins 10 to 14 of profile 3, six in all.
bool flagged(std::size_t k, std::size_t b) { return (k == 1 && b == 3) || (k == 3 && b >= 10); }

// The bins are at 2, 4, ..., 30 with a step of 2. Profile k is named cast{k+1}, with file
// cast{k+1}_eps.nc, and the profiles start an hour apart.
Tcruise fixture_cruise() {
  Tcruise cruise;
  for (std::size_t b = 0; b < bins; ++b) cruise.bins.push_back(2.0 + 2.0 * b);
  cruise.bin_step = 2;
  for (std::size_t k = 0; k < profiles; ++k) {
    Tcruise_profile p;
    p.id = "cast" + std::to_string(k + 1);
    p.file_name = p.id + "_eps.nc";
    p.time = start + 3600.0 * k;
    cruise.profiles.push_back(p);
  }
  // value is a generic callable, so plain functions and lambdas both fit. Each column is filled in
  // the same profile-major order as the section's cells.
  auto column = [&](const char* name, const char* unit, auto value) {
    Tcruise_column c{name, unit, std::vector<double>(profiles * bins)};
    for (std::size_t k = 0; k < profiles; ++k)
      for (std::size_t b = 0; b < bins; ++b) c.values[k * bins + b] = value(k, b);
    cruise.columns.push_back(c);
  };
  // epsilon1 is 1.1 times the rate, so its curve can be told apart from the combined epsilon.
  column("epsilon1", "W kg-1", [](std::size_t k, std::size_t b) { return rate(k, b) * 1.1; });
  // Flagged cells hold 2 and all others 0.
  column("flags1", "1", [](std::size_t k, std::size_t b) { return flagged(k, b) ? 2.0 : 0.0; });
  column("epsilon", "W kg-1", rate);
  column("temp", "degC", temperature);
  column("Sal", "1", [](std::size_t, std::size_t b) { return 34 + 0.01 * b; });
  column("sig_t", "kg m-3", sigma);
  column("BVF", "s-2", [](std::size_t, std::size_t) { return 1e-5; });
  return cruise;
}

std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CruisePlot : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "quenor-cruise-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    fs::create_directories(dir + "/out");
    std::ofstream(dir + "/user.reg", std::ios::binary) << "REGEDIT4\r\n";
    std::string msg;
    ASSERT_TRUE(write_cruise_file(dir + "/cruise.nc", fixture_cruise(), msg)) << msg;
  }
  void TearDown() override { fs::remove_all(dir); }

  // This is the same shell run as in the CLI test: it returns the exit status, or -1, together
  // with the stderr text.
  std::pair<int, std::string> plot(const std::string& args) const {
    const std::string command = std::string(QUENOR_CLI) + " plot --store " + dir + "/user.reg " +
                                args + " 2>" + dir + "/stderr </dev/null >/dev/null";
    const int raw = std::system(command.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(dir + "/stderr")};
  }

  std::string dir;
};

TEST_F(CruisePlot, SectionHoldsTheFilesCells) {
  ASSERT_TRUE(is_cruise_file(dir + "/cruise.nc"));
  Tsettings settings;
  default_settings(settings);
  Tsection section;
  std::vector<Tsection_profile> loaded;
  std::string msg;
  // loaded receives each profile as built, which the end of this test checks for the per-profile
  // figure.
  ASSERT_TRUE(load_cruise_section(dir + "/cruise.nc", settings, Tsection_axis::time, section, msg, &loaded))
      << msg;
  ASSERT_EQ(section.profiles(), profiles);
  ASSERT_EQ(section.bins(), bins);
  EXPECT_EQ(section.coord_name, "press");
  // The third profile starts after midnight, so the title spans two dates.
  EXPECT_EQ(section.position_title, "Time [UTC], 2023-11-14 to 2023-11-15");
  for (std::size_t k = 0; k < profiles; ++k) {
    // Positions are hours of the first day: 22 + 13/60 + 20/3600 ≈ 22.222, plus one hour per
    // profile, so later profiles exceed 24 instead of wrapping.
    EXPECT_NEAR(section.position[k], 22 + 13 / 60.0 + 20 / 3600.0 + k, 1e-6);
    EXPECT_EQ(section.names[k], "cast" + std::to_string(k + 1) + "_eps.nc");
    for (std::size_t b = 0; b < bins; ++b) {
      const std::size_t cell = k * bins + b;
      // Panel 0 holds log10 of the combined rate; for k = 0 and b = 0 that is log10(1e-9) = -9.
      EXPECT_NEAR(section.panels[0].values[cell], std::log10(rate(k, b)), 1e-9) << k << " " << b;
      EXPECT_NEAR(section.panels[1].values[cell], temperature(k, b), 1e-9);
      EXPECT_NEAR(section.sigma_t[cell], sigma(k, b), 1e-9);
      EXPECT_EQ(section.flagged[cell] != 0, flagged(k, b)) << k << " " << b;
    }
  }
  // Bin 4 lies at 2 + 2 * 4 = 10.
  EXPECT_NEAR(section.coord[4], 10, 1e-12);
  // The figure marks every flagged cell with a rate: 1 + 5.
  use_offscreen_gui();
  // use_offscreen_gui is called before layout_section, which the test then asks to count the
  // flagged cells it marks.
  const Tsection_layout layout = layout_section(section, QSizeF(1200, 900), full_section_range(section));
  EXPECT_EQ(layout.panels[0].flagged_marked, 6);
  // A profile's own figure from the file's columns: both probes' rates and the flags.
  ASSERT_EQ(loaded.size(), profiles);
  const Tprofile_panel& rates = loaded[3].profile.panels[0];
  ASSERT_EQ(rates.curves.size(), 2u);
  // Curve 0 carries epsilon1, so its value is log10 of 1.1 times the rate; bin 12 of profile 3 is
  // flagged because b >= 10.
  EXPECT_NEAR(rates.curves[0].values[2], std::log10(rate(3, 2) * 1.1), 1e-9);
  EXPECT_EQ(rates.curves[0].flagged[12], 1);
}

TEST_F(CruisePlot, CommandLineDrawsSectionsAndProfiles) {
  struct Tcase {
    std::string args;
    std::string picture;
  };
  const std::vector<Tcase> cases = {
      {"", "cruise_section.png"},
      {"--by profile --size 900x700", "cruise_section.png"},
      {"--profile 3", "cruise_p03_profile.png"},
  };
  for (const Tcase& c : cases) {
    // out is cleared for each case, so the directory count below sees only this run's picture.
    fs::remove_all(dir + "/out");
    const auto [status, err] = plot(c.args + " -o " + dir + "/out " + dir + "/cruise.nc");
    EXPECT_EQ(status, 0) << c.args << ": " << err;
    EXPECT_EQ(err, "");
    const QImage image(QString::fromStdString(dir + "/out/" + c.picture));
    EXPECT_FALSE(image.isNull()) << c.args;
    // Counting the directory's entries checks that exactly one picture was written.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir + "/out"), fs::directory_iterator()), 1) << c.args;
  }
  // Only the last case's picture is left in out; drawn without --size, it is 1600x1000.
  const QImage small(QString::fromStdString(dir + "/out/cruise_p03_profile.png"));
  EXPECT_EQ(small.size(), QSize(1600, 1000));

  // out stays removed for the refused runs, so the final check proves neither of them wrote a
  // section.
  fs::remove_all(dir + "/out");
  const auto [status, err] = plot("--profile 5 -o " + dir + "/out " + dir + "/cruise.nc");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err, dir + "/cruise.nc: profile 5 was asked for; the cruise holds 4\n");
  const auto [spectra_status, spectra_err] = plot("--at 10 -o " + dir + "/out " + dir + "/cruise.nc");
  EXPECT_EQ(spectra_status, 1);
  EXPECT_EQ(spectra_err, dir + "/cruise.nc: a cruise file holds no spectra; draw them from the input "
                               "files of its profiles\n");
  EXPECT_FALSE(fs::exists(dir + "/out/cruise_section.png"));
}

// Another input named as a cruise's picture would be: the picture never replaces it, and the
// other input is still drawn.
TEST_F(CruisePlot, PictureNeverReplacesAnInput) {
  // The copy is a cruise file named as the first input's section picture would be with -o dir.
  fs::copy_file(dir + "/cruise.nc", dir + "/cruise_section.png");
  const std::string before = read_text(dir + "/cruise_section.png");
  const auto [status, err] =
      plot("-o " + dir + " " + dir + "/cruise.nc " + dir + "/cruise_section.png");
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err.rfind(dir + "/cruise.nc: ", 0), 0u) << err;
  EXPECT_NE(err.find("cruise_section.png"), std::string::npos) << err;
  // The copy's bytes are unchanged, so the first input's picture did not replace it.
  EXPECT_EQ(read_text(dir + "/cruise_section.png"), before);
  // The copy, drawn as a cruise of its own, writes cruise_section_section.png.
  EXPECT_FALSE(QImage(QString::fromStdString(dir + "/cruise_section_section.png")).isNull());
}

}  // namespace
