// The messages every reader gives about its input file: "input file: <name> <what>".
#pragma once

#include <string>
#include <string_view>

#include "files/file_io.h"

inline constexpr std::string_view input_not_found = "not found";
inline constexpr std::string_view input_reading_error = "reading error";
inline constexpr std::string_view input_open_error = "file not found or file reading error";
inline constexpr std::string_view input_no_data = "does not contain data";
inline constexpr std::string_view input_too_many_samples =
    "holds more samples than a dataset can take";

// Reasons added behind a reader's own message.
inline constexpr std::string_view no_data_records = " (no data records)";
inline std::string not_mrd_reason(std::string_view why) {
  return " (not an MRD file: " + std::string(why) + ")";
}

inline std::string input_file_message(const std::string& file_name, std::string_view what) {
  std::string text = "input file: " + file_name + " ";
  text.append(what);
  return text;
}

// The message for an input that could not be opened: "input file: <name> <what>", followed by
// the reason when it is more than the file's absence ("... not found (is a directory)").
inline std::string input_open_message(const std::string& file_name, std::string_view what) {
  const std::string reason = unreadable_reason(file_name);
  return input_file_message(file_name, what) + (reason.empty() ? "" : " (" + reason + ")");
}
