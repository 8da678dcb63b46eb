#include "files/tob_reader.h"

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "dataset/text_rules.h"
#include "files/date_time.h"
#include "files/input_messages.h"
#include "files/line_stream.h"

namespace {

// A file without data rows keeps one missing row per line in every column. That table may
// hold at most this many cells per byte of the file (plus a fixed allowance); beyond it the
// file is refused instead of exhausting memory.
constexpr std::uint64_t cells_per_file_byte = 16;
constexpr std::uint64_t cells_allowance = 1000000;

struct Ttob_reading {
  Topddata& data;
  std::uint64_t file_size = 0;
  std::uint64_t consumed = 0;  // bytes of the lines read so far (one per line break)
  bool in_header = true;
  std::uint64_t lines = 0;
  bool too_many_rows = false;
  std::vector<std::string> fields;  // reused for every line
};

// The Datasets line names columns: the field at 1-based position k (after ";" and "Datasets")
// goes in before column k when that column exists, else it is appended. Positions increase,
// so every inserted column ends up at its position; the new order is built in one pass.
void add_named_columns(Topddata& data, const std::vector<std::string>& fields, std::size_t count) {
  const std::size_t first = count > 2 ? 2 : 0;
  const std::size_t old_count = data.columns.size();
  std::vector<std::size_t> positions;
  for (std::size_t i = first; i < count; ++i) {
    const std::string_view name = trim_text(fields[i]);
    if (name.empty()) continue;
    positions.push_back(i - first + 1);
    insert_column(data, data.col_count, name, column_numeric, "");
  }
  std::vector<std::size_t> order;  // order[i] = index before the reordering of final column i
  std::size_t next_old = 0, j = 0;
  for (; j < positions.size() && positions[j] < old_count + j; ++j) {
    while (order.size() < positions[j]) order.push_back(next_old++);
    order.push_back(old_count + j);
  }
  if (j == 0) return;  // every name was appended
  while (next_old < old_count) order.push_back(next_old++);
  for (; j < positions.size(); ++j) order.push_back(old_count + j);
  std::vector<Tdatacol> columns;
  std::vector<std::string> names, units;
  columns.reserve(order.size());
  names.reserve(order.size());
  units.reserve(order.size());
  for (std::size_t from : order) {
    columns.push_back(std::move(data.columns[from]));
    names.push_back(std::move(data.names[from]));
    units.push_back(std::move(data.units[from]));
  }
  data.columns = std::move(columns);
  data.names = std::move(names);
  data.units = std::move(units);
}

// Takes the text between each "[" and the following "]" as the next column's unit, as long
// as the line holds a "[" and columns are left; returns what remains of the line after the
// last "]" taken. Works with moving offsets so a long line is scanned once.
std::string_view take_units(std::string_view line, Topddata& data) {
  const std::size_t columns = data.units.size();
  std::size_t start = 0, j = 0;
  std::size_t open = line.find('[');
  while (open != std::string_view::npos && j < columns) {
    const std::size_t close = line.find(']', start);
    if (close == std::string_view::npos) {
      // Nothing is removed any more: every further unit is empty and the line stays.
      for (; j < columns; ++j) data.units[j].clear();
      break;
    }
    data.units[j++] = close > open + 1 ? std::string(trim_text(line.substr(open + 1, close - open - 1))) : std::string();
    start = close + 1;
    if (open < start) open = line.find('[', start);
  }
  return line.substr(start);
}

void reserve_rows(Topddata& data, std::size_t rows) {
  for (Tdatacol& col : data.columns)
    if (col.kind == column_numeric) col.values.reserve(rows);
}

void read_data_line(Ttob_reading& reading, std::string_view line) {
  Topddata& data = reading.data;
  const std::size_t count = split_comma_fields(line, reading.fields);
  const std::size_t columns = data.columns.size();
  if (count != columns + 1) return;
  if (data.row_count == std::numeric_limits<std::int32_t>::max()) {
    reading.too_many_rows = true;
    return;
  }
  const bool first_row = data.row_count == 0;
  if (first_row) {
    // Later rows are likely about as long as this one; room for them saves regrowing.
    const std::uint64_t rest = reading.file_size > reading.consumed ? reading.file_size - reading.consumed : 0;
    reserve_rows(data, static_cast<std::size_t>(rest / (line.size() + 1) + 1));
  }
  for (std::size_t k = 0; k < columns; ++k) {
    Tdatacol& col = data.columns[k];
    const std::string& field = reading.fields[k + 1];
    if (col.kind == column_numeric) {
      double v;
      if (parse_number(field, v)) {
        col.values.push_back(v);
        continue;
      }
      if (!first_row) {
        col.values.push_back(missing_value);
        continue;
      }
      // A column whose first value is not a number is a text column.
      toggle_column_kind(data, static_cast<int>(k));
    }
    col.texts.push_back(field);
  }
  ++data.row_count;
}

void read_line(Ttob_reading& reading, std::string_view line) {
  Topddata& data = reading.data;
  ++reading.lines;
  reading.consumed += line.size() + 1;
  if (line.empty()) {
    if (reading.in_header) data.info_lines.emplace_back();
    return;
  }
  if (reading.in_header && line[0] != ';') {
    data.info_lines.emplace_back(line);
    return;
  }
  if (line[0] == ';') {
    reading.in_header = false;
    if (line.find("Datasets") != std::string_view::npos) {
      const std::size_t count = split_comma_fields(line, reading.fields);
      add_named_columns(data, reading.fields, count);
    }
    if (line.find('[') != std::string_view::npos) line = take_units(line, data);
    if (line.empty() || line[0] == ';') return;
  }
  read_data_line(reading, line);
}

}  // namespace

void read_tob(const std::string& file_name, Topddata& data, std::string& msg) {
  msg.clear();
  // The file is read in blocks, and columns grow row by row as data lines arrive (row_count
  // follows them), so no column is ever larger than the data lines it holds.
  Ttob_reading reading{data, 0, 0, true, 0, false, {}};
  if (!read_lines(file_name, [&](std::string_view line) { read_line(reading, line); }, reading.file_size)) {
    if (reading.lines > 0) {
      // A read failed part way: the freshly initialised dataset is emptied again.
      clear_opddata(data);
    }
    msg = input_file_message(file_name, input_not_found);
    return;
  }

  // Without a data row every line of the file stays a row of missing cells.
  const bool no_rows = data.row_count == 0;
  const std::uint64_t lines = reading.lines;
  const std::uint64_t columns = data.columns.size();
  const std::uint64_t bound = cells_per_file_byte * reading.file_size + cells_allowance;
  if (reading.too_many_rows ||
      (no_rows && (lines > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) ||
                   (columns > 0 && lines > bound / columns)))) {
    msg = input_file_message(file_name, "too large: " + std::to_string(lines) + " lines x " +
                                            std::to_string(columns) + " columns");
    return;
  }
  if (no_rows) {
    append_lines(data, static_cast<int>(lines));
  } else {
    // Room reserved for rows that never came is given back when it is more than a little.
    for (Tdatacol& col : data.columns)
      if (col.values.capacity() - col.values.size() > col.values.size() / 8) col.values.shrink_to_fit();
  }
  if (data.info_lines.size() >= 3) {
    try {
      data.starttime = parse_tob_date_time(data.info_lines[2]);
    } catch (const Tdate_conversion_error&) {
      // Not a date: the start time stays as it was.
    }
  }
}
