// quenor-cli convert and info with MRD input and MAT output, run as a user would run them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "dataset/opd_data.h"
#include "files/mrd_reader.h"
#include "files/tob_reader.h"
#include "tests/files/matio_view.h"
#include "tests/files/mrd_fixture.h"
#include "tests/files/tob_fixture.h"

using namespace mrd_fixture;

namespace {

// Version 4 with two probes; names of at most four characters, so that libmatio can read
// the struct fields (it misreads field elements that carry a longer array name).
std::string cast_v4() {
  // Header lines: the version line, metadata lines, two declared probes, and three sensor lines,
  // each naming the probe (1 or 2) it belongs to.
  const std::vector<std::string> lines = {
      "MRD4 cast 7",           "m,starttime,40000.5",
      "m,latitude,54.25",      "m,probe1,fast",
      "m,probe2,ctd",          "s,1,pres,dbar,p,-1,0.01",
      "s,1,sh1,V,nlm,-2,1e-4", "s,2,temp,degC,shh,1.129148e-3,2.34125e-4,0,8.76741e-8"};
  std::string data;
  // Every fourth pass puts a probe-2 record ahead of the probe-1 record, giving ten probe-2 and
  // forty probe-1 records. The probe-1 counts step by 3 and 11 per row: 100 and 20000 at i = 0,
  // 217 and 20429 at i = 39.
  for (int i = 0; i < 40; ++i) {
    if (i % 4 == 0) data += mrd4_record(2, {static_cast<std::uint16_t>(9000 + 17 * i)});
    data += mrd4_record(
        1, {static_cast<std::uint16_t>(100 + 3 * i), static_cast<std::uint16_t>(20000 + 11 * i)});
  }
  return mrd4_file(lines, data);
}

// Six version-3 records with a rising first count and a constant second one; info reports five
// rows for this cast.
std::string cast_v3() {
  std::string records;
  for (int i = 0; i < 6; ++i)
    records += mrd3_record(7, {static_cast<std::uint16_t>(40000 + i), 33000});
  return mrd3_file({"cast 3", "MSS", "12.05.2003 14:33:12", "1,T,1,p,pres,dbar,0,0.01,0,0,0,0",
                    "2,T,1,nlm,cond,mS/cm,0,0.001,0,0,0,0"},
                   records);
}

// Names probe 3, while bad.mrd's header declares only probe 1, so reading fails with the
// undeclared-probe message checked below.
const std::string bad_line = "s,3,pres,dbar,p,0,1";

// Reads through the library reader directly, so the expected values do not depend on the command
// line; any reader message fails the calling test.
Topddata read_direct(const std::string& path) {
  Topddata data;
  init_opddata(data);
  std::string msg;
  read_mrd(path, data, msg);
  EXPECT_EQ(msg, "");
  return data;
}

}  // namespace

TEST(CliMrdMat, ConvertsMrdFilesToMatAndGoesOnAfterAFailedFile) {
  Ttemp_dir dir;
  write_text(dir.file("cast.MRD"), cast_v4());
  // bad.mrd sits between the good files, so the run must carry on to old.mrd after the failure.
  write_text(dir.file("bad.mrd"), mrd4_file({"mrd4", "m,probe1,a", bad_line}, mrd4_record(1, {})));
  write_text(dir.file("old.mrd"), cast_v3());
  std::filesystem::create_directory(dir.file("out"));

  // One failed input makes the exit status 1, while the other files are still written.
  const Trun run = run_cli("convert --to mat -o out cast.MRD bad.mrd old.mrd", dir.path);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "bad.mrd: input file: bad.mrd sensor line \"" + bad_line +
                         "\" names undeclared probe 3\n");
  EXPECT_FALSE(std::filesystem::exists(dir.file("out/bad.mat")));

  for (const char* name : {"cast", "old"}) {
    const std::string input =
        dir.file(std::string(name) + (name == std::string("cast") ? ".MRD" : ".mrd"));
    const Topddata expected = read_direct(input);
    const Tmat_file mat(dir.file("out/" + std::string(name) + ".mat"));
    ASSERT_NE(mat.mat, nullptr) << name;
    EXPECT_EQ(cell_texts(mat.var("sensors")), expected.names);
    EXPECT_EQ(cell_texts(mat.var("units")), expected.units);
    EXPECT_EQ(cell_texts(mat.var("header")), expected.info_lines);
    matvar_t* data = mat.var("data");
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(Mat_VarGetNumberOfFields(data), static_cast<unsigned>(expected.col_count));
    for (int c = 0; c < expected.col_count; ++c) {
      const std::vector<double> values =
          doubles(Mat_VarGetStructFieldByName(data, expected.names[c].c_str(), 0));
      ASSERT_EQ(values.size(), static_cast<std::size_t>(expected.row_count));
      for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = expected.columns[c].values[i];
        // Missing samples must appear as NaN in the MAT data; every other value must match
        // exactly.
        if (v == missing_value)
          EXPECT_TRUE(std::isnan(values[i])) << name << " " << c << " " << i;
        else
          EXPECT_EQ(values[i], v) << name << " " << c << " " << i;
      }
    }
    // Only the first time value is checked: the start time plus the constant 693960.
    EXPECT_EQ(doubles(mat.var("time"))[0], expected.starttime + 693960.0);
  }
  // The version-4 cast: ten samples of probe 2, forty of probe 1.
  const Topddata v4 = read_direct(dir.file("cast.MRD"));
  // Rows follow probe 1, forty of them, although probe 2 sent ten records.
  EXPECT_EQ(v4.row_count, 40);
  EXPECT_EQ(v4.latitude, 54.25);
}

TEST(CliMrdMat, InfoListsMrdColumns) {
  Ttemp_dir dir;
  write_text(dir.file("cast.mrd"), cast_v4());
  write_text(dir.file("old.Mrd"), cast_v3());
  // Holds only the version text, so info reports it on the error stream and exits with 1, but
  // still lists the files around it.
  write_text(dir.file("short.mrd"), "MRD4");
  const Trun run = run_cli("info cast.mrd short.mrd old.Mrd", dir.path);
  EXPECT_EQ(run.status, 1);
  // Files appear in command-line order; the start time 40000.5 prints at 12:00:00, its .5 being
  // half a day.
  EXPECT_EQ(run.out,
            "cast.mrd\n"
            "  1:  pres  [dbar]\n"
            "  2:  sh1  [V]\n"
            "  3:  temp  [degC]\n"
            "rows: 40\n"
            "start: 2009-07-06T12:00:00\n"
            "old.Mrd\n"
            "  1:  pres  [dbar]\n"
            "  2:  cond  [mS/cm]\n"
            "rows: 5\n"
            "start: 2003-05-12T14:33:12\n");
  EXPECT_EQ(run.err, "short.mrd: input file: short.mrd does not contain data\n");
}

TEST(CliMrdMat, MrdToTobKeepsTheValuesToTwelveDigits) {
  Ttemp_dir dir;
  write_text(dir.file("cast.mrd"), cast_v4());
  // Without --to the output is TOB, written beside the input as cast.tob.
  const Trun run = run_cli("convert cast.mrd", dir.path);
  ASSERT_EQ(run.status, 0) << run.err;
  const Topddata expected = read_direct(dir.file("cast.mrd"));
  Topddata tob;
  init_opddata(tob);
  std::string msg;
  read_tob(dir.file("cast.tob"), tob, msg);
  ASSERT_EQ(msg, "");
  EXPECT_EQ(tob.names, expected.names);
  EXPECT_EQ(tob.units, expected.units);
  ASSERT_EQ(tob.row_count, expected.row_count);
  for (int c = 0; c < expected.col_count; ++c)
    for (int i = 0; i < expected.row_count; ++i) {
      const double v = expected.columns[c].values[i];
      // The tolerance is relative, 1e-11 of the value, about twelve significant digits; a zero
      // value must come back exactly zero.
      EXPECT_NEAR(tob.columns[c].values[i], v, std::fabs(v) * 1e-11) << c << " " << i;
    }
}
