// The choice of reader and writer that every front end and the batch run share.
#pragma once

#include <string>

#include "dataset/opd_data.h"
#include "files/netcdf_writer.h"

// True when the file name's extension is ".mrd" in any letter case.
bool is_mrd_file(const std::string& path);

// Reads a data file into a freshly initialised dataset: the MRD reader for ".mrd" files, the
// TOB reader for every other name. msg is empty on success. A reader may also throw (the MRD
// reader does for an undeclared probe); callers catch std::exception per file.
void read_data_file(const std::string& path, Topddata& data, std::string& msg);

// Output types: 1 TOB, 2 ASCII data columns with both header lines, 3 MAT-file, 4 NetCDF-4.
inline constexpr int out_type_tob = 1;
inline constexpr int out_type_ascii = 2;
inline constexpr int out_type_mat = 3;
inline constexpr int out_type_netcdf = 4;
// ".tob", ".dat", ".mat" or ".nc"; an empty text for an unknown type.
const char* output_extension(int out_type);
// Writes the dataset in the given output type; sets msg on failure (not cleared on entry).
// Only NetCDF files carry `globals`.
void write_data_file(int out_type, const std::string& path, const Topddata& data, std::string& msg,
                     const Tnetcdf_globals& globals = {});

// One line of the sensor preview: the 1-based column number right-aligned in 3 characters,
// ":  " and the name (column_number 1, "press" gives "  1:  press").
std::string preview_line(int column_number, const std::string& name);
