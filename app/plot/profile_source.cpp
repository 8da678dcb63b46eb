#include "app/plot/profile_source.h"

#include <exception>

#include "app/batch_run.h"
#include "app/plot/mat_result.h"
#include "app/plot/netcdf_result.h"
#include "dataset/text_rules.h"
#include "files/ascii_reader.h"
#include "files/data_file.h"
#include "files/file_io.h"
#include "files/input_messages.h"
#include "files/netcdf_reading.h"

namespace {

enum class Tfile_kind { result, input };

// True when the file name's extension is `extension` (".nc") in any letter case.
bool has_extension(const std::string& path, std::string_view extension) {
  const std::string name = file_name_part(path);
  const std::size_t dot = name.rfind('.');
  return dot != std::string::npos && same_text(std::string_view(name).substr(dot), extension);
}

// Why a file named as a NetCDF or MAT result is none (its name promises a format its first
// bytes do not show); empty otherwise. A file that cannot be read is left to the readers.
std::string false_result_reason(const std::string& path) {
  if (!unreadable_reason(path).empty()) return {};
  if (has_extension(path, ".nc") && !is_netcdf_file(path))
    return input_file_message(path, "is not a NetCDF file (no NetCDF or HDF5 signature)");
  if (has_extension(path, ".mat") && !is_mat_file(path))
    return input_file_message(path, "is not a MAT-file (no level-5 MAT-file header)");
  return {};
}

// Reads the file as it is: a MAT, NetCDF or ASCII result, or what the data file reader makes of
// an MRD or TOB file. A TOB file holding "epsilon" (a profile or section file) or "pshear" (a
// shear file) is a result, anything else the reader reads is input to the stages.
bool read_dataset(const std::string& path, Topddata& data, Tfile_kind& kind, std::string& msg) {
  kind = Tfile_kind::result;
  const bool mrd = is_mrd_file(path);
  msg = false_result_reason(path);
  if (!msg.empty()) return false;
  if (!mrd && is_mat_file(path)) {
    read_mat_result(path, data, msg);
  } else if (!mrd && is_netcdf_file(path)) {
    read_netcdf_result(path, data, msg);
  } else if (!mrd && is_ascii_data_file(path)) {
    read_ascii(path, data, msg);
    // An ASCII result has a row per bin; a first line alone is no result.
    if (msg.empty() && data.row_count == 0)
      msg = input_file_message(path, std::string(input_no_data) + " (no data rows)");
  } else {
    read_data_file(path, data, msg);
    if (mrd || (find_column(data, "epsilon") < 0 && find_column(data, "pshear") < 0))
      kind = Tfile_kind::input;
  }
  // The table readers take any text; one that names no column is no table.
  if (msg.empty() && !mrd && data.col_count == 0)
    msg = input_file_message(path,
                             std::string(input_no_data) + " (no column names: no table)");
  return msg.empty();
}

constexpr const char* result_has_no_spectra =
    "a result holds no spectra; draw them from the input file it was processed from (MRD, or "
    "TOB without an \"epsilon\" or \"pshear\" column)";

// The file's profile dataset (with_profile) and the spectra asked for; false with msg set when
// the file gives no profile (or, without a profile asked for, no spectra).
bool read_figures(const std::string& path, const Tsettings& settings, bool with_profile,
                  Tspectra_request* request, Tprofile_choice* choice, Topddata& data,
                  std::string& msg) {
  Tfile_kind kind;
  if (!read_dataset(path, data, kind, msg)) return false;
  const bool spectra = request && !request->at.empty();
  if (kind == Tfile_kind::result) {
    if (choice && choice->index > 0) {
      msg = "profile " + std::to_string(choice->index + 1) +
            " was asked for; a result file holds one profile";
      return false;
    }
    if (choice) choice->found = 1;
    if (spectra) request->error = result_has_no_spectra;
    return true;
  }
  Tsettings run_settings = settings;
  std::vector<Tsection_spectra> drawn;
  std::string spectra_msg;
  msg = spectra_in_memory(run_settings, data, spectra ? request->at : std::vector<double>{}, drawn,
                          spectra_msg, with_profile, choice);
  if (spectra) {
    request->spectra = std::move(drawn);
    request->error = !msg.empty() ? msg : spectra_msg;
  }
  return msg.empty();
}

// Runs `load` on a fresh dataset, turning an exception into the message.
template <class Load>
bool with_dataset(std::string& msg, Load&& load) {
  msg.clear();
  Topddata data;
  init_opddata(data);
  bool loaded = false;
  try {
    loaded = load(data);
  } catch (const std::exception& e) {
    msg = e.what();
    loaded = false;
  }
  free_opddata(data);
  return loaded;
}

}  // namespace

bool load_profile(const std::string& path, const Tsettings& settings, Tprofile& profile,
                  std::string& msg, Tspectra_request* spectra, Tprofile_choice* choice) {
  return with_dataset(msg, [&](Topddata& data) {
    return read_figures(path, settings, true, spectra, choice, data, msg) &&
           build_profile(data, settings, profile, msg);
  });
}

bool read_any_data_file(const std::string& path, Topddata& data, std::string& msg) {
  msg.clear();
  Tfile_kind kind;
  try {
    return read_dataset(path, data, kind, msg);
  } catch (const std::exception& e) {
    msg = e.what();
    return false;
  }
}

bool load_section_spectra(const std::string& path, const Tsettings& settings,
                          Tspectra_request& spectra, std::string& msg,
                          Tprofile_choice* choice) {
  spectra.error.clear();
  const bool read = with_dataset(msg, [&](Topddata& data) {
    return read_figures(path, settings, false, &spectra, choice, data, msg);
  });
  if (read && !spectra.error.empty()) msg = spectra.error;
  return read && spectra.error.empty();
}
