// quenor-cli info FILE...: the columns (as the window's sensor preview lists them, with
// units), the row count and the start time of each file; names and units in UTF-8. Every file
// type the system reads or writes: MRD, TOB, ASCII, MAT and NetCDF.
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

}  // namespace

void add_info_command(CLI::App& app, int& status) {
  auto files = std::make_shared<std::vector<std::string>>();
  CLI::App* command =
      app.add_subcommand("info", "Show the columns, units, row count and start time of data files");
  command->add_option("FILE", *files, "Input files")->required();
  command->callback([files, &status] {
    status = run_per_file(*files, [](const std::string& path, std::string& msg) {
      Topddata data;
      init_opddata(data);
      if (read_any_data_file(path, data, msg)) print_info(path, data);
      free_opddata(data);
    });
  });
}
