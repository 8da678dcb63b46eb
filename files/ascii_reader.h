// ASCII data files as the ASCII writer makes them with both header lines: "nrow" and the
// column names, "[-]" and the bracketed units, then one numbered line of cells per row.
#pragma once

#include <string>

#include "dataset/opd_data.h"

// True when the file's first line starts with the "nrow" cell of a names line.
bool is_ascii_data_file(const std::string& file_name);

// Reads the file into a freshly initialised dataset. A cell that is no number (a text
// column's cell, "###") is missing. msg is cleared on entry and holds the reason when the
// file cannot be read or a data line has a different number of cells than the names line.
void read_ascii(const std::string& file_name, Topddata& data, std::string& msg);
