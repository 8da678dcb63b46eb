#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "dataset/text_rules.h"
#include "files/date_time.h"
#include "files/tob_reader.h"
#include "files/tob_writer.h"
#include "tests/files/tob_fixture.h"

namespace {

using Texts = std::vector<std::string>;

struct Tread_result {
  Topddata data;
  std::string msg;
};

Tread_result read_content(const std::string& content, const Ttemp_dir& dir) {
  write_text(dir.file("in.tob"), content);
  Tread_result result;
  init_opddata(result.data);
  result.msg = "stale";
  read_tob(dir.file("in.tob"), result.data, result.msg);
  return result;
}

Tread_result read_content(const std::string& content) {
  Ttemp_dir dir;
  return read_content(content, dir);
}

// The dataset's cells column by column: numbers in the general form, "M" for missing_value,
// texts as they stand.
std::vector<Texts> cells(const Topddata& data) {
  std::vector<Texts> out;
  for (const Tdatacol& col : data.columns) {
    Texts column;
    if (col.kind == column_text) {
      column = col.texts;
    } else {
      for (double v : col.values) column.push_back(v == missing_value ? "M" : format_general(v));
    }
    out.push_back(column);
  }
  return out;
}

std::string kinds(const Topddata& data) {
  std::string out;
  for (const Tdatacol& col : data.columns) out.push_back(col.kind == column_text ? 't' : 'n');
  return out;
}

void expect_consistent(const Topddata& data) {
  ASSERT_EQ(static_cast<std::size_t>(data.col_count), data.columns.size());
  ASSERT_EQ(data.names.size(), data.columns.size());
  ASSERT_EQ(data.units.size(), data.columns.size());
  for (const Tdatacol& col : data.columns)
    ASSERT_EQ(col.kind == column_text ? col.texts.size() : col.values.size(),
              static_cast<std::size_t>(data.row_count));
}

TEST(TobReader, ReadsTheFileLayout) {
  struct Case {
    const char* what;
    std::string content;
    Texts info;
    Texts names;
    Texts units;
    std::string kinds;
    int rows;
    std::vector<Texts> cells;
  };
  const Case cases[] = {
      {"ordinary file",
       "Cast\r\n;\r\n; Datasets p t\r\n;  [dbar] [degC]\r\n;\r\n 1 1.5 -2e-3\r\n 2 +3. .25\r\n",
       {"Cast"},
       {"p", "t"},
       {"dbar", "degC"},
       "nn",
       2,
       {{"1.5", "3"}, {"-0.002", "0.25"}}},
      {"first value not a number: text column for the whole file",
       ";\n; Datasets a b\n1 ### 1\n2 5 2\n",
       {},
       {"a", "b"},
       {"", ""},
       "tn",
       2,
       {{"###", "5"}, {"1", "2"}}},
      {"later non-number in a numeric column is missing",
       ";\n; Datasets a\n1 1\n2 x\n3 3\n",
       {},
       {"a"},
       {""},
       "n",
       3,
       {{"1", "M", "3"}}},
      {"comment lines but no data lines: one missing row per line",
       "i1\r\ni2\r\n;\r\n; Datasets a b\r\n;   [m] [s]\r\n;\r\n",
       {"i1", "i2"},
       {"a", "b"},
       {"m", "s"},
       "nn",
       6,
       {{"M", "M", "M", "M", "M", "M"}, {"M", "M", "M", "M", "M", "M"}}},
      {"Datasets line without names",
       ";\n; Datasets\n1 5 6\n",
       {},
       {";", "Datasets"},
       {"", ""},
       "nn",
       1,
       {{"5"}, {"6"}}},
      {"no Datasets line: rows of one field", ";\n1\n2 3\n4\n", {}, {}, {}, "", 2, {}},
      {"no Datasets line and no row: one row per line", ";\n2 3\n", {}, {}, {}, "", 2, {}},
      {"fewer units than columns",
       "; Datasets a b c\n; [m] [s]\n1 1 2 3\n",
       {},
       {"a", "b", "c"},
       {"m", "s", ""},
       "nnn",
       1,
       {{"1"}, {"2"}, {"3"}}},
      {"units beyond the columns are not taken",
       "; Datasets a\n; [m] [s] [x] [y]\n1 1\n",
       {},
       {"a"},
       {"m"},
       "n",
       1,
       {{"1"}}},
      {"units trimmed, empty and unclosed",
       "; Datasets a b c\n; [ deg C ] [] [W/kg\n1 1 2 3\n",
       {},
       {"a", "b", "c"},
       {"deg C", "", ""},
       "nnn",
       1,
       {{"1"}, {"2"}, {"3"}}},
      {"a \"]\" before the first \"[\"",
       "; Datasets a b\n; ] [m]\n1 1 2\n",
       {},
       {"a", "b"},
       {"", "m"},
       "nn",
       1,
       {{"1"}, {"2"}}},
      {"text after the last unit is a data line",
       "; Datasets a b\n; [m] [s] 7 1.5 2.5\n",
       {},
       {"a", "b"},
       {"m", "s"},
       "nn",
       1,
       {{"1.5"}, {"2.5"}}},
      {"quoted field with blanks and commas",
       "; Datasets a b\n1 \"x, y\" 2\n",
       {},
       {"a", "b"},
       {"", ""},
       "tn",
       1,
       {{"x, y"}, {"2"}}},
      {"lines with the wrong number of fields are skipped",
       "; Datasets a\n1 2 3\n1 5\n9\n",
       {},
       {"a"},
       {""},
       "n",
       1,
       {{"5"}}},
      {"commas separate like blanks; an empty first value makes a text column",
       "; Datasets,a,b\n1,2,,\n2,3,4\n",
       {},
       {"a", "b"},
       {"", ""},
       "nt",
       2,
       {{"2", "3"}, {"", "4"}}},
      {"a second Datasets line inserts at its positions",
       "; Datasets a b c\n; Datasets x y\n1 1 2 3 4 5\n",
       {},
       {"a", "x", "y", "b", "c"},
       {"", "", "", "", ""},
       "nnnnn",
       1,
       {{"1"}, {"2"}, {"3"}, {"4"}, {"5"}}},
      {"data rows before the Datasets line",
       ";\n1\n; Datasets a b\n2 5 6\n3 x 7\n",
       {},
       {"a", "b"},
       {"", ""},
       "nn",
       3,
       {{"M", "5", "M"}, {"M", "6", "7"}}},
      {"empty lines: kept in the info part, ignored after it",
       "a\r\n\r\nb\r\n;\r\n\r\n; Datasets v\r\n\r\n1 1\r\n",
       {"a", "", "b"},
       {"v"},
       {""},
       "n",
       1,
       {{"1"}}},
      {"a NUL byte ends the text",
       std::string("; Datasets a\n1 1\n") + '\0' + "\n2 2\n",
       {},
       {"a"},
       {""},
       "n",
       1,
       {{"1"}}},
      {"info lines may start with blanks; later comments are ignored",
       " x\r\n;\r\n; Datasets a\r\n;note\r\n1 4\r\n",
       {" x"},
       {"a"},
       {""},
       "n",
       1,
       {{"4"}}},
      {"Datasets is looked for with its letter case",
       ";\n; datasets a\n1\n",
       {},
       {},
       {},
       "",
       1,
       {}},
      {"empty file", "", {}, {}, {}, "", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Tread_result r = read_content(c.content);
    EXPECT_EQ(r.msg, "");
    expect_consistent(r.data);
    EXPECT_EQ(r.data.info_lines, c.info);
    EXPECT_EQ(r.data.names, c.names);
    EXPECT_EQ(r.data.units, c.units);
    EXPECT_EQ(kinds(r.data), c.kinds);
    EXPECT_EQ(r.data.row_count, c.rows);
    EXPECT_EQ(cells(r.data), c.cells);
    EXPECT_EQ(r.data.starttime, missing_value);
  }
}

// Column order after any sequence of Datasets lines equals that of calling insert_column for
// every name in turn, which is how the format defines it.
TEST(TobReader, DatasetsLinesInsertLikeInsertColumn) {
  Ttemp_dir dir;
  std::mt19937 rng(9);
  // At least one name field per line: "; Datasets" alone would name the columns ";" and "Datasets".
  std::uniform_int_distribution<int> lines(1, 4), names(1, 8), empty(0, 4);
  for (int round = 0; round < 100; ++round) {
    std::string content = ";\n";
    Topddata reference;
    init_opddata(reference);
    int serial = 0;
    const int n_lines = lines(rng);
    for (int l = 0; l < n_lines; ++l) {
      std::string line = "; Datasets";
      const int n = names(rng);
      for (int k = 1; k <= n; ++k) {
        if (empty(rng) == 0) {
          line += " \"\"";
          continue;
        }
        const std::string name = "c" + std::to_string(serial++);
        line += " " + name;
        insert_column(reference, k, name, column_numeric, "");
      }
      content += line + "\n";
    }
    const Tread_result r = read_content(content, dir);
    ASSERT_EQ(r.data.names, reference.names) << content;
    expect_consistent(r.data);
  }
}

TEST(TobReader, StartTimeComesFromTheThirdInfoLine) {
  struct Case {
    std::string content;
    double preset;
    double expected;
  };
  double may12 = 0, time = 0;
  ASSERT_TRUE(encode_date(2003, 5, 12, may12));
  ASSERT_TRUE(encode_time(14, 33, 12, time));
  const Case cases[] = {
      {"a\nb\n12.05.2003 14:33:12\n;\n", missing_value, may12 + time},
      {"a\nb\n;\n", missing_value, missing_value},                // only two info lines
      {"a\nb\nno date here\n;\n", missing_value, missing_value},  // not a date: kept
      {"a\nb\nno date here\n;\n", 42.0, 42.0},
      {"a\nb\n\n;\n", 42.0, 42.0},                  // empty third line
      {"a\nb\n12.05.2003 25:00\n;\n", 42.0, 42.0},  // invalid time
      {"a\nb\n;\n12.05.2003\n", 42.0, 42.0},        // third line after the header
  };
  for (const Case& c : cases) {
    Ttemp_dir dir;
    write_text(dir.file("s.tob"), c.content);
    Topddata data;
    init_opddata(data);
    data.starttime = c.preset;
    std::string msg;
    read_tob(dir.file("s.tob"), data, msg);
    EXPECT_EQ(msg, "");
    EXPECT_NEAR(data.starttime, c.expected, 1e-9) << c.content;
  }
}

TEST(TobReader, LineBreaksDoNotMatter) {
  const std::string crlf =
      "Cast 7\r\nShip\r\n12.05.2003\r\n;\r\n; Datasets p label\r\n; [dbar] []\r\n;\r\n"
      "1 1.5 a\r\n\r\n2 2.5 \"b c\"\r\n3 ### d\r\n";
  std::string lf, cr;
  for (std::size_t i = 0; i < crlf.size(); ++i) {
    if (crlf[i] == '\r') continue;
    lf.push_back(crlf[i]);
    cr.push_back(crlf[i] == '\n' ? '\r' : crlf[i]);
  }
  const Tread_result a = read_content(crlf), b = read_content(lf), c = read_content(cr);
  ASSERT_EQ(a.msg, "");
  EXPECT_EQ(a.data.row_count, 3);
  EXPECT_EQ(cells(a.data), (std::vector<Texts>{{"1.5", "2.5", "M"}, {"a", "b c", "d"}}));
  for (const Tread_result* other : {&b, &c}) {
    EXPECT_EQ(other->msg, "");
    EXPECT_EQ(other->data.info_lines, a.data.info_lines);
    EXPECT_EQ(other->data.names, a.data.names);
    EXPECT_EQ(other->data.units, a.data.units);
    EXPECT_EQ(cells(other->data), cells(a.data));
    EXPECT_EQ(other->data.starttime, a.data.starttime);
  }
}

TEST(TobReader, MissingFileLeavesTheDatasetUntouched) {
  Ttemp_dir dir;
  for (const auto& [path, reason] : std::vector<std::pair<std::string, std::string>>{
           {dir.file("none.tob"), ""}, {dir.path, " (is a directory)"}}) {
    Topddata data;
    init_opddata(data);
    data.info_lines = {"kept"};
    data.starttime = 7.0;
    std::string msg = "stale";
    read_tob(path, data, msg);
    EXPECT_EQ(msg, "input file: " + path + " not found" + reason);
    EXPECT_EQ(data.info_lines, Texts{"kept"});
    EXPECT_EQ(data.starttime, 7.0);
    EXPECT_EQ(data.col_count, 0);
  }
}

// What the writer writes comes back: names, units, kinds, texts, and numbers to 12 digits.
TEST(TobReader, ReadsBackWhatTheWriterWrote) {
  std::mt19937_64 rng(4);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-30, 30), pick(0, 9);
  Topddata data;
  init_opddata(data);
  data.info_lines = {"Cruise P400", "Station 12, Lines of text", "Ship", "12.05.2003 14:33:12", "",
                     "free text"};
  const int rows = 200;
  const Texts units = {"dbar", "deg C", "", "W/kg", "%"};
  for (int k = 0; k < 5; ++k) {
    std::vector<double> values;
    for (int i = 0; i < rows; ++i) {
      const int p = pick(rng);
      values.push_back(p == 0   ? missing_value
                       : p == 1 ? 0.0
                                : mantissa(rng) * std::pow(10.0, exponent(rng)));
    }
    add_numeric_column(data, "col" + std::to_string(k), units[k], values);
  }
  Texts texts;
  for (int i = 0; i < rows; ++i)
    texts.push_back(i == 0 ? "first" : i % 7 == 0 ? "###" : "t" + std::to_string(i));
  add_text_column(data, "label", "", texts);

  Ttemp_dir dir;
  std::string msg;
  write_tob(dir.file("rt.tob"), data, msg);
  ASSERT_EQ(msg, "");
  Topddata back;
  init_opddata(back);
  read_tob(dir.file("rt.tob"), back, msg);
  ASSERT_EQ(msg, "");
  expect_consistent(back);
  EXPECT_EQ(back.info_lines, (Texts{"Cruise P400", "Ship", "12.05.2003 14:33:12", "", "free text",
                                    "Lines : " + blanks(7) + "200"}));
  EXPECT_EQ(back.names, data.names);
  EXPECT_EQ(back.units, data.units);
  EXPECT_EQ(kinds(back), "nnnnnt");
  ASSERT_EQ(back.row_count, rows);
  for (int k = 0; k < 5; ++k) {
    for (int i = 0; i < rows; ++i) {
      double expected = 0;
      ASSERT_TRUE(parse_number(format_exponent(data.columns[k].values[i]), expected));
      EXPECT_EQ(back.columns[k].values[i], expected) << "column " << k << " row " << i;
    }
  }
  EXPECT_EQ(back.columns[5].texts, texts);
  double may12 = 0, time = 0;
  ASSERT_TRUE(encode_date(2003, 5, 12, may12));
  ASSERT_TRUE(encode_time(14, 33, 12, time));
  EXPECT_NEAR(back.starttime, may12 + time, 1e-9);
}

// A file without data rows keeps one row per line; one that would need far more cells than
// its size can describe is refused instead of exhausting memory.
TEST(TobReader, RefusesATableFarBeyondTheFileSize) {
  std::string names;
  for (int k = 0; k < 50000; ++k) names += " n" + std::to_string(k);
  const std::string hostile = "; Datasets" + names + "\n" + std::string(50000, '\n');
  Ttemp_dir dir;
  write_text(dir.file("big.tob"), hostile);
  Topddata data;
  init_opddata(data);
  std::string msg;
  read_tob(dir.file("big.tob"), data, msg);
  EXPECT_EQ(msg, "input file: " + dir.file("big.tob") + " too large: 50001 lines x 50000 columns");
  expect_consistent(data);

  // Wide but short: within the bound, read as the format says.
  const Tread_result wide = read_content("; Datasets" + names + "\n;\n;\n");
  EXPECT_EQ(wide.msg, "");
  EXPECT_EQ(wide.data.col_count, 50000);
  EXPECT_EQ(wide.data.row_count, 3);
  expect_consistent(wide.data);

  // Many lines and one data row: only that row is kept, whatever the line count.
  std::string row = "1";
  for (int k = 0; k < 50000; ++k) row += " 7";
  const Tread_result tall =
      read_content("; Datasets" + names + "\n" + std::string(50000, '\n') + row + "\n");
  EXPECT_EQ(tall.msg, "");
  EXPECT_EQ(tall.data.row_count, 1);
  EXPECT_EQ(tall.data.col_count, 50000);
  expect_consistent(tall.data);
  EXPECT_EQ(tall.data.columns.back().values[0], 7.0);
}

// Columns named after the data rows take a cell in every row read so far: too many of them
// are refused at that line, however the rest of the file reads.
TEST(TobReader, RefusesColumnsNamedAfterRowsBeyondTheFileSize) {
  struct Case {
    int rows;
    std::string msg;  // after "too large: ", empty when the file is read
  };
  const std::vector<Case> cases = {{10000, "10000 rows x 1001 columns"}, {100, ""}};
  std::string names;
  for (int k = 0; k < 1000; ++k) names += " n" + std::to_string(k);
  for (const Case& c : cases) {
    std::string content = "; Datasets a\n";
    for (int i = 0; i < c.rows; ++i) content += "1 5\n";
    content += "; Datasets" + names + "\n;\n";  // appended after "a"
    Ttemp_dir dir;
    const Tread_result r = read_content(content, dir);
    expect_consistent(r.data);
    if (!c.msg.empty()) {
      EXPECT_EQ(r.msg, "input file: " + dir.file("in.tob") + " too large: " + c.msg);
      continue;
    }
    EXPECT_EQ(r.msg, "");
    ASSERT_EQ(r.data.col_count, 1001);
    ASSERT_EQ(r.data.row_count, c.rows);
    EXPECT_EQ(r.data.names[1], "n0");
    EXPECT_EQ(r.data.columns[0].values, std::vector<double>(static_cast<std::size_t>(c.rows), 5.0));
    EXPECT_EQ(r.data.columns[1000].values,
              std::vector<double>(static_cast<std::size_t>(c.rows), missing_value));
  }
}

// A fuzzer's find: 1,155 Datasets lines that each insert columns ahead of thousands of
// others. It is refused as too large, and so are copies of its body appended to it.
TEST(TobReader, ManyDatasetsLinesAreRefusedWhateverTheirCount) {
  const std::string original =
      read_text(std::string(QUENOR_FUZZ_CORPUS) + "/read_tob/many-datasets-lines.tob");
  ASSERT_GT(original.size(), 300000u);
  // The body starts after the seven lines of the file's header.
  std::size_t body = 0;
  for (int line = 0; line < 7; ++line) body = original.find('\n', body) + 1;
  struct Case {
    int copies;
    std::string msg;
  };
  // Its header's Datasets lines name 18 columns and the body's 9,546: 18 + 4 x 9,546 = 38,202.
  const std::vector<Case> cases = {{0, "4762 lines x 9564 columns"},
                                   {3, "19024 lines x 38202 columns"}};
  for (const Case& c : cases) {
    std::string content = original;
    for (int i = 0; i < c.copies; ++i) content += original.substr(body);
    Ttemp_dir dir;
    const Tread_result r = read_content(content, dir);
    EXPECT_EQ(r.msg, "input file: " + dir.file("in.tob") + " too large: " + c.msg) << c.copies;
    expect_consistent(r.data);
  }
}

}  // namespace
