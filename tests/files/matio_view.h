// libmatio's view of a MAT-file, for checking the writer's output with an independent reader.
#pragma once

#include <gtest/gtest.h>
#include <matio.h>

#include <cstdint>
#include <string>
#include <vector>

// libmatio's view of the file.
struct Tmat_file {
  mat_t* mat = nullptr;
  std::vector<matvar_t*> vars;
  explicit Tmat_file(const std::string& path) {
    // Opens the file read-only; on failure mat stays null and vars stays empty, which the tests
    // check before use.
    mat = Mat_Open(path.c_str(), MAT_ACC_RDONLY);
    if (!mat) return;
    while (matvar_t* v = Mat_VarReadNext(mat)) vars.push_back(v);
  }
  // Frees each variable that was read, then closes the file if it opened.
  ~Tmat_file() {
    for (matvar_t* v : vars) Mat_VarFree(v);
    if (mat) Mat_Close(mat);
  }
  // Returns the first variable with that name, or nullptr; variables without a name are skipped.
  matvar_t* var(const char* name) const {
    for (matvar_t* v : vars)
      if (v->name && std::string(v->name) == name) return v;
    return nullptr;
  }
};

// Expects a 1 × n char array. With 2-byte storage each character is narrowed to its low byte;
// otherwise the bytes are taken as they are.
inline std::string char_text(const matvar_t* v) {
  EXPECT_EQ(v->class_type, MAT_C_CHAR);
  EXPECT_EQ(v->rank, 2);
  EXPECT_EQ(v->dims[0], 1u);
  const std::size_t n = v->dims[1];
  std::string text;
  for (std::size_t i = 0; i < n; ++i) {
    if (v->data_size == 2)
      text.push_back(static_cast<char>(static_cast<const std::uint16_t*>(v->data)[i]));
    else
      text.push_back(static_cast<const char*>(v->data)[i]);
  }
  return text;
}

// Expects an n × 1 cell of char arrays and reads the cells by linear index.
inline std::vector<std::string> cell_texts(matvar_t* v) {
  EXPECT_EQ(v->class_type, MAT_C_CELL);
  EXPECT_EQ(v->dims[1], 1u);
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < v->dims[0]; ++i)
    texts.push_back(char_text(Mat_VarGetCell(v, static_cast<int>(i))));
  return texts;
}

// Copies the dims[0] values of an n × 1 double column.
inline std::vector<double> doubles(const matvar_t* v) {
  EXPECT_EQ(v->class_type, MAT_C_DOUBLE);
  EXPECT_EQ(v->dims[1], 1u);
  const double* d = static_cast<const double*>(v->data);
  return std::vector<double>(d, d + v->dims[0]);
}
