// The spectra of one section, estimated alone, against the full dissipation stage.
#include "pipeline/section_spectra.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "pipeline/eps_steps.h"
#include "stage_fixtures.h"
#include "synth/layered_shear.h"

namespace {

// Layers of 1e-8 and 1e-6 W/kg, 12 m each from 5 dbar, with the marks of despiked samples of
// probe 1 in the first layer; with `vibrating` an acceleration column "ax" (white, 0.2 m/s^2
// rms) leaks into both probes.
Tlayered_cast cast_with(bool vibrating) {
  Tlayered_params lp;
  lp.layer_eps = {1e-8, 1e-6};
  lp.layer_thickness = 12.0;
  lp.seed = 7;
  Tlayered_cast cast = make_layered_shear_cast(lp);
  Topddata& d = cast.data;
  std::mt19937_64 engine(3);
  std::normal_distribution<double> normal(0.0, 0.2);
  std::vector<double> ax(static_cast<std::size_t>(d.row_count));
  for (double& a : ax) a = normal(engine);
  if (vibrating) {
    for (const char* name : {"Shear1", "Shear2"}) {
      std::vector<double>& shear = d.columns[find_column(d, name)].values;
      for (std::size_t i = 0; i < ax.size(); ++i) shear[i] += 0.5 * ax[i];
    }
  }
  insert_column(d, d.col_count, "ax", column_numeric, "m/s\xB2");
  d.columns[d.col_count - 1].values = ax;
  // The shear stage's marks: a fifth of probe 1's samples above 17 dbar despiked (flag 2).
  insert_column(d, d.col_count, "despiked1", column_numeric, "");
  const std::vector<double>& press = d.columns[find_column(d, "press")].values;
  for (std::size_t i = 0; i < press.size(); ++i)
    d.columns[d.col_count - 1].values[i] = press[i] < 17.0 && i % 5 == 0 ? 1.0 : 0.0;
  return cast;
}

Teps_args corrected_args(const std::string& acc_names, Tdeployment_mode mode) {
  Teps_args a;
  a.interval = 1.0;
  a.mode = mode;
  a.estimate.method = Teps_method::corrected;
  a.estimate.fft_len = 512;
  a.estimate.diss_len = 2048;
  a.estimate.acc_names = acc_names;
  return a;
}

// One code path: every number of the picture is the full run's number for that section.
TEST(SectionSpectra, CorrectedEstimateIsTheFullRunsSection) {
  struct Tcase {
    const char* what;
    bool vibrating;
    const char* acc_names;
    Tdeployment_mode mode;
  };
  for (const Tcase& c : {Tcase{"no removal", false, "", Tdeployment_mode::sinking},
                         Tcase{"vibration removed", true, "ax", Tdeployment_mode::sinking},
                         Tcase{"towed", false, "", Tdeployment_mode::towed}}) {
    SCOPED_TRACE(c.what);
    const bool towed = c.mode == Tdeployment_mode::towed;
    Tlayered_cast cast = cast_with(c.vibrating);
    Topddata full = cast.data;
    Teps_sections sections;
    Teps_args a = corrected_args(c.acc_names, c.mode);
    a.sections = &sections;
    run_eps(full, a);
    ASSERT_EQ(a.msg, "");
    const Topddata& t = sections.table;

    // Middles of the two layers (pressure, or metres along the track from the first row).
    const std::vector<double> at =
        towed ? std::vector<double>{6.0, 18.0} : std::vector<double>{11.0, 23.0};
    const std::vector<double> layer_eps = {1e-8, 1e-6};
    const int columns = cast.data.col_count;
    std::vector<Tsection_spectra> out;
    std::string msg;
    section_spectra(cast.data, corrected_args(c.acc_names, c.mode), at, out, msg);
    ASSERT_EQ(msg, "");
    EXPECT_EQ(cast.data.col_count, columns);  // the dataset is left as it came
    ASSERT_EQ(out.size(), 2u);
    for (std::size_t i = 0; i < out.size(); ++i) {
      const Tsection_spectra& x = out[i];
      const int s = x.section;
      ASSERT_GE(s, 0);
      ASSERT_LT(s, t.row_count);
      if (!towed) {
        EXPECT_NEAR(x.coord, column(t, "press")[s], 1e-9);
      }
      EXPECT_NEAR(x.coord, at[i], 0.4);
      EXPECT_EQ(x.nu, column(t, "nu")[s]);
      EXPECT_EQ(x.speed, column(t, "vel")[s]);
      ASSERT_EQ(x.probes.size(), 2u);
      for (int e = 0; e < 2; ++e) {
        const Tprobe_spectrum& p = x.probes[e];
        const std::string n = std::to_string(e + 1);
        EXPECT_EQ(p.name, "Shear" + n);
        EXPECT_EQ(p.epsilon, column(t, "eps" + n)[s]);
        EXPECT_EQ(p.k_max, column(t, "kmax" + n)[s]);
        EXPECT_EQ(p.fm, column(t, "fm" + n)[s]);
        EXPECT_EQ(p.flags, column(t, "flags" + n)[s]);
        EXPECT_EQ((p.flags & flag_spikes) != 0, e == 0 && i == 0);
        EXPECT_LT(std::fabs(std::log10(p.epsilon / layer_eps[i])), 0.3);
        // The band and K_max lie inside the spectrum's wavenumbers.
        ASSERT_EQ(p.wavenumber.size(), 257u);
        ASSERT_EQ(p.spectrum.size(), 257u);
        ASSERT_EQ(p.model.size(), 257u);
        EXPECT_GT(p.band_low, 0.0);
        EXPECT_LT(p.band_low, p.band_high);
        EXPECT_EQ(p.band_high, p.k_max);
        EXPECT_LE(p.k_max, p.wavenumber.back());
        // The model is the universal spectrum at the estimate.
        EXPECT_DOUBLE_EQ(p.model[10], universal_shear(p.wavenumber[10], p.epsilon, x.nu));
        const bool removed = c.acc_names[0] != '\0';
        EXPECT_EQ(p.uncleaned.size(), removed ? 257u : 0u);
        EXPECT_EQ(p.acceleration.size(), removed ? 257u : 0u);
        if (removed) {
          // White acceleration of 0.04 (m/s^2)^2 over fs / 2 = 512 Hz, per cpm at the speed.
          const double expected = 0.04 / 512.0 * x.speed;
          EXPECT_NEAR(std::log10(p.acceleration[100]), std::log10(expected), 0.5);
          // The leak dominates the quiet layer's high wavenumbers before cleaning only.
          if (i == 0) {
            EXPECT_GT(p.uncleaned[200], 10.0 * p.spectrum[200]);
          }
        }
      }
    }
  }
}

// The quick estimate: the rate is the section table's rate of step 7 run over every section.
TEST(SectionSpectra, QuickEstimateIsTheFullStepsSection) {
  Tlayered_cast cast = cast_with(false);
  Teps_args a;
  a.interval = 1.0;
  Topddata full = cast.data;
  Teps_work w;
  std::vector<std::string> log;
  build_sensor_list(full, a, w);
  find_velocity(full, a, w);
  build_section_table(full, w);
  find_temperature(full, a, w);
  quick_eps(full, a, w, log);
  ASSERT_EQ(w.error, "");

  std::vector<Tsection_spectra> out;
  std::string msg;
  section_spectra(cast.data, a, {11.0, 23.0}, out, msg);
  ASSERT_EQ(msg, "");
  ASSERT_EQ(out.size(), 2u);
  for (const Tsection_spectra& x : out) {
    ASSERT_EQ(x.probes.size(), w.sensors.size());  // Shear1, Shear2, pshear
    EXPECT_EQ(x.probes.back().name, "pshear");
    for (std::size_t e = 0; e < w.sensors.size(); ++e) {
      const Tprobe_spectrum& p = x.probes[e];
      EXPECT_EQ(p.epsilon, w.table.columns[w.sensors[e]].values[x.section]) << e;
      ASSERT_EQ(p.wavenumber.size(), 257u);
      EXPECT_GE(p.band_low, a.wave_min);
      EXPECT_LE(p.band_high, a.wave_max);
      // pshear's white noise of a tiny rate leaves a band of one point.
      EXPECT_TRUE(p.band_low < p.band_high || (e == 2 && p.band_low == p.band_high)) << e;
      EXPECT_EQ(p.k_max, 0.0);
      EXPECT_LT(p.fm, 0.0);
    }
  }
}

TEST(SectionSpectra, FailsWithTheStagesMessage) {
  Tlayered_cast cast = cast_with(false);
  Teps_args a;
  a.shear_names = "Shear1,nosuch";
  std::vector<Tsection_spectra> out;
  std::string msg;
  section_spectra(cast.data, a, {11.0}, out, msg);
  EXPECT_EQ(msg, "wrong parameter, shear data column \"nosuch\" not found!");
  EXPECT_TRUE(out.empty());
}

}  // namespace
