// Colours, pens and fonts the figures share.
#pragma once

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <functional>
#include <QPainter>
#include <QPen>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <vector>

#include "app/plot/profile_panels.h"

inline const QColor text_color(20, 20, 20);
inline const QColor grid_color(215, 215, 215);
inline const QColor note_color(110, 110, 110);
inline const QColor flag_color(220, 30, 30);
// The band of the 95 % limits around a combined rate.
inline const QColor limit_band_color(90, 140, 210, 80);

// Colour of the k-th probe or curve of a figure (a qualitative palette that stays apart on
// white and in grey print).
QColor series_color(std::size_t k);

// Pen of curve k of a panel: the combined "epsilon" thick and black, other curves thinner in
// the series colours.
QPen curve_pen(const Tprofile_panel& panel, std::size_t k);

// Text size for a figure: readable on a report page whatever the pixel size.
int figure_font_pixels(QSizeF size);
QFont figure_font(int pixels);

// One line of a legend: a short stroke in the pen (a ring with `marker`) and the text.
struct Tlegend_entry {
  QString text;
  QPen pen;
  bool marker = false;
};

// A legend entry with the rectangle it takes in the figure (the stroke, then the text).
struct Tlegend_item {
  Tlegend_entry entry;
  QRectF box;
};

// Entries laid out in rows of `width` pixels from `top_left`, as many to a row as fit; a text
// too long for a row alone is shortened with an ellipsis.
std::vector<Tlegend_item> flow_legend(const std::vector<Tlegend_entry>& entries, QPointF top_left,
                                      double width, int font_pixels);
// Height of the rows flow_legend filled, 0 without entries.
double legend_rows_height(const std::vector<Tlegend_item>& items, double top);
// Draws entries laid out by flow_legend.
void draw_legend_items(QPainter& painter, const std::vector<Tlegend_item>& items,
                       int font_pixels);

// Where the legend's framed box goes in that corner of `plot`, for the painter's font.
QRectF legend_box(const QPainter& painter, const std::vector<Tlegend_entry>& entries,
                  const QRectF& plot, Qt::Corner corner, int font_pixels);
// Draws the legend into `box` (from legend_box).
void draw_legend_box(QPainter& painter, const std::vector<Tlegend_entry>& entries,
                     const QRectF& box, int font_pixels);

// A panel's heading "Title [unit]" in at most `most_lines` lines of `width` pixels: broken
// between the title's words only, the bracketed unit kept whole on one line, the last line
// shortened with an ellipsis when the rest does not fit. Lines are joined by '\n'.
QString heading_lines(const QString& title, const QString& unit, const QFontMetricsF& metrics,
                      double width, int most_lines);

// The figure's title, bold, centred in `area`.
void draw_figure_title(QPainter& painter, const QRectF& area, const QString& title);

// "Pressure [dbar]", or "Distance [m]" when towed; `unit` in Windows-1252.
QString coordinate_title(bool towed, const std::string& unit);
// Text written upward, centred on `centre` along `length` pixels (an upright axis's title).
void draw_upright_title(QPainter& painter, QPointF centre, double length, int font_pixels,
                        const QString& text);

// An image of `size` pixels on white, painted by `draw`.
QImage render_on_white(QSize size, const std::function<void(QPainter&)>& draw);
