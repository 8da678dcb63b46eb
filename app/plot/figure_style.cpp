#include "app/plot/figure_style.h"

#include <QFontMetricsF>
#include <algorithm>
#include <array>
#include <cmath>

#include "dataset/text_rules.h"

QColor series_color(std::size_t k) {
  static const std::array<QColor, 6> palette = {QColor(0, 114, 178),  QColor(230, 159, 0),
                                                QColor(0, 158, 115),  QColor(204, 121, 167),
                                                QColor(86, 180, 233), QColor(213, 94, 0)};
  return palette[k % palette.size()];
}

QPen curve_pen(const Tprofile_panel& panel, std::size_t k) {
  if (panel.curves.size() > 1 && same_text(panel.curves[k].name, "epsilon"))
    return QPen(Qt::black, 2.5);
  return QPen(series_color(k), panel.curves.size() > 1 ? 1.5 : 2.0);
}

int figure_font_pixels(QSizeF size) {
  return std::clamp(static_cast<int>(std::lround(std::min(size.width() / 1.6, size.height()) / 60)),
                    10, 28);
}

QFont figure_font(int pixels) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(pixels);
  return font;
}

namespace {

constexpr double legend_line = 1.4;    // line height, in font pixels
constexpr double legend_swatch = 2.2;  // room for the stroke

double legend_text_width(const QPainter& painter, const std::vector<Tlegend_entry>& entries) {
  const QFontMetricsF metrics(painter.font());
  double width = 0;
  for (const Tlegend_entry& e : entries) width = std::max(width, metrics.horizontalAdvance(e.text));
  return width;
}

}  // namespace

QRectF legend_box(const QPainter& painter, const std::vector<Tlegend_entry>& entries,
                  const QRectF& plot, Qt::Corner corner, int font_pixels) {
  const double f = font_pixels;
  const double width = legend_text_width(painter, entries) + (legend_swatch + 1.2) * f;
  const double height = legend_line * f * static_cast<double>(entries.size()) + f * 0.5;
  const bool right = corner == Qt::TopRightCorner || corner == Qt::BottomRightCorner;
  const bool bottom = corner == Qt::BottomLeftCorner || corner == Qt::BottomRightCorner;
  return QRectF(right ? plot.right() - width - f * 0.6 : plot.left() + f * 0.6,
                bottom ? plot.bottom() - height - f * 0.6 : plot.top() + f * 0.6, width, height);
}

void draw_legend_box(QPainter& painter, const std::vector<Tlegend_entry>& entries,
                     const QRectF& box, int font_pixels) {
  const double f = font_pixels;
  const double text_width = legend_text_width(painter, entries);
  const double line = legend_line * f;
  const double swatch = legend_swatch * f;
  painter.save();
  painter.setPen(QPen(grid_color, 1));
  painter.setBrush(QColor(255, 255, 255, 230));
  painter.drawRect(box);
  painter.setBrush(Qt::NoBrush);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const double y = box.top() + f * 0.25 + line * (static_cast<double>(i) + 0.5);
    const double x = box.left() + f * 0.3;
    painter.setPen(entries[i].pen);
    if (entries[i].marker) {
      painter.drawEllipse(QPointF(x + swatch / 2 - f * 0.3, y), f * 0.35, f * 0.35);
    } else {
      painter.drawLine(QPointF(x, y), QPointF(x + swatch - f * 0.6, y));
    }
    painter.setPen(text_color);
    painter.drawText(QRectF(x + swatch, y - line / 2, text_width + 4, line),
                     Qt::AlignLeft | Qt::AlignVCenter, entries[i].text);
  }
  painter.restore();
}
