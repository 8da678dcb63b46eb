// The steps of the dissipation stage and the working record they share. Every step runs only
// while the error text is empty; process_eps enforces that.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "dataset/opd_data.h"
#include "numerics/shear_dissipation.h"
#include "numerics/welch_spectrum.h"
#include "pipeline/chi_stage.h"
#include "pipeline/eps_stage.h"
#include "pipeline/section_spectra.h"

// Rows per section and the overlap of consecutive sections.
inline constexpr int section_len = 512;
inline constexpr int section_step = 256;
// Factor by which two sensors' rates may differ and still be averaged.
inline constexpr double smooth_threshold = 5.0;

// Bins of the averaged profile in the coordinate's unit: bin b covers
// [c0 + b*interval, c0 + (b+1)*interval), bin 0 also the rows just below c0.
struct Tbin_geometry {
  double c0 = 0.0;
  double c_last = 0.0;
  int nbins = 0;
};

// A row of the profile with a valid density [kg/m^3].
struct Tdensity_entry {
  int row = 0;
  double density = 0.0;
};

struct Teps_work {
  std::string error;         // the stage's error text
  std::vector<int> sensors;  // shear columns in list order, then "pshear"
  int shear_count = 0;       // entries of the shear name list
  bool pseudo_present = false;
  int vel = -1;
  int temp = -1;
  int cond = -1;           // -1: no conductivity sensor
  Topddata table;          // the section table, one row per section
  std::string rate_names;  // "epsilon1,...,peps,epsilon"
  Tbin_geometry bins;
  std::vector<Tdensity_entry> densities;
  // Corrected estimate: [probe * sections + section], and the combined rate per section (0: none).
  std::vector<Tdiss_estimate> estimates;
  std::vector<double> combined;
  // Corrected estimate, per section: the standard deviation of ln of the combined rate, and the
  // rows [first, end) of its window.
  std::vector<double> combined_sd;
  std::vector<std::pair<int, int>> window_rows;
  // Corrected estimate: per shear probe the shear stage's marks of despiked samples (empty when
  // the dataset has none).
  std::vector<std::vector<double>> despiked;
  // Corrected estimate: where each section's window lies on the segment grid (rows `grid_step`
  // apart; its `window_segments` segments start at first_segment[s] and are `grid_stride` grid
  // steps apart), and per section the window's speed [m/s], temperature [degC], salinity,
  // pressure [dbar] and kinematic viscosity [m^2/s] (missing_value where unknown).
  int grid_step = 0, grid_stride = 0, window_segments = 0;
  std::vector<int> first_segment;
  std::vector<double> window_speed, window_temp, window_salinity, window_press, window_nu;
  // Chi from the fast thermistors (pipeline/chi_stage.h): [thermistor * sections + section].
  Tchi_work chi;
  // Step 7 estimates only this section when it is not negative (a picture of its spectra),
  // keeping the spectra in `spectra` (one probe entry per sensor, in w.sensors order) when given.
  int only_section = -1;
  Tsection_spectra* spectra = nullptr;
};

// Before step 1 with the corrected estimate: the shear stage's columns "despiked<p>" move out of
// the dataset into w.despiked, so they are neither averaged nor written.
void take_despiked_marks(Topddata& data, const Teps_params& p, Teps_work& w);
// Step 1: the sensor list; a shear entry naming no numeric column fails the stage.
void build_sensor_list(const Topddata& data, const Teps_params& p, Teps_work& w);
// Rejects parameters no validated settings can hold.
void check_eps_parameters(const Teps_params& p, Teps_work& w);
// Step 2.
void find_velocity(const Topddata& data, const Teps_params& p, Teps_work& w);
// Step 3 (towed only): "Dist", metres travelled since the first row.
void add_distance(Topddata& data, const Teps_params& p, Teps_work& w,
                  std::vector<std::string>& log);
// Step 4: spike check of the conductivity column, or the no-conductivity line.
void check_conductivity(Topddata& data, const Teps_params& p, Teps_work& w,
                        std::vector<std::string>& log);
// Step 5: the section table with the dataset's columns and one row of section means per section.
void build_section_table(const Topddata& data, Teps_work& w);
// Step 6.
void find_temperature(const Topddata& data, const Teps_params& p, Teps_work& w);
// Step 7: one dissipation rate per section and sensor into the section table.
void quick_eps(const Topddata& data, const Teps_params& p, Teps_work& w,
               std::vector<std::string>& log);
// Step 7 of the quick estimate for one sensor (index into w.sensors).
void quick_eps_column(const Topddata& data, const Teps_params& p, Teps_work& w, std::size_t e,
                      std::vector<std::string>& log);
// Step 7 with the corrected estimate: the shear probes' rates and their metrics, the combined
// "epsilon" column of the section table; "pshear" keeps the quick estimate. `sections`, when
// given, receives the per-section table.
void corrected_eps(const Topddata& data, const Teps_params& p, Teps_work& w,
                   Teps_sections* sections, std::vector<std::string>& log);
// Keep a window's spectra for section_spectra: the wavenumbers k[0..bins-1] [cpm], the shear
// spectrum phi the estimate used and, when vibration was removed, the one before removal.
void keep_probe_spectrum(const double* k, const double* phi, const double* phi_uncleaned, int bins,
                         Tprobe_spectrum& probe);
// Keep a window's speed U [m/s] and viscosity nu [m^2/s] and, with m > 0 acceleration
// channels, the sum of their Welch spectra over the window's segments, per cpm, in every probe.
void keep_window(const Tsegment_transforms* const* acc, int m, int first, int count, int stride,
                 double fs, double U, double nu, Tsection_spectra& out);
// Bin of a section coordinate, or -1 for none.
int section_bin(double coord, const Tbin_geometry& bins, double interval);
// After step 10 with the corrected estimate: per probe "fm<p>" (bin mean) and "flags<p>"
// (bitwise OR over the sections with an estimate), "n_good" (sections with a combined rate)
// and "epsilon_lo", "epsilon_hi" (95 % limits of the bin's combined rate, added to rate_names).
void add_quality_columns(const Topddata& table, const std::string& coord_name, double interval,
                         Teps_work& w, Topddata& data, std::vector<std::string>& log);
// The 95 % limits of each bin's combined value as the columns `lo_name` and `hi_name` [unit]:
// the mean of the bin's windows (members[b], in increasing rows) and the spread of that mean
// where the windows overlap (numerics/estimate_uncertainty.h); missing where a bin has none.
struct Tbin_limits {
  const char* lo_name;
  const char* hi_name;
  const char* unit;
  const std::vector<std::vector<int>>& members;
  const std::vector<double>& combined;     // per section
  const std::vector<double>& combined_sd;  // standard deviation of ln combined, per section
  const std::vector<std::pair<int, int>>& window_rows;
};
void add_bin_limit_columns(Topddata& data, const Tbin_limits& limits);
// After corrected_eps with a chi method: each thermistor's chi per window (pipeline/chi_stage.h)
// into w.chi, the columns "chi<p>" and the combined "chi" into the section table (averaged per
// bin like the rates) and, when given, the per-window columns into the section file's table.
void estimate_chi(const Topddata& data, const Teps_params& p, Teps_work& w,
                  Teps_sections* sections, std::vector<std::string>& log);
// After add_quality_columns with a chi method: per thermistor "chi_flags<p>" (bitwise OR over
// the sections with an estimate) and the 95 % limits "chi_lo", "chi_hi" of the bin's combined
// chi; the chi columns join rate_names (log10 like the rates).
void add_chi_columns(const Topddata& table, const std::string& coord_name, double interval,
                     Teps_work& w, Topddata& data, std::vector<std::string>& log);
// The header values and info lines of `from` into `to`.
void copy_header(const Topddata& from, Topddata& to);
// Step 8: empties the dataset, keeping its header values and info lines.
void hand_over(Topddata& data, const Teps_work& w);
// Step 9: bins over the section table's coordinate column ("Dist" when towed, else pressure).
void find_bins(const Topddata& table, const std::string& coord_name, Tdeployment_mode mode,
               double interval, Tbin_geometry& bins, std::string& error);
// Step 10: the dataset gets the section table's columns averaged per bin; the coordinate column
// holds the bin centres.
void average_bins(const Topddata& table, const std::string& coord_name, Tdeployment_mode mode,
                  double interval, const Tbin_geometry& bins, Topddata& data,
                  std::vector<std::string>& log);
// Step 11: "epsilon" from the first two shear sensors' rates.
void smooth_rates(Topddata& data, const std::vector<int>& sensors, int shear_count,
                  std::string& rate_names, std::vector<std::string>& log);
// Step 12: every rate column becomes log10 of the rate.
void log10_rates(Topddata& data, const std::string& rate_names, std::vector<std::string>& log);
// Step 13: "Sal" and "sig_t"; collects the rows with a valid density.
void add_salinity(Topddata& data, const Teps_params& p, std::vector<Tdensity_entry>& densities,
                  std::vector<std::string>& log);
// Step 14 (vertical profiles): "dens", the densities in stable order, and "BVF".
void add_sorted_density(Topddata& data, const Teps_params& p,
                        std::vector<Tdensity_entry>& densities, std::vector<std::string>& log);
