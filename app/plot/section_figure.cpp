#include "app/plot/section_figure.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "app/plot/figure_style.h"
#include "app/plot/text_codec.h"
#include "dataset/opd_data.h"
#include "dataset/text_rules.h"
#include "files/date_time.h"
#include "numerics/contour_lines.h"

namespace {

constexpr double no_value = std::numeric_limits<double>::quiet_NaN();

// The mean panel's interval band and its curve of profile counts.
const QColor mean_band_color(150, 190, 230);
const QColor count_color(150, 150, 150);

// The panels of Tprofile (profile_panels.h) the section colours, in its order.
constexpr std::array<const char*, 4> section_titles = {"Dissipation rate", "Temperature",
                                                       "Salinity", "N\xB2"};
constexpr std::size_t sigma_t_panel_of_profile = 3;

// The profile's panel of that title, or nullptr.
const Tprofile_panel* panel_titled(const Tprofile& profile, const char* title) {
  for (const Tprofile_panel& panel : profile.panels) {
    if (panel.title == title) return &panel;
  }
  return nullptr;
}

// The curve a section colours: the combined "epsilon" of the rate panel, else its first
// curve; the single curve of the others.
const Tprofile_curve* section_curve(const Tprofile_panel& panel) {
  if (panel.curves.empty()) return nullptr;
  for (const Tprofile_curve& curve : panel.curves) {
    if (same_text(curve.name, "epsilon")) return &curve;
  }
  return &panel.curves.front();
}

bool same_grid(const std::vector<double>& a, const std::vector<double>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(std::abs(a[i] - b[i]) <= 1e-9 * std::max(1.0, std::abs(a[i])))) return false;
  }
  return true;
}

bool has_value(const std::vector<double>& values) {
  return std::any_of(values.begin(), values.end(), [](double v) { return !std::isnan(v); });
}

// Colour of t in [0, 1] along a map of evenly spaced stops.
template <std::size_t N>
QRgb map_colour(const std::array<std::array<int, 3>, N>& stops, double t) {
  t = std::clamp(t, 0.0, 1.0) * static_cast<double>(N - 1);
  const std::size_t i = std::min(static_cast<std::size_t>(t), N - 2);
  const double f = t - static_cast<double>(i);
  auto mix = [&](std::size_t c) {
    return static_cast<int>(std::lround(stops[i][c] + f * (stops[i + 1][c] - stops[i][c])));
  };
  return qRgb(mix(0), mix(1), mix(2));
}

// Perceptually ordered maps: dark-to-bright for rates and N², blue-to-red for temperature,
// purple-to-green for salinity.
QRgb panel_colour(std::size_t panel, double t) {
  static const std::array<std::array<int, 3>, 5> rate = {
      {{68, 1, 84}, {59, 82, 139}, {33, 145, 140}, {94, 201, 98}, {253, 231, 37}}};
  static const std::array<std::array<int, 3>, 5> thermal = {
      {{4, 35, 80}, {46, 103, 176}, {176, 176, 176}, {222, 107, 64}, {140, 16, 24}}};
  static const std::array<std::array<int, 3>, 4> haline = {
      {{42, 24, 108}, {20, 100, 140}, {60, 160, 110}, {230, 240, 140}}};
  switch (panel) {
    case 1: return map_colour(thermal, t);
    case 2: return map_colour(haline, t);
    default: return map_colour(rate, t);
  }
}

// Index of the value spans end halfway between neighbours; values increase.
int nearest_index(const std::vector<double>& values, double at) {
  if (values.empty()) return -1;
  const auto above = std::lower_bound(values.begin(), values.end(), at);
  if (above == values.begin()) return 0;
  if (above == values.end()) return static_cast<int>(values.size()) - 1;
  const auto below = above - 1;
  return static_cast<int>((at - *below <= *above - at ? below : above) - values.begin());
}

// Half the spacing at the ends of a grid: a column or row reaches that far past its centre.
double end_half_step(const std::vector<double>& values) {
  return values.size() > 1 ? (values[1] - values[0]) / 2 : 0.5;
}

QString heading(const Tsection_panel& panel, const QFontMetricsF& metrics, double width) {
  return heading_lines(from_cp1252((panel.log_axis ? "log10 " : "") + panel.title), from_cp1252(panel.unit),
                       metrics, width, 1);
}

}  // namespace

bool build_section(const std::vector<Tsection_profile>& profiles, Tsection_axis axis,
                   Tsection& section, std::string& msg) {
  section = Tsection{};
  section.axis = axis;
  if (profiles.empty()) {
    msg = "no profiles to draw";
    return false;
  }
  const Tprofile& first = profiles.front().profile;
  section.coord = first.coord;
  section.coord_name = first.coord_name;
  section.coord_unit = first.coord_unit;
  section.towed = first.towed;
  for (std::size_t b = 1; b < section.coord.size(); ++b) {
    if (!(section.coord[b] > section.coord[b - 1])) {
      msg = "the bins of \"" + profiles.front().name + "\" do not increase";
      return false;
    }
  }
  const std::size_t bins = section.coord.size();
  const std::size_t count = profiles.size();
  const double day = std::floor(profiles.front().time);
  if (axis == Tsection_axis::time) section.time_origin = day;
  section.position_title = "Profile";
  for (const char* title : section_titles) {
    Tsection_panel panel;
    panel.title = title;
    panel.values.assign(count * bins, no_value);
    section.panels.push_back(panel);
  }
  section.flagged.assign(count * bins, 0);
  section.sigma_t.assign(count * bins, no_value);
  for (std::size_t p = 0; p < count; ++p) {
    const Tsection_profile& source = profiles[p];
    if (!same_grid(source.profile.coord, section.coord)) {
      msg = "\"" + source.name + "\" is not on the bin grid of \"" + profiles.front().name + "\"";
      return false;
    }
    if (axis == Tsection_axis::time) {
      if (!is_valid(source.time) || !std::isfinite(source.time)) {
        msg = "\"" + source.name + "\" has no start time; draw the section by profile number";
        return false;
      }
      const double hours = (source.time - day) * 24;
      if (p > 0 && !(hours > section.position.back())) {
        msg = "\"" + source.name +
              "\" does not start after the profile before it; draw the section by profile number";
        return false;
      }
      section.position.push_back(hours);
    } else {
      section.position.push_back(static_cast<double>(p + 1));
    }
    section.names.push_back(source.name);
    for (std::size_t k = 0; k < section_titles.size(); ++k) {
      const Tprofile_panel* panel = panel_titled(source.profile, section_titles[k]);
      if (!panel) continue;
      Tsection_panel& target = section.panels[k];
      target.unit = panel->unit;
      target.log_axis = panel->log_axis;
      const Tprofile_curve* curve = section_curve(*panel);
      if (!curve) continue;
      std::copy_n(curve->values.begin(), std::min(bins, curve->values.size()),
                  target.values.begin() + static_cast<std::ptrdiff_t>(p * bins));
      if (k != 0) continue;
      for (const Tprofile_curve& probe : panel->curves) {
        for (std::size_t b = 0; b < std::min(bins, probe.flagged.size()); ++b) {
          if (probe.flagged[b]) section.flagged[p * bins + b] = 1;
        }
      }
    }
    if (source.profile.panels.size() > sigma_t_panel_of_profile) {
      const Tprofile_panel& density = source.profile.panels[sigma_t_panel_of_profile];
      if (density.title == "Sigma-t" && !density.curves.empty()) {
        const std::vector<double>& values = density.curves.front().values;
        std::copy_n(values.begin(), std::min(bins, values.size()),
                    section.sigma_t.begin() + static_cast<std::ptrdiff_t>(p * bins));
      }
    }
  }
  if (axis == Tsection_axis::time) {
    // The dates the axis spans, with their years: the tick labels give days and clock times.
    const std::string first_date = format_iso_date_time(day).substr(0, 10);
    const std::string last_date = format_iso_date_time(profiles.back().time).substr(0, 10);
    section.position_title = "Time [UTC], " + first_date;
    if (last_date != first_date) section.position_title += " to " + last_date;
  }
  for (Tsection_panel& panel : section.panels) {
    if (!has_value(panel.values)) panel.note = "no profile holds " + panel.title;
  }
  // The mean profile of the rate, over the linear values of every profile's bin.
  const std::vector<double>& rate = section.panels.front().values;
  std::vector<double> linear(count);
  section.mean.reserve(bins);
  for (std::size_t b = 0; b < bins; ++b) {
    for (std::size_t p = 0; p < count; ++p) {
      const double v = rate[p * bins + b];
      linear[p] = std::isnan(v) ? no_value : std::pow(10.0, v);
    }
    section.mean.push_back(section_mean(linear.data(), count));
  }
  return true;
}

std::string profile_time_text(const Tsection& section, std::size_t k) {
  if (section.axis != Tsection_axis::time || k >= section.profiles()) return {};
  std::string text = format_iso_date_time(section.time_origin + section.position[k] / 24);
  if (text.size() > 10 && text[10] == 'T') text[10] = ' ';
  return text + " UTC";
}

int profile_at(const Tsection& section, double position) {
  return nearest_index(section.position, position);
}

namespace {

// `at` on the piecewise linear map from the knots `from` (increasing) to `to`; beyond the ends
// along the first or last piece.
double piecewise(const std::vector<double>& from, const std::vector<double>& to, double at) {
  const std::size_t n = from.size();
  const auto above = std::upper_bound(from.begin(), from.end(), at);
  const std::size_t k = std::clamp<std::size_t>(static_cast<std::size_t>(above - from.begin()), 1, n - 1);
  const double share = (at - from[k - 1]) / (from[k] - from[k - 1]);
  return to[k - 1] + share * (to[k] - to[k - 1]);
}

}  // namespace

double min_column_width(int font_pixels) { return std::max(4.0, font_pixels * 0.5); }

double Tsection_layout::x_of(double position) const {
  if (column_edges.size() > 1) return piecewise(column_edges, column_x, position);
  const QRectF& plot = panels.front().plot;
  return plot.left() + (position - position_low) / (position_high - position_low) * plot.width();
}

double Tsection_layout::position_of(double x) const {
  if (column_edges.size() > 1) return piecewise(column_x, column_edges, x);
  const QRectF& plot = panels.front().plot;
  return position_low + (x - plot.left()) / plot.width() * (position_high - position_low);
}

double Tsection_layout::y_in(std::size_t panel, double coord) const {
  const QRectF& plot = panels[panel].plot;
  return plot.top() + (coord - range.top) / (range.bottom - range.top) * plot.height();
}

double Tsection_layout::coord_in(std::size_t panel, double y) const {
  const QRectF& plot = panels[panel].plot;
  return range.top + (y - plot.top()) / plot.height() * (range.bottom - range.top);
}

int Tsection_layout::panel_at(QPointF point) const {
  for (std::size_t p = 0; p < panels.size(); ++p) {
    if (panels[p].plot.contains(point)) return static_cast<int>(p);
  }
  return mean.plot.contains(point) ? static_cast<int>(panels.size()) : -1;
}

Tcoord_range full_section_range(const Tsection& section) {
  if (section.coord.empty()) return {};
  double low = section.coord.front();
  double high = section.coord.back();
  pad_axis_range(false, low, high);
  return {low, high};
}

namespace {

bool in_range(const Tcoord_range& range, double c) {
  return c >= std::min(range.top, range.bottom) && c <= std::max(range.top, range.bottom);
}

// Smallest and largest value of the cells inside the coordinate range.
void cell_span(const Tsection& section, const std::vector<double>& values,
               const Tcoord_range& range, double& low, double& high) {
  low = INFINITY;
  high = -INFINITY;
  const std::size_t bins = section.bins();
  for (std::size_t b = 0; b < bins; ++b) {
    if (!in_range(range, section.coord[b])) continue;
    for (std::size_t p = 0; p < section.profiles(); ++p) {
      const double v = values[p * bins + b];
      if (std::isnan(v)) continue;
      low = std::min(low, v);
      high = std::max(high, v);
    }
  }
}

// Ticks of the coordinate at the left of `plot`, inside its height.
std::vector<Taxis_tick> panel_coord_ticks(const QRectF& plot, const Tcoord_range& range,
                                          const QFontMetricsF& metrics, double f) {
  return coordinate_ticks(plot, range.top, range.bottom, metrics, plot.left() - f * 0.3, 0, 6);
}

}  // namespace

namespace {

// Edges of the profiles' columns: halfway between neighbours, half a step beyond the ends.
std::vector<double> column_edges_of(const std::vector<double>& position) {
  const std::size_t n = position.size();
  std::vector<double> edges(n + 1);
  edges[0] = position[0] - end_half_step(position);
  for (std::size_t k = 1; k < n; ++k) edges[k] = (position[k - 1] + position[k]) / 2;
  edges[n] = position[n - 1] + (n > 1 ? (position[n - 1] - position[n - 2]) / 2 : 0.5);
  return edges;
}

// Pixel edges of the columns from `left` to `right`: widths in proportion to their spans, none
// narrower than `narrowest`, the room the narrow ones need taken from the others in proportion
// (all equal where the panel cannot give every column that much).
std::vector<double> column_pixels(const std::vector<double>& edges, double left, double right,
                                  double narrowest) {
  const std::size_t n = edges.size() - 1;
  const double width = right - left;
  std::vector<double> widths(n, width / static_cast<double>(n));
  if (narrowest * static_cast<double>(n) < width) {
    std::vector<char> fixed(n, 0);
    for (bool changed = true; changed;) {
      changed = false;
      double free_span = 0;
      std::size_t fixed_count = 0;
      for (std::size_t k = 0; k < n; ++k) {
        if (fixed[k]) ++fixed_count; else free_span += edges[k + 1] - edges[k];
      }
      const double scale = (width - narrowest * static_cast<double>(fixed_count)) / free_span;
      for (std::size_t k = 0; k < n; ++k) {
        if (fixed[k]) continue;
        widths[k] = (edges[k + 1] - edges[k]) * scale;
        if (widths[k] < narrowest) {
          fixed[k] = 1;
          widths[k] = narrowest;
          changed = true;
        }
      }
    }
  }
  std::vector<double> x(n + 1, left);
  for (std::size_t k = 0; k < n; ++k) x[k + 1] = x[k] + widths[k];
  x[n] = right;
  return x;
}

// Tick labels laid out on a linear axis, moved over their ticks on the stretched one; a label
// that no longer keeps half a line from the one before, or leaves the room, is left out.
std::vector<Taxis_tick> on_columns(const std::vector<Taxis_tick>& ticks, const Tsection_layout& layout,
                                   double room_low, double room_high, double gap) {
  std::vector<Taxis_tick> placed;
  for (Taxis_tick t : ticks) {
    const double x = layout.x_of(t.value);
    const double width = t.box.width();
    if (x < room_low || x > room_high) continue;
    t.box.moveLeft(std::clamp(x - width / 2, room_low, room_high - width));
    if (!placed.empty() && t.box.left() - placed.back().box.right() < gap) continue;
    placed.push_back(t);
  }
  return placed;
}

}  // namespace

Tsection_layout layout_section(const Tsection& section, QSizeF size, Tcoord_range range) {
  Tsection_layout layout;
  start_figure_layout(layout, size, range);
  const double f = layout.font_pixels;
  const QFontMetricsF metrics(figure_font(layout.font_pixels));

  // The profile axis: every column whole.
  if (section.profiles() > 0) {
    layout.position_low = section.position.front() - end_half_step(section.position);
    const std::size_t n = section.profiles();
    layout.position_high =
        section.position.back() +
        (n > 1 ? (section.position[n - 1] - section.position[n - 2]) / 2 : 0.5);
  }
  // Across: coordinate labels, the section, its colour bar with labels, the mean panel.
  const double left = f * 7;
  const double bar_width = f * 1.2;
  const double bar_labels = f * 4.5;
  const double mean_width = std::max(size.width() * 0.2, f * 8);
  const double right = size.width() - f;
  const double mean_left = right - mean_width;
  const double bar_left = mean_left - f * 4.5 - bar_labels - bar_width;
  const double section_right = bar_left - f * 0.8;
  // Down: the title, then each panel's heading and plot; the profile axis at the bottom.
  const std::size_t rows = section.panels.size();
  const double heading = f * 1.8;
  const double bottom = size.height() - f * 3.6;
  const double row_height =
      std::max((bottom - layout.title_area.bottom()) / static_cast<double>(std::max<std::size_t>(rows, 1)), heading + 2);
  const QRectF first_plot(left, layout.title_area.bottom() + heading, std::max(section_right - left, 1.0),
                          std::max(row_height - heading - f * 0.6, 1.0));
  if (section.profiles() > 0) {
    layout.column_edges = column_edges_of(section.position);
    layout.column_x = column_pixels(layout.column_edges, first_plot.left(), first_plot.right(),
                                    min_column_width(layout.font_pixels));
  }

  double sigma_low = 0;
  double sigma_high = 0;
  cell_span(section, section.sigma_t, range, sigma_low, sigma_high);
  layout.contour_levels = contour_levels(sigma_low, sigma_high, 8);

  for (std::size_t p = 0; p < rows; ++p) {
    const Tsection_panel& panel = section.panels[p];
    Tsection_frame frame;
    frame.plot = first_plot.translated(0, row_height * static_cast<double>(p));
    frame.colour_bar = QRectF(bar_left, frame.plot.top(), bar_width, frame.plot.height());
    cell_span(section, panel.values, range, frame.value_low, frame.value_high);
    if (frame.value_low > frame.value_high) {
      frame.value_low = 0;
      frame.value_high = 1;
    } else if (frame.value_low == frame.value_high) {
      pad_axis_range(false, frame.value_low, frame.value_high);
    }
    if (panel.note.empty()) {
      Taxis_place place;
      place.low = frame.value_low;
      place.high = frame.value_high;
      place.from = frame.colour_bar.bottom();  // the values rise upward
      place.to = frame.colour_bar.top();
      place.room_low = frame.colour_bar.top() - f * 0.3;
      place.room_high = frame.colour_bar.bottom() + f * 0.3;
      place.horizontal = false;
      place.edge = frame.colour_bar.right() + f * 0.3;
      place.labels_after = true;
      frame.bar_ticks = fitting_ticks(place, metrics, 5);
    }
    frame.coord_ticks = panel_coord_ticks(frame.plot, range, metrics, f);
    if (p == 0) {
      const std::size_t bins = section.bins();
      for (std::size_t b = 0; b < bins; ++b) {
        if (!in_range(range, section.coord[b])) continue;
        for (std::size_t k = 0; k < section.profiles(); ++k) {
          if (section.flagged[k * bins + b] && !std::isnan(panel.values[k * bins + b]))
            ++frame.flagged_marked;
        }
      }
    }
    layout.panels.push_back(frame);
  }
  if (!layout.panels.empty()) {
    const QRectF& last = layout.panels.back().plot;
    Taxis_place place;
    place.low = layout.position_low;
    place.high = layout.position_high;
    place.from = last.left();
    place.to = last.right();
    place.room_low = last.left() - f * 2;
    place.room_high = last.right() + f * 2;
    place.edge = last.bottom() + 2;
    if (section.axis == Tsection_axis::time) place.hours_since_day = section.time_origin;
    place.whole_steps = section.axis == Tsection_axis::profile;
    layout.position_ticks =
        on_columns(fitting_ticks(place, metrics, 10), layout, place.room_low, place.room_high, metrics.height() / 2);

    // The mean profile beside the rate panel, on its rows; its axis over the rates and means
    // in range, not the intervals, so that one wide interval cannot squash it.
    Tmean_frame& mean = layout.mean;
    const QRectF& rate = layout.panels.front().plot;
    mean.plot = QRectF(mean_left, rate.top(), std::max(right - mean_left, 1.0), rate.height());
    mean.x_low = INFINITY;
    mean.x_high = -INFINITY;
    const std::vector<double>& rates = section.panels.front().values;
    for (std::size_t b = 0; b < section.bins(); ++b) {
      if (!in_range(range, section.coord[b])) continue;
      const Tsection_mean& m = section.mean[b];
      mean.most_count = std::max(mean.most_count, m.count);
      std::vector<double> logs;
      if (m.mean > 0) logs.push_back(std::log10(m.mean));
      for (std::size_t k = 0; k < section.profiles(); ++k) logs.push_back(rates[k * section.bins() + b]);
      for (double v : logs) {
        if (!std::isfinite(v)) continue;
        mean.x_low = std::min(mean.x_low, v);
        mean.x_high = std::max(mean.x_high, v);
      }
    }
    pad_axis_range(true, mean.x_low, mean.x_high);
    for (std::size_t b = 0; b < section.bins(); ++b) {
      const Tsection_mean& m = section.mean[b];
      if (in_range(range, section.coord[b]) && m.low > 0 &&
          (std::log10(m.low) < mean.x_low || std::log10(m.high) > mean.x_high))
        ++mean.clipped;
    }
    Taxis_place across;
    across.log_axis = true;
    across.low = mean.x_low;
    across.high = mean.x_high;
    across.from = mean.plot.left();
    across.to = mean.plot.right();
    across.room_low = mean.plot.left() - f;
    across.room_high = std::min(mean.plot.right() + f * 0.5, size.width());
    across.edge = mean.plot.bottom() + 2;
    mean.ticks = fitting_ticks(across, metrics, 4);
    mean.coord_ticks = panel_coord_ticks(mean.plot, range, metrics, f);
    // The title over the panel's own width (the colour bar's labels end left of it), shortened
    // where even that is too narrow; what the band and the thin curve are, below the ticks.
    mean.title_box = QRectF(mean.plot.left() - f * 0.5, mean.plot.top() - f * 1.8,
                            size.width() - 1 - (mean.plot.left() - f * 0.5), f * 1.6);
    mean.title = metrics.elidedText(QStringLiteral("Mean rate [W/kg]"), Qt::ElideRight, mean.title_box.width());
    const std::vector<Tlegend_entry> entries = {
        {QStringLiteral("mean"), QPen(Qt::black, 2), false},
        {QStringLiteral("95 % interval"), QPen(mean_band_color, f * 0.6), false},
        {QStringLiteral("profiles: 0 to %1").arg(mean.most_count), QPen(count_color, 1.5), false}};
    mean.legend = flow_legend(entries, QPointF(mean.plot.left(), mean.plot.bottom() + f * 1.6),
                              size.width() - f * 0.5 - mean.plot.left(), layout.font_pixels);
  }
  return layout;
}

namespace {

// The cells of a panel as an image of the plot's pixels: each pixel takes the cell of the
// profile column and bin row it lies in; pixels outside every cell stay white, flagged cells
// carry a stipple of the flag colour.
QImage panel_raster(const Tsection& section, const Tsection_layout& layout, std::size_t p) {
  const Tsection_frame& frame = layout.panels[p];
  const QRect pixels = frame.plot.toAlignedRect();
  QImage image(std::max(pixels.width(), 1), std::max(pixels.height(), 1), QImage::Format_RGB32);
  image.fill(Qt::white);
  const std::size_t bins = section.bins();
  if (bins == 0 || section.profiles() == 0) return image;
  const double position_half = end_half_step(section.position);
  const double coord_half = end_half_step(section.coord);
  std::vector<int> column_profile(static_cast<std::size_t>(image.width()), -1);
  for (int x = 0; x < image.width(); ++x) {
    const double position = layout.position_of(pixels.left() + x + 0.5);
    const int k = nearest_index(section.position, position);
    const bool outside = position < section.position.front() - position_half ||
                         position > layout.position_high;
    column_profile[static_cast<std::size_t>(x)] = outside ? -1 : k;
  }
  std::vector<int> row_bin(static_cast<std::size_t>(image.height()), -1);
  for (int y = 0; y < image.height(); ++y) {
    const double coord = layout.coord_in(p, pixels.top() + y + 0.5);
    const int b = nearest_index(section.coord, coord);
    const bool outside = coord < section.coord.front() - coord_half ||
                         coord > section.coord.back() + (bins > 1 ? (section.coord[bins - 1] - section.coord[bins - 2]) / 2 : 0.5);
    row_bin[static_cast<std::size_t>(y)] = outside ? -1 : b;
  }
  const std::vector<double>& values = section.panels[p].values;
  const double span = frame.value_high - frame.value_low;
  const QRgb flag = flag_color.rgb();
  for (int y = 0; y < image.height(); ++y) {
    const int b = row_bin[static_cast<std::size_t>(y)];
    if (b < 0) continue;
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const int k = column_profile[static_cast<std::size_t>(x)];
      if (k < 0) continue;
      const std::size_t cell = static_cast<std::size_t>(k) * bins + static_cast<std::size_t>(b);
      const double v = values[cell];
      if (std::isnan(v)) continue;
      line[x] = panel_colour(p, (v - frame.value_low) / span);
      if (p == 0 && section.flagged[cell] && (x + y) % 4 == 0) line[x] = flag;
    }
  }
  return image;
}

// The sigma-t contours over panel p: segments in grid coordinates mapped to the figure.
void draw_contours(QPainter& painter, const Tsection& section, const Tsection_layout& layout,
                   const std::vector<Tcontour_segment>& segments, std::size_t p) {
  auto at = [](const std::vector<double>& grid, double index) {
    const std::size_t i = std::min(static_cast<std::size_t>(index), grid.size() - 2);
    return grid[i] + (index - static_cast<double>(i)) * (grid[i + 1] - grid[i]);
  };
  QPainterPath path;
  for (const Tcontour_segment& s : segments) {
    path.moveTo(layout.x_of(at(section.position, s.x0)), layout.y_in(p, at(section.coord, s.y0)));
    path.lineTo(layout.x_of(at(section.position, s.x1)), layout.y_in(p, at(section.coord, s.y1)));
  }
  painter.setPen(QPen(QColor(255, 255, 255), 1.2));
  painter.drawPath(path);
}

void draw_colour_bar(QPainter& painter, const Tsection_frame& frame, std::size_t p) {
  const QRect bar = frame.colour_bar.toAlignedRect();
  QImage image(std::max(bar.width(), 1), std::max(bar.height(), 1), QImage::Format_RGB32);
  for (int y = 0; y < image.height(); ++y) {
    const double t = 1.0 - (y + 0.5) / image.height();
    const QRgb colour = panel_colour(p, t);
    QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    std::fill(line, line + image.width(), colour);
  }
  painter.drawImage(bar.topLeft(), image);
  painter.setPen(QPen(text_color, 1));
  painter.drawRect(frame.colour_bar);
  for (const Taxis_tick& t : frame.bar_ticks) {
    const double y = frame.colour_bar.bottom() - (t.value - frame.value_low) /
                                                     (frame.value_high - frame.value_low) *
                                                     frame.colour_bar.height();
    painter.drawLine(QPointF(frame.colour_bar.right(), y), QPointF(frame.colour_bar.right() + 3, y));
    painter.drawText(t.box, Qt::AlignLeft | Qt::AlignVCenter, t.label);
  }
}

void draw_upright_labels(QPainter& painter, const std::vector<Taxis_tick>& ticks) {
  painter.setPen(text_color);
  for (const Taxis_tick& t : ticks) painter.drawText(t.box, Qt::AlignRight | Qt::AlignVCenter, t.label);
}

void draw_mean_panel(QPainter& painter, const Tsection& section, const Tsection_layout& layout) {
  const Tmean_frame& frame = layout.mean;
  const double f = layout.font_pixels;
  // Log10 of a rate as a pixel column, kept to the frame: a cut interval ends at its edge.
  auto x_of = [&](double value) {
    const double t = std::clamp((std::log10(value) - frame.x_low) / (frame.x_high - frame.x_low), 0.0, 1.0);
    return frame.plot.left() + t * frame.plot.width();
  };
  painter.setPen(text_color);
  painter.drawText(frame.title_box, Qt::AlignHCenter | Qt::AlignVCenter, frame.title);
  for (const Taxis_tick& t : frame.ticks) {
    const double x = frame.plot.left() + (t.value - frame.x_low) / (frame.x_high - frame.x_low) * frame.plot.width();
    painter.setPen(QPen(grid_color, 1));
    painter.drawLine(QPointF(x, frame.plot.top()), QPointF(x, frame.plot.bottom()));
    painter.setPen(text_color);
    painter.drawText(t.box, Qt::AlignHCenter | Qt::AlignTop, t.label);
  }
  draw_upright_labels(painter, frame.coord_ticks);
  draw_legend_items(painter, frame.legend, layout.font_pixels);
  painter.save();
  painter.setClipRect(frame.plot);
  painter.setRenderHint(QPainter::Antialiasing, true);
  // The interval as a band, broken where a bin has none; the counts and the mean as lines
  // over it; an interval cut at the frame marked there by a short bar across the edge.
  QPolygonF band_left;
  QPolygonF band_right;
  auto flush_band = [&] {
    if (band_left.size() > 1) {
      QPolygonF polygon = band_left;
      for (auto it = band_right.rbegin(); it != band_right.rend(); ++it) polygon << *it;
      painter.setPen(Qt::NoPen);
      painter.setBrush(mean_band_color);
      painter.drawPolygon(polygon);
    }
    band_left.clear();
    band_right.clear();
  };
  QPainterPath line;
  QPainterPath counts;
  QPainterPath cut;
  bool pen_down = false;
  bool counting = false;
  const double low_edge = std::pow(10.0, frame.x_low);
  const double high_edge = std::pow(10.0, frame.x_high);
  for (std::size_t b = 0; b < section.bins(); ++b) {
    const Tsection_mean& m = section.mean[b];
    const double y = layout.y_in(0, section.coord[b]);
    if (m.low > 0 && m.high > 0) {
      band_left << QPointF(x_of(m.low), y);
      band_right << QPointF(x_of(m.high), y);
      for (const auto& [value, edge] : {std::pair{m.low < low_edge, frame.plot.left()},
                                        std::pair{m.high > high_edge, frame.plot.right()}}) {
        if (!value) continue;
        cut.moveTo(edge - f * 0.5, y);
        cut.lineTo(edge + f * 0.5, y);
      }
    } else {
      flush_band();
    }
    if (m.mean > 0) {
      const QPointF point(x_of(m.mean), y);
      if (pen_down) line.lineTo(point); else line.moveTo(point);
      pen_down = true;
    } else {
      pen_down = false;
    }
    if (m.count > 0 && frame.most_count > 0) {
      const QPointF point(frame.plot.left() + frame.plot.width() * static_cast<double>(m.count) /
                                                  static_cast<double>(frame.most_count), y);
      if (counting) counts.lineTo(point); else counts.moveTo(point);
      counting = true;
    } else {
      counting = false;
    }
  }
  flush_band();
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(count_color, 1.5));
  painter.drawPath(counts);
  painter.setPen(QPen(Qt::black, 2));
  painter.drawPath(line);
  painter.setPen(QPen(flag_color, 2));
  painter.drawPath(cut);
  painter.restore();
  painter.setPen(QPen(text_color, 1));
  painter.drawRect(frame.plot);
}

}  // namespace

void draw_section(QPainter& painter, const Tsection& section, const Tsection_layout& layout,
                  const QString& title) {
  painter.save();
  painter.setFont(figure_font(layout.font_pixels));
  const double f = layout.font_pixels;
  draw_figure_title(painter, layout.title_area, title);
  if (layout.panels.empty()) {
    painter.restore();
    return;
  }
  std::vector<Tcontour_segment> segments;
  if (section.profiles() > 1 && section.bins() > 1)
    segments = contour_segments(section.sigma_t, section.profiles(), section.bins(), layout.contour_levels);
  for (std::size_t p = 0; p < layout.panels.size(); ++p) {
    const Tsection_frame& frame = layout.panels[p];
    const Tsection_panel& panel = section.panels[p];
    painter.setPen(text_color);
    painter.drawText(QRectF(frame.plot.left(), frame.plot.top() - f * 1.8, frame.plot.width(), f * 1.6),
                     Qt::AlignHCenter | Qt::AlignVCenter, heading(panel, QFontMetricsF(painter.font()), frame.plot.width()));
    draw_upright_labels(painter, frame.coord_ticks);
    if (!panel.note.empty()) {
      painter.setPen(note_color);
      painter.drawText(frame.plot, Qt::AlignCenter | Qt::TextWordWrap, from_cp1252(panel.note));
    } else {
      painter.drawImage(frame.plot.toAlignedRect().topLeft(), panel_raster(section, layout, p));
      painter.save();
      painter.setClipRect(frame.plot);
      painter.setRenderHint(QPainter::Antialiasing, true);
      draw_contours(painter, section, layout, segments, p);
      painter.restore();
      draw_colour_bar(painter, frame, p);
    }
    painter.setPen(QPen(text_color, 1));
    painter.drawRect(frame.plot);
  }
  // The profile axis below the last panel, and the coordinate's title along the left edge.
  const Tsection_frame& last = layout.panels.back();
  painter.setPen(text_color);
  for (const Taxis_tick& t : layout.position_ticks) {
    const double x = layout.x_of(t.value);
    painter.drawLine(QPointF(x, last.plot.bottom()), QPointF(x, last.plot.bottom() + 3));
    painter.drawText(t.box, Qt::AlignHCenter | Qt::AlignTop, t.label);
  }
  painter.drawText(QRectF(last.plot.left(), last.plot.bottom() + f * 1.6, last.plot.width(), f * 1.6),
                   Qt::AlignCenter, from_cp1252(section.position_title));
  const double middle = (layout.panels.front().plot.top() + last.plot.bottom()) / 2;
  draw_upright_title(painter, QPointF(f * 1.2, middle), layout.figure.height(), layout.font_pixels,
                     coordinate_title(section.towed, section.coord_unit));
  draw_mean_panel(painter, section, layout);
  painter.restore();
}

QImage render_section(const Tsection& section, QSize size, const QString& title) {
  return render_on_white(size, [&](QPainter& painter) {
    draw_section(painter, section, layout_section(section, QSizeF(size), full_section_range(section)),
                 title);
  });
}
