// TOB files: info lines, the "Lines : " count line, the commented column header and one
// numbered line per row, every line ending with CR LF.
#pragma once

#include <string>

#include "dataset/opd_data.h"

// Writes the dataset as a TOB file, replacing an existing one; info lines containing "Lines"
// are left out (the count line takes their place). msg is set only on failure (missing
// directory or write error) and then no file is written. The dataset is not changed.
void write_tob(const std::string& file_name, const Topddata& data, std::string& msg);

// Pieces the ASCII writer shares with the TOB writer.
// Appends one name cell per column, or one unit cell ("[" + unit + "]") per column, each
// padded with blanks on the right to at least 21 characters.
void append_name_cells(std::string& out, const Topddata& data);
void append_unit_cells(std::string& out, const Topddata& data);
// Appends every row: the 1-based row number right-aligned in 11 characters, then one value
// cell per column right-aligned to at least 21 characters (numbers in the exponent form,
// texts as they stand, "###" beyond the end of a text list), then CR LF.
void append_data_lines(std::string& out, const Topddata& data);
