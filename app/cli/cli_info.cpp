// quenor-cli info FILE...: the columns (as the window's sensor preview lists them, with
// units), the row count and the start time of each file; names and units in UTF-8. Every file
// type the system reads or writes: MRD, TOB, ASCII, MAT and NetCDF. A cruise file is listed as
// what it holds: its grid, its columns and its profiles.
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/cli/cli_files.h"
#include "app/cli/commands.h"
#include "app/plot/profile_source.h"
#include "app/terminal_text.h"
#include "dataset/text_rules.h"
#include "files/data_file.h"
#include "files/cruise_file.h"
#include "files/date_time.h"

namespace {

void print_info(const std::string& path, const Topddata& data) {
  std::cout << path << '\n';
  for (int k = 0; k < data.col_count; ++k)
    std::cout << utf8_from_cp1252(preview_line(k + 1, data.names[k])) << "  ["
              << utf8_from_cp1252(data.units[k]) << "]\n";
  std::cout << "rows: " << data.row_count << '\n'
            << "start: "
            << (is_valid(data.starttime) ? format_iso_date_time(data.starttime) : "none") << '\n';
}

std::string unix_time_text(double seconds) {
  return seconds == missing_value ? "none"
                                  : format_iso_date_time(seconds / 86400.0 + unix_epoch_day);
}

void print_cruise_info(const std::string& path, const Tcruise& cruise) {
  std::cout << path << '\n'
            << "cruise file: " << cruise.profiles.size() << " profiles on " << cruise.bins.size()
            << " bins of " << cruise.bin_step << ' ' << cruise.coordinate_unit << " ("
            << cruise.coordinate_name;
  if (!cruise.bins.empty())
    std::cout << ' ' << cruise.bins.front() << " to " << cruise.bins.back();
  std::cout << ' ' << cruise.coordinate_unit << ")\n";
  for (std::size_t k = 0; k < cruise.columns.size(); ++k)
    std::cout << utf8_from_cp1252(preview_line(static_cast<int>(k) + 1, cruise.columns[k].name))
              << "  [" << utf8_from_cp1252(cruise.columns[k].unit) << "]\n";
  std::cout << "profiles:\n";
  for (std::size_t p = 0; p < cruise.profiles.size(); ++p) {
    const Tcruise_profile& profile = cruise.profiles[p];
    // Ids and file names are the file system's bytes (as the paths printed), not the system's
    // Windows-1252 texts: printed as they are, never converted a second time.
    std::cout << preview_line(static_cast<int>(p) + 1, profile.id) << "  "
              << unix_time_text(profile.time) << "  " << profile.file_name << '\n';
  }
}

}  // namespace

void add_info_command(CLI::App& app, int& status) {
  auto files = std::make_shared<std::vector<std::string>>();
  CLI::App* command =
      app.add_subcommand("info", "Show the columns, units, row count and start time of data files");
  command->add_option("FILE", *files, "Input files")->required();
  command->callback([files, &status] {
    status = run_per_file(*files, [](const std::string& path, std::string& msg) {
      if (is_cruise_file(path)) {
        Tcruise cruise;
        if (read_cruise_file(path, cruise, msg)) print_cruise_info(path, cruise);
        return;
      }
      Topddata data;
      init_opddata(data);
      if (read_any_data_file(path, data, msg)) print_info(path, data);
      free_opddata(data);
    });
  });
}
