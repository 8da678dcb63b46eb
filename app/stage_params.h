// The stage parameter records built from the settings: the one place where the batch run (and
// every other caller that processes like it) turns settings into stage arguments.
#pragma once

#include "app/settings.h"
#include "pipeline/eps_stage.h"
#include "pipeline/shear_stage.h"

// The shear stage's record; the settings must have passed checkparameter (it derives the
// sensitivity and distance lists). The conductivity and pass-through columns are kept. The
// acceleration columns skip the spike check when the vibration removal will use them.
Tshear_params shear_params(const Tsettings& settings);
// The dissipation estimate's settings as the dissipation stage takes them.
Testimate_params estimate_params(const Tsettings& settings);
// The chi estimate's settings (without the thermistors' calibrations, which come from the file).
Tchi_params chi_params(const Tsettings& settings);
// The dissipation stage's record, with the names the shear stage handed back.
Teps_params eps_params(const Tsettings& settings, const Tshear_names& names);
