// The section figure of a cruise: the profiles side by side against time (or profile number)
// and a downward pressure (or distance) axis. Coloured panels of log10 "epsilon" (flagged bins
// marked), temperature, salinity and N² (log), sigma-t contours over each, and beside the rate
// panel the cruise's mean dissipation profile with its 95 % interval and the number of profiles
// it rests on per bin (numerics/section_mean.h). Every profile's column keeps a width a cursor
// can find, however close its start is to its neighbours'. The content is a plain
// record (Tsection); the drawing returns its layout, so tests check panels, ranges, the colour
// bars, the marked bins and the contour levels without pixels.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <string>
#include <vector>

#include "app/plot/figure_axes.h"
#include "app/plot/profile_figure.h"
#include "app/plot/profile_panels.h"
#include "app/plot/figure_style.h"
#include "numerics/section_mean.h"

enum class Tsection_axis { time, profile };

// One profile of a section: its name, its start (days since 1899-12-30, missing_value when
// unknown) and its panels as the profile figure builds them from its columns.
struct Tsection_profile {
  std::string name;
  double time = 0;
  Tprofile profile;
};

// One coloured quantity: per profile and bin, profile-major (values[p * bins + b]), in the
// axis coordinate (log10 of the quantity on a log axis), NaN where missing.
struct Tsection_panel {
  std::string title;  // Windows-1252
  std::string unit;   // of the quantity, not of its logarithm
  bool log_axis = false;
  std::vector<double> values;
  std::string note;  // why the panel is empty; empty when it has data
};

struct Tsection {
  Tsection_axis axis = Tsection_axis::time;
  std::string position_title;  // "Time [UTC], 2024-05-01 to 2024-05-03" or "Profile"
  std::vector<double> position;  // per profile, increasing: hours since time_origin, or 1, 2, ...
  double time_origin = 0;  // axis time: midnight before the first profile (days since 1899-12-30)
  std::vector<std::string> names;
  std::string coord_name;
  std::string coord_unit;
  bool towed = false;
  std::vector<double> coord;  // bin centres, increasing
  // Rate ("epsilon", else the first probe's rate), temperature, salinity, N².
  std::vector<Tsection_panel> panels;
  std::vector<char> flagged;     // per cell of the rate: a probe's flag is set
  std::vector<double> sigma_t;   // per cell, NaN where missing (contoured over every panel)
  std::vector<Tsection_mean> mean;  // per bin: the rate over the profiles [W/kg]
  std::size_t bins() const { return coord.size(); }
  std::size_t profiles() const { return position.size(); }
};

// The section of `profiles` (in time order, all on the bin grid of the first): false with msg
// set when there is none, their grids differ, or (axis time) a profile has no time or the
// times do not increase.
bool build_section(const std::vector<Tsection_profile>& profiles, Tsection_axis axis,
                   Tsection& section, std::string& msg);

// Where a coloured panel lies, the range of its colours and what was drawn on it.
struct Tsection_frame {
  QRectF plot;
  QRectF colour_bar;
  double value_low = 0;  // colour range, in axis values (log10 on a log axis)
  double value_high = 1;
  std::vector<Taxis_tick> bar_ticks;
  std::vector<Taxis_tick> coord_ticks;
  int flagged_marked = 0;  // flagged cells with a value inside the shown range
};

// The mean profile's panel: log10 of the rate across, the coordinate down. Its axis spans the
// rates and means of the bins in range; an interval reaching past it is cut at the frame and
// marked there. The number of profiles per bin runs across from 0 at the left to `most_count`
// at the right, as a thin curve; the legend below the panel says so.
struct Tmean_frame {
  QRectF plot;
  double x_low = 0;
  double x_high = 1;
  std::vector<Taxis_tick> ticks;
  std::vector<Taxis_tick> coord_ticks;
  QString title;     // as drawn: shortened with an ellipsis where the room is too narrow
  QRectF title_box;  // above the plot
  std::size_t most_count = 0;
  int clipped = 0;  // bins in range whose interval is cut at the frame
  std::vector<Tlegend_item> legend;
};

// Narrowest column a profile gets [pixels]: where profiles start closer together than that on
// the time axis, the axis is stretched there and squeezed in the wider gaps, so that the columns
// keep their order and fill the panel.
double min_column_width(int font_pixels);

struct Tsection_layout {
  QRectF figure;
  QRectF title_area;
  double position_low = 0;  // profile axis at the panels' left and right edges
  double position_high = 1;
  // Profile k's column spans positions column_edges[k] to [k + 1] (halfway to its neighbours)
  // and pixels column_x[k] to [k + 1]; the profile axis is linear within each column.
  std::vector<double> column_edges;
  std::vector<double> column_x;
  Tcoord_range range;
  std::vector<Tsection_frame> panels;
  Tmean_frame mean;
  std::vector<Taxis_tick> position_ticks;  // below the last panel
  std::vector<double> contour_levels;      // of sigma-t [kg/m³]
  int font_pixels = 12;

  double x_of(double position) const;
  double position_of(double x) const;
  // Pixel row of a coordinate in coloured panel `panel` (the mean panel shares panel 0's rows).
  double y_in(std::size_t panel, double coord) const;
  double coord_in(std::size_t panel, double y) const;
  // The panel (coloured panels 0.., the mean panel as panels.size()) at a point; -1 outside.
  int panel_at(QPointF point) const;
};

// Profile k's start as "2023-03-15 06:00:00 UTC" on a time axis; empty by profile number.
std::string profile_time_text(const Tsection& section, std::size_t k);

// The profile whose column holds `position` (spans end halfway between neighbours); -1 when
// there are no profiles.
int profile_at(const Tsection& section, double position);

Tsection_layout layout_section(const Tsection& section, QSizeF size, Tcoord_range range);
// Every profile and bin, padded as the profile figure pads.
Tcoord_range full_section_range(const Tsection& section);

void draw_section(QPainter& painter, const Tsection& section, const Tsection_layout& layout,
                  const QString& title);

QImage render_section(const Tsection& section, QSize size, const QString& title);
