/*
 * Builds a level-5 MAT file in one buffer sized exactly in advance. The *_bytes helpers first
 * compute every element's size, the buffer is allocated to that total, and the put_ functions then
 * fill it in the same order before save_result_file writes it out. After the 128-byte header come
 * the cell arrays header, sensors and units, the struct data with one field per column, and the
 * double scalars time, lat, lon and depth. Sizes and writers must agree byte for byte, because
 * Tmat_out keeps no end pointer.
 */
#include "files/mat_writer.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <set>
#include <string_view>
#include <unordered_map>

#include "dataset/text_rules.h"
#include "files/file_io.h"
#include "dataset/huge_pages.h"

namespace {

// Data types and array classes of the level-5 format.
constexpr std::uint32_t mi_int8 = 1;
constexpr std::uint32_t mi_uint16 = 4;
constexpr std::uint32_t mi_int32 = 5;
constexpr std::uint32_t mi_uint32 = 6;
constexpr std::uint32_t mi_double = 9;
constexpr std::uint32_t mi_matrix = 14;
constexpr std::uint32_t class_cell = 1;
constexpr std::uint32_t class_struct = 2;
constexpr std::uint32_t class_char = 4;
constexpr std::uint32_t class_double = 6;

// 116 bytes of text, 8 of subsystem offset, then a 2-byte version and a 2-byte endian indicator
// make 128.
constexpr std::size_t file_header_size = 128;
constexpr std::size_t header_text_size = 116;
constexpr std::size_t field_name_size = 32;
constexpr std::uint64_t nan_bits = 0xFFF8000000000000ULL;
constexpr double matlab_day_offset = 693960.0;  // days from year 0 to 1899-12-30

// The put_ functions copy values in native byte order, which matches the file only on a
// little-endian host.
static_assert(std::endian::native == std::endian::little,
              "the MAT layout is written little-endian");

// Byte counts N (the bytes of an element after its 8-byte tag).
std::uint64_t pad8(std::uint64_t x) { return std::max<std::uint64_t>(8, (x + 7) / 8 * 8); }
// pad8 rounds up to a multiple of 8, at least 8: pad8(5) is 8 and pad8(9) is 16. A name of up to 4
// bytes packs into one 8-byte small element; "header" (6 bytes) takes an 8-byte tag plus 8, so 16.
std::uint64_t name_bytes(std::size_t length) { return length <= 4 ? 8 : 8 + pad8(length); }
// 32 bytes cover the array-flags and dimensions elements. Up to 2 characters (4 bytes as uint16)
// fit a small 8-byte element. For "abc" named "t", the 6 data bytes become 8 + 8, so the result is
// 32 + 8 + 16 = 56.
std::uint64_t char_bytes(std::string_view name, std::size_t length) {
  return 32 + name_bytes(name.size()) + (length <= 2 ? 8 : 8 + pad8(2 * length));
}
// 32 bytes of flags and dimensions plus the 8-byte mi_double tag; for "time" with one value that
// is 40 + 8 + 8 = 56.
std::uint64_t double_bytes(std::string_view name, std::uint64_t count) {
  return 40 + name_bytes(name.size()) + 8 * count;
}
std::uint64_t element_size(std::uint64_t bytes) { return 8 + bytes; }

// Texts of a cell array of char arrays, and what a text column writes for an empty cell.
std::string_view cell_text(std::string_view text) { return text.empty() ? "NaN" : text; }

// Each cell is a whole miMATRIX char element named cell_name, with its own tag.
std::uint64_t text_cell_bytes(std::string_view name, const std::vector<std::string_view>& texts,
                              std::string_view cell_name) {
  std::uint64_t bytes = 32 + name_bytes(name.size());
  for (std::string_view text : texts) bytes += element_size(char_bytes(cell_name, text.size()));
  return bytes;
}

// The views point into texts, which must outlive the result; in write_mat the names and the
// dataset do.
std::vector<std::string_view> non_empty(const std::vector<std::string>& texts) {
  std::vector<std::string_view> kept;
  for (const std::string& text : texts)
    if (!text.empty()) kept.push_back(text);
  return kept;
}

// Rows past the stored texts give missing_text. column_bytes and write_mat both use this function,
// so the sized and the written lengths agree.
std::string_view row_text(const Tdatacol& column, std::size_t row) {
  return row < column.texts.size() ? cell_text(column.texts[row]) : missing_text;
}

// A numeric column is always sized for `rows` values, whatever values.size() is, because
// put_doubles pads the rest with NaN.
std::uint64_t column_bytes(std::string_view name, const Tdatacol& column, std::size_t rows) {
  if (column.kind != column_text) return double_bytes(name, rows);
  std::uint64_t bytes = 32 + name_bytes(name.size());
  for (std::size_t row = 0; row < rows; ++row)
    bytes += element_size(char_bytes("t", row_text(column, row).size()));
  return bytes;
}

// Appends to a buffer that was sized exactly beforehand.
struct Tmat_out {
  char* at;
};

void put_u16(Tmat_out& out, std::uint16_t v) {
  std::memcpy(out.at, &v, 2);
  out.at += 2;
}
void put_u32(Tmat_out& out, std::uint32_t v) {
  std::memcpy(out.at, &v, 4);
  out.at += 4;
}
void put_zeros(Tmat_out& out, std::size_t n) {
  std::memset(out.at, 0, n);
  out.at += n;
}
// The byte count is cut to 32 bits. write_mat refuses any variable over that limit, and the
// elements nested in a variable are smaller than it.
void put_tag(Tmat_out& out, std::uint32_t type, std::uint64_t bytes) {
  put_u32(out, type);
  put_u32(out, static_cast<std::uint32_t>(bytes));
}

// Small-element form: the 16-bit type, the 16-bit length, then up to 4 name bytes zero-padded to
// 4.
void put_name(Tmat_out& out, std::string_view name) {
  if (name.size() <= 4) {
    put_u16(out, mi_int8);
    put_u16(out, static_cast<std::uint16_t>(name.size()));
    std::memcpy(out.at, name.data(), name.size());
    out.at += name.size();
    put_zeros(out, 4 - name.size());
    return;
  }
  put_tag(out, mi_int8, name.size());
  std::memcpy(out.at, name.data(), name.size());
  out.at += name.size();
  put_zeros(out, pad8(name.size()) - name.size());
}

// Tag, array flags, dimensions and name of a miMATRIX element of `bytes` bytes.
void put_matrix_head(Tmat_out& out, std::uint64_t bytes, std::uint32_t array_class,
                     std::uint64_t rows, std::uint64_t cols, std::string_view name) {
  // The array-flags word carries the class in its low byte with no flags set; the dimensions are
  // two 32-bit values.
  put_tag(out, mi_matrix, bytes);
  put_tag(out, mi_uint32, 8);
  put_u32(out, array_class);
  put_u32(out, 0);
  put_tag(out, mi_int32, 8);
  put_u32(out, static_cast<std::uint32_t>(rows));
  put_u32(out, static_cast<std::uint32_t>(cols));
  put_name(out, name);
}

// Each byte becomes one 16-bit unit of the same value; no multibyte decoding is done.
void put_char(Tmat_out& out, std::string_view name, std::string_view text) {
  put_matrix_head(out, char_bytes(name, text.size()), class_char, 1, text.size(), name);
  const std::size_t data = 2 * text.size();
  if (text.size() <= 2) {
    put_u16(out, mi_uint16);
    put_u16(out, static_cast<std::uint16_t>(data));
  } else {
    put_tag(out, mi_uint16, data);
  }
  for (char c : text) put_u16(out, static_cast<unsigned char>(c));
  // Data pads to 4 bytes in small form, otherwise to a multiple of 8: "ab" adds no zeros, and
  // "abc" adds 2 after its 6 bytes.
  put_zeros(out, (text.size() <= 2 ? 4 : pad8(data)) - data);
}

void put_text_cells(Tmat_out& out, std::string_view name,
                    const std::vector<std::string_view>& texts, std::string_view cell_name) {
  // The texts form an n x 1 cell array.
  put_matrix_head(out, text_cell_bytes(name, texts, cell_name), class_cell, texts.size(), 1, name);
  for (std::string_view text : texts) put_char(out, cell_name, text);
}

// A double array of `count` values, of which the first `stored` are given; missing values
// and those not given become NaN.
void put_doubles(Tmat_out& out, std::string_view name, const double* values, std::size_t stored,
                 std::size_t count) {
  put_matrix_head(out, double_bytes(name, count), class_double, count, 1, name);
  put_tag(out, mi_double, 8 * count);
  for (std::size_t i = 0; i < stored; ++i) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(values[i]);
    // Values equal to missing_value, compared exactly, are written as the NaN pattern.
    const std::uint64_t written = values[i] == missing_value ? nan_bits : bits;
    std::memcpy(out.at + 8 * i, &written, 8);
  }
  for (std::size_t i = stored; i < count; ++i) std::memcpy(out.at + 8 * i, &nan_bits, 8);
  out.at += 8 * count;
}

void put_scalar(Tmat_out& out, std::string_view name, double value, bool missing) {
  // With nothing stored, put_doubles writes its only value as NaN.
  put_doubles(out, name, &value, missing ? 0 : 1, 1);
}

std::string local_date_time() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[80];
  std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", local.tm_mday, local.tm_mon + 1,
                local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

void put_file_header(Tmat_out& out, const std::string& file_name) {
  std::string text = "created with Vuvarazu package\r\ncreated on " + local_date_time() +
                     "\r\nfile=" + file_name_part(file_name);
  // A longer text, such as one with a long file name, is cut to 116 bytes.
  text.resize(header_text_size, ' ');
  text.append(8, ' ');  // no subsystem data
  std::memcpy(out.at, text.data(), text.size());
  out.at += text.size();
  // Version 0x0100 and the bytes "IM", which a reader of the same byte order sees as the indicator
  // "MI".
  put_u16(out, 0x0100);
  *out.at++ = 'I';
  *out.at++ = 'M';
}

}  // namespace

// Pass j numbers the later holders of out[j] "_1", "_2", ... in order, then out[j] itself "_0".
// Renamed entries join the position set of their new name, so a later pass can still meet them.
// For example, A, a, b, A becomes a_0, a_1, b, a_2.
std::vector<std::string> mat_field_names(const std::vector<std::string>& names) {
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const std::string& name : names) out.push_back(lower_ascii(name));
  // Positions of every current name, so each name meets its later duplicates directly.
  std::unordered_map<std::string, std::set<std::size_t>> where;
  for (std::size_t i = 0; i < out.size(); ++i) where[out[i]].insert(i);
  for (std::size_t j = 0; j + 1 < out.size(); ++j) {
    std::set<std::size_t>& same = where[out[j]];
    // The later positions are copied out because the loop erases them from `same`.
    const std::vector<std::size_t> later(same.upper_bound(j), same.end());
    if (later.empty()) continue;
    for (std::size_t m = 0; m < later.size(); ++m) {
      const std::size_t i = later[m];
      same.erase(i);
      out[i] += "_" + std::to_string(m + 1);
      where[out[i]].insert(i);
    }
    out[j] += "_0";
  }
  return out;
}

void write_mat(const std::string& file_name, const Topddata& data, std::string& msg) {
  set_point_decimal();
  const std::vector<std::string> fields = mat_field_names(data.names);
  const std::vector<std::string_view> header = non_empty(data.info_lines);
  const std::vector<std::string_view> sensors = non_empty(fields);
  const std::vector<std::string_view> units = non_empty(data.units);
  // A negative row count gives no rows.
  const std::size_t rows = static_cast<std::size_t>(std::max(data.row_count, 0));
  // Columns without a name, and names without a column, are left out.
  const std::size_t columns = std::min(data.columns.size(), fields.size());

  std::vector<std::uint64_t> field_bytes(columns);
  // These are 32 bytes of flags and dimensions, 8 for the name "data", 8 for the field-name-length
  // small element, 8 for the names tag, and 32 per field name.
  std::uint64_t struct_bytes = 32 + name_bytes(4) + 8 + 8 + field_name_size * columns;
  for (std::size_t c = 0; c < columns; ++c) {
    field_bytes[c] = column_bytes(fields[c], data.columns[c], rows);
    struct_bytes += element_size(field_bytes[c]);
  }
  // These sizes follow the order in which the variables are written below.
  const std::uint64_t variable_bytes[] = {text_cell_bytes("header", header, "h"),
                                          text_cell_bytes("sensors", sensors, "s"),
                                          text_cell_bytes("units", units, "u"),
                                          struct_bytes,
                                          double_bytes("time", 1),
                                          double_bytes("lat", 1),
                                          double_bytes("lon", 1),
                                          double_bytes("depth", 1)};
  std::uint64_t total = file_header_size;
  for (std::uint64_t bytes : variable_bytes) {
    // A byte count is 32 bits wide; a larger element cannot be written.
    if (bytes > std::numeric_limits<std::uint32_t>::max()) {
      msg = unwritten_message(file_name, EFBIG);
      return;
    }
    total += element_size(bytes);
  }

  // The buffer is left uninitialized because the writers below fill every byte, padding included.
  const auto buffer = std::make_unique_for_overwrite<char[]>(total);
  advise_huge_pages(buffer.get(), total);
  Tmat_out out{buffer.get()};
  put_file_header(out, file_name);
  put_text_cells(out, "header", header, "h");
  put_text_cells(out, "sensors", sensors, "s");
  put_text_cells(out, "units", units, "u");

  put_matrix_head(out, struct_bytes, class_struct, 1, 1, "data");
  put_u16(out, mi_int32);
  put_u16(out, 4);
  put_u32(out, field_name_size);
  put_tag(out, mi_int8, field_name_size * columns);
  for (std::size_t c = 0; c < columns; ++c) {
    // Field names are cut to 31 bytes, so each keeps a terminating zero in its 32-byte slot.
    const std::size_t length = std::min(fields[c].size(), field_name_size - 1);
    std::memcpy(out.at, fields[c].data(), length);
    out.at += length;
    put_zeros(out, field_name_size - length);
  }
  for (std::size_t c = 0; c < columns; ++c) {
    const Tdatacol& column = data.columns[c];
    if (column.kind == column_text) {
      // A text column is a rows x 1 cell array of char arrays, each named "t", matching
      // column_bytes.
      put_matrix_head(out, field_bytes[c], class_cell, rows, 1, fields[c]);
      for (std::size_t row = 0; row < rows; ++row) put_char(out, "t", row_text(column, row));
    } else {
      put_doubles(out, fields[c], column.values.data(), std::min(rows, column.values.size()), rows);
    }
  }

  // The start time is shifted into the file's day count by the offset; a missing start time is
  // written as NaN.
  put_scalar(out, "time", data.starttime + matlab_day_offset, data.starttime == missing_value);
  put_scalar(out, "lat", data.latitude, data.latitude == missing_value);
  put_scalar(out, "lon", data.longitude, data.longitude == missing_value);
  put_scalar(out, "depth", data.depth, data.depth == missing_value);
  save_result_file(file_name, std::string_view(buffer.get(), total), msg);
}
