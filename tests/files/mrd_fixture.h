// Hand-built MRD files for the reader and command-line tests: headers from text lines,
// records from raw words.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace mrd_fixture {

inline void append_word(std::string& out, std::uint16_t word) {
  out.push_back(static_cast<char>(word & 0xFF));
  out.push_back(static_cast<char>(word >> 8));
}

inline std::string header_text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Version 3: header lines, the Ctrl-Z run that ends them, then the data part.
inline std::string mrd3_file(const std::vector<std::string>& lines, std::string_view data,
                             int ctrl_z_count = 1) {
  return header_text(lines) + std::string(static_cast<std::size_t>(ctrl_z_count), '\x1A') +
         std::string(data);
}

// A version-3 record: type byte and eight words (missing words are 0).
inline std::string mrd3_record(std::uint8_t type, std::initializer_list<std::uint16_t> words = {}) {
  std::string record(1, static_cast<char>(type));
  std::size_t k = 0;
  for (std::uint16_t w : words) {
    append_word(record, w);
    ++k;
  }
  for (; k < 8; ++k) append_word(record, 0);
  return record;
}

// A version-3 sensor line: channel, tag, param, keyword, name, unit and c0..c5.
inline std::string mrd3_sensor(int channel, std::string_view tag, std::string_view keyword,
                               std::string_view name, std::string_view unit,
                               std::string_view coefficients = "0,1,0,0,0,0") {
  return std::to_string(channel) + "," + std::string(tag) + ",1," + std::string(keyword) + "," +
         std::string(name) + "," + std::string(unit) + "," + std::string(coefficients);
}

// Version 4: header lines, the end-of-header line, the single skipped byte, the data part.
inline std::string mrd4_file(const std::vector<std::string>& lines, std::string_view data) {
  return header_text(lines) + "EndOfHeader\r\n" + std::string(1, '\x1A') + std::string(data);
}

// A version-4 record: address byte, the words, two bytes not interpreted.
inline std::string mrd4_record(std::uint8_t address, const std::vector<std::uint16_t>& words) {
  std::string record(1, static_cast<char>(address));
  for (std::uint16_t w : words) append_word(record, w);
  record += "\xEE\xEE";
  return record;
}

}  // namespace mrd_fixture
