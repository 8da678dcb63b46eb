/*
 * Checks the MAT-file writer in two ways. libmatio reads a written file back as an independent
 * reader, and a small walker checks the raw bytes for each element's byte count, name and padding.
 * The walker starts after the 128-byte file header, reads each tag with element_at and steps over
 * it by the tag's byte count, so a wrong count shows up as a mismatch at the end of its range.
 * sample_dataset builds the shared input: names that differ only in case, a 40-character name,
 * empty info and unit strings, missing values and a text column. write runs write_mat into a
 * temporary directory and expects no message. Further tests cover empty datasets, the header text,
 * failed writes and the field-name numbering rule.
 */
#include "files/mat_writer.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "dataset/opd_data.h"
#include "tests/files/matio_view.h"
#include "tests/files/tob_fixture.h"

namespace {

// Longer than the 31 characters that the field-name table keeps, so the tests can tell the cut
// table entry from the whole element name.
const std::string name40 = "Dissipation_Rate_From_Shear_Probe_Number";  // 40 characters

// Copies four bytes in host byte order with no bounds check, so `at + 4` must lie within `bytes`.
std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  std::memcpy(&v, bytes.data() + at, 4);
  return v;
}

// One miMATRIX element as laid out in the file.
struct Telement {
  std::size_t at = 0;  // offset of its tag
  std::uint32_t type = 0;
  // Counts the bytes after the 8-byte tag, not the tag itself.
  std::uint32_t bytes = 0;  // N
  // The low byte of the array-flags word, which holds the class code.
  std::uint32_t array_class = 0;
  std::uint32_t rows = 0;
  std::uint32_t cols = 0;
  std::string name;
  std::size_t content = 0;  // offset of the class content
};

// Decodes the fixed layout of a two-dimensional array. The 8-byte tag comes first, then the
// array-flags subelement (tag at +8, data at +16), then the dimensions subelement (tag at +24,
// rows and columns at +32 and +36), then the name at +40.
Telement element_at(const std::string& bytes, std::size_t at) {
  Telement e;
  e.at = at;
  e.type = u32_at(bytes, at);
  e.bytes = u32_at(bytes, at + 4);
  e.array_class = u32_at(bytes, at + 16) & 0xFF;
  e.rows = u32_at(bytes, at + 32);
  e.cols = u32_at(bytes, at + 36);
  const std::size_t name_at = at + 40;
  const std::uint32_t small = u32_at(bytes, name_at);
  // A nonzero upper half marks the packed 8-byte form, which keeps names of up to four bytes, such
  // as "u" or "data", inside the same 8 bytes as their tag, so the content follows at name_at + 8.
  if ((small >> 16) != 0) {  // small element: count in the upper half
    e.name = bytes.substr(name_at + 4, small >> 16);
    e.content = name_at + 8;
  } else {
    const std::uint32_t length = u32_at(bytes, name_at + 4);
    e.name = bytes.substr(name_at + 8, length);
    // In the long form, the 8-byte tag is followed by the name padded to a multiple of 8 and never
    // shorter than 8. "sensors" (7) takes 8 bytes, and the 40-character name takes 40, so its
    // content starts 48 bytes after name_at.
    e.content = name_at + 8 + std::max<std::size_t>(8, (length + 7) / 8 * 8);
  }
  return e;
}

// Elements one after another from `at` to `end`.
std::vector<Telement> elements(const std::string& bytes, std::size_t at, std::size_t end) {
  std::vector<Telement> list;
  while (at < end) {
    list.push_back(element_at(bytes, at));
    // N leaves out the 8-byte tag, so the next element starts 8 + N bytes further on.
    at += 8 + list.back().bytes;
  }
  // Landing exactly on `end` shows that the listed elements' counts add up to the enclosing range;
  // any wrong N makes the walk miss it.
  EXPECT_EQ(at, end);
  return list;
}

// Top-level variables begin right after the 128-byte file header and run to the end of the file.
std::vector<Telement> top_level(const std::string& bytes) {
  return elements(bytes, 128, bytes.size());
}

// A dataset with duplicate names, a 40-character name, a text column (the last), empty texts
// and missing values.
const std::vector<std::string> long_names = {"Press", "press", "Temp", name40, "Comment"};
// libmatio expects struct field elements without an array name longer than 4 characters and
// misreads the values behind a longer one, so its view of the values is checked with short
// names; the byte tests check the long ones.
const std::vector<std::string> short_names = {"P", "p", "Temp", name40, "Note"};

// Columns 0 and 1 differ only in case, so their lowercased field names collide and get numbered.
// Column 4 is text and the rest are numeric, and units run parallel to the names.
Topddata sample_dataset(const std::vector<std::string>& names = long_names) {
  Topddata data;
  init_opddata(data);
  // The empty second info line and the empty unit of column 1 are both missing from the cell
  // arrays that libmatio reads back in the first test.
  data.info_lines = {"cast 7", "", "Processing: despike"};
  data.row_count = 3;
  const std::vector<std::string> units = {"dbar", "", "degC", "W/kg", "s"};
  for (std::size_t i = 0; i < names.size(); ++i)
    insert_column(data, data.col_count, names[i], i == 4 ? column_text : column_numeric, units[i]);
  data.columns[0].values = {1.5, missing_value, 3.0};
  data.columns[1].values = {-2.0, 0.0, 1e-300};
  data.columns[2].values = {missing_value, missing_value, 12.25};
  data.columns[3].values = {1e-9, 2e-9, 3e-9};
  data.columns[4].texts = {"a b", "", "###"};
  // With start time 0, the file's time variable must read 693960.
  data.starttime = 0.0;
  // Latitude is left as init_opddata sets it; the first test expects it to read back as NaN.
  data.longitude = 10.5;
  data.depth = 77.0;
  return data;
}

// Fails the calling test through EXPECT if write_mat leaves any message, but still returns the
// path so the caller can go on.
std::string write(const Ttemp_dir& dir, const std::string& name, const Topddata& data) {
  const std::string path = dir.file(name);
  std::string msg;
  write_mat(path, data, msg);
  EXPECT_EQ(msg, "");
  return path;
}

}  // namespace

TEST(MatWriter, LibmatioReadsEveryVariable) {
  const Ttemp_dir dir;
  const Topddata data = sample_dataset(short_names);
  const Tmat_file mat(write(dir, "cast07_eps.mat", data));
  ASSERT_NE(mat.mat, nullptr);
  std::vector<std::string> order;
  for (matvar_t* v : mat.vars) order.push_back(v->name);
  // The variables come in a fixed order: the three cell arrays, the data struct, then the four
  // scalars.
  EXPECT_EQ(order, (std::vector<std::string>{"header", "sensors", "units", "data", "time", "lat",
                                             "lon", "depth"}));

  // The empty info line is dropped, which leaves two entries.
  EXPECT_EQ(cell_texts(mat.var("header")),
            (std::vector<std::string>{"cast 7", "Processing: despike"}));
  std::string lower40 = name40;
  for (char& c : lower40) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Names are lowercased, and the duplicate pair P/p becomes p_0 and p_1 in column order.
  EXPECT_EQ(cell_texts(mat.var("sensors")),
            (std::vector<std::string>{"p_0", "p_1", "temp", lower40, "note"}));
  // The empty unit of column 1 is dropped, so units has four entries for five sensors.
  EXPECT_EQ(cell_texts(mat.var("units")), (std::vector<std::string>{"dbar", "degC", "W/kg", "s"}));

  matvar_t* s = mat.var("data");
  ASSERT_EQ(s->class_type, MAT_C_STRUCT);
  EXPECT_EQ(s->dims[0], 1u);
  EXPECT_EQ(s->dims[1], 1u);
  ASSERT_EQ(Mat_VarGetNumberOfFields(s), 5u);
  char* const* fields = Mat_VarGetStructFieldnames(s);
  const std::vector<std::string> field_names(fields, fields + 5);
  // libmatio's field-name list gives the 40-character name cut to 31 characters: a 32-byte table
  // entry less its terminator.
  EXPECT_EQ(field_names,
            (std::vector<std::string>{"p_0", "p_1", "temp", lower40.substr(0, 31), "note"}));

  const std::vector<double> p0 = doubles(Mat_VarGetStructFieldByName(s, "p_0", 0));
  ASSERT_EQ(p0.size(), 3u);
  EXPECT_EQ(p0[0], 1.5);
  // The missing marker reads back as NaN.
  EXPECT_TRUE(std::isnan(p0[1]));
  EXPECT_EQ(p0[2], 3.0);
  EXPECT_EQ(doubles(Mat_VarGetStructFieldByName(s, "p_1", 0)), data.columns[1].values);
  const std::vector<double> temp = doubles(Mat_VarGetStructFieldByName(s, "temp", 0));
  EXPECT_TRUE(std::isnan(temp[0]) && std::isnan(temp[1]));
  EXPECT_EQ(temp[2], 12.25);
  // An empty text comes back as the string NaN.
  EXPECT_EQ(cell_texts(Mat_VarGetStructFieldByName(s, "note", 0)),
            (std::vector<std::string>{"a b", "NaN", "###"}));

  // The time is the start time 0 plus 693960.
  EXPECT_EQ(doubles(mat.var("time")), (std::vector<double>{693960.0}));
  EXPECT_TRUE(std::isnan(doubles(mat.var("lat"))[0]));
  EXPECT_EQ(doubles(mat.var("lon")), (std::vector<double>{10.5}));
  EXPECT_EQ(doubles(mat.var("depth")), (std::vector<double>{77.0}));

  // The dataset keeps its names and markers.
  EXPECT_EQ(data.names[0], "P");
  // The dataset still holds its original case and the marker itself. EXPECT_EQ can pass here only
  // because missing_value, unlike the NaN in the file, compares equal to itself.
  EXPECT_EQ(data.columns[0].values[1], missing_value);
}

TEST(MatWriter, ByteCountsOfTheElements) {
  const Ttemp_dir dir;
  const std::string bytes = read_text(write(dir, "x.mat", sample_dataset()));
  const std::vector<Telement> vars = top_level(bytes);
  // Every top-level variable must carry tag type 14, the miMATRIX type that the walker expects.
  ASSERT_EQ(vars.size(), 8u);
  for (const Telement& v : vars) EXPECT_EQ(v.type, 14u) << v.name;

  // units: "dbar", "degC", "W/kg", "s"; each cell a char array named "u".
  const Telement& units = vars[2];
  EXPECT_EQ(units.name, "units");
  // Class code 1 is what the walker finds for the cell arrays here, 4 for the char arrays and 2
  // for the struct.
  EXPECT_EQ(units.array_class, 1u);
  const std::vector<Telement> cells = elements(bytes, units.content, units.at + 8 + units.bytes);
  ASSERT_EQ(cells.size(), 4u);
  for (const Telement& c : cells) {
    EXPECT_EQ(c.name, "u");
    EXPECT_EQ(c.array_class, 4u);
    EXPECT_EQ(c.rows, 1u);
  }
  const Telement& wkg = cells[2];
  // 56 = 32 bytes of flags and dimensions + 8 for the packed name "u" + 8 for the data tag + 8
  // data bytes, which are four 2-byte characters.
  EXPECT_EQ(wkg.bytes, 56u);
  EXPECT_EQ(wkg.cols, 4u);
  EXPECT_EQ(u32_at(bytes, wkg.content), 4u);      // miUINT16 tag
  EXPECT_EQ(u32_at(bytes, wkg.content + 4), 8u);  // count 8, then 8 bytes
  EXPECT_EQ(bytes.substr(wkg.content + 8, 8), std::string("W\0/\0k\0g\0", 8));
  const Telement& s = cells[3];
  // The single 2-byte character fits into a packed data element, which saves the separate data
  // bytes: 32 + 8 + 8 = 48.
  EXPECT_EQ(s.bytes, 48u);  // 56 bytes in total
  EXPECT_EQ(s.cols, 1u);
  EXPECT_EQ(bytes.substr(s.content, 8), std::string("\x04\x00\x02\x00s\0\0\0", 8));
  // The cell's own name "u" is packed at +40 as well.
  EXPECT_EQ(bytes.substr(s.at + 40, 8), std::string("\x01\x00\x01\x00u\0\0\0", 8));

  // data: the field-name table holds 31 characters of the 40-character name, the field
  // element's own name is whole.
  const Telement& data = vars[3];
  EXPECT_EQ(data.name, "data");
  EXPECT_EQ(data.array_class, 2u);
  // The first content element is packed and holds 32, the width of each entry in the field-name
  // table.
  EXPECT_EQ(bytes.substr(data.content, 8), std::string("\x05\x00\x04\x00\x20\0\0\0", 8));
  EXPECT_EQ(u32_at(bytes, data.content + 8), 1u);
  // The name table follows, with its tag at content + 8 declaring 5 × 32 = 160 bytes for five
  // fields.
  EXPECT_EQ(u32_at(bytes, data.content + 12), 5u * 32u);
  std::string lower40 = name40;
  for (char& c : lower40) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t table = data.content + 16;
  EXPECT_EQ(bytes.substr(table + 3 * 32, 32), lower40.substr(0, 31) + std::string(1, '\0'));
  // The first entry is "Press" lowercased and numbered, then zero-padded to 32 bytes.
  EXPECT_EQ(bytes.substr(table, 32), "press_0" + std::string(25, '\0'));
  // Field elements start right after the 160-byte table and fill the rest of the struct.
  const std::vector<Telement> fields = elements(bytes, table + 5 * 32, data.at + 8 + data.bytes);
  ASSERT_EQ(fields.size(), 5u);
  EXPECT_EQ(fields[3].name, lower40);
  EXPECT_EQ(fields[3].bytes, 40u + 8u + 40u + 3u * 8u);  // name 40 characters: 8 + pad8(40)
  // "press_0" has 7 characters and so takes 8 + 8 bytes: 32 + 16 + data tag 8 + 24 = 80 = 40 + 16
  // + 24.
  EXPECT_EQ(fields[0].bytes, 40u + 16u + 3u * 8u);
  EXPECT_EQ(fields[0].rows, 3u);
  EXPECT_EQ(fields[0].cols, 1u);
  // Values, the missing one as the quiet NaN bytes.
  EXPECT_EQ(u32_at(bytes, fields[0].content), 9u);
  EXPECT_EQ(u32_at(bytes, fields[0].content + 4), 24u);
  const Topddata written = sample_dataset();
  for (std::size_t f : {0u, 1u, 3u}) {
    std::vector<double> values(3);
    // The raw bytes of the three values are copied straight into doubles.
    std::memcpy(values.data(), bytes.data() + fields[f].content + 8, 24);
    if (f == 0) {
      EXPECT_EQ(bytes.substr(fields[0].content + 8 + 8, 8), std::string("\0\0\0\0\0\0\xF8\xFF", 8));
      // The file holds NaN where the dataset has missing_value. Putting the marker back lets the
      // whole-vector comparison succeed, which a NaN never would.
      values[1] = missing_value;
    }
    EXPECT_EQ(values, written.columns[f].values) << f;
  }
  // The text column: a cell array named "comment" of char arrays named "t".
  EXPECT_EQ(fields[4].name, "comment");
  EXPECT_EQ(fields[4].array_class, 1u);
  const std::vector<Telement> texts =
      elements(bytes, fields[4].content, fields[4].at + 8 + fields[4].bytes);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[1].name, "t");
  EXPECT_EQ(texts[1].cols, 3u);
  // An empty text is written as the three characters N, a, N in 2-byte form, which matches the
  // "NaN" that libmatio reads in the first test.
  EXPECT_EQ(bytes.substr(texts[1].content + 8, 6), std::string("N\0a\0N\0", 6));

  // time = starttime 0 + 693960.
  const Telement& time = vars[4];
  // 32 + packed name "time" 8 + data tag 8 + one 8-byte value = 56.
  EXPECT_EQ(time.bytes, 40u + 8u + 8u);
  double t = 0;
  std::memcpy(&t, bytes.data() + time.content + 8, 8);
  EXPECT_EQ(t, 693960.0);
}

TEST(MatWriter, EmptyListsGiveEmptyCellArrays) {
  Topddata data;
  // Only init_opddata runs, so there are no info lines, columns, rows or start time.
  init_opddata(data);
  const Ttemp_dir dir;
  const std::string path = write(dir, "empty.mat", data);
  const std::string bytes = read_text(path);
  const std::vector<Telement> vars = top_level(bytes);
  ASSERT_EQ(vars.size(), 8u);
  EXPECT_EQ(vars[0].name, "header");
  // A cell array with no entries: 32 bytes of flags and dimensions plus "header" (6 characters) in
  // 8 + 8 bytes = 48, with dimensions 0 × 1.
  EXPECT_EQ(vars[0].bytes, 48u);
  EXPECT_EQ(vars[0].rows, 0u);
  EXPECT_EQ(vars[0].cols, 1u);
  EXPECT_EQ(vars[1].bytes, 48u);  // "sensors": 7 characters, name 16 bytes
  EXPECT_EQ(vars[2].bytes, 48u);  // "units"
  // A struct with no fields: 32 + packed name 8 + field-width element 8 + name-table tag 8 with no
  // entries = 56.
  EXPECT_EQ(vars[3].bytes, 32u + 8u + 8u + 8u);
  const Tmat_file mat(path);
  ASSERT_EQ(mat.vars.size(), 8u);
  EXPECT_EQ(mat.var("header")->dims[0], 0u);
  EXPECT_EQ(mat.var("header")->class_type, MAT_C_CELL);
  // With no start time set, time is written as NaN, and so is depth.
  EXPECT_TRUE(std::isnan(doubles(mat.var("time"))[0]));
  EXPECT_TRUE(std::isnan(doubles(mat.var("depth"))[0]));
}

TEST(MatWriter, ColumnsWithoutRows) {
  Topddata data;
  init_opddata(data);
  // There are two columns but row_count stays 0, so each field must still be written as a 0-row
  // array that libmatio accepts.
  insert_column(data, 0, "press", column_numeric, "dbar");
  insert_column(data, 1, "note", column_text, "");
  const Ttemp_dir dir;
  const Tmat_file mat(write(dir, "norows.mat", data));
  matvar_t* s = mat.var("data");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Mat_VarGetStructFieldByName(s, "press", 0)->dims[0], 0u);
  EXPECT_EQ(Mat_VarGetStructFieldByName(s, "note", 0)->dims[0], 0u);
}

TEST(MatWriter, FileHeaderTextIsCutAt116) {
  const Ttemp_dir dir;
  // The 9-character name leaves room to spare; the 60-character name pushes the text past 116
  // bytes.
  for (const std::string& name : {std::string("short.mat"), std::string(56, 'n') + ".mat"}) {
    const std::time_t before = std::time(nullptr);
    const std::string bytes = read_text(write(dir, name, sample_dataset()));
    const std::time_t after = std::time(nullptr);
    ASSERT_GE(bytes.size(), 128u);
    // The first 116 bytes are the header text; bytes 116 to 127 are checked further down.
    const std::string text = bytes.substr(0, 116);
    const std::regex form(
        "created with Vuvarazu package\r\ncreated on "
        "(\\d\\d)\\.(\\d\\d)\\.(\\d{4}) (\\d\\d):(\\d\\d):(\\d\\d)\r\nfile=.*");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(text, m, form)) << text;
    std::tm local{};
    local.tm_mday = std::stoi(m[1]);
    local.tm_mon = std::stoi(m[2]) - 1;
    local.tm_year = std::stoi(m[3]) - 1900;
    local.tm_hour = std::stoi(m[4]);
    local.tm_min = std::stoi(m[5]);
    local.tm_sec = std::stoi(m[6]);
    local.tm_isdst = -1;
    // mktime reads the parsed fields as local time, and tm_isdst -1 lets it decide daylight
    // saving, so the stamp must fall within the seconds around the write.
    const std::time_t written = std::mktime(&local);
    EXPECT_GE(written, before);
    EXPECT_LE(written, after);
    // The first line takes 31 bytes with its CR LF, and "created on " adds 11 more, so the
    // 19-character stamp dd.mm.yyyy hh:mm:ss starts at offset 42.
    std::string expected =
        "created with Vuvarazu package\r\ncreated on " + text.substr(42, 19) + "\r\nfile=" + name;
    // 42 + 19 + 2 + 5 = 68 bytes come before the name. 68 + 60 = 128 is over 116, so the text is
    // cut, while 68 + 9 = 77 is padded with spaces up to 116.
    if (name.size() == 60) {
      EXPECT_GT(expected.size(), 116u);
      expected.resize(116);
    } else {
      expected.resize(116, ' ');
    }
    EXPECT_EQ(text, expected);
    // Eight spaces fill bytes 116 to 123, before the last four header bytes.
    EXPECT_EQ(bytes.substr(116, 8), std::string(8, ' '));
    EXPECT_EQ(bytes.substr(124, 4), std::string("\x00\x01IM", 4));
  }
}

TEST(MatWriter, MissingDirectoryWritesNothing) {
  const Ttemp_dir dir;
  const std::string missing = dir.file("no such dir");
  const std::string path = missing + "/out.mat";
  std::string msg;
  write_mat(path, sample_dataset(), msg);
  // The message lines are joined with CR LF, and the first line names the missing directory rather
  // than the file path.
  EXPECT_EQ(msg, "output path \"" + missing + "\" does not exist!\r\noutput file \"" + path +
                     "\" was not written!");
  EXPECT_FALSE(std::filesystem::exists(path));
  // Nothing at all may be created in the temporary directory.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

TEST(MatWriter, UnwritableTargetGivesTheIoMessage) {
  const Ttemp_dir dir;
  // The target name is an existing directory, so the finished file cannot take its place.
  const std::string path = dir.file("taken");
  std::filesystem::create_directory(path);
  // The subdirectory makes the target a non-empty directory.
  std::filesystem::create_directory(path + "/inside");
  // The test expects this text to be replaced, not appended to.
  std::string msg = "earlier text";
  write_mat(path, sample_dataset(), msg);
  // The I/O line comes first, and the reason follows the path in parentheses.
  EXPECT_EQ(msg,
            "File I/O error\r\noutput file \"" + path + "\" was not written! (is a directory)");
  EXPECT_TRUE(std::filesystem::is_directory(path));
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path)) ++entries;
  EXPECT_EQ(entries, 1u);  // no temporary file left behind
}

// The name rule as written: for each name in order, number its later duplicates and then
// itself, comparing the names as they stand at that moment.
std::vector<std::string> naive_field_names(std::vector<std::string> names) {
  // Lowercasing comes first, so "Press" and "press" collide.
  for (std::string& n : names)
    for (char& c : n) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Take {"a","a","a_1"}. At j = 0 the second "a" becomes "a_1" and the first becomes "a_0". At j
  // = 1 the two "a_1" now collide, giving "a_1_1" and then "a_1_0".
  for (std::size_t j = 0; j + 1 < names.size(); ++j) {
    int count = 0;
    for (std::size_t i = j + 1; i < names.size(); ++i)
      if (names[i] == names[j]) names[i] += "_" + std::to_string(++count);
    // A name gets its _0 only after its later duplicates are numbered, so every comparison for it
    // used the bare name.
    if (count > 0) names[j] += "_0";
  }
  return names;
}

TEST(MatFieldNames, DuplicatesAreNumberedInColumnOrder) {
  struct Tcase {
    std::vector<std::string> names;
    std::vector<std::string> expected;
  };
  // Empty names still collide and become _0 and _1; a lone name is only lowercased.
  const std::vector<Tcase> cases = {
      {{"press", "temp", "press", "press"}, {"press_0", "temp", "press_1", "press_2"}},
      {{"Press", "press"}, {"press_0", "press_1"}},
      {{"a", "a", "a_1"}, {"a_0", "a_1_0", "a_1_1"}},
      {{"", ""}, {"_0", "_1"}},
      {{"X"}, {"x"}},
      {{}, {}},
      {{"Temp", "cond", "TEMP", "Cond", "temp"},
       {"temp_0", "cond_0", "temp_1", "cond_1", "temp_2"}},
  };
  for (const Tcase& c : cases) EXPECT_EQ(mat_field_names(c.names), c.expected);

  // The seed is fixed, so every run checks the same 300 lists.
  std::mt19937 random(7);
  for (int round = 0; round < 300; ++round) {
    std::vector<std::string> names;
    const int n = static_cast<int>(random() % 12);
    for (int i = 0; i < n; ++i) {
      // Single letters from a, A and b with up to two suffixes from _0 to _2 make case collisions
      // and clashes such as a_1 against a numbered a frequent.
      std::string name(1, "aAb"[random() % 3]);
      const int suffixes = static_cast<int>(random() % 3);
      for (int k = 0; k < suffixes; ++k) name += "_" + std::to_string(random() % 3);
      names.push_back(name);
    }
    // The implementation must agree with the step-by-step rule on every list of 0 to 11 names.
    EXPECT_EQ(mat_field_names(names), naive_field_names(names));
  }
}
