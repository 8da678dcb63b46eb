// TOB files: a free header of info lines, comment lines (";") carrying the column names
// ("Datasets" line) and units ("[unit]" cells), and one numbered data line per row.
#pragma once

#include <string>

#include "dataset/opd_data.h"

// Reads a TOB file into a freshly initialised dataset. msg is cleared on entry and holds
// "input file: <name> not found" when the file cannot be loaded (the dataset is untouched
// then), or "input file: <name> too large: <lines> lines x <columns> columns" when a file
// without data rows would need far more cells than its size can describe, or "... too large:
// <rows> rows x <columns> columns" when columns named after its data rows would. Reading stops
// as soon as that is certain, and costs time in proportion to the file's size. A third info line
// that is not a valid date and time leaves starttime as it was.
void read_tob(const std::string& file_name, Topddata& data, std::string& msg);
