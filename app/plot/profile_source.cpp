#include "app/plot/profile_source.h"

#include <exception>

#include "app/batch_run.h"
#include "dataset/text_rules.h"
#include "files/ascii_reader.h"
#include "files/data_file.h"
#include "files/file_io.h"

namespace {

bool read_profile_dataset(const std::string& path, const Tsettings& settings, Topddata& data,
                          std::string& msg) {
  const std::string name = file_name_part(path);
  if (name.size() > 4 && same_text(std::string_view(name).substr(name.size() - 4), ".mat")) {
    msg = "MAT files cannot be drawn yet; draw the TOB or ASCII result";
    return false;
  }
  if (is_mrd_file(path) || !is_ascii_data_file(path)) {
    read_data_file(path, data, msg);
  } else {
    read_ascii(path, data, msg);
    return msg.empty();
  }
  if (!msg.empty()) return false;
  if (!is_mrd_file(path) && find_column(data, "epsilon") >= 0) return true;
  Tsettings run_settings = settings;
  msg = process_in_memory(run_settings, data);
  return msg.empty();
}

}  // namespace

bool load_profile(const std::string& path, const Tsettings& settings, Tprofile& profile,
                  std::string& msg) {
  msg.clear();
  Topddata data;
  init_opddata(data);
  bool loaded = false;
  try {
    loaded = read_profile_dataset(path, settings, data, msg) &&
             build_profile(data, settings, profile, msg);
  } catch (const std::exception& e) {
    msg = e.what();
  }
  free_opddata(data);
  return loaded;
}
