#include "files/ascii_reader.h"

#include <cstdint>

#include "dataset/text_rules.h"
#include "files/input_messages.h"
#include "files/line_stream.h"

namespace {

constexpr std::string_view names_cell = "nrow";

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Calls visit(cell) for each blank-separated cell of the line.
template <class Visit>
void for_each_cell(std::string_view line, Visit&& visit) {
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    if (i > start) visit(line.substr(start, i - start));
  }
}

// The units line: the text of each "[...]" cell after the leading "[-]".
std::vector<std::string> bracketed_units(std::string_view line) {
  std::vector<std::string> units;
  std::size_t open = line.find('[');
  while (open != std::string_view::npos) {
    const std::size_t close = line.find(']', open + 1);
    if (close == std::string_view::npos) break;
    units.emplace_back(line.substr(open + 1, close - open - 1));
    open = line.find('[', close + 1);
  }
  if (!units.empty()) units.erase(units.begin());
  return units;
}

}  // namespace

// Only the first bytes are read: the kind of a file is asked for before it is read in full.
bool is_ascii_data_file(const std::string& file_name) {
  return read_file_head(file_name, names_cell.size()) == names_cell;
}

void read_ascii(const std::string& file_name, Topddata& data, std::string& msg) {
  msg.clear();
  long long line_number = 0;
  std::uint64_t size = 0;
  const bool read = read_lines(
      file_name,
      [&](std::string_view line) {
        ++line_number;
        if (!msg.empty()) return;
        if (line_number == 1) {
          bool row_cell = true;
          for_each_cell(line, [&](std::string_view cell) {
            if (!row_cell) insert_column(data, data.col_count, cell, column_numeric, "");
            row_cell = false;
          });
          return;
        }
        if (line_number == 2 && !line.empty() && line.front() == '[') {
          const std::vector<std::string> units = bracketed_units(line);
          for (std::size_t c = 0; c < units.size() && c < data.units.size(); ++c)
            data.units[c] = units[c];
          return;
        }
        if (line.find_first_not_of(" \t") == std::string_view::npos) return;
        append_lines(data, 1);
        const std::size_t row = static_cast<std::size_t>(data.row_count) - 1;
        int c = -1;
        for_each_cell(line, [&](std::string_view cell) {
          if (c >= 0 && c < data.col_count) {
            double value = missing_value;
            if (parse_number(cell, value))
              data.columns[static_cast<std::size_t>(c)].values[row] = value;
          }
          ++c;
        });
        if (c != data.col_count) {
          msg = "input file: " + file_name + " line " + std::to_string(line_number) + " has " +
                std::to_string(c) + " cells for " + std::to_string(data.col_count) + " columns";
        }
      },
      size);
  if (!read) msg = input_open_message(file_name, input_not_found);
}
