/*
 * Draws the shear spectra of one bin as a log-log figure: each probe's spectrum against
 * wavenumber, with optional model, pre-cleaning and acceleration curves, the wavenumber band used
 * and a K_max line. layout_spectra fixes the log ranges from every probe's positive values, the
 * plot rectangle and the ticks. draw_spectra draws from that layout without recomputing it, and
 * render_spectra chains the two onto a white image. The legend adds a line style only when some
 * probe meets the same condition the drawing uses, so legend and curves stay in step.
 */
#include "app/plot/spectra_figure.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "app/plot/figure_axes.h"
#include "app/plot/figure_style.h"
#include "app/plot/text_codec.h"

namespace {

// Widens [low, high] by the log10 of each value; zero, negative, NaN and infinite values are
// skipped, so a series with none left leaves the range as it was.
void extend(const std::vector<double>& values, double& low, double& high) {
  for (double v : values) {
    if (!(v > 0) || !std::isfinite(v)) continue;
    low = std::min(low, std::log10(v));
    high = std::max(high, std::log10(v));
  }
}

// The series against wavenumber, broken where a value is not positive.
template <class Map>
QPainterPath series_path(const std::vector<double>& k, const std::vector<double>& values,
                         Map&& y_of, const Tspectra_layout& layout) {
  // The path stops at the shorter of the two vectors. A point with no logarithm lifts the pen, so
  // the next valid point starts a new segment rather than joining across the gap.
  QPainterPath path;
  bool pen_down = false;
  for (std::size_t i = 0; i < k.size() && i < values.size(); ++i) {
    if (!(k[i] > 0) || !(values[i] > 0) || !std::isfinite(values[i])) {
      pen_down = false;
      continue;
    }
    const QPointF p(layout.x_of(k[i]), y_of(values[i]));
    if (pen_down) {
      path.lineTo(p);
    } else {
      path.moveTo(p);
    }
    pen_down = true;
  }
  return path;
}

void draw_log_axes(QPainter& painter, const Tspectra_layout& layout) {
  const QRectF& plot = layout.plot;
  const double f = layout.font_pixels;
  for (const Taxis_tick& t : layout.k_ticks) {
    // Tick values are already log10, so the same linear map as x_of is applied without a second
    // logarithm.
    const double x = plot.left() +
                     (t.value - layout.log_k_low) / (layout.log_k_high - layout.log_k_low) * plot.width();
    painter.setPen(QPen(grid_color, 1));
    painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    painter.setPen(text_color);
    painter.drawText(t.box, Qt::AlignHCenter | Qt::AlignTop, t.label);
  }
  for (const Taxis_tick& t : layout.s_ticks) {
    const double y = plot.bottom() - (t.value - layout.log_s_low) /
                                         (layout.log_s_high - layout.log_s_low) * plot.height();
    painter.setPen(QPen(grid_color, 1));
    painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    painter.setPen(text_color);
    painter.drawText(t.box, Qt::AlignRight | Qt::AlignVCenter, t.label);
  }
  // Acceleration ticks get labels only; their grid lines would not match the spectrum grid, since
  // that axis has its own range.
  for (const Taxis_tick& t : layout.a_ticks) {
    painter.drawText(t.box, Qt::AlignLeft | Qt::AlignVCenter, t.label);
  }
  painter.setPen(text_color);
  painter.drawText(QRectF(plot.left(), plot.bottom() + f * 1.6, plot.width(), f * 1.6),
                   Qt::AlignCenter, QStringLiteral("Wavenumber [cpm]"));
  painter.save();
  painter.translate(f * 1.2, plot.center().y());
  painter.rotate(-90);
  painter.drawText(QRectF(-plot.height() / 2, -f, plot.height(), f * 2), Qt::AlignCenter,
                   QString::fromUtf8("Shear spectrum [s\u207B\u00B2/cpm]"));
  painter.restore();
  // The right-hand title is rotated +90 so it reads top to bottom, mirroring the left one; it
  // appears only when some probe has a positive acceleration value.
  if (layout.acceleration_axis) {
    painter.save();
    painter.translate(layout.plot.right() + f * 5.4, plot.center().y());
    painter.rotate(90);
    painter.drawText(QRectF(-plot.height() / 2, -f, plot.height(), f * 2), Qt::AlignCenter,
                     QString::fromUtf8("Acceleration spectrum [(m/s\u00B2)\u00B2/cpm]"));
    painter.restore();
  }
}

bool drawn_band(const Tprobe_spectrum& probe) {
  // band_low must be positive because x_of takes its logarithm; an empty or reversed band is not
  // drawn.
  return probe.band_high > probe.band_low && probe.band_low > 0;
}

// Matches what series_path can draw: a series with no positive finite value draws nothing, so it
// gets no legend line.
bool any_positive(const std::vector<double>& values) {
  return std::any_of(values.begin(), values.end(), [](double v) { return v > 0 && std::isfinite(v); });
}

// The legend's lines, each only when the figure draws it for some probe.
std::vector<Tlegend_entry> legend_entries(const Tsection_spectra& section, int font_pixels) {
  std::vector<Tlegend_entry> entries;
  bool any_model = false;
  bool any_uncleaned = false;
  bool any_acceleration = false;
  bool any_band = false;
  bool any_k_max = false;
  // Every probe gets its own line, even one with no estimate, in the same series_color as its
  // curve.
  for (std::size_t k = 0; k < section.probes.size(); ++k) {
    const Tprobe_spectrum& probe = section.probes[k];
    entries.push_back({probe_legend(probe), QPen(series_color(k), 2)});
    any_model = any_model || any_positive(probe.model);
    any_uncleaned = any_uncleaned || any_positive(probe.uncleaned);
    any_acceleration = any_acceleration || any_positive(probe.acceleration);
    any_band = any_band || drawn_band(probe);
    any_k_max = any_k_max || probe.k_max > 0;
  }
  if (any_model)
    entries.push_back({QStringLiteral("universal spectrum at the estimate"),
                       QPen(text_color, 1.5, Qt::DashLine)});
  if (any_uncleaned)
    entries.push_back(
        {QStringLiteral("before vibration cleaning"), QPen(note_color, 1, Qt::DotLine)});
  if (any_acceleration)
    entries.push_back(
        {QStringLiteral("acceleration (right axis)"), QPen(note_color, 1.5, Qt::DashDotLine)});
  // The band's pen width follows the font so the swatch looks like a shaded strip, not a line.
  if (any_band)
    entries.push_back({QStringLiteral("band used"), QPen(QColor(0, 0, 0, 60), font_pixels * 0.6)});
  if (any_k_max) entries.push_back({QStringLiteral("K_max (dashed)"), QPen(text_color, 2, Qt::DashLine)});
  return entries;
}

void draw_legend(QPainter& painter, const Tsection_spectra& section,
                 const Tspectra_layout& layout) {
  // The box sits in the plot's bottom-left corner, where falling shear spectra usually leave room.
  const std::vector<Tlegend_entry> entries = legend_entries(section, layout.font_pixels);
  draw_legend_box(
      painter, entries,
      legend_box(painter, entries, layout.plot, Qt::BottomLeftCorner, layout.font_pixels),
      layout.font_pixels);
}

}  // namespace

double Tspectra_layout::x_of(double wavenumber) const {
  // Example: log_k_low 0, log_k_high 2, plot left 90 and width 600: wavenumber 10 gives log 1,
  // halfway, so x = 390.
  return plot.left() +
         (std::log10(wavenumber) - log_k_low) / (log_k_high - log_k_low) * plot.width();
}

double Tspectra_layout::y_of(double spectrum) const {
  // Larger spectra go up: the offset is subtracted from the plot's bottom edge.
  return plot.bottom() -
         (std::log10(spectrum) - log_s_low) / (log_s_high - log_s_low) * plot.height();
}

double Tspectra_layout::y_of_acceleration(double value) const {
  return plot.bottom() - (std::log10(value) - log_a_low) / (log_a_high - log_a_low) * plot.height();
}

QString probe_legend(const Tprobe_spectrum& probe) {
  // The name is decoded from Windows-1252 so characters outside ASCII come out right.
  QString text = from_cp1252(probe.name) + QStringLiteral(": ");
  text += probe.epsilon > 0 ? QString::fromUtf8("\u03B5 = ") +
                                  QString::number(probe.epsilon, 'g', 3) + QStringLiteral(" W/kg")
                            : QStringLiteral("no estimate");
  // Example: epsilon 1.234e-8, fm 0.456, flags 3 gives "name: ε = 1.23e-08 W/kg, FM 0.46, flags
  // 3". Flags are also shown without a figure of merit when they are nonzero.
  if (probe.fm >= 0) text += QStringLiteral(", FM ") + QString::number(probe.fm, 'f', 2);
  if (probe.fm >= 0 || probe.flags != 0)
    text += QStringLiteral(", flags ") + QString::number(probe.flags);
  return text;
}

Tspectra_layout layout_spectra(const Tsection_spectra& section, QSizeF size) {
  Tspectra_layout layout;
  layout.font_pixels = figure_font_pixels(size);
  // Ranges start reversed, so after the loop low > high means no usable value was found.
  double k_low = INFINITY;
  double k_high = -INFINITY;
  double s_low = INFINITY;
  double s_high = -INFINITY;
  double a_low = INFINITY;
  double a_high = -INFINITY;
  for (const Tprobe_spectrum& probe : section.probes) {
    extend(probe.wavenumber, k_low, k_high);
    extend(probe.spectrum, s_low, s_high);
    extend(probe.model, s_low, s_high);
    extend(probe.uncleaned, s_low, s_high);
    extend(probe.acceleration, a_low, a_high);
  }
  // The acceleration axis is used only when some probe has a positive acceleration; it then widens
  // the right margin for its labels and title.
  layout.acceleration_axis = a_low <= a_high;
  pad_axis_range(true, k_low, k_high);
  pad_axis_range(true, s_low, s_high);
  pad_axis_range(true, a_low, a_high);
  layout.log_k_low = k_low;
  layout.log_k_high = k_high;
  layout.log_s_low = s_low;
  layout.log_s_high = s_high;
  layout.log_a_low = a_low;
  layout.log_a_high = a_high;
  const double f = layout.font_pixels;
  const double right = layout.acceleration_axis ? f * 7 : f * 1.5;
  // Margins leave room for the title above, the labels and axis title below and at the sides.
  // Example: font 12 on 800×600 with no acceleration gives plot (90, 36, 692, 520.8). The 1-pixel
  // minimum keeps the width and height positive on tiny images.
  layout.plot = QRectF(f * 7.5, f * 3, std::max(size.width() - f * 7.5 - right, 1.0),
                       std::max(size.height() - f * 3 - f * 3.6, 1.0));
  const QRectF& plot = layout.plot;
  const QFontMetricsF metrics(figure_font(layout.font_pixels));
  // The wavenumber labels stay right of the spectrum labels, and left of the acceleration
  // labels when there are some.
  const double k_room_high = layout.acceleration_axis ? plot.right() : size.width();
  Taxis_place k_axis{true, k_low, k_high, plot.left(), plot.right(), plot.left(), k_room_high,
                     true, plot.bottom() + 2, false, {}};
  layout.k_ticks = fitting_ticks(k_axis, metrics, 8);
  // Spectrum labels may reach 0.75 font heights past the plot's top and bottom so the end ticks
  // can be labelled; they are placed just left of the frame.
  Taxis_place s_axis{true,          s_low, s_high, plot.bottom(), plot.top(), plot.top() - f * 0.75,
                     plot.bottom() + f * 0.75, false, plot.left() - f * 0.4, false, {}};
  layout.s_ticks = fitting_ticks(s_axis, metrics, 8);
  if (layout.acceleration_axis) {
    // The acceleration axis copies the spectrum axis's vertical room and spacing, takes its own
    // range, and puts its labels after an edge just right of the frame.
    Taxis_place a_axis = s_axis;
    a_axis.low = a_low;
    a_axis.high = a_high;
    a_axis.edge = plot.right() + f * 0.4;
    a_axis.labels_after = true;
    layout.a_ticks = fitting_ticks(a_axis, metrics, 8);
  }
  return layout;
}

QString spectra_title(const Tsection_spectra& section, const QString& file) {
  // Example: "Pressure 12.3 dbar, method" for coord 12.34; the coordinate always has one decimal.
  QString title = QStringLiteral("%1 %2 %3")
                      .arg(from_cp1252(section.coord_name), QString::number(section.coord, 'f', 1),
                           from_cp1252(section.coord_unit));
  if (!section.method.empty()) title += QStringLiteral(", ") + from_cp1252(section.method);
  // The file name, when given, leads with a colon and two spaces.
  return file.isEmpty() ? title : file + QStringLiteral(":  ") + title;
}

std::vector<QString> spectra_legend_texts(const Tsection_spectra& section) {
  std::vector<QString> texts;
  // Font size 12 affects only the band swatch's pen width, not the texts, so the list matches any
  // figure size.
  for (const Tlegend_entry& entry : legend_entries(section, 12)) texts.push_back(entry.text);
  return texts;
}

void draw_spectra(QPainter& painter, const Tsection_spectra& section,
                  const Tspectra_layout& layout, const QString& file) {
  painter.save();
  painter.setFont(figure_font(layout.font_pixels));
  const double f = layout.font_pixels;
  painter.setPen(text_color);
  // The title is centred over the plot plus one font width, not the whole image, so it stays above
  // the curves when the right margin is wide.
  painter.drawText(QRectF(0, 0, layout.plot.right() + f, f * 2.6), Qt::AlignCenter,
                   spectra_title(section, file));
  draw_log_axes(painter, layout);
  painter.save();
  // Clipping keeps curves whose values lie outside the padded ranges from drawing over the labels.
  painter.setClipRect(layout.plot);
  // All bands are filled before any curve, so the translucent fills never cover another probe's
  // lines.
  for (std::size_t k = 0; k < section.probes.size(); ++k) {
    const Tprobe_spectrum& probe = section.probes[k];
    QColor band = series_color(k);
    band.setAlpha(40);
    if (drawn_band(probe)) {
      const double x0 = layout.x_of(probe.band_low);
      painter.fillRect(
          QRectF(x0, layout.plot.top(), layout.x_of(probe.band_high) - x0, layout.plot.height()),
          band);
    }
  }
  painter.setRenderHint(QPainter::Antialiasing, true);
  auto y_spectrum = [&](double v) { return layout.y_of(v); };
  auto y_acceleration = [&](double v) { return layout.y_of_acceleration(v); };
  // Within each probe the order is uncleaned, acceleration, measured spectrum, model, so the
  // measured spectrum and its model lie on top.
  for (std::size_t k = 0; k < section.probes.size(); ++k) {
    const Tprobe_spectrum& probe = section.probes[k];
    const QColor color = series_color(k);
    painter.setPen(QPen(note_color, 1, Qt::DotLine));
    painter.drawPath(series_path(probe.wavenumber, probe.uncleaned, y_spectrum, layout));
    painter.setPen(QPen(note_color, 1.5, Qt::DashDotLine));
    painter.drawPath(series_path(probe.wavenumber, probe.acceleration, y_acceleration, layout));
    painter.setPen(QPen(color, 2));
    painter.drawPath(series_path(probe.wavenumber, probe.spectrum, y_spectrum, layout));
    painter.setPen(QPen(color.darker(140), 1.5, Qt::DashLine));
    painter.drawPath(series_path(probe.wavenumber, probe.model, y_spectrum, layout));
    if (probe.k_max > 0) {
      // An upright line needs no smoothing; unsmoothed it keeps the probe's exact colour.
      const double x = std::round(layout.x_of(probe.k_max));
      painter.setRenderHint(QPainter::Antialiasing, false);
      painter.setPen(QPen(color, 2, Qt::DashLine));
      painter.drawLine(QPointF(x, layout.plot.top()), QPointF(x, layout.plot.bottom()));
      painter.setRenderHint(QPainter::Antialiasing, true);
    }
  }
  // Restoring removes the clip before the legend and frame are drawn. The frame comes last, so it
  // lies over curve ends and band edges.
  painter.restore();
  draw_legend(painter, section, layout);
  painter.setPen(QPen(text_color, 1));
  painter.drawRect(layout.plot);
  painter.restore();
}

QImage render_spectra(const Tsection_spectra& section, QSize size, const QString& file) {
  // The image is filled white first because Format_RGB32 starts with undefined pixels and the
  // figure paints only its own parts.
  QImage image(size, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  draw_spectra(painter, section, layout_spectra(section, QSizeF(size)), file);
  return image;
}
