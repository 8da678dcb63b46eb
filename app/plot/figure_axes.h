// Axis ticks and number labels shared by the figures.
#pragma once

#include <QFontMetricsF>
#include <QRectF>
#include <QString>
#include <optional>
#include <vector>

// Axis range [low, high] padded so that the data do not touch the frame: linear axes by 5 % of
// the span (a single value by ±1 or ±5 % of itself), log axes (exponents) out to whole decades.
// An empty range (low > high) gives [0, 1].
void pad_axis_range(bool log_axis, double& low, double& high);

// The label of a tick: the shortest plain number for a linear axis, "1e-8" for a log axis.
QString tick_label(bool log_axis, double value, double step);

// The label of a tick on a time axis counting `hours` from the midnight `day` (days since
// 1899-12-30), for ticks `step` hours apart: the UTC clock time "06:30" below a day's step, the
// date "Mar 16" at midnight and for steps of whole days, "Jan 3 2024" for the first date of a
// year.
QString calendar_tick_label(double day, double hours, double step);

// A tick of a figure's axis: its value, its label and the rectangle the label is drawn in.
struct Taxis_tick {
  double value = 0;
  QString label;
  QRectF box;
};

// Where an axis lies in the figure. Along the axis, `low` sits at pixel `from` and `high` at
// pixel `to` (x of a horizontal axis, y of an upright one); labels must stay inside
// [room_low, room_high] along it. Across it, labels of a horizontal axis hang below `edge`,
// those of an upright axis end at `edge` (left side) or start there (right side).
struct Taxis_place {
  bool log_axis = false;
  double low = 0;
  double high = 1;
  double from = 0;
  double to = 1;
  double room_low = 0;
  double room_high = 1;
  bool horizontal = true;
  double edge = 0;
  bool labels_after = false;  // upright axis: labels to the right of `edge`
  // A time axis: values are hours since this midnight (days since 1899-12-30), ticks fall on
  // round clock steps (minutes, hours) or whole days and carry calendar_tick_label.
  std::optional<double> hours_since_day;
  bool whole_steps = false;  // a linear axis of counts: steps of 1 or more
};

// Ticks whose labels keep clear of each other: the densest 1-, 2- or 5-step (whole decades on
// a log axis, 1, 2, 5, 10, 15, 30 minutes, 1, 2, 3, 6, 12 hours, 1, 2, 7, 14 days and doublings
// of 14 days on a time axis) giving at most `most` ticks whose labels, measured with `metrics`, leave a gap of
// at least half a line between neighbours and fit in the room. A label at an end of the room
// is shifted inward as far as it still spans its tick; one that cannot is left out. Where that
// leaves fewer than two labels, the widest-spaced pair of a finer step's ticks whose distance is
// itself a 1-2-5 step (whole decades on a log axis) and whose labels keep clear, if there is one.
// Empty when not even one label fits.
std::vector<Taxis_tick> fitting_ticks(const Taxis_place& place, const QFontMetricsF& metrics,
                                      int most);

// Ticks of an upright coordinate axis growing from `top` (at the plot's top edge) to `bottom`,
// labels ending at `edge` left of `plot` and allowed `overhang` pixels beyond its edges.
std::vector<Taxis_tick> coordinate_ticks(const QRectF& plot, double top, double bottom,
                                         const QFontMetricsF& metrics, double edge, double overhang,
                                         int most);
