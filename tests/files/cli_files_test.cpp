// quenor-cli convert and info, run as a user would run them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "files/ascii_writer.h"
#include "files/tob_reader.h"
#include "files/tob_writer.h"
#include "tests/files/tob_fixture.h"

namespace {

const std::string cast_text =
    "Cruise P400\r\nStation 12\r\n12.05.2003 14:33:12\r\n;\r\n; Datasets press temp label\r\n"
    ";                   [dbar] [degC] []\r\n;\r\n1 1.5 10.25 a\r\n2 2.5 10.5 b\r\n3 3.5 10.75 "
    "c\r\n";

Topddata read_back(const std::string& path) {
  Topddata data;
  init_opddata(data);
  std::string msg;
  read_tob(path, data, msg);
  EXPECT_EQ(msg, "");
  return data;
}

TEST(CliConvert, WritesEachFileUnprocessed) {
  Ttemp_dir dir;
  write_text(dir.file("cast.tob"), cast_text);
  std::filesystem::create_directory(dir.file("out"));
  const Topddata input = read_back(dir.file("cast.tob"));
  std::string msg;
  write_tob(dir.file("ref.tob"), input, msg);
  write_ascii(dir.file("ref.dat"), input, msg, 2);
  ASSERT_EQ(msg, "");

  struct Case {
    std::string args;
    std::string output;
    std::string reference;
  };
  const Case cases[] = {
      {"convert -o out cast.tob", "out/cast.tob", "ref.tob"},
      {"convert --to tob --output-dir out/ cast.tob", "out/cast.tob", "ref.tob"},
      {"convert --to dat -o '" + dir.file("out") + "' cast.tob", "out/cast.dat", "ref.dat"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir.file(c.output));
    const Trun run = run_cli(c.args, dir.path);
    EXPECT_EQ(run.status, 0) << c.args << "\n" << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(read_text(dir.file(c.output)), read_text(dir.file(c.reference))) << c.args;
  }
}

TEST(CliConvert, DefaultsToTheCurrentDirectory) {
  Ttemp_dir dir;
  std::filesystem::create_directory(dir.file("in"));
  write_text(dir.file("in/cast.v1.tob"), cast_text);
  const Trun run = run_cli("convert --to dat in/cast.v1.tob", dir.path);
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string dat = read_text(dir.file("cast.v1.dat"));
  EXPECT_EQ(dat.substr(0, 4), "nrow");
  EXPECT_NE(dat.find("3     3.50000000000E+0     1.07500000000E+1                    c\r\n"),
            std::string::npos);
}

TEST(CliConvert, AFailedFileIsReportedAndTheNextGoesOn) {
  Ttemp_dir dir;
  write_text(dir.file("good.tob"), cast_text);
  const Trun run = run_cli("convert -o out missing.tob good.tob", dir.path);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "missing.tob: input file: missing.tob not found\n");
  EXPECT_TRUE(std::filesystem::exists(dir.file("out/good.tob")));

  // A missing output directory is created; one that cannot be fails before any file.
  EXPECT_EQ(run_cli("convert -o new/dir good.tob", dir.path).status, 0);
  EXPECT_TRUE(std::filesystem::exists(dir.file("new/dir/good.tob")));
  const Trun no_dir = run_cli("convert -o good.tob/dir missing.tob", dir.path);
  EXPECT_EQ(no_dir.status, 1);
  EXPECT_EQ(no_dir.err,
            "convert: cannot create the output directory \"good.tob/dir\": Not a directory\n");
}

TEST(CliConvert, UsageErrorsExitWithTwo) {
  Ttemp_dir dir;
  write_text(dir.file("cast.tob"), cast_text);
  for (const char* args :
       {"convert", "convert --to xyz cast.tob", "convert --bogus cast.tob", "", "nosuchcommand"}) {
    const Trun run = run_cli(args, dir.path);
    EXPECT_EQ(run.status, 2) << args;
    // One line, and where to read the usage.
    EXPECT_NE(run.err.find("\nsee `quenor-cli help"), std::string::npos) << args << "\n" << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << args << "\n" << run.err;
  }
  for (const char* args : {"convert --help", "info --help", "--help"}) {
    const Trun run = run_cli(args, dir.path);
    EXPECT_EQ(run.status, 0) << args;
    EXPECT_NE(run.out.find("Usage:"), std::string::npos) << args;
  }
  // MAT output is a valid choice whether or not the MAT writer is present.
  EXPECT_NE(run_cli("convert --to mat cast.tob", dir.path).status, 2);
}

TEST(CliInfo, ListsColumnsRowsAndStartTime) {
  Ttemp_dir dir;
  write_text(dir.file("cast.tob"), cast_text);
  write_text(dir.file("nodate.tob"), ";\r\n; Datasets x\r\n1 5\r\n");
  const Trun run = run_cli("info cast.tob missing.tob nodate.tob", dir.path);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "cast.tob\n"
            "  1:  press  [dbar]\n"
            "  2:  temp  [degC]\n"
            "  3:  label  []\n"
            "rows: 3\n"
            "start: 2003-05-12T14:33:12\n"
            "nodate.tob\n"
            "  1:  x  []\n"
            "rows: 1\n"
            "start: none\n");
  EXPECT_EQ(run.err, "missing.tob: input file: missing.tob not found\n");

  const Trun ok = run_cli("info nodate.tob", dir.path);
  EXPECT_EQ(ok.status, 0);
  EXPECT_EQ(run_cli("info", dir.path).status, 2);
}

}  // namespace
