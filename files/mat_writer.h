// Level-5 MAT-file output (little-endian, uncompressed): the dataset's header lines, column
// names, units, columns and header values as eight variables.
#pragma once

#include <string>
#include <vector>

#include "dataset/opd_data.h"

// Writes the dataset to file_name, replacing an existing file; on failure sets msg to the
// missing-directory or write-error message and leaves no file behind. The dataset is not
// changed.
void write_mat(const std::string& file_name, const Topddata& data, std::string& msg);

// The names as "sensors" and the "data" fields carry them: lower case, and every name that
// occurs more than once numbered "_0", "_1", ... in column order.
std::vector<std::string> mat_field_names(const std::vector<std::string>& names);
