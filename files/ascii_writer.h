// ASCII data columns: up to two header lines (names, units) and one numbered line per row,
// cells as in TOB files, every line ending with CR LF.
#pragma once

#include <string>

#include "dataset/opd_data.h"

// Writes the dataset; header_lines 0 writes no header line, 1 the names line, 2 or more also
// the units line. msg is set only on failure (missing directory or write error) and then no
// file is written. The dataset is not changed.
void write_ascii(const std::string& file_name, const Topddata& data, std::string& msg,
                 int header_lines);
