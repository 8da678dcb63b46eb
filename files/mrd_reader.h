// MRD raw-data files: the data records of both versions, calibrated into a dataset with one
// numeric column per sensor and one row per sample.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dataset/opd_data.h"
#include "files/mrd_header.h"

// Reads a whole MRD file into a freshly initialised dataset; msg (passed in empty) stays
// empty on success. Throws Tmrd_probe_error for a version-4 sensor line whose probe is not
// declared; the configuration is released in any case. A file whose words all convert
// raises no floating-point exception flag, whatever other words its calibrations fail on.
// With only_columns, the sensors whose names (letter case ignored) it does not list get no
// column; their words are still converted, so a file fails or passes as it does read whole.
void read_mrd(const std::string& file_name, Topddata& data, std::string& msg,
              const std::vector<std::string>* only_columns = nullptr);
// The data readers of the two versions, after read_mrd_header has filled conf.
void read_mrd3_data(const std::string& file_name, Topddata& data, const Tmrdconf& conf,
                    std::string& msg, const std::vector<std::string>* only_columns = nullptr);
void read_mrd4_data(const std::string& file_name, Topddata& data, const Tmrdconf& conf,
                    std::string& msg, const std::vector<std::string>* only_columns = nullptr);
// Calibrated value of one raw 16-bit word: x = word - converteroffset put through the
// sensor's formula. NaN when the conversion fails: code 9 with x <= 0 or a zero
// denominator, or a value (final or intermediate) beyond the range of a double.
double convert_raw(const Tsensorconf& sensor, std::int32_t converteroffset, std::uint16_t word);
