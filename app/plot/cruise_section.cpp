#include "app/plot/cruise_section.h"

#include "dataset/deployment_mode.h"

namespace {

// Days from 1899-12-30 (the system's date values) to 1970-01-01.
constexpr double unix_epoch_days = 25569.0;

// Profile `index` of the cruise as a result dataset: the bin coordinate and every column's
// cells of that profile.
void profile_dataset(const Tcruise& cruise, std::size_t index, Topddata& data) {
  const std::size_t bins = cruise.bins.size();
  append_lines(data, static_cast<int>(bins));
  insert_column(data, data.col_count, cruise.coordinate_name, cruise.coordinate_unit, cruise.bins);
  for (const Tcruise_column& column : cruise.columns) {
    const auto first = column.values.begin() + static_cast<std::ptrdiff_t>(index * bins);
    insert_column(data, data.col_count, column.name, column.unit,
                  std::vector<double>(first, first + static_cast<std::ptrdiff_t>(bins)));
  }
}

}  // namespace

void cruise_profiles(const Tcruise& cruise, const Tsettings& settings,
                     std::vector<Tsection_profile>& profiles) {
  profiles.clear();
  profiles.reserve(cruise.profiles.size());
  // A towed cruise is drawn against its distance whatever the mode setting says.
  Tsettings drawn = settings;
  if (cruise.mode == Tcruise_mode::towed)
    drawn.vert_mode = stored_deployment_mode(Tdeployment_mode::towed);
  if (cruise.mode == Tcruise_mode::vertical) drawn.sname_press = cruise.coordinate_name;
  for (std::size_t i = 0; i < cruise.profiles.size(); ++i) {
    const Tcruise_profile& source = cruise.profiles[i];
    Tsection_profile profile;
    profile.name = source.file_name.empty() ? source.id : source.file_name;
    profile.time = is_valid(source.time) ? unix_epoch_days + source.time / 86400.0 : missing_value;
    Topddata data;
    init_opddata(data);
    profile_dataset(cruise, i, data);
    std::string ignored;  // the coordinate column is always there
    build_profile(data, drawn, profile.profile, ignored);
    free_opddata(data);
    profiles.push_back(std::move(profile));
  }
}

bool load_cruise_profiles(const std::string& path, const Tsettings& settings,
                          std::vector<Tsection_profile>& profiles, std::string& msg) {
  profiles.clear();
  Tcruise cruise;
  if (!read_cruise_file(path, cruise, msg)) return false;
  if (cruise.profiles.empty()) {
    msg = "the cruise file holds no profile";
    return false;
  }
  cruise_profiles(cruise, settings, profiles);
  return true;
}

bool load_cruise_section(const std::string& path, const Tsettings& settings, Tsection_axis axis,
                         Tsection& section, std::string& msg,
                         std::vector<Tsection_profile>* profiles) {
  std::vector<Tsection_profile> own;
  std::vector<Tsection_profile>& loaded = profiles ? *profiles : own;
  return load_cruise_profiles(path, settings, loaded, msg) &&
         build_section(loaded, axis, section, msg);
}
