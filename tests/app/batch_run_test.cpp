/*
 * Tests the batch entry point processdata and the output naming helpers against synthetic casts.
 * The suite fixture writes three MRD recordings and one TOB table into a temporary directory once,
 * and each test then works in its own in/ and out/ subdirectories. run_batch stands in for the
 * dialogs with callbacks that record the proposed name, the file errors and the progress. Tests
 * check the error order, the sorted list of output files and their bytes, comparing one job
 * against several. stage_logs runs the shear and eps stages directly to derive the header lines a
 * run should write. The global mean-velocity threshold is reset by the test that changes it.
 */
#include "app/batch_run.h"

#include "app/checkparameter.h"
#include "app/stage_params.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "dataset/opd_data.h"
#include "files/data_file.h"
#include "files/tob_writer.h"
#include "pipeline/vmean_threshold.h"
#include "synth/synthetic_mrd.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened yields an empty string, because the stream buffer reports end of
// input at once.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const std::string& path, const std::string& content) {
  // The temporary stream is flushed and closed at the end of the statement; binary mode writes the
  // bytes without newline translation.
  std::ofstream(path, std::ios::binary) << content;
}

// Everything one processdata call reported, filled in by the callbacks in run_batch.
struct Trun_record {
  Tbatch_result result;
  std::string proposed_name;
  std::vector<std::pair<std::string, std::string>> errors;
  // Each progress report as (position, maximum, current file), in the order the callbacks fired.
  std::vector<std::tuple<int, int, std::string>> progress;
  std::string validation_message;
};

// Runs the batch with a dialog that confirms `out_dir` and records every callback.
Trun_record run_batch(Tsettings& settings, const std::vector<std::string>& files,
                      const std::string& out_dir, int jobs = 1) {
  Trun_record record;
  Tbatch_callbacks callbacks;
  // Records the name the run proposes, then confirms a directory derived from a made-up file in
  // out_dir. output_directory_of keeps the trailing slash, so work/out becomes work/out/.
  callbacks.choose_output_directory = [&](const Tsettings&, const std::string& proposed,
                                          std::string& save_path) {
    record.proposed_name = proposed;
    save_path = output_directory_of(out_dir + "/whatever.xyz");
    return true;
  };
  callbacks.show_file_error = [&](const std::string& file, const std::string& message) {
    record.errors.emplace_back(file, message);
  };
  callbacks.show_validation_error = [&](const std::string& message) {
    record.validation_message = message;
  };
  callbacks.report_progress = [&](int position, int maximum, const std::string& file) {
    record.progress.emplace_back(position, maximum, file);
  };
  // The record is captured by reference in every callback, so it must outlive this call; it does,
  // since it is returned by value afterwards.
  record.result = processdata(settings, files, callbacks, jobs);
  return record;
}

Tsettings test_settings() {
  Tsettings s;
  default_settings(s);
  return s;
}

// Synthetic casts shared by every test: two MRD recordings and the first one as a TOB table.
class BatchRun : public ::testing::Test {
 protected:
  // Runs once for the whole suite. mkdtemp replaces the XXXXXX in place, so it needs the string's
  // writable buffer. Seeds 1 and 2 become cast1.mrd and cast2.mrd (0.35 minutes at 0.7); seed 3
  // becomes short.mrd (0.1 minutes at 0.5).
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "quenor-batch-XXXXXX").string();
    // In a void function ASSERT_* only returns from SetUpTestSuite; the tests still run against
    // whatever was created.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    source_dir = pattern;
    for (std::uint64_t seed : {1u, 2u, 3u}) {
      Tsynthparams params;
      params.minutes = seed == 3 ? 0.1 : 0.35;
      params.speed = seed == 3 ? 0.5 : 0.7;
      params.seed = seed;
      std::string msg;
      const std::string path = source_dir + "/" +
                               (seed == 3 ? std::string("short") : "cast" + std::to_string(seed)) +
                               ".mrd";
      write_synthetic_cast(params, path, msg);
      ASSERT_EQ(msg, "");
      // Reading cast1.mrd back and writing it as cast1.tob gives the table reader the same data
      // the raw reader sees.
      if (seed == 1) {
        Topddata data;
        init_opddata(data);
        read_data_file(path, data, msg);
        ASSERT_EQ(msg, "");
        write_tob(source_dir + "/cast1.tob", data, msg);
        ASSERT_EQ(msg, "");
      }
    }
  }
  // The per-test work directories lie under source_dir, so this also removes them.
  static void TearDownTestSuite() { fs::remove_all(source_dir); }

  void SetUp() override {
    // Naming the work directory after the running test keeps each test's inputs and outputs apart
    // inside the shared directory.
    work = source_dir + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(work + "/in");
    fs::create_directories(work + "/out");
  }

  // Copies a source file into the test's input directory under `name`.
  std::string input(const std::string& source, const std::string& name) {
    const std::string path = work + "/in/" + name;
    // overwrite_existing lets a test copy the same source under the same name more than once.
    fs::copy_file(source_dir + "/" + source, path, fs::copy_options::overwrite_existing);
    return path;
  }
  std::string out(const std::string& name) const { return work + "/out/" + name; }
  // Sorted so that comparisons do not depend on directory order. Directories are listed too, and
  // some tests create them on purpose.
  std::vector<std::string> out_files() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(work + "/out")) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  static inline std::string source_dir;
  std::string work;
};

// The missing file sits between two good ones, so the run must report it and still process the
// third.
TEST_F(BatchRun, MissingSecondFileGivesTwoResultsAndOneMessageInOrder) {
  Tsettings s = test_settings();
  const std::string first = input("cast1.mrd", "a.mrd");
  const std::string missing = work + "/in/b.tob";
  const std::string third = input("cast2.mrd", "c.mrd");
  const Trun_record r = run_batch(s, {first, missing, third}, work + "/out");
  EXPECT_EQ(r.result.outcome, Tbatch_outcome::finished);
  EXPECT_EQ(r.result.failed_files, 1);
  // The proposed name comes from the first input, with its extension replaced by .tob.
  EXPECT_EQ(r.proposed_name, "a.tob");
  // The directory confirmed in the callback ends up in the caller's settings.
  EXPECT_EQ(s.save_path, work + "/out/");
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].first, missing);
  EXPECT_EQ(r.errors[0].second, "input file: " + missing + " not found");
  EXPECT_EQ(out_files(), (std::vector<std::string>{"a_eps.tob", "c_eps.tob"}));
  // Progress starts at 0, never goes back, and ends at its maximum with no current file.
  ASSERT_GE(r.progress.size(), 2u);
  // The maximum is the number of inputs (3), and the first report names the first file at position
  // 0.
  EXPECT_EQ(r.progress.front(), std::make_tuple(0, 3, first));
  // The last report is position 3 of 3 with an empty file name.
  EXPECT_EQ(r.progress.back(), std::make_tuple(3, 3, std::string()));
  for (std::size_t i = 1; i < r.progress.size(); ++i) {
    EXPECT_LE(std::get<0>(r.progress[i - 1]), std::get<0>(r.progress[i]));
  }
}

// The reader is chosen from the last extension regardless of letter case, and the output name
// replaces only that extension.
TEST_F(BatchRun, ReaderFollowsTheExtensionAndNamesReplaceIt) {
  Tsettings s = test_settings();
  const std::vector<std::string> files = {
      input("cast1.mrd", "a.MRD"),     // raw file, any letter case
      input("cast1.tob", "b.txt"),     // any other extension: table reader
      input("cast1.tob", "c"),         // no extension: table reader, suffix appended
      input("cast1.mrd", "d.v2.mrd"),  // only the last extension is replaced
      input("cast1.mrd", "e.txt"),     // a raw file under another extension is not read as raw
  };
  const Trun_record r = run_batch(s, files, work + "/out");
  EXPECT_EQ(r.proposed_name, "a.tob");
  // e.txt is missing because its raw content fails the table reader. c gets the suffix appended,
  // and d.v2 keeps its inner dot.
  EXPECT_EQ(out_files(),
            (std::vector<std::string>{"a_eps.tob", "b_eps.tob", "c_eps.tob", "d.v2_eps.tob"}));
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].first, files[4]);
}

// Only a dot in the file name counts: /data.v1/cast has no extension, a trailing dot is dropped,
// and a.b.c loses only .c.
TEST(OutputNaming, ReplacesTheExtensionOfTheNameOnly) {
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"/data/cast07.mrd", "_eps.tob", "/out/cast07_eps.tob"},
      {"cast07.MRD", "_shear.dat", "/out/cast07_shear.dat"},
      {"/data.v1/cast", "_eps.mat", "/out/cast_eps.mat"},
      {"/data/cast.", "_eps.tob", "/out/cast_eps.tob"},
      {"/data/a.b.c", "_eps.tob", "/out/a.b_eps.tob"},
  };
  for (const auto& [input, suffix, expected] : cases) {
    EXPECT_EQ(output_file_path("/out/", input, suffix), expected) << input;
  }
  // The result keeps the trailing slash, and a file in the root gives "/".
  EXPECT_EQ(output_directory_of("/e/out/whatever.xyz"), "/e/out/");
  EXPECT_EQ(output_directory_of("/whatever.xyz"), "/");
}

// The processing-information lines, computed here by running the two stages directly.
struct Texpected_log {
  std::vector<std::string> input_lines;
  std::vector<std::string> shear_lines;
  std::vector<std::string> eps_lines;
};

// Settings are taken by value and checked with checkparameter before shear_params and eps_params
// are built from them. The input lines are kept as read, while the stage lines get the prefix the
// batch writer puts on them.
Texpected_log stage_logs(Tsettings s, const std::string& file) {
  std::string message;
  EXPECT_TRUE(checkparameter(s, message));
  Texpected_log log;
  Topddata data;
  init_opddata(data);
  std::string msg;
  read_data_file(file, data, msg);
  EXPECT_EQ(msg, "");
  log.input_lines = data.info_lines;
  // process_eps needs the column names the shear stage returns, so the stages must run in this
  // order.
  const Tshear_names names = process_shear(data, shear_params(s), log.shear_lines, msg);
  EXPECT_EQ(msg, "");
  process_eps(data, eps_params(s, names), log.eps_lines, msg);
  EXPECT_EQ(msg, "");
  const std::string prefix = "## Quenor 1.05: ";
  for (std::string& line : log.shear_lines) line = prefix + line;
  for (std::string& line : log.eps_lines) line = prefix + line;
  return log;
}

// The header lines of a written TOB file, without the row-count line the writer adds.
std::vector<std::string> info_lines_of(const std::string& path) {
  Topddata data;
  init_opddata(data);
  std::string msg;
  read_data_file(path, data, msg);
  EXPECT_EQ(msg, "") << path;
  EXPECT_FALSE(data.info_lines.empty());
  // The writer appends a "Lines : " row-count line last; it is dropped because the expected lines
  // do not contain it.
  if (!data.info_lines.empty() && data.info_lines.back().starts_with("Lines : ")) {
    data.info_lines.pop_back();
  }
  return data.info_lines;
}

// a is taken by value, so the caller's vector is left unchanged.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// With out_pinfo set, the shear file holds input+shear lines and the result file holds
// input+shear+eps lines; without it, both hold the input lines only.
TEST_F(BatchRun, ProcessingInformationFollowsTheSetting) {
  const std::string file = input("cast1.mrd", "a.mrd");
  Tsettings s = test_settings();
  s.sname_shear = "she1,she2";
  s.shear_sensi = "0.003,0.003";
  s.sname_alig = "temp";
  s.press_alig = "0.05";
  const Texpected_log log = stage_logs(s, file);
  ASSERT_FALSE(log.shear_lines.empty());
  ASSERT_FALSE(log.eps_lines.empty());
  for (bool pinfo : {true, false}) {
    SCOPED_TRACE(pinfo ? "out_pinfo on" : "out_pinfo off");
    // Emptied before each pass so that only files written in this pass are read back.
    fs::remove_all(work + "/out");
    fs::create_directories(work + "/out");
    s.out_pinfo = pinfo;
    s.out_shear = true;
    const Trun_record r = run_batch(s, {file}, work + "/out");
    // The streamed message is only evaluated when the assertion fails, so errors[0] exists
    // whenever it is read.
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].second;
    const std::vector<std::string> shear = info_lines_of(out("a_shear.tob"));
    const std::vector<std::string> result = info_lines_of(out("a_eps.tob"));
    if (pinfo) {
      EXPECT_EQ(shear, joined(log.input_lines, log.shear_lines));
      EXPECT_EQ(result, joined(joined(log.input_lines, log.shear_lines), log.eps_lines));
    } else {
      EXPECT_EQ(shear, log.input_lines);
      EXPECT_EQ(result, log.input_lines);
    }
  }
}

// Under the default eps_method, changing fft_len and diss_len must leave both outputs byte for
// byte the same and add no section file.
TEST_F(BatchRun, QuickEstimateOutputIgnoresTheCorrectedEstimateLengths) {
  const std::string file = input("cast1.mrd", "a.mrd");
  Tsettings s = test_settings();
  s.sname_shear = "she1,she2";
  s.shear_sensi = "0.003,0.003";
  s.out_shear = true;
  ASSERT_TRUE(run_batch(s, {file}, work + "/out").errors.empty());
  const std::string shear = read_file(out("a_shear.tob"));
  const std::string profile = read_file(out("a_eps.tob"));
  ASSERT_FALSE(profile.empty());
  s.fft_len = 256;
  s.diss_len = 4096;
  fs::remove_all(work + "/out");
  fs::create_directories(work + "/out");
  ASSERT_TRUE(run_batch(s, {file}, work + "/out").errors.empty());
  EXPECT_EQ(read_file(out("a_shear.tob")), shear);
  EXPECT_EQ(read_file(out("a_eps.tob")), profile);
  EXPECT_EQ(out_files(), (std::vector<std::string>{"a_eps.tob", "a_shear.tob"}));
}

// eps_method 1 selects the corrected estimate, which adds a_sections.tob and names its lengths in
// a header line.
TEST_F(BatchRun, CorrectedEstimateWritesTheSectionFileAndNamesItsLengths) {
  const std::string file = input("cast1.mrd", "a.mrd");
  Tsettings s = test_settings();
  s.sname_shear = "she1,she2";
  s.shear_sensi = "0.003,0.003";
  s.eps_method = 1;
  s.fft_len = 512;
  s.diss_len = 1536;
  const Trun_record r = run_batch(s, {file}, work + "/out");
  ASSERT_TRUE(r.errors.empty()) << r.errors[0].second;
  EXPECT_EQ(out_files(), (std::vector<std::string>{"a_eps.tob", "a_sections.tob"}));
  const std::vector<std::string> info = info_lines_of(out("a_eps.tob"));
  const std::string named =
      "## Quenor 1.05: corrected_eps, dissipation rate column \"epsilon2\" calculated by the "
      "corrected estimate, fft_len = 512, diss_len = 1536";
  EXPECT_NE(std::find(info.begin(), info.end(), named), info.end());
  // The section table carries the same header lines as the profile result.
  EXPECT_EQ(info_lines_of(out("a_sections.tob")), info);
  Topddata sections, profile;
  init_opddata(sections);
  init_opddata(profile);
  std::string msg;
  read_data_file(out("a_sections.tob"), sections, msg);
  read_data_file(out("a_eps.tob"), profile, msg);
  ASSERT_EQ(msg, "");
  EXPECT_GE(find_column(sections, "flags2"), 0);
  EXPECT_GE(find_column(profile, "n_good"), 0);
  // The section table has more rows than the profile, since a profile row can stand for several
  // sections.
  EXPECT_GT(sections.row_count, profile.row_count);
  // Each init_opddata is paired with free_opddata once the data is no longer read.
  free_opddata(sections);
  free_opddata(profile);

  // Several files at once give the same bytes as one at a time.
  const std::vector<std::string> files = {file, input("cast2.mrd", "b.mrd"),
                                          input("cast1.mrd", "c.mrd")};
  fs::remove_all(work + "/out");
  fs::create_directories(work + "/out");
  // One job first, then three jobs over the same three inputs. out_files is sorted, so index i
  // names the same file in both runs.
  ASSERT_TRUE(run_batch(s, files, work + "/out", 1).errors.empty());
  std::vector<std::string> one_job;
  for (const std::string& name : out_files()) one_job.push_back(read_file(out(name)));
  fs::remove_all(work + "/out");
  fs::create_directories(work + "/out");
  ASSERT_TRUE(run_batch(s, files, work + "/out", 3).errors.empty());
  // Three inputs with a result and a section file each give six files.
  ASSERT_EQ(out_files().size(), 6u);
  for (std::size_t i = 0; i < one_job.size(); ++i) {
    EXPECT_EQ(read_file(out(out_files()[i])), one_job[i]) << out_files()[i];
  }
}

// A failed file leaves no result: the shear file written before a failing profile result is
// not left behind either.
TEST_F(BatchRun, FailedResultStepLeavesNoResultAndTheRunGoesOn) {
  Tsettings s = test_settings();
  s.out_shear = true;
  const std::string a = input("cast1.mrd", "a.mrd");
  const std::string b = input("cast1.mrd", "b.mrd");
  const std::string c = input("cast2.mrd", "c.mrd");
  // A directory where a file should go makes that writer fail.
  fs::create_directories(out("a_eps.tob"));
  fs::create_directories(out("b_shear.tob"));
  const Trun_record r = run_batch(s, {a, b, c}, work + "/out");
  ASSERT_EQ(r.errors.size(), 2u);
  EXPECT_EQ(r.errors[0].first, a);
  EXPECT_EQ(r.errors[0].second, "File I/O error\r\noutput file \"" + out("a_eps.tob") +
                                    "\" was not written! (is a directory)");
  EXPECT_EQ(r.errors[1].first, b);
  EXPECT_EQ(r.errors[1].second, "File I/O error\r\noutput file \"" + out("b_shear.tob") +
                                    "\" was not written! (is a directory)");
  EXPECT_FALSE(fs::exists(out("a_shear.tob"))) << "a failed profile result ends that file";
  EXPECT_FALSE(fs::exists(out("b_eps.tob"))) << "a failed shear file ends that file";
  EXPECT_TRUE(fs::is_regular_file(out("c_shear.tob")));
  EXPECT_TRUE(fs::is_regular_file(out("c_eps.tob")));
  // Only the files named above: the failing writers left no temporary files behind.
  EXPECT_EQ(out_files(),
            (std::vector<std::string>{"a_eps.tob", "b_shear.tob", "c_eps.tob", "c_shear.tob"}));
}

// A later output refused (the section table of the corrected estimate) takes back the profile
// result already written for that file; an older result at its path stays as it was.
TEST_F(BatchRun, RefusedSectionFileTakesBackTheProfileResult) {
  Tsettings s = test_settings();
  s.eps_method = 1;
  const std::string a = input("cast1.mrd", "a.mrd");
  // A previous result that has to survive the failed run unchanged.
  std::ofstream(out("a_eps.tob"), std::ios::binary) << "an older result";
  fs::create_directories(out("a_sections.tob"));
  const Trun_record r = run_batch(s, {a}, work + "/out");
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_NE(r.errors[0].second.find(out("a_sections.tob")), std::string::npos)
      << r.errors[0].second;
  std::ifstream older(out("a_eps.tob"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(older), {}), "an older result");
  // a_sections.tob here is the directory made above.
  EXPECT_EQ(out_files(), (std::vector<std::string>{"a_eps.tob", "a_sections.tob"}));
}

// A run of the good file alone gives the reference bytes; the same file after a failing one must
// come out identical.
TEST_F(BatchRun, FailedFileLeavesNothingInTheNextFilesOutput) {
  Tsettings s = test_settings();
  const std::string good = input("cast2.mrd", "good.mrd");
  ASSERT_TRUE(run_batch(s, {good}, work + "/out").errors.empty());
  const std::string alone = read_file(out("good_eps.tob"));
  ASSERT_FALSE(alone.empty());
  // Removed so that the second run has to write it again.
  fs::remove(out("good_eps.tob"));
  // The short cast never reaches the pressure range, so its shear stage fails after the
  // spike check, smoothing, time and velocity steps have logged their lines.
  const std::string shallow = input("short.mrd", "shallow.mrd");
  const Trun_record r = run_batch(s, {shallow, good}, work + "/out");
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].first, shallow);
  EXPECT_EQ(read_file(out("good_eps.tob")), alone);
  EXPECT_EQ(out_files(), std::vector<std::string>{"good_eps.tob"});
}

TEST_F(BatchRun, ReaderExceptionEndsOnlyThatFile) {
  // A sensor line naming a probe the header never declared makes the raw reader throw.
  std::string content = read_file(source_dir + "/cast1.mrd");
  // Changing "s,1," to "s,7," (four characters) makes the sensor line name probe 7.
  const std::size_t at = content.find("s,1,press,");
  ASSERT_NE(at, std::string::npos);
  content.replace(at, 4, "s,7,");
  const std::string broken = work + "/in/broken.mrd";
  write_file(broken, content);
  Tsettings s = test_settings();
  const std::string before = input("cast1.mrd", "before.mrd");
  const std::string after = input("cast2.mrd", "after.mrd");
  const Trun_record r = run_batch(s, {before, broken, after}, work + "/out");
  ASSERT_EQ(r.errors.size(), 1u);
  EXPECT_EQ(r.errors[0].first, broken);
  // The reader's exception is turned into a file error naming the file, and the run goes on to the
  // next file.
  EXPECT_TRUE(
      r.errors[0].second.starts_with("unexpected error in the reader: input file: " + broken))
      << r.errors[0].second;
  EXPECT_NE(r.errors[0].second.find("undeclared probe 7"), std::string::npos);
  // Both neighbours of the broken file are written.
  EXPECT_EQ(out_files(), (std::vector<std::string>{"after_eps.tob", "before_eps.tob"}));
}

// The threshold is process-wide state: a run that aligns files leaves the threshold behind, and a
// run that never reads its files leaves it untouched.
TEST_F(BatchRun, MeanVelocityThresholdChangesOnlyWhenAFileRunsTheAlignment) {
  // A first run with minimum speed 5 m/s, then a run with minimum speed 0 that aligns the
  // 0.7 m/s cast with the threshold the first run left behind.
  const std::string too_low = "wrong data, vertical velocity to low!";
  struct Tcase {
    const char* what;
    std::vector<std::string> first_inputs;
    double threshold_after_first;
    std::string second_error;
  };
  const std::vector<Tcase> cases = {
      {"the first run's files are never read",
       {work + "/in/missing1.mrd", work + "/in/missing2.mrd"},
       vmean_threshold_initial,
       ""},
      {"the first run's files are aligned",
       {input("cast1.mrd", "a1.mrd"), input("cast1.mrd", "a2.mrd")},
       5.0,
       too_low},
  };
  const std::string cast = input("cast1.mrd", "b.mrd");
  for (const Tcase& c : cases) {
    // Reset for each case. Within a case, the jobs=2 pass starts from whatever the jobs=1 pass
    // left.
    set_vmean_threshold(vmean_threshold_initial);
    for (int jobs : {1, 2}) {
      Tsettings s = test_settings();
      s.sname_alig = "temp";
      s.press_alig = "0.1";
      s.minspeed = 5.0;
      // Two files, so that two workers take part when jobs is 2.
      run_batch(s, c.first_inputs, work + "/out", jobs);
      // With jobs 2, each of the two workers aligns one file, and the threshold must come out the
      // same as with one job.
      EXPECT_EQ(vmean_threshold(), c.threshold_after_first) << c.what;
      s.minspeed = 0.0;
      const Trun_record second = run_batch(s, {cast}, work + "/out", jobs);
      // Aligning files left the threshold at 5, so the 0.7 m/s cast is refused even though
      // minspeed is now 0.
      EXPECT_EQ(second.errors.empty() ? "" : second.errors[0].second, c.second_error) << c.what;
    }
  }
  // Restored so that later tests start from the initial threshold.
  set_vmean_threshold(vmean_threshold_initial);
}

// Two short casts and a missing file fail. The errors must come in list order (indices 0, 2, 5)
// whether one or two jobs run.
TEST_F(BatchRun, ParallelRunWritesTheSameFilesAndReportsInListOrder) {
  const std::vector<std::string> files = {
      input("short.mrd", "s1.mrd"), input("cast1.mrd", "a.mrd"), work + "/in/missing.mrd",
      input("cast2.mrd", "b.mrd"),  input("cast1.tob", "c.tob"), input("short.mrd", "s2.mrd"),
  };
  // Each output type is run with 1 and 2 jobs, and the resulting files are compared.
  for (int out_type : {1, 2, 3}) {
    SCOPED_TRACE("out_type " + std::to_string(out_type));
    std::vector<std::vector<std::pair<std::string, std::string>>> errors;
    for (int jobs : {1, 2}) {
      // A separate directory for each (out_type, jobs) pair keeps the runs from overwriting each
      // other.
      const std::string dir =
          work + "/out/" + std::to_string(out_type) + "-" + std::to_string(jobs);
      fs::create_directories(dir);
      Tsettings s = test_settings();
      s.out_type = out_type;
      s.out_shear = true;
      s.sname_alig = "temp";
      s.press_alig = "0.1";
      errors.push_back(run_batch(s, files, dir, jobs).errors);
    }
    ASSERT_EQ(errors[0].size(), 3u);
    EXPECT_EQ(errors[0][0].first, files[0]);
    EXPECT_EQ(errors[0][1].first, files[2]);
    EXPECT_EQ(errors[0][2].first, files[5]);
    // The parallel run must report the same files with the same messages in the same order.
    EXPECT_EQ(errors[1], errors[0]);
    const std::string one = work + "/out/" + std::to_string(out_type) + "-1";
    std::size_t compared = 0;
    for (const auto& entry : fs::directory_iterator(one)) {
      const std::string name = entry.path().filename().string();
      const std::string sequential = read_file(entry.path().string());
      const std::string parallel =
          read_file(work + "/out/" + std::to_string(out_type) + "-2/" + name);
      // The sizes are compared first, so the offset comparison below covers the whole of both
      // files.
      ASSERT_EQ(parallel.size(), sequential.size()) << name;
      // A MAT-file's 116-byte descriptive text holds its creation time.
      const std::size_t from = out_type == 3 ? 116 : 0;
      EXPECT_TRUE(parallel.compare(from, std::string::npos, sequential, from) == 0) << name;
      ++compared;
    }
    // The three readable inputs (a, b and c) give a shear file and a result file each.
    EXPECT_EQ(compared, 6u) << "three inputs give a shear and a result file each";
  }
}

}  // namespace
