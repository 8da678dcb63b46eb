/*
 * Supplies the shared look of the figures: a wrapping colour palette, curve pens, a font size
 * scaled to the figure, legends, titles, axis headings and white-backed rendering. Legends take
 * one of two paths. legend_box sizes a framed corner box and draw_legend_box fills it; both
 * measure text with the painter's current font, so that font must be the same for both calls.
 * flow_legend instead measures with figure_font(font_pixels) and lays entries out in rows;
 * legend_rows_height reports the rows' height and draw_legend_items paints them.
 */
#include "app/plot/figure_style.h"

#include <QFontMetricsF>
#include <algorithm>
#include <array>
#include <cmath>

#include "app/plot/text_codec.h"
#include "dataset/text_rules.h"

QColor series_color(std::size_t k) {
  // Indices wrap around the six colours, so curve 7 shares the colour of curve 1.
  static const std::array<QColor, 6> palette = {QColor(0, 114, 178),  QColor(230, 159, 0),
                                                QColor(0, 158, 115),  QColor(204, 121, 167),
                                                QColor(86, 180, 233), QColor(213, 94, 0)};
  return palette[k % palette.size()];
}

QPen curve_pen(const Tprofile_panel& panel, std::size_t k) {
  // The combined curve is only picked out when there are other curves; a lone "epsilon" curve gets
  // colour 0 at width 2.0 like any single curve.
  if (panel.curves.size() > 1 && same_text(panel.curves[k].name, "epsilon"))
    return QPen(Qt::black, 2.5);
  return QPen(series_color(k), panel.curves.size() > 1 ? 1.5 : 2.0);
}

// The width is divided by 1.6, so a wide figure is sized by its height. For example, 960 x 600
// gives min(600, 600) / 60 = 10 pixels, and 1920 x 1200 gives 20; the result stays within 10 to
// 28.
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

// A legend row is 1.4 font pixels tall, and each entry's text begins 2.2 font pixels after its
// left edge.
constexpr double legend_line = 1.4;    // line height, in font pixels
constexpr double legend_swatch = 2.2;  // room for the stroke

// Returns the widest entry text in the painter's current font, or 0 when there are no entries.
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
  // With f = 10 and 3 entries, the height is 3 * 14 + 5 = 47: one row per entry plus a quarter
  // line of margin above and below. The box is inset 0.6 f from both edges of its corner.
  const double width = legend_text_width(painter, entries) + (legend_swatch + 1.2) * f;
  const double height = legend_line * f * static_cast<double>(entries.size()) + f * 0.5;
  const bool right = corner == Qt::TopRightCorner || corner == Qt::BottomRightCorner;
  const bool bottom = corner == Qt::BottomLeftCorner || corner == Qt::BottomRightCorner;
  return QRectF(right ? plot.right() - width - f * 0.6 : plot.left() + f * 0.6,
                bottom ? plot.bottom() - height - f * 0.6 : plot.top() + f * 0.6, width, height);
}

std::vector<Tlegend_item> flow_legend(const std::vector<Tlegend_entry>& entries, QPointF top_left,
                                      double width, int font_pixels) {
  const double f = font_pixels;
  const QFontMetricsF metrics(figure_font(font_pixels));
  const double swatch = legend_swatch * f;
  const double line = legend_line * f;
  std::vector<Tlegend_item> items;
  QPointF at = top_left;
  for (const Tlegend_entry& entry : entries) {
    Tlegend_item item{entry, {}};
    // The room is kept at least one font pixel wide, so even a very narrow legend shows some text
    // before the ellipsis.
    item.entry.text = metrics.elidedText(entry.text, Qt::ElideRight, std::max(width - swatch, f));
    const double item_width = swatch + std::ceil(metrics.horizontalAdvance(item.entry.text)) + 2;
    // An item only wraps when it is not already first in its row, so an item wider than the row
    // takes a row of its own instead of leaving an empty one.
    if (at.x() > top_left.x() && at.x() + item_width > top_left.x() + width) {
      at = QPointF(top_left.x(), at.y() + line);
    }
    item.box = QRectF(at, QSizeF(item_width, line));
    // Neighbouring items in a row are 0.8 font pixels apart.
    at.rx() += item_width + f * 0.8;
    items.push_back(item);
  }
  return items;
}

double legend_rows_height(const std::vector<Tlegend_item>& items, double top) {
  // Starting from `top` makes the result 0 when there are no items.
  double bottom = top;
  for (const Tlegend_item& item : items) bottom = std::max(bottom, item.box.bottom());
  return bottom - top;
}

namespace {

// One entry: the stroke (or ring) at the left of `box`, the text after it.
void draw_legend_entry(QPainter& painter, const Tlegend_entry& entry, const QRectF& box, double f) {
  const double y = box.center().y();
  const double x = box.left();
  const double swatch = legend_swatch * f;
  painter.setPen(entry.pen);
  if (entry.marker) {
    // The ring is centred within the swatch with radius 0.35 f; the stroke stops 0.6 f short of
    // the text, leaving a gap.
    painter.drawEllipse(QPointF(x + swatch / 2 - f * 0.3, y), f * 0.35, f * 0.35);
  } else {
    painter.drawLine(QPointF(x, y), QPointF(x + swatch - f * 0.6, y));
  }
  // The entry's pen is replaced so the text is drawn in the common text colour whatever the stroke
  // looks like.
  painter.setPen(text_color);
  painter.drawText(QRectF(x + swatch, box.top(), box.width() - swatch, box.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, entry.text);
}

}  // namespace

void draw_legend_items(QPainter& painter, const std::vector<Tlegend_item>& items,
                       int font_pixels) {
  // Saving and restoring the painter keeps the entry pens from leaking into later drawing.
  painter.save();
  for (const Tlegend_item& item : items) draw_legend_entry(painter, item.entry, item.box, font_pixels);
  painter.restore();
}

void draw_legend_box(QPainter& painter, const std::vector<Tlegend_entry>& entries,
                     const QRectF& box, int font_pixels) {
  const double f = font_pixels;
  const double text_width = legend_text_width(painter, entries);
  const double line = legend_line * f;
  const double swatch = legend_swatch * f;
  painter.save();
  painter.setPen(QPen(grid_color, 1));
  // The white fill is slightly translucent, so curves under the legend show through faintly.
  painter.setBrush(QColor(255, 255, 255, 230));
  painter.drawRect(box);
  painter.setBrush(Qt::NoBrush);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Rows start a quarter line below the top, which uses half of the 0.5 f margin that legend_box
    // adds.
    const QRectF entry_box(box.left() + f * 0.3, box.top() + f * 0.25 + line * static_cast<double>(i),
                           swatch + text_width + 4, line);
    draw_legend_entry(painter, entries[i], entry_box, f);
  }
  painter.restore();
}

void draw_figure_title(QPainter& painter, const QRectF& area, const QString& title) {
  QFont bold = painter.font();
  bold.setBold(true);
  painter.save();
  painter.setFont(bold);
  painter.setPen(text_color);
  painter.drawText(area, Qt::AlignCenter, title);
  painter.restore();
}

QString coordinate_title(bool towed, const std::string& unit) {
  return QStringLiteral("%1 [%2]").arg(towed ? QStringLiteral("Distance") : QStringLiteral("Pressure"),
                                       from_cp1252(unit));
}

void draw_upright_title(QPainter& painter, QPointF centre, double length, int font_pixels,
                        const QString& text) {
  painter.save();
  painter.translate(centre);
  // After the move to `centre`, turning by -90 degrees makes the text run bottom to top; the
  // rectangle is two font heights tall around the centre line.
  painter.rotate(-90);
  painter.drawText(QRectF(-length / 2, -font_pixels, length, font_pixels * 2), Qt::AlignCenter, text);
  painter.restore();
}

QImage render_on_white(QSize size, const std::function<void(QPainter&)>& draw) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  draw(painter);
  return image;
}

QString heading_lines(const QString& title, const QString& unit, const QFontMetricsF& metrics,
                      double width, int most_lines) {
  // The bracketed unit is added as the last word, so it is never broken across lines.
  const QString unit_text = unit.isEmpty() ? QString() : QStringLiteral("[") + unit + QLatin1Char(']');
  QStringList words = title.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (!unit_text.isEmpty()) words << unit_text;
  QStringList lines;
  // Lines are filled greedily: a word joins the last line if the joined line fits the width, and
  // otherwise starts a new line. A single word wider than the width still gets its own line and is
  // shortened by `fit` below.
  for (const QString& word : words) {
    const QString longer = lines.isEmpty() ? word : lines.back() + QLatin1Char(' ') + word;
    if (!lines.isEmpty() && metrics.horizontalAdvance(longer) <= width)
      lines.back() = longer;
    else
      lines << word;
  }
  const auto fit = [&](const QString& text) { return metrics.elidedText(text, Qt::ElideRight, width); };
  // Without a unit, the overflow lines are joined into the last allowed line; for example, four
  // lines with most_lines 2 keep line one and join lines two to four, to be cut with an ellipsis.
  // With a unit and two or more lines, the heading collapses to the whole title on one line and
  // the unit on the next. On one line, the shortened title is followed by the unit, or the unit
  // stands alone when no room is left.
  if (lines.size() > most_lines) {
    // Too long for its lines: the title is shortened, the unit kept whole where it fits at all.
    if (unit_text.isEmpty()) {
      const QString rest = QStringList(lines.mid(most_lines - 1)).join(QLatin1Char(' '));
      lines = lines.mid(0, most_lines - 1) << rest;
    } else if (most_lines >= 2) {
      lines = {title, unit_text};
    } else {
      const double room = width - metrics.horizontalAdvance(QLatin1Char(' ') + unit_text);
      const QString shortened = metrics.elidedText(title, Qt::ElideRight, std::max(room, 0.0));
      lines = {shortened.isEmpty() || room <= 0 ? unit_text : shortened + QLatin1Char(' ') + unit_text};
    }
  }
  for (QString& line : lines) line = fit(line);
  return lines.join(QLatin1Char('\n'));
}
