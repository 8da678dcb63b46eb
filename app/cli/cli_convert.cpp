// quenor-cli convert [--to tob|dat|mat|nc] [-o DIR] FILE...: reads each file and writes it
// unprocessed as <name>.<ext> in DIR.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/batch_run.h"
#include "app/result_provenance.h"
#include "app/cli/cli_files.h"
#include "app/cli/commands.h"
#include "files/data_file.h"

namespace {

struct Tconvert_options {
  std::string to = "tob";
  std::string output_dir = ".";
  std::vector<std::string> files;
};

const std::map<std::string, int> output_types = {
    {"tob", out_type_tob}, {"dat", out_type_ascii}, {"mat", out_type_mat}, {"nc", out_type_netcdf}};

int run_convert(const Tconvert_options& options) {
  const int out_type = output_types.at(options.to);
  std::string save_path = options.output_dir.empty() ? "." : options.output_dir;
  if (save_path.back() != '/') save_path += '/';
  return run_per_file(options.files, [&](const std::string& path, std::string& msg) {
    Topddata data;
    init_opddata(data);
    read_data_file(path, data, msg);
    Tnetcdf_globals globals;
    if (msg.empty() && out_type == out_type_netcdf) {
      globals = result_globals(input_provenance(nullptr, path, "quenor-cli convert --to nc " + path),
                               Tresult_kind::converted, {});
    }
    if (msg.empty()) write_data_file(out_type, output_file_path(save_path, path, output_extension(out_type)), data, msg, globals);
    free_opddata(data);
  });
}

}  // namespace

void add_convert_command(CLI::App& app, int& status) {
  auto options = std::make_shared<Tconvert_options>();
  CLI::App* command = app.add_subcommand(
      "convert", "Read data files (MRD or TOB) and write them unprocessed as TOB, ASCII (.dat), MAT or NetCDF (.nc) files");
  command->add_option("--to", options->to, "Output format: tob, dat (ASCII with names and units), mat or nc (NetCDF-4)")
      ->check(CLI::IsMember({"tob", "dat", "mat", "nc"}))
      ->capture_default_str();
  command->add_option("-o,--output-dir", options->output_dir, "Directory for the output files")
      ->capture_default_str();
  command->add_option("FILE", options->files, "Input files")->required();
  command->callback([options, &status] { status = run_convert(*options); });
}
