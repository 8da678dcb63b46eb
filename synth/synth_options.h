// Texts of the synthetic-cast options: a layered dissipation profile and the body vibration.
#pragma once

#include <string>
#include <vector>

#include "synth/synthetic_cast.h"

// "TOP:EPS,TOP:EPS,..." (e.g. "0:1e-9,20:3e-7,45:1e-8"): layer tops [dbar, or m along the track]
// increasing (the first layer also covers what lies above it), rates [W/kg]. Returns an empty text
// and sets `layers`, or a message naming the first bad entry (then `layers` is unchanged).
std::string parse_synth_profile(const std::string& text, std::vector<Tsynthlayer>& layers);
// "TOP:CHI,TOP:CHI,..." (e.g. "0:1e-9,20:3e-7"): the chi profile of the fast thermistor, rates
// [K^2/s], as parse_synth_profile.
std::string parse_synth_chi_profile(const std::string& text, std::vector<Tchilayer>& layers);
// "A" or "A:F1,F2,...": amplitude [m/s^2] and the line frequencies [Hz] (none: the default
// vibration). Returns an empty text and sets both, or a message (both unchanged).
std::string parse_synth_vibration(const std::string& text, double& amplitude,
                                  std::vector<double>& lines);
// "CPM" or "CPM,CPM": the probes' spatial response wavenumbers [cpm], one for both probes or
// one per probe. Returns an empty text and sets `values`, or a message (`values` unchanged).
std::string parse_synth_probe_k0(const std::string& text, std::vector<double>& values);
