#include "files/data_file.h"

#include <cstdio>

#include "dataset/text_rules.h"
#include "files/ascii_writer.h"
#include "files/file_io.h"
#include "files/mat_writer.h"
#include "files/mrd_reader.h"
#include "files/tob_reader.h"
#include "files/tob_writer.h"

bool is_mrd_file(const std::string& path) {
  const std::string name = file_name_part(path);
  const std::size_t dot = name.rfind('.');
  return dot != std::string::npos && same_text(std::string_view(name).substr(dot), ".mrd");
}

void read_data_file(const std::string& path, Topddata& data, std::string& msg) {
  msg.clear();
  if (is_mrd_file(path)) {
    read_mrd(path, data, msg);
    return;
  }
  read_tob(path, data, msg);
}

const char* output_extension(int out_type) {
  switch (out_type) {
    case out_type_tob: return ".tob";
    case out_type_ascii: return ".dat";
    case out_type_mat: return ".mat";
    case out_type_netcdf: return ".nc";
    default: return "";
  }
}

void write_data_file(int out_type, const std::string& path, const Topddata& data, std::string& msg,
                     const Tnetcdf_globals& globals) {
  switch (out_type) {
    case out_type_tob:
      write_tob(path, data, msg);
      return;
    case out_type_ascii:
      write_ascii(path, data, msg, 2);
      return;
    case out_type_mat:
      write_mat(path, data, msg);
      return;
    case out_type_netcdf:
      write_netcdf(path, data, globals, msg);
      return;
    default:
      msg = "unknown output type " + std::to_string(out_type) + "\r\noutput file \"" + path +
            "\" was not written!";
  }
}

std::string preview_line(int column_number, const std::string& name) {
  char number[16];
  std::snprintf(number, sizeof number, "%3d", column_number);
  return std::string(number) + ":  " + name;
}
