// The figures' layout records at many sizes: tick labels chosen by the room they need never
// overlap one another, stay inside the figure, and the legends keep off the plots.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <cmath>

#include "app/plot/figure_axes.h"
#include "app/plot/figure_style.h"
#include "app/plot/profile_figure.h"
#include "app/plot/section_figure.h"
#include "app/plot/spectra_figure.h"
#include "app/plot/text_codec.h"
#include "app/settings.h"
#include "tests/plot/plot_fixture.h"

namespace {

Tprofile profile_of(const Topddata& data, int vert_mode = 0) {
  Tsettings settings;
  default_settings(settings);
  settings.vert_mode = vert_mode;
  Tprofile profile;
  std::string msg;
  EXPECT_TRUE(build_profile(data, settings, profile, msg)) << msg;
  return profile;
}

// Rates over seven decades and salinity varying in the second decimal, on 2000 bins of half a
// decibar: the labels that ran together ("1e-101e-9", "34.434.634.8") on a narrow window.
Topddata wide_result() {
  const int rows = 2000;
  Topddata data = known_result(rows);
  std::vector<double> press(rows), rate(rows), sal(rows);
  for (int r = 0; r < rows; ++r) {
    const auto i = static_cast<std::size_t>(r);
    press[i] = 0.5 * r + 0.25;
    rate[i] = -11 + 7.0 * r / (rows - 1);
    sal[i] = 34.4 + 0.4 * r / (rows - 1);
  }
  set_column(data, "press", press);
  set_column(data, "epsilon1", rate);
  set_column(data, "Sal", sal);
  return data;
}

// A towed result drawn against distance (metres, into the thousands).
Topddata towed_result() {
  Topddata data = known_result(300);
  std::vector<double> dist(300);
  for (std::size_t i = 0; i < dist.size(); ++i) dist[i] = 12345.5 + 7.25 * static_cast<double>(i);
  set_column(data, "Dist", dist);
  return data;
}

struct Tnamed_box {
  QString what;
  QRectF box;
};

std::vector<Tnamed_box> label_boxes(const Tprofile_layout& layout) {
  std::vector<Tnamed_box> boxes;
  for (const Taxis_tick& t : layout.coord_ticks) boxes.push_back({"coordinate " + t.label, t.box});
  for (std::size_t p = 0; p < layout.panels.size(); ++p) {
    for (const Taxis_tick& t : layout.panels[p].ticks)
      boxes.push_back({QStringLiteral("panel %1 tick %2").arg(p).arg(t.label), t.box});
    for (const Tlegend_item& item : layout.panels[p].legend)
      boxes.push_back({QStringLiteral("panel %1 legend %2").arg(p).arg(item.entry.text), item.box});
  }
  return boxes;
}

void expect_apart(const std::vector<Tnamed_box>& boxes, const QRectF& figure, const QString& where) {
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_TRUE(figure.contains(boxes[i].box)) << qPrintable(where + ": " + boxes[i].what);
    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
      EXPECT_FALSE(boxes[i].box.intersects(boxes[j].box))
          << qPrintable(where + ": " + boxes[i].what + " overlaps " + boxes[j].what);
    }
  }
}

// The window's default figure size (590x720) and the command line's (1600x1000) among them.
const QSizeF figure_sizes[] = {{400, 300}, {566, 560}, {590, 720}, {800, 600}, {1600, 1000}, {333, 777}, {2000, 400}};

TEST(FigureLayout, ProfileLabelsNeverOverlapAndLegendsKeepOffThePlots) {
  use_offscreen_gui();
  struct Tcase {
    const char* name;
    Tprofile profile;
  };
  const Tcase cases[] = {{"known", profile_of(known_result(20))},
                         {"wide", profile_of(wide_result())},
                         {"towed", profile_of(towed_result(), 2)}};
  for (const Tcase& c : cases) {
    for (const QSizeF size : figure_sizes) {
      const QString where = QStringLiteral("%1 at %2x%3").arg(c.name).arg(size.width()).arg(size.height());
      for (const Tcoord_range range : {full_coord_range(c.profile), Tcoord_range{3.3, 3.7}}) {
        const Tprofile_layout layout = layout_profile(c.profile, size, range);
        expect_apart(label_boxes(layout), layout.figure, where);
        EXPECT_GE(layout.coord_ticks.size(), 2u) << qPrintable(where);
        for (std::size_t p = 0; p < layout.panels.size(); ++p) {
          const Tpanel_frame& frame = layout.panels[p];
          if (c.profile.panels[p].note.empty()) {
            EXPECT_FALSE(frame.ticks.empty()) << qPrintable(where) << " panel " << p;
          }
          for (const Tlegend_item& item : frame.legend) {
            for (const Tpanel_frame& other : layout.panels)
              EXPECT_FALSE(item.box.intersects(other.plot)) << qPrintable(where + " " + item.entry.text);
          }
        }
        // Every curve of the rate panel is in its legend, and the legend sits above the plot.
        const Tpanel_frame& rates = layout.panels.front();
        ASSERT_EQ(rates.legend.size(), c.profile.panels.front().curves.size()) << qPrintable(where);
        EXPECT_LT(rates.legend.back().box.bottom(), rates.plot.top()) << qPrintable(where);
      }
    }
  }
}

// The section figure: no two labels of its axes, colour bars and mean panel overlap at any size,
// and each label stays inside the figure.
TEST(FigureLayout, SectionLabelsNeverOverlap) {
  use_offscreen_gui();
  Tsettings settings;
  default_settings(settings);
  std::vector<Tsection_profile> profiles;
  for (int k = 0; k < 40; ++k) {
    Tsection_profile p;
    p.name = "cast" + std::to_string(k);
    p.time = 45000 + k * 0.37;
    std::string msg;
    EXPECT_TRUE(build_profile(wide_result(), settings, p.profile, msg)) << msg;
    profiles.push_back(std::move(p));
  }
  Tsection section;
  std::string msg;
  ASSERT_TRUE(build_section(profiles, Tsection_axis::time, section, msg)) << msg;
  for (const QSizeF size : figure_sizes) {
    const QString where = QStringLiteral("section at %1x%2").arg(size.width()).arg(size.height());
    const Tsection_layout layout = layout_section(section, size, full_section_range(section));
    std::vector<Tnamed_box> boxes;
    auto add = [&](const QString& what, const std::vector<Taxis_tick>& ticks) {
      for (const Taxis_tick& t : ticks) boxes.push_back({what + " " + t.label, t.box});
    };
    for (std::size_t p = 0; p < layout.panels.size(); ++p) {
      add(QStringLiteral("panel %1 coordinate").arg(p), layout.panels[p].coord_ticks);
      add(QStringLiteral("panel %1 colour bar").arg(p), layout.panels[p].bar_ticks);
    }
    add(QStringLiteral("profile axis"), layout.position_ticks);
    add(QStringLiteral("mean"), layout.mean.ticks);
    add(QStringLiteral("mean coordinate"), layout.mean.coord_ticks);
    boxes.push_back({QStringLiteral("mean title"), layout.mean.title_box});
    for (const Tlegend_item& item : layout.mean.legend)
      boxes.push_back({QStringLiteral("mean legend ") + item.entry.text, item.box});
    expect_apart(boxes, layout.figure, where);
    // The mean panel's title is whole, within its box.
    EXPECT_EQ(layout.mean.title, QStringLiteral("Mean rate [W/kg]")) << qPrintable(where);
    EXPECT_LE(QFontMetricsF(figure_font(layout.font_pixels)).horizontalAdvance(layout.mean.title),
              layout.mean.title_box.width())
        << qPrintable(where);
    EXPECT_FALSE(layout.position_ticks.empty()) << qPrintable(where);
    EXPECT_FALSE(layout.panels[0].bar_ticks.empty()) << qPrintable(where);
    // The plots themselves keep apart too.
    for (std::size_t p = 0; p < layout.panels.size(); ++p) {
      EXPECT_FALSE(layout.panels[p].plot.intersects(layout.mean.plot)) << qPrintable(where);
      EXPECT_FALSE(layout.panels[p].colour_bar.intersects(layout.panels[p].plot)) << qPrintable(where);
    }
  }
}

// Where there is room, the axes keep the densest steps asked for: thinning is for small figures.
TEST(FigureLayout, LargeFiguresKeepDenseTicks) {
  use_offscreen_gui();
  const Tprofile profile = profile_of(known_result(20));
  const Tprofile_layout layout = layout_profile(profile, QSizeF(1600, 1000), full_coord_range(profile));
  const auto values = [](const std::vector<Taxis_tick>& ticks) {
    std::vector<double> v;
    for (const Taxis_tick& t : ticks) v.push_back(t.value);
    return v;
  };
  // 1..20 dbar padded to 0.05..20.95: at most 10 ticks, so steps of 5 dbar.
  EXPECT_EQ(values(layout.coord_ticks), (std::vector<double>{5, 10, 15, 20}));
  // Temperature 10..13.8 padded to 9.81..13.99: at most 4 ticks, so steps of 2 degrees.
  EXPECT_EQ(values(layout.panels[1].ticks), (std::vector<double>{10, 12}));
}

// fitting_ticks alone: labels match their values, steps are 1-2-5 (whole decades on a log
// axis), and the labels leave at least half a line between them, also on tight axes.
TEST(FigureAxes, FittingTicksLeaveRoomBetweenLabels) {
  use_offscreen_gui();
  const QFontMetricsF metrics(figure_font(10));
  struct Tcase {
    bool log_axis;
    double low, high, length;
    bool horizontal;
    std::size_t at_least;
  };
  const Tcase cases[] = {
      {true, -11, -4, 104, true, 2},       // rates on the dissipation panel of a narrow window
      {false, 34.38, 34.82, 65, true, 1},  // salinity on a narrow panel
      {false, 34.38, 34.82, 400, true, 3},
      {false, 0, 1000, 300, false, 5},
      {true, -11, -4, 1000, true, 7},
      {false, -0.013, 0.017, 80, true, 1},
  };
  for (const Tcase& c : cases) {
    Taxis_place place;
    place.log_axis = c.log_axis;
    place.low = c.low;
    place.high = c.high;
    place.from = 100;
    place.to = 100 + c.length;
    place.room_low = 100;
    place.room_high = 100 + c.length;
    place.horizontal = c.horizontal;
    place.edge = 50;
    const std::vector<Taxis_tick> ticks = fitting_ticks(place, metrics, 10);
    const QString where = QStringLiteral("%1..%2 on %3 px").arg(c.low).arg(c.high).arg(c.length);
    ASSERT_GE(ticks.size(), c.at_least) << qPrintable(where);
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      const Taxis_tick& t = ticks[i];
      EXPECT_GE(t.value, c.low) << qPrintable(where);
      EXPECT_LE(t.value, c.high) << qPrintable(where);
      const double shown = c.log_axis ? std::log10(t.label.toDouble()) : t.label.toDouble();
      EXPECT_NEAR(shown, t.value, 1e-9) << qPrintable(where + " " + t.label);
      EXPECT_GE(c.horizontal ? t.box.left() : t.box.top(), place.room_low);
      EXPECT_LE(c.horizontal ? t.box.right() : t.box.bottom(), place.room_high);
      if (i == 0) continue;
      const QRectF& a = ticks[i - 1].box;
      const double apart = c.horizontal ? t.box.left() - a.right() : t.box.top() - a.bottom();
      EXPECT_GE(apart, metrics.height() / 2) << qPrintable(where);
      const double step = t.value - ticks[i - 1].value;
      const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
      if (!c.log_axis) {
        EXPECT_TRUE(std::abs(mantissa - 1) < 1e-6 || std::abs(mantissa - 2) < 1e-6 ||
                    std::abs(mantissa - 5) < 1e-6)
            << qPrintable(where) << " step " << step;
      } else {
        EXPECT_NEAR(step, std::round(step), 1e-9);
      }
    }
  }
}

// The spectra figure: labels apart at every size, the title names the file, and the legend
// lists only what the figure draws.
TEST(FigureLayout, SpectraLabelsApartTitleAndLegend) {
  use_offscreen_gui();
  Tsection_spectra section;
  section.coord = 45;
  section.coord_name = "Pressure";
  section.coord_unit = "dbar";
  section.method = "quick estimate";
  Tprobe_spectrum probe;
  probe.name = "she1";
  for (int j = 0; j < 100; ++j) {
    probe.wavenumber.push_back(std::pow(10.0, 0.03 * j));
    probe.spectrum.push_back(1e-9 * std::pow(10.0, 0.05 * j));
    probe.acceleration.push_back(1e-5);
  }
  probe.epsilon = 1e-8;
  section.probes.push_back(probe);
  for (const QSizeF size : figure_sizes) {
    const Tspectra_layout layout = layout_spectra(section, size);
    std::vector<Tnamed_box> boxes;
    for (const auto* ticks : {&layout.k_ticks, &layout.s_ticks, &layout.a_ticks})
      for (const Taxis_tick& t : *ticks) boxes.push_back({t.label, t.box});
    expect_apart(boxes, QRectF(QPointF(0, 0), size), QStringLiteral("spectra %1x%2").arg(size.width()).arg(size.height()));
    EXPECT_FALSE(layout.k_ticks.empty());
    EXPECT_FALSE(layout.s_ticks.empty());
  }
  EXPECT_EQ(spectra_title(section, "cast01.mrd"), QStringLiteral("cast01.mrd:  Pressure 45.0 dbar, quick estimate"));

  struct Tlegend_case {
    double band_low, band_high, k_max;
    bool model;
    std::vector<QString> expected;
  };
  const QString she1 = probe_legend(probe);
  const std::vector<Tlegend_case> legends = {
      {0, 0, 0, false, {she1, "acceleration (right axis)"}},
      {2, 20, 0, true, {she1, "universal spectrum at the estimate", "acceleration (right axis)", "band used"}},
      {2, 20, 25, false, {she1, "acceleration (right axis)", "band used", "K_max (dashed)"}},
  };
  for (const Tlegend_case& c : legends) {
    Tsection_spectra drawn = section;
    drawn.probes[0].band_low = c.band_low;
    drawn.probes[0].band_high = c.band_high;
    drawn.probes[0].k_max = c.k_max;
    if (c.model) drawn.probes[0].model = drawn.probes[0].spectrum;
    EXPECT_EQ(spectra_legend_texts(drawn), c.expected);
  }
}

// Speed (one value), salinity in its second decimal and the other short ranges: at least two
// labelled ticks on every panel with data, at the window's size and at the command line's.
TEST(FigureLayout, ShortRangesGetTwoTicks) {
  use_offscreen_gui();
  struct Tcase {
    const char* name;
    Tprofile profile;
    QSizeF size;
    std::vector<std::size_t> panels;  // those that must show two ticks
  };
  const Tprofile known = profile_of(known_result(20));
  const Tprofile wide = profile_of(wide_result());
  const std::vector<Tcase> cases = {
      {"known", known, {1600, 1000}, {0, 1, 2, 3, 4, 5}},
      {"wide", wide, {1600, 1000}, {0, 1, 2, 3, 4, 5}},
      {"wide", wide, {590, 720}, {0, 1, 2, 3, 4, 5}},
      // Salinity 34.00 to 34.19 on a 68-pixel panel leaves no room for two labels half a line
      // apart; speed (one value) and the rest have it.
      {"known", known, {590, 720}, {0, 1, 3, 4, 5}},
  };
  for (const Tcase& c : cases) {
    const Tprofile_layout layout = layout_profile(c.profile, c.size, full_coord_range(c.profile));
    for (std::size_t p : c.panels) {
      ASSERT_TRUE(c.profile.panels[p].note.empty());
      QString shown;
      for (const Taxis_tick& t : layout.panels[p].ticks) shown += t.label + QStringLiteral(" ");
      EXPECT_GE(layout.panels[p].ticks.size(), 2u)
          << c.name << " " << c.profile.panels[p].title << " at " << c.size.width() << "x" << c.size.height()
          << ": " << qPrintable(shown);
    }
  }
  // fitting_ticks alone, on narrow axes of a single value padded by 5 % and of a small span.
  const QFontMetricsF metrics(figure_font(10));
  struct Taxis_case {
    double low, high, length;
  };
  // A coarser step would leave one label on each, a finer one labels too close together.
  const Taxis_case axes[] = {{0.665, 0.735, 60}, {0.665, 0.735, 80}, {33.99, 34.2, 75}, {-0.013, 0.017, 90}, {1.0, 1.2, 60}};
  for (const Taxis_case& c : axes) {
    Taxis_place place;
    place.low = c.low;
    place.high = c.high;
    place.from = place.room_low = 10;
    place.to = place.room_high = 10 + c.length;
    place.edge = 50;
    const std::vector<Taxis_tick> ticks = fitting_ticks(place, metrics, 4);
    const QString where = QStringLiteral("%1..%2 on %3 px").arg(c.low).arg(c.high).arg(c.length);
    ASSERT_EQ(ticks.size(), 2u) << qPrintable(where);
    EXPECT_GE(ticks[1].box.left() - ticks[0].box.right(), metrics.height() / 2) << qPrintable(where);
    const double step = ticks[1].value - ticks[0].value;
    const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
    EXPECT_TRUE(std::abs(mantissa - 1) < 1e-6 || std::abs(mantissa - 2) < 1e-6 || std::abs(mantissa - 5) < 1e-6)
        << qPrintable(where) << " step " << step;
    for (const Taxis_tick& t : ticks) EXPECT_NEAR(t.label.toDouble(), t.value, 1e-9) << qPrintable(where);
  }
}

// One label per quantity whatever file it came from: the units as a TOB table, a NetCDF result
// (UDUNITS-2) and a MAT result without units deliver them give the same headings; no heading
// breaks inside its unit, at any size.
TEST(FigureLayout, HeadingsAlikeForEveryFileTypeAndUnitsWhole) {
  use_offscreen_gui();
  struct Tunits {
    const char* file_type;
    std::vector<std::pair<const char*, const char*>> units;  // column, unit
  };
  const std::vector<Tunits> types = {
      {"TOB", {{"press", "dbar"}, {"temp", "\xB0" "C"}, {"Sal", "psu"}, {"sig_t", "kg/m\xB3"}, {"BVF", "1/s\xB2"}, {"vel", "m/s"}}},
      {"NetCDF", {{"press", "dbar"}, {"temp", "degC"}, {"Sal", "1"}, {"sig_t", "kg m-3"}, {"BVF", "s-2"}, {"vel", "m s-1"}}},
      {"MAT without units", {}},
  };
  std::vector<QStringList> headings;
  for (const Tunits& type : types) {
    Topddata data = known_result(20);
    for (const auto& [column, unit] : type.units) data.units[static_cast<std::size_t>(find_column(data, column))] = unit;
    const Tprofile profile = profile_of(data);
    EXPECT_EQ(profile.coord_unit, "dbar") << type.file_type;
    for (const QSizeF size : figure_sizes) {
      const Tprofile_layout layout = layout_profile(profile, size, full_coord_range(profile));
      const QFontMetricsF metrics(figure_font(layout.font_pixels));
      QStringList texts;
      for (std::size_t p = 0; p < layout.panels.size(); ++p) {
        const Tpanel_frame& frame = layout.panels[p];
        texts << frame.heading;
        // A unit is cut only where the panel is narrower than the unit alone, and then only at
        // its end, with the ellipsis.
        for (const QString& line : frame.heading.split(QLatin1Char('\n'))) {
          if (line.count(QLatin1Char('[')) == line.count(QLatin1Char(']'))) continue;
          EXPECT_TRUE(line.endsWith(QChar(0x2026)) && line.count(QLatin1Char('[')) == 1)
              << type.file_type << " " << size.width() << "x" << size.height() << ": " << qPrintable(frame.heading);
          const QString unit = QStringLiteral("[") + from_cp1252(profile.panels[p].unit) + QLatin1Char(']');
          EXPECT_GT(metrics.horizontalAdvance(unit), frame.plot.width()) << qPrintable(frame.heading);
        }
        if (size.width() >= 590) {
          EXPECT_FALSE(frame.heading.contains(QChar(0x2026))) << size.width() << ": " << qPrintable(frame.heading);
        }
      }
      headings.push_back(texts);
    }
  }
  const std::size_t sizes = std::size(figure_sizes);
  for (std::size_t t = 1; t < types.size(); ++t)
    for (std::size_t k = 0; k < sizes; ++k)
      EXPECT_EQ(headings[t * sizes + k], headings[k]) << types[t].file_type << " at size " << k;
  // At the command line's size every heading is one line with its unit in the display form.
  EXPECT_EQ(headings[4], (QStringList{QStringLiteral("Dissipation rate [W/kg]"), QStringLiteral("Temperature [\u00B0C]"),
                                      QStringLiteral("Salinity [psu]"), QStringLiteral("Sigma-t [kg/m\u00B3]"),
                                      QStringLiteral("N\u00B2 [1/s\u00B2]"), QStringLiteral("Speed [m/s]")}));
}

// The 95 % limits of the combined rate as a band: its pixels lie between the limits, none
// outside them, and a file without limits draws no band.
TEST(FigureLayout, LimitBandBetweenTheLimits) {
  use_offscreen_gui();
  Topddata data = known_result(20);
  std::vector<double> low(20), high(20);
  const std::vector<double>& rate = data.columns[static_cast<std::size_t>(find_column(data, "epsilon"))].values;
  for (std::size_t i = 0; i < 20; ++i) {
    low[i] = rate[i] - 0.6;
    high[i] = rate[i] + 0.4;
  }
  set_column(data, "epsilon_lo", low);
  set_column(data, "epsilon_hi", high);
  // The probes' curves two decades to the right, clear of the band and its surroundings.
  std::vector<double> probe(rate.begin(), rate.end());
  for (double& v : probe) v += 2;
  set_column(data, "epsilon1", probe);
  set_column(data, "epsilon2", probe);
  for (const QSize size : {QSize(590, 720), QSize(1600, 1000)}) {
    const Tprofile profile = profile_of(data);
    ASSERT_EQ(profile.panels[0].band_low.size(), 20u);
    const Tprofile_layout layout = layout_profile(profile, QSizeF(size), full_coord_range(profile));
    const QImage image = render_profile(profile, size, "band");
    // The band's colour over white; grid lines under it shift it a little.
    const QColor band(limit_band_color.red() + (255 - limit_band_color.red()) * (255 - limit_band_color.alpha()) / 255,
                      limit_band_color.green() + (255 - limit_band_color.green()) * (255 - limit_band_color.alpha()) / 255,
                      limit_band_color.blue() + (255 - limit_band_color.blue()) * (255 - limit_band_color.alpha()) / 255);
    int inside = 0;
    int rows = 0;
    for (std::size_t i = 2; i < 18; ++i) {
      if ((i + 1) % 5 == 0) continue;  // the rows of the pressure grid lines
      const double y = layout.y_of(static_cast<double>(i + 1));
      const double lo = layout.x_of(0, low[i]);
      const double hi = layout.x_of(0, high[i]);
      // Halfway between the low limit and the curve, and beyond each limit.
      ++rows;
      inside += color_near(image, QPointF((lo + layout.x_of(0, rate[i])) / 2, y), band, 0, 12);
      for (const double x : {lo - 4, hi + 4})
        EXPECT_FALSE(color_near(image, QPointF(x, y), band, 1, 12)) << "row " << i << " x " << x;
    }
    EXPECT_EQ(inside, rows);
    // The legend names the band.
    bool named = false;
    for (const Tlegend_item& item : layout.panels[0].legend) named = named || item.entry.text == "95 % limits";
    EXPECT_TRUE(named);
  }
  const Tprofile plain = profile_of(known_result(20));
  EXPECT_TRUE(plain.panels[0].band_low.empty());
  EXPECT_TRUE(limit_band(plain, layout_profile(plain, QSizeF(590, 720), full_coord_range(plain)), 0).empty());
}

Tsection section_at(const std::vector<double>& days, Tsection_axis axis) {
  Tsettings settings;
  default_settings(settings);
  std::vector<Tsection_profile> profiles;
  for (std::size_t k = 0; k < days.size(); ++k) {
    Tsection_profile p;
    p.name = "cast" + std::to_string(k + 1);
    p.time = days[k];
    std::string msg;
    EXPECT_TRUE(build_profile(known_result(20), settings, p.profile, msg)) << msg;
    // Each profile its own rate, so that its column shows its own colour.
    for (Tprofile_curve& curve : p.profile.panels[0].curves)
      for (double& v : curve.values) v += 0.5 * static_cast<double>(k);
    profiles.push_back(std::move(p));
  }
  Tsection section;
  std::string msg;
  EXPECT_TRUE(build_section(profiles, axis, section, msg)) << msg;
  return section;
}

// Profiles starting within a second of each other: every column is at least the narrowest
// width, shows its own cells and is found by a click at its middle; the columns keep their order
// and fill the panel.
TEST(FigureLayout, CloseProfilesKeepVisibleColumns) {
  use_offscreen_gui();
  const double second = 1.0 / 86400;
  const std::vector<std::vector<double>> cases = {
      {45000.25, 45000.25 + 0.4 * second, 45000.25 + 0.8 * second, 45000.3},
      {45000.25, 45000.26, 45000.26 + 0.5 * second, 45000.9},
      {45000.0, 45000.0 + second / 10, 45000.0 + 2 * second / 10},
  };
  for (const std::vector<double>& days : cases) {
    const Tsection section = section_at(days, Tsection_axis::time);
    for (const QSize size : {QSize(590, 720), QSize(1600, 1000)}) {
      const Tsection_layout layout = layout_section(section, QSizeF(size), full_section_range(section));
      const QImage image = render_section(section, size, "close");
      const QRectF& plot = layout.panels[0].plot;
      ASSERT_EQ(layout.column_x.size(), days.size() + 1);
      EXPECT_DOUBLE_EQ(layout.column_x.front(), plot.left());
      EXPECT_DOUBLE_EQ(layout.column_x.back(), plot.right());
      for (std::size_t k = 0; k < days.size(); ++k) {
        const double width = layout.column_x[k + 1] - layout.column_x[k];
        EXPECT_GE(width, min_column_width(layout.font_pixels) - 1e-9) << k;
        const double middle = (layout.column_x[k] + layout.column_x[k + 1]) / 2;
        EXPECT_EQ(profile_at(section, layout.position_of(middle)), static_cast<int>(k)) << k;
        EXPECT_NEAR(layout.x_of(section.position[k]), middle, width / 2) << k;
        // The column's cells are coloured (not the white of no cell) at a bin's row.
        const QColor cell = image.pixelColor(QPoint(static_cast<int>(middle), static_cast<int>(layout.y_in(0, 10))));
        EXPECT_NE(cell, QColor(Qt::white)) << k;
      }
      for (std::size_t k = 1; k < days.size(); ++k) {
        const QPoint a(static_cast<int>((layout.column_x[k - 1] + layout.column_x[k]) / 2), static_cast<int>(layout.y_in(0, 10)));
        const QPoint b(static_cast<int>((layout.column_x[k] + layout.column_x[k + 1]) / 2), a.y());
        EXPECT_NE(image.pixelColor(a), image.pixelColor(b)) << "columns " << k - 1 << " and " << k;
      }
      for (const Taxis_tick& t : layout.position_ticks) {
        EXPECT_GE(t.box.left(), plot.left() - layout.font_pixels * 2);
        EXPECT_LE(t.box.right(), plot.right() + layout.font_pixels * 2);
        EXPECT_LE(std::abs(t.box.center().x() - layout.x_of(t.value)), t.box.width() / 2 + 1e-9);
      }
    }
  }
}

// By profile number the ticks fall on whole profiles, labelled as plain integers.
TEST(FigureLayout, ByProfileTicksAtWholeNumbers) {
  use_offscreen_gui();
  for (std::size_t count : {1u, 2u, 3u, 4u, 7u, 40u}) {
    std::vector<double> days(count);
    for (std::size_t k = 0; k < count; ++k) days[k] = 45000 + 0.1 * static_cast<double>(k);
    const Tsection section = section_at(days, Tsection_axis::profile);
    for (const QSizeF size : figure_sizes) {
      const Tsection_layout layout = layout_section(section, size, full_section_range(section));
      EXPECT_FALSE(layout.position_ticks.empty()) << count;
      for (const Taxis_tick& t : layout.position_ticks) {
        EXPECT_EQ(t.value, std::round(t.value)) << count << " profiles";
        EXPECT_FALSE(t.label.contains(QLatin1Char('.'))) << qPrintable(t.label);
        EXPECT_EQ(t.label.toInt(), static_cast<int>(t.value));
      }
    }
  }
}

// One interval far beyond the rates (as the log-normal interval of two values gave) neither
// widens the mean panel's axis nor goes unmarked; the axis spans the rates and the means.
TEST(FigureLayout, OneWideIntervalDoesNotSquashTheMeanAxis) {
  use_offscreen_gui();
  Tsection section = section_at({45000.1, 45000.2, 45000.3}, Tsection_axis::time);
  const Tsection_layout before = layout_section(section, QSizeF(590, 720), full_section_range(section));
  EXPECT_EQ(before.mean.clipped, 0);
  EXPECT_EQ(before.mean.most_count, 3u);
  section.mean[5].high = 7e3;
  section.mean[5].low = 1e-30;
  const Tsection_layout after = layout_section(section, QSizeF(590, 720), full_section_range(section));
  EXPECT_EQ(after.mean.x_low, before.mean.x_low);
  EXPECT_EQ(after.mean.x_high, before.mean.x_high);
  EXPECT_LE(after.mean.x_high, -6);
  EXPECT_EQ(after.mean.clipped, 1);
  // The cut is marked at the right edge, on the bin's row.
  const QImage image = render_section(section, QSize(590, 720), "cut");
  EXPECT_TRUE(color_near(image, QPointF(after.mean.plot.right() - 2, after.y_in(0, section.coord[5])), flag_color, 2, 60));
  const QImage plain = render_section(section_at({45000.1, 45000.2, 45000.3}, Tsection_axis::time), QSize(590, 720), "cut");
  EXPECT_FALSE(color_near(plain, QPointF(after.mean.plot.right() - 2, after.y_in(0, section.coord[5])), flag_color, 2, 60));
}

TEST(FigureLayout, ChosenProfileTitleCarriesItsNumber) {
  EXPECT_EQ(profile_title(QStringLiteral("yo.mrd"), 2), QStringLiteral("yo.mrd, profile 2"));
  EXPECT_EQ(profile_title(QStringLiteral("cruise.nc: cast 3"), 12), QStringLiteral("cruise.nc: cast 3, profile 12"));
}

}  // namespace
