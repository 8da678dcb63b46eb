// Level-5 MAT-files as the system writes them (files/mat_writer.h), read back through libmatio
// for the figures: "header" gives the info lines, "sensors" the column names (lower case, as
// written), "units" the units when there is one per column, and the "data" struct the columns
// (numbers, NaN for missing cells; texts as cells); "time", "lat" and "lon" the start and the
// position. The numbers are taken from the struct's field elements directly (little-endian
// files, as written), since libmatio misreads a field whose element carries an array name
// longer than 4 characters.
#pragma once

#include <string>

#include "dataset/opd_data.h"

// True when the file starts with a level-5 MAT-file header (version and endian indicator).
bool is_mat_file(const std::string& path);
// Reads the file into `data` (initialised by the caller). msg names what is wrong when the file
// cannot be opened or is not a MAT result of this system's layout; empty on success.
void read_mat_result(const std::string& path, Topddata& data, std::string& msg);
