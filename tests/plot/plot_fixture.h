// Shared pieces of the figure tests: the application the painter needs, a small result with
// known values and pixel probes.
#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <string>
#include <vector>

#include "dataset/opd_data.h"

// Ensures a Qt application on the offscreen platform for the rest of the test program.
void use_offscreen_gui();

// A result of `rows` bins at pressures 1, 2, ... dbar: epsilon1 = -9 + 0.1 row, epsilon2 =
// -8.5, epsilon (log10 rates), temp = 10 + 0.2 row, Sal = 34 + 0.01 row, sig_t = 25 + 0.05
// row, BVF = 1e-5 (row even) or -1e-5 (odd), vel = 0.7.
Topddata known_result(int rows);
void set_column(Topddata& data, const std::string& name, const std::vector<double>& values);

// True when a pixel within `radius` of p is within `tolerance` (per channel) of `color`.
bool color_near(const QImage& image, QPointF p, const QColor& color, int radius,
                int tolerance = 40);
// Number of pixels of the rectangle close to `color`.
int count_color(const QImage& image, const QRect& area, const QColor& color, int tolerance = 40);
