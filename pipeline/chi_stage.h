// Chi, the dissipation rate of temperature variance [K^2/s], from the fast thermistors, in the
// dissipation stage of the corrected estimate: on the same windows and segments as the shear,
// the temperature-gradient spectrum of each thermistor with its noise and the sensor's response
// in the model (numerics/chi_estimate.h), per window and per bin with their uncertainty and flags.
//
//   process_eps runs, after corrected_eps (step 7):
//     estimate_chi(data, p, w, sections, log);      // per window; "chi<p>", "chi" into the table
//   and after the quality columns (step 10):
//     add_chi_columns(table, coord, interval, w, data, log);   // "chi_flags<p>", "chi_lo/hi"
#pragma once

#include <string>
#include <vector>

#include "dataset/opd_data.h"
#include "numerics/chi_estimate.h"
#include "numerics/temperature_spectrum.h"

enum class Tchi_method {
  none = 0,
  with_epsilon = 1,    // k_B from the shear epsilon of the same window
  max_likelihood = 2,  // k_B and chi fitted together (Ruddick et al. 2000)
};

// What a channel's calibration says about its counts: the temperature step of one count at a
// temperature, and the temperatures the lowest and highest raw words give (saturation).
struct Tntc_counts {
  std::vector<double> temperature;  // ascending [degC]
  std::vector<double> step;         // [K per count] at each temperature
  double saturated_low = missing_value;   // [degC], missing_value: unknown
  double saturated_high = missing_value;  // [degC]
};
// The count step [K] at temperature t [degC], interpolated in the table; 0 when the table is
// empty, the end value beyond it.
double count_step_at(const Tntc_counts& counts, double t);

struct Tchi_params {
  Tchi_method method = Tchi_method::none;
  std::string ntc_names;  // comma list of one or two thermistor columns in degC
  int poles = 2;
  double tau0 = 0.003;     // time constant [s] at 1 m/s
  double tau_exp = -0.32;  // speed exponent of the time constant
  bool tau_fit = false;    // with_epsilon only: tau0 fitted per profile
  Tchi_model model = Tchi_model::kraichnan;
  double min_speed = 0.0;  // [m/s] windows slower than this are flagged
  // Per thermistor (in ntc_names order) what its calibration says; missing entries: unknown
  // (no quantisation term, the electronic floor estimated from the spectra takes it).
  std::vector<Tntc_counts> counts;
};

// Bits of chi_flags<p> beyond the numerics' per-spectrum ones that exclude an estimate from the
// combined chi (large_correction only warns).
inline constexpr unsigned chi_excluding_flags =
    static_cast<unsigned>(Tchi_flag::poor_fit) | static_cast<unsigned>(Tchi_flag::few_points) |
    static_cast<unsigned>(Tchi_flag::low_snr) | static_cast<unsigned>(Tchi_flag::unresolved) |
    static_cast<unsigned>(Tchi_flag::disagree) | static_cast<unsigned>(Tchi_flag::slow);

// What the chi estimate leaves for the later steps and the section file.
struct Tchi_work {
  int thermistors = 0;
  std::vector<Tchi_estimate> estimates;  // [thermistor * sections + section]
  std::vector<double> combined;          // per section, 0: none
  std::vector<double> combined_sd;       // standard deviation of ln combined
  double tau0 = 0.0;                     // the time constant used [s at 1 m/s]
  bool tau_fitted = false;               // tau0 is the profile's in-situ fit
};

// A good estimate: one whose flags keep it in the combined chi.
bool chi_is_good(const Tchi_estimate& e);
// Of a window's thermistors with estimates whose roll-off is trusted: flags those whose ln chi
// exceeds the lowest by more than the 95 % range of their difference (the lower one is kept,
// as for the shear probes: contamination raises a spectrum).
void flag_disagreeing_thermistors(Tchi_estimate* e, int thermistors);
// The arithmetic mean of the good estimates (0: none) and the standard deviation of its ln,
// the estimates taken as independent: sqrt(sum (chi_p s_p)^2) / sum chi_p.
double combined_chi(const Tchi_estimate* e, int thermistors, double& ln_sd);
