// The profile figure: the panels of a Tprofile side by side, sharing a coordinate axis that
// grows downward (pressure, or distance when towed). Drawn with QPainter, so the window and
// the command line draw the same picture.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <vector>

#include "app/plot/figure_axes.h"
#include "app/plot/figure_style.h"
#include "app/plot/profile_panels.h"

// The coordinate at the top and at the bottom of the panels.
struct Tcoord_range {
  double top = 0;
  double bottom = 1;
};

// Where a panel's plot area lies and which axis values its edges stand for; its value ticks
// below the plot and its legend in a strip above it (the legend never covers the curves).
struct Tpanel_frame {
  QString heading;  // "Title [unit]" as drawn above the legend, in one or two lines
  QRectF plot;
  double x_low = 0;
  double x_high = 1;
  bool log_axis = false;
  std::vector<Taxis_tick> ticks;
  std::vector<Tlegend_item> legend;
};

struct Tprofile_layout {
  QRectF figure;
  QRectF title_area;
  Tcoord_range range;
  std::vector<Tpanel_frame> panels;
  std::vector<Taxis_tick> coord_ticks;  // left of the first panel
  int font_pixels = 12;

  // Pixel row of a coordinate, and the coordinate of a pixel row.
  double y_of(double coord) const;
  double coord_of(double y) const;
  // Pixel column of an axis value (log10 of the quantity on a log axis) in panel `panel`.
  double x_of(std::size_t panel, double value) const;
};

// What every figure's layout starts with: the figure's rectangle, its font size, the coordinate
// range (one of no height widened to one unit, in `range` too) and the title strip across the top.
template <class Layout>
void start_figure_layout(Layout& layout, QSizeF size, Tcoord_range& range) {
  layout.figure = QRectF(QPointF(0, 0), size);
  layout.font_pixels = figure_font_pixels(size);
  if (range.bottom == range.top) range.bottom = range.top + 1;
  layout.range = range;
  layout.title_area = QRectF(0, 0, size.width(), layout.font_pixels * 2.2);
}

// The whole profile, or [0, 1] without coordinates.
Tcoord_range full_coord_range(const Tprofile& profile);

// Panel geometry for a figure of `size` pixels; x ranges cover every value of the panel. The
// ticks of each axis are as many as their labels have room for, so that no two labels of the
// figure overlap at any size.
Tprofile_layout layout_profile(const Tprofile& profile, QSizeF size, Tcoord_range range);

// The band of the 95 % limits around the combined rate, as polygons broken where a limit is
// missing, for rows inside the range; a lone row gives a short bar across.
std::vector<QPolygonF> limit_band(const Tprofile& profile, const Tprofile_layout& layout, std::size_t panel);

// Draws the figure; `title` heads it (a file name, say). Only rows inside the range show.
void draw_profile(QPainter& painter, const Tprofile& profile, const Tprofile_layout& layout,
                  const QString& title);

// The title of profile `number` (from 1) of a recording or a cruise: "<name>, profile <number>",
// in the window and on the pictures alike.
QString profile_title(const QString& name, std::size_t number);

// The figure as an image of `size` pixels on white.
QImage render_profile(const Tprofile& profile, QSize size, const QString& title);
