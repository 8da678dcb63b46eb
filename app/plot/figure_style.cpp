#include "app/plot/figure_style.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "dataset/text_rules.h"

QColor series_color(std::size_t k) {
  static const std::array<QColor, 6> palette = {QColor(0, 114, 178), QColor(230, 159, 0), QColor(0, 158, 115),
                                                QColor(204, 121, 167), QColor(86, 180, 233), QColor(213, 94, 0)};
  return palette[k % palette.size()];
}

QPen curve_pen(const Tprofile_panel& panel, std::size_t k) {
  if (panel.curves.size() > 1 && same_text(panel.curves[k].name, "epsilon")) return QPen(Qt::black, 2.5);
  return QPen(series_color(k), panel.curves.size() > 1 ? 1.5 : 2.0);
}

int figure_font_pixels(QSizeF size) {
  return std::clamp(static_cast<int>(std::lround(std::min(size.width() / 1.6, size.height()) / 60)), 10, 28);
}

QFont figure_font(int pixels) {
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(pixels);
  return font;
}
