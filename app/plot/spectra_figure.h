// The spectra figure of one section: each probe's shear wavenumber spectrum against the
// universal spectrum at its estimate, with the integration or fit band and K_max marked and
// the estimate, FM and flags in the legend; optionally the spectrum before vibration cleaning
// and the acceleration spectrum (right axis). Drawn from the plain record that
// pipeline/section_spectra.h fills.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <string>
#include <vector>

#include "app/plot/figure_axes.h"
#include "pipeline/section_spectra.h"

struct Tspectra_layout {
  QRectF plot;
  double log_k_low = 0;  // axis ranges as log10
  double log_k_high = 1;
  double log_s_low = 0;
  double log_s_high = 1;
  double log_a_low = 0;  // right axis (acceleration)
  double log_a_high = 1;
  bool acceleration_axis = false;
  int font_pixels = 12;
  // Ticks as many as their labels have room for: wavenumber below, spectrum left,
  // acceleration right.
  std::vector<Taxis_tick> k_ticks;
  std::vector<Taxis_tick> s_ticks;
  std::vector<Taxis_tick> a_ticks;

  double x_of(double wavenumber) const;
  double y_of(double spectrum) const;
  double y_of_acceleration(double value) const;
};

// Axis ranges cover every positive value of every probe's series.
Tspectra_layout layout_spectra(const Tsection_spectra& section, QSizeF size);
// `file` (the name of the file the spectra come from) heads the title.
void draw_spectra(QPainter& painter, const Tsection_spectra& section,
                  const Tspectra_layout& layout, const QString& file);
QImage render_spectra(const Tsection_spectra& section, QSize size, const QString& file);

// The title: the file, the section's coordinate and the estimate.
QString spectra_title(const Tsection_spectra& section, const QString& file);

// What the legend lists: each probe, and each kind of line the figure draws for some probe
// (a kind no probe has is not listed).
std::vector<QString> spectra_legend_texts(const Tsection_spectra& section);

// The legend line of a probe: name, estimate (or "no estimate"), FM and flags (when known).
QString probe_legend(const Tprobe_spectrum& probe);
