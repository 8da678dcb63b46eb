#include "files/mrd_header.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <utility>

#include "dataset/text_rules.h"
#include "files/block_reader.h"
#include "files/input_messages.h"

namespace {

constexpr std::int32_t default_converteroffset = 32768;
constexpr std::string_view mrd4_header_end = "EndOfHeader\r\n";

Tcalibration caltype_code(std::string_view keyword) {
  static constexpr std::pair<std::string_view, Tcalibration> keywords[] = {
      {"p", Tcalibration::p},     {"nlm", Tcalibration::nlm}, {"nle", Tcalibration::nle},
      {"rr2", Tcalibration::rr2}, {"rr4", Tcalibration::rr4}, {"nfc", Tcalibration::nfc},
      {"o2", Tcalibration::o2},   {"vo2", Tcalibration::vo2}, {"shh", Tcalibration::shh}};
  const std::string key = lower_ascii(trim_text(keyword));
  for (const auto& [name, type] : keywords)
    if (key == name) return type;
  return Tcalibration::poly;
}

// Coefficients c0..c5 from fields[first..]; a missing field or one that is no number gives 0.
void read_coefficients(const std::vector<std::string>& fields, std::size_t count, std::size_t first,
                       Tsensorconf& sensor) {
  for (std::size_t i = 0; i < sensor.coef.size(); ++i) {
    double value = 0.0;
    if (first + i < count && !parse_number(fields[first + i], value)) value = 0.0;
    sensor.coef[i] = value;
  }
}

bool positive_integer(std::string_view text, long long& value) {
  return parse_integer(text, value) && value > 0;
}

// Puts every sensor of a slotted block type into the first free slot 1..15 of its type, or
// over slot 16 when those are taken. A slot holds a 16-bit position, so sensors beyond
// position 65535 get none.
void fill_block_slots(Tmrdconf& conf) {
  for (std::size_t i = 0; i < conf.sensors.size(); ++i) {
    const int block = conf.sensors[i].block;
    if (!block_has_slots(block) || i + 1 > std::numeric_limits<std::uint16_t>::max()) continue;
    auto& slots = conf.block_slots[static_cast<std::size_t>(block)];
    auto free_slot = std::find(slots.begin(), slots.end() - 1, std::uint16_t{0});
    *free_slot = static_cast<std::uint16_t>(i + 1);
  }
}

void read_mrd3_sensors(Tmrdconf& conf) {
  std::vector<std::string> fields;
  int ordinary = 0;  // earlier sensors with a channel below 100 and no "gps" tag
  for (const std::string& line : conf.header_text) {
    const std::size_t count = split_comma_fields(line, fields);
    long long channel = 0;
    long long param = 0;
    if (count < 12 || !positive_integer(fields[0], channel) || !positive_integer(fields[2], param))
      continue;
    Tsensorconf sensor;
    sensor.tag = fields[1];
    sensor.param = static_cast<std::int32_t>(param);
    sensor.caltype = caltype_code(fields[3]);
    sensor.name = fields[4];
    sensor.unit = fields[5];
    read_coefficients(fields, count, 6, sensor);
    if (channel >= 100) {
      sensor.block = static_cast<std::int32_t>(channel % 100);
      sensor.channel = static_cast<std::int32_t>(channel / 100);
    } else {
      sensor.channel = static_cast<std::int32_t>(channel);
      if (lower_ascii(sensor.tag).find("gps") != std::string::npos) {
        sensor.block = 3;
      } else {
        sensor.block = 7 + ordinary / 8;
        ++ordinary;
      }
    }
    conf.sensors.push_back(std::move(sensor));
  }
}

// A "samplingrate" line sets the rate of every probe of its number declared before it, so a
// probe's rate is that of the last such line when that line comes after the probe's own:
// noting line positions keeps the header pass linear however many probes share a number.
struct Tsampling_rates {
  std::array<std::size_t, 256> last_line{};  // 1-based line of the last valid line per number
  std::array<double, 256> last_rate{};
  std::vector<std::size_t> probe_line;  // 1-based line of each probe's declaration
};

void apply_sampling_rates(const Tsampling_rates& rates, Tmrdconf& conf) {
  for (std::size_t i = 0; i < conf.probes.size(); ++i) {
    const std::size_t number = static_cast<std::size_t>(conf.probes[i].number);
    if (rates.last_line[number] > rates.probe_line[i])
      conf.probes[i].samplingrate = rates.last_rate[number];
  }
}

// Handles one "m" line of a version-4 header, the line-th of the header.
void read_mrd4_value(const std::vector<std::string>& fields, std::size_t line, Tmrdconf& conf,
                     Tsampling_rates& rates) {
  const std::string key = lower_ascii(fields[1]);
  const std::string& text = fields[2];
  double number = 0.0;
  long long integer = 0;
  if (key == "starttime") {
    if (parse_number(text, number)) conf.starttime = number;
  } else if (key == "latitude") {
    if (parse_number(text, number)) conf.latitude = number;
  } else if (key == "longitude") {
    if (parse_number(text, number)) conf.longitude = number;
  } else if (key == "ship") {
    conf.ship = text;
  } else if (key == "cruise") {
    conf.cruise = text;
  } else if (key == "converteroffset") {
    if (parse_integer(text, integer)) conf.converteroffset = static_cast<std::int32_t>(integer);
  } else if (key.starts_with("probe")) {
    if (!parse_integer(std::string_view(fields[1]).substr(5), integer) || integer < 1 ||
        integer > 255)
      return;
    Tprobeconf probe;
    probe.name = text;
    probe.number = static_cast<std::int32_t>(integer);
    conf.probes.push_back(std::move(probe));
    rates.probe_line.push_back(line);
    conf.probe_index[static_cast<std::size_t>(integer)] =
        static_cast<std::int32_t>(conf.probes.size() - 1);
  } else if (key.starts_with("samplingrate")) {
    if (!parse_integer(std::string_view(fields[1]).substr(12), integer) ||
        !parse_number(text, number))
      return;
    if (integer < 1 || integer > 255) return;  // no probe has such a number
    rates.last_line[static_cast<std::size_t>(integer)] = line;
    rates.last_rate[static_cast<std::size_t>(integer)] = number;
  }
}

// Handles one "s" line; false (with msg set) when its probe already has the most sensors
// a record can carry.
bool read_mrd4_sensor(const std::string& file_name, const std::string& line,
                      const std::vector<std::string>& fields, std::size_t count, Tmrdconf& conf,
                      std::string& msg) {
  long long number = 0;
  if (!parse_integer(fields[1], number)) return true;
  if (number < 0 || number > 255 || conf.probe_index[static_cast<std::size_t>(number)] < 0) {
    throw Tmrd_probe_error(input_file_message(
        file_name,
        "sensor line \"" + line + "\" names undeclared probe " + std::to_string(number)));
  }
  Tprobeconf& probe =
      conf.probes[static_cast<std::size_t>(conf.probe_index[static_cast<std::size_t>(number)])];
  if (probe.sensor_count >= max_probe_sensors) {
    msg = input_file_message(file_name, "probe " + std::to_string(number) + " has more than " +
                                            std::to_string(max_probe_sensors) + " sensors");
    return false;
  }
  Tsensorconf sensor;
  sensor.channel = static_cast<std::int32_t>(number);
  sensor.name = fields[2];
  sensor.unit = fields[3];
  sensor.caltype = caltype_code(fields[4]);
  read_coefficients(fields, count, 5, sensor);
  conf.sensors.push_back(std::move(sensor));
  probe.sensor_index.push_back(static_cast<std::int32_t>(conf.sensors.size() - 1));
  ++probe.sensor_count;
  return true;
}

// First size of a version-4 dataset: the data bytes divided by twice the sensor count of a
// probe, chosen by the header order rule below. The reader grows it when probe-1 records
// complete more samples and cuts it to the completed ones, so a file without any probe-1
// record keeps these rows. No probe has more than s / 2 sensors and there are at most 255
// probes, so the table holds at most 128 cells per data byte: the file size bounds it.
std::int32_t estimate_mrd4_rows(const Tmrdconf& conf, std::int64_t data_bytes) {
  std::int64_t s = 0;
  for (const Tprobeconf& probe : conf.probes)
    if (probe.sensor_count > s) s = 2 * static_cast<std::int64_t>(probe.sensor_count);
  if (s <= 0 || data_bytes <= 0) return 0;
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(data_bytes / s, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void header_values_from_info_lines(Topddata& data) {
  Tmrdconf conf;
  init_mrdconf(conf);
  std::vector<std::string> fields;
  Tsampling_rates rates;
  for (std::size_t i = 0; i < data.info_lines.size(); ++i) {
    const std::size_t count = split_comma_fields(data.info_lines[i], fields);
    if (count >= 3 && lower_ascii(fields[0]) == "m") read_mrd4_value(fields, i + 1, conf, rates);
  }
  for (auto [from, to] : {std::pair{conf.starttime, &data.starttime},
                          {conf.latitude, &data.latitude}, {conf.longitude, &data.longitude}}) {
    if (*to == missing_value && from != missing_value && std::isfinite(from)) *to = from;
  }
  if (data.ship.empty()) data.ship = conf.ship;
  if (data.cruise.empty()) data.cruise = conf.cruise;
}

bool block_has_slots(int block) {
  switch (block) {
    case 3:
    case 4:
    case 7:
    case 8:
    case 9:
    case 10:
    case 13:
    case 14:
    case 15: return true;
    default: return false;
  }
}

void init_mrdconf(Tmrdconf& conf) {
  conf.version = 3;
  conf.converteroffset = 0;
  conf.data_start = 0;
  conf.record_count = 0;
  conf.probe_index.fill(-1);
  conf.probes.clear();
  conf.sensors.clear();
  conf.header_text.clear();
  for (auto& slots : conf.block_slots) slots.fill(0);
  conf.starttime = missing_value;
  conf.latitude = missing_value;
  conf.longitude = missing_value;
  conf.depth = missing_value;
  conf.ship.clear();
  conf.cruise.clear();
}

void free_mrdconf(Tmrdconf& conf) {
  std::vector<Tprobeconf>().swap(conf.probes);
  std::vector<Tsensorconf>().swap(conf.sensors);
  std::vector<std::string>().swap(conf.header_text);
}

void read_mrd_header(const std::string& file_name, Tmrdconf& conf, std::string& msg) {
  bool version4 = false;
  {
    Tblock_reader reader;
    if (!open_block_reader(reader, file_name)) {
      msg = input_open_message(file_name, input_open_error);
      return;
    }
    const std::size_t got = fill_block_reader(reader, 21);
    if (reader.failed) {
      msg = input_file_message(file_name, input_open_error);
      return;
    }
    if (got < 11) {
      msg = input_file_message(file_name, input_no_data);
      return;
    }
    const std::string start =
        lower_ascii(std::string_view(reinterpret_cast<const char*>(reader.buffer.data()), 11));
    version4 = start.find("mrd4") != std::string::npos;
  }
  if (version4) {
    conf.version = 4;
    parse_mrd4_header(file_name, conf, msg);
  } else {
    parse_mrd3_header(file_name, conf, msg);
  }
}

void parse_mrd3_header(const std::string& file_name, Tmrdconf& conf, std::string& msg) {
  Tblock_reader reader;
  std::string header;
  if (!open_block_reader(reader, file_name)) {
    msg = input_file_message(file_name, input_not_found);
  } else {
    // The header ends at the first Ctrl-Z; the data start behind the run of Ctrl-Z bytes.
    const std::int64_t header_length = find_in_block_reader(reader, "\x1A");
    while (header_length >= 0 && fill_block_reader(reader, 1) == 1 &&
           reader.buffer[reader.pos] == 0x1A)
      ++reader.pos;
    const std::int64_t data_start = block_reader_offset(reader);
    if (header_length < 0 || data_start >= reader.size ||
        data_start > std::numeric_limits<std::int32_t>::max()) {
      msg = input_file_message(file_name, input_not_found) +
            (header_length < 0 ? not_mrd_reason("no end of header (byte 1A)")
                               : std::string(no_data_records));
    } else {
      conf.data_start = static_cast<std::int32_t>(data_start);
      // Count the samples (type-7 records) up to a type-0 record or the last whole record.
      std::int64_t samples = 0;
      for_each_record(reader, mrd3_record_size, [&](const unsigned char* record) {
        if (record[0] == 0) return false;
        if (record[0] == 7) ++samples;
        return true;
      });
      if (reader.failed) {
        msg = input_file_message(file_name, input_reading_error);
      } else if (samples > std::numeric_limits<std::int32_t>::max()) {
        msg = input_file_message(file_name, input_too_many_samples);
      } else {
        conf.record_count = static_cast<std::int32_t>(samples);
      }
      if (!read_file_range(reader, 0, static_cast<std::size_t>(header_length), header)) {
        msg = input_file_message(file_name, input_reading_error);
      } else {
        conf.header_text = split_lines(header);
      }
    }
  }
  conf.converteroffset = default_converteroffset;
  if (!conf.header_text.empty() &&
      lower_ascii(conf.header_text.front()).find("_no") != std::string::npos)
    conf.converteroffset = 0;
  if (msg.empty()) read_mrd3_sensors(conf);
  fill_block_slots(conf);
}

void parse_mrd4_header(const std::string& file_name, Tmrdconf& conf, std::string& msg) {
  Tblock_reader reader;
  std::string header;
  std::int64_t file_size = 0;
  {
    if (!open_block_reader(reader, file_name)) {
      msg = input_file_message(file_name, input_not_found);
      return;
    }
    file_size = reader.size;
    const std::int64_t found = find_in_block_reader(reader, mrd4_header_end);
    // The header ends with the marker line; the single byte behind it is skipped, and a
    // file that ends before that byte has no complete header.
    const std::int64_t header_length = found + static_cast<std::int64_t>(mrd4_header_end.size());
    if (found < 0 || header_length + 1 > file_size ||
        header_length + 1 > std::numeric_limits<std::int32_t>::max() ||
        !read_file_range(reader, 0, static_cast<std::size_t>(header_length), header)) {
      msg = input_file_message(file_name, input_not_found) +
            (found < 0 ? not_mrd_reason("no \"EndOfHeader\" line")
                       : header_length + 1 > file_size ? std::string(no_data_records)
                                                       : std::string());
      return;
    }
    conf.data_start = static_cast<std::int32_t>(header_length + 1);
    close_block_reader(reader);
  }
  conf.header_text = split_lines(header);
  conf.converteroffset = 0;

  std::vector<std::string> fields;
  Tsampling_rates rates;
  for (std::size_t i = 0; i < conf.header_text.size(); ++i) {
    const std::size_t count = split_comma_fields(conf.header_text[i], fields);
    if (count >= 3 && lower_ascii(fields[0]) == "m") read_mrd4_value(fields, i + 1, conf, rates);
  }
  apply_sampling_rates(rates, conf);
  for (const std::string& line : conf.header_text) {
    const std::size_t count = split_comma_fields(line, fields);
    if (count >= 6 && lower_ascii(fields[0]) == "s" &&
        !read_mrd4_sensor(file_name, line, fields, count, conf, msg))
      return;
  }
  conf.record_count = estimate_mrd4_rows(conf, file_size - conf.data_start);
}
