// The spectra behind one section's dissipation estimate, for a picture of them: the section
// of the shear stage's output nearest a coordinate is estimated alone, by the very steps the
// dissipation stage runs over every section, and its spectra are kept.
#pragma once

#include <string>
#include <vector>

#include "dataset/opd_data.h"
#include "pipeline/eps_stage.h"

struct Tprobe_spectrum {
  std::string name;                  // probe column name, Windows-1252
  std::vector<double> wavenumber;    // cpm, increasing
  std::vector<double> spectrum;      // shear spectrum as estimated from, one per wavenumber
  std::vector<double> model;         // universal spectrum at the estimate; empty: not drawn
  std::vector<double> uncleaned;     // before vibration cleaning; empty: not drawn
  std::vector<double> acceleration;  // (m/s^2)^2/cpm; empty: not drawn
  double band_low = 0;               // integration or fit range, cpm
  double band_high = 0;
  double k_max = 0;    // cpm; 0: not marked
  double epsilon = 0;  // W/kg; 0: no estimate
  double fm = -1;      // figure of merit; negative: not known
  int flags = 0;
};

struct Tsection_spectra {
  int section = -1;        // index on the dissipation stage's section grid
  double coord = 0;        // section centre (mean coordinate of its rows)
  std::string coord_name;  // "Pressure" or "Distance"
  std::string coord_unit;  // "dbar" or "m"
  std::string method;      // name of the estimate, for the title
  double speed = 0;        // profiler speed [m/s] of the section (corrected: of its window)
  double nu = 0;           // kinematic viscosity [m^2/s] the estimate used
  std::vector<Tprobe_spectrum> probes;
};

// For each coordinate in `coords`, the section whose mean coordinate (pressure, "Dist" when
// towed) is nearest to it, estimated with `p` from `data`, the shear stage's output, which is
// left with the same columns (its "despiked<p>" marks moved to the end). The section grid and
// its means are computed once for all coordinates.
//
// Corrected estimate: per shear probe the window's Welch wavenumber spectrum after vibration
// cleaning [s^-2/cpm], the universal spectrum at the estimate, the integration or fit range
// (first spectral point to K_max), K_max, epsilon, FM and the flags as the full run sets them;
// with acceleration columns removed also the spectrum before cleaning and the summed
// acceleration spectra. Quick estimate: per shear column (and "pshear") the section's spectrum
// as the fit takes it (per Hz), the model spectrum at the rate and the band of the fit's last
// pass. msg is empty on success, else the error text of the first failing step (and `out`
// empty).
void section_spectra(Topddata& data, const Teps_params& p, const std::vector<double>& coords,
                     std::vector<Tsection_spectra>& out, std::string& msg);
