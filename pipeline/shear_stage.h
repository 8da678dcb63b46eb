// The shear stage: the first processing stage applied to every dataset read from an input file.
#pragma once

#include <string>
#include <vector>

#include "dataset/opd_data.h"

// Keeps the named sensor columns, checks them, removes spikes, smooths the pressure, adds
// "Time" and the velocity column, aligns sensors to the pressure sensor, cuts the wanted
// pressure range and the rows where the probe is fast enough, turns the raw shear columns into
// shear and adds "pshear".
//
// mode: 0 vertical sinking, 1 vertical raising, 2 horizontal towed. density in kg/m^3, fs in Hz,
// min_speed in m/s (0: no speed cut), range_min/range_max in dbar, align_dist in m (one per
// entry of align_names), shear_sens one per entry of shear_names. acc_name is a comma list of
// one or more acceleration columns: each is spike-checked and kept (the dissipation stage may
// remove the shear's part coherent with them), "pshear" comes from the first. With
// check_acceleration false they skip the spike check: its replaced values are not what the
// body did, and the vibration they carry into the shear would no longer be coherent with them.
//
// On success shear_names becomes the new shear column names ("Shear1,Shear2,..."); an empty
// vel_name becomes "vel" once the velocity check is reached. Every step that runs appends its
// lines to log_lines. msg is empty on success, else the error text of the first failing step.
// The alignment step uses and may set the process-wide threshold of vmean_threshold.h.
void process_shear(Topddata& dataset, const std::string& press_name, std::string& shear_names,
                   const std::string& temp_name, const std::string& acc_name, std::string& vel_name,
                   const std::string& keep_names, const std::string& align_names, double density,
                   double fs, double min_speed, int mode, double range_min, double range_max,
                   const std::vector<double>& shear_sens, int n_shear,
                   const std::vector<double>& align_dist, std::vector<std::string>& log_lines,
                   std::string& msg, bool check_acceleration = true);
