// The ATOMIX writer read back through the netCDF C library: the fast series of levels 1 and 2
// over several chunks decode exactly, with shuffle, deflate level 1 and the chunk sizes on
// every variable; level 3 written a window at a time keeps every window handed over and reads
// the others as the fill value; a file without its spectra, or whose writing fails, is left
// nowhere.
#include "files/atomix_writer.h"

#include <gtest/gtest.h>
#include <netcdf.h>
#include <udunits2.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "dataset/opd_data.h"

namespace {

namespace fs = std::filesystem;

class AtomixWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("quenor-atomix-writer-" + std::to_string(getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  // Four fast rows of two probes and an accelerometer in m s-2 (so ACC and ACC_SPEC).
  static bool write_series(Tatomix_writer& out, std::string& msg) {
    static const double seconds[] = {0.0, 0.5, 1.0, 1.5};
    static const double shear[] = {0.1, -0.2, 0.3, -0.4};
    Tatomix_series s;
    s.rows = 4;
    s.seconds = seconds;
    s.shear_cleaned = {shear, shear};
    s.shear_converted = s.shear_cleaned;
    s.acceleration = {shear};
    s.acc_units = "m s-2";
    return out.write_series(s, msg);
  }

  static Tatomix_estimates estimates(int windows, int probes) {
    Tatomix_estimates e;
    e.windows = windows;
    e.probes = probes;
    e.window_rows.assign(windows, {0, 4});
    for (auto* v : {&e.time, &e.pressure, &e.speed, &e.kvisc, &e.eps_final})
      v->assign(windows, 1.0);
    const std::size_t cells = static_cast<std::size_t>(windows) * probes;
    for (auto* v : {&e.eps, &e.eps_std, &e.fom, &e.mad, &e.kmax, &e.kmin, &e.var_resolved,
                    &e.despike_fraction})
      v->assign(cells, 1.0);
    for (auto* v :
         {&e.flags, &e.method, &e.n_s, &e.despike_passes, &e.segments_used, &e.channels_removed})
      v->assign(cells, 0);
    return e;
  }

  // A whole file: the series, `windows` windows of spectra, the estimates.
  static bool write_file(const std::string& path, const Tatomix_series& series, std::string& msg) {
    const int windows = 3, probes = static_cast<int>(series.shear_cleaned.size()), bins = 5;
    const int acc = static_cast<int>(series.acceleration.size());
    Tatomix_writer out(path);
    if (!out.open(msg) || !out.write_series(series, msg)) return false;
    out.start_spectra(windows, probes, bins, acc);
    const std::vector<double> k(bins, 1.0), sh(bins * probes, 2.0), a(bins * acc, 3.0);
    for (int w = 0; w < windows; ++w)
      out.write_window_spectra(w, k.data(), sh.data(), sh.data(), a.data());
    return out.write_estimates(estimates(windows, probes), {}, msg) && out.finish(msg);
  }

  fs::path dir;
};

// Fast series over two whole chunks and part of a third: smooth values, missing and NaN ones
// (read as fill), and a temperature of random bits that deflate cannot shrink.
struct Tlong_series {
  static constexpr int rows = 2 * atomix_chunk_rows + 77;
  std::vector<double> seconds, pressure, temperature, speed, converted[2], cleaned[2], acc[2];
  Tatomix_series series;

  Tlong_series() {
    std::mt19937_64 random(11);
    for (int i = 0; i < rows; ++i) {
      seconds.push_back(i / 1024.0);
      pressure.push_back(i % 5000 == 17 ? missing_value : 0.001 * i);
      speed.push_back(i % 7919 == 3 ? std::numeric_limits<double>::quiet_NaN() : 0.7);
      for (int p = 0; p < 2; ++p) {
        converted[p].push_back(0.2 * std::sin(i * 0.01 * (p + 1)));
        cleaned[p].push_back(converted[p].back() * 0.5);
      }
      const std::uint64_t bits = random();
      double noise = 0.0;
      std::memcpy(&noise, &bits, sizeof noise);
      temperature.push_back(noise);
      acc[0].push_back(std::sin(i * 1e-4));
      acc[1].push_back(0.01 * (i % 100));
    }
    series.rows = rows;
    series.start_days = 27000.25;
    series.seconds = seconds.data();
    series.pressure = pressure.data();
    series.temperature = temperature.data();
    series.speed = speed.data();
    series.shear_converted = {converted[0].data(), converted[1].data()};
    series.shear_cleaned = {cleaned[0].data(), cleaned[1].data()};
    series.acceleration = {acc[0].data(), acc[1].data()};
    series.acc_units = "m s-2";
  }
};

std::vector<double> read_l3(int file, const char* name, std::size_t count) {
  int group = -1, var = -1;
  EXPECT_EQ(nc_inq_grp_ncid(file, "L3_spectra", &group), NC_NOERR);
  EXPECT_EQ(nc_inq_varid(group, name, &var), NC_NOERR) << name;
  std::vector<double> values(count);
  EXPECT_EQ(nc_get_var_double(group, var, values.data()), NC_NOERR) << name;
  return values;
}

TEST_F(AtomixWriter, WindowsKeepTheirSpectraAndUnwrittenOnesReadAsFill) {
  // Window counts across a chunk boundary of the spectra (atomix_chunk_rows values).
  const int bins = 513, probes = 2, acc = 1;
  const int per_chunk = atomix_chunk_rows / (bins * probes);
  for (const int windows : {3, per_chunk + 5}) {
    SCOPED_TRACE(windows);
    const std::string path = (dir / ("w" + std::to_string(windows) + ".nc")).string();
    Tatomix_writer out(path);
    std::string msg;
    ASSERT_TRUE(out.open(msg)) << msg;
    ASSERT_TRUE(write_series(out, msg)) << msg;
    out.start_spectra(windows, probes, bins, acc);
    // Every window but the second; the value encodes window, bin and channel.
    auto value = [](int w, int j, int c, int kind) { return kind * 1e6 + w * 1e3 + j + c * 0.25; };
    std::vector<double> k(bins), raw(bins * probes), clean(bins * probes), a(bins * acc);
    for (int w = 0; w < windows; ++w) {
      if (w == 1) continue;
      for (int j = 0; j < bins; ++j) {
        k[j] = value(w, j, 0, 0);
        for (int p = 0; p < probes; ++p) {
          raw[j * probes + p] = value(w, j, p, 1);
          clean[j * probes + p] = value(w, j, p, 2);
        }
        a[j] = value(w, j, 0, 3);
      }
      clean[0] = missing_value;  // a probe's value without a spectrum reads as fill too
      out.write_window_spectra(w, k.data(), raw.data(), clean.data(), a.data());
    }
    ASSERT_TRUE(out.write_estimates(estimates(windows, probes), {}, msg)) << msg;
    ASSERT_TRUE(out.finish(msg)) << msg;

    int file = -1;
    ASSERT_EQ(nc_open(path.c_str(), NC_NOWRITE, &file), NC_NOERR);
    const std::size_t spectra = static_cast<std::size_t>(windows) * bins;
    const std::vector<double> kcyc = read_l3(file, "KCYC", spectra);
    const std::vector<double> sh = read_l3(file, "SH_SPEC", spectra * probes);
    const std::vector<double> sh_clean = read_l3(file, "SH_SPEC_CLEAN", spectra * probes);
    const std::vector<double> acc_spec = read_l3(file, "ACC_SPEC", spectra * acc);
    nc_close(file);
    int mismatches = 0;
    // Stored in the benchmark files' C order: KCYC(N_WAVENUMBER, TIME_SPECTRA),
    // SH_SPEC(N_SHEAR_SENSORS, N_WAVENUMBER, TIME_SPECTRA).
    const std::size_t n_windows = static_cast<std::size_t>(windows);
    for (int w = 0; w < windows; ++w) {
      for (int j = 0; j < bins; ++j) {
        const std::size_t at = static_cast<std::size_t>(j) * n_windows + w;
        const bool written = w != 1;
        mismatches += kcyc[at] != (written ? value(w, j, 0, 0) : missing_value);
        mismatches += acc_spec[at] != (written ? value(w, j, 0, 3) : missing_value);
        for (int p = 0; p < probes; ++p) {
          const std::size_t cell = static_cast<std::size_t>(p) * bins * n_windows + at;
          const bool no_spectrum = !written || (j == 0 && p == 0);
          mismatches += sh[cell] != (written ? value(w, j, p, 1) : missing_value);
          mismatches += sh_clean[cell] != (no_spectrum ? missing_value : value(w, j, p, 2));
        }
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
}

TEST_F(AtomixWriter, FastSeriesOverSeveralChunksDecodeExactlyWithShuffleAndDeflateLevelOne) {
  const Tlong_series data;
  const Tatomix_series& s = data.series;
  const std::string path = (dir / "long.nc").string();
  std::string msg;
  ASSERT_TRUE(write_file(path, s, msg)) << msg;

  struct Tcase {
    const char* group;
    const char* name;
    std::vector<const double*> columns;
    double scale = 1.0, offset = 0.0;
  };
  const Tcase cases[] = {
      {"L1_converted", "TIME", {s.seconds}, 1.0 / 86400.0, s.start_days},
      {"L1_converted", "SHEAR", s.shear_converted},
      {"L1_converted", "PSPD_REL", {s.speed}},
      {"L1_converted", "PRES", {s.pressure}},
      {"L1_converted", "TEMP", {s.temperature}},
      {"L1_converted", "ACC", s.acceleration},
      {"L2_cleaned", "TIME", {s.seconds}, 1.0 / 86400.0, s.start_days},
      {"L2_cleaned", "SHEAR", s.shear_cleaned},
      {"L2_cleaned", "PSPD_REL", {s.speed}},
      {"L2_cleaned", "ACC", s.acceleration},
  };
  int file = -1;
  ASSERT_EQ(nc_open(path.c_str(), NC_NOWRITE, &file), NC_NOERR);
  for (const Tcase& c : cases) {
    SCOPED_TRACE(std::string(c.group) + "/" + c.name);
    int group = -1, var = -1;
    ASSERT_EQ(nc_inq_grp_ncid(file, c.group, &group), NC_NOERR);
    ASSERT_EQ(nc_inq_varid(group, c.name, &var), NC_NOERR);
    int shuffle = 0, deflate = 0, level = 0, storage = 0;
    EXPECT_EQ(nc_inq_var_deflate(group, var, &shuffle, &deflate, &level), NC_NOERR);
    EXPECT_EQ(shuffle, 1);
    EXPECT_EQ(deflate, 1);
    EXPECT_EQ(level, 1);
    std::size_t chunk[2] = {};
    EXPECT_EQ(nc_inq_var_chunking(group, var, &storage, chunk), NC_NOERR);
    EXPECT_EQ(storage, NC_CHUNKED);
    EXPECT_EQ(chunk[0], static_cast<std::size_t>(atomix_chunk_rows));
    const std::size_t width = c.columns.size();
    if (width > 1) {
      EXPECT_EQ(chunk[1], width);
    }
    std::vector<double> values(static_cast<std::size_t>(Tlong_series::rows) * width);
    ASSERT_EQ(nc_get_var_double(group, var, values.data()), NC_NOERR);
    int mismatches = 0;
    for (int r = 0; r < Tlong_series::rows; ++r) {
      for (std::size_t col = 0; col < width; ++col) {
        const double v = c.columns[col][r];
        const double want =
            v == missing_value || !std::isfinite(v) ? missing_value : c.offset + v * c.scale;
        // Bit for bit: the random channel holds values that compare oddly otherwise.
        mismatches += std::memcmp(&values[r * width + col], &want, sizeof want) != 0;
      }
    }
    EXPECT_EQ(mismatches, 0);
  }
  nc_close(file);
}

TEST_F(AtomixWriter, FailedWriteOfTheSeriesLeavesNoFile) {
  // The process may write files of 1 MiB at most: the series' chunks (over 1 MiB of random
  // bits alone) fail to reach the file, and the writer must remove what it began.
  const Tlong_series data;
  const std::string path = (dir / "too_big.nc").string();
  auto write_limited = [&] {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 1 << 20;
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string msg;
    const bool written = write_file(path, data.series, msg);
    // Without the exit handlers: how the process ends is the command line test's concern.
    _exit(!written && msg.find("too_big.nc") != std::string::npos ? 0 : 1);
  };
  EXPECT_EXIT(write_limited(), ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(AtomixWriter, FileWithoutItsSpectraIsRefusedAndLeftNowhere) {
  const std::string path = (dir / "no_spectra.nc").string();
  {
    Tatomix_writer out(path);
    std::string msg;
    ASSERT_TRUE(out.open(msg)) << msg;
    ASSERT_TRUE(write_series(out, msg)) << msg;
    EXPECT_FALSE(out.write_estimates(estimates(2, 2), {}, msg));
    EXPECT_FALSE(msg.empty());
    EXPECT_FALSE(out.finish(msg));
  }
  EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace

namespace {

// The dimension names of every variable of a group, by variable name.
std::map<std::string, std::vector<std::string>> group_dimensions(int file, const char* group) {
  std::map<std::string, std::vector<std::string>> out;
  int g = -1, count = 0;
  if (nc_inq_grp_ncid(file, group, &g) != NC_NOERR) return out;
  nc_inq_nvars(g, &count);
  for (int v = 0; v < count; ++v) {
    char name[NC_MAX_NAME + 1] = {};
    int ndims = 0, dims[NC_MAX_VAR_DIMS] = {};
    nc_inq_var(g, v, name, nullptr, &ndims, dims, nullptr);
    for (int d = 0; d < ndims; ++d) {
      char dim[NC_MAX_NAME + 1] = {};
      nc_inq_dimname(g, dims[d], dim);
      out[name].push_back(dim);
    }
  }
  return out;
}

std::string text_attribute(int group, int var, const char* name) {
  std::size_t length = 0;
  if (nc_inq_attlen(group, var, name, &length) != NC_NOERR) return "<absent>";
  std::string value(length, '\0');
  nc_get_att_text(group, var, name, value.data());
  return value;
}

// Levels 3 and 4 store every variable in the benchmark file's dimension order (C order, the
// windows last: SH_SPEC(N_SHEAR_SENSORS, N_WAVENUMBER, TIME_SPECTRA)); every unit parses with
// UDUNITS-2; EPSI_FLAGS and METHOD state every code.
TEST_F(AtomixWriter, LevelsThreeAndFourFollowTheBenchmarkLayoutWithUnitsUdunitsParses) {
  Tlong_series data;
  const std::string path = (dir / "layout.nc").string();
  std::string msg;
  ASSERT_TRUE(write_file(path, data.series, msg)) << msg;
  int ours = -1, benchmark = -1;
  ASSERT_EQ(nc_open(path.c_str(), NC_NOWRITE, &ours), NC_NOERR);
  const std::string benchmark_path = QUENOR_TEST_DATA "/atomix/VMP250_HaroStrait_L3L4.nc";
  ASSERT_EQ(nc_open(benchmark_path.c_str(), NC_NOWRITE, &benchmark), NC_NOERR);
  int compared = 0;
  for (const char* group : {"L3_spectra", "L4_dissipation"}) {
    const auto theirs = group_dimensions(benchmark, group);
    for (const auto& [name, dims] : group_dimensions(ours, group)) {
      SCOPED_TRACE(std::string(group) + "/" + name);
      // Per window: the windows are the last (or only) dimension.
      if (std::find(dims.begin(), dims.end(), "TIME_SPECTRA") != dims.end()) {
        EXPECT_EQ(dims.back(), "TIME_SPECTRA");
      }
      const auto same = theirs.find(name);
      if (same == theirs.end()) continue;
      EXPECT_EQ(dims, same->second);
      ++compared;
    }
  }
  // TIME, PRES, SH_SPEC, SH_SPEC_CLEAN, KCYC, PSPD_REL, SECTION_NUMBER, N_FFT_SEGMENTS,
  // N_VIB_SENSORS, SPEC_STD of L3 and the ten L4 variables both files have.
  EXPECT_GE(compared, 20);
  nc_close(benchmark);

  ut_set_error_message_handler(ut_ignore);
  const std::unique_ptr<ut_system, decltype(&ut_free_system)> system(ut_read_xml(nullptr),
                                                                     ut_free_system);
  ASSERT_NE(system, nullptr);
  for (const char* group : {"L1_converted", "L2_cleaned", "L3_spectra", "L4_dissipation"}) {
    int g = -1, count = 0;
    ASSERT_EQ(nc_inq_grp_ncid(ours, group, &g), NC_NOERR);
    nc_inq_nvars(g, &count);
    for (int v = 0; v < count; ++v) {
      char name[NC_MAX_NAME + 1] = {};
      nc_inq_varname(g, v, name);
      const std::string units = text_attribute(g, v, "units");
      ut_unit* unit = ut_parse(system.get(), units.c_str(), UT_UTF8);
      EXPECT_NE(unit, nullptr) << group << "/" << name << ": \"" << units << "\"";
      ut_free(unit);
    }
  }
  int l4 = -1;
  ASSERT_EQ(nc_inq_grp_ncid(ours, "L4_dissipation", &l4), NC_NOERR);
  struct Tcodes {
    const char* name;
    std::vector<int> values;
  };
  for (const Tcodes& c : {Tcodes{"EPSI_FLAGS", {1, 2, 4, 8, 16, 32, 64, 255}}, Tcodes{"METHOD", {0, 1}}}) {
    int var = -1;
    ASSERT_EQ(nc_inq_varid(l4, c.name, &var), NC_NOERR);
    std::size_t length = 0;
    ASSERT_EQ(nc_inq_attlen(l4, var, "flag_values", &length), NC_NOERR) << c.name;
    std::vector<int> values(length);
    nc_get_att_int(l4, var, "flag_values", values.data());
    EXPECT_EQ(values, c.values) << c.name;
    const std::string meanings = text_attribute(l4, var, "flag_meanings");
    EXPECT_EQ(static_cast<std::size_t>(std::count(meanings.begin(), meanings.end(), ' ')) + 1,
              c.values.size())
        << meanings;
  }
  nc_close(ours);
}

}  // namespace
