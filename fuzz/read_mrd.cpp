// Any bytes as an MRD file: read_mrd reports through msg or raises the undeclared-probe
// error, and the dataset it leaves is consistent.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dataset/opd_data.h"
#include "files/mrd_reader.h"
#include "fuzz/fuzz_input_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Tfuzz_input_file file(".mrd");
  if (!file.write(data, size)) return 0;
  Topddata dataset;
  init_opddata(dataset);
  std::string msg;
  try {
    read_mrd(file.path, dataset, msg);
  } catch (const Tmrd_probe_error&) {
    if (dataset.col_count != 0 || dataset.row_count != 0) std::abort();
    return 0;
  }
  if (dataset.col_count != static_cast<int>(dataset.columns.size()) ||
      dataset.names.size() != dataset.columns.size() ||
      dataset.units.size() != dataset.columns.size())
    std::abort();
  for (const Tdatacol& column : dataset.columns)
    if (column.values.size() != static_cast<std::size_t>(dataset.row_count)) std::abort();
  return 0;
}
