/*
 * Holds one static table that maps the column names written by the readers and stages to their
 * NetCDF units, long_name, CF standard_name, ATOMIX variable name and flag meanings, and looks
 * entries up in it. A column matches a plain entry by its whole name, letter case ignored, or a
 * per-probe entry by the entry's key followed by a probe number. Plain entries are tried first, so
 * a bare "epsilon" or "chi" takes the combined entry and never the per-probe one. A rate the table
 * does not name can fall back to the separate probe-rate entry, and udunits_form rewrites units
 * from Windows-1252 into UDUNITS-2 text.
 */
#include "files/netcdf_metadata.h"

#include <array>

#include "dataset/text_rules.h"

namespace {

// The CF standard name shared by every entry holding a dissipation rate of turbulent kinetic
// energy, whether combined, per probe or found by unit.
constexpr std::string_view dissipation_name =
    "specific_turbulent_kinetic_energy_dissipation_in_sea_water";

// ATOMIX flag bits of one dissipation estimate (0 = good); 255 marks a window without estimate.
// Bit 128 is set in the no-estimate code only, so each bit's mask also asks for it to be clear:
// a CF decoder then reads 255 as "no_estimate" alone and every other cell as its bits.
constexpr std::array<short, 8> quality_masks = {1 | 128,  2 | 128,  4 | 128,  8 | 128,
                                                16 | 128, 32 | 128, 64 | 128, 255};
// Paired by index with quality_masks: for example cell 5 gives 5 & 129 = 1 and 5 & 132 = 4, so it
// decodes as the first and third meanings, while 255 & 129 = 129 fails every bit test and only 255
// & 255 = 255 matches, giving no_estimate alone.
constexpr std::array<short, 8> quality_values = {1, 2, 4, 8, 16, 32, 64, 255};
// Eight blank-separated words, one per mask and value in the same order; the word count must stay
// equal to the list length, because the meanings are paired with them by position.
const Tflag_meanings quality_flags{
    quality_masks, quality_values,
    "figure_of_merit_above_1.15 spikes_replaced_above_5_percent inter_probe_inconsistency "
    "spikes_left_after_the_despike_pass_limit resolved_variance_below_half "
    "within_a_factor_2_of_the_noise vibration_not_removed no_estimate"};
// Bits of the chi estimate of one fast thermistor (0 = good), 255 for a window without estimate,
// decoded like the dissipation estimate's, with the same masks and values.
const Tflag_meanings chi_flags{
    quality_masks, quality_values,
    "poor_fit_to_the_model too_few_points_above_the_noise signal_to_noise_below_2 "
    "roll_off_unresolved thermistors_disagree speed_below_minspeed "
    "correction_for_the_unresolved_part_above_5 no_estimate"};
// Plain codes: there are no masks, so a cell matches a meaning only when it equals the code, 0 for
// the variance method and 1 for the fit.
constexpr std::array<short, 2> method_codes = {0, 1};
// The empty mask span makes put_flag_list write no flag_masks attribute for this column, only
// flag_values.
const Tflag_meanings method_flags{{}, method_codes, "variance_method inertial_subrange_fit"};
// Bit 1: replaced by the despike; bit 2: part of a spike still found after the pass limit.
constexpr std::array<short, 2> despike_bits = {1, 2};
// The same list serves as masks and values, so each bit is tested on its own: a cell 3 matches
// both meanings, since 3 & 1 = 1 and 3 & 2 = 2.
const Tflag_meanings despike_flags{despike_bits, despike_bits,
                                   "replaced spike_left_after_the_despike_pass_limit"};

// Order matters: a plain and a per-probe entry may share a key ("epsilon", "chi"), told apart by
// whether a probe number follows. find_atomix_metadata returns the first entry with a given ATOMIX
// name. Every entry that carries an ATOMIX name is per-probe.
constexpr Tcolumn_metadata table[] = {
    {"press", false, "dbar", "sea water pressure", "sea_water_pressure", "", nullptr, ""},
    {"Time", false, "s", "time since the start of the recording", "", "", nullptr,
     "elapsed_time"},
    {"temp", false, "degC", "sea water temperature", "sea_water_temperature", "", nullptr, ""},
    {"cond", false, "mS cm-1", "sea water electrical conductivity",
     "sea_water_electrical_conductivity", "", nullptr, ""},
    {"vel", false, "m s-1", "profiling speed through the water", "platform_speed_wrt_sea_water", "",
     nullptr, ""},
    {"Dist", false, "m", "distance towed since the start of the recording", "", "", nullptr, ""},
    {"Shear", true, "s-1", "velocity shear from the shear probe", "", "", nullptr, ""},
    {"pshear", false, "s-1", "pseudo shear: acceleration over profiling speed", "", "", nullptr,
     ""},
    {"despiked", true, "1", "samples replaced by the spike check or the collision despike, probe",
     "", "", &despike_flags, ""},
    {"Sal", false, "1", "practical salinity (PSS-78)", "sea_water_practical_salinity", "", nullptr,
     ""},
    {"sig_t", false, "kg m-3", "sigma-t (density at atmospheric pressure minus 1000 kg m-3)",
     "sea_water_sigma_t", "", nullptr, ""},
    {"dens", false, "kg m-3", "density from sigma-t, sorted into a stable profile", "", "",
     nullptr, ""},
    {"BVF", false, "s-2", "squared buoyancy frequency of the sorted density",
     "square_of_brunt_vaisala_frequency_in_sea_water", "", nullptr, ""},
    {"epsilon", false, "W kg-1", "dissipation rate of turbulent kinetic energy, probes combined",
     dissipation_name, "", nullptr, ""},
    {"epsilon", true, "W kg-1", "dissipation rate of turbulent kinetic energy from the shear probe",
     dissipation_name, "", nullptr, ""},
    {"epsilon_lo", false, "W kg-1",
     "lower 95 % confidence limit of the dissipation rate, probes combined", "", "", nullptr, ""},
    {"epsilon_hi", false, "W kg-1",
     "upper 95 % confidence limit of the dissipation rate, probes combined", "", "", nullptr, ""},
    {"peps", false, "W kg-1", "dissipation rate from the pseudo shear (noise level of the probes)",
     "", "", nullptr, ""},
    {"nu", false, "m2 s-1", "kinematic viscosity of sea water", "", "", nullptr, ""},
    {"n_good", false, "1", "number of sections in the bin with a combined rate (the estimates averaged)", "", "", nullptr, ""},
    {"coh", true, "1",
     "share of the shear variance up to K_max removed as coherent with the acceleration, probe",
     "", "", nullptr, ""},
    {"eps", true, "W kg-1", "dissipation rate of turbulent kinetic energy per shear probe",
     dissipation_name, "EPSI", nullptr, ""},
    {"kmax", true, "cycle m-1", "upper wavenumber limit of the estimate", "", "KMAX", nullptr, ""},
    {"vf", true, "1", "fraction of the shear variance resolved", "", "VAR_RESOLVED", nullptr, ""},
    {"mad", true, "1",
     "mean absolute deviation of log10 spectrum over model, in decades (log10, not the natural "
     "logarithm of the ATOMIX MAD)",
     "", "MAD", nullptr, ""},
    {"eps_noise", true, "W kg-1",
     "noise-equivalent dissipation rate of the band used: 7.5 nu times the channel's noise "
     "spectrum integrated to K_max, probe",
     "", "", nullptr, ""},
    {"eps_sd", true, "1",
     "expected standard deviation of the natural logarithm of the dissipation rate estimate", "",
     "EPSI_STD", nullptr, ""},
    {"fm", true, "1", "figure of merit of the spectral fit", "", "FOM", nullptr, ""},
    {"method", true, "1", "estimation method", "", "METHOD", &method_flags, ""},
    {"flags", true, "1", "quality flags of the estimate", "", "EPSI_FLAGS", &quality_flags, ""},
    {"chi", false, "K2 s-1", "dissipation rate of temperature variance, thermistors combined", "",
     "", nullptr, ""},
    {"chi", true, "K2 s-1", "dissipation rate of temperature variance from the fast thermistor",
     "", "", nullptr, ""},
    {"chi_lo", false, "K2 s-1",
     "lower 95 % confidence limit of the dissipation rate of temperature variance, thermistors "
     "combined",
     "", "", nullptr, ""},
    {"chi_hi", false, "K2 s-1",
     "upper 95 % confidence limit of the dissipation rate of temperature variance, thermistors "
     "combined",
     "", "", nullptr, ""},
    {"chi_flags", true, "1", "quality flags of the chi estimate of the fast thermistor", "", "",
     &chi_flags, ""},
    {"chi_sd", true, "1",
     "expected standard deviation of the natural logarithm of the chi estimate", "", "", nullptr,
     ""},
    {"kB", true, "cycle m-1", "Batchelor wavenumber of the chi estimate", "", "", nullptr, ""},
    {"kmin_T", true, "cycle m-1", "lower wavenumber limit of the chi estimate's band", "", "",
     nullptr, ""},
    {"kmax_T", true, "cycle m-1", "upper wavenumber limit of the chi estimate's band", "", "",
     nullptr, ""},
    {"snr_T", true, "1",
     "variance of the temperature-gradient spectrum over that of its noise in the band", "", "",
     nullptr, ""},
    {"epsT", true, "W kg-1",
     "dissipation rate of turbulent kinetic energy from the fitted Batchelor wavenumber", "", "",
     nullptr, ""},
};

// Kept out of the table, so find_column_metadata never returns it. Its empty atomix_name keeps it
// out of the ATOMIX groups, and per_probe false means its long_name gets the column's name rather
// than a probe number.
const Tcolumn_metadata probe_rate{
    "",
    false,
    "W kg-1",
    "dissipation rate of turbulent kinetic energy from the shear probe",
    dissipation_name,
    "",
    nullptr,
    ""};

// The probe number after `prefix`: decimal digits without a leading zero; 0 when none.
int probe_number(std::string_view name, std::string_view prefix) {
  // A name no longer than the prefix has no digits: "eps" on its own gives 0, which the callers
  // read as no match. The prefix is compared with letter case ignored.
  if (name.size() <= prefix.size() || !same_text(name.substr(0, prefix.size()), prefix)) return 0;
  const std::string_view digits = name.substr(prefix.size());
  // More than six digits is refused, so the number stays far below the int limit. A leading zero
  // is refused, so "eps01" and "eps1" are not both probe 1. digits is non-empty here, so front()
  // is valid.
  if (digits.size() > 6 || digits.front() == '0') return 0;
  int number = 0;
  for (char c : digits) {
    // Any non-digit rejects the whole name. For example, the "_noise1" after "eps" in "eps_noise1"
    // is rejected, so a shorter key cannot capture the columns of a longer key that starts with
    // it.
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return number;
}

}  // namespace

std::span<const Tcolumn_metadata> column_metadata_table() { return table; }

const Tcolumn_metadata* find_column_metadata(std::string_view name, int& probe) {
  // Reset first, so a plain match or no match leaves probe at 0.
  probe = 0;
  // Plain entries first: "epsilon" and "chi" are both plain and per-probe keys, and a bare name
  // must take the combined entry.
  for (const Tcolumn_metadata& entry : table) {
    if (!entry.per_probe && same_text(entry.key, name)) return &entry;
  }
  // Per-probe entries in table order; the first key whose remainder is a valid probe number wins,
  // e.g. "epsilon2" gives the per-probe "epsilon" entry with probe 2.
  for (const Tcolumn_metadata& entry : table) {
    if (!entry.per_probe) continue;
    probe = probe_number(name, entry.key);
    if (probe > 0) return &entry;
  }
  return nullptr;
}

const Tcolumn_metadata& probe_rate_metadata() { return probe_rate; }

const Tcolumn_metadata* find_atomix_metadata(std::string_view atomix_name) {
  for (const Tcolumn_metadata& entry : table) {
    // An empty name never matches, so "" returns nullptr. Otherwise the comparison is exact with
    // letter case counted, and the first entry found wins.
    if (!atomix_name.empty() && entry.atomix_name == atomix_name) return &entry;
  }
  return nullptr;
}

std::string udunits_form(std::string_view unit) {
  // Surrounding blanks are dropped. The psu test compares the whole trimmed text with letter case
  // ignored, so "PSU" becomes "1" but "psu m" does not.
  const std::string_view trimmed = trim_text(unit);
  if (same_text(trimmed, "psu")) return "1";
  std::string out;
  for (std::size_t i = 0; i < trimmed.size(); ++i) {
    const char c = trimmed[i];
    // The degree sign becomes "degC" only when C follows directly, and both bytes are consumed. A
    // lone degree sign goes through the UTF-8 conversion below.
    if (c == '\xB0' && i + 1 < trimmed.size() && trimmed[i + 1] == 'C') {
      out += "degC";
      ++i;
    } else if (c == '\xB2') {
      out += '2';
    } else if (c == '\xB3') {
      out += '3';
    } else if (c == '\xB5') {
      out += 'u';
    } else {
      // Every other byte is converted from Windows-1252 on its own, so ASCII text such as "W/kg"
      // passes unchanged.
      out += utf8_from_cp1252(std::string_view(&c, 1));
    }
  }
  return out;
}
