/*
 * Tests for write_tob and write_ascii. Each test builds a small Topddata in memory, writes it into
 * a Ttemp_dir, and compares the file's bytes with a layout assembled from blanks(n) and literal
 * text. The shared header and data-line constants let the tob and ascii tests check the same cell
 * layout. Further tests cover formatting under a comma-decimal locale, failures that must leave no
 * file behind, replacing an existing file, and stable read-write round trips. On failure both
 * writers put the reason in the msg argument; on success they leave it as it was.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <filesystem>
#include <limits>
#include <locale>
#include <string>
#include <vector>

#include "files/ascii_writer.h"
#include "files/tob_reader.h"
#include "files/tob_writer.h"
#include "tests/files/tob_fixture.h"

namespace {

// Three rows: numbers that show the exponent form, a name longer than a cell, a text column
// whose list stops before the last row, and an info line holding "Lines".
Topddata sample_dataset() {
  Topddata data;
  init_opddata(data);
  // The middle line holds "Lines", and the expected layout in WritesTheExactLayout has no trace of
  // it: the writer drops it and writes its own "Lines :" count line instead.
  data.info_lines = {"Cast 7", "## Quenor 1.05: Lines cut to range", "12.05.2003 14:33:12"};
  add_numeric_column(data, "press", "dbar", {1013.25, -0.5, 1.5e-10});
  // In sample_data_lines, missing_value in row 2 comes out as -9.99999990000E+7.
  add_numeric_column(data, "a_very_long_column_name_x", "", {0.0, missing_value, 1024.0});
  // Two texts for three rows: the third row's cell shows "###". The 22-character text fills its
  // cell with no blank left before it.
  add_text_column(data, "label", "x", {"abc", "twenty_two_characters_"});
  return data;
}

// Names and texts without blanks and no cell longer than 21 characters: reads back as written.
Topddata plain_dataset() {
  Topddata data;
  init_opddata(data);
  // The empty middle info line is part of what the round-trip test expects to come back byte for
  // byte.
  data.info_lines = {"Cast 7", "", "12.05.2003 14:33:12"};
  add_numeric_column(data, "press", "dbar", {1013.25, -0.5, 1.5e-10});
  add_text_column(data, "label", "x", {"abc", "###", "d"});
  // This is columns[2]; the locale test reads it back by that index.
  add_numeric_column(data, "temp", "deg C", {0.0, missing_value, 1024.0});
  return data;
}

// Each name is left-aligned and padded to 21 characters. The 25-character name is written whole
// with no padding, so "label" follows it directly.
const std::string sample_header_names =
    "press" + blanks(16) + "a_very_long_column_name_x" + "label" + blanks(16);
// Units are bracketed and padded to 21 characters; an empty unit still gives "[]".
const std::string sample_header_units =
    "[dbar]" + blanks(15) + "[]" + blanks(19) + "[x]" + blanks(18);
// Row numbers are right-aligned in 11 characters and numbers in 21, with an 11-digit mantissa and
// an unpadded exponent. For example, 1013.25 becomes "1.01325000000E+3" (16 characters, 5 blanks),
// while 1.5e-10 takes 17 characters and gets 4. Every line ends in CRLF.
const std::string sample_data_lines =
    blanks(10) + "1" + blanks(5) + "1.01325000000E+3" + blanks(5) + "0.00000000000E+0" +
    blanks(18) + "abc\r\n" + blanks(10) + "2" + blanks(4) + "-5.00000000000E-1" + blanks(4) +
    "-9.99999990000E+7" + "twenty_two_characters_\r\n" + blanks(10) + "3" + blanks(4) +
    "1.50000000000E-10" + blanks(5) + "1.02400000000E+3" + blanks(18) + "###\r\n";

// The info lines come first, then "Lines :" with the row count right-aligned in 10 characters,
// then ";" lines framing the names and units lines. These two lines are prefixed "; Datasets" and
// ";" padded to 20 characters.
TEST(TobWriter, WritesTheExactLayout) {
  Ttemp_dir dir;
  const std::string path = dir.file("cast.tob");
  std::string msg;
  write_tob(path, sample_dataset(), msg);
  // ASSERT stops the test here, so no comparison runs against a file that was never written.
  ASSERT_EQ(msg, "");
  const std::string expected =
      "Cast 7\r\n"
      "12.05.2003 14:33:12\r\n"
      "Lines : " +
      blanks(9) +
      "3\r\n"
      ";\r\n"
      "; Datasets" +
      blanks(10) + sample_header_names +
      "\r\n"
      ";" +
      blanks(19) + sample_header_units +
      "\r\n"
      ";\r\n" +
      sample_data_lines;
  EXPECT_EQ(read_text(path), expected);
}

// With zero rows the count line reads 0 and no data lines follow the closing ";".
TEST(TobWriter, DatasetWithoutRowsWritesOnlyTheHeader) {
  Ttemp_dir dir;
  Topddata data;
  init_opddata(data);
  insert_column(data, 0, "p", column_numeric, "dbar");
  std::string msg;
  write_tob(dir.file("empty.tob"), data, msg);
  ASSERT_EQ(msg, "");
  EXPECT_EQ(read_text(dir.file("empty.tob")),
            "Lines : " + blanks(9) + "0\r\n;\r\n; Datasets          p" + blanks(20) + "\r\n;" +
                blanks(19) + "[dbar]" + blanks(15) + "\r\n;\r\n");
}

TEST(TobWriter, NonFiniteValuesAreWrittenAsWords) {
  Topddata data;
  init_opddata(data);
  add_numeric_column(
      data, "v", "",
      {std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
       std::numeric_limits<double>::quiet_NaN()});
  Ttemp_dir dir;
  std::string msg;
  // Header count 0 gives data lines only, so the words INF, -INF and NAN can be seen right-aligned
  // in the same 21-character cell as numbers.
  write_ascii(dir.file("inf.dat"), data, msg, 0);
  ASSERT_EQ(msg, "");
  EXPECT_EQ(read_text(dir.file("inf.dat")), blanks(10) + "1" + blanks(18) + "INF\r\n" + blanks(10) +
                                                "2" + blanks(17) + "-INF\r\n" + blanks(10) + "3" +
                                                blanks(18) + "NAN\r\n");
}

TEST(TobWriter, NumbersNeverFollowTheLocale) {
  // Both the C and the C++ global locales are set, so formatting through either the C library or
  // streams would see a comma decimal separator.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
    GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
  std::locale::global(std::locale("de_DE.UTF-8"));
  Ttemp_dir dir;
  std::string msg;
  write_tob(dir.file("de.tob"), sample_dataset(), msg);
  write_ascii(dir.file("de.dat"), sample_dataset(), msg, 2);
  // The plain dataset is also read back under the same locale, so parsing is checked as well as
  // writing.
  write_tob(dir.file("plain.tob"), plain_dataset(), msg);
  Topddata back;
  init_opddata(back);
  std::string read_msg;
  read_tob(dir.file("plain.tob"), back, read_msg);
  // Both locales are restored before any ASSERT, so a failed assertion cannot leave later tests
  // running in the German locale.
  std::locale::global(std::locale::classic());
  std::setlocale(LC_ALL, "C");
  ASSERT_EQ(msg, "");
  ASSERT_EQ(read_msg, "");
  const std::string tob = read_text(dir.file("de.tob"));
  EXPECT_NE(tob.find(sample_data_lines), std::string::npos);
  // The check covers the whole file, header included.
  EXPECT_EQ(read_text(dir.file("de.dat")).find(','), std::string::npos);
  ASSERT_EQ(back.row_count, 3);
  EXPECT_EQ(back.columns[0].values, (std::vector<double>{1013.25, -0.5, 1.5e-10}));
  EXPECT_EQ(back.columns[2].values, (std::vector<double>{0.0, missing_value, 1024.0}));
}

TEST(TobWriter, MissingDirectoryWritesNothing) {
  Ttemp_dir dir;
  const std::string path = dir.file("no/such/dir/cast.tob");
  std::string msg;
  write_tob(path, sample_dataset(), msg);
  // The message names the missing directory, then the file, joined by CRLF.
  EXPECT_EQ(msg, "output path \"" + dir.file("no/such/dir") +
                     "\" does not exist!\r\noutput file \"" + path + "\" was not written!");
  // The writer creates no parent directories.
  EXPECT_FALSE(std::filesystem::exists(dir.file("no")));

  msg.clear();
  write_ascii(dir.file("x/cast.dat"), sample_dataset(), msg, 2);
  EXPECT_EQ(msg, "output path \"" + dir.file("x") + "\" does not exist!\r\noutput file \"" +
                     dir.file("x/cast.dat") + "\" was not written!");
}

// Failures that the file system reports even to the superuser: the target is a directory,
// or the name is longer than any file name may be. Nothing partial may be left behind.
TEST(TobWriter, FailedWriteLeavesNoFile) {
  Ttemp_dir dir;
  // Each target with the reason the message gives behind the write error.
  const std::vector<std::pair<std::string, std::string>> targets = {
      {dir.file("taken"), " (is a directory)"},
      {dir.file(std::string(300, 'n') + ".tob"), " (file name too long)"}};
  // The directory is created after the list is built; dir.file only forms the path.
  std::filesystem::create_directory(dir.file("taken"));
  // Each target is tried with both writers, and both must give the same message ending in the
  // reason.
  for (const auto& [target, reason] : targets) {
    for (int writer = 0; writer < 2; ++writer) {
      std::string msg;
      if (writer == 0) {
        write_tob(target, sample_dataset(), msg);
      } else {
        write_ascii(target, sample_dataset(), msg, 2);
      }
      EXPECT_EQ(msg,
                "File I/O error\r\noutput file \"" + target + "\" was not written!" + reason);
    }
  }
  EXPECT_TRUE(std::filesystem::is_directory(dir.file("taken")));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path))
    left.push_back(entry.path().filename());
  // Only the pre-made directory remains, so neither writer left a partial or temporary file beside
  // it.
  EXPECT_EQ(left, std::vector<std::string>{"taken"});
}

TEST(TobWriter, ReplacesAnExistingFileWhole) {
  Ttemp_dir dir;
  const std::string path = dir.file("cast.tob");
  // The old 100000-byte content is longer than the new one, so leftover tail bytes would show in
  // the comparison.
  write_text(path, std::string(100000, 'x'));
  Topddata data;
  init_opddata(data);
  std::string msg;
  write_tob(path, data, msg);
  ASSERT_EQ(msg, "");
  // An empty Topddata still gets the full header frame, with no names or units.
  EXPECT_EQ(read_text(path), "Lines : " + blanks(9) + "0\r\n;\r\n; Datasets          \r\n;" +
                                 blanks(19) + "\r\n;\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The replacement file must stay readable by its owner.
  EXPECT_NE(st.st_mode & S_IRUSR, 0u);
}

TEST(TobWriter, ReadingAndWritingAgainNeverAccumulatesCountLines) {
  Ttemp_dir dir;
  std::string msg;
  write_tob(dir.file("a.tob"), plain_dataset(), msg);
  ASSERT_EQ(msg, "");
  std::string previous = read_text(dir.file("a.tob"));
  for (int round = 0; round < 3; ++round) {
    Topddata data;
    init_opddata(data);
    // If the reader kept the written "Lines :" line as an info line, each round would add one more
    // and the byte comparison would fail.
    read_tob(dir.file("a.tob"), data, msg);
    ASSERT_EQ(msg, "");
    write_tob(dir.file("a.tob"), data, msg);
    ASSERT_EQ(msg, "");
    const std::string now = read_text(dir.file("a.tob"));
    EXPECT_EQ(now, previous);
    previous = now;
  }
}

// Counts 0, 1 and 2 add the names line, then the units line. Any count above 2, as with 5, gives
// the same as 2. The ascii header prefixes are "nrow" and "[-]", padded to 16 characters.
TEST(AsciiWriter, HeaderLinesFollowTheCount) {
  const std::string names_line = "nrow" + blanks(12) + sample_header_names + "\r\n";
  const std::string units_line = "[-]" + blanks(13) + sample_header_units + "\r\n";
  struct Case {
    int header_lines;
    std::string expected;
  };
  const Case cases[] = {
      {0, sample_data_lines},
      {1, names_line + sample_data_lines},
      {2, names_line + units_line + sample_data_lines},
      {5, names_line + units_line + sample_data_lines},
  };
  Ttemp_dir dir;
  for (const Case& c : cases) {
    std::string msg;
    write_ascii(dir.file("cast.dat"), sample_dataset(), msg, c.header_lines);
    ASSERT_EQ(msg, "");
    EXPECT_EQ(read_text(dir.file("cast.dat")), c.expected) << "header_lines " << c.header_lines;
  }
}

TEST(AsciiWriter, DatasetWithoutRowsWritesOnlyTheHeaderLines) {
  Topddata data;
  init_opddata(data);
  insert_column(data, 0, "press", column_numeric, "dbar");
  insert_column(data, 1, "temp", column_numeric, "degC");
  Ttemp_dir dir;
  const std::string names_line =
      "nrow" + blanks(12) + "press" + blanks(16) + "temp" + blanks(17) + "\r\n";
  const std::string units_line =
      "[-]" + blanks(13) + "[dbar]" + blanks(15) + "[degC]" + blanks(15) + "\r\n";
  const std::string expected[] = {"", names_line, names_line + units_line};
  for (int header_lines = 0; header_lines <= 2; ++header_lines) {
    std::string msg;
    write_ascii(dir.file("e.dat"), data, msg, header_lines);
    ASSERT_EQ(msg, "");
    EXPECT_EQ(read_text(dir.file("e.dat")), expected[header_lines]);
    // With zero rows and no header lines the file is empty, but it is still created.
    EXPECT_TRUE(std::filesystem::exists(dir.file("e.dat")));
  }
}

// Callers must clear msg themselves before checking it after a write.
TEST(Writers, MessageIsNotClearedOnSuccess) {
  Ttemp_dir dir;
  std::string msg = "earlier";
  write_tob(dir.file("a.tob"), sample_dataset(), msg);
  EXPECT_EQ(msg, "earlier");
  write_ascii(dir.file("a.dat"), sample_dataset(), msg, 2);
  EXPECT_EQ(msg, "earlier");
}

}  // namespace
