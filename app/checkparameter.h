// Validation of the settings as a whole before a batch run.
#pragma once

#include <string>

#include "app/settings.h"

// Runs every check, collects the failures into `message` ("Check of input parameters fault!"
// CR LF, then CR LF + one text per failed check, in check order; empty when all pass) and
// derives n_shear, shear_sens, n_align and align_dist. True when every check passed.
bool checkparameter(Tsettings& settings, std::string& message);
