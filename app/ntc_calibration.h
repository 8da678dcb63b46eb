// What the calibration of each fast thermistor channel says about its counts (the temperature
// step of one count at each temperature, and the temperatures at the ends of the counts' range),
// read from an MRD file's header for the chi estimate's quantisation noise and saturation check.
#pragma once

#include <string>
#include <vector>

#include "pipeline/chi_stage.h"

// Raw words between the table's entries: 1024 entries over the 16-bit range.
inline constexpr int ntc_table_stride = 64;

// One entry of `counts` per name of the comma list ntc_names, in order. An input that is no MRD
// file, a header the reader will refuse itself, or a name the header lacks (the stage names it)
// gives an empty entry (counts unknown). Returns the cause, naming the channel, when a named
// channel's calibration gives no temperature from its counts; else empty.
std::string thermistor_counts(const std::string& file, const std::string& ntc_names,
                              std::vector<Tntc_counts>& counts);
