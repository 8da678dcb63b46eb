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

const char* output_extension(Toutput_type type) {
  switch (type) {
    case Toutput_type::tob: return ".tob";
    case Toutput_type::ascii: return ".dat";
    case Toutput_type::mat: return ".mat";
    case Toutput_type::netcdf: return ".nc";
    default: return "";
  }
}

void write_data_file(Toutput_type type, const std::string& path, const Topddata& data,
                     std::string& msg, const Tnetcdf_globals& globals) {
  switch (type) {
    case Toutput_type::tob:
      write_tob(path, data, msg);
      return;
    case Toutput_type::ascii:
      write_ascii(path, data, msg, 2);
      return;
    case Toutput_type::mat:
      write_mat(path, data, msg);
      return;
    case Toutput_type::netcdf:
      write_netcdf(path, data, globals, msg);
      return;
    default:
      msg = "unknown output type " + std::to_string(static_cast<int>(type)) +
            "\r\noutput file \"" + path + "\" was not written!";
  }
}

std::string preview_line(int column_number, const std::string& name) {
  char number[16];
  std::snprintf(number, sizeof number, "%3d", column_number);
  return std::string(number) + ":  " + name;
}
