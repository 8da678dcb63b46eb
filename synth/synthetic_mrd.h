// Synthetic casts written as MRD raw-data files, with their true dissipation profile beside.
//
// Every column of the cast becomes one sensor with a calibration of its own kind:
//   "press" "p" (quadratic, with the c5 offset), "temp" "shh" (Steinhart-Hart thermistor, the
//   word proportional to its resistance), "cond" "nfc" (quadratic frequency, scaled and offset),
//   "she1"/"she2" "rr2", "fluo" "nle" (slightly quadratic), "ntc" "shh" (the fast thermistor,
//   like "temp"), the others "nlm" (linear).
// The coefficients are chosen from each column's range so that its values (plus a 5 % margin)
// use most of the 16-bit words; each value is stored as the word whose calibrated value, as the
// reader computes it from the coefficients written in the header, is nearest to it (words
// clamp at the ends of the range). So reading the file gives every value back within half the
// local calibration step.
//
// Version 4: "m" lines for starttime, latitude, longitude, ship, cruise, probe1 and
// samplingrate1, one "s" line per sensor (all on probe 1), "EndOfHeader" CR LF, one byte that
// the reader skips, then one record per sample: address 1, the words in "s"-line order and a
// 16-bit sample counter.
// Version 3: header lines (the third holds the start date and time), one sensor line per column,
// a Ctrl-Z, then per sample a type-7 record with the words of sensors 1 to 8 and a type-8 record
// with those of sensors 9 to 16; converter offset 32768. The reader drops the last type-7
// sample of a file, so the last sample is written twice.
#pragma once

#include <string>
#include <vector>

#include "files/mrd_header.h"
#include "synth/synthetic_cast.h"

// The sensors (names, units, calibrations as the reader will parse them) of the file that
// write_synthetic_mrd writes for `cast` in MRD `version` 3 or 4. In version 3, `channel` is
// the channel number written (1, 2, ...).
std::vector<Tsensorconf> synthetic_mrd_sensors(const Tsynthcast& cast, int version);
// The whole MRD file for `cast`: version, duration and so on from `params`.
std::string synthetic_mrd_content(const Tsynthcast& cast, const Tsynthparams& params);
// The truth file: "# " and each line of cast.truth_header, a header line
// "<coordinate_name>,epsilon" (a yo-yo recording: "<coordinate_name>,epsilon1,epsilon2,...", one
// column per cast; with the fast thermistor ",chi" or ",chi1,chi2,..." after them) and one line
// per level, CR LF.
std::string synthetic_truth_content(const Tsynthcast& cast);
// "<name without a .mrd extension>_truth.csv" beside the MRD file.
std::string truth_file_name(const std::string& mrd_file_name);
// Makes the cast for `params` and writes `file_name` and its truth file; msg is set (the
// writer's message) when a file cannot be written, or when the parameters are rejected.
void write_synthetic_cast(const Tsynthparams& params, const std::string& file_name,
                          std::string& msg);
