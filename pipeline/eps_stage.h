// The dissipation stage: the second processing stage, applied to the shear stage's output.
#pragma once

#include <string>
#include <vector>

#include "dataset/opd_data.h"
#include "pipeline/eps_estimate.h"

// Estimates the dissipation rate [W/kg] per shear sensor (and "pshear") in half-overlapping
// 512-row sections, averages every column over pressure intervals (distance intervals when
// towed), combines the sensors' rates into "epsilon", takes log10 of the rates and, with a
// conductivity column, adds "Sal", "sig_t" and for vertical profiles "dens" and "BVF".
//
// shear_names and vel_name are the names the shear stage handed back; cond_name may be empty.
// wave_min/wave_max: fitting band in cycles per metre; fs in Hz; mode 0 vertical sinking,
// 1 vertical raising, 2 horizontal towed; interval in dbar (m when towed).
//
// On success the dataset holds the averaged profile; after a failure its contents are of no use.
// Every step that runs appends its lines to log_lines. msg is empty on success, else the error
// text of the first failing step.
//
// With estimate.method corrected the shear probes' rates come from the corrected estimate
// (Welch spectra of estimate.diss_len samples around each section, see
// numerics/shear_dissipation.h), "epsilon" is the geometric mean of a section's probes with flag
// 0, the profile gains per probe "fm<p>" (bin mean) and "flags<p>" (bitwise OR) and "n_good"
// (sections with a combined rate), and `sections`, when given, receives the per-section table.
void process_eps(Topddata& dataset, const std::string& press_name, const std::string& shear_names,
                 const std::string& temp_name, const std::string& cond_name,
                 const std::string& vel_name, double wave_min, double wave_max, double fs, int mode,
                 double interval, std::vector<std::string>& log_lines, std::string& msg,
                 const Testimate_params& estimate = {}, Teps_sections* sections = nullptr);
