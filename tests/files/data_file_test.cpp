/*
 * Tests the file-type dispatch layer: MRD recognition by extension, the extension for each output
 * type, and the aligned column preview line. It checks that write_data_file and read_data_file
 * give the same results as calling the TOB and ASCII writers and the TOB reader directly. An
 * unknown output type writes no file and reports an error, and a missing MRD file yields a
 * message.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files/ascii_writer.h"
#include "files/data_file.h"
#include "files/tob_reader.h"
#include "files/tob_writer.h"
#include "tests/files/tob_fixture.h"

namespace {

TEST(DataFile, MrdFilesAreRecognisedByTheirExtension) {
  struct Case {
    const char* path;
    bool mrd;
  };
  // Only the last extension counts and its case is ignored; a bare ".mrd" name counts, a directory
  // named .mrd does not.
  const Case cases[] = {
      {"cast07.mrd", true},
      {"CAST07.MRD", true},
      {"/data/x.Mrd", true},
      {"./a.b.mRd", true},
      {"/data/.mrd", true},
      {"cast07.tob", false},
      {"cast07.mrdx", false},
      {"cast07.mrd.tob", false},
      {"mrd", false},
      {"/data.mrd/cast", false},
      {"", false},
      {"cast07.", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_mrd_file(c.path), c.mrd) << c.path;
}

TEST(DataFile, OutputExtensions) {
  EXPECT_STREQ(output_extension(Toutput_type::tob), ".tob");
  EXPECT_STREQ(output_extension(Toutput_type::ascii), ".dat");
  EXPECT_STREQ(output_extension(Toutput_type::mat), ".mat");
  // Integers outside the known types give an empty extension.
  EXPECT_STREQ(output_extension(output_type(0)), "");
  EXPECT_STREQ(output_extension(Toutput_type::netcdf), ".nc");
  EXPECT_STREQ(output_extension(output_type(5)), "");
}

TEST(DataFile, PreviewLinesAlignTheColumnNumber) {
  // The number is right-aligned to width 3 and followed by ":  "; wider numbers simply widen the
  // line.
  EXPECT_EQ(preview_line(1, "press"), "  1:  press");
  EXPECT_EQ(preview_line(12, "Shear1"), " 12:  Shear1");
  EXPECT_EQ(preview_line(123, ""), "123:  ");
  EXPECT_EQ(preview_line(1000, "x"), "1000:  x");
}

Topddata small_dataset() {
  Topddata data;
  init_opddata(data);
  data.info_lines = {"info"};
  add_numeric_column(data, "press", "dbar", {1.0, 2.0});
  add_text_column(data, "label", "", {"a", "b"});
  return data;
}

TEST(DataFile, WritesTheChosenFormat) {
  Ttemp_dir dir;
  const Topddata data = small_dataset();
  std::string msg;
  write_tob(dir.file("ref.tob"), data, msg);
  // The ASCII reference is written with 2 as its last argument, so write_data_file must produce
  // the same bytes as this call.
  write_ascii(dir.file("ref.dat"), data, msg, 2);
  ASSERT_EQ(msg, "");
  write_data_file(Toutput_type::tob, dir.file("out.tob"), data, msg);
  write_data_file(Toutput_type::ascii, dir.file("out.dat"), data, msg);
  ASSERT_EQ(msg, "");
  EXPECT_EQ(read_text(dir.file("out.tob")), read_text(dir.file("ref.tob")));
  EXPECT_EQ(read_text(dir.file("out.dat")), read_text(dir.file("ref.dat")));

  // An unknown type must fail with a message and leave no file behind.
  write_data_file(output_type(7), dir.file("out.x"), data, msg);
  EXPECT_NE(msg.find("was not written!"), std::string::npos) << msg;
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.x")));
}

TEST(DataFile, ReadsTobFilesWithTheTobReader) {
  Ttemp_dir dir;
  std::string msg;
  write_tob(dir.file("in.TOB"), small_dataset(), msg);
  ASSERT_EQ(msg, "");
  // The .dat copy shows that a name not ending in .mrd goes to the TOB reader whatever its
  // extension.
  std::filesystem::copy_file(dir.file("in.TOB"), dir.file("in.dat"));
  for (const char* name : {"in.TOB", "in.dat"}) {
    Topddata direct, dispatched;
    init_opddata(direct);
    init_opddata(dispatched);
    // The "stale" message checks that read_data_file clears it on success.
    std::string direct_msg, dispatched_msg = "stale";
    read_tob(dir.file(name), direct, direct_msg);
    read_data_file(dir.file(name), dispatched, dispatched_msg);
    EXPECT_EQ(dispatched_msg, "");
    EXPECT_EQ(dispatched.names, direct.names);
    EXPECT_EQ(dispatched.info_lines, direct.info_lines);
    EXPECT_EQ(dispatched.columns[0].values, direct.columns[0].values);
    EXPECT_EQ(dispatched.columns[1].texts, direct.columns[1].texts);
  }
  Topddata data;
  init_opddata(data);
  // A .mrd name takes the MRD path, and a missing file there must produce a message.
  read_data_file(dir.file("missing.mrd"), data, msg);
  EXPECT_NE(msg, "");
}

}  // namespace
