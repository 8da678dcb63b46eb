// Any bytes as a TOB file: read_tob reports through msg, and the dataset it leaves is
// consistent.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "dataset/opd_data.h"
#include "files/tob_reader.h"
#include "fuzz/fuzz_input_file.h"

// Writes each input to the per-process temporary file and skips it when that fails, reads it into
// a freshly initialised dataset, and aborts unless col_count, names and units match the column
// count and every column, text or numeric, holds exactly row_count cells.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Tfuzz_input_file file(".tob");
  if (!file.write(data, size)) return 0;
  Topddata dataset;
  init_opddata(dataset);
  std::string msg;
  read_tob(file.path, dataset, msg);
  if (dataset.col_count != static_cast<int>(dataset.columns.size()) ||
      dataset.names.size() != dataset.columns.size() ||
      dataset.units.size() != dataset.columns.size())
    std::abort();
  for (const Tdatacol& column : dataset.columns) {
    const std::size_t cells =
        column.kind == column_text ? column.texts.size() : column.values.size();
    if (cells != static_cast<std::size_t>(dataset.row_count)) std::abort();
  }
  return 0;
}
