#include "app/plot/figure_axes.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "files/date_time.h"

void pad_axis_range(bool log_axis, double& low, double& high) {
  if (!(low <= high)) {
    low = 0;
    high = 1;
    return;
  }
  if (log_axis) {
    low = std::floor(low);
    high = std::ceil(high);
    if (high - low < 1) high = low + 1;
    return;
  }
  double pad = (high - low) * 0.05;
  if (pad == 0) pad = low == 0 ? 1 : std::abs(low) * 0.05;
  low -= pad;
  high += pad;
}

QString tick_label(bool log_axis, double value, double step) {
  if (log_axis) return QStringLiteral("1e%1").arg(static_cast<int>(std::lround(value)));
  const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  return QString::number(value, 'f', std::clamp(decimals, 0, 9));
}

QString calendar_tick_label(double day, double hours, double step) {
  const std::string moment = format_iso_date_time(day + std::round(hours * 60) / 1440);
  if (moment.size() < 16 || moment[10] != 'T') return QString::fromStdString(moment);
  const std::string clock = moment.substr(11, 5);
  if (step < 24 && clock != "00:00") return QString::fromStdString(clock);
  static const std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const int year = std::stoi(moment.substr(0, 4));
  const int month = std::stoi(moment.substr(5, 2));
  QString label = QStringLiteral("%1 %2")
                      .arg(QLatin1String(months[static_cast<std::size_t>(month - 1)]))
                      .arg(std::stoi(moment.substr(8, 2)));
  // The first date tick of a year carries the year, so that an axis across New Year reads right.
  double new_year = 0;
  const double tick_day = day + std::round(hours * 60) / 1440;
  if (encode_date(year, 1, 1, new_year) && (tick_day - new_year) * 24 < std::max(step, 24.0) - 1e-6)
    label += QStringLiteral(" %1").arg(year);
  return label;
}

namespace {

// Round steps of a time axis in hours, from a minute to two weeks; coarser ones double.
constexpr std::array<double, 16> clock_steps = {1 / 60.0, 2 / 60.0, 5 / 60.0, 10 / 60.0,
                                                15 / 60.0, 0.5, 1, 2, 3, 6, 12, 24, 48,
                                                7 * 24, 14 * 24, 28 * 24};

// The smallest round time step of at least `hours`.
double clock_step_of(double hours) {
  for (double step : clock_steps) {
    if (step >= hours * (1 - 1e-9)) return step;
  }
  double step = clock_steps.back();
  while (step < hours * (1 - 1e-9)) step *= 2;
  return step;
}

// The next coarser step: whole decades 1, 2, 3, ... on a log axis, 1-2-5 steps on a linear one.
double coarser_step(bool log_axis, double step) {
  if (log_axis) return step + 1;
  const double decade = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
  const double m = step / decade;
  return (m < 1.5 ? 2.0 : m < 3.5 ? 5.0 : 10.0) * decade;
}

// The next coarser step of an axis.
double coarser_step(const Taxis_place& place, double step) {
  return place.hours_since_day ? clock_step_of(step * (1 + 1e-6)) : coarser_step(place.log_axis, step);
}

// The finest step giving at most `most` ticks over `span`.
double finest_step(const Taxis_place& place, double span, int most) {
  const double raw = span / most;
  if (place.hours_since_day) return clock_step_of(raw);
  if (place.log_axis) return std::max(1.0, std::ceil(raw - 1e-9));
  double step = place.whole_steps ? 1.0 : std::pow(10.0, std::floor(std::log10(raw)));
  while (step < raw * (1 - 1e-9)) step = coarser_step(false, step);
  return step;
}

// Where a label of `size` along the axis goes for a tick at `at`: centred on it, or shifted
// into the room at its ends as long as it still spans the tick. False when it cannot fit.
bool label_span(double at, double size, double room_low, double room_high, double& start) {
  if (at < room_low || at > room_high || size > room_high - room_low) return false;
  start = std::clamp(at - size / 2, room_low, room_high - size);
  return true;
}

// The ticks of one step, with their label boxes; ends whose labels find no room dropped.
std::vector<Taxis_tick> ticks_of_step(const Taxis_place& place, const QFontMetricsF& metrics,
                                      double step) {
  std::vector<Taxis_tick> ticks;
  const double line = metrics.height();
  const double scale = (place.to - place.from) / (place.high - place.low);
  for (double t = std::ceil(place.low / step - 1e-9) * step; t <= place.high + step * 1e-9;
       t += step) {
    Taxis_tick tick;
    tick.value = std::abs(t) < step * 1e-9 ? 0.0 : t;
    tick.label = place.hours_since_day ? calendar_tick_label(*place.hours_since_day, tick.value, step)
                                       : tick_label(place.log_axis, tick.value, step);
    const double at = place.from + (tick.value - place.low) * scale;
    const double width = std::ceil(metrics.horizontalAdvance(tick.label)) + 2;
    double start = 0;
    if (!label_span(at, place.horizontal ? width : line, place.room_low, place.room_high, start)) continue;
    if (place.horizontal) {
      tick.box = QRectF(start, place.edge, width, line);
    } else {
      tick.box = QRectF(place.labels_after ? place.edge : place.edge - width, start, width, line);
    }
    ticks.push_back(tick);
  }
  return ticks;
}

bool clear_of_each_other(const std::vector<Taxis_tick>& ticks, bool horizontal, double gap) {
  for (std::size_t i = 1; i < ticks.size(); ++i) {
    const QRectF& a = ticks[i - 1].box;
    const QRectF& b = ticks[i].box;
    const double apart = horizontal ? std::max(b.left() - a.right(), a.left() - b.right())
                                    : std::max(b.top() - a.bottom(), a.top() - b.bottom());
    if (apart < gap) return false;
  }
  return true;
}

// The next finer 1-2-5 step (a decade finer on a log axis, never below one decade; whole
// numbers on an axis of counts, never below 1).
double finer_step(const Taxis_place& place, double step) {
  if (place.log_axis) return std::max(1.0, step - 1);
  const double decade = std::pow(10.0, std::floor(std::log10(step) + 1e-9));
  const double m = step / decade;
  const double finer = (m < 1.5 ? 0.5 : m < 3.5 ? 1.0 : 2.0) * decade;
  return place.whole_steps ? std::max(1.0, finer) : finer;
}

// True when `step` is a 1-2-5 step (a whole number of decades on a log axis).
bool round_step(bool log_axis, double step) {
  if (log_axis) return std::abs(step - std::round(step)) < 1e-9 && step >= 1 - 1e-9;
  const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (std::abs(mantissa - m) < 1e-6) return true;
  }
  return false;
}

// Two ticks of `ticks` (one step) as far apart as a round step allows, their labels clear of
// each other; the pair nearest the middle of the axis among equally wide ones. Empty when none.
std::vector<Taxis_tick> round_pair(const std::vector<Taxis_tick>& ticks, const Taxis_place& place, double gap) {
  const double middle = (place.low + place.high) / 2;
  for (std::size_t apart = ticks.size() - 1; apart >= 1 && apart < ticks.size(); --apart) {
    std::vector<Taxis_tick> best;
    for (std::size_t i = 0; i + apart < ticks.size(); ++i) {
      std::vector<Taxis_tick> pair = {ticks[i], ticks[i + apart]};
      if (!round_step(place.log_axis, pair[1].value - pair[0].value) ||
          !clear_of_each_other(pair, place.horizontal, gap))
        continue;
      const auto off_middle = [&](const std::vector<Taxis_tick>& p) {
        return std::abs((p[0].value + p[1].value) / 2 - middle);
      };
      if (best.empty() || off_middle(pair) < off_middle(best)) best = std::move(pair);
    }
    if (!best.empty()) return best;
  }
  return {};
}

}  // namespace

std::vector<Taxis_tick> fitting_ticks(const Taxis_place& place, const QFontMetricsF& metrics,
                                      int most) {
  const double span = place.high - place.low;
  if (!(span > 0) || !std::isfinite(span) || most < 1 || place.to == place.from) return {};
  const double gap = metrics.height() / 2;
  std::vector<Taxis_tick> finer;
  std::vector<Taxis_tick> chosen;
  double step = finest_step(place, span, most);
  for (;; step = coarser_step(place, step)) {
    std::vector<Taxis_tick> ticks = ticks_of_step(place, metrics, step);
    // A coarser step can leave no tick in the range at all; one of the finer ones does better.
    if (ticks.empty() && !finer.empty()) {
      chosen = {finer[finer.size() / 2]};
      break;
    }
    // A step wider than the span leaves at most one tick: the coarsest there is.
    if (clear_of_each_other(ticks, place.horizontal, gap) || step > span) {
      chosen = std::move(ticks);
      break;
    }
    finer = std::move(ticks);
  }
  if (chosen.size() >= 2 || place.hours_since_day) return chosen;
  // Two labels say more than one: the widest round pair among the ticks of this step and the
  // finer ones, down to a twenty-fifth of the span.
  std::vector<Taxis_tick> best;
  for (;;) {
    std::vector<Taxis_tick> pair = round_pair(ticks_of_step(place, metrics, step), place, gap);
    if (!pair.empty() && (best.empty() || pair[1].value - pair[0].value > (best[1].value - best[0].value) * (1 + 1e-9)))
      best = std::move(pair);
    const double next = finer_step(place, step);
    if (!(next < step) || next < span / 25) break;
    step = next;
  }
  return best.empty() ? chosen : best;
}

std::vector<Taxis_tick> coordinate_ticks(const QRectF& plot, double top, double bottom,
                                         const QFontMetricsF& metrics, double edge, double overhang,
                                         int most) {
  Taxis_place place;
  place.low = top;
  place.high = bottom;
  place.from = plot.top();
  place.to = plot.bottom();
  if (place.low > place.high) {
    std::swap(place.low, place.high);
    std::swap(place.from, place.to);
  }
  place.room_low = plot.top() - overhang;
  place.room_high = plot.bottom() + overhang;
  place.horizontal = false;
  place.edge = edge;
  return fitting_ticks(place, metrics, most);
}
