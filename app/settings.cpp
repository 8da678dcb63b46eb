/*
 * Keeps every user setting in one table of fields, each tying a section and stored name to a
 * member pointer of Tsettings, with its default text, unit, meaning, typed-value domain and run
 * rule. Typed text enters through set_setting, which parses by the member's type and checks the
 * domain; default_settings feeds each field's default text through that same path. load_settings
 * starts from those defaults and then overlays whatever values the store file holds.
 * store_settings rereads the file, writes the credit, version, date and every field, and saves it,
 * so keys it does not own survive. The remaining functions read the same table to list, describe
 * and test settings for the command line and the settings check.
 */
#include "app/settings.h"

#include <unistd.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <variant>

#include "app/nearest_name.h"
#include "app/registry.h"
#include "dataset/deployment_mode.h"
#include "dataset/text_rules.h"
#include "files/data_file.h"

namespace {

// Root key of the settings; each field lives in a subkey named after its section, built by
// key_path, and store_settings writes the credit, version and date directly under this key.
constexpr std::string_view settings_key = "software\\nerith\\quenor";
// Key holding the help location, read by help_path and written by record_help_path; settings_key
// lies below it, so both share one store file.
constexpr std::string_view help_key = "software\\nerith";
// Name of the string value under help_key that holds the help location.
constexpr std::string_view help_value = "VaredoveRozuZevozo";
// Written by store_settings as the unnamed value of settings_key.
constexpr std::string_view author_credit = "author: Quenor developers";

using Tmember = std::variant<std::string Tsettings::*, int Tsettings::*, bool Tsettings::*,
                             double Tsettings::*>;

// The values a typed number of a setting may take at all, whatever the others are; a value
// outside them is refused where it is typed. No predicate: any value of the setting's type.
struct Tdomain {
  // Tests a typed number: set_setting passes int values converted to double and, for the
  // comma-list settings probe_k0 and shear_noise, each parsed entry.
  bool (*accepts)(double value) = nullptr;
  // Shown in refusal messages and in setting_descriptions' range; domain_text builds the
  // output-type list when this is null.
  const char* wanted = nullptr;  // nullptr with a predicate: the known output types
};

// What a run needs of the setting beyond its domain, judged on the whole record (the settings
// check tests it and names the failure in its own words). No predicate: the domain only.
struct Trun_range {
  // Judged on the whole record, since several rules depend on another member (vert_mode through
  // towed, eps_method); setting_in_run_range calls it.
  bool (*accepts)(const Tsettings& settings) = nullptr;
  // Shown after "; a run needs" in setting_descriptions. Entries that set only this text and no
  // predicate (shear_sensi, press_alig, wave_min, fft_len, diss_len, f_aa) pass
  // setting_in_run_range and serve as description only.
  const char* wanted = nullptr;
};

// One stored setting; the order of the table below is the store order that setting_names,
// setting_descriptions and the store writes follow.
struct Tfield {
  // Subkey below settings_key; env and layout mark window state rather than processing
  // (is_window_state).
  std::string_view section;
  // Registry value name, also the command-line name; find_field looks it up with letter case
  // ignored.
  std::string_view name;
  // The alternative held decides parsing, storing and printing: strings as text, ints as a dword
  // or text, bools as "0"/"1" text, doubles as 8 raw bytes.
  Tmember member;
  // The default as set_setting reads it, written as the window's "Reset all parameters" shows
  // it in the setting's control.
  std::string_view default_text;
  // Shown in setting_descriptions; empty means no unit.
  std::string_view unit;
  std::string_view meaning;
  // Empty by default: no predicate, so any value of the member's type is taken.
  Tdomain domain = {};
  Trun_range run = {};
  // What that reset shows instead, where it differs from the default.
  std::string_view window_reset_text = {};
};

// Maps vert_mode through deployment_mode, so the rules that apply only when profiling (press_min,
// press_max) or only when towed (sname_vel) follow that mapping.
bool towed(const Tsettings& s) { return deployment_mode(s.vert_mode) == Tdeployment_mode::towed; }

// Shared domains; every value is tested as a double, so for the int settings Height and Width a
// typed 0 fails and 1 passes.
constexpr Tdomain above_zero{[](double v) { return v > 0; }, "greater than 0"};
constexpr Tdomain zero_or_more{[](double v) { return v >= 0; }, "0 or greater"};
// Used by int switches such as goodman and eps_method; unlike a bool member, which takes any
// integer, these refuse 2.
constexpr Tdomain zero_or_one{[](double v) { return v == 0 || v == 1; }, "0 or 1"};
// Run text shared by the single-sensor entries whose name must not be empty.
constexpr const char* sensor_name = "a sensor name (not empty)";

// Every stored setting with its default, unit, meaning and range, in store order: the one
// table behind default_settings, the window's reset, the typed values' checks, the single
// settings' checks of a run and the settings' description.
const Tfield fields[] = {
    {"env", "work_path", &Tsettings::work_path, "", "",
     "last directory of the window's input file dialogs"},
    {"env", "save_path", &Tsettings::save_path, "", "",
     "output directory of the window's batch run, ending in '/'"},
    // default_settings: the program's directory
    {"env", "config_path", &Tsettings::config_path, "", "", "stored and restored only"},
    {"env",
     "inp_type",
     &Tsettings::inp_type,
     "1",
     "",
     "filter of the window's input dialog: 1 *.mrd, 2 *.tob, 3 all files",
     {[](double v) { return v >= 1 && v <= 3; }, "1, 2 or 3"}},
    {"layout", "Top", &Tsettings::top, "50", "pixel", "the window's top edge"},
    {"layout", "Left", &Tsettings::left, "50", "pixel", "the window's left edge"},
    {"layout", "Height", &Tsettings::height, "720", "pixel", "the window's height", above_zero},
    {"layout", "Width", &Tsettings::width, "590", "pixel", "the window's width", above_zero},
    {"output",
     "out_type",
     &Tsettings::out_type,
     "1",
     "",
     "file type of the results: 1 TOB, 2 ASCII columns, 3 MAT version 5, 4 NetCDF-4",
     {[](double v) { return find_output_format(output_type(static_cast<int>(v))) != nullptr; },
      nullptr}},
    {"output", "out_shear", &Tsettings::out_shear, "0", "",
     "1: also write the shear stage's data as <name>_shear.<ext>"},
    {"output", "out_pinfo", &Tsettings::out_pinfo, "1", "",
     "1: show the processing information of each file"},
    {"output", "keywords", &Tsettings::keywords, "", "",
     "NetCDF results' ACDD attribute keywords (a comma list); empty: left out"},
    {"output", "license", &Tsettings::license, "", "",
     "NetCDF results' ACDD attribute license; empty: left out"},
    {"output", "institution", &Tsettings::institution, "", "",
     "NetCDF results' ACDD attribute institution; empty: left out"},
    {"output", "creator_name", &Tsettings::creator_name, "", "",
     "NetCDF results' ACDD attribute creator_name; empty: left out"},
    {"output",
     "creator_email",
     &Tsettings::creator_email,
     "",
     "",
     "NetCDF results' ACDD attribute creator_email; empty: left out",
     {},
     {[](const Tsettings& s) { return is_email_address(s.creator_email); },
      "empty or one address name@host.domain"}},
    {"output", "project", &Tsettings::project, "", "",
     "NetCDF results' ACDD attribute project; empty: left out"},
    {"par",
     "sname_press",
     &Tsettings::sname_press,
     "press",
     "",
     "pressure sensor",
     {},
     {[](const Tsettings& s) { return !s.sname_press.empty(); }, sensor_name}},
    {"par",
     "sname_shear",
     &Tsettings::sname_shear,
     "she1",
     "",
     "shear sensors (a comma list)",
     {},
     {[](const Tsettings& s) { return !s.sname_shear.empty(); }, "one or more sensor names"}},
    {"par",
     "sname_temp",
     &Tsettings::sname_temp,
     "temp",
     "",
     "temperature sensor",
     {},
     {[](const Tsettings& s) { return !s.sname_temp.empty(); }, sensor_name}},
    {"par", "sname_cond", &Tsettings::sname_cond, "cond", "",
     "conductivity sensor; empty: none (the nominal salinity of sea water)"},
    {"par",
     "sname_acc",
     &Tsettings::sname_acc,
     "acc",
     "",
     "acceleration sensors (a comma list); the pseudo shear comes from the first",
     {},
     {[](const Tsettings& s) { return !s.sname_acc.empty(); }, "one or more sensor names"}},
    {"par",
     "sname_vel",
     &Tsettings::sname_vel,
     "",
     "",
     "velocity sensor; empty: the profiling speed is derived from the pressure",
     {},
     {[](const Tsettings& s) { return !s.sname_vel.empty() || !towed(s); },
      "a sensor name when towed (vert_mode 2)"}},
    {"par", "sname_pass", &Tsettings::sname_pass, "", "",
     "sensors carried through to the results unchanged (a comma list)"},
    {"par",
     "shear_sensi",
     &Tsettings::shear_sensi,
     "0.003",
     "",
     "sensitivity of each shear probe (a comma list, one per shear sensor)",
     {},
     {nullptr, "one number greater than 0 per shear sensor"}},
    {"par", "sname_alig", &Tsettings::sname_alig, "", "",
     "sensors shifted to the pressure sensor's depth (a comma list)"},
    {"par",
     "press_alig",
     &Tsettings::press_alig,
     "",
     "m",
     "distance of each aligned sensor from the pressure sensor (a comma list)",
     {},
     {nullptr, "one number from -2 to 2 per aligned sensor"}},
    // The window's reset has always shown 1025.0 (sea water near the surface) while a first
    // start uses 1024; both are kept as they are, on purpose.
    {"par",
     "density",
     &Tsettings::density,
     "1024",
     "kg/m^3",
     "density of the water",
     above_zero,
     {[](const Tsettings& s) { return s.density >= 990 && s.density <= 1100; }, "990 to 1100"},
     "1025.0"},
    {"par", "sfrequency", &Tsettings::sfrequency, "1024", "Hz", "sampling frequency", above_zero},
    {"par",
     "press_min",
     &Tsettings::press_min,
     "5.0",
     "dbar",
     "start of the processed pressure range (not used when towed)",
     {},
     {[](const Tsettings& s) { return towed(s) || s.press_min >= -1; },
      "-1 or greater and below press_max (not used when towed)"}},
    {"par",
     "press_max",
     &Tsettings::press_max,
     "300.0",
     "dbar",
     "end of the processed pressure range (not used when towed)",
     {},
     {[](const Tsettings& s) { return towed(s) || s.press_max >= -1; },
      "-1 or greater and above press_min (not used when towed)"}},
    {"par", "press_step", &Tsettings::press_step, "0.5", "dbar (m when towed)",
     "averaging interval of the results (bin size)", above_zero},
    {"par",
     "wave_min",
     &Tsettings::wave_min,
     "2",
     "cpm",
     "lowest wave number of the quick estimate's fit",
     above_zero,
     {nullptr, "greater than 0 and below wave_max"}},
    {"par", "wave_max", &Tsettings::wave_max, "30", "cpm",
     "highest wave number of the quick estimate's fit", above_zero},
    {"par",
     "vert_mode",
     &Tsettings::vert_mode,
     "0",
     "",
     "deployment: 0 vertical sinking, 1 vertical raising, 2 horizontal towed",
     {[](double v) { return v >= 0 && v <= 2; }, "0, 1 or 2"}},
    {"par", "minspeed", &Tsettings::minspeed, "0.3", "m/s",
     "slowest profiling speed kept (rows slower are cut)", zero_or_more},
    {"par", "eps_method", &Tsettings::eps_method, "0", "",
     "dissipation estimate: 0 quick estimate, 1 corrected estimate (recommended)", zero_or_one},
    {"par",
     "fft_len",
     &Tsettings::fft_len,
     "1024",
     "samples",
     "length of a spectral segment of the corrected estimate",
     {},
     {nullptr, "a power of two from 64 to 8192"}},
    {"par",
     "diss_len",
     &Tsettings::diss_len,
     "4096",
     "samples",
     "length of a dissipation window of the corrected estimate",
     {},
     {nullptr, "at least 2 * fft_len"}},
    {"par",
     "probe_k0",
     &Tsettings::probe_k0,
     "50",
     "cpm",
     "wave number of the probes' spatial response the corrected estimate divides out (one value "
     "or one per shear sensor)",
     {[](double v) { return v == 0 || (v >= 10 && v <= 1000); },
      "0 (no correction) or 10 to 1000 (cpm)"}},
    {"par",
     "shear_noise",
     &Tsettings::shear_noise,
     "0",
     "1/s rms",
     "white noise of the shear channels (one value or one per shear sensor); 0: estimated from "
     "the profile's quietest spectra",
     {[](double v) { return v >= 0 && v <= 10; }, "0 (estimated) or above 0 up to 10 (1/s rms)"}},
    {"par",
     "f_aa",
     &Tsettings::f_aa,
     "0",
     "Hz",
     "anti-aliasing cut-off of the shear channels; 0: none declared (half of sfrequency)",
     {[](double v) { return v >= 0; }, "0 (none declared) or greater (Hz)"},
     {nullptr, "at most half of sfrequency"}},
    {"par", "goodman", &Tsettings::goodman, "1", "",
     "1: the corrected estimate removes vibration coherent with sname_acc", zero_or_one},
    {"par", "isr_unbiased", &Tsettings::isr_unbiased, "1", "",
     "1: the inertial-subrange fit removes the mean log bias of the spectrum", zero_or_one},
    {"par", "shear_despike", &Tsettings::shear_despike, "1", "",
     "1: the corrected estimate's shear probes get the collision despike, 0: the block spike "
     "check",
     zero_or_one},
    {"par", "profiles", &Tsettings::profiles, "0", "",
     "0: the first profile of a recording, 1: every profile (<name>_pNN_*)", zero_or_one},
    {"par", "profile_min", &Tsettings::profile_min, "10.0", "dbar (m when towed)",
     "shortest profile kept with profiles 1", zero_or_more},
    {"par", "chi_method", &Tsettings::chi_method, "0", "",
     "chi from the fast thermistors: 0 none, 1 with the shear epsilon (needs eps_method 1), 2 "
     "maximum likelihood",
     {[](double v) { return v >= 0 && v <= 2; },
      "0 (none), 1 (with the shear epsilon) or 2 (maximum likelihood)"}},
    {"par", "sname_ntc", &Tsettings::sname_ntc, "ntc", "",
     "fast thermistor channels (a comma list of one or two)"},
    // FP07-type beads answer as a double pole (Gregg & Meagher 1980) with a time constant of
    // about 3 ms at 1 m/s (Goto et al. 2016) that shortens with speed as U^-0.32, within the
    // exponents of -0.3 to -0.5 reported (Lueck et al. 1977; Goto et al. 2016).
    {"par", "ntc_poles", &Tsettings::ntc_poles, "2", "", "poles of the thermistor's response",
     {[](double v) { return v == 1 || v == 2; }, "1 or 2"}},
    {"par", "ntc_tau", &Tsettings::ntc_tau, "3.0", "ms", "thermistor's time constant at 1 m/s",
     {[](double v) { return v > 0 && v <= 100; }, "above 0 and at most 100 (ms at 1 m/s)"}},
    {"par", "ntc_tau_exp", &Tsettings::ntc_tau_exp, "-0.32", "",
     "speed exponent of the thermistor's time constant",
     {[](double v) { return v >= -2 && v <= 0; }, "from -2 to 0"}},
    {"par", "ntc_tau_fit", &Tsettings::ntc_tau_fit, "0", "",
     "1: the thermistor's time constant fitted per profile (chi_method 1)", zero_or_one},
    {"par", "chi_model", &Tsettings::chi_model, "0", "",
     "model spectrum of the temperature gradient: 0 Kraichnan, 1 Batchelor",
     {[](double v) { return v == 0 || v == 1; }, "0 (Kraichnan) or 1 (Batchelor)"}},
    {"output",
     "out_atomix",
     &Tsettings::out_atomix,
     "0",
     "",
     "1: with eps_method 1 also write <name>_atomix.nc (ATOMIX layout)",
     zero_or_one,
     {[](const Tsettings& s) { return s.out_atomix != 1 || s.eps_method == 1; },
      "1 only with eps_method 1 and title, authors, summary, platform_type and source filled"}},
    {"atomix", "title", &Tsettings::title, "", "",
     "ATOMIX result's title (needed with out_atomix 1)"},
    {"atomix", "authors", &Tsettings::authors, "", "",
     "ATOMIX result's authors (needed with out_atomix 1)"},
    {"atomix", "summary", &Tsettings::summary, "", "",
     "ATOMIX result's summary (needed with out_atomix 1)"},
    {"atomix", "platform_type", &Tsettings::platform_type, "", "",
     "ATOMIX result's platform type (needed with out_atomix 1)"},
    {"atomix", "source", &Tsettings::source, "", "",
     "ATOMIX result's source, the instrument (needed with out_atomix 1)"},
    {"atomix", "principal_investigator", &Tsettings::principal_investigator, "", "",
     "ATOMIX result's principal investigator"},
    {"atomix", "cruise", &Tsettings::cruise, "", "",
     "ATOMIX result's cruise; empty: the input header's cruise"},
    {"atomix", "vessel", &Tsettings::vessel, "", "",
     "ATOMIX result's vessel; empty: the input header's ship"},
    {"atomix", "station_name", &Tsettings::station_name, "", "", "ATOMIX result's station name"},
    {"atomix", "references", &Tsettings::references, "", "", "ATOMIX result's references"},
    {"atomix", "acknowledgement", &Tsettings::acknowledgement, "", "",
     "ATOMIX result's acknowledgement"},
};

// The ATOMIX result's required attributes that only the user can state.
constexpr std::string_view atomix_required[] = {"title", "authors", "summary", "platform_type",
                                                "source"};

// A null wanted marks the out_type entry, whose accepted values are listed from
// output_format_list, so the text follows the known output formats.
std::string domain_text(const Tdomain& d) {
  return d.wanted != nullptr ? std::string(d.wanted)
                             : "one of the output types " + output_format_list();
}

// False with `msg` set when the setting has a domain and `value` lies outside it.
bool check_domain(const Tfield& f, std::string_view text, double value, std::string& msg) {
  const Tdomain& d = f.domain;
  // No predicate means any value passes. Example: vert_mode typed as 3 gives "setting vert_mode: 3
  // is not 0, 1 or 2"; here the text is not quoted, unlike set_setting's own messages.
  if (d.accepts == nullptr || d.accepts(value)) return true;
  msg = "setting " + std::string(f.name) + ": " + std::string(text) + " is not " + domain_text(d);
  return false;
}

// Directories and window placement: what the window keeps, not what a run writes.
bool is_window_state(const Tfield& f) { return f.section == "env" || f.section == "layout"; }

// Example: key_path("par") is settings_key followed by a backslash and "par", the key of every par
// field.
std::string key_path(std::string_view section) {
  return std::string(settings_key) + "\\" + std::string(section);
}

// Linear search of the table with same_text, so "Density" finds density; the first matching entry
// wins, and nullptr means an unknown name.
const Tfield* find_field(std::string_view name) {
  for (const Tfield& f : fields) {
    if (same_text(f.name, name)) return &f;
  }
  return nullptr;
}

// Doubles are stored as the 8 bytes of the IEEE 754 value, least significant byte first.
std::vector<std::uint8_t> double_bytes(double value) {
  // Example: 1.0 has the bits 0x3FF0000000000000 and becomes the bytes 00 00 00 00 00 00 F0 3F.
  const auto bits = std::bit_cast<std::uint64_t>(value);
  std::vector<std::uint8_t> bytes(8);
  for (int i = 0; i < 8; ++i)
    bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(bits >> (8 * i));
  return bytes;
}

bool bytes_double(const std::vector<std::uint8_t>& bytes, double& value) {
  // Any other size is not a stored double; load_field then leaves the member as it was.
  if (bytes.size() != 8) return false;
  std::uint64_t bits = 0;
  // Reads from the last byte down, so the first stored byte ends as the least significant,
  // mirroring double_bytes.
  for (int i = 7; i >= 0; --i) bits = (bits << 8) | bytes[static_cast<std::size_t>(i)];
  value = std::bit_cast<double>(bits);
  return true;
}

// A plain decimal integer ("3", "-12"): no blanks, no '+', no hexadecimal forms.
bool int_from_text(std::string_view text, int& value) {
  int n = 0;
  // from_chars takes an optional '-' but no '+' or blanks, and reports an out-of-range value as an
  // error, so "3000000000" is refused.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  // Trailing text fails: "2.5" stops at the '.' and is refused rather than read as 2.
  if (error != std::errc() || end != text.data() + text.size()) return false;
  // Written only on success, so a refused text leaves the caller's value, such as a default, as it
  // was.
  value = n;
  return true;
}

// An integer is a 32-bit number value, or a string holding an integer.
bool load_integer(const Treg_key& key, std::string_view name, int& value) {
  std::uint32_t number = 0;
  // A dword is tried first and read back as signed, so a stored 0xFFFFFFFF gives -1, matching the
  // unsigned cast in store_field.
  if (reg_read_dword(key, name, number)) {
    value = static_cast<std::int32_t>(number);
    return true;
  }
  std::string text;
  // A string form is accepted too, as store_field writes bools, and ints already held as text, as
  // strings.
  return reg_read_string(key, name, text) && int_from_text(text, value);
}

std::string shortest_text(double value) {
  char buf[64];
  // to_chars without a format gives the shortest text that reads back to the same double: 0.5
  // gives "0.5", 1024.0 gives "1024".
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, r.ptr);
}

// Overlays one stored value on the record; a value that is absent or unreadable leaves the member
// as it was, which during load_settings is its default.
void load_field(const Treg_key& key, const Tfield& f, Tsettings& s) {
  if (auto m = std::get_if<std::string Tsettings::*>(&f.member)) {
    // A list setting an earlier version stored as one number keeps that number.
    std::vector<std::uint8_t> bytes;
    double v = 0.0;
    // Only when no string is there does a binary double count; for example the 8 bytes of 0.003
    // become the text "0.003".
    if (!reg_read_string(key, f.name, s.**m) && reg_read_binary(key, f.name, bytes) &&
        bytes_double(bytes, v) && std::isfinite(v))
      s.** m = shortest_text(v);
  } else if (auto m = std::get_if<int Tsettings::*>(&f.member)) {
    // The result is not needed, since a failed read leaves the default; loaded ints are not passed
    // through the domain check, but setting_in_domain can test them afterwards.
    load_integer(key, f.name, s.**m);
  } else if (auto m = std::get_if<bool Tsettings::*>(&f.member)) {
    int n = 0;
    // Any nonzero integer reads as true, in either the dword or the text form.
    if (load_integer(key, f.name, n)) s.** m = n != 0;
  } else if (auto m = std::get_if<double Tsettings::*>(&f.member)) {
    std::vector<std::uint8_t> bytes;
    double v = 0.0;
    // A value that is no finite number is of no use to any setting: it counts as absent.
    if (reg_read_binary(key, f.name, bytes) && bytes_double(bytes, v) && std::isfinite(v))
      s.** m = v;
  }
}

// Writes one field into its section key; load_field reads back every form written here.
void store_field(Treg_key& key, const Tfield& f, const Tsettings& s) {
  if (auto m = std::get_if<std::string Tsettings::*>(&f.member)) {
    reg_write_string(key, f.name, s.**m);
  } else if (auto m = std::get_if<int Tsettings::*>(&f.member)) {
    // An int whose value already exists as text stays text; otherwise it is a dword holding the
    // two's-complement bits, so -1 is stored as 0xFFFFFFFF.
    if (reg_value_type(key, f.name) == Treg_type::string) {
      reg_write_string(key, f.name, std::to_string(s.**m));
    } else {
      reg_write_dword(key, f.name, static_cast<std::uint32_t>(s.**m));
    }
  } else if (auto m = std::get_if<bool Tsettings::*>(&f.member)) {
    // Bools go out as the text "1" or "0"; load_integer reads them back through its string path.
    reg_write_string(key, f.name, s.**m ? "1" : "0");
  } else if (auto m = std::get_if<double Tsettings::*>(&f.member)) {
    reg_write_binary(key, f.name, double_bytes(s.**m));
  }
}


}  // namespace

std::vector<std::string> atomix_required_settings() {
  // Copies the fixed list, keeping store order.
  return {std::begin(atomix_required), std::end(atomix_required)};
}

std::vector<std::string> atomix_missing_settings(const Tsettings& settings) {
  std::vector<std::string> missing;
  for (std::string_view name : atomix_required) {
    std::string value;
    // Every name in atomix_required is a table entry, so the lookup succeeds; value starts empty
    // on each pass.
    get_setting(settings, name, value);
    // Text of blanks only counts as missing, as trim_text leaves nothing.
    if (trim_text(value).empty()) missing.emplace_back(name);
  }
  return missing;
}

bool is_email_address(std::string_view text) {
  if (text.empty()) return true;
  const std::size_t at = text.find('@');
  if (at == 0 || at == std::string_view::npos || text.find('@', at + 1) != std::string_view::npos)
    return false;
  // The dot must come after the '@', so "a.b@c" fails; the first dot after it must neither touch
  // the '@' nor end the text.
  const std::size_t dot = text.find('.', at);
  if (dot == std::string_view::npos || dot == at + 1 || dot + 1 == text.size()) return false;
  for (char c : text) {
    // Space and every control byte (all bytes up to ' ') are refused, along with the quote, comma
    // and angle brackets.
    if (static_cast<unsigned char>(c) <= ' ' || c == '"' || c == ',' || c == '<' || c == '>')
      return false;
  }
  return true;
}

std::string executable_directory() {
  char buf[4096];
  // readlink does not end the text with a zero byte, so its count n builds the string.
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf);
  // A count that fills the whole buffer may be cut short, so it is treated as unknown, like a
  // failure.
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return "";
  const std::string path(buf, static_cast<std::size_t>(n));
  const std::size_t slash = path.rfind('/');
  // Keeps the trailing '/': "/usr/bin/prog" gives "/usr/bin/".
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void default_settings(Tsettings& s) {
  std::string msg;
  // Each default goes through set_setting's parsing and domain checks, the same path as a typed
  // value; msg is discarded, and a default refused there would leave the member at its in-class
  // initial value.
  for (const Tfield& f : fields) set_setting(s, f.name, f.default_text, msg);
  // Set after the loop, since config_path's table default is empty.
  s.config_path = executable_directory();
}

std::string_view window_reset_text(std::string_view name) {
  const Tfield* f = find_field(name);
  if (f == nullptr) return {};
  // Only density sets window_reset_text, giving "1025.0"; every other known name gives its default
  // text.
  return f->window_reset_text.empty() ? f->default_text : f->window_reset_text;
}

bool load_settings(Tsettings& settings, const std::string& store_path, std::string& warning) {
  warning.clear();
  // Defaults first, so every value the store lacks keeps its default.
  default_settings(settings);
  Tregistry reg;
  // Whatever reg_load reports lands in warning; the fields are then overlaid from whatever section
  // keys it found.
  reg_load(reg, store_path, warning);
  for (const Tfield& f : fields) {
    const Treg_key* key = reg_find_key(reg, key_path(f.section));
    // A missing section key leaves all of its fields at their defaults.
    if (key != nullptr) load_field(*key, f, settings);
  }
  // Only a refusal returns false; a parse warning alone still returns true.
  return !reg.refused;
}

bool store_settings(const Tsettings& settings, const std::string& store_path, std::string& msg) {
  Tregistry reg;
  std::string warning;
  // Loading first keeps every key and value the file already holds; its warning is dropped.
  reg_load(reg, store_path, warning);
  Treg_key& main_key = reg_open_key(reg, settings_key);
  // The empty name writes the key's unnamed value.
  reg_write_string(main_key, "", author_credit);
  reg_write_string(main_key, "Version", settings.program_version);
  reg_write_string(main_key, "Date", settings.program_date);
  // reg_open_key gives a writable key for each section, where reg_find_key in load_settings may
  // find none.
  for (const Tfield& f : fields) store_field(reg_open_key(reg, key_path(f.section)), f, settings);
  // Returns reg_save's result, with msg set by it.
  return reg_save(reg, msg);
}

std::string help_path(const std::string& store_path) {
  Tregistry reg;
  std::string warning;
  reg_load(reg, store_path, warning);
  std::string path;
  const Treg_key* key = reg_find_key(reg, help_key);
  // An absent key or value leaves path empty.
  if (key != nullptr) reg_read_string(*key, help_value, path);
  return path;
}

bool record_help_path(const std::string& help_file, const std::string& store_path,
                      std::string& msg) {
  Tregistry reg;
  std::string warning;
  reg_load(reg, store_path, warning);
  // The file is loaded before this one value is written, so the settings keys in it are kept.
  reg_write_string(reg_open_key(reg, help_key), help_value, help_file);
  return reg_save(reg, msg);
}

namespace {

// The value of a number setting as a double; false for texts and switches.
bool number_value(const Tsettings& s, const Tfield& f, double& value) {
  if (auto m = std::get_if<int Tsettings::*>(&f.member)) {
    value = s.**m;
  } else if (auto m = std::get_if<double Tsettings::*>(&f.member)) {
    value = s.**m;
  } else {
    // Bools and strings, including the comma-list number settings, are not numbers here.
    return false;
  }
  return true;
}

std::string unknown_setting(std::string_view name) {
  // Example: "densty" is answered with "density" as the nearest known name.
  return "unknown setting \"" + std::string(name) + "\"; the nearest known one is \"" +
         nearest_name(std::string(name), setting_names()) + "\"";
}

}  // namespace

bool setting_in_domain(const Tsettings& settings, std::string_view name) {
  const Tfield* f = find_field(name);
  if (f == nullptr) return false;
  double value = 0.0;
  // String settings with a predicate (probe_k0, shear_noise) pass here, since number_value refuses
  // them; set_setting checks their entries when they are typed.
  return f->domain.accepts == nullptr || !number_value(settings, *f, value) ||
         f->domain.accepts(value);
}

bool setting_in_run_range(const Tsettings& settings, std::string_view name) {
  const Tfield* f = find_field(name);
  // Entries with a wanted text but no predicate pass, as there is nothing to call.
  return f != nullptr && (f->run.accepts == nullptr || f->run.accepts(settings));
}

bool known_setting(std::string_view name, std::string& msg) {
  if (find_field(name) != nullptr) return true;
  msg = unknown_setting(name);
  return false;
}

std::vector<Tsetting_description> setting_descriptions() {
  std::vector<Tsetting_description> described;
  for (const Tfield& f : fields) {
    Tsetting_description d;
    d.name = f.name;
    d.window_state = is_window_state(f);
    d.unit = f.unit;
    d.meaning = f.meaning;
    // config_path's default is set at run time from executable_directory, so a fixed phrase stands
    // for it.
    d.default_text = f.name == "config_path" ? "the program's directory" : f.default_text;
    if (f.domain.accepts != nullptr) d.range = domain_text(f.domain);
    // Example: density gives "greater than 0; a run needs 990 to 1100", while sname_press gives
    // only "a sensor name (not empty)".
    if (f.run.wanted != nullptr)
      d.range += (d.range.empty() ? "" : "; a run needs ") + std::string(f.run.wanted);
    if (d.range.empty()) {
      // Without either rule the range follows the member's type: top gives "any integer",
      // work_path "any text".
      d.range = std::holds_alternative<bool Tsettings::*>(f.member)     ? "0 or 1"
                : std::holds_alternative<int Tsettings::*>(f.member)    ? "any integer"
                : std::holds_alternative<double Tsettings::*>(f.member) ? "any number"
                                                                        : "any text";
    }
    described.push_back(std::move(d));
  }
  return described;
}

std::vector<std::string> setting_names() {
  std::vector<std::string> names;
  for (const Tfield& f : fields) names.emplace_back(f.name);
  return names;
}

std::vector<std::string> processing_setting_names() {
  std::vector<std::string> names;
  for (const Tfield& f : fields) {
    // Drops the env and layout entries, the directories and window placement.
    if (!is_window_state(f)) names.emplace_back(f.name);
  }
  return names;
}

bool setting_in_effect(const Tsettings& settings, std::string_view name) {
  constexpr std::string_view chi_settings[] = {"chi_method",  "sname_ntc",   "ntc_poles", "ntc_tau",
                                               "ntc_tau_exp", "ntc_tau_fit", "chi_model"};
  // With chi on, every setting counts; with it off, only the seven chi names, chi_method itself
  // among them, are out of effect.
  if (settings.chi_method != 0) return true;
  for (std::string_view chi : chi_settings) {
    // same_text ignores letter case, as in find_field, so "NTC_TAU" matches too.
    if (same_text(chi, name)) return false;
  }
  return true;
}

bool get_setting(const Tsettings& s, std::string_view name, std::string& value) {
  const Tfield* f = find_field(name);
  // For an unknown name, false is returned and value is left untouched.
  if (f == nullptr) return false;
  if (auto m = std::get_if<std::string Tsettings::*>(&f->member)) {
    value = s.**m;
  } else if (auto m = std::get_if<int Tsettings::*>(&f->member)) {
    value = std::to_string(s.**m);
  } else if (auto m = std::get_if<bool Tsettings::*>(&f->member)) {
    value = s.**m ? "1" : "0";
  } else if (auto m = std::get_if<double Tsettings::*>(&f->member)) {
    // The shortest text that reads back to the same double: 1024.0 prints as "1024".
    value = shortest_text(s.**m);
  }
  return true;
}

bool set_setting(Tsettings& s, std::string_view name, std::string_view value, std::string& msg) {
  const Tfield* f = find_field(name);
  if (f == nullptr) {
    msg = unknown_setting(name);
    return false;
  }
  // Common prefix of every refusal of this setting; the typed text is quoted as given.
  const std::string bad =
      "setting " + std::string(f->name) + ": \"" + std::string(value) + "\" is not ";
  if (auto m = std::get_if<std::string Tsettings::*>(&f->member)) {
    // creator_email is refused here when typed, not only later by its run rule.
    if (f->name == "creator_email" && !is_email_address(value)) {
      msg = bad + "an e-mail address (name@host.domain) or empty";
      return false;
    }
    // Per-probe number lists: every entry a number of the setting's domain.
    if (f->name == "probe_k0" || f->name == "shear_noise") {
      // Example: "50,300" passes; "50,5" fails on 5 with the domain text, and "50,x" fails on x as
      // no number.
      for (const std::string& entry : split_comma_text(value)) {
        double v = 0.0;
        // Infinity and NaN count as no number, as they do for double settings.
        if (!parse_number(entry, v) || !std::isfinite(v)) {
          msg = bad + "a number or a comma list of numbers, one per shear sensor";
          return false;
        }
        if (!check_domain(*f, entry, v, msg)) return false;
      }
    }
    // Stored as typed; the list text is kept unchanged, and the other string settings take any
    // text.
    s.** m = std::string(value);
  } else if (auto m = std::get_if<int Tsettings::*>(&f->member)) {
    int n = 0;
    // Example: "2.5" and " 2" are both refused.
    if (!int_from_text(value, n)) {
      msg = bad + "an integer";
      return false;
    }
    // The int converts to double for the domain test.
    if (!check_domain(*f, value, n, msg)) return false;
    s.** m = n;
  } else if (auto m = std::get_if<bool Tsettings::*>(&f->member)) {
    int n = 0;
    // A switch takes any integer: "2" reads as true, while "yes" is refused.
    if (!int_from_text(value, n)) {
      msg = bad + "0 or 1";
      return false;
    }
    s.** m = n != 0;
  } else if (auto m = std::get_if<double Tsettings::*>(&f->member)) {
    double v = 0.0;
    // Non-finite numbers are refused before the domain check, so a predicate such as v >= 0 never
    // sees infinity.
    if (!parse_number(value, v) || !std::isfinite(v)) {
      msg = bad + "a number";
      return false;
    }
    if (!check_domain(*f, value, v, msg)) return false;
    // The member is written only after every check, so a refused value leaves the record
    // unchanged.
    s.** m = v;
  }
  return true;
}
