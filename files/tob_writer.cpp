/*
 * Lays out a whole TOB file in one string and saves it in one call. write_tob copies the info
 * lines, adds the count line and the two commented header lines of name and unit cells, then
 * appends the numbered data lines. set_point_decimal runs before any number is formatted.
 */
#include "files/tob_writer.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "dataset/text_rules.h"
#include "files/file_io.h"

namespace {

// Cells are padded to at least this width; a longer name, unit or text keeps its full length and
// pushes the cells after it to the right.
constexpr std::size_t cell_width = 21;
constexpr std::size_t row_number_width = 11;
constexpr std::size_t count_width = 10;

// Appends the integer padded with blanks on the left to at least `width` characters.
void append_integer_right_aligned(std::string& out, long long value, std::size_t width) {
  // Twenty-four bytes hold any long long with its sign, so to_chars always succeeds here.
  char buf[24];
  const std::size_t n =
      static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, value).ptr - buf);
  if (n < width) out.append(width - n, ' ');
  out.append(buf, n);
}

}  // namespace

void append_name_cells(std::string& out, const Topddata& data) {
  for (const std::string& name : data.names) {
    out.append(name);
    if (name.size() < cell_width) out.append(cell_width - name.size(), ' ');
  }
}

void append_unit_cells(std::string& out, const Topddata& data) {
  for (const std::string& unit : data.units) {
    out.push_back('[');
    out.append(unit);
    out.push_back(']');
    if (unit.size() + 2 < cell_width) out.append(cell_width - unit.size() - 2, ' ');
  }
}

void append_data_lines(std::string& out, const Topddata& data) {
  const std::size_t rows = data.row_count > 0 ? static_cast<std::size_t>(data.row_count) : 0;
  // Eleven for the row number, one cell width per column and two for CR LF: three columns give 11
  // + 63 + 2 = 76 bytes.
  const std::size_t plain_length = row_number_width + cell_width * data.columns.size() + 2;
  out.reserve(out.size() + rows * plain_length);
  // Each line is laid out in one reused buffer (blanks first, then every cell copied to its
  // right edge) and appended whole: no allocation and two copies per cell.
  std::string line;
  char number[exponent_chars_max];
  for (std::size_t i = 0; i < rows; ++i) {
    std::size_t length = plain_length;
    for (const Tdatacol& col : data.columns)
      if (col.kind == column_text && i < col.texts.size() && col.texts[i].size() > cell_width)
        length += col.texts[i].size() - cell_width;
    // The buffer only grows, so bytes left from a longer earlier row lie past length and are never
    // appended.
    if (line.size() < length) line.resize(length);
    char* p = line.data();
    // Blanks everywhere but the last two bytes, where CR LF goes once every cell is in place.
    std::memset(p, ' ', length - 2);
    const auto row_number =
        std::to_chars(number, number + sizeof number, static_cast<long long>(i) + 1).ptr;
    std::memcpy(p + row_number_width - (row_number - number), number,
                static_cast<std::size_t>(row_number - number));
    p += row_number_width;
    for (const Tdatacol& col : data.columns) {
      std::string_view cell;
      if (col.kind == column_text) {
        cell = i < col.texts.size() ? std::string_view(col.texts[i]) : missing_text;
      } else {
        cell = std::string_view(
            number, exponent_chars(i < col.values.size() ? col.values[i] : missing_value, number));
      }
      // A cell wider than 21 takes its own width, as the length summed above allowed for.
      const std::size_t width = std::max(cell.size(), cell_width);
      std::memcpy(p + width - cell.size(), cell.data(), cell.size());
      p += width;
    }
    p[0] = '\r';
    p[1] = '\n';
    out.append(line.data(), length);
  }
}

void write_tob(const std::string& file_name, const Topddata& data, std::string& msg) {
  set_point_decimal();
  std::string out;
  for (const std::string& line : data.info_lines) {
    if (line.find("Lines") != std::string::npos) continue;
    out += line;
    out += "\r\n";
  }
  out += "Lines : ";
  append_integer_right_aligned(out, data.row_count, count_width);
  out += "\r\n;\r\n; Datasets          ";
  append_name_cells(out, data);
  out += "\r\n;                   ";
  append_unit_cells(out, data);
  out += "\r\n;\r\n";
  append_data_lines(out, data);
  save_result_file(file_name, out, msg);
}
