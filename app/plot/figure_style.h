// Colours, pens and fonts the figures share.
#pragma once

#include <QColor>
#include <QFont>
#include <QPen>
#include <QSizeF>

#include "app/plot/profile_panels.h"

inline const QColor text_color(20, 20, 20);
inline const QColor grid_color(215, 215, 215);
inline const QColor note_color(110, 110, 110);
inline const QColor flag_color(220, 30, 30);

// Colour of the k-th probe or curve of a figure (a qualitative palette that stays apart on
// white and in grey print).
QColor series_color(std::size_t k);

// Pen of curve k of a panel: the combined "epsilon" thick and black, other curves thinner in
// the series colours.
QPen curve_pen(const Tprofile_panel& panel, std::size_t k);

// Text size for a figure: readable on a report page whatever the pixel size.
int figure_font_pixels(QSizeF size);
QFont figure_font(int pixels);
