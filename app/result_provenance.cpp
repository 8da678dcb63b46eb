/*
 * Builds the global attributes that a NetCDF result carries. input_provenance gathers the input's
 * name and digest, a timestamp, the history line, the program identity and the settings in effect.
 * result_globals copies that common part and adds the title, summary, processing level and
 * dimension of one result kind from a fixed table. The timestamp comes from utc_time_now, and the
 * input name in the history is quoted by shell_word.
 */
#include "app/result_provenance.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "files/file_io.h"
#include "files/sha256.h"

std::string utc_time_now() {
  std::time_t now = std::time(nullptr);
  // SOURCE_DATE_EPOCH replaces the clock only when its whole value is a non-negative decimal
  // integer; "12abc", an empty value or "-5" leave the current time.
  if (const char* fixed = std::getenv("SOURCE_DATE_EPOCH")) {
    long long seconds = 0;
    const char* end = fixed + std::strlen(fixed);
    const auto [at, error] = std::from_chars(fixed, end, seconds);
    if (error == std::errc() && at == end && at != fixed && seconds >= 0)
      now = static_cast<std::time_t>(seconds);
  }
  std::tm utc{};
  // gmtime_r is POSIX. The 32-byte buffer holds the 20 characters of the format and the
  // terminator.
  gmtime_r(&now, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string shell_word(const std::string& word) {
  // An empty word is never plain, so it becomes ''. For example, it's becomes 'it'\''s': the quote
  // is closed, an escaped quote is added and the quote is reopened.
  const bool plain = !word.empty() && word.find_first_not_of(
                                          "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "0123456789_-./=,:@%+") == std::string::npos;
  if (plain) return word;
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

void add_stated_metadata(const Tsettings& settings, Tnetcdf_globals& globals) {
  globals.keywords = settings.keywords;
  globals.license = settings.license;
  globals.institution = settings.institution;
  globals.creator_name = settings.creator_name;
  globals.creator_email = settings.creator_email;
  globals.project = settings.project;
}

Tnetcdf_globals input_provenance(const Tsettings* settings, const std::string& input_file,
                                 const std::string& action) {
  Tnetcdf_globals g;
  g.source = file_name_part(input_file);
  std::string digest;
  // When the digest cannot be computed, source_sha256 keeps its default.
  if (file_sha256_hex(input_file, digest)) g.source_sha256 = digest;
  g.date_created = utc_time_now();
  g.history = g.date_created + " " + action + " " + shell_word(input_file);
  // Without settings, the default settings still give the program name and version, but no
  // settings, ACDD texts or column roles are added.
  const Tsettings defaults;
  const Tsettings& identity = settings != nullptr ? *settings : defaults;
  g.product_version = identity.program_name + " " + identity.program_version;
  if (settings == nullptr) return g;
  for (const std::string& name : processing_setting_names()) {
    // Only the settings in effect are recorded, in the order that processing_setting_names gives.
    if (!setting_in_effect(*settings, name)) continue;
    std::string value;
    get_setting(*settings, name, value);
    g.settings.emplace_back(name, value);
  }
  add_stated_metadata(*settings, g);
  g.column_roles = {{settings->sname_press, "press"},
                    {settings->sname_temp, "temp"},
                    {settings->sname_cond, "cond"},
                    {settings->sname_vel, "vel"}};
  return g;
}

namespace {

struct Tresult_description {
  Tresult_kind kind;
  const char* dimension;
  bool vertical_dimension;  // rows are bins of the vertical coordinate
  const char* title;  // followed by the input's name
  const char* summary;
  const char* processing_level;
};

const Tresult_description descriptions[] = {
    {Tresult_kind::profile, "bin", true, "Dissipation profile of ",
     "Dissipation rate of turbulent kinetic energy per shear probe and combined, averaged in "
     "pressure (or distance) bins, with temperature, salinity, sigma-t, sorted density and the "
     "squared buoyancy frequency.",
     "dissipation rates averaged in bins"},
    {Tresult_kind::shear, "sample", false, "Shear of ",
     "Velocity shear from the shear probes per sample, cut to the profile and cleaned of spikes, "
     "with the sensors aligned to the pressure sensor.",
     "shear converted and cleaned"},
    {Tresult_kind::sections, "section", false, "Dissipation estimates per section of ",
     "Dissipation rate per shear probe and section with the quality metrics of each estimate, "
     "under the ATOMIX variable names where they exist.",
     "dissipation estimates per section"},
    {Tresult_kind::converted, "sample", false, "Sensor data of ",
     "Calibrated sensor values per sample, unprocessed.", "calibrated sensor data"},
};

}  // namespace

Tnetcdf_globals result_globals(const Tnetcdf_globals& common, Tresult_kind kind,
                               const std::vector<std::string>& processing_lines) {
  Tnetcdf_globals g = common;
  g.processing_lines = processing_lines;
  // The whole table is scanned. A kind without a row leaves the common part's dimension, title and
  // summary as they were. input_provenance does not set profile_number, so a caller that wants the
  // ", profile 3" suffix sets it on `common` first.
  for (const Tresult_description& d : descriptions) {
    if (d.kind != kind) continue;
    g.dimension = d.dimension;
    g.vertical_dimension = d.vertical_dimension;
    g.title = d.title + g.source;
    if (g.profile_number > 0) g.title += ", profile " + std::to_string(g.profile_number);
    g.summary = d.summary;
    g.processing_level = d.processing_level;
  }
  return g;
}
