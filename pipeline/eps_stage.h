// The dissipation stage: the second processing stage, applied to the shear stage's output.
#pragma once

#include <string>
#include <vector>

#include "dataset/opd_data.h"
#include "pipeline/chi_stage.h"
#include "pipeline/deployment_mode.h"
#include "pipeline/eps_estimate.h"

// What the dissipation stage is asked to do. A plain record: a field added later keeps its
// default for every caller that does not set it.
struct Teps_params {
  std::string press_name;
  std::string shear_names;  // the names the shear stage handed back
  std::string temp_name;
  std::string cond_name;  // may be empty: no salinity and density columns
  std::string vel_name;   // the name the shear stage handed back
  double wave_min = 0.0;  // fitting band, cycles per metre
  double wave_max = 0.0;  // cycles per metre
  double fs = 0.0;        // sampling frequency, Hz
  Tdeployment_mode mode = Tdeployment_mode::sinking;
  double interval = 0.0;      // averaging interval, dbar (m when towed)
  Testimate_params estimate;  // which estimate of the shear probes' rates, and its settings
  Tchi_params chi;            // chi from the fast thermistors (corrected estimate only)
};

// Estimates the dissipation rate [W/kg] per shear sensor (and "pshear") in half-overlapping
// 512-row sections, averages every column over pressure intervals (distance intervals when
// towed), combines the sensors' rates into "epsilon", takes log10 of the rates and, with a
// conductivity column, adds "Sal", "sig_t" and for vertical profiles "dens" and "BVF".
//
// On success the dataset holds the averaged profile; after a failure its contents are of no use.
// Every step that runs appends its lines to log_lines. msg is empty on success, else the error
// text of the first failing step.
//
// With estimate.method corrected the shear probes' rates come from the corrected estimate
// (Welch spectra of estimate.diss_len samples around each section, see
// numerics/shear_dissipation.h), "epsilon" is the arithmetic mean of a section's probes with
// flag 0, the profile gains per probe "fm<p>" (bin mean) and "flags<p>" (bitwise OR over the
// sections with an estimate), "n_good" (sections with a combined rate) and "epsilon_lo",
// "epsilon_hi" (95 % limits of "epsilon", log10 like it), and `sections`, when given, receives
// the per-section table.
void process_eps(Topddata& dataset, const Teps_params& params, std::vector<std::string>& log_lines,
                 std::string& msg, Teps_sections* sections = nullptr);
