#include "files/ascii_writer.h"

#include "files/file_io.h"
#include "files/tob_writer.h"

void write_ascii(const std::string& file_name, const Topddata& data, std::string& msg,
                 int header_lines) {
  set_point_decimal();
  std::string out;
  if (header_lines >= 1) {
    out += "nrow            ";
    append_name_cells(out, data);
    out += "\r\n";
  }
  if (header_lines >= 2) {
    out += "[-]             ";
    append_unit_cells(out, data);
    out += "\r\n";
  }
  append_data_lines(out, data);
  save_result_file(file_name, out, msg);
}
