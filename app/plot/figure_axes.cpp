#include "app/plot/figure_axes.h"

#include <algorithm>
#include <cmath>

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

std::vector<double> axis_ticks(bool log_axis, double low, double high, int count) {
  std::vector<double> ticks;
  if (!(high > low) || count < 1) return ticks;
  double step = 1;
  if (log_axis) {
    step = std::max(1.0, std::ceil((high - low) / count));
  } else {
    const double raw = (high - low) / count;
    const double decade = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0}) {
      step = m * decade;
      if (step >= raw) break;
    }
  }
  for (double t = std::ceil(low / step) * step; t <= high + step * 1e-9; t += step) {
    ticks.push_back(std::abs(t) < step * 1e-9 ? 0.0 : t);
  }
  return ticks;
}

QString tick_label(bool log_axis, double value, double step) {
  if (log_axis) return QStringLiteral("1e%1").arg(static_cast<int>(std::lround(value)));
  const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  return QString::number(value, 'f', std::clamp(decimals, 0, 9));
}
