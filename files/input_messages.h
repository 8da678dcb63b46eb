// The messages every reader gives about its input file: "input file: <name> <what>".
#pragma once

#include <string>
#include <string_view>

inline constexpr std::string_view input_not_found = "not found";
inline constexpr std::string_view input_reading_error = "reading error";
inline constexpr std::string_view input_open_error = "file not found or file reading error";
inline constexpr std::string_view input_no_data = "does not contain data";
inline constexpr std::string_view input_too_many_samples =
    "holds more samples than a dataset can take";

inline std::string input_file_message(const std::string& file_name, std::string_view what) {
  std::string text = "input file: " + file_name + " ";
  text.append(what);
  return text;
}
