// The choice of reader and writer that every front end and the batch run share.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/opd_data.h"
#include "files/netcdf_writer.h"

// True when the file name's extension is ".mrd" in any letter case.
bool is_mrd_file(const std::string& path);

// Reads a data file into a freshly initialised dataset: the MRD reader for ".mrd" files, the
// TOB reader for every other name. msg is empty on success. A reader may also throw (the MRD
// reader does for an undeclared probe); callers catch std::exception per file. With
// only_columns, an MRD file's other sensors get no column (saving their memory when the
// caller would delete them anyway); a TOB file is read whole.
void read_data_file(const std::string& path, Topddata& data, std::string& msg,
                    const std::vector<std::string>* only_columns = nullptr);

// Output types by their stored number (setting out_type): TOB, ASCII data columns with both
// header lines, MAT-file, NetCDF-4.
enum class Toutput_type : int { tob = 1, ascii = 2, mat = 3, netcdf = 4 };
// The type a stored number names; a number no type has keeps its value and is refused by
// write_data_file.
constexpr Toutput_type output_type(int stored) { return static_cast<Toutput_type>(stored); }

// One known output type: its type, its short name (the command line's --to), the file name
// extension and its writer (only NetCDF files carry `globals`).
struct Toutput_format {
  Toutput_type type;
  const char* name;
  const char* extension;
  void (*write)(const std::string& path, const Topddata& data, const Tnetcdf_globals& globals,
                std::string& msg);
};
// Every known output type, by number; the one place a new output type is added.
std::span<const Toutput_format> output_formats();
// The format of a type or short name; nullptr when unknown.
const Toutput_format* find_output_format(Toutput_type type);
const Toutput_format* find_output_format(std::string_view name);
// The known types for messages: "1 (tob), 2 (dat), 3 (mat), 4 (nc)".
std::string output_format_list();
// ".tob", ".dat", ".mat" or ".nc"; an empty text for an unknown type.
const char* output_extension(Toutput_type type);
// Writes the dataset in the given output type; sets msg on failure (not cleared on entry).
// Only NetCDF files carry `globals`.
void write_data_file(Toutput_type type, const std::string& path, const Topddata& data,
                     std::string& msg, const Tnetcdf_globals& globals = {});

// One line of the sensor preview: the 1-based column number right-aligned in 3 characters,
// ":  " and the name (column_number 1, "press" gives "  1:  press").
std::string preview_line(int column_number, const std::string& name);
