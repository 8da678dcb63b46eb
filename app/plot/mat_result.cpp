#include "app/plot/mat_result.h"

#include <matio.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <tuple>
#include <vector>

#include "files/file_io.h"

namespace {

// Owns libmatio's file handle and the variables read from it.
class Tmat_reader {
 public:
  explicit Tmat_reader(const std::string& path) : mat_(Mat_Open(path.c_str(), MAT_ACC_RDONLY)) {}
  ~Tmat_reader() {
    for (matvar_t* v : vars_) Mat_VarFree(v);
    if (mat_) Mat_Close(mat_);
  }
  Tmat_reader(const Tmat_reader&) = delete;
  Tmat_reader& operator=(const Tmat_reader&) = delete;
  bool open() const { return mat_ != nullptr; }
  // The variable of that name, read on first use; null when absent.
  matvar_t* var(const char* name) {
    matvar_t* v = Mat_VarRead(mat_, name);
    if (v) vars_.push_back(v);
    return v;
  }

 private:
  mat_t* mat_;
  std::vector<matvar_t*> vars_;
};

// A 1 x n char array as its bytes (the writer stores one Windows-1252 byte per 16-bit unit).
bool char_text(const matvar_t* v, std::string& text) {
  text.clear();
  if (!v || v->class_type != MAT_C_CHAR || v->rank != 2 || !v->data) return v && v->rank == 2;
  const std::size_t n = v->dims[0] * v->dims[1];
  for (std::size_t i = 0; i < n; ++i) {
    if (v->data_size == 2)
      text.push_back(static_cast<char>(static_cast<const std::uint16_t*>(v->data)[i]));
    else
      text.push_back(static_cast<const char*>(v->data)[i]);
  }
  return true;
}

// An n x 1 (or empty) cell array of texts.
bool cell_texts(matvar_t* v, std::vector<std::string>& texts) {
  texts.clear();
  if (!v || v->class_type != MAT_C_CELL || v->rank != 2) return false;
  const std::size_t n = v->dims[0] * v->dims[1];
  texts.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!char_text(Mat_VarGetCell(v, static_cast<int>(i)), texts[i])) return false;
  }
  return true;
}

// Where the values of the "data" struct's numeric fields lie in the file. libmatio reads the
// struct's layout, but misreads the values of a field whose element carries an array name longer
// than 4 characters, as the system's writer stores the column names; so the field elements are
// walked here: a level-5 element is a tag (type, byte count; a "small" tag packs up to 4 bytes
// into its own 8) and its bytes padded to 8.
struct Tfield_values {
  std::size_t offset = 0;  // of the first value; 0 when the field holds no double array
  std::size_t count = 0;
};

std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// Bytes a sub-element takes (small or normal), or 0 when it runs past `end`.
std::size_t sub_element_size(const std::string& bytes, std::size_t at, std::size_t end) {
  if (at + 8 > end) return 0;
  if ((u32_at(bytes, at) >> 16) != 0) return 8;
  const std::size_t size = 8 + (u32_at(bytes, at + 4) + 7) / 8 * 8;
  return at + size <= end ? size : 0;
}

constexpr std::uint32_t mi_int8 = 1;
constexpr std::uint32_t mi_double = 9;
constexpr std::uint32_t mi_matrix = 14;

// The name of the miMATRIX element at `at` (its flags, dimensions and name sub-elements), and
// where the element's content after them starts; false when the element is malformed.
bool matrix_head(const std::string& bytes, std::size_t at, std::size_t end, std::string& name,
                 std::size_t& content) {
  std::size_t p = at + 8;
  for (int sub = 0; sub < 2; ++sub) {  // array flags, dimensions
    const std::size_t size = sub_element_size(bytes, p, end);
    if (size == 0) return false;
    p += size;
  }
  const std::size_t size = sub_element_size(bytes, p, end);
  if (size == 0) return false;
  const std::uint32_t tag = u32_at(bytes, p);
  const bool small = (tag >> 16) != 0;
  if ((tag & 0xFFFF) != mi_int8) return false;
  const std::size_t length = small ? tag >> 16 : u32_at(bytes, p + 4);
  name = bytes.substr(p + (small ? 4 : 8), length);
  content = p + size;
  return true;
}

// The values of each field of the top-level struct "data" (empty on a malformed file).
std::vector<Tfield_values> data_field_values(const std::string& bytes, std::size_t fields) {
  static_assert(std::endian::native == std::endian::little, "values are read little-endian");
  if (bytes.size() < 128 || bytes.compare(126, 2, "IM") != 0) return {};
  std::size_t at = 128;
  while (at + 8 <= bytes.size()) {
    const std::size_t end = at + 8 + u32_at(bytes, at + 4);
    if (end > bytes.size()) return {};
    std::string name;
    std::size_t p = 0;
    if (u32_at(bytes, at) == mi_matrix && matrix_head(bytes, at, end, name, p) && name == "data") {
      for (int sub = 0; sub < 2; ++sub) {  // field name length, field names
        const std::size_t size = sub_element_size(bytes, p, end);
        if (size == 0) return {};
        p += size;
      }
      std::vector<Tfield_values> out(fields);
      for (std::size_t f = 0; f < fields; ++f) {
        if (p + 8 > end || u32_at(bytes, p) != mi_matrix) return {};
        const std::size_t field_end = p + 8 + u32_at(bytes, p + 4);
        std::size_t content = 0;
        if (field_end > end || !matrix_head(bytes, p, field_end, name, content)) return {};
        if (content + 8 <= field_end && u32_at(bytes, content) == mi_double &&
            content + 8 + u32_at(bytes, content + 4) <= field_end) {
          out[f] = {content + 8, u32_at(bytes, content + 4) / 8u};
        }
        p = field_end;
      }
      return out;
    }
    at = end;
  }
  return {};
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

bool is_mat_file(const std::string& path) {
  // A level-5 file opens with 116 bytes of text, 8 of subsystem offset, the version 0x0100 and
  // the endian indicator "IM" (written little-endian) or "MI".
  const std::string head = read_file_head(path, 128);
  if (head.size() != 128) return false;
  const std::string tail = head.substr(124, 4);
  return tail == std::string("\x00\x01IM", 4) || tail == std::string("\x01\x00MI", 4);
}

void read_mat_result(const std::string& path, Topddata& data, std::string& msg) {
  msg.clear();
  Tmat_reader mat(path);
  if (!mat.open()) {
    msg = "cannot be opened as a MAT-file";
    return;
  }
  std::vector<std::string> header, sensors, units;
  matvar_t* columns = mat.var("data");
  if (!cell_texts(mat.var("sensors"), sensors) || !columns || columns->class_type != MAT_C_STRUCT ||
      Mat_VarGetNumberOfFields(columns) != sensors.size()) {
    msg =
        "is not a MAT-file of this system's layout (\"sensors\" and a \"data\" struct with one "
        "field per sensor)";
    return;
  }
  cell_texts(mat.var("header"), header);
  // The start as a MATLAB day number (days from year 0), and the position; NaN when unknown.
  constexpr double matlab_day_offset = 693960.0;  // days from year 0 to 1899-12-30
  for (auto [name, value, offset] : {std::tuple{"time", &data.starttime, matlab_day_offset},
                                     std::tuple{"lat", &data.latitude, 0.0},
                                     std::tuple{"lon", &data.longitude, 0.0}}) {
    const matvar_t* v = mat.var(name);
    if (v && v->class_type == MAT_C_DOUBLE && v->data && v->dims[0] * v->dims[1] == 1) {
      const double number = *static_cast<const double*>(v->data);
      if (std::isfinite(number)) *value = number - offset;
    }
  }
  // Empty units are not written, so only a full list says which unit is whose.
  if (!cell_texts(mat.var("units"), units) || units.size() != sensors.size()) units.clear();
  data.info_lines = header;
  std::size_t rows = 0;
  for (std::size_t c = 0; c < sensors.size(); ++c) {
    const matvar_t* field = Mat_VarGetStructFieldByIndex(columns, c, 0);
    if (!field) {
      msg = "has no data for column \"" + sensors[c] + "\"";
      return;
    }
    if (c == 0) rows = field->dims[0] * field->dims[1];
    const bool text = field->class_type == MAT_C_CELL;
    insert_column(data, data.col_count, sensors[c], text ? column_text : column_numeric,
                  units.empty() ? std::string() : units[c]);
  }
  append_lines(data, static_cast<int>(rows));
  const std::string bytes = file_bytes(path);
  const std::vector<Tfield_values> values = data_field_values(bytes, sensors.size());
  for (std::size_t c = 0; c < sensors.size(); ++c) {
    Tdatacol& column = data.columns[c];
    bool ok = false;
    if (column.kind == column_text) {
      // The figures draw no texts: a text column libmatio cannot read stays missing.
      std::vector<std::string> texts;
      if (cell_texts(Mat_VarGetStructFieldByIndex(columns, c, 0), texts) && texts.size() == rows)
        column.texts = std::move(texts);
      ok = true;
    } else if (c < values.size() && values[c].count == rows) {
      ok = values[c].offset > 0 || rows == 0;
      for (std::size_t r = 0; r < rows && ok; ++r) {
        double v = 0.0;
        std::memcpy(&v, bytes.data() + values[c].offset + 8 * r, 8);
        column.values[r] = std::isfinite(v) ? v : missing_value;
      }
    }
    if (!ok) {
      msg = "column \"" + sensors[c] + "\" does not hold " + std::to_string(rows) + " numbers";
      return;
    }
  }
}
