// Combining profile results into a cruise file: the grid, the order, the columns, the refusals
// and the growth of an existing cruise file. Results are datasets handed over by the reader the
// request names (the files exist for their names and digests), so every case is exact.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>
#include <tuple>

#include "app/cruise_combine.h"
#include "files/file_io.h"
#include "files/netcdf_reading.h"
#include "files/netcdf_writer.h"
#include "files/sha256.h"
#include "tests/files/tob_fixture.h"

namespace {

// Short alias so the expected grids below read as rows of numbers, with missing cells shown as m.
constexpr double m = missing_value;
constexpr double day_2024 = 45292.0;  // 2024-01-01 00:00 as a date-time value

// Describes one binned result to build. The defaults give a vertical profile with three pressure
// bins 5.5, 6.0 and 6.5, step 0.5, starting at day_2024. The info line records an averaging
// interval equal to step, which is why the refusal test changes both together.
struct Tbins {
  double first = 5.5;
  int count = 3;
  double step = 0.5;
  double start = day_2024;  // date-time value, or m
  bool towed = false;
  bool corrected = false;  // with the corrected estimate's quality flags
  bool extra = false;      // with a column the others lack
  std::vector<std::string> info = {"## Quenor 1.05: press_av, data averaged over interval = 0.5"};
};

// A binned result: the coordinate, temperature, log10 epsilon and whatever `b` asks for.
Topddata result_of(const Tbins& b, double base) {
  // Builds the dataset in memory; nothing is written to disk here, since the fixture hands it out
  // through read_result.
  Topddata d;
  init_opddata(d);
  d.starttime = b.start;
  d.latitude = 54.0 + base;
  d.longitude = 10.0;
  d.info_lines = b.info;
  append_lines(d, b.count);
  std::vector<double> coord, temp, eps, flags, fluo;
  for (int i = 0; i < b.count; ++i) {
    // The values are chosen so each profile can be recognised in a combined grid. Temperature is
    // base + i (base 2 gives 2, 3, 4), epsilon is -9, -8.5, -8 as log10, and flags alternate 0, 1.
    coord.push_back(b.first + i * b.step);
    temp.push_back(base + i);
    eps.push_back(-9.0 + 0.5 * i);
    flags.push_back(i % 2);
    fluo.push_back(0.25 * i);
  }
  auto add = [&](const char* name, const char* unit, const std::vector<double>& values) {
    insert_column(d, d.col_count, name, unit, values);
  };
  // A towed result carries temperature in its press column and the bin coordinate in Dist, so its
  // bins are distances, not pressures.
  if (b.towed) {
    add("press", "dbar", temp);
    add("Dist", "m", coord);
  } else {
    add("press", "dbar", coord);
  }
  // The literal is split so that the C is not read as one more hex digit of the escape; the first
  // test expects this unit to come out as degC.
  add("temp", "\xb0" "C", temp);
  add("epsilon", "log(W/kg)", eps);
  if (b.corrected) add("flags1", "", flags);
  if (b.extra) add("fluo", "\xb5g/l", fluo);
  return d;
}

// Each test gets a fresh temporary directory. results_ maps a path to the dataset that the
// request's reader returns for it.
class Tcombine : public ::testing::Test {
 protected:
  // Registers a result under `name` (a file holding the name, so that digests differ).
  std::string result(const std::string& name, const Tbins& b, double base) {
    // Writing the name into the file makes the file exist for the existence check and gives each
    // result its own SHA-256. Registering the same name twice overwrites both the file and the map
    // entry.
    const std::string path = dir_.file(name);
    std::ofstream(path) << name;
    results_[path] = result_of(b, base);
    return path;
  }
  // The output is always cruise.nc in the test directory unless a test overrides it. The reader
  // fails with "unknown" for any path not registered, so files the combine reads by other means
  // must never reach it.
  Tcombine_request request(std::vector<std::string> inputs, bool replace = false) {
    Tcombine_request r;
    r.output = dir_.file("cruise.nc");
    r.inputs = std::move(inputs);
    r.replace = replace;
    r.action = "test";
    r.read_result = [this](const std::string& path, Topddata& data, std::string& msg) {
      const auto found = results_.find(path);
      if (found == results_.end()) {
        msg = "unknown";
        return false;
      }
      data = found->second;
      return true;
    };
    return r;
  }
  Ttemp_dir dir_;
  std::map<std::string, Topddata> results_;
};

// Trace: late has bins 5.5–6.5 and temperatures 1, 2, 3; timeless has 5.5–6.5 and 3, 4, 5; early
// has 6.5–7.5 and 2, 3, 4. Their union is 5.5–7.5, five bins. Profiles are ordered by time (early,
// late) with the missing time last, and ids drop the "_eps" and the extension.
TEST_F(Tcombine, profiles_in_time_order_on_the_union_of_their_bins) {
  Tbins late;
  late.start = day_2024 + 1.0;
  Tbins early;
  early.first = 6.5;  // overlaps the late one's bins and goes one deeper
  early.extra = true;
  Tbins timeless;
  timeless.start = m;
  timeless.info.clear();  // no recorded step: the spacing of its bins
  const std::vector<std::string> inputs = {result("late_eps.tob", late, 1.0),
                                           result("none_eps.dat", timeless, 3.0),
                                           result("early_eps.nc", early, 2.0)};
  Tcruise cruise;
  const Tcombine_outcome outcome = combine_profiles(request(inputs), cruise);
  ASSERT_EQ(outcome.status, Tcombine_status::written) << ::testing::PrintToString(outcome.messages);
  EXPECT_EQ(cruise.bins, (std::vector<double>{5.5, 6.0, 6.5, 7.0, 7.5}));
  EXPECT_EQ(cruise.bin_step, 0.5);
  ASSERT_EQ(cruise.profiles.size(), 3u);
  EXPECT_EQ(cruise.profiles[0].id, "early");
  EXPECT_EQ(cruise.profiles[1].id, "late");
  EXPECT_EQ(cruise.profiles[2].id, "none");
  // The date-time value 45292 maps to this Unix time in seconds.
  EXPECT_EQ(cruise.profiles[0].time, 1704067200.0);  // 2024-01-01T00:00:00Z
  EXPECT_EQ(cruise.profiles[1].time, 1704067200.0 + 86400.0);
  EXPECT_EQ(cruise.profiles[2].time, m);
  // 54 + base 2 of the early profile.
  EXPECT_EQ(cruise.profiles[0].latitude, 56.0);
  std::string digest;
  ASSERT_TRUE(file_sha256_hex(inputs[0], digest));
  EXPECT_EQ(cruise.profiles[1].source_sha256, digest);  // a TOB result's own digest
  EXPECT_EQ(cruise.profiles[1].file_name, "late_eps.tob");
  // Cells where each profile has bins, missing elsewhere; rates linear, units UDUNITS-2.
  const int temp = find_cruise_column(cruise, "temp");
  ASSERT_GE(temp, 0);
  EXPECT_EQ(cruise.columns[temp].unit, "degC");
  EXPECT_EQ(cruise.columns[temp].values,
            (std::vector<double>{m, m, 2, 3, 4, 1, 2, 3, m, m, 3, 4, 5, m, m}));
  const int eps = find_cruise_column(cruise, "epsilon");
  ASSERT_GE(eps, 0);
  EXPECT_EQ(cruise.columns[eps].unit, "W kg-1");
  // Cell 5 is late's first bin, whose log10 epsilon of -9 becomes 1e-9. Cell 6 holds -8.5, giving
  // 10^-8.5, which is sqrt(10)·1e-9.
  EXPECT_DOUBLE_EQ(cruise.columns[eps].values[5], 1e-9);
  EXPECT_DOUBLE_EQ(cruise.columns[eps].values[6], std::sqrt(10.0) * 1e-9);
  const int fluo = find_cruise_column(cruise, "fluo");
  ASSERT_GE(fluo, 0);
  EXPECT_EQ(cruise.columns[fluo].unit, "ug/l");
  // Only early has fluo, so its 0, 0.25, 0.5 sit at bins 6.5–7.5 and every other cell is missing.
  EXPECT_EQ(cruise.columns[fluo].values,
            (std::vector<double>{m, m, 0, 0.25, 0.5, m, m, m, m, m, m, m, m, m, m}));
  EXPECT_EQ(find_cruise_column(cruise, "press"), -1);  // the grid, not a column
}

TEST_F(Tcombine, refuses_inputs_that_do_not_fit_together_naming_them) {
  struct Tcase {
    const char* what;
    Tbins other;
    const char* expected;  // part of the message
  };
  // A step of 1 puts bins at 5.5, 6.5, 7.5, all on the 0.5 grid; only the recorded step differs.
  Tbins step;
  step.step = 1.0;
  step.info = {"## Quenor 1.05: press_av, data averaged over interval = 1"};
  Tbins towed;
  towed.towed = true;
  towed.info = {"## Quenor 1.05: dist_av, data averaged over interval = 0.5"};
  // The flags1 column is what the message reports as eps_method 1, against 0 for the default
  // result.
  Tbins corrected;
  corrected.corrected = true;
  Tbins between;
  // A first bin of 5.75 falls a quarter step off the 0.5 grid.
  between.first = 5.75;
  const Tcase cases[] = {
      {"bin step", step, "bin step 1 differs from 0.5"},
      {"mode", towed, "mode towed (distance bins) differs from vertical (pressure bins)"},
      {"estimate", corrected, "estimate eps_method 1 differs from 0"},
      {"bins between", between, "lie between the bins of"},
  };
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.what);
    // The same two names are re-registered each pass, so each case starts from a plain result plus
    // one odd one.
    const std::string first = result("a_eps.tob", Tbins{}, 1.0);
    const std::string other = result("b_eps.tob", c.other, 2.0);
    const Tcombine_outcome outcome = combine_results(request({first, other}));
    EXPECT_EQ(outcome.status, Tcombine_status::refused);
    ASSERT_EQ(outcome.messages.size(), 1u);
    // The message must name the odd input, not just describe the conflict.
    EXPECT_NE(outcome.messages[0].find(other), std::string::npos) << outcome.messages[0];
    EXPECT_NE(outcome.messages[0].find(c.expected), std::string::npos) << outcome.messages[0];
    // A refusal leaves no output behind.
    EXPECT_FALSE(std::filesystem::exists(dir_.file("cruise.nc")));
  }
  // Two results of the same profile name, whatever their type, and an unreadable input.
  const Tcombine_outcome twice = combine_results(
      request({result("c_eps.tob", Tbins{}, 1.0), result("c_eps.nc", Tbins{}, 1.0)}, true));
  ASSERT_EQ(twice.messages.size(), 1u);
  EXPECT_NE(twice.messages[0].find("profile \"c\" is also in"), std::string::npos);
  const Tcombine_outcome missing =
      combine_results(request({result("d_eps.tob", Tbins{}, 1.0), dir_.file("none.tob")}));
  ASSERT_EQ(missing.messages.size(), 1u);
  EXPECT_EQ(missing.messages[0], dir_.file("none.tob") + ": not found");
  // A result named as the output is never replaced by the cruise file.
  const std::string kept = result("e_eps.tob", Tbins{}, 1.0);
  Tcombine_request over_result = request({kept});
  over_result.output = kept;
  const Tcombine_outcome refused = combine_results(over_result);
  ASSERT_EQ(refused.messages.size(), 1u);
  EXPECT_EQ(refused.messages[0],
            kept + ": is a result, not a cruise file; it is never replaced by the cruise file");
  // The input still holds only its name, so nothing was written over it.
  EXPECT_EQ(read_text(kept), "e_eps.tob");
}

TEST_F(Tcombine, cruise_file_grows_and_replaces_only_when_asked) {
  // a starts at day_2024 with temperatures 1, 2, 3; b starts half a day later with 2, 3, 4.
  const std::string a = result("a_eps.tob", Tbins{}, 1.0);
  Tbins later;
  later.start = day_2024 + 0.5;
  const std::string b = result("b_eps.tob", later, 2.0);
  Tcombine_request first = request({a, b});
  ASSERT_EQ(combine_results(first).status, Tcombine_status::written);
  const std::string cruise_path = first.output;

  // A third cast joins; the cruise file is input and output at once.
  Tbins deeper;
  // Bins 7.0, 7.5, 8.0 extend the grid to six bins. Its start of a quarter day falls between a and
  // b, so it lands at index 1.
  deeper.first = 7.0;
  deeper.start = day_2024 + 0.25;
  const std::string c = result("c_eps.tob", deeper, 3.0);
  // cruise_path is not in results_, so the combine must read it as a cruise file, not through
  // read_result.
  Tcombine_outcome grown = combine_results(request({cruise_path, c}));
  ASSERT_EQ(grown.status, Tcombine_status::written) << ::testing::PrintToString(grown.messages);
  EXPECT_EQ(grown.added, 1u);
  Tcruise cruise;
  std::string msg;
  ASSERT_TRUE(read_cruise_file(cruise_path, cruise, msg)) << msg;
  ASSERT_EQ(cruise.profiles.size(), 3u);
  EXPECT_EQ(cruise.profiles[1].id, "c");
  EXPECT_EQ(cruise.bins, (std::vector<double>{5.5, 6.0, 6.5, 7.0, 7.5, 8.0}));
  const int temp = find_cruise_column(cruise, "temp");
  EXPECT_EQ(cruise.columns[temp].values,
            (std::vector<double>{1, 2, 3, m, m, m, m, m, m, 3, 4, 5, 2, 3, 4, m, m, m}));
  EXPECT_NE(cruise.history.find("\n"), std::string::npos);  // both runs recorded

  // Cast b again, processed anew: refused without replace, in its place with it.
  const std::string b_again = result("b_eps.nc", later, 7.0);
  const Tcombine_outcome refused = combine_results(request({cruise_path, b_again}));
  ASSERT_EQ(refused.messages.size(), 1u);
  EXPECT_EQ(refused.messages[0], b_again + ": profile \"b\" is already in " + cruise_path +
                                     " (--replace puts it in its place)");
  const Tcombine_outcome replaced = combine_results(request({cruise_path, b_again}, true));
  ASSERT_EQ(replaced.status, Tcombine_status::written);
  EXPECT_EQ(replaced.replaced, 1u);
  ASSERT_TRUE(read_cruise_file(cruise_path, cruise, msg)) << msg;
  ASSERT_EQ(cruise.profiles.size(), 3u);
  EXPECT_EQ(cruise.profiles[2].file_name, "b_eps.nc");
  // Cell 12 is profile 2's first bin (2 × 6 + 0). b kept its position because its start did not
  // change.
  EXPECT_EQ(cruise.columns[find_cruise_column(cruise, "temp")].values[12], 7.0);
}

// Inputs are read on several threads: each profile keeps its own file's values and digest,
// refusals come in input order, and progress comes from the calling thread, rising to all.
TEST_F(Tcombine, inputs_read_together_keep_their_order_and_data) {
  std::vector<std::string> inputs;
  // Names r10 to r33 have two digits, so file-name order is also the order of i. Each base i makes
  // profile i's first temperature equal i.
  for (int i = 0; i < 24; ++i)
    inputs.push_back(result("r" + std::to_string(10 + i) + "_eps.tob", Tbins{}, i));
  Tcombine_request together = request(inputs);
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::size_t> reported;
  // The EXPECT inside the callback fails if progress is ever reported from a reader thread.
  together.progress = [&](std::size_t done, std::size_t total) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    EXPECT_EQ(total, inputs.size());
    reported.push_back(done);
  };
  Tcruise cruise;
  const Tcombine_outcome outcome = combine_profiles(together, cruise);
  ASSERT_EQ(outcome.status, Tcombine_status::written) << ::testing::PrintToString(outcome.messages);
  ASSERT_EQ(cruise.profiles.size(), inputs.size());  // same start: in file-name order
  const int temp = find_cruise_column(cruise, "temp");
  ASSERT_GE(temp, 0);
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    std::string digest;
    ASSERT_TRUE(file_sha256_hex(inputs[i], digest));
    EXPECT_EQ(cruise.profiles[i].file_name, file_name_part(inputs[i]));
    EXPECT_EQ(cruise.profiles[i].source_sha256, digest) << i;
    // The first cell of each row is that profile's first bin, which holds base i.
    EXPECT_EQ(cruise.columns[temp].values[i * cruise.bins.size()], static_cast<double>(i)) << i;
  }
  ASSERT_FALSE(reported.empty());
  EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
  EXPECT_EQ(reported.back(), inputs.size());

  std::vector<std::string> expected;
  // Three scattered inputs become missing files. The messages must follow input order regardless
  // of which thread met them first.
  for (std::size_t i : {3u, 11u, 19u}) {
    inputs[i] = dir_.file("gone" + std::to_string(i) + ".tob");
    expected.push_back(inputs[i] + ": not found");
  }
  EXPECT_EQ(combine_profiles(request(inputs), cruise).messages, expected);
}

// The NetCDF result's numeric columns from the file the combine has open, with the files
// layer's readers (no figure code in this layer's tests).
void read_open_result(int file, Topddata& data, std::string& msg) {
  const std::vector<Tvariable> vars = variables_of(file);
  std::size_t rows = 0;
  for (const Tvariable& v : vars) {
    // Scalar and multi-dimensional variables are not columns and are skipped.
    if (v.dims.size() != 1) continue;
    if (rows == 0) {
      nc_inq_dimlen(file, v.dims.front(), &rows);
      append_lines(data, static_cast<int>(rows));
    }
    std::vector<double> values;
    if (!is_number_type(v.type) || !read_numbers(file, v, rows, values)) {
      msg = "variable " + v.name + " unreadable";
      return;
    }
    insert_column(data, data.col_count, v.name, text_attribute(file, v.id, "units"),
                  std::move(values));
  }
  data.info_lines = {text_attribute(file, NC_GLOBAL, "comment")};
}

// NetCDF inputs read by child processes give the very cruise and messages that reading them
// in this process gives: results with and without a recorded digest and settings, a cruise
// file, a result of another type, a missing file and a file that only starts like NetCDF,
// shared unevenly among the children.
TEST_F(Tcombine, netcdf_inputs_read_by_child_processes_as_in_this_one) {
  std::vector<std::string> inputs;
  for (int i = 0; i < 22; ++i) {
    Tbins bins;
    // First bins cycle 5.5–7.0 and counts cycle 3–7, so the grid spans unevenly filled rows.
    bins.first = 5.5 + 0.5 * (i % 4);
    bins.count = 3 + i % 5;
    // Every seventh cast, from i = 3, has no start time. The others start (i % 9) hours into the
    // day.
    bins.start = i % 7 == 3 ? m : day_2024 + (i % 9) / 24.0;
    Tnetcdf_globals globals;
    // Every third cast records a 64-character digest of one repeated letter a–f. Casts that do not
    // fall back to the file's own digest.
    if (i % 3 == 0) globals.source_sha256 = std::string(64, static_cast<char>('a' + i % 6));
    if (i % 2 == 0) globals.settings = {{"station_name", "S" + std::to_string(i)}, {"fs", "1024"}};
    inputs.push_back(dir_.file("cast" + std::to_string(i) + "_eps.nc"));
    std::string msg;
    write_netcdf(inputs.back(), result_of(bins, i), globals, msg);
    ASSERT_EQ(msg, "");
  }
  // Casts 20 and 21 go into a cruise file first, so it can later be given as one input holding two
  // profiles.
  Tcombine_request first = request({inputs[20], inputs[21]});
  first.output = dir_.file("earlier.nc");
  first.read_open_netcdf_result = read_open_result;
  first.netcdf_processes = 1;
  ASSERT_EQ(combine_results(first).status, Tcombine_status::written);
  // The two casts already in earlier.nc are dropped and the cruise file is inserted at position 5.
  // A TOB result, an absent file and the cut file (at position 12) are added, giving 24 inputs.
  inputs.resize(20);
  inputs.insert(inputs.begin() + 5, first.output);
  inputs.push_back(result("tob7_eps.tob", Tbins{}, 7.0));
  inputs.push_back(dir_.file("absent_eps.nc"));
  // Only its opening bytes look like NetCDF, so reading it as NetCDF cannot succeed.
  std::ofstream(dir_.file("cut_eps.nc")) << "\x89HDF\r\n\x1a\n and nothing else";
  inputs.insert(inputs.begin() + 12, dir_.file("cut_eps.nc"));

  auto combined = [&](std::size_t processes, const std::vector<std::string>& list,
                      Tcruise& cruise) {
    Tcombine_request r = request(list);
    r.read_open_netcdf_result = read_open_result;
    r.netcdf_processes = processes;
    return combine_profiles(r, cruise);
  };
  Tcruise here;
  const Tcombine_outcome refused = combined(1, inputs, here);
  ASSERT_EQ(refused.messages.size(), 2u) << ::testing::PrintToString(refused.messages);
  // The cut file ends with the fixture reader's "unknown" for an unregistered path. Its message
  // precedes the absent file's because it comes earlier among the inputs.
  EXPECT_EQ(refused.messages[0], dir_.file("cut_eps.nc") + ": unknown");
  EXPECT_EQ(refused.messages[1], dir_.file("absent_eps.nc") + ": not found");
  // Different numbers of child processes, including more than there are NetCDF inputs, must give
  // the same messages.
  for (std::size_t processes : {2u, 3u, 8u}) {
    Tcruise forked;
    EXPECT_EQ(combined(processes, inputs, forked).messages, refused.messages) << processes;
  }

  inputs.erase(std::remove_if(inputs.begin(), inputs.end(),
                              [](const std::string& path) {
                                return path.ends_with("absent_eps.nc") ||
                                       path.ends_with("cut_eps.nc");
                              }),
               inputs.end());
  const Tcombine_outcome outcome = combined(1, inputs, here);
  ASSERT_EQ(outcome.status, Tcombine_status::written) << ::testing::PrintToString(outcome.messages);
  // 20 casts, two profiles from the cruise file and one TOB result.
  ASSERT_EQ(here.profiles.size(), 23u);
  for (std::size_t processes : {0u, 3u}) {
    Tcruise forked;
    const Tcombine_outcome again = combined(processes, inputs, forked);
    ASSERT_EQ(again.status, Tcombine_status::written) << processes;
    EXPECT_EQ(forked.bins, here.bins);
    ASSERT_EQ(forked.profiles.size(), here.profiles.size());
    for (std::size_t p = 0; p < here.profiles.size(); ++p) {
      const Tcruise_profile& a = forked.profiles[p];
      const Tcruise_profile& b = here.profiles[p];
      // Profiles are compared field by field, in order, against the one-process run.
      EXPECT_EQ(std::tie(a.id, a.time, a.latitude, a.longitude, a.file_name, a.station,
                         a.source_sha256),
                std::tie(b.id, b.time, b.latitude, b.longitude, b.file_name, b.station,
                         b.source_sha256))
          << processes << " processes, profile " << p;
    }
    ASSERT_EQ(forked.columns.size(), here.columns.size());
    for (std::size_t c = 0; c < here.columns.size(); ++c) {
      EXPECT_EQ(forked.columns[c].name, here.columns[c].name);
      EXPECT_EQ(forked.columns[c].unit, here.columns[c].unit);
      EXPECT_EQ(forked.columns[c].values, here.columns[c].values) << here.columns[c].name;
    }
    EXPECT_EQ(forked.settings, here.settings);
  }
  // The digests recorded in the results, else the result file's own.
  std::string digest;
  // inputs[1] is still cast1, since the insertions came later in the list. With 1 % 3 not zero,
  // cast1 has no recorded digest, so its file's own digest must be used.
  ASSERT_TRUE(file_sha256_hex(inputs[1], digest));
  const auto cast1 = std::find_if(here.profiles.begin(), here.profiles.end(),
                                  [](const Tcruise_profile& p) { return p.id == "cast1"; });
  ASSERT_NE(cast1, here.profiles.end());
  EXPECT_EQ(cast1->source_sha256, digest);
  const auto cast0 = std::find_if(here.profiles.begin(), here.profiles.end(),
                                  [](const Tcruise_profile& p) { return p.id == "cast0"; });
  ASSERT_NE(cast0, here.profiles.end());
  // Cast 0 recorded a digest of 64 'a's and a station_name of S0, and both are carried into the
  // cruise.
  EXPECT_EQ(cast0->source_sha256, std::string(64, 'a'));
  EXPECT_EQ(cast0->station, "S0");
}

TEST(profile_id, result_names) {
  // The directory and the extension are dropped, then a trailing "_eps" if something remains
  // before it. A dot in a directory name is not an extension.
  const std::pair<const char*, const char*> cases[] = {{"/x/cast07_eps.nc", "cast07"},
                                                       {"cast07_p02_eps.tob", "cast07_p02"},
                                                       {"dir.v2/cast.dat", "cast"},
                                                       {"_eps.mat", "_eps"}};
  for (const auto& [path, id] : cases) EXPECT_EQ(profile_id_of(path), id) << path;
}

}  // namespace
