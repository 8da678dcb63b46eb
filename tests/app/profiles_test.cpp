// Every profile of a yo-yo recording (setting profiles 1) through the batch run: the profiles
// found against the casts' legs, each profile's rate against its own cast's truth, and the first
// profile against what the default setting writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/batch_run.h"
#include "app/checkparameter.h"
#include "app/stage_params.h"
#include "files/data_file.h"
#include "files/date_time.h"
#include "files/netcdf_reading.h"
#include "tests/files/netcdf_view.h"
#include "pipeline/profile_split.h"
#include "synth/synthetic_mrd.h"
#include "tests/synth/synth_fixture.h"

namespace {

struct Tprofiles_run {
  std::vector<std::string> notes;
  std::vector<std::pair<std::string, std::string>> errors;
  std::string validation;
};

Tprofiles_run run_into(Tsettings settings, const std::vector<std::string>& files,
                       const std::string& out_dir) {
  Tprofiles_run run;
  Tbatch_callbacks callbacks;
  callbacks.choose_output_directory = [&](const Tsettings&, const std::string&,
                                          std::string& save_path) {
    save_path = out_dir + "/";
    return true;
  };
  callbacks.show_file_note = [&](const std::string& file, const std::string& note) {
    run.notes.push_back(file + ": " + note);
  };
  callbacks.show_file_error = [&](const std::string& file, const std::string& message) {
    run.errors.emplace_back(file, message);
  };
  callbacks.show_validation_error = [&](const std::string& message) { run.validation = message; };
  processdata(settings, files, callbacks);
  return run;
}

std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

Topddata read_result(const std::string& path) {
  Topddata data;
  init_opddata(data);
  std::string msg;
  read_data_file(path, data, msg);
  EXPECT_EQ(msg, "") << path;
  return data;
}

// rms of log10(profile's "epsilon" / cast `which`'s true rate) over the profile's bins, and
// their mean.
std::pair<double, double> misfit(const Topddata& profile, const Tsynthcast& cast, int which) {
  const int press = find_column(profile, "press");
  const int rate = find_column(profile, "epsilon");
  EXPECT_GE(press, 0);
  EXPECT_GE(rate, 0);
  double sum = 0.0, sum2 = 0.0;
  int bins = 0;
  for (int r = 0; press >= 0 && rate >= 0 && r < profile.row_count; ++r) {
    const double log_rate = profile.columns[rate].values[r];
    if (!is_valid(log_rate)) continue;
    const double d =
        log_rate - std::log10(true_epsilon(cast, profile.columns[press].values[r], which));
    sum += d;
    sum2 += d * d;
    ++bins;
  }
  EXPECT_GT(bins, 40);
  return {bins > 0 ? sum / bins : 0.0, bins > 0 ? std::sqrt(sum2 / bins) : 0.0};
}

// A 5-minute recording of three casts of about 45 m at 0.7 m/s, shared by the tests.
class Profiles : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new Tsynth_dir;
    params.minutes = 5.0;
    params.casts = 3;
    params.seed = 24;
    cast = make_synthetic_cast(params);
    std::string msg;
    write_synthetic_cast(params, recording(), msg);
    ASSERT_EQ(msg, "");
  }
  static void TearDownTestSuite() {
    free_opddata(cast.data);
    delete dir;
  }
  static std::string recording() { return dir->file("yoyo.mrd"); }

  // The default settings with both probes.
  static Tsettings settings() {
    Tsettings s;
    default_settings(s);
    s.sname_shear = "she1,she2";
    s.shear_sensi = "0.003,0.003";
    return s;
  }
  std::string out_dir(const std::string& name) const {
    const std::string path = dir->file(name);
    std::filesystem::create_directories(path);
    return path;
  }

  static inline Tsynth_dir* dir = nullptr;
  static inline Tsynthparams params;
  static inline Tsynthcast cast;
};

TEST_F(Profiles, EveryCastIsFoundWithItsRowsAndItsRate) {
  ASSERT_EQ(cast.legs.size(), 3u);
  Tsettings s = settings();
  s.profiles = 1;
  const std::string out = out_dir("every");
  const Tprofiles_run run = run_into(s, {recording()}, out);
  ASSERT_TRUE(run.errors.empty()) << run.errors.front().second;
  EXPECT_EQ(files_in(out), (std::vector<std::string>{"yoyo_p01_eps.tob", "yoyo_p02_eps.tob",
                                                      "yoyo_p03_eps.tob"}));

  // The rows, found again by the shear stage's split of the same recording.
  Topddata data = read_result(recording());
  std::string msg;
  ASSERT_TRUE(checkparameter(s, msg)) << msg;
  std::vector<std::string> log;
  const Tshear_split split = split_shear(data, shear_params(s), log, msg);
  ASSERT_EQ(msg, "");
  ASSERT_EQ(split.profiles.size(), 3u);
  ASSERT_EQ(run.notes.size(), 1u);
  EXPECT_EQ(run.notes[0], recording() + ": 3 profiles, " + profile_rows_text(split.profiles));
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE("profile " + std::to_string(k + 1));
    // A leg starts near the surface: the profile begins once the profiler is below 5 dbar and
    // fast enough (within 12 s), and ends as it slows down after the leg (within 3 s; the
    // speed is smoothed over a second).
    const double first = split.profiles[k].first / params.fs;
    const double last = split.profiles[k].last / params.fs;
    EXPECT_GE(first, cast.legs[k].start);
    EXPECT_LE(first, cast.legs[k].start + 12.0);
    EXPECT_GE(last, cast.legs[k].end - 1.0);
    EXPECT_LE(last, cast.legs[k].end + 3.0);

    // The rate follows its own cast's truth as a single cast does (tests/synth), and not the
    // other casts' layers.
    Topddata profile = read_result(out + "/yoyo_p0" + std::to_string(k + 1) + "_eps.tob");
    const auto [mean, rms] = misfit(profile, cast, static_cast<int>(k));
    EXPECT_GT(mean, -0.2);
    EXPECT_LT(mean, 0.05);
    EXPECT_LT(rms, 0.3);
    for (int other = 0; other < 3; ++other) {
      if (other != static_cast<int>(k)) {
        EXPECT_GT(misfit(profile, cast, other).second, 2 * rms);
      }
    }
    // The processing information says which profile of how many, and its rows.
    const std::string rows = "profile " + std::to_string(k + 1) + " of 3, rows " +
                             std::to_string(split.profiles[k].first + 1) + " to " +
                             std::to_string(split.profiles[k].last + 1) + " of " +
                             std::to_string(data.row_count);
    const std::string found = "profiles, 3 found of at least 10.0 dbar, " +
                              profile_rows_text(split.profiles) + " of " +
                              std::to_string(data.row_count);
    for (const std::string& line : {found, rows}) {
      EXPECT_NE(std::find(profile.info_lines.begin(), profile.info_lines.end(),
                          "## Quenor 1.05: " + line),
                profile.info_lines.end())
          << line;
    }
    free_opddata(profile);
  }
  free_opddata(data);
}

// The first profile is the one the default setting gives: the same rows through the same steps,
// so its files are the default's byte for byte (without the processing information, which
// names the profiles).
TEST_F(Profiles, FirstProfileIsWhatTheDefaultWrites) {
  Tsettings s = settings();
  s.out_pinfo = false;
  s.out_shear = true;
  const std::string first = out_dir("first");
  const std::string every = out_dir("split");
  ASSERT_TRUE(run_into(s, {recording()}, first).errors.empty());
  s.profiles = 1;
  ASSERT_TRUE(run_into(s, {recording()}, every).errors.empty());
  EXPECT_EQ(files_in(first), (std::vector<std::string>{"yoyo_eps.tob", "yoyo_shear.tob"}));
  EXPECT_EQ(files_in(every).size(), 6u);
  for (const char* kind : {"_eps.tob", "_shear.tob"}) {
    const std::string today = read_bytes(first + "/yoyo" + kind);
    EXPECT_FALSE(today.empty());
    EXPECT_TRUE(today == read_bytes(every + "/yoyo_p01" + kind)) << kind;
  }
}

// Each profile's NetCDF results are the profile's own: its id "<name>_pNN", its title, its start
// (the time of its first sample) as `time` and time_coverage_start in every file of it, and
// elapsed times that count from that start (so that start plus elapsed time is the sample's
// date-time, as in the TOB results); read back, the start and times give the same date-times.
TEST_F(Profiles, NetcdfResultsOfAProfileAreNamedAndTimedAsThatProfile) {
  Tsettings s = settings();
  s.profiles = 1;
  s.out_shear = true;
  s.out_type = static_cast<int>(Toutput_type::netcdf);
  const std::string out = out_dir("netcdf");
  const Tprofiles_run run = run_into(s, {recording()}, out);
  ASSERT_TRUE(run.errors.empty()) << run.errors.front().second;
  Topddata data = read_result(recording());
  const double recording_start = data.starttime;
  std::string msg;
  ASSERT_TRUE(checkparameter(s, msg)) << msg;
  std::vector<std::string> log;
  const Tshear_split split = split_shear(data, shear_params(s), log, msg);
  ASSERT_EQ(split.profiles.size(), 3u);
  std::vector<std::string> starts;
  for (std::size_t k = 0; k < 3; ++k) {
    SCOPED_TRACE("profile " + std::to_string(k + 1));
    const std::string id = "yoyo_p0" + std::to_string(k + 1);
    const double first_sample =
        recording_start + split.profiles[k].first / params.fs / 86400.0;
    for (const char* kind : {"_eps.nc", "_shear.nc"}) {
      SCOPED_TRACE(kind);
      const Tnc_view nc(out + "/" + id + kind);
      ASSERT_TRUE(nc.is_open());
      EXPECT_EQ(nc.strings("profile"), std::vector<std::string>{id});
      EXPECT_TRUE(nc.text("", "title").ends_with(", profile " + std::to_string(k + 1)))
          << nc.text("", "title");
      double unit_seconds = 0.0, origin = 0.0;
      ASSERT_TRUE(parse_time_units(nc.text("time", "units"), unit_seconds, origin));
      const double start = origin + nc.values("time")[0] * unit_seconds / 86400.0;
      EXPECT_NEAR((start - first_sample) * 86400.0, 0.0, 0.01);
      EXPECT_EQ(nc.text("", "time_coverage_start"), format_iso_date_time(start));
      EXPECT_EQ(nc.text("time", "long_name"), "start of the profile");
      if (std::string(kind) == "_shear.nc") {
        // The first sample is 0 s after the profile's start (`time` holds milliseconds).
        EXPECT_NEAR(nc.values("elapsed_time")[0], 0.0, 0.0005);
      }
      starts.push_back(nc.text("", "time_coverage_start"));
    }
    // Start plus elapsed time is the date-time of the bin, as the TOB result's recording
    // start plus its times since the recording's start are.
    const Tnc_view eps(out + "/" + id + "_eps.nc");
    double unit_seconds = 0.0, origin = 0.0;
    ASSERT_TRUE(parse_time_units(eps.text("time", "units"), unit_seconds, origin));
    const double start = origin + eps.values("time")[0] * unit_seconds / 86400.0;
    const double first_bin = start + eps.values("elapsed_time")[0] / 86400.0;
    EXPECT_GT(first_bin, first_sample);
    EXPECT_LT(first_bin, first_sample + 30.0 / 86400.0);
  }
  // Each profile has a start of its own.
  std::sort(starts.begin(), starts.end());
  EXPECT_EQ(std::unique(starts.begin(), starts.end()) - starts.begin(), 3);
  free_opddata(data);
}

// A profile that cannot be written fails the file, naming the profile; the others are written.
TEST_F(Profiles, FailedProfileKeepsTheOthers) {
  Tsettings s = settings();
  s.profiles = 1;
  const std::string out = out_dir("one fails");
  std::filesystem::create_directories(out + "/yoyo_p02_eps.tob");
  const Tprofiles_run run = run_into(s, {recording()}, out);
  ASSERT_EQ(run.errors.size(), 1u);
  EXPECT_TRUE(run.errors[0].second.starts_with("profile 2 of 3: ")) << run.errors[0].second;
  EXPECT_EQ(run.notes.size(), 1u);
  EXPECT_EQ(files_in(out), (std::vector<std::string>{"yoyo_p01_eps.tob", "yoyo_p02_eps.tob",
                                                      "yoyo_p03_eps.tob"}));
  EXPECT_TRUE(std::filesystem::is_directory(out + "/yoyo_p02_eps.tob"));
}

// A recording without a profile fails as with the default setting, and writes nothing.
TEST_F(Profiles, RecordingWithoutProfileFailsAndWritesNothing) {
  struct Tcase {
    const char* what;
    double press_min, press_max, profile_min;
    std::string message;
  };
  const std::vector<Tcase> cases = {
      {"range below the casts", 400, 500, 10,
       "wrong parameter, no data in given pressure/distance range!"},
      {"casts shorter than profile_min", 5, 300, 60,
       "wrong parameter, no profile of at least 60.0 dbar (profile_min) in given "
       "pressure/distance range and speed!"},
  };
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.what);
    Tsettings s = settings();
    s.profiles = 1;
    s.press_min = c.press_min;
    s.press_max = c.press_max;
    s.profile_min = c.profile_min;
    const std::string out = out_dir(std::string("none ") + c.what);
    const Tprofiles_run run = run_into(s, {recording()}, out);
    ASSERT_EQ(run.errors.size(), 1u);
    EXPECT_EQ(run.errors[0].second, c.message);
    EXPECT_TRUE(run.notes.empty());
    EXPECT_TRUE(files_in(out).empty());
  }
}

}  // namespace
