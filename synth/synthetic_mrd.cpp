// MRD files of synthetic casts: calibrations designed from the data, values turned into the
// nearest 16-bit words, header and records of version 3 or 4.
#include "synth/synthetic_mrd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>

#include "dataset/deployment_mode.h"
#include "dataset/text_rules.h"
#include "files/date_time.h"
#include "files/file_io.h"
#include "files/mrd_reader.h"

namespace {

// A 16-bit word has 65536 values, so the top word is 65535 and every designed calibration spans
// words 0 to 65535.
constexpr int word_count = 65536;
constexpr double top_word = word_count - 1;
// Version 3 calibrates x = word - 32768 and version 4 calibrates the word itself; converter_offset
// picks between the two.
constexpr std::int32_t mrd3_converter_offset = 32768;
// Each side of a column's range is widened by 5 % of its span, so samples at the extremes do not
// sit on the clamped end words.
constexpr double range_margin = 0.05;
// A version-3 record holds 8 words, so sensors 9 to 16 need a second record, and so on.
constexpr int mrd3_record_words = 8;
constexpr double pressure_offset = 1.0;  // the "p" calibration's c5, subtracted by the reader

// Steinhart-Hart coefficients of the thermistor, 1/T[K] = A + B ln R + C (ln R)^3, R in ohm.
constexpr double thermistor_a = 1.129241e-3;
constexpr double thermistor_b = 2.341077e-4;
constexpr double thermistor_c = 8.775468e-8;

// The column name is matched exactly, the keyword goes into the sensor line, and the code picks
// the design shape and the reader's conversion.
struct Tkind {
  const char* column;
  const char* keyword;
  Tcalibration code;
};
// Calibration of each column the cast has; other columns get a linear "nlm" calibration.
constexpr Tkind calibration_kinds[] = {
    {"press", "p", Tcalibration::p},    {"temp", "shh", Tcalibration::shh},
    {"cond", "nfc", Tcalibration::nfc}, {"she1", "rr2", Tcalibration::rr2},
    {"she2", "rr2", Tcalibration::rr2}, {"fluo", "nle", Tcalibration::nle},
    {"ntc", "shh", Tcalibration::shh},
};
constexpr Tkind linear_kind = {"", "nlm", Tcalibration::nlm};

// The first exact, case-sensitive match wins; any unlisted column falls back to the linear "nlm"
// kind.
Tkind kind_of(const std::string& column) {
  for (const Tkind& kind : calibration_kinds)
    if (column == kind.column) return kind;
  return linear_kind;
}

std::int32_t converter_offset(int version) { return version == 3 ? mrd3_converter_offset : 0; }

// Coefficients in x = word - offset of a polynomial given in the word: binomial expansion.
std::array<double, 6> shift_polynomial(const std::array<double, 6>& in_word, double offset) {
  // With word = x + offset, the coefficient of x^k is the sum over j >= k of a_j C(j,k)
  // offset^(j-k). For example, {0, 1, 0, ...} with offset 32768 becomes {32768, 1, 0, ...}.
  std::array<double, 6> in_x{};
  for (int k = 0; k < 6; ++k) {
    double binomial = 1.0;  // C(j, k), built up along j
    double power = 1.0;     // offset^(j - k)
    for (int j = k; j < 6; ++j) {
      in_x[k] += in_word[j] * binomial * power;
      // C(j+1,k) = C(j,k)(j+1)/(j+1-k); multiplying before dividing keeps the small binomials
      // exact in double.
      binomial = binomial * (j + 1) / (j + 1 - k);
      power *= offset;
    }
  }
  return in_x;
}

// ln R of the thermistor at temperature T [degC] (Newton on the Steinhart-Hart equation).
double thermistor_log_resistance(double T) {
  const double target = 1.0 / (T + 273.15);
  // Newton starts at ln 10000 ohm and uses the derivative B + 3C L^2. It stops after a step below
  // 1e-14 or after 50 passes.
  double L = std::log(10000.0);
  for (int pass = 0; pass < 50; ++pass) {
    const double f = thermistor_a + thermistor_b * L + thermistor_c * L * L * L - target;
    const double step = f / (thermistor_b + 3.0 * thermistor_c * L * L);
    L -= step;
    if (std::fabs(step) < 1e-14) break;
  }
  return L;
}

// Coefficients that map the words onto [lo, hi] with the kind's shape.
std::array<double, 6> design_coefficients(const Tkind& kind, double lo, double hi, int version) {
  const double offset = converter_offset(version);
  const double span = hi - lo;
  auto quadratic = [&](double curvature) {
    // The curve is lo + b w + h w^2 with h top^2 = curvature·span, so word 0 gives lo and the top
    // word gives hi exactly. A curvature of 0.004 puts 0.4 % of the span into the square term.
    const double h = curvature * span / (top_word * top_word);
    return std::array<double, 6>{lo, (span - h * top_word * top_word) / top_word, h, 0, 0, 0};
  };
  if (kind.code == Tcalibration::p) {
    std::array<double, 6> c = shift_polynomial(quadratic(0.004), offset);
    // c0 is raised by the same amount written as c5, so the value minus c5 still runs from lo to
    // hi.
    c[0] += pressure_offset;
    c[5] = pressure_offset;
    return c;
  }
  if (kind.code == Tcalibration::nfc) {
    // A frequency [kHz] quadratic in the word, scaled and offset onto the range.
    const std::array<double, 6> frequency{2.5, 1e-4, 5e-10, 0, 0, 0};
    // f(0) = 2.5 kHz and f(65535) is about 2.5 + 6.55 + 2.15 = 11.2 kHz.
    const double top = frequency[0] + frequency[1] * top_word + frequency[2] * top_word * top_word;
    const double scale = span / (top - frequency[0]);
    std::array<double, 6> c = shift_polynomial(frequency, offset);
    // c4 + scale·f(0) equals lo and c4 + scale·f(top) equals hi.
    c[4] = lo - scale * frequency[0];
    c[5] = scale;
    return c;
  }
  if (kind.code == Tcalibration::shh) {
    // x counts resistance in steps of r ohm, the coldest value at 98 % of the largest x.
    const double largest_x = top_word - offset;
    // In version 3 the largest x is 65535 - 32768 = 32767. l0 is chosen so that R = e^l0·x reaches
    // the resistance of the coldest value lo at 0.98 of that x; warmer values need a smaller
    // resistance and so fall on smaller x.
    const double l0 = thermistor_log_resistance(lo) - std::log(0.98 * largest_x);
    // These are Steinhart-Hart written in u = ln x: substituting ln R = l0 + u gives (A + B l0 + C
    // l0^3) + (B + 3C l0^2)u + 3C l0 u^2 + C u^3.
    return {thermistor_a + thermistor_b * l0 + thermistor_c * l0 * l0 * l0,
            thermistor_b + 3.0 * thermistor_c * l0 * l0,
            3.0 * thermistor_c * l0,
            thermistor_c,
            0,
            0};
  }
  // "nle" gets a curvature of 0.02, while "rr2" and "nlm" stay linear.
  return shift_polynomial(quadratic(kind.code == Tcalibration::nle ? 0.02 : 0.0), offset);
}

// The calibrated value of every usable word, monotonic, for the nearest-word search.
struct Tchannel {
  Tsensorconf sensor;
  std::int32_t offset = 0;
  int first_word = 0;  // words below give no value (x <= 0 of a thermistor)
  // table[i] is the calibrated value of word first_word + i.
  std::vector<double> table;
  bool increasing = true;
};

Tchannel make_channel(const Tsensorconf& sensor, int version) {
  Tchannel channel;
  channel.sensor = sensor;
  channel.offset = converter_offset(version);
  // A thermistor's x must be positive for its logarithm, so the words up to and including the
  // offset are left out.
  if (sensor.caltype == Tcalibration::shh) channel.first_word = channel.offset + 1;
  channel.table.resize(static_cast<std::size_t>(word_count - channel.first_word));
  for (int w = channel.first_word; w < word_count; ++w)
    channel.table[static_cast<std::size_t>(w - channel.first_word)] =
        convert_raw(sensor, channel.offset, static_cast<std::uint16_t>(w));
  // Only the two ends decide the direction; the thermistor table falls, because larger x means
  // colder.
  channel.increasing = channel.table.back() > channel.table.front();
  return channel;
}

std::uint16_t nearest_word(const Tchannel& channel, double value) {
  const std::vector<double>& t = channel.table;
  const auto found = channel.increasing
                         ? std::lower_bound(t.begin(), t.end(), value)
                         : std::lower_bound(t.begin(), t.end(), value, std::greater<double>());
  std::size_t i = static_cast<std::size_t>(found - t.begin());
  // A value past the last entry clamps to the last word. Otherwise the left neighbour wins when it
  // is as close or closer: in {0, 1, 2}, the value 1.5 gives i = 2, the tie goes to i = 1, and a
  // value below 0 stays at i = 0.
  if (i == t.size()) {
    i = t.size() - 1;
  } else if (i > 0 && std::fabs(t[i - 1] - value) <= std::fabs(t[i] - value)) {
    --i;
  }
  return static_cast<std::uint16_t>(static_cast<int>(i) + channel.first_word);
}

// Coefficients as the header text gives them to the reader.
std::array<double, 6> as_written(const std::array<double, 6>& coef) {
  std::array<double, 6> read{};
  // Each coefficient goes through its header text and back, so the tables and the file use the
  // same rounded doubles.
  for (std::size_t i = 0; i < coef.size(); ++i) parse_number(format_exponent(coef[i]), read[i]);
  return read;
}

void append_line(std::string& out, const std::string& line) {
  out += line;
  out += "\r\n";
}

void append_word(std::string& out, std::uint16_t word) {
  // The low byte comes first, so 0x1234 is appended as 0x34, 0x12.
  out += static_cast<char>(word & 0xFF);
  out += static_cast<char>(word >> 8);
}

std::string sensor_line(const Tsensorconf& sensor, const char* keyword, int version) {
  std::vector<std::string> fields;
  if (version == 3) {
    // Version 3 writes channel, upper-case name, param, keyword, name and unit; both versions then
    // add the six coefficients.
    fields = {std::to_string(sensor.channel),
              upper_ascii(sensor.name),
              std::to_string(sensor.param),
              keyword,
              sensor.name,
              sensor.unit};
  } else {
    // Version 4 puts every sensor on probe 1 with the keyword after the unit.
    fields = {"s", "1", sensor.name, sensor.unit, keyword};
  }
  for (double c : sensor.coef) fields.push_back(format_exponent(c));
  return join_comma_text(fields);
}

std::string description(const Tsynthparams& params) {
  return std::string("synthetic cast: ") + deployment_mode_text(deployment_mode(params.mode)) +
         ", speed " + format_general(params.speed) + " m/s, " + format_general(params.minutes) +
         " min, seed " + std::to_string(params.seed);
}

// "dd.mm.yyyy hh:mm:ss" from the ISO text of a date-time value.
std::string dotted_date_time(double value) {
  const std::string iso = format_iso_date_time(value);
  // Day, month and year come from ISO positions 8-9, 5-6 and 0-3, and the time from 11-18; text
  // shorter than 19 characters is returned as it is.
  if (iso.size() < 19) return iso;
  return iso.substr(8, 2) + "." + iso.substr(5, 2) + "." + iso.substr(0, 4) + " " +
         iso.substr(11, 8);
}

std::string header_text(const Tsynthcast& cast, const Tsynthparams& params,
                        const std::vector<Tsensorconf>& sensors) {
  const Topddata& data = cast.data;
  std::string out;
  if (params.version == 4) {
    append_line(out, "MRD4 synthetic profiler recording");
    append_line(out, description(params));
    append_line(out, join_comma_text({"m", "starttime", format_general(data.starttime)}));
    append_line(out, join_comma_text({"m", "latitude", format_general(data.latitude)}));
    append_line(out, join_comma_text({"m", "longitude", format_general(data.longitude)}));
    append_line(out, join_comma_text({"m", "ship", data.ship}));
    append_line(out, join_comma_text({"m", "cruise", data.cruise}));
    append_line(out, join_comma_text({"m", "probe1", "profiler"}));
    append_line(out, join_comma_text({"m", "samplingrate1", format_general(params.fs)}));
  } else {
    append_line(out,
                "Synthetic profiler recording, " + std::to_string(sensors.size()) + " channels");
    append_line(out, "Ship " + data.ship + ", cruise " + data.cruise + ", " + description(params));
    append_line(out, "Date " + dotted_date_time(data.starttime));
  }
  // The sensor lines follow the sensors' order, which is column order, and the records rely on
  // that order.
  for (const Tsensorconf& sensor : sensors)
    append_line(out, sensor_line(sensor, kind_of(sensor.name).keyword, params.version));
  if (params.version == 4) append_line(out, "EndOfHeader");
  return out;
}

}  // namespace

std::vector<Tsensorconf> synthetic_mrd_sensors(const Tsynthcast& cast, int version) {
  const Topddata& data = cast.data;
  std::vector<Tsensorconf> sensors;
  for (int j = 0; j < data.col_count; ++j) {
    const std::vector<double>& values = data.columns[static_cast<std::size_t>(j)].values;
    double lo = 0.0, hi = 0.0;
    bool any = false;
    for (double v : values) {
      // Only valid values set the range; with none, lo and hi stay 0.
      if (!is_valid(v)) continue;
      lo = any ? std::min(lo, v) : v;
      hi = any ? std::max(hi, v) : v;
      any = true;
    }
    double span = hi - lo;
    // A zero or NaN span becomes 1 % of |lo|, at least 0.01. A constant column of 20 gets span
    // 0.2, so its range is widened to 19.99..20.01.
    if (!(span > 0.0)) span = std::max(std::fabs(lo), 1.0) * 0.01;
    const Tkind kind = kind_of(data.names[static_cast<std::size_t>(j)]);
    Tsensorconf sensor;
    // Version 3 numbers the channels 1, 2, ...; version 4 writes probe 1 for all of them.
    sensor.channel = version == 3 ? j + 1 : 1;
    sensor.param = 16;
    sensor.caltype = kind.code;
    sensor.name = data.names[static_cast<std::size_t>(j)];
    sensor.unit = data.units[static_cast<std::size_t>(j)];
    sensor.coef = as_written(
        design_coefficients(kind, lo - range_margin * span, hi + range_margin * span, version));
    sensors.push_back(sensor);
  }
  return sensors;
}

std::string synthetic_mrd_content(const Tsynthcast& cast, const Tsynthparams& params) {
  const Topddata& data = cast.data;
  const std::vector<Tsensorconf> sensors = synthetic_mrd_sensors(cast, params.version);
  std::vector<Tchannel> channels;
  for (const Tsensorconf& sensor : sensors)
    channels.push_back(make_channel(sensor, params.version));
  const std::size_t n_sensors = sensors.size();
  const std::size_t rows = static_cast<std::size_t>(data.row_count);

  std::string out = header_text(cast, params, sensors);
  std::vector<std::uint16_t> words(n_sensors);
  auto sample_words = [&](std::size_t row) {
    // Sensor s takes column s, because synthetic_mrd_sensors builds one sensor per column in
    // column order.
    for (std::size_t s = 0; s < n_sensors; ++s)
      words[s] = nearest_word(channels[s], data.columns[s].values[row]);
  };
  if (params.version == 4) {
    out += '\0';  // the byte after the header that the reader skips
    // Each record is 1 address byte, 2 bytes per sensor and a 2-byte counter.
    out.reserve(out.size() + rows * (2 * n_sensors + 3));
    for (std::size_t row = 0; row < rows; ++row) {
      sample_words(row);
      out += '\x01';
      for (std::uint16_t w : words) append_word(out, w);
      // The counter wraps, so row 65536 is written as 0.
      append_word(out, static_cast<std::uint16_t>(row & 0xFFFF));
    }
    return out;
  }
  // A Ctrl-Z ends the version-3 header.
  out += '\x1A';
  // Sensors are rounded up into blocks of 8: 10 sensors need 2 records per sample, the second
  // padded with 6 zero words.
  const std::size_t blocks = (n_sensors + mrd3_record_words - 1) / mrd3_record_words;
  out.reserve(out.size() + (rows + 1) * blocks * (2 * mrd3_record_words + 1));
  // The reader drops the last sample of a version-3 file: the last one goes in twice.
  for (std::size_t row = 0; row <= rows && rows > 0; ++row) {
    sample_words(std::min(row, rows - 1));
    for (std::size_t b = 0; b < blocks; ++b) {
      // The blocks become record types 7, 8, ... in order.
      out += static_cast<char>(7 + b);
      for (std::size_t k = 0; k < mrd3_record_words; ++k) {
        const std::size_t s = b * mrd3_record_words + k;
        append_word(out, s < n_sensors ? words[s] : 0);
      }
    }
  }
  return out;
}

std::string synthetic_truth_content(const Tsynthcast& cast) {
  std::string out;
  for (const std::string& line : cast.truth_header) out += "# " + line + "\r\n";
  // Chi is written only when there is one value per coordinate level.
  const bool with_chi = cast.chi.size() == cast.coordinate.size() && !cast.chi.empty();
  if (cast.cast_epsilon.empty()) {
    out += cast.coordinate_name + (with_chi ? ",epsilon,chi\r\n" : ",epsilon\r\n");
    for (std::size_t i = 0; i < cast.coordinate.size(); ++i) {
      out += format_general(cast.coordinate[i]) + "," + format_general(cast.epsilon[i]);
      if (with_chi) out += "," + format_general(cast.chi[i]);
      out += "\r\n";
    }
    return out;
  }
  // A yo-yo recording: one column per cast (epsilon, then chi).
  out += cast.coordinate_name;
  // All epsilon columns come first and then all chi columns; each vector is read at every
  // coordinate index.
  for (std::size_t k = 0; k < cast.cast_epsilon.size(); ++k)
    out += ",epsilon" + std::to_string(k + 1);
  for (std::size_t k = 0; k < cast.cast_chi.size(); ++k) out += ",chi" + std::to_string(k + 1);
  out += "\r\n";
  for (std::size_t i = 0; i < cast.coordinate.size(); ++i) {
    out += format_general(cast.coordinate[i]);
    for (const std::vector<double>& truth : cast.cast_epsilon) out += "," + format_general(truth[i]);
    for (const std::vector<double>& truth : cast.cast_chi) out += "," + format_general(truth[i]);
    out += "\r\n";
  }
  return out;
}

std::string truth_file_name(const std::string& mrd_file_name) {
  std::string base = mrd_file_name;
  const std::string name = file_name_part(mrd_file_name);
  // Only the file-name part is tested, and a bare ".mrd" keeps its text: "dir/cast.mrd" gives
  // "dir/cast_truth.csv" and "cast.dat" gives "cast.dat_truth.csv".
  if (name.size() > 4 && same_text(std::string_view(name).substr(name.size() - 4), ".mrd"))
    base.resize(base.size() - 4);
  return base + "_truth.csv";
}

void write_synthetic_cast(const Tsynthparams& params, const std::string& file_name,
                          std::string& msg) {
  msg = check_synth_params(params);
  if (!msg.empty()) return;
  const Tsynthcast cast = make_synthetic_cast(params);
  save_result_file(file_name, synthetic_mrd_content(cast, params), msg);
  // The truth file is written only when the MRD file was written without a message.
  if (msg.empty()) save_result_file(truth_file_name(file_name), synthetic_truth_content(cast), msg);
}
