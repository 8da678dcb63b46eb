// The profile figure drawn from a small known result: panel content, image size and where
// the curves land in the picture.
#include <gtest/gtest.h>

#include <cmath>

#include "app/plot/figure_style.h"
#include "app/plot/profile_figure.h"
#include "app/settings.h"
#include "tests/plot/plot_fixture.h"

namespace {

constexpr std::size_t rate_panel = 0;
constexpr std::size_t temperature_panel = 1;
constexpr std::size_t salinity_panel = 2;
constexpr std::size_t buoyancy_panel = 4;

Tsettings defaults() {
  Tsettings s;
  default_settings(s);
  return s;
}

Tprofile profile_of(const Topddata& data) {
  Tprofile profile;
  std::string msg;
  EXPECT_TRUE(build_profile(data, defaults(), profile, msg)) << msg;
  return profile;
}

TEST(ProfilePanels, ContentOfAKnownResult) {
  const Tprofile profile = profile_of(known_result(20));
  ASSERT_EQ(profile.panels.size(), 6u);
  const std::vector<std::string> titles = {"Dissipation rate", "Temperature", "Salinity",
                                           "Sigma-t",          "N\xB2",       "Speed"};
  for (std::size_t p = 0; p < titles.size(); ++p) {
    EXPECT_EQ(profile.panels[p].title, titles[p]);
    EXPECT_EQ(profile.panels[p].note, "") << titles[p];
  }
  const Tprofile_panel& rates = profile.panels[rate_panel];
  ASSERT_EQ(rates.curves.size(), 3u);
  EXPECT_EQ(rates.curves[0].name, "epsilon1");
  EXPECT_EQ(rates.curves[2].name, "epsilon");
  EXPECT_TRUE(rates.log_axis);
  EXPECT_DOUBLE_EQ(rates.curves[0].values[5], -8.5);  // the file's log10 rates stay as they are
  // N² on a log axis: log10 of the positive values, nothing for the negative ones.
  const Tprofile_curve& n2 = profile.panels[buoyancy_panel].curves.front();
  EXPECT_DOUBLE_EQ(n2.values[0], -5);
  EXPECT_TRUE(std::isnan(n2.values[1]));
  EXPECT_TRUE(rates.curves[0].flagged.empty());
}

TEST(ProfilePanels, AbsentOrEmptyColumnsGiveANote) {
  Topddata data = known_result(10);
  set_column(data, "Sal", std::vector<double>(10, missing_value));
  delete_column(data, find_column(data, "BVF"));
  Tprofile profile = profile_of(data);
  EXPECT_EQ(profile.panels[salinity_panel].note, "column \"Sal\" holds no values");
  EXPECT_EQ(profile.panels[buoyancy_panel].note, "no column \"BVF\" in the file");
  EXPECT_EQ(profile.panels[temperature_panel].note, "");

  // The drawing keeps the empty panels: frame and note, no curve.
  use_offscreen_gui();
  const QImage image = render_profile(profile, QSize(1200, 800), "known");
  const Tprofile_layout layout =
      layout_profile(profile, QSizeF(1200, 800), full_coord_range(profile));
  for (std::size_t p : {salinity_panel, buoyancy_panel}) {
    const QRect inner = layout.panels[p].plot.toRect().adjusted(2, 2, -2, -2);
    EXPECT_EQ(count_color(image, inner, series_color(0)), 0) << p;
    EXPECT_GT(count_color(image, inner, note_color, 30), 20) << "note text in panel " << p;
  }
}

TEST(ProfilePanels, MissingCoordinateFails) {
  Topddata data = known_result(5);
  Tsettings settings = defaults();
  settings.sname_press = "pres";
  Tprofile profile;
  std::string msg;
  EXPECT_FALSE(build_profile(data, settings, profile, msg));
  EXPECT_EQ(msg, "no numeric pressure column \"pres\" in the file");
  settings.vert_mode = 2;
  EXPECT_FALSE(build_profile(data, settings, profile, msg));
  EXPECT_EQ(msg, "no numeric distance column \"Dist\" in the file");
}

TEST(ProfileFigure, ImageHasTheRequestedSize) {
  use_offscreen_gui();
  const Tprofile profile = profile_of(known_result(20));
  for (const QSize size : {QSize(800, 600), QSize(1600, 1000), QSize(333, 777)}) {
    const QImage image = render_profile(profile, size, "known");
    EXPECT_EQ(image.size(), size);
  }
}

// Pixels at the data's positions under the axis mapping carry the curve's colour; the mapping
// itself is checked against the pressure axis running downward from the shallowest bin.
TEST(ProfileFigure, CurvesAreDrawnWhereTheDataAre) {
  use_offscreen_gui();
  const Tprofile profile = profile_of(known_result(20));
  const QSize size(1400, 900);
  const QImage image = render_profile(profile, size, "known");
  const Tprofile_layout layout = layout_profile(profile, QSizeF(size), full_coord_range(profile));
  EXPECT_LT(layout.y_of(1), layout.y_of(20));
  EXPECT_GE(layout.y_of(1), layout.panels[0].plot.top());
  EXPECT_LE(layout.y_of(20), layout.panels[0].plot.bottom());

  struct Tsample {
    std::size_t panel;
    int row;
    double value;  // axis value at that row
    QColor color;
  };
  const std::vector<Tsample> samples = {
      {temperature_panel, 3, 10.6, series_color(0)},
      {temperature_panel, 15, 13.0, series_color(0)},
      {rate_panel, 4, -8.6, series_color(0)},
      {rate_panel, 10, -8.5, series_color(1)},
      {rate_panel, 18, (-9 + 1.8 - 8.5) / 2, Qt::black},
      {buoyancy_panel, 6, -5, series_color(0)},
  };
  for (const Tsample& s : samples) {
    const QPointF p(layout.x_of(s.panel, s.value), layout.y_of(s.row + 1));
    EXPECT_TRUE(color_near(image, p, s.color, 2)) << "panel " << s.panel << " row " << s.row;
    // Well away from the curve the panel shows no curve colour.
    const QPointF away(layout.panels[s.panel].plot.left() + 4, p.y());
    if (std::abs(away.x() - p.x()) > 20) {
      EXPECT_FALSE(color_near(image, away, s.color, 1, 25));
    }
  }
}

TEST(ProfileFigure, FlaggedSectionsAreMarkedOnlyWhenFlagsExist) {
  use_offscreen_gui();
  const QSize size(1200, 800);
  Topddata data = known_result(12);
  const QImage plain = render_profile(profile_of(data), size, "known");
  EXPECT_EQ(count_color(plain, plain.rect(), flag_color, 30), 0);

  std::vector<double> flags(12, 0);
  flags[4] = 2;
  flags[9] = missing_value;
  set_column(data, "flags1", flags);
  const Tprofile flagged = profile_of(data);
  const std::vector<char>& mask = flagged.panels[rate_panel].curves[0].flagged;
  ASSERT_EQ(mask.size(), 12u);
  for (std::size_t i = 0; i < mask.size(); ++i) EXPECT_EQ(mask[i] != 0, i == 4) << i;
  EXPECT_TRUE(flagged.panels[rate_panel].curves[1].flagged.empty());

  const QImage image = render_profile(flagged, size, "known");
  const Tprofile_layout layout = layout_profile(flagged, QSizeF(size), full_coord_range(flagged));
  const QPointF marked(layout.x_of(rate_panel, -9 + 0.4), layout.y_of(5));
  const double radius = std::max(3.0, layout.font_pixels * 0.35);
  EXPECT_TRUE(color_near(image, marked + QPointF(radius, 0), flag_color, 2, 30));
  const QPointF unmarked(layout.x_of(rate_panel, -9 + 0.8), layout.y_of(9));
  EXPECT_FALSE(color_near(image, unmarked + QPointF(radius, 0), flag_color, 2, 30));
}

}  // namespace

namespace {

TEST(ProfilePanels, ReadoutOfTheNearestRow) {
  Topddata data = known_result(10);
  std::vector<double> flags(10, 0);
  flags[3] = 1;
  set_column(data, "flags1", flags);
  const Tprofile profile = profile_of(data);
  // Pressure 4.3 is nearest to the row at 4 dbar (index 3).
  const std::vector<std::string> lines = profile_readout(profile, 4.3);
  const std::vector<std::string> expected = {
      "press 4.00 dbar",
      "Dissipation rate epsilon1 2e-09 (flagged) epsilon2 3.16e-09 epsilon 2.51e-09 W/kg",
      "Temperature 10.6 \xB0"
      "C",
      "Salinity 34.03 psu",
      "Sigma-t 25.15 kg/m\xB3",
      "Speed 0.7 m/s",
  };
  EXPECT_EQ(lines, expected);  // N² is negative at this row: no line
  EXPECT_EQ(profile_readout(profile, -100).front(), "press 1.00 dbar");
  EXPECT_TRUE(profile_readout(Tprofile{}, 1).empty());
}

}  // namespace
