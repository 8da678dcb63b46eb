#include "files/tob_reader.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "dataset/text_rules.h"
#include "files/date_time.h"
#include "files/input_messages.h"
#include "files/line_stream.h"

namespace {

// The table may hold at most this many cells per byte of the file (plus a fixed allowance);
// a file that would need more is refused instead of exhausting memory. Data lines hold at
// least one byte per cell, so only columns named after data rows, or a file without data
// rows (which keeps one missing row per line in every column), can come near it.
constexpr std::uint64_t cells_per_file_byte = 16;
constexpr std::uint64_t cells_allowance = 1000000;

// While the file is read the dataset's columns are stored in reverse order, so that the
// Datasets lines insert columns cheaply (insert_columns_reversed); column k of the file is
// stored at position col_count - 1 - k until read_tob turns the order round at the end.
struct Ttob_reading {
  explicit Ttob_reading(Topddata& d) : data(d) {}
  Topddata& data;
  std::uint64_t file_size = 0;
  std::uint64_t consumed = 0;  // bytes of the lines read so far (one per line break)
  bool in_header = true;
  std::uint64_t lines = 0;
  bool too_many_rows = false;
  bool refused = false;               // the table passed the limit
  std::uint64_t refused_rows = 0;     // the data rows it then had (0: none)
  std::uint64_t refused_columns = 0;  // and its columns
  std::vector<std::string> fields;    // reused for every line
  std::vector<std::size_t> positions;
  std::vector<std::string_view> names;
  // Stored units below this position are empty, so that clearing the units from a column to
  // the end costs only the columns added or given a unit since the last clearing.
  std::size_t lowest_unit = 0;
};

std::size_t stored_index(const Topddata& data, std::size_t column) {
  return data.columns.size() - 1 - column;
}

std::uint64_t cell_limit(const Ttob_reading& reading) {
  return cells_per_file_byte * reading.file_size + cells_allowance;
}

bool exceeds_limit(const Ttob_reading& reading, std::uint64_t rows, std::uint64_t columns) {
  return columns > 0 && rows > cell_limit(reading) / columns;
}

// The names of a Datasets line and their 1-based positions (after ";" and "Datasets").
void take_names(Ttob_reading& reading, std::string_view line) {
  const std::size_t count = split_comma_fields(line, reading.fields);
  const std::size_t first = count > 2 ? 2 : 0;
  reading.positions.clear();
  reading.names.clear();
  for (std::size_t i = first; i < count; ++i) {
    const std::string_view name = trim_text(reading.fields[i]);
    if (name.empty()) continue;
    reading.positions.push_back(i - first + 1);
    reading.names.push_back(name);
  }
}

// The Datasets line names columns: the field at position k goes in before column k when that
// column exists, else it is appended.
void add_named_columns(Ttob_reading& reading, std::string_view line) {
  take_names(reading, line);
  if (reading.positions.empty()) return;
  // The columns stored from old_count - 1 - last position on may be rearranged; appended
  // columns go in at the start of the storage and move the others up.
  const std::size_t old_count = reading.data.columns.size();
  const std::size_t last = reading.positions.back();
  reading.lowest_unit = std::min(reading.lowest_unit, old_count > last ? old_count - last - 1 : 0);
  reading.lowest_unit += insert_columns_reversed(reading.data, reading.positions, reading.names);
}

// Takes the text between each "[" and the following "]" as the next column's unit, as long
// as the line holds a "[" and columns are left; returns what remains of the line after the
// last "]" taken. Works with moving offsets so a long line is scanned once.
std::string_view take_units(std::string_view line, Ttob_reading& reading) {
  Topddata& data = reading.data;
  const std::size_t columns = data.units.size();
  std::size_t start = 0, j = 0;
  std::size_t open = line.find('[');
  while (open != std::string_view::npos && j < columns) {
    const std::size_t stored = stored_index(data, j);
    const std::size_t close = line.find(']', start);
    if (close == std::string_view::npos) {
      // Nothing is removed any more: every further unit (stored at 0..stored) is empty and
      // the line stays.
      for (std::size_t k = reading.lowest_unit; k <= stored; ++k) data.units[k].clear();
      reading.lowest_unit = std::max(reading.lowest_unit, stored + 1);
      break;
    }
    data.units[stored] = close > open + 1
                             ? std::string(trim_text(line.substr(open + 1, close - open - 1)))
                             : std::string();
    reading.lowest_unit = std::min(reading.lowest_unit, stored);
    ++j;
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
    const std::uint64_t rest =
        reading.file_size > reading.consumed ? reading.file_size - reading.consumed : 0;
    reserve_rows(data, static_cast<std::size_t>(rest / (line.size() + 1) + 1));
  }
  for (std::size_t k = 0; k < columns; ++k) {
    const std::size_t stored = stored_index(data, k);
    Tdatacol& col = data.columns[stored];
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
      toggle_column_kind(data, static_cast<int>(stored));
    }
    col.texts.push_back(field);
  }
  ++data.row_count;
}

// Refuses the file as soon as the table it needs passes the limit: when columns named after
// data rows take too many cells for those rows, or when a file without data rows so far would
// keep too many missing rows and its rest is too short for a data line of that width (every
// field takes at least a byte). Once refused, lines and column names are only counted.
void check_cells(Ttob_reading& reading) {
  const std::uint64_t columns = reading.data.columns.size();
  const std::uint64_t rows = static_cast<std::uint64_t>(reading.data.row_count);
  const std::uint64_t rest =
      reading.file_size > reading.consumed ? reading.file_size - reading.consumed : 0;
  reading.refused = rows > 0 ? exceeds_limit(reading, rows, columns)
                             : rest <= columns && exceeds_limit(reading, reading.lines, columns);
  reading.refused_rows = rows;
  reading.refused_columns = columns;
}

void read_line(Ttob_reading& reading, std::string_view line) {
  Topddata& data = reading.data;
  ++reading.lines;
  reading.consumed += line.size() + 1;
  if (reading.refused) {
    // The message still counts the columns the rest of the file names.
    if (line.starts_with(';') && line.find("Datasets") != std::string_view::npos) {
      take_names(reading, line);
      reading.refused_columns += reading.names.size();
    }
    return;
  }
  if (line.empty()) {
    if (reading.in_header) data.info_lines.emplace_back();
  } else if (reading.in_header && line[0] != ';') {
    data.info_lines.emplace_back(line);
  } else {
    if (line[0] == ';') {
      reading.in_header = false;
      if (line.find("Datasets") != std::string_view::npos) {
        add_named_columns(reading, line);
      }
      if (line.find('[') != std::string_view::npos) line = take_units(line, reading);
    }
    if (!line.empty() && line[0] != ';') read_data_line(reading, line);
  }
  check_cells(reading);
}

}  // namespace

void read_tob(const std::string& file_name, Topddata& data, std::string& msg) {
  msg.clear();
  // The file is read in blocks, and columns grow row by row as data lines arrive (row_count
  // follows them), so no column is ever larger than the data lines it holds.
  Ttob_reading reading(data);
  const bool read = read_lines(
      file_name, [&](std::string_view line) { read_line(reading, line); }, reading.file_size);
  reverse_columns(data);
  if (!read) {
    if (reading.lines > 0) {
      // A read failed part way: the freshly initialised dataset is emptied again.
      clear_opddata(data);
    }
    msg = input_open_message(file_name, input_not_found);
    return;
  }

  // Without a data row every line of the file stays a row of missing cells.
  const bool no_rows = data.row_count == 0;
  const std::uint64_t lines = reading.lines;
  const std::uint64_t columns = reading.refused ? reading.refused_columns : data.columns.size();
  if (reading.refused && reading.refused_rows > 0) {
    msg = input_file_message(file_name, "too large: " + std::to_string(reading.refused_rows) +
                                            " rows x " + std::to_string(reading.refused_columns) +
                                            " columns");
    return;
  }
  if (reading.refused || reading.too_many_rows ||
      (no_rows && (lines > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()) ||
                   exceeds_limit(reading, lines, columns)))) {
    msg = input_file_message(file_name, "too large: " + std::to_string(lines) + " lines x " +
                                            std::to_string(columns) + " columns");
    return;
  }
  if (no_rows) {
    append_lines(data, static_cast<int>(lines));
  } else {
    // Room reserved for rows that never came is given back when it is more than a little.
    for (Tdatacol& col : data.columns)
      if (col.values.capacity() - col.values.size() > col.values.size() / 8)
        col.values.shrink_to_fit();
  }
  if (data.info_lines.size() >= 3) {
    try {
      data.starttime = parse_tob_date_time(data.info_lines[2]);
    } catch (const Tdate_conversion_error&) {
      // Not a date: the start time stays as it was.
    }
  }
}
