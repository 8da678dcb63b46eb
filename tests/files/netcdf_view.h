// Reading NetCDF results back through the netCDF C library, for the tests.
#pragma once

#include <gtest/gtest.h>
#include <netcdf.h>

#include <algorithm>
#include <string>
#include <vector>

class Tnc_view {
 public:
  explicit Tnc_view(const std::string& path) {
    EXPECT_EQ(nc_open(path.c_str(), NC_NOWRITE, &id_), NC_NOERR) << path;
  }
  ~Tnc_view() {
    if (id_ >= 0) nc_close(id_);
  }
  Tnc_view(const Tnc_view&) = delete;
  Tnc_view& operator=(const Tnc_view&) = delete;

  bool is_open() const { return id_ >= 0; }
  int id() const { return id_; }
  // Variable id, or -1 when there is none of that name; NC_GLOBAL for an empty name.
  int var(const std::string& name) const {
    if (name.empty()) return NC_GLOBAL;
    int v = -1;
    return nc_inq_varid(id_, name.c_str(), &v) == NC_NOERR ? v : -1;
  }
  std::vector<std::string> variable_names() const {
    int count = 0;
    nc_inq_nvars(id_, &count);
    std::vector<std::string> names;
    for (int v = 0; v < count; ++v) names.push_back(name_of(v));
    return names;
  }
  std::string name_of(int v) const {
    char name[NC_MAX_NAME + 1] = {};
    nc_inq_varname(id_, v, name);
    return name;
  }
  // Names of a variable's dimensions, in order.
  std::vector<std::string> dimensions(const std::string& variable) const {
    int count = 0;
    int dims[NC_MAX_VAR_DIMS] = {};
    nc_inq_varndims(id_, var(variable), &count);
    nc_inq_vardimid(id_, var(variable), dims);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
      char name[NC_MAX_NAME + 1] = {};
      nc_inq_dimname(id_, dims[i], name);
      names.push_back(name);
    }
    return names;
  }
  // Length of a dimension; 0 when there is none of that name.
  std::size_t dimension_length(const std::string& name) const {
    int dim = -1;
    std::size_t length = 0;
    if (nc_inq_dimid(id_, name.c_str(), &dim) == NC_NOERR) nc_inq_dimlen(id_, dim, &length);
    return length;
  }
  nc_type type_of(const std::string& variable) const {
    nc_type type = NC_NAT;
    nc_inq_vartype(id_, var(variable), &type);
    return type;
  }
  bool has_attribute(const std::string& variable, const std::string& name) const {
    return nc_inq_attid(id_, var(variable), name.c_str(), nullptr) == NC_NOERR;
  }
  // A text attribute of a variable (an empty variable name: a global one); "<absent>" when missing.
  std::string text(const std::string& variable, const std::string& name) const {
    std::size_t length = 0;
    if (nc_inq_attlen(id_, var(variable), name.c_str(), &length) != NC_NOERR) return "<absent>";
    std::string value(length, '\0');
    EXPECT_EQ(nc_get_att_text(id_, var(variable), name.c_str(), value.data()), NC_NOERR);
    return value;
  }
  std::vector<double> numbers(const std::string& variable, const std::string& name) const {
    std::size_t length = 0;
    if (nc_inq_attlen(id_, var(variable), name.c_str(), &length) != NC_NOERR) return {};
    std::vector<double> values(length);
    EXPECT_EQ(nc_get_att_double(id_, var(variable), name.c_str(), values.data()), NC_NOERR);
    return values;
  }
  // Every value of a numeric variable, in storage order, converted to double.
  std::vector<double> values(const std::string& variable) const {
    const int v = var(variable);
    EXPECT_GE(v, 0) << variable;
    std::size_t count = 1;
    for (const std::string& dim : dimensions(variable)) count *= dimension_length(dim);
    std::vector<double> out(count);
    if (v >= 0 && count > 0) {
      EXPECT_EQ(nc_get_var_double(id_, v, out.data()), NC_NOERR) << variable;
    }
    return out;
  }
  // The texts of a string variable: NC_STRING along its dimensions, or NC_CHAR whose last
  // dimension is the length (a scalar text is one text).
  std::vector<std::string> strings(const std::string& variable) const {
    const int v = var(variable);
    std::vector<std::string> dims = dimensions(variable);
    if (type_of(variable) == NC_CHAR) {
      const std::size_t length = dims.empty() ? 1 : dimension_length(dims.back());
      std::size_t count = 1;
      for (std::size_t d = 0; d + 1 < dims.size(); ++d) count *= dimension_length(dims[d]);
      std::vector<char> cells(count * length);
      EXPECT_EQ(nc_get_var_text(id_, v, cells.data()), NC_NOERR);
      std::vector<std::string> out;
      for (std::size_t t = 0; t < count; ++t) {
        const char* first = cells.data() + t * length;
        out.emplace_back(first, std::find(first, first + length, '\0'));
      }
      return out;
    }
    std::size_t count = 1;
    for (const std::string& dim : dims) count *= dimension_length(dim);
    std::vector<char*> pointers(count);
    EXPECT_EQ(nc_get_var_string(id_, v, pointers.data()), NC_NOERR);
    std::vector<std::string> out(pointers.begin(), pointers.end());
    nc_free_string(count, pointers.data());
    return out;
  }

 private:
  int id_ = -1;
};
