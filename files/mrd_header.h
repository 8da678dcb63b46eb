// MRD raw-data files, versions 3 and 4: the text header with its probes, sensors and
// calibrations, read into a configuration record that the data readers (mrd_reader.h) use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "dataset/opd_data.h"

// Calibration types, named by the keywords of the sensor lines; any other keyword gives poly.
// convert_raw evaluates p, nfc and shh by their own formulas and every other type as the
// polynomial c0 + c1 x + ... + c5 x^5.
enum class Tcalibration : std::int16_t {
  poly = 0,
  p = 1,
  nlm = 2,
  nle = 3,
  rr2 = 4,
  rr4 = 5,
  nfc = 6,
  o2 = 7,
  vo2 = 8,
  shh = 9,
};

// A version-4 record is 2 x sensor count + 2 bytes long after its address byte and that
// length is held in one byte, so a probe cannot have more sensors than this.
inline constexpr int max_probe_sensors = 126;
// A version-3 data record: the type byte and eight raw words.
inline constexpr std::size_t mrd3_record_size = 17;
// Version-3 block types with slots, and the slots a data record decodes.
inline constexpr int block_type_count = 16;
inline constexpr int block_slot_count = 16;
inline constexpr int decoded_slot_count = 8;

struct Tsensorconf {
  std::int32_t channel = 0;  // version 3: stored channel; version 4: probe number
  std::int32_t block = 0;    // version 3: block type of the records carrying its word
  std::string tag;           // version 3: field 2
  std::int32_t param = 0;    // version 3: field 3
  Tcalibration caltype = Tcalibration::poly;
  std::string name;
  std::string unit;
  std::array<double, 6> coef{};  // c0..c5
};

struct Tprobeconf {
  std::string name;
  std::int32_t number = 0;  // 1..255, the address byte of its records
  double samplingrate = 0.0;
  std::int32_t sensor_count = 0;
  // Positions in Tmrdconf::sensors of its sensors, in "s"-line order (sensor_count entries;
  // a position beyond them counts as -1).
  std::vector<std::int32_t> sensor_index;
};

struct Tmrdconf {
  std::int32_t version = 3;
  double starttime = missing_value;
  double latitude = missing_value;
  double longitude = missing_value;
  std::string ship;
  std::string cruise;
  double depth = missing_value;
  std::int32_t converteroffset = 0;
  std::int32_t data_start = 0;                  // byte offset of the first data record
  std::int32_t record_count = 0;                // rows the dataset is first given
  std::array<std::int32_t, 256> probe_index{};  // probe number -> position in probes, -1 none
  std::vector<Tprobeconf> probes;
  std::vector<Tsensorconf> sensors;  // sensor i becomes column i
  std::vector<std::string> header_text;
  // Version 3: block type -> 16 slots holding 1-based sensor positions, 0 when empty.
  std::array<std::array<std::uint16_t, block_slot_count>, block_type_count> block_slots{};
};

// Raised when a version-4 sensor line names a probe that no "probe" line declares.
struct Tmrd_probe_error : std::runtime_error {
  using std::runtime_error::runtime_error;
};

void init_mrdconf(Tmrdconf& conf);
// Detects the version from the first 11 bytes and fills conf from the header; msg is set
// only on failure. Throws Tmrd_probe_error for a sensor line with an undeclared probe.
void read_mrd_header(const std::string& file_name, Tmrdconf& conf, std::string& msg);
void parse_mrd3_header(const std::string& file_name, Tmrdconf& conf, std::string& msg);
void parse_mrd4_header(const std::string& file_name, Tmrdconf& conf, std::string& msg);
void free_mrdconf(Tmrdconf& conf);

// The header values of a version-4 header that a converted file (TOB) carries among its info
// lines ("m,starttime,45365.43"): each of starttime, latitude, longitude, ship and cruise that
// `data` has not got yet is read from them as the MRD reader reads them. Every reader of such a
// file finds the same start through this one function.
void header_values_from_info_lines(Topddata& data);

// True for the block types that have slots (3, 4, 7, 8, 9, 10, 13, 14, 15).
bool block_has_slots(int block);
