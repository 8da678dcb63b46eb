// What a NetCDF result says about each column: units in UDUNITS-2 form, long_name, the CF
// standard_name and, for the per-probe quality columns of the dissipation estimate, the ATOMIX
// variable name and the flag meanings. One table, keyed by the column names the stages write.
#pragma once

#include <span>
#include <string>
#include <string_view>

// Values and meanings of a flag or code column (CF flag_masks/flag_values, flag_meanings).
// With both masks and values (as many of each), meaning i holds where (cell & masks[i]) ==
// values[i], so a code that is no combination of bits decodes as itself alone.
struct Tflag_meanings {
  std::span<const short> masks;   // bit fields tested one by one; empty for plain codes
  std::span<const short> values;  // values compared whole (within the mask of the same place)
  std::string_view meanings;      // one blank-separated word per mask or value, in order
};

struct Tcolumn_metadata {
  std::string_view key;    // the column name, or the prefix of "<key><probe number>" columns
  bool per_probe;          // the key is followed by the probe number 1, 2, ...
  std::string_view units;  // UDUNITS-2 ("1" for flags, codes and counts)
  std::string_view long_name;
  std::string_view standard_name;  // CF standard name; empty when none fits
  std::string_view atomix_name;  // per-probe columns with this name form one variable (row, probe)
  const Tflag_meanings* flags;   // nullptr unless a flag or code column
  // The variable's name where the column's would clash with another name in letter case only
  // ("Time" beside the start time "time"); empty: the column's name.
  std::string_view variable_name;
};

// Every entry, for the checks of the table itself.
std::span<const Tcolumn_metadata> column_metadata_table();

// The entry of a column name (letter case ignored); for a per-probe entry `probe` receives the
// probe number (1 or more, without leading zeros). nullptr when no entry matches.
const Tcolumn_metadata* find_column_metadata(std::string_view name, int& probe);

// The entry of the dissipation rates of columns the table does not name (a probe's rate is
// named after its sensor in some files): found by the unit "W/kg".
const Tcolumn_metadata& probe_rate_metadata();

// The entry whose per-probe columns form the variable `atomix_name` (EPSI: "eps"); nullptr
// when none does.
const Tcolumn_metadata* find_atomix_metadata(std::string_view atomix_name);

// A column unit as the readers and stages write it (Windows-1252), in UDUNITS-2 form: "°C"
// becomes "degC", "psu" becomes "1", the superscripts ² and ³ become digits, "µ" becomes "u";
// every other text is only converted to UTF-8.
std::string udunits_form(std::string_view unit);
