// The dataset behind a profile figure: a result file as the system wrote it, or an input file
// taken through the stages in memory with the given settings.
#pragma once

#include <string>

#include "app/plot/profile_panels.h"
#include "app/settings.h"

// Reads `path`: an ASCII result (first line "nrow ..."), a TOB file holding an "epsilon"
// column, or, for an MRD file or a TOB file without one, the processed input. MAT files are
// refused (no reader yet). False with msg set when the file cannot be read or processed, or
// holds no coordinate column.
bool load_profile(const std::string& path, const Tsettings& settings, Tprofile& profile,
                  std::string& msg);
