// quenor-cli plot, run as the separate program it is.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/plot/figure_style.h"
#include "files/data_file.h"
#include "tests/plot/plot_fixture.h"

namespace {

namespace fs = std::filesystem;

// Reads the file as raw bytes. A missing file gives an empty string: the stream fails to open and
// the iterator range is then empty.
std::string read_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// status holds the CLI's exit code, or -1 when it did not exit normally (for example, killed by a
// signal). err holds the whole of its standard error.
struct Tplot_run {
  int status = -1;
  std::string err;
};

class CliPlot : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs the string's writable buffer, and
    // pattern then names the created directory. A null result means no directory was made, and the
    // ASSERT ends SetUp.
    std::string pattern = (fs::temp_directory_path() / "quenor-plot-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    // out is made up front because UsageErrorsWriteNothing calls fs::is_empty on it, which needs
    // it to exist.
    fs::create_directories(dir + "/out");
    // Every run passes this file with --store, so the CLI reads it as its store.
    std::ofstream(dir + "/user.reg", std::ios::binary) << "REGEDIT4\r\n";
    std::string msg;
    // The same result is written twice, as TOB and as ASCII, so a_eps and b_eps differ only in
    // format.
    const Topddata result = known_result(30);
    write_data_file(Toutput_type::tob, dir + "/a_eps.tob", result, msg);
    write_data_file(Toutput_type::ascii, dir + "/b_eps.dat", result, msg);
    // msg is checked once, after both writes.
    ASSERT_EQ(msg, "");
  }
  void TearDown() override { fs::remove_all(dir); }

  // Standard error goes to dir/stderr so it can be compared whole; stdin comes from /dev/null so
  // the CLI never waits on input. args and dir are pasted in unquoted, so they must hold no spaces
  // or shell characters.
  Tplot_run run(const std::string& args) const {
    const std::string command = std::string(QUENOR_CLI) + " plot --store " + dir + "/user.reg " +
                                args + " 2>" + dir + "/stderr </dev/null >/dev/null";
    const int raw = std::system(command.c_str());
    // std::system returns a wait status; WEXITSTATUS gives the exit code only when WIFEXITED
    // holds.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_text(dir + "/stderr")};
  }

  std::string dir;
};

// The missing file sits between the two readable ones. The run ends with status 1, and stderr
// holds only that file's line, yet both others are still drawn.
TEST_F(CliPlot, UnreadableFileIsReportedAfterTheOthers) {
  const std::string missing = dir + "/missing_eps.tob";
  const Tplot_run r = run("--size 900x650 -o " + dir + "/out " + dir + "/a_eps.tob " + missing +
                          " " + dir + "/b_eps.dat");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, missing + ": input file: " + missing + " not found\n");
  for (const char* name : {"a_eps_profile.png", "b_eps_profile.png"}) {
    // A missing picture loads as a null QImage whose size is invalid, so the size check also
    // proves the file exists.
    const QImage image(QString::fromStdString(dir + "/out/" + name));
    EXPECT_EQ(image.size(), QSize(900, 650)) << name;
  }
  EXPECT_FALSE(fs::exists(dir + "/out/missing_eps_profile.png"));
}

// With -o dir, both inputs map to dir/a_eps_profile.png. The second is refused, and the first
// one's picture is kept.
TEST_F(CliPlot, SameNameTwiceKeepsTheFirstPicture) {
  fs::copy_file(dir + "/a_eps.tob", dir + "/out/a_eps.dat");
  const Tplot_run r = run("-o " + dir + " " + dir + "/a_eps.tob " + dir + "/out/a_eps.dat");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, dir + "/out/a_eps.dat: \"" + dir +
                       "/a_eps_profile.png\" was already drawn for " + dir + "/a_eps.tob\n");
  EXPECT_TRUE(fs::exists(dir + "/a_eps_profile.png"));
}

TEST_F(CliPlot, MissingOutputDirectoryIsCreatedAndAFileInItsWayFails) {
  const Tplot_run created = run("-o " + dir + "/new/deeper " + dir + "/a_eps.tob");
  EXPECT_EQ(created.status, 0) << created.err;
  EXPECT_TRUE(fs::exists(dir + "/new/deeper/a_eps_profile.png"));

  // a_eps.tob is a regular file, so no directory can be made beneath it.
  const Tplot_run blocked = run("-o " + dir + "/a_eps.tob/sub " + dir + "/a_eps.tob");
  EXPECT_EQ(blocked.status, 1);
  // rfind(prefix, 0) can match only at position 0, so comparing it to 0 tests that err starts with
  // the prefix.
  EXPECT_EQ(blocked.err.rfind("plot: cannot create the output directory", 0), 0u) << blocked.err;
}

// --at draws the spectra of an input file (a synthetic cast) per coordinate; a result file has
// none and says what is needed, an unreadable file fails, and the other files are still drawn.
TEST_F(CliPlot, SpectraOfInputFilesAndCleanFailuresOfTheOthers) {
  const std::string synth =
      std::string(QUENOR_CLI) + " synth --minutes 1 -o " + dir + " cast.mrd >/dev/null 2>&1";
  // The ASSERT stops the test if synth fails, since cast.mrd would then be missing.
  ASSERT_EQ(std::system(synth.c_str()), 0);
  const std::string missing = dir + "/missing.mrd";
  // Spectrum pictures are named with two decimals: 30.456 becomes 30.46, as the list below
  // expects.
  const Tplot_run r = run("--size 800x600 --at 20 --at 30.456 -o " + dir + "/out " + dir +
                          "/a_eps.tob " + missing + " " + dir + "/cast.mrd");
  EXPECT_EQ(r.status, 1);
  // The messages come in input order, and cast.mrd, the last input, adds none.
  EXPECT_EQ(r.err, dir +
                       "/a_eps.tob: a result holds no spectra; draw them from the input file it "
                       "was processed from (MRD, or TOB without an \"epsilon\" or \"pshear\" "
                       "column)\n" +
                       missing + ": input file: " + missing +
                       " file not found or file reading error\n");
  for (const char* name : {"a_eps_profile.png", "cast_profile.png", "cast_spectra_20.00.png",
                           "cast_spectra_30.46.png"}) {
    const QImage image(QString::fromStdString(dir + "/out/" + name));
    EXPECT_EQ(image.size(), QSize(800, 600)) << name;
  }
  // a_eps.tob gets its profile picture but no spectra, and the missing file gets neither.
  EXPECT_FALSE(fs::exists(dir + "/out/a_eps_spectra_20.00.png"));
  EXPECT_FALSE(fs::exists(dir + "/out/missing_spectra_20.00.png"));
}

// --profile picks a profile of a yo-yo recording processed with profiles=1, named by its number.
TEST_F(CliPlot, ChosenProfileOfAYoYoRecording) {
  const std::string synth = std::string(QUENOR_CLI) + " synth --minutes 3 --casts 3 -o " + dir +
                            " yo.mrd >/dev/null 2>&1";
  ASSERT_EQ(std::system(synth.c_str()), 0);
  // The chosen profile is named p03, padded to two digits.
  const Tplot_run drawn = run("--set profiles=1 --profile 3 --at 20 -o " + dir + "/out " + dir + "/yo.mrd");
  EXPECT_EQ(drawn.status, 0) << drawn.err;
  for (const char* name : {"yo_p03_profile.png", "yo_p03_spectra_20.00.png"})
    EXPECT_TRUE(fs::exists(dir + "/out/" + name)) << name;
  // Asking past the three casts gives status 1 and writes no picture.
  const Tplot_run past = run("--set profiles=1 --profile 4 -o " + dir + "/out " + dir + "/yo.mrd");
  EXPECT_EQ(past.status, 1);
  EXPECT_EQ(past.err, dir + "/yo.mrd: profile 4 was asked for; the recording holds 3\n");
  EXPECT_FALSE(fs::exists(dir + "/out/yo_p04_profile.png"));
  // The first profile drawn with and without --profile 1: the same figure, but the chosen one's
  // title names its number, so the pictures differ in the title strip and nowhere else.
  ASSERT_EQ(run("--set profiles=1 --profile 1 -o " + dir + "/out " + dir + "/yo.mrd").status, 0);
  // Without --profile, the picture has no pNN part, so the two runs write different files.
  ASSERT_EQ(run("--set profiles=1 -o " + dir + "/out " + dir + "/yo.mrd").status, 0);
  const QImage numbered(QString::fromStdString(dir + "/out/yo_p01_profile.png"));
  const QImage plain(QString::fromStdString(dir + "/out/yo_profile.png"));
  ASSERT_EQ(numbered.size(), plain.size());
  // The rows above 2.2 times the figure's font size, for this image size, count as the title
  // strip.
  const int title_rows = static_cast<int>(figure_font_pixels(QSizeF(numbered.size())) * 2.2);
  bool title_differs = false;
  bool rest_differs = false;
  for (int y = 0; y < numbered.height(); ++y)
    for (int x = 0; x < numbered.width(); ++x)
      (y < title_rows ? title_differs : rest_differs) |= numbered.pixel(x, y) != plain.pixel(x, y);
  EXPECT_TRUE(title_differs);
  EXPECT_FALSE(rest_differs);
}

// Each usage error must exit with status 2, start stderr with the given text and leave out empty.
TEST_F(CliPlot, UsageErrorsWriteNothing) {
  struct Tcase {
    std::string args;
    std::string err_start;
  };
  const std::vector<Tcase> cases = {
      {"-o " + dir + "/out --at nan " + dir + "/a_eps.tob", "plot: --at needs a finite number"},
      {"-o " + dir + "/out --size 10x10 " + dir + "/a_eps.tob", "plot: --size \"10x10\""},
      {"-o " + dir + "/out --profile -1 " + dir + "/a_eps.tob",
       "quenor-cli plot: --profile: profiles count from 1"},
      {"-o " + dir + "/out --profile 0 " + dir + "/a_eps.tob",
       "quenor-cli plot: --profile: profiles count from 1"},
  };
  for (const Tcase& c : cases) {
    const Tplot_run r = run(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    // If err is shorter than the prefix, substr returns all of err, and the comparison fails.
    EXPECT_EQ(r.err.substr(0, c.err_start.size()), c.err_start) << r.err;
    EXPECT_TRUE(fs::is_empty(dir + "/out")) << c.args;
  }
}

}  // namespace
