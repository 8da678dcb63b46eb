// Units as the figures show them: one text per unit whatever file it came from (a TOB table
// writes "°C" and "kg/m³", a NetCDF result the UDUNITS-2 forms "degC" and "kg m-3").
#pragma once

#include <string>
#include <string_view>

// The display form of `unit` (Windows-1252, surrounding blanks ignored) by one table of the
// forms the readers deliver; a unit the table does not know is shown as it is. An empty unit and
// the dimensionless "1" give `fallback` (the quantity's own unit, "psu" for salinity).
std::string display_unit(std::string_view unit, std::string_view fallback);
