// The section figure from profiles of known values: its record (panels, colour ranges, marked
// flags, contour levels, the mean profile and its interval) checked without pixels, the
// refusals, and where the picture puts the flags and the mean.
#include <gtest/gtest.h>

#include <cmath>

#include "app/plot/figure_style.h"
#include "app/plot/section_figure.h"
#include "app/settings.h"
#include "files/date_time.h"
#include "numerics/contour_lines.h"
#include "tests/plot/plot_fixture.h"

namespace {

constexpr int bins = 12;
constexpr double first_start = 45000.25;  // 06:00 on a day, days since 1899-12-30

// Profile k (0-based) of the fixture: the known result with every rate raised by 0.3 k
// (log10) and every sigma-t by 0.1 k; `flags` lists bins whose first probe is flagged.
Tsection_profile fixture_profile(int k, const std::vector<int>& flags = {}) {
  Topddata data = known_result(bins);
  for (const char* name : {"epsilon1", "epsilon2", "epsilon"}) {
    for (double& v : data.columns[static_cast<std::size_t>(find_column(data, name))].values) v += 0.3 * k;
  }
  for (double& v : data.columns[static_cast<std::size_t>(find_column(data, "sig_t"))].values) v += 0.1 * k;
  if (!flags.empty()) {
    std::vector<double> column(bins, 0);
    for (int b : flags) column[static_cast<std::size_t>(b)] = 2;
    set_column(data, "flags1", column);
  }
  Tsettings settings;
  default_settings(settings);
  Tsection_profile profile;
  profile.name = "cast" + std::to_string(k + 1);
  profile.time = first_start + k / 24.0 * 1.5;  // every 90 minutes
  std::string msg;
  EXPECT_TRUE(build_profile(data, settings, profile.profile, msg)) << msg;
  free_opddata(data);
  return profile;
}

std::vector<Tsection_profile> fixture(int count, const std::vector<int>& flags_of_second = {}) {
  std::vector<Tsection_profile> profiles;
  for (int k = 0; k < count; ++k) profiles.push_back(fixture_profile(k, k == 1 ? flags_of_second : std::vector<int>{}));
  return profiles;
}

Tsection section_of(const std::vector<Tsection_profile>& profiles, Tsection_axis axis) {
  Tsection section;
  std::string msg;
  EXPECT_TRUE(build_section(profiles, axis, section, msg)) << msg;
  return section;
}

TEST(SectionRecord, PanelsPositionsAndCells) {
  const Tsection by_time = section_of(fixture(3), Tsection_axis::time);
  ASSERT_EQ(by_time.panels.size(), 4u);
  const std::vector<std::string> titles = {"Dissipation rate", "Temperature", "Salinity", "N\xB2"};
  for (std::size_t p = 0; p < titles.size(); ++p) {
    EXPECT_EQ(by_time.panels[p].title, titles[p]);
    EXPECT_EQ(by_time.panels[p].note, "");
    EXPECT_EQ(by_time.panels[p].values.size(), 3u * bins);
  }
  EXPECT_TRUE(by_time.panels[0].log_axis);
  EXPECT_EQ(by_time.panels[0].unit, "W/kg");
  EXPECT_TRUE(by_time.panels[3].log_axis);
  EXPECT_EQ(by_time.position_title, "Time [UTC], 2023-03-15");
  ASSERT_EQ(by_time.position.size(), 3u);
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(by_time.position[static_cast<std::size_t>(k)], 6 + 1.5 * k, 1e-6);
  // Cells are profile-major: the combined rate of profile 2, bin 5.
  EXPECT_NEAR(by_time.panels[0].values[2 * bins + 5], (-9 + 0.5 - 8.5) / 2 + 0.6, 1e-12);
  EXPECT_NEAR(by_time.sigma_t[1 * bins + 4], 25 + 0.2 + 0.1, 1e-12);
  EXPECT_EQ(by_time.coord.front(), 1.0);
  EXPECT_EQ(by_time.names[2], "cast3");

  const Tsection by_number = section_of(fixture(3), Tsection_axis::profile);
  EXPECT_EQ(by_number.position, (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(by_number.position_title, "Profile");
  EXPECT_EQ(profile_at(by_number, 2.4), 1);
  EXPECT_EQ(profile_at(by_number, 2.6), 2);
  EXPECT_EQ(profile_at(by_number, -5), 0);
}

TEST(SectionRecord, RefusesWhatCannotBeDrawn) {
  struct Tcase {
    const char* name;
    std::function<void(std::vector<Tsection_profile>&)> change;
    Tsection_axis axis;
    std::string msg;
  };
  const std::vector<Tcase> cases = {
      {"none", [](auto& p) { p.clear(); }, Tsection_axis::profile, "no profiles to draw"},
      {"grid", [](auto& p) { p[1].profile.coord[3] += 0.5; }, Tsection_axis::profile,
       "\"cast2\" is not on the bin grid of \"cast1\""},
      {"no time", [](auto& p) { p[2].time = missing_value; }, Tsection_axis::time,
       "\"cast3\" has no start time; draw the section by profile number"},
      {"order", [](auto& p) { p[2].time = p[1].time; }, Tsection_axis::time,
       "\"cast3\" does not start after the profile before it; draw the section by profile number"},
  };
  for (const Tcase& t : cases) {
    std::vector<Tsection_profile> profiles = fixture(3);
    t.change(profiles);
    Tsection section;
    std::string msg;
    EXPECT_FALSE(build_section(profiles, t.axis, section, msg)) << t.name;
    EXPECT_EQ(msg, t.msg) << t.name;
  }
  // Without times the profile axis still draws.
  std::vector<Tsection_profile> profiles = fixture(3);
  for (Tsection_profile& p : profiles) p.time = missing_value;
  Tsection section;
  std::string msg;
  EXPECT_TRUE(build_section(profiles, Tsection_axis::profile, section, msg)) << msg;
}

// Two profiles whose linear rates in a bin are x and x e²: the mean is their arithmetic mean
// (the log-normal estimate of two values, x e², would lie on the larger one and its interval
// far beyond both) and the bootstrap interval reaches from one to the other.
TEST(SectionRecord, MeanProfileAndItsInterval) {
  std::vector<Tsection_profile> profiles = fixture(1);
  Tsection_profile second = fixture_profile(0);
  second.name = "cast2";
  second.time += 0.1;
  for (Tprofile_curve& curve : second.profile.panels[0].curves)
    for (double& v : curve.values) v += 2 / std::log(10.0);
  profiles.push_back(second);
  const Tsection section = section_of(profiles, Tsection_axis::time);
  ASSERT_EQ(section.mean.size(), static_cast<std::size_t>(bins));
  for (int b = 0; b < bins; ++b) {
    const double x = std::pow(10.0, (-9 + 0.1 * b - 8.5) / 2);
    const Tsection_mean& m = section.mean[static_cast<std::size_t>(b)];
    EXPECT_EQ(m.count, 2u);
    EXPECT_EQ(m.estimator, Tmean_estimator::arithmetic);
    EXPECT_NEAR(m.mean / (x * (1 + std::exp(2.0)) / 2), 1, 1e-9) << b;
    EXPECT_NEAR(m.low / x, 1, 1e-9) << b;
    EXPECT_NEAR(m.high / (x * std::exp(2.0)), 1, 1e-9) << b;
  }
}

TEST(SectionLayout, RangesFlagsAndContourLevels) {
  use_offscreen_gui();
  const std::vector<int> flagged_bins = {2, 7, 11};
  const Tsection section = section_of(fixture(4, flagged_bins), Tsection_axis::time);
  const QSizeF size(1600, 1000);
  const Tsection_layout layout = layout_section(section, size, full_section_range(section));
  ASSERT_EQ(layout.panels.size(), 4u);
  // Colour ranges: the extremes of the cells, taken here from the fixture's own formulas.
  struct Trange {
    std::size_t panel;
    double low, high;
  };
  const std::vector<Trange> ranges = {
      {0, (-9 - 8.5) / 2, (-9 + 0.1 * (bins - 1) - 8.5) / 2 + 0.9},
      {1, 10, 10 + 0.2 * (bins - 1)},
      {2, 34, 34 + 0.01 * (bins - 1)},
      {3, -5, -5},
  };
  for (const Trange& r : ranges) {
    const Tsection_frame& frame = layout.panels[r.panel];
    if (r.low == r.high) {
      EXPECT_LT(frame.value_low, r.low);  // a single value is padded around itself
      EXPECT_GT(frame.value_high, r.high);
    } else {
      EXPECT_NEAR(frame.value_low, r.low, 1e-12) << r.panel;
      EXPECT_NEAR(frame.value_high, r.high, 1e-12) << r.panel;
    }
    EXPECT_FALSE(frame.bar_ticks.empty()) << r.panel;
    for (const Taxis_tick& t : frame.bar_ticks) {
      EXPECT_GE(t.value, frame.value_low - 1e-9);
      EXPECT_LE(t.value, frame.value_high + 1e-9);
      EXPECT_GE(t.box.left(), frame.colour_bar.right());
    }
    // Every panel shares the profile and coordinate axes.
    EXPECT_EQ(frame.plot.left(), layout.panels[0].plot.left());
    EXPECT_EQ(frame.plot.width(), layout.panels[0].plot.width());
    EXPECT_EQ(frame.plot.height(), layout.panels[0].plot.height());
  }
  EXPECT_EQ(layout.panels[0].flagged_marked, static_cast<int>(flagged_bins.size()));
  for (std::size_t p = 1; p < 4; ++p) EXPECT_EQ(layout.panels[p].flagged_marked, 0);
  // Zoomed to bins 1 to 6 (pressures 2 to 7) only one flagged bin shows.
  const Tsection_layout zoomed = layout_section(section, size, {1.5, 7.5});
  EXPECT_EQ(zoomed.panels[0].flagged_marked, 1);
  // Sigma-t spans 25 to 25.55 + 0.3: round levels strictly inside, at most eight.
  EXPECT_EQ(layout.contour_levels, contour_levels(25, 25 + 0.05 * (bins - 1) + 0.3, 8));
  ASSERT_FALSE(layout.contour_levels.empty());
  for (double level : layout.contour_levels) {
    EXPECT_GT(level, 25);
    EXPECT_LT(level, 25.85);
  }
  // The profile axis holds every column; the pressure runs downward in every panel.
  EXPECT_LT(layout.position_low, section.position.front());
  EXPECT_GT(layout.position_high, section.position.back());
  EXPECT_LT(layout.y_in(2, 1), layout.y_in(2, bins));
  EXPECT_FALSE(layout.position_ticks.empty());
  // The mean panel beside the rate panel, on its rows, its axis over every mean and interval.
  EXPECT_EQ(layout.mean.plot.top(), layout.panels[0].plot.top());
  EXPECT_GT(layout.mean.plot.left(), layout.panels[0].colour_bar.right());
  for (const Tsection_mean& m : section.mean) {
    EXPECT_GE(std::log10(m.low), layout.mean.x_low);
    EXPECT_LE(std::log10(m.high), layout.mean.x_high);
  }
  EXPECT_EQ(layout.panel_at(layout.panels[2].plot.center()), 2);
  EXPECT_EQ(layout.panel_at(layout.mean.plot.center()), 4);
  EXPECT_EQ(layout.panel_at(QPointF(1, 1)), -1);
}

// The profile axis of cruises from an hour to weeks: its title and its tick labels at round
// UTC clock steps or whole days, midnight shown as the date; by number plain numbers as before.
TEST(SectionLayout, TimeAxisInCalendarSteps) {
  use_offscreen_gui();
  struct Tcase {
    const char* name;
    int year, month, day;
    double start_hours, every_hours;
    int count;
    Tsection_axis axis;
    std::string title;
    std::vector<std::string> labels;
  };
  const std::vector<Tcase> cases = {
      {"an hour of yo-yo casts", 2023, 3, 15, 6, 1 / 6.0, 6, Tsection_axis::time, "Time [UTC], 2023-03-15",
       {"06:00", "06:10", "06:20", "06:30", "06:40", "06:50"}},
      {"a night", 2023, 3, 15, 18, 3, 4, Tsection_axis::time, "Time [UTC], 2023-03-15 to 2023-03-16",
       {"18:00", "20:00", "22:00", "Mar 16", "02:00", "04:00"}},
      {"two weeks", 2023, 3, 15, 0, 12, 30, Tsection_axis::time, "Time [UTC], 2023-03-15 to 2023-03-29",
       {"Mar 15", "Mar 17", "Mar 19", "Mar 21", "Mar 23", "Mar 25", "Mar 27", "Mar 29"}},
      {"weeks into a new year", 2023, 12, 20, 12, 48, 20, Tsection_axis::time,
       "Time [UTC], 2023-12-20 to 2024-01-27", {"Dec 20", "Dec 27", "Jan 3 2024", "Jan 10", "Jan 17", "Jan 24"}},
      {"a night across New Year", 2023, 12, 31, 18, 1, 10, Tsection_axis::time,
       "Time [UTC], 2023-12-31 to 2024-01-01", {"18:00", "19:00", "20:00", "21:00", "22:00", "23:00", "Jan 1 2024", "01:00", "02:00", "03:00"}},
      {"by number", 2023, 3, 15, 0, 12, 4, Tsection_axis::profile, "Profile", {}},
  };
  for (const Tcase& c : cases) {
    double day = 0;
    ASSERT_TRUE(encode_date(c.year, c.month, c.day, day)) << c.name;
    std::vector<Tsection_profile> profiles;
    for (int k = 0; k < c.count; ++k) {
      Tsection_profile profile = fixture_profile(0);
      profile.time = day + (c.start_hours + k * c.every_hours) / 24;
      profiles.push_back(std::move(profile));
    }
    const Tsection section = section_of(profiles, c.axis);
    EXPECT_EQ(section.position_title, c.title) << c.name;
    const Tsection_layout layout = layout_section(section, QSizeF(1600, 1000), full_section_range(section));
    std::vector<std::string> labels;
    for (const Taxis_tick& t : layout.position_ticks) labels.push_back(t.label.toStdString());
    if (c.axis == Tsection_axis::time) {
      EXPECT_EQ(labels, c.labels) << c.name;
    } else {
      // By number the labels stay the plain numbers of the ticks.
      ASSERT_FALSE(layout.position_ticks.empty());
      for (const Taxis_tick& t : layout.position_ticks) EXPECT_EQ(t.label.toDouble(), t.value) << c.name;
    }
    // The window's readout gives each profile's start as the date and clock time it had.
    const std::string last = profile_time_text(section, profiles.size() - 1);
    if (c.axis == Tsection_axis::time) {
      std::string expected = format_iso_date_time(profiles.back().time);
      expected[10] = ' ';
      EXPECT_EQ(last, expected + " UTC") << c.name;
    } else {
      EXPECT_EQ(last, "") << c.name;
    }
  }
}

TEST(SectionFigure, FlagsAndMeanWhereTheRecordSays) {
  use_offscreen_gui();
  const QSize size(1400, 900);
  const Tsection plain = section_of(fixture(4), Tsection_axis::profile);
  const Tsection flagged = section_of(fixture(4, {3, 4, 5, 6}), Tsection_axis::profile);
  const QImage plain_image = render_section(plain, size, "cruise");
  const QImage flagged_image = render_section(flagged, size, "cruise");
  EXPECT_EQ(flagged_image.size(), size);
  const Tsection_layout layout = layout_section(flagged, QSizeF(size), full_section_range(flagged));
  const QRect rate = layout.panels[0].plot.toRect();
  EXPECT_EQ(count_color(plain_image, rate, flag_color, 10), 0);
  // The stipple of flagged cells fills the second profile's column over bins 4 to 7 (pressures
  // 3.5 to 7.5 dbar) and nothing else.
  const QRect cells(QPoint(static_cast<int>(layout.x_of(1.5)), static_cast<int>(layout.y_in(0, 3.5))),
                    QPoint(static_cast<int>(layout.x_of(2.5)), static_cast<int>(layout.y_in(0, 7.5))));
  EXPECT_GT(count_color(flagged_image, cells, flag_color, 10), cells.width() * cells.height() / 6);
  EXPECT_EQ(count_color(flagged_image, rate, flag_color, 10),
            count_color(flagged_image, cells.adjusted(-1, -1, 1, 1), flag_color, 10));
  // The mean line passes its bins' values in the mean panel.
  for (std::size_t b : {2u, 9u}) {
    const Tsection_mean& m = flagged.mean[b];
    const Tmean_frame& frame = layout.mean;
    const double x = frame.plot.left() +
                     (std::log10(m.mean) - frame.x_low) / (frame.x_high - frame.x_low) * frame.plot.width();
    EXPECT_TRUE(color_near(flagged_image, QPointF(x, layout.y_in(0, flagged.coord[b])), Qt::black, 2)) << b;
  }
}

}  // namespace
