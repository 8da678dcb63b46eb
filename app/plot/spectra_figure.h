// The spectra figure of one section: each probe's shear wavenumber spectrum against the
// universal spectrum at its estimate, with the integration or fit band and K_max marked and
// the estimate, FM and flags in the legend; optionally the spectrum before vibration cleaning
// and the acceleration spectrum (right axis). Drawn from a plain record, so whatever computes
// the per-section spectra only has to fill it.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <string>
#include <vector>

struct Tprobe_spectrum {
  std::string name;                  // probe column name, Windows-1252
  std::vector<double> wavenumber;    // cpm, increasing
  std::vector<double> spectrum;      // shear spectrum, s^-2/cpm, one per wavenumber
  std::vector<double> model;         // universal spectrum at the estimate; empty: not drawn
  std::vector<double> uncleaned;     // before vibration cleaning; empty: not drawn
  std::vector<double> acceleration;  // (m/s^2)^2/cpm; empty: not drawn
  double band_low = 0;               // integration or fit range, cpm
  double band_high = 0;
  double k_max = 0;    // cpm; 0: not marked
  double epsilon = 0;  // W/kg
  double fm = -1;      // figure of merit; negative: not known
  int flags = 0;
};

struct Tsection_spectra {
  double coord = 0;        // section centre
  std::string coord_name;  // "Pressure" or "Distance"
  std::string coord_unit;  // "dbar" or "m"
  std::string method;      // name of the estimate, for the title
  std::vector<Tprobe_spectrum> probes;
};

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

  double x_of(double wavenumber) const;
  double y_of(double spectrum) const;
  double y_of_acceleration(double value) const;
};

// Axis ranges cover every positive value of every probe's series.
Tspectra_layout layout_spectra(const Tsection_spectra& section, QSizeF size);
void draw_spectra(QPainter& painter, const Tsection_spectra& section,
                  const Tspectra_layout& layout);
QImage render_spectra(const Tsection_spectra& section, QSize size);

// The legend line of a probe: name, estimate, FM (when known) and flags.
QString probe_legend(const Tprobe_spectrum& probe);
