/*
 * Turns a dataset's columns into planned NetCDF variables, defines them with their attributes, and
 * writes their values. plan_netcdf_variables looks each column up in the metadata table, gathers
 * per-probe columns that share an ATOMIX name into one variable along a probe dimension, narrows
 * flag columns to byte or short when every value fits, and makes names unique with letter case
 * ignored. define_netcdf_variable then defines each planned variable and put_netcdf_values fills
 * it, so planning comes before both, and the probe count it returns is the length every group's
 * member list is padded to. Every library call reports through a Tnc_status, and several helpers
 * stop once it holds a failure.
 */
#include "files/netcdf_variables.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "dataset/text_rules.h"

namespace {

// Fill values of the narrowed flag variables: declared as the fill when the variable is defined,
// and written for missing cells.
constexpr short short_fill = NC_FILL_SHORT;
constexpr signed char byte_fill = NC_FILL_BYTE;

// The value a cell is written as; missing and non-finite cells give missing_value.
double written_value(const Tdatacol& column, std::size_t row, bool from_log10) {
  // A row past the end of a shorter column reads as missing.
  if (row >= column.values.size()) return missing_value;
  const double v = column.values[row];
  if (v == missing_value || !std::isfinite(v)) return missing_value;
  // Columns stored as log10 are written linear; linear_from_log10 also turns exponents too large
  // for a double into missing_value.
  return from_log10 ? linear_from_log10(v) : v;
}

// True when every valid cell of the columns is a whole number from `low` to `high`.
bool fits_whole(const Topddata& data, const std::vector<int>& columns, double low, double high) {
  // Negative indices are the empty probe slots of a group and are skipped.
  for (int c : columns) {
    if (c < 0) continue;
    for (double v : data.columns[c].values) {
      if (v == missing_value || !std::isfinite(v)) continue;
      // Any fraction or out-of-range value keeps the wider type: a cell 200 fails the byte test
      // but passes the short one.
      if (v != std::trunc(v) || v < low || v > high) return false;
    }
  }
  return true;
}

// True when every value and mask of the flag table fits a signed byte.
bool flags_fit_byte(const Tflag_meanings& flags) {
  // Both masks and values must fit: quality_masks contain 255, so the quality and chi flag columns
  // can never become bytes, only shorts.
  for (std::span<const short> list : {flags.masks, flags.values}) {
    for (short v : list) {
      if (v < -127 || v > 127) return false;
    }
  }
  return true;
}

// Metadata of a column: its role's entry, the table's entry for its name, or the probe-rate
// entry for a rate in W/kg; probe receives the probe number of a per-probe entry.
const Tcolumn_metadata* metadata_of(std::string_view key, std::string_view unit,
                                    const Tnetcdf_globals& globals, int& probe) {
  // A configured role renames the column for the lookup only: a column listed against the role
  // "press" takes the press entry whatever it is called. An empty column name in column_roles
  // matches nothing.
  for (const auto& [column, role] : globals.column_roles) {
    if (!column.empty() && same_text(column, key)) {
      key = role;
      break;
    }
  }
  const Tcolumn_metadata* found = find_column_metadata(key, probe);
  // Only when nothing matched by name: a unit of "W/kg", also inside "log(...)", marks the column
  // as a dissipation rate, with probe 0.
  if (found == nullptr && same_text(trim_text(linear_unit(unit)), "W/kg")) {
    probe = 0;
    found = &probe_rate_metadata();
  }
  return found;
}

void put_flag_list(Tnc_status& status, int file, int var, nc_type type, const char* name,
                   std::span<const short> list) {
  // An empty list, such as the masks of the method codes, writes no attribute.
  if (list.empty()) return;
  if (type == NC_BYTE) {
    // Narrowing to signed char keeps every value, because flags_fit_byte checked each entry before
    // the type became NC_BYTE.
    const std::vector<signed char> bytes(list.begin(), list.end());
    status(nc_put_att_schar(file, var, name, NC_BYTE, bytes.size(), bytes.data()));
  } else {
    status(nc_put_att_short(file, var, name, NC_SHORT, list.size(), list.data()));
  }
}

}  // namespace

double linear_from_log10(double v) {
  // Missing and non-finite inputs stay missing rather than being raised to a power.
  if (v == missing_value || !std::isfinite(v)) return missing_value;
  // Decided before the power, so that no overflow is raised (the batch run fails a file on one).
  static const double largest_exponent = std::log10(std::numeric_limits<double>::max());
  // log10 of the largest double is about 308.25, so 308 still converts, while 309 gives
  // missing_value.
  return v < largest_exponent ? std::pow(10.0, v) : missing_value;
}

bool is_log10_unit(std::string_view unit) {
  // More than five characters means the inner unit is not empty: "log()" is not a log10 unit,
  // while "log(K)" is.
  return unit.size() > 5 && unit.substr(0, 4) == "log(" && unit.back() == ')';
}

std::string_view linear_unit(std::string_view unit) {
  // Strips "log(" and the closing parenthesis: "log(W/kg)" gives "W/kg", a view into the caller's
  // text.
  return is_log10_unit(unit) ? unit.substr(4, unit.size() - 5) : unit;
}

std::string joined_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    // A separator is added only after non-empty text, so empty lines at the start leave no trace.
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

void put_text(Tnc_status& status, int file, int var, const char* name, std::string_view text) {
  // Empty texts are not written, so an empty attribute reads back like an absent one;
  // put_setting_attributes calls the library directly where an empty value must be kept.
  if (!text.empty()) status(nc_put_att_text(file, var, name, text.size(), text.data()));
}

void put_double_att(Tnc_status& status, int file, int var, const char* name, double value) {
  status(nc_put_att_double(file, var, name, NC_DOUBLE, 1, &value));
}

std::vector<Tplanned_variable> plan_netcdf_variables(const Topddata& data, const Tnetcdf_globals& globals,
                                              int& probes) {
  std::vector<Tplanned_variable> planned;
  std::map<const Tcolumn_metadata*, std::size_t> groups;
  // probes becomes the highest probe number of any group, and every group is padded to it
  // afterwards.
  probes = 0;
  // Columns beyond either count are left out.
  const int columns = std::min<int>(data.col_count, static_cast<int>(data.columns.size()));
  for (int c = 0; c < columns; ++c) {
    const std::string_view unit = c < static_cast<int>(data.units.size())
                                      ? std::string_view(data.units[c])
                                      : std::string_view();
    int probe = 0;
    const Tcolumn_metadata* metadata = metadata_of(data.names[c], unit, globals, probe);
    const bool numeric = data.columns[c].kind != column_text;
    // A numeric column joins an ATOMIX group when its entry has an ATOMIX name. Only per-probe
    // entries have one, so probe is at least 1 here. probe <= columns bounds how far the member
    // list can grow.
    if (numeric && metadata != nullptr && !metadata->atomix_name.empty() && probe <= columns) {
      // The first column of a group creates the variable at its current place in the list. Later
      // members only fill their slot, and the log10 state of the first member's unit applies to
      // the whole group.
      auto [at, added] = groups.try_emplace(metadata, planned.size());
      if (added) {
        Tplanned_variable group;
        group.name = std::string(metadata->atomix_name);
        group.per_probe_group = true;
        group.metadata = metadata;
        group.long_name = std::string(metadata->long_name);
        group.units = std::string(metadata->units);
        group.from_log10 = is_log10_unit(unit);
        group.log10_in_results = group.from_log10;
        planned.push_back(std::move(group));
      }
      std::vector<int>& members = planned[at->second].columns;
      // Slots grow to the probe number, with empty ones set to -1: if "eps2" arrives first, the
      // members are {-1, c}.
      if (members.size() < static_cast<std::size_t>(probe))
        members.resize(static_cast<std::size_t>(probe), -1);
      // A second column for a slot already taken, such as "eps1" and "EPS1", falls through and
      // becomes a variable of its own.
      if (members[probe - 1] < 0) {
        members[probe - 1] = c;
        probes = std::max(probes, probe);
        continue;
      }
    }
    Tplanned_variable v;
    // An entry's variable_name overrides the column's name, so "Time" is written as "elapsed_time"
    // beside the start time "time".
    v.name = metadata != nullptr && !metadata->variable_name.empty()
                 ? std::string(metadata->variable_name)
                 : netcdf_variable_name(data.names[c]);
    v.columns = {c};
    v.metadata = metadata;
    v.column_name = utf8_from_cp1252(data.names[c]);
    v.from_log10 = numeric && is_log10_unit(unit);
    v.log10_in_results = v.from_log10;
    v.type = numeric ? NC_DOUBLE : NC_CHAR;
    // The length of a text variable is the longest text in UTF-8 bytes, at least 1; conversion
    // from Windows-1252 can lengthen a text.
    if (!numeric) {
      for (const std::string& text : data.columns[c].texts) {
        if (text != missing_text)
          v.text_length = std::max(v.text_length, utf8_from_cp1252(text).size());
      }
      v.text_length = std::max<std::size_t>(v.text_length, 1);
    }
    if (metadata != nullptr) {
      v.units = std::string(metadata->units);
      v.long_name = std::string(metadata->long_name);
      // A per-probe entry names its probe: the number, or the column for a rate found by unit.
      if (metadata->per_probe) v.long_name += " " + std::to_string(probe);
      // For example, a column "S1" in W/kg gets the long_name "dissipation rate of turbulent
      // kinetic energy from the shear probe S1".
      if (metadata == &probe_rate_metadata()) v.long_name += " " + v.column_name;
    } else {
      // Unknown columns keep their own unit, with any log10 wrapper removed, in UDUNITS-2 form.
      v.units = udunits_form(linear_unit(unit));
      // A column the table does not know is a sensor of the input, carried through.
      v.long_name = "sensor " + v.column_name;
    }
    // Texts have no unit; a number without a stated unit is counted as dimensionless.
    if (numeric && v.units.empty()) v.units = "1";
    planned.push_back(std::move(v));
  }
  for (Tplanned_variable& v : planned) {
    // Groups are padded to the overall probe count so they all share one probe dimension; missing
    // probes stay -1 and are written as missing.
    if (v.per_probe_group) v.columns.resize(static_cast<std::size_t>(probes), -1);
    const Tflag_meanings* flags = v.metadata != nullptr ? v.metadata->flags : nullptr;
    if (flags == nullptr) continue;
    // Flag and code columns narrow to the smallest type that holds the table's lists and every
    // cell. If neither fits they stay NC_DOUBLE, and define_netcdf_variable then writes no flag
    // attributes for them.
    if (flags_fit_byte(*flags) && fits_whole(data, v.columns, -127.0, 127.0)) {
      v.type = NC_BYTE;
    } else if (fits_whole(data, v.columns, -32767.0, 32767.0)) {
      v.type = NC_SHORT;
    }
  }
  // Names stay unique, also when letter case is ignored (CF asks for it, and the library and
  // case-blind clients would otherwise mix them up).
  std::set<std::string> used;
  // Names kept for other variables and dimensions, together with the row dimension's name, all in
  // lower case, so a column named "TIME" clashes with "time" too.
  for (const char* taken : {"time", "lat", "lon", "probe", "profile"}) used.insert(taken);
  used.insert(lower_ascii(globals.dimension));
  for (Tplanned_variable& v : planned) {
    const std::string base = v.name;
    // A clash takes the first free suffix from _2: two variables planned as "temp" become "temp"
    // and "temp_2". Each suffixed name is checked again, so a taken "temp_2" moves on to "temp_3".
    for (int n = 2; !used.insert(lower_ascii(v.name)).second; ++n)
      v.name = base + "_" + std::to_string(n);
  }
  return planned;
}

// The column of a role of the table ("press", "Time", "Dist"), as planned; nullptr when absent.
const Tplanned_variable* planned_role(const std::vector<Tplanned_variable>& planned,
                                      std::string_view key) {
  // Only a single-column double variable of a plain entry counts, so neither a probe group nor a
  // narrowed flag column serves as a role.
  for (const Tplanned_variable& v : planned) {
    if (!v.per_probe_group && v.metadata != nullptr && !v.metadata->per_probe &&
        v.metadata->key == key && v.type == NC_DOUBLE)
      return &v;
  }
  return nullptr;
}

// Adds `name` to a blank-separated list.
void append_name(std::string& list, std::string_view name) {
  if (name.empty()) return;
  if (!list.empty()) list += ' ';
  list += name;
}

void define_netcdf_variable(Tnc_status& status, int file, std::span<const int> row_dims,
                            int probe_dim, const std::string& scalars,
                            const std::vector<std::string>& profile_coords,
                            const std::string& vertical, Tplanned_variable& v) {
  // Row dimensions first and the probe dimension last, so a group's cells are stored row by row
  // with its probes adjacent, the layout put_netcdf_values builds.
  std::vector<int> dims(row_dims.begin(), row_dims.end());
  if (v.per_probe_group) dims.push_back(probe_dim);
  if (v.type == NC_CHAR) {
    v.id = define_text_variable(status, file, v.name, dims, v.text_length);
  } else {
    status(nc_def_var(file, v.name.c_str(), v.type, static_cast<int>(dims.size()), dims.data(),
                      &v.id));
  }
  // After a failed definition v.id is not usable, so no attribute is attempted.
  if (!status.ok) return;
  // Each numeric type gets an explicit fill equal to what put_netcdf_values writes for missing
  // cells, so readers treat those cells as absent.
  if (v.type == NC_DOUBLE) status(nc_def_var_fill(file, v.id, 0, &missing_value));
  if (v.type == NC_SHORT) status(nc_def_var_fill(file, v.id, 0, &short_fill));
  if (v.type == NC_BYTE) status(nc_def_var_fill(file, v.id, 0, &byte_fill));
  put_text(status, file, v.id, "units", v.units);
  put_text(status, file, v.id, "long_name", v.long_name);
  if (v.metadata != nullptr) {
    put_text(status, file, v.id, "standard_name", v.metadata->standard_name);
    const Tflag_meanings* flags = v.metadata->flags;
    // Flag attributes are written only for narrowed variables, so their lists are stored in the
    // variable's own type.
    if (flags != nullptr && (v.type == NC_SHORT || v.type == NC_BYTE)) {
      put_flag_list(status, file, v.id, v.type, "flag_masks", flags->masks);
      put_flag_list(status, file, v.id, v.type, "flag_values", flags->values);
      put_text(status, file, v.id, "flag_meanings", flags->meanings);
    }
  }
  const bool is_profile_coordinate =
      std::find(profile_coords.begin(), profile_coords.end(), v.name) != profile_coords.end();
  // Every profile coordinate is marked positive down, and the variable named vertical also gets
  // axis Z.
  if (is_profile_coordinate) put_text(status, file, v.id, "positive", "down");
  if (v.name == vertical) put_text(status, file, v.id, "axis", "Z");
  // column_name keeps the dataset's name when planning changed it, as for "Time" or a suffixed
  // duplicate; groups have no single column to name.
  if (!v.per_probe_group && v.column_name != v.name)
    put_text(status, file, v.id, "column_name", v.column_name);
  if (v.log10_in_results)
    put_text(status, file, v.id, "comment",
             "stored linear; the TOB and MAT results hold its log10");
  // Every variable names the scalar coordinates and the profile's coordinates but itself.
  std::string coordinates = scalars;
  for (const std::string& name : profile_coords) {
    if (name != v.name) append_name(coordinates, name);
  }
  put_text(status, file, v.id, "coordinates", coordinates);
}

void put_netcdf_values(Tnc_status& status, int file, const Topddata& data, std::size_t rows,
                const Tplanned_variable& v) {
  if (rows == 0) return;
  if (v.type == NC_CHAR) {
    // Planning gives a text variable exactly one column, so front() is that column.
    const Tdatacol& column = data.columns[v.columns.front()];
    std::vector<std::string> texts(rows);
    for (std::size_t r = 0; r < rows; ++r) {
      const bool given = r < column.texts.size() && column.texts[r] != missing_text;
      if (given) texts[r] = utf8_from_cp1252(column.texts[r]);
    }
    put_text_values(status, file, v.id, texts, v.text_length);
    return;
  }
  const std::size_t width = v.columns.size();
  // Cells are row-major with the probe index fastest; width is 1 for a single column.
  std::vector<double> values(rows * width);
  for (std::size_t p = 0; p < width; ++p) {
    const int c = v.columns[p];
    for (std::size_t r = 0; r < rows; ++r) {
      values[r * width + p] =
          c < 0 ? missing_value : written_value(data.columns[c], r, v.from_log10);
      // The shift is subtracted from present values only, so missing cells keep the fill: a shift
      // of 10 turns 25 into 15.
      if (v.shift != 0.0 && values[r * width + p] != missing_value)
        values[r * width + p] -= v.shift;
    }
  }
  if (v.type == NC_DOUBLE) {
    status(nc_put_var_double(file, v.id, values.data()));
    return;
  }
  if (v.type == NC_BYTE) {
    std::vector<signed char> codes(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      // Missing cells become the fill declared at definition; the other cells were checked by
      // planning as whole numbers within the byte range.
      codes[i] = values[i] == missing_value ? byte_fill : static_cast<signed char>(values[i]);
    }
    status(nc_put_var_schar(file, v.id, codes.data()));
    return;
  }
  // Anything that is neither double nor byte here is a narrowed short.
  std::vector<short> codes(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    codes[i] = values[i] == missing_value ? short_fill : static_cast<short>(values[i]);
  }
  status(nc_put_var_short(file, v.id, codes.data()));
}

void put_provenance_attributes(Tnc_status& status, int file, const Tnetcdf_globals& g) {
  // Fixed CF and ACDD identification first. Texts taken from the settings are converted from
  // Windows-1252 to UTF-8, while source, checksum, history, date and version are written as given.
  // Empty ones are left out.
  put_text(status, file, NC_GLOBAL, "Conventions", "CF-1.10, ACDD-1.3");
  put_text(status, file, NC_GLOBAL, "featureType", "profile");
  put_text(status, file, NC_GLOBAL, "standard_name_vocabulary", "CF Standard Name Table v79");
  put_text(status, file, NC_GLOBAL, "title", utf8_from_cp1252(g.title));
  put_text(status, file, NC_GLOBAL, "summary", utf8_from_cp1252(g.summary));
  put_text(status, file, NC_GLOBAL, "keywords", utf8_from_cp1252(g.keywords));
  put_text(status, file, NC_GLOBAL, "license", utf8_from_cp1252(g.license));
  put_text(status, file, NC_GLOBAL, "institution", utf8_from_cp1252(g.institution));
  put_text(status, file, NC_GLOBAL, "creator_name", utf8_from_cp1252(g.creator_name));
  put_text(status, file, NC_GLOBAL, "creator_email", utf8_from_cp1252(g.creator_email));
  put_text(status, file, NC_GLOBAL, "project", utf8_from_cp1252(g.project));
  put_text(status, file, NC_GLOBAL, "source", g.source);
  put_text(status, file, NC_GLOBAL, "input_sha256", g.source_sha256);
  put_text(status, file, NC_GLOBAL, "history", g.history);
  put_text(status, file, NC_GLOBAL, "date_created", g.date_created);
  put_text(status, file, NC_GLOBAL, "product_version", g.product_version);
  put_text(status, file, NC_GLOBAL, "processing_level", utf8_from_cp1252(g.processing_level));
}

void put_setting_attributes(Tnc_status& status, int file, const Tnetcdf_globals& g) {
  for (const auto& [name, value] : g.settings) {
    // Each setting becomes a global attribute named setting_<name>.
    const std::string attribute = "setting_" + name;
    // A setting's value may be empty; it is written all the same so that every one reads back.
    const std::string text = utf8_from_cp1252(value);
    status(nc_put_att_text(file, NC_GLOBAL, attribute.c_str(), text.size(), text.data()));
  }
  put_text(status, file, NC_GLOBAL, "processing_information",
           utf8_from_cp1252(joined_lines(g.processing_lines)));
  // Each found value is written as a one-element double attribute under its own name.
  for (const auto& [name, value] : g.found)
    status(nc_put_att_double(file, NC_GLOBAL, name.c_str(), NC_DOUBLE, 1, &value));
}

std::size_t longest_text(const std::vector<std::string>& texts) {
  // Starts at 1, so a list of empty texts still gives a usable dimension length; lengths are
  // counted in bytes.
  std::size_t length = 1;
  for (const std::string& text : texts) length = std::max(length, text.size());
  return length;
}

int define_text_variable(Tnc_status& status, int file, const std::string& name,
                         std::span<const int> dims, std::size_t length) {
  std::vector<int> all(dims.begin(), dims.end());
  int length_dim = -1;
  // Each text variable gets its own length dimension named <name>_length. The length is at least
  // 1, because a zero length would define an unlimited dimension.
  status(nc_def_dim(file, (name + "_length").c_str(), std::max<std::size_t>(length, 1),
                    &length_dim));
  all.push_back(length_dim);
  int var = -1;
  if (status.ok)
    status(nc_def_var(file, name.c_str(), NC_CHAR, static_cast<int>(all.size()), all.data(), &var));
  // Marks the stored bytes as UTF-8, the form read_texts converts back to Windows-1252 when
  // reading.
  put_text(status, file, var, "_Encoding", "utf-8");
  return status.ok ? var : -1;
}

void put_text_values(Tnc_status& status, int file, int var, const std::vector<std::string>& texts,
                     std::size_t length) {
  // Nothing is written for an empty list or after an earlier failure.
  if (texts.empty() || !status.ok) return;
  length = std::max<std::size_t>(length, 1);
  std::vector<char> cells(texts.size() * length, '\0');
  for (std::size_t t = 0; t < texts.size(); ++t)
    texts[t].copy(cells.data() + t * length, std::min(texts[t].size(), length));
  status(nc_put_var_text(file, var, cells.data()));
}

int put_probe_dimension(Tnc_status& status, int file, int probes) {
  // Without probe groups no dimension is made, and -1 tells the caller that none exists.
  if (probes <= 0) return -1;
  int probe_dim = -1;
  status(nc_def_dim(file, "probe", static_cast<std::size_t>(probes), &probe_dim));
  int probe_var = -1;
  status(nc_def_var(file, "probe", NC_INT, 1, &probe_dim, &probe_var));
  put_text(status, file, probe_var, "long_name", "shear probe number");
  put_text(status, file, probe_var, "units", "1");
  std::vector<int> numbers(static_cast<std::size_t>(probes));
  // The probe coordinate runs from 1 to probes, matching the member slots: slot p holds probe p +
  // 1.
  for (int p = 0; p < probes; ++p) numbers[static_cast<std::size_t>(p)] = p + 1;
  if (status.ok) status(nc_put_var_int(file, probe_var, numbers.data()));
  return probe_dim;
}
