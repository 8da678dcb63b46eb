// The spectra figure drawn from a record holding the universal spectrum itself as the
// measured one: where its curves, band and K_max land, and what the legend says.
#include <gtest/gtest.h>

#include <cmath>

#include "app/plot/figure_style.h"
#include "app/plot/spectra_figure.h"
#include "numerics/dissipation_fit.h"
#include "tests/plot/plot_fixture.h"

namespace {

// Two probes at 1e-8 and 1e-7 W/kg, 10 degC, wavenumbers 1..100 cpm; the "measured" spectrum
// of the second is twice the model so that the two curves stay apart.
Tsection_spectra model_section(bool with_vibration) {
  Tsection_spectra section;
  section.coord = 42.5;
  section.coord_name = "Pressure";
  section.coord_unit = "dbar";
  section.method = "variance method";
  const double rates[] = {1e-8, 1e-7};
  for (int p = 0; p < 2; ++p) {
    Tprobe_spectrum probe;
    probe.name = "she" + std::to_string(p + 1);
    for (int j = 0; j < 200; ++j) probe.wavenumber.push_back(std::pow(10.0, 2.0 * j / 199));
    probe.model.resize(probe.wavenumber.size());
    model_spectrum(probe.model.data(), probe.wavenumber.data(), 200, rates[p], 10.0);
    probe.spectrum = probe.model;
    if (p == 1) {
      for (double& v : probe.spectrum) v *= 2;
    }
    if (with_vibration) {
      probe.uncleaned = probe.spectrum;
      for (double& v : probe.uncleaned) v *= 3;
      probe.acceleration.assign(probe.wavenumber.size(), 1e-4);
    }
    probe.band_low = 2;
    probe.band_high = p == 0 ? 10 : 30;
    probe.k_max = p == 0 ? 15 : 40;
    probe.epsilon = rates[p];
    probe.fm = p == 0 ? 0.8 : -1;
    probe.flags = p;
    section.probes.push_back(probe);
  }
  return section;
}

TEST(SpectraFigure, CurvesBandAndKmaxWhereTheRecordPutsThem) {
  use_offscreen_gui();
  const QSize size(1000, 700);
  const Tsection_spectra section = model_section(false);
  const QImage image = render_spectra(section, size, "cast.mrd");
  ASSERT_EQ(image.size(), size);
  const Tspectra_layout layout = layout_spectra(section, QSizeF(size));
  EXPECT_FALSE(layout.acceleration_axis);
  for (int p = 0; p < 2; ++p) {
    const Tprobe_spectrum& probe = section.probes[static_cast<std::size_t>(p)];
    for (int j : {40, 120, 180}) {
      const auto i = static_cast<std::size_t>(j);
      const QPointF at(layout.x_of(probe.wavenumber[i]), layout.y_of(probe.spectrum[i]));
      EXPECT_TRUE(color_near(image, at, series_color(static_cast<std::size_t>(p)), 2))
          << p << " " << j;
    }
    // K_max: a dashed vertical line in the probe's colour down from the top of the plot.
    const QRect strip(static_cast<int>(layout.x_of(probe.k_max)) - 1,
                      static_cast<int>(layout.plot.top()) + 2, 3, 60);
    EXPECT_GT(count_color(image, strip, series_color(static_cast<std::size_t>(p)), 30), 20) << p;
  }
  // The band of the second probe alone (20 cpm) is tinted, outside every band (60 cpm) it is not.
  const double top = layout.plot.top() + 4;
  const QColor inside_band =
      image.pixelColor(QPoint(static_cast<int>(layout.x_of(20)), static_cast<int>(top)));
  const QColor outside =
      image.pixelColor(QPoint(static_cast<int>(layout.x_of(60)), static_cast<int>(top)));
  EXPECT_NE(inside_band, QColor(Qt::white));
  EXPECT_EQ(outside, QColor(Qt::white));
}

TEST(SpectraFigure, VibrationSeriesAddTheRightAxis) {
  use_offscreen_gui();
  const Tsection_spectra section = model_section(true);
  const Tspectra_layout layout = layout_spectra(section, QSizeF(1000, 700));
  EXPECT_TRUE(layout.acceleration_axis);
  // The uncleaned spectrum widens the left axis; the acceleration has an axis of its own.
  const double uncleaned_max = std::log10(section.probes[1].uncleaned.front());
  EXPECT_GE(layout.log_s_high, uncleaned_max);
  EXPECT_LE(layout.log_a_low, -4);
  EXPECT_GE(layout.log_a_high, -4);
  const QImage image = render_spectra(section, QSize(1000, 700), "cast.mrd");
  const QPointF uncleaned(layout.x_of(section.probes[1].wavenumber[100]),
                          layout.y_of(section.probes[1].uncleaned[100]));
  EXPECT_TRUE(color_near(image, uncleaned, note_color, 3, 40));
}

TEST(SpectraFigure, LegendNamesEstimateFmAndFlags) {
  const Tsection_spectra section = model_section(false);
  EXPECT_EQ(probe_legend(section.probes[0]),
            QString::fromUtf8("she1: \u03B5 = 1e-08 W/kg, FM 0.80, flags 0"));
  EXPECT_EQ(probe_legend(section.probes[1]),
            QString::fromUtf8("she2: \u03B5 = 1e-07 W/kg, flags 1"));
}

}  // namespace
