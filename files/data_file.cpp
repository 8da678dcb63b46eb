/*
 * Reads a table from an MRD or TOB file, and writes a table in one of four output forms chosen
 * from a fixed table. Reading picks the MRD reader by the file's extension and the TOB reader for
 * every other name. Each table entry pairs a Toutput_type with its name, its extension and a
 * writer adapted to one signature. The lookups by type or name, the format list, the extension and
 * write_data_file all scan that table.
 */
#include "files/data_file.h"

#include <cstdio>

#include "dataset/text_rules.h"
#include "files/ascii_writer.h"
#include "files/file_io.h"
#include "files/input_messages.h"
#include "files/mat_writer.h"
#include "files/mrd_header.h"
#include "files/mrd_reader.h"
#include "files/tob_reader.h"
#include "files/tob_writer.h"

// Looks only at the text after the last dot of the file-name part, letter case ignored: "x.MRD" is
// an MRD file, while "mrd" without a dot is not.
bool is_mrd_file(const std::string& path) {
  const std::string name = file_name_part(path);
  const std::size_t dot = name.rfind('.');
  return dot != std::string::npos && same_text(std::string_view(name).substr(dot), ".mrd");
}

// only_columns reaches the MRD reader alone; a TOB is read whole.
void read_data_file(const std::string& path, Topddata& data, std::string& msg,
                    const std::vector<std::string>* only_columns) {
  msg.clear();
  if (is_mrd_file(path)) {
    read_mrd(path, data, msg, only_columns);
    // A recording without a sample (a header alone) is refused here, where every front end
    // reads, instead of failing later in a stage with a text that does not say why.
    if (msg.empty() && data.row_count == 0)
      msg = input_file_message(path, input_no_data) + std::string(no_data_records);
    return;
  }
  read_tob(path, data, msg);
  // A TOB converted from a version-4 recording keeps the header values only as info lines.
  if (msg.empty()) header_values_from_info_lines(data);
}

namespace {

// The writers in the one form the table holds.
void tob_file(const std::string& path, const Topddata& data, const Tnetcdf_globals&,
              std::string& msg) {
  write_tob(path, data, msg);
}
void ascii_file(const std::string& path, const Topddata& data, const Tnetcdf_globals&,
                std::string& msg) {
  write_ascii(path, data, msg, 2);
}
void mat_file(const std::string& path, const Topddata& data, const Tnetcdf_globals&,
              std::string& msg) {
  write_mat(path, data, msg);
}
void netcdf_file(const std::string& path, const Topddata& data, const Tnetcdf_globals& globals,
                 std::string& msg) {
  write_netcdf(path, data, globals, msg);
}

// This order is the order that output_formats and output_format_list give.
const Toutput_format formats[] = {
    {Toutput_type::tob, "tob", ".tob", tob_file},
    {Toutput_type::ascii, "dat", ".dat", ascii_file},
    {Toutput_type::mat, "mat", ".mat", mat_file},
    {Toutput_type::netcdf, "nc", ".nc", netcdf_file},
};

}  // namespace

std::span<const Toutput_format> output_formats() { return formats; }

const Toutput_format* find_output_format(Toutput_type type) {
  for (const Toutput_format& f : formats) {
    if (f.type == type) return &f;
  }
  return nullptr;
}

// The name must match exactly, letter case included; nullptr when none does.
const Toutput_format* find_output_format(std::string_view name) {
  for (const Toutput_format& f : formats) {
    if (name == f.name) return &f;
  }
  return nullptr;
}

// Gives each entry as its type's number followed by its name in parentheses, comma-separated, in
// table order.
std::string output_format_list() {
  std::string list;
  for (const Toutput_format& f : formats) {
    if (!list.empty()) list += ", ";
    list += std::to_string(static_cast<int>(f.type)) + " (" + f.name + ")";
  }
  return list;
}

// An unknown type gives an empty extension.
const char* output_extension(Toutput_type type) {
  const Toutput_format* format = find_output_format(type);
  return format == nullptr ? "" : format->extension;
}

void write_data_file(Toutput_type type, const std::string& path, const Topddata& data,
                     std::string& msg, const Tnetcdf_globals& globals) {
  const Toutput_format* format = find_output_format(type);
  // An unknown type writes nothing and leaves a message naming the type and the path.
  if (format == nullptr) {
    msg = "unknown output type " + std::to_string(static_cast<int>(type)) + "\r\noutput file \"" +
          path + "\" was not written!";
    return;
  }
  format->write(path, data, globals, msg);
}

// The number is right-aligned in at least three characters: 7 and "temp" give "  7:  temp".
std::string preview_line(int column_number, const std::string& name) {
  char number[16];
  std::snprintf(number, sizeof number, "%3d", column_number);
  return std::string(number) + ":  " + name;
}
