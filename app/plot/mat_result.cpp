#include "app/plot/mat_result.h"

#include <matio.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <vector>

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

bool numeric_field(const matvar_t* v, std::size_t rows, Tdatacol& column) {
  if (v->class_type != MAT_C_DOUBLE || v->data_type != MAT_T_DOUBLE || v->isComplex ||
      v->dims[0] * v->dims[1] != rows || (rows > 0 && !v->data))
    return false;
  const double* d = static_cast<const double*>(v->data);
  for (std::size_t r = 0; r < rows; ++r)
    column.values[r] = std::isfinite(d[r]) ? d[r] : missing_value;
  return true;
}

}  // namespace

bool is_mat_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  char head[19] = {};
  in.read(head, sizeof head);
  return in.gcount() == sizeof head && std::string(head, sizeof head) == "MATLAB 5.0 MAT-file";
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
  if (!cell_texts(mat.var("sensors"), sensors) || !columns ||
      columns->class_type != MAT_C_STRUCT ||
      Mat_VarGetNumberOfFields(columns) != sensors.size()) {
    msg = "is not a MAT-file of this system's layout (\"sensors\" and a \"data\" struct with one "
          "field per sensor)";
    return;
  }
  cell_texts(mat.var("header"), header);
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
  for (std::size_t c = 0; c < sensors.size(); ++c) {
    matvar_t* field = Mat_VarGetStructFieldByIndex(columns, c, 0);
    Tdatacol& column = data.columns[c];
    bool ok = false;
    if (column.kind == column_text) {
      std::vector<std::string> texts;
      ok = cell_texts(field, texts) && texts.size() == rows;
      if (ok) column.texts = std::move(texts);
    } else {
      ok = numeric_field(field, rows, column);
    }
    if (!ok) {
      msg = "column \"" + sensors[c] + "\" is neither " + std::to_string(rows) +
            " numbers nor texts";
      return;
    }
  }
}
