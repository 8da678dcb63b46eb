#include "app/plot/profile_figure.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/plot/figure_axes.h"
#include "app/plot/figure_style.h"
#include "app/plot/text_codec.h"

namespace {

// Relative widths: the dissipation panel gets more room than the others.
constexpr double rate_panel_weight = 1.6;
// Height of the panel headings, in font pixels (two lines when a heading wraps).
constexpr double heading_height = 3.2;

void value_span(const Tprofile_panel& panel, double& low, double& high) {
  low = INFINITY;
  high = -INFINITY;
  for (const Tprofile_curve& curve : panel.curves) {
    for (double v : curve.values) {
      if (std::isnan(v)) continue;
      low = std::min(low, v);
      high = std::max(high, v);
    }
  }
}

bool inside(const Tcoord_range& range, double c) {
  return c >= std::min(range.top, range.bottom) && c <= std::max(range.top, range.bottom);
}

// The curve as polyline pieces broken at missing values, clipped to the coordinate range.
QPainterPath curve_path(const Tprofile& profile, const Tprofile_curve& curve,
                        const Tprofile_layout& layout, std::size_t panel) {
  QPainterPath path;
  bool pen_down = false;
  const std::size_t rows = std::min(curve.values.size(), profile.coord.size());
  for (std::size_t i = 0; i < rows; ++i) {
    const double c = profile.coord[i];
    const double v = curve.values[i];
    if (std::isnan(c) || std::isnan(v) || !inside(layout.range, c)) {
      pen_down = false;
      continue;
    }
    const QPointF p(layout.x_of(panel, v), layout.y_of(c));
    if (pen_down) {
      path.lineTo(p);
    } else {
      path.moveTo(p);
      path.addEllipse(p, 1.5, 1.5);  // a lone point stays visible
      path.moveTo(p);
    }
    pen_down = true;
  }
  return path;
}

// Grid lines across the panels at the coordinate ticks, the tick labels and the axis title.
void draw_coordinate_axis(QPainter& painter, const Tprofile& profile,
                          const Tprofile_layout& layout) {
  const QRectF first = layout.panels.front().plot;
  const QRectF last = layout.panels.back().plot;
  painter.setPen(QPen(grid_color, 1));
  for (const Taxis_tick& t : layout.coord_ticks) {
    const double y = layout.y_of(t.value);
    painter.drawLine(QPointF(first.left(), y), QPointF(last.right(), y));
  }
  painter.setPen(text_color);
  for (const Taxis_tick& t : layout.coord_ticks) {
    painter.drawText(t.box, Qt::AlignRight | Qt::AlignVCenter, t.label);
  }
  draw_upright_title(painter, QPointF(layout.figure.left() + layout.font_pixels * 1.2, first.center().y()),
                     first.height(), layout.font_pixels, coordinate_title(profile.towed, profile.coord_unit));
}

void draw_value_axis(QPainter& painter, const Tpanel_frame& frame) {
  for (const Taxis_tick& t : frame.ticks) {
    const double x =
        frame.plot.left() + (t.value - frame.x_low) / (frame.x_high - frame.x_low) * frame.plot.width();
    painter.setPen(QPen(grid_color, 1));
    painter.drawLine(QPointF(x, frame.plot.top()), QPointF(x, frame.plot.bottom()));
    painter.setPen(text_color);
    painter.drawText(t.box, Qt::AlignHCenter | Qt::AlignTop, t.label);
  }
}

// Each curve's colour and name, and the flag marker when a curve has flags; none for a single
// curve or an empty panel.
std::vector<Tlegend_entry> legend_entries(const Tprofile_panel& panel) {
  std::vector<Tlegend_entry> entries;
  if (!panel.note.empty()) return entries;
  bool any_flags = false;
  for (std::size_t k = 0; k < panel.curves.size(); ++k) {
    entries.push_back({from_cp1252(panel.curves[k].name), curve_pen(panel, k), false});
    any_flags = any_flags || !panel.curves[k].flagged.empty();
  }
  if (!panel.band_low.empty())
    entries.push_back({QStringLiteral("95 % limits"), QPen(limit_band_color, 6), false});
  if (any_flags) entries.push_back({QStringLiteral("flagged"), QPen(flag_color, 2), true});
  if (entries.size() < 2) entries.clear();
  return entries;
}

void draw_panel(QPainter& painter, const Tprofile& profile, const Tprofile_layout& layout,
                std::size_t p) {
  const Tprofile_panel& panel = profile.panels[p];
  const Tpanel_frame& frame = layout.panels[p];
  const int font_pixels = layout.font_pixels;
  painter.setPen(text_color);
  painter.drawText(QRectF(frame.plot.left(), layout.title_area.bottom(), frame.plot.width(),
                          layout.font_pixels * heading_height),
                   Qt::AlignHCenter | Qt::AlignVCenter, frame.heading);
  if (!panel.note.empty()) {
    painter.setPen(note_color);
    painter.drawText(frame.plot.adjusted(font_pixels / 2.0, 0, -font_pixels / 2.0, 0),
                     Qt::AlignCenter | Qt::TextWordWrap, from_cp1252(panel.note));
  } else {
    draw_value_axis(painter, frame);
    painter.save();
    painter.setClipRect(frame.plot);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(limit_band_color);
    for (const QPolygonF& band : limit_band(profile, layout, p)) painter.drawPolygon(band);
    painter.setBrush(Qt::NoBrush);
    for (std::size_t k = 0; k < panel.curves.size(); ++k) {
      painter.setPen(curve_pen(panel, k));
      painter.drawPath(curve_path(profile, panel.curves[k], layout, p));
    }
    painter.setPen(QPen(flag_color, 2));
    const double radius = std::max(3.0, font_pixels * 0.35);
    for (const Tprofile_curve& curve : panel.curves) {
      for (std::size_t i = 0;
           i < curve.flagged.size() && i < curve.values.size() && i < profile.coord.size(); ++i) {
        if (!curve.flagged[i] || std::isnan(curve.values[i]) || std::isnan(profile.coord[i]))
          continue;
        painter.drawEllipse(QPointF(layout.x_of(p, curve.values[i]), layout.y_of(profile.coord[i])),
                            radius, radius);
      }
    }
    painter.restore();
    draw_legend_items(painter, frame.legend, font_pixels);
  }
  painter.setPen(QPen(text_color, 1));
  painter.drawRect(frame.plot);
}

}  // namespace

std::vector<QPolygonF> limit_band(const Tprofile& profile, const Tprofile_layout& layout, std::size_t p) {
  std::vector<QPolygonF> bands;
  const Tprofile_panel& panel = profile.panels[p];
  QPolygonF low_side;
  QPolygonF high_side;
  auto flush = [&] {
    if (!low_side.empty()) {
      if (low_side.size() == 1) {  // a lone row: a bar a pixel high
        low_side << low_side.front() + QPointF(0, 1);
        high_side << high_side.front() + QPointF(0, 1);
      }
      QPolygonF polygon = low_side;
      for (auto it = high_side.rbegin(); it != high_side.rend(); ++it) polygon << *it;
      bands.push_back(polygon);
    }
    low_side.clear();
    high_side.clear();
  };
  const std::size_t rows = std::min({panel.band_low.size(), panel.band_high.size(), profile.coord.size()});
  for (std::size_t i = 0; i < rows; ++i) {
    const double c = profile.coord[i];
    const double lo = panel.band_low[i];
    const double hi = panel.band_high[i];
    if (std::isnan(c) || std::isnan(lo) || std::isnan(hi) || !inside(layout.range, c)) {
      flush();
      continue;
    }
    low_side << QPointF(layout.x_of(p, lo), layout.y_of(c));
    high_side << QPointF(layout.x_of(p, hi), layout.y_of(c));
  }
  flush();
  return bands;
}

double Tprofile_layout::y_of(double coord) const {
  const QRectF& plot = panels.front().plot;
  return plot.top() + (coord - range.top) / (range.bottom - range.top) * plot.height();
}

double Tprofile_layout::coord_of(double y) const {
  const QRectF& plot = panels.front().plot;
  return range.top + (y - plot.top()) / plot.height() * (range.bottom - range.top);
}

double Tprofile_layout::x_of(std::size_t panel, double value) const {
  const Tpanel_frame& f = panels[panel];
  return f.plot.left() + (value - f.x_low) / (f.x_high - f.x_low) * f.plot.width();
}

Tcoord_range full_coord_range(const Tprofile& profile) {
  double low = 0;
  double high = 0;
  if (!coordinate_span(profile, low, high)) return {};
  pad_axis_range(false, low, high);
  return {low, high};
}

Tprofile_layout layout_profile(const Tprofile& profile, QSizeF size, Tcoord_range range) {
  Tprofile_layout layout;
  start_figure_layout(layout, size, range);
  const double f = layout.font_pixels;
  const QFontMetricsF metrics(figure_font(layout.font_pixels));
  const double legend_top = layout.title_area.bottom() + f * heading_height;
  const double bottom = size.height() - f * 2.2;
  const double left = f * 7;
  const double right = size.width() - f;
  const double gap = f * 1.2;
  double weights = 0;
  for (std::size_t p = 0; p < profile.panels.size(); ++p)
    weights += p == 0 ? rate_panel_weight : 1.0;
  const double usable =
      right - left - gap * static_cast<double>(std::max<std::size_t>(profile.panels.size(), 1) - 1);
  // Across: the panels side by side; each legend flows over its panel's width.
  double x = left;
  double legend_height = 0;
  for (std::size_t p = 0; p < profile.panels.size(); ++p) {
    const Tprofile_panel& panel = profile.panels[p];
    Tpanel_frame frame;
    const double width = std::max(usable * (p == 0 ? rate_panel_weight : 1.0) / weights, 1.0);
    frame.plot = QRectF(x, 0, width, 1);
    frame.log_axis = panel.log_axis;
    frame.heading = heading_lines(from_cp1252(panel.title), from_cp1252(panel.unit), metrics, width, 2);
    value_span(panel, frame.x_low, frame.x_high);
    pad_axis_range(panel.log_axis, frame.x_low, frame.x_high);
    frame.legend = flow_legend(legend_entries(panel), QPointF(x, legend_top), width, layout.font_pixels);
    legend_height = std::max(legend_height, legend_rows_height(frame.legend, legend_top));
    layout.panels.push_back(frame);
    x += width + gap;
  }
  // Down: headings, the legends' strip, the plots and below them the value labels.
  const double top = legend_top + (legend_height > 0 ? legend_height + f * 0.4 : 0);
  for (std::size_t p = 0; p < layout.panels.size(); ++p) {
    Tpanel_frame& frame = layout.panels[p];
    frame.plot.setTop(top);
    frame.plot.setHeight(std::max(bottom - top, 1.0));
    if (!profile.panels[p].note.empty()) continue;
    // Labels may reach halfway into the gaps between panels, and not past the figure's edge.
    Taxis_place place;
    place.log_axis = frame.log_axis;
    place.low = frame.x_low;
    place.high = frame.x_high;
    place.from = frame.plot.left();
    place.to = frame.plot.right();
    place.room_low = p == 0 ? frame.plot.left() : frame.plot.left() - gap / 2 + 1;
    place.room_high = std::min(frame.plot.right() + gap / 2 - 1, size.width());
    place.edge = frame.plot.bottom() + 2;
    frame.ticks = fitting_ticks(place, metrics, 4);
  }
  if (!layout.panels.empty()) {
    const QRectF& plot = layout.panels.front().plot;
    layout.coord_ticks =
        coordinate_ticks(plot, range.top, range.bottom, metrics, plot.left() - f * 0.3, f, 10);
  }
  return layout;
}

void draw_profile(QPainter& painter, const Tprofile& profile, const Tprofile_layout& layout,
                  const QString& title) {
  painter.save();
  painter.setFont(figure_font(layout.font_pixels));
  painter.setPen(text_color);
  draw_figure_title(painter, layout.title_area, title);
  if (!layout.panels.empty()) {
    draw_coordinate_axis(painter, profile, layout);
    for (std::size_t p = 0; p < layout.panels.size(); ++p) draw_panel(painter, profile, layout, p);
  }
  painter.restore();
}

QString profile_title(const QString& name, std::size_t number) {
  return name + QStringLiteral(", profile %1").arg(number);
}

QImage render_profile(const Tprofile& profile, QSize size, const QString& title) {
  return render_on_white(size, [&](QPainter& painter) {
    draw_profile(painter, profile, layout_profile(profile, QSizeF(size), full_coord_range(profile)),
                 title);
  });
}
