#include "files/mrd_reader.h"

#include <array>
#include <cfenv>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "dataset/text_rules.h"
#include "files/block_reader.h"
#include "files/date_time.h"
#include "files/input_messages.h"

namespace {

constexpr int mrd4_row_growth = 1000;

// Releases the configuration however read_mrd is left, an exception included.
struct Tconf_release {
  Tmrdconf& conf;
  ~Tconf_release() { free_mrdconf(conf); }
};

// Header lines, header values (version 4) and one empty column per stored sensor with room
// for `rows` rows. The columns grow as the records are decoded (store_words) and get
// their final length from set_row_count, so no cell is written twice; their pages are mapped
// a stretch ahead of the rows (map_rows_ahead), so no page is used before it holds data.
// Returns each sensor's column, -1 for a sensor not in only_columns.
std::vector<int> prepare_dataset(Topddata& data, const Tmrdconf& conf,
                                 const std::vector<std::string>* only_columns,
                                 std::int64_t rows) {
  data.info_lines = conf.header_text;
  if (conf.version == 4) {
    data.starttime = conf.starttime;
    data.latitude = conf.latitude;
    data.longitude = conf.longitude;
    data.ship = conf.ship;
    data.cruise = conf.cruise;
    data.depth = conf.depth;
  }
  std::vector<int> column_of_sensor;
  for (const Tsensorconf& sensor : conf.sensors) {
    if (only_columns && find_name(*only_columns, sensor.name) < 0) {
      column_of_sensor.push_back(-1);
      continue;
    }
    column_of_sensor.push_back(data.col_count);
    insert_column(data, data.col_count, sensor.name, column_numeric, sensor.unit);
  }
  for (Tdatacol& column : data.columns)
    column.values = column_storage_unmapped(static_cast<std::size_t>(rows));
  return column_of_sensor;
}

// Rows whose storage is mapped at a time: 512 KiB of each column.
constexpr std::int64_t rows_mapped_ahead = 65536;

// Maps the storage of every column for the rows from `row` on, before they are decoded, in one
// call per column instead of a page fault per small page; returns the end of the mapped rows.
std::int64_t map_rows_ahead(Topddata& data, std::int64_t row) {
  for (Tdatacol& column : data.columns)
    map_column_rows(column.values, static_cast<std::size_t>(row), rows_mapped_ahead);
  return row + rows_mapped_ahead;
}

// Bytes after the address byte of a version-4 record of the probe.
std::size_t mrd4_record_length(const Tprobeconf& probe) {
  return static_cast<std::size_t>((2 * probe.sensor_count + 2) % 256);
}

// Rows a version-4 file can hold: each row ends with a record of the probe at address 1, so no
// more rows than such records fit into the data; record_count (an estimate from the largest
// probe) where that is fewer. Reserved no larger, the columns of casts up to about an hour
// stay in the allocator's heap; the estimate passed the size above which blocks become
// mappings of their own, which take fresh zero-filled pages in every step.
std::int64_t mrd4_max_rows(const Tmrdconf& conf, std::int64_t data_bytes) {
  const std::int32_t probe = conf.probe_index[1];
  if (probe < 0 || data_bytes <= 0) return conf.record_count;
  const auto record_bytes = static_cast<std::int64_t>(
      1 + mrd4_record_length(conf.probes[static_cast<std::size_t>(probe)]));
  return std::min<std::int64_t>(conf.record_count, data_bytes / record_bytes);
}

// Every column cut, or filled with missing values, to `rows` rows.
void set_row_count(Topddata& data, std::size_t rows) {
  for (Tdatacol& column : data.columns) column.values.resize(rows, missing_value);
  data.row_count = static_cast<std::int32_t>(rows);
}

// Where the words of one kind of record go: word position -> sensor and column, and the
// sensor's calibration table when it has one.
struct Tword_target {
  std::size_t word;    // byte offset of the word's low byte within the record
  std::size_t sensor;  // position in conf.sensors
  int column;          // column of the dataset; -1: the word is converted (checked) only
  const double* table;
};

// A long cast converts each sensor's words through a table of all 65536 raw words (NaN for
// a word whose conversion fails): building one costs as much as converting 65536 samples,
// so tables are only built when a file holds more samples than that.
constexpr std::size_t raw_word_count = 65536;
constexpr std::int32_t min_rows_for_tables = 65536;

struct Tcalibration_tables {
  bool enabled = false;
  std::vector<std::vector<double>> tables;  // per sensor, built on first use
};

Tcalibration_tables calibration_tables(const Tmrdconf& conf) {
  Tcalibration_tables t;
  t.enabled = conf.record_count >= min_rows_for_tables;
  if (t.enabled) t.tables.resize(conf.sensors.size());
  return t;
}

// Keeps the caller's floating-point exception flags as they were on construction.
class Tfp_flags_kept {
 public:
  Tfp_flags_kept() { std::fegetexceptflag(&saved_, FE_ALL_EXCEPT); }
  ~Tfp_flags_kept() { std::fesetexceptflag(&saved_, FE_ALL_EXCEPT); }
  Tfp_flags_kept(const Tfp_flags_kept&) = delete;
  Tfp_flags_kept& operator=(const Tfp_flags_kept&) = delete;

 private:
  std::fexcept_t saved_{};
};

// A table entry whose conversion fails is NaN, and so is the value read for such a word. The
// entries of words that never occur in the file must not leave a fault behind, so the flags
// their conversions raise are dropped; a failing word that does occur ends the reading.
const double* sensor_table(Tcalibration_tables& t, const Tmrdconf& conf, std::size_t sensor) {
  if (!t.enabled) return nullptr;
  std::vector<double>& table = t.tables[sensor];
  if (table.empty()) {
    table = column_storage(raw_word_count);
    const Tfp_flags_kept kept;
    for (std::size_t word = 0; word < raw_word_count; ++word)
      table.push_back(
          convert_raw(conf.sensors[sensor], conf.converteroffset, static_cast<std::uint16_t>(word)));
  }
  return table.data();
}

// True when all 65536 raw words of the sensor convert; raises no floating-point flag.
bool every_word_converts(const Tsensorconf& sensor, std::int32_t converteroffset) {
  const Tfp_flags_kept kept;
  for (std::size_t word = 0; word < raw_word_count; ++word) {
    if (std::isnan(convert_raw(sensor, converteroffset, static_cast<std::uint16_t>(word))))
      return false;
  }
  return true;
}

// Adds the target of a sensor's word at byte offset `word`. A sensor left out of the dataset
// gets one only to check its words; in a long cast (where checking every possible word costs
// little) none when every word converts.
void add_word_target(std::vector<Tword_target>& targets, std::size_t word, std::size_t sensor,
                     const std::vector<int>& column_of_sensor, Tcalibration_tables& tables,
                     const Tmrdconf& conf) {
  const int column = column_of_sensor[sensor];
  if (column < 0 && tables.enabled &&
      every_word_converts(conf.sensors[sensor], conf.converteroffset))
    return;
  targets.push_back({word, sensor, column, sensor_table(tables, conf, sensor)});
}

inline std::uint16_t word_at(const unsigned char* bytes) {
  return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

// Writes row `row` of a column; rows the column skips on the way stay missing.
inline void put_cell(std::vector<double>& values, std::size_t row, double value) {
  if (row < values.size()) {
    values[row] = value;
  } else {
    values.resize(row, missing_value);
    values.push_back(value);
  }
}

// Decodes the words of one record into row `row`; false when a conversion fails.
bool store_words(const unsigned char* record, const std::vector<Tword_target>& targets,
                 const Tmrdconf& conf, Topddata& data, std::size_t row) {
  for (const Tword_target& target : targets) {
    const std::uint16_t word = word_at(record + target.word);
    const double value = target.table
                             ? target.table[word]
                             : convert_raw(conf.sensors[target.sensor], conf.converteroffset, word);
    if (std::isnan(value)) return false;
    if (target.column >= 0)
      put_cell(data.columns[static_cast<std::size_t>(target.column)].values, row, value);
  }
  return true;
}

}  // namespace

double convert_raw(const Tsensorconf& sensor, std::int32_t converteroffset, std::uint16_t word) {
  const double x = static_cast<double>(static_cast<std::int64_t>(word) - converteroffset);
  const std::array<double, 6>& c = sensor.coef;
  double value = 0.0;
  switch (sensor.caltype) {
    case Tcalibration::p: {
      double sum = c[4];
      for (int i = 3; i >= 0; --i) sum = sum * x + c[static_cast<std::size_t>(i)];
      value = sum - c[5];
      break;
    }
    case Tcalibration::nfc: {
      double sum = c[3];
      for (int i = 2; i >= 0; --i) sum = sum * x + c[static_cast<std::size_t>(i)];
      value = c[4] + c[5] * sum;
      break;
    }
    case Tcalibration::shh: {
      // Steinhart-Hart polynomial in ln x gives 1/T in Kelvin.
      if (x <= 0.0) return std::numeric_limits<double>::quiet_NaN();
      const double l = std::log(x);
      double sum = c[5];
      for (int i = 4; i >= 0; --i) sum = sum * l + c[static_cast<std::size_t>(i)];
      if (sum == 0.0 || !std::isfinite(sum)) return std::numeric_limits<double>::quiet_NaN();
      value = 1.0 / sum - 273.15;
      break;
    }
    default: {
      double sum = c[5];
      for (int i = 4; i >= 0; --i) sum = sum * x + c[static_cast<std::size_t>(i)];
      value = sum;
      break;
    }
  }
  return std::isfinite(value) ? value : std::numeric_limits<double>::quiet_NaN();
}

void read_mrd(const std::string& file_name, Topddata& data, std::string& msg,
              const std::vector<std::string>* only_columns) {
  Tmrdconf conf;
  init_mrdconf(conf);
  const Tconf_release release{conf};
  read_mrd_header(file_name, conf, msg);
  // Bytes with a 1A somewhere are no recording: without a sensor there is nothing to read.
  if (msg.empty() && conf.sensors.empty())
    msg = input_file_message(file_name, "is not an MRD file (no sensor in its header)");
  if (!msg.empty()) return;
  if (conf.version == 4) {
    read_mrd4_data(file_name, data, conf, msg, only_columns);
  } else {
    read_mrd3_data(file_name, data, conf, msg, only_columns);
  }
}

void read_mrd3_data(const std::string& file_name, Topddata& data, const Tmrdconf& conf,
                    std::string& msg, const std::vector<std::string>* only_columns) {
  const std::vector<int> column_of_sensor =
      prepare_dataset(data, conf, only_columns, conf.record_count);
  Tblock_reader reader;
  if (!open_block_reader(reader, file_name) || !seek_block_reader(reader, conf.data_start)) {
    msg = input_file_message(file_name, input_not_found);
    return;
  }
  // Record types that carry words of the current sample, with the sensors of slots 1..8.
  std::array<std::vector<Tword_target>, block_type_count> targets;
  std::array<bool, 256> decoded{};
  Tcalibration_tables tables = calibration_tables(conf);
  for (int type : {7, 8, 9, 10, 13, 14, 15}) {
    decoded[static_cast<std::size_t>(type)] = true;
    const auto& slots = conf.block_slots[static_cast<std::size_t>(type)];
    for (std::size_t k = 1; k <= decoded_slot_count; ++k) {
      const std::size_t slot = slots[k - 1];
      if (slot != 0 && slot <= conf.sensors.size())
        add_word_target(targets[static_cast<std::size_t>(type)], 2 * k - 1, slot - 1,
                        column_of_sensor, tables, conf);
    }
  }

  const std::int64_t rows = conf.record_count;
  std::int64_t r = -1;
  std::int64_t mapped_rows = map_rows_ahead(data, 0);
  bool failed = false;
  for_each_record(reader, mrd3_record_size, [&](const unsigned char* record) {
    const unsigned char type = record[0];
    // Past the counted samples the last row is reused.
    if (type == 7 && r < rows - 1 && ++r == mapped_rows) mapped_rows = map_rows_ahead(data, r);
    if (!decoded[type] || r < 0) return true;
    failed = !store_words(record, targets[type], conf, data, static_cast<std::size_t>(r));
    return !failed;
  });
  close_block_reader(reader);
  if (failed || reader.failed) {
    set_row_count(data, static_cast<std::size_t>(rows));
    msg = input_file_message(file_name, input_reading_error);
    return;
  }
  // The row of the last sample is dropped; a file with one sample keeps it. Without a kept
  // row the counted rows stay, missing.
  if (!conf.sensors.empty()) --r;
  set_row_count(data, static_cast<std::size_t>(r >= 0 && r < rows - 1 ? r + 1 : rows));
  if (data.info_lines.size() >= 3) {
    int error = 0;
    const double start = parse_mrd_date_time(data.info_lines[2], error);
    data.starttime = error != 0 ? 0.0 : start;
  }
}

void read_mrd4_data(const std::string& file_name, Topddata& data, const Tmrdconf& conf,
                    std::string& msg, const std::vector<std::string>* only_columns) {
  Tblock_reader reader;
  bool failed =
      !open_block_reader(reader, file_name) || !seek_block_reader(reader, conf.data_start);
  const std::vector<int> column_of_sensor = prepare_dataset(
      data, conf, only_columns, mrd4_max_rows(conf, reader.size - conf.data_start));
  // Per address byte: the record length after the address and where its words go.
  struct Tprobe_record {
    bool declared = false;
    bool has_sensor_words = false;  // rows grow for these records
    std::size_t length = 0;
    std::vector<Tword_target> targets;
  };
  std::array<Tprobe_record, 256> records;
  Tcalibration_tables tables = calibration_tables(conf);
  for (std::size_t address = 0; address < records.size(); ++address) {
    const std::int32_t index = conf.probe_index[address];
    if (index < 0) continue;
    const Tprobeconf& probe = conf.probes[static_cast<std::size_t>(index)];
    Tprobe_record& record = records[address];
    record.declared = true;
    record.length = mrd4_record_length(probe);
    for (std::size_t k = 0; k < static_cast<std::size_t>(probe.sensor_count) &&
                            k < probe.sensor_index.size() && 2 * k + 1 < record.length;
         ++k) {
      const std::int32_t s = probe.sensor_index[k];
      if (s >= 0 && static_cast<std::size_t>(s) < conf.sensors.size()) {
        record.has_sensor_words = true;
        add_word_target(record.targets, 2 * k, static_cast<std::size_t>(s), column_of_sensor,
                        tables, conf);
      }
    }
  }

  std::int64_t r = 0;
  std::int64_t mapped_rows = map_rows_ahead(data, 0);
  // Rows the file has room for: the counted samples, grown in steps past them.
  std::int64_t counted_rows = conf.record_count;
  while (!failed) {
    if (reader.pos == reader.end && fill_block_reader(reader, 1) == 0) break;
    const unsigned char address = reader.buffer[reader.pos++];
    const Tprobe_record& record = records[address];
    if (!record.declared) {
      // A text line: skipped up to and including the next CR LF; the address byte is its
      // first character, so an empty line (CR LF) is skipped whole.
      bool after_cr = address == '\r';
      for (;;) {
        if (reader.pos == reader.end && fill_block_reader(reader, 1) == 0) break;
        const unsigned char byte = reader.buffer[reader.pos++];
        if (after_cr && byte == '\n') break;
        after_cr = byte == '\r';
      }
      continue;
    }
    if (reader.end - reader.pos < record.length &&
        fill_block_reader(reader, record.length) < record.length)
      break;  // a record cut short by the end of the file is dropped
    if (record.has_sensor_words && r >= counted_rows) {
      if (counted_rows > std::numeric_limits<std::int32_t>::max() - mrd4_row_growth) {
        msg = input_file_message(file_name, input_too_many_samples);
        break;
      }
      counted_rows += mrd4_row_growth;
    }
    failed = !store_words(reader.buffer.data() + reader.pos, record.targets, conf, data,
                          static_cast<std::size_t>(r));
    reader.pos += record.length;
    if (!failed && address == 1 && ++r == mapped_rows) mapped_rows = map_rows_ahead(data, r);
  }
  close_block_reader(reader);
  if ((failed || reader.failed) && msg.empty())
    msg = input_file_message(file_name, input_open_error);
  // Keep exactly the completed samples; without one the rows made room for stay, missing
  // but for what the records wrote into the first.
  set_row_count(data, static_cast<std::size_t>(r > 0 ? r : counted_rows));
}
