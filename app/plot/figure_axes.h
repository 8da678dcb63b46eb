// Axis ticks and number labels shared by the figures.
#pragma once

#include <QString>
#include <vector>

// Axis range [low, high] padded so that the data do not touch the frame: linear axes by 5 % of
// the span (a single value by ±1 or ±5 % of itself), log axes (exponents) out to whole decades.
// An empty range (low > high) gives [0, 1].
void pad_axis_range(bool log_axis, double& low, double& high);

// Tick positions inside [low, high]: 1-, 2- or 5-steps giving about `count` ticks on a linear
// axis, whole exponents on a log axis (every n-th decade when there are many).
std::vector<double> axis_ticks(bool log_axis, double low, double high, int count);

// The label of a tick: the shortest plain number for a linear axis, "1e-8" for a log axis.
QString tick_label(bool log_axis, double value, double step);
