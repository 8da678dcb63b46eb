#include "app/plot/display_unit.h"

#include <array>
#include <utility>

#include "dataset/text_rules.h"

namespace {

// Every form a reader delivers (TOB and ASCII headers, MAT "units", NetCDF UDUNITS-2 strings),
// and the one the figures show. Case matters ("M" is not "m"), except for "psu".
constexpr std::array<std::pair<std::string_view, std::string_view>, 24> unit_forms = {{
    {"degC", "\xB0" "C"},
    {"deg C", "\xB0" "C"},
    {"degree_Celsius", "\xB0" "C"},
    {"degrees_Celsius", "\xB0" "C"},
    {"Celsius", "\xB0" "C"},
    {"kg m-3", "kg/m\xB3"},
    {"kg/m3", "kg/m\xB3"},
    {"kg m^-3", "kg/m\xB3"},
    {"kg/m^3", "kg/m\xB3"},
    {"W kg-1", "W/kg"},
    {"W kg^-1", "W/kg"},
    {"m s-1", "m/s"},
    {"m s^-1", "m/s"},
    {"s-2", "1/s\xB2"},
    {"s^-2", "1/s\xB2"},
    {"1/s2", "1/s\xB2"},
    {"1/s^2", "1/s\xB2"},
    {"rad2 s-2", "1/s\xB2"},
    {"s-1", "1/s"},
    {"s^-1", "1/s"},
    {"decibar", "dbar"},
    {"dbars", "dbar"},
    {"meter", "m"},
    {"metre", "m"},
}};

}  // namespace

std::string display_unit(std::string_view unit, std::string_view fallback) {
  const std::string_view trimmed = trim_text(unit);
  if (trimmed.empty() || trimmed == "1") return std::string(fallback);
  if (same_text(trimmed, "psu")) return "psu";
  for (const auto& [form, shown] : unit_forms) {
    if (trimmed == form) return std::string(shown);
  }
  return std::string(trimmed);
}
