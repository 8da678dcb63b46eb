// The content of the profile figure, taken from a result dataset: panels of curves against the
// profile's coordinate (pressure, or distance when towed). Plain data, no drawing.
#pragma once

#include <string>
#include <vector>

#include "app/settings.h"
#include "dataset/opd_data.h"

// One curve of a panel; values are in the panel's axis coordinate (log10 of the quantity on a
// log axis), NaN where the cell is missing. `flagged` is empty when the file has no flags for
// the curve, otherwise one entry per row, nonzero where the section's flag is nonzero.
struct Tprofile_curve {
  std::string name;
  std::vector<double> values;
  std::vector<char> flagged;
};

struct Tprofile_panel {
  std::string title;      // Windows-1252, like every text of the system
  std::string unit;       // of the quantity, not of its logarithm
  bool log_axis = false;  // values hold log10 of the quantity
  std::vector<Tprofile_curve> curves;
  std::string note;  // why the panel is empty; empty when it has data
  // The rate panel: the 95 % limits of the combined "epsilon" ("epsilon_lo", "epsilon_hi"),
  // per row in the axis coordinate, NaN where missing; empty when the file has none.
  std::vector<double> band_low;
  std::vector<double> band_high;
};

struct Tprofile {
  std::string coord_name;  // column name of the coordinate
  std::string coord_unit;
  bool towed = false;
  std::vector<double> coord;  // per row; NaN where missing
  std::vector<Tprofile_panel> panels;
};

// Column names of the flags of probe `probe` (1-based, as in "epsilon<probe>").
std::string flag_column_name(int probe);

// The panels of a result: dissipation rates of each probe ("epsilon<p>", or "eps<p>" of a
// section file) and the combined "epsilon" (log axis; a rate whose unit is "log(...)" holds
// log10 already, any other unit is linear, and without a unit a column with a cell of 0 or less
// holds log10) with the 95 % limits "epsilon_lo", "epsilon_hi" of "epsilon" as its band,
// temperature, salinity, sigma-t (density when sigma-t is
// absent), N² from "BVF" (log axis, positive values only) and speed. Column names come from the
// settings (pressure, temperature, velocity); a file with a numeric "Dist" column, or the
// towed mode, is drawn against "Dist". A column that is absent or
// holds only missing cells gives an empty panel with a note. False with msg set when the
// coordinate column is absent or not numeric.
bool build_profile(const Topddata& result, const Tsettings& settings, Tprofile& profile,
                   std::string& msg);

// Smallest and largest coordinate with a valid value; false when there is none.
bool coordinate_span(const Tprofile& profile, double& low, double& high);

// The values at the row nearest to `coord` (rows without a coordinate skipped), one line per
// panel: "Temperature 12.3 °C"; rates and N² as plain numbers, not logarithms. The first line
// names the row's coordinate. Empty without rows.
std::vector<std::string> profile_readout(const Tprofile& profile, double coord);
