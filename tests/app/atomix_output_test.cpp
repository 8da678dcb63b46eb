// The ATOMIX result of quenor-cli process (out_atomix 1): read back through the netCDF C
// library against the format's required and highly-recommended lists, its level-3 spectra fed
// to the estimator again, the refusals, and the other results unchanged by it.
#include <gtest/gtest.h>
#include <netcdf.h>
#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "files/atomix_writer.h"
#include "tests/app/cast_directory.h"
#include "tests/numerics/atomix_data.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The descriptive settings a run with out_atomix 1 needs, as a user sets them once.
const std::vector<std::string> descriptive = {
    "title=Synthetic cast",         "authors=Quenor developers",
    "summary=A test of the layout", "platform_type=vertical profiler",
    "source=synthetic profiler",    "institution=Test institute"};

class AtomixResult : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    make_cast_directory("quenor-atomix", dir);
    std::vector<std::string> sets = corrected;
    sets.insert(sets.end(), descriptive.begin(), descriptive.end());
    sets.push_back("out_atomix=1");
    ASSERT_EQ(process("on", sets), 0) << read_file(dir + "/on.err");
  }
  static void TearDownTestSuite() { fs::remove_all(dir); }

  // quenor-cli process with a fresh store (created first: process refuses a missing one),
  // after the shell commands `limits` (each ending in "&&"); returns the exit status, stderr in
  // <out>.err.
  static int process(const std::string& out, const std::vector<std::string>& sets,
                     const std::string& limits = "") {
    fs::create_directories(dir + "/" + out);
    const std::string cli = "'" + std::string(QUENOR_CLI) + "'";
    std::string command = "cd '" + dir + "' && " + limits + cli + " settings --store " + out +
                          ".reg set out_type=1 >/dev/null && " + cli + " process --store " + out +
                          ".reg";
    for (const std::string& set : sets) command += " --set '" + set + "'";
    command += " -o " + out + " cast.mrd >/dev/null 2>" + out + ".err";
    const int raw = std::system(command.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  static inline std::string dir;
  static inline const std::vector<std::string> corrected = {"eps_method=1",
                                                            "out_type=1",
                                                            "out_shear=1",
                                                            "sname_shear=she1,she2",
                                                            "shear_sensi=0.003,0.0031",
                                                            "f_aa=98"};
};

int group_id(int file, const char* name) {
  int id = -1;
  EXPECT_EQ(nc_inq_grp_ncid(file, name, &id), NC_NOERR) << name;
  return id;
}

std::string text_attribute(int group, int var, const char* name) {
  std::size_t length = 0;
  if (nc_inq_attlen(group, var, name, &length) != NC_NOERR) return "<absent>";
  std::string value(length, '\0');
  nc_get_att_text(group, var, name, value.data());
  return value;
}

TEST_F(AtomixResult, HoldsEveryRequiredAndHighlyRecommendedEntry) {
  int file = -1;
  ASSERT_EQ(nc_open((dir + "/on/cast_atomix.nc").c_str(), NC_NOWRITE, &file), NC_NOERR);
  int format = 0;
  nc_inq_format(file, &format);
  EXPECT_EQ(format, NC_FORMAT_NETCDF4);
  struct Tentry {
    const char* group;
    const char* name;
    const char* units;  // "time": a CF time offset
    std::vector<std::string> dims;
  };
  // The format notes' required and highly-recommended variables, with the optional ones this
  // program writes (the synthetic cast's acceleration column is in m/s^2: ACC, not VIB).
  const std::vector<Tentry> entries = {
      {"L1_converted", "TIME", "time", {"TIME"}},
      {"L1_converted", "SHEAR", "s-1", {"TIME", "N_SHEAR_SENSORS"}},
      {"L1_converted", "PSPD_REL", "m s-1", {"TIME"}},
      {"L1_converted", "ACC", "m s-2", {"TIME", "N_ACC_SENSORS"}},
      {"L1_converted", "PRES", "dbar", {"TIME"}},
      {"L1_converted", "TEMP", "degree_Celsius", {"TIME"}},
      {"L2_cleaned", "TIME", "time", {"TIME"}},
      {"L2_cleaned", "SECTION_NUMBER", "1", {"TIME"}},
      {"L2_cleaned", "SHEAR", "s-1", {"TIME", "N_SHEAR_SENSORS"}},
      {"L2_cleaned", "PSPD_REL", "m s-1", {"TIME"}},
      {"L2_cleaned", "ACC", "m s-2", {"TIME", "N_ACC_SENSORS"}},
      {"L3_spectra", "TIME", "time", {"TIME_SPECTRA"}},
      {"L3_spectra", "SECTION_NUMBER", "1", {"TIME_SPECTRA"}},
      {"L3_spectra", "PSPD_REL", "m s-1", {"TIME_SPECTRA"}},
      {"L3_spectra", "SH_SPEC", "s-2 (cycle m-1)-1", {"N_SHEAR_SENSORS", "N_WAVENUMBER", "TIME_SPECTRA"}},
      {"L3_spectra", "KCYC", "cycle m-1", {"N_WAVENUMBER", "TIME_SPECTRA"}},
      {"L3_spectra",
       "SH_SPEC_CLEAN",
       "s-2 (cycle m-1)-1",
       {"N_SHEAR_SENSORS", "N_WAVENUMBER", "TIME_SPECTRA"}},
      {"L3_spectra", "N_FFT_SEGMENTS", "1", {"N_GLOBAL_VALUES"}},
      {"L3_spectra", "N_VIB_SENSORS", "1", {"N_GLOBAL_VALUES"}},
      {"L3_spectra", "SPEC_STD", "1", {"N_GLOBAL_VALUES"}},
      {"L3_spectra", "PRES", "dbar", {"TIME_SPECTRA"}},
      {"L3_spectra", "ACC_SPEC", "m2 s-4 (cycle m-1)-1", {"N_ACC_SENSORS", "N_WAVENUMBER", "TIME_SPECTRA"}},
      {"L4_dissipation", "TIME", "time", {"TIME_SPECTRA"}},
      {"L4_dissipation", "SECTION_NUMBER", "1", {"TIME_SPECTRA"}},
      {"L4_dissipation", "PSPD_REL", "m s-1", {"TIME_SPECTRA"}},
      {"L4_dissipation", "EPSI", "W kg-1", {"N_SHEAR_SENSORS", "TIME_SPECTRA"}},
      {"L4_dissipation", "EPSI_FINAL", "W kg-1", {"TIME_SPECTRA"}},
      {"L4_dissipation", "KMAX", "cycle m-1", {"N_SHEAR_SENSORS", "TIME_SPECTRA"}},
      {"L4_dissipation", "N_S", "1", {"N_SHEAR_SENSORS", "TIME_SPECTRA"}},
      {"L4_dissipation", "EPSI_FLAGS", "1", {"N_SHEAR_SENSORS", "TIME_SPECTRA"}},
      {"L4_dissipation", "METHOD", "1", {"N_SHEAR_SENSORS", "TIME_SPECTRA"}},
      {"L4_dissipation", "PRES", "dbar", {"TIME_SPECTRA"}},
      {"L4_dissipation", "KVISC", "m2 s-1", {"TIME_SPECTRA"}},
      {"L4_dissipation", "FOM", "1", {"N_SHEAR_SENSORS", "TIME_SPECTRA"}},
      {"L4_dissipation", "EPSI_STD", "1", {"N_SHEAR_SENSORS", "TIME_SPECTRA"}},
      {"L4_dissipation", "MAD", "1", {"N_SHEAR_SENSORS", "TIME_SPECTRA"}},
      {"L4_dissipation", "VAR_RESOLVED", "1", {"N_SHEAR_SENSORS", "TIME_SPECTRA"}},
      {"L4_dissipation", "KMIN", "cycle m-1", {"N_SHEAR_SENSORS", "TIME_SPECTRA"}},
      {"L4_dissipation", "DESPIKE_FRACTION_SH", "1", {"N_SHEAR_SENSORS", "TIME_SPECTRA"}},
      {"L4_dissipation", "DESPIKE_PASS_COUNT_SH", "1", {"N_SHEAR_SENSORS", "TIME_SPECTRA"}},
  };
  for (const Tentry& e : entries) {
    SCOPED_TRACE(std::string(e.group) + "/" + e.name);
    const int g = group_id(file, e.group);
    int var = -1;
    ASSERT_EQ(nc_inq_varid(g, e.name, &var), NC_NOERR);
    const std::string units = text_attribute(g, var, "units");
    if (std::string(e.units) == "time") {
      EXPECT_EQ(units, "days since 1950-01-01T00:00:00Z");
    } else if (*e.units != '\0') {
      EXPECT_EQ(units, e.units);
    }
    EXPECT_NE(text_attribute(g, var, "standard_name"), "<absent>");
    int ndims = 0;
    int dims[NC_MAX_VAR_DIMS] = {};
    nc_inq_varndims(g, var, &ndims);
    nc_inq_vardimid(g, var, dims);
    std::vector<std::string> names;
    for (int i = 0; i < ndims; ++i) {
      char name[NC_MAX_NAME + 1] = {};
      nc_inq_dimname(g, dims[i], name);
      names.emplace_back(name);
    }
    EXPECT_EQ(names, e.dims);
  }
  // The fast series are chunked and deflated at level 1 with shuffle.
  const int l1 = group_id(file, "L1_converted");
  int shear = -1, shuffle = 0, deflate = 0, level = 0, storage = 0;
  nc_inq_varid(l1, "SHEAR", &shear);
  nc_inq_var_deflate(l1, shear, &shuffle, &deflate, &level);
  nc_inq_var_chunking(l1, shear, &storage, nullptr);
  EXPECT_EQ(shuffle, 1);
  EXPECT_EQ(deflate, 1);
  EXPECT_EQ(level, 1);
  EXPECT_EQ(storage, NC_CHUNKED);

  for (const char* name :
       {"title", "authors", "summary", "comment", "platform_type", "source", "date_created",
        "date_update", "time_coverage_start", "time_coverage_end", "profiling_direction",
        "conventions", "history", "data_mode", "input_sha256", "setting_eps_method",
        "setting_out_atomix", "institution"}) {
    EXPECT_NE(text_attribute(file, NC_GLOBAL, name), "<absent>") << name;
  }
  EXPECT_EQ(text_attribute(file, NC_GLOBAL, "title"), "Synthetic cast");
  // One conventions attribute, the ATOMIX format's own name.
  EXPECT_EQ(text_attribute(file, NC_GLOBAL, "conventions"), "CF-1.8, ACDD-1.3, ATOMIX");
  EXPECT_EQ(text_attribute(file, NC_GLOBAL, "Conventions"), "<absent>");
  EXPECT_EQ(text_attribute(file, NC_GLOBAL, "institution"), "Test institute");
  EXPECT_EQ(text_attribute(file, NC_GLOBAL, "setting_out_atomix"), "1");
  // The declared anti-aliasing cut-off, the one the estimate's range was limited by.
  double f_aa = NAN;
  EXPECT_EQ(nc_get_att_double(file, NC_GLOBAL, "f_AA", &f_aa), NC_NOERR);
  EXPECT_EQ(f_aa, 98.0);
  const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
  for (const char* name :
       {"date_created", "date_update", "time_coverage_start", "time_coverage_end"})
    EXPECT_TRUE(std::regex_match(text_attribute(file, NC_GLOBAL, name), iso)) << name;
  for (const char* name :
       {"time_reference_year", "geospatial_lat_min", "geospatial_lat_max", "geospatial_lon_min",
        "geospatial_lon_max", "fs_fast", "fs_slow", "fft_length", "diss_length", "overlap",
        "goodman", "HP_cut", "f_AA", "FOM_limit", "diss_ratio_limit",
        "despike_shear_fraction_limit", "despike_shear_iterations_limit", "variance_resolved_limit",
        "fit_2_isr"}) {
    double value = NAN;
    EXPECT_EQ(nc_get_att_double(file, NC_GLOBAL, name, &value), NC_NOERR) << name;
    EXPECT_TRUE(std::isfinite(value)) << name;
  }
  nc_close(file);
}

// Level 2's window numbers against the windows of level 3: every sample inside a window
// carries one that holds it, and every sample outside all of them carries 0.
TEST(SectionNumbering, NearestCentreAmongTheWindowsHoldingTheSample) {
  const std::vector<std::pair<int, int>> windows = {{0, 8}, {4, 12}, {20, 24}};
  Tsection_numbering numbering(windows);
  const int expected[] = {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 0,
                          0, 0, 0, 0, 0, 0, 0, 3, 3, 3, 3, 0};
  for (int row = 0; row < 25; ++row) EXPECT_EQ(numbering.at(row), expected[row]) << row;
}

// The file's level-3 spectra through the estimator, with the range 0.9 f_AA / speed, give its
// level-4 estimates bit for bit.
void expect_level_four_reproduced(const std::string& path) {
  Tatomix_data d;
  ASSERT_EQ(read_atomix(path, d), "");
  ASSERT_EQ(d.probes, 2);
  ASSERT_GT(d.windows, 10);
  const std::vector<Tdiss_estimate> e = estimate_atomix(d);
  int compared = 0;
  for (int w = 0; w < d.windows; ++w) {
    for (int p = 0; p < d.probes; ++p) {
      const Tdiss_estimate& x = e[static_cast<std::size_t>(p) * d.windows + w];
      const double eps = d.at(d.eps, p, w);
      if (std::isnan(eps)) {
        EXPECT_EQ(x.flags, flag_no_estimate) << w;
        continue;
      }
      ++compared;
      EXPECT_EQ(x.eps, eps) << "window " << w << " probe " << p;
      EXPECT_EQ(x.k_max, d.at(d.kmax, p, w)) << w;
      EXPECT_EQ(x.n_s, d.at(d.n_s, p, w)) << w;
      EXPECT_EQ(static_cast<int>(x.method), d.at(d.method, p, w)) << w;
      EXPECT_EQ(x.fm, d.at(d.fom, p, w)) << w;
    }
  }
  EXPECT_GT(compared, d.windows);
}

double number_attribute(const std::string& path, const char* name) {
  int file = -1;
  double value = NAN;
  EXPECT_EQ(nc_open(path.c_str(), NC_NOWRITE, &file), NC_NOERR) << path;
  EXPECT_EQ(nc_get_att_double(file, NC_GLOBAL, name, &value), NC_NOERR) << name;
  nc_close(file);
  return value;
}

// diss_ratio_limit is the factor of the community's benchmark files, and the file's flag 4
// follows from it: set where ln(EPSI / the window's smallest EPSI) exceeds it times the mean
// EPSI_STD of the probes compared (those without flags 1 and 16). The second probe's
// sensitivity is set 1.5 times too high, so that its rates are low by about 2.25 and flag 4
// falls on some windows but not on all.
TEST_F(AtomixResult, FlagFourFollowsFromDissRatioLimit) {
  std::vector<std::string> sets = corrected;
  sets.insert(sets.end(), descriptive.begin(), descriptive.end());
  sets.insert(sets.end(), {"shear_sensi=0.003,0.0045", "out_atomix=1"});
  ASSERT_EQ(process("ratio", sets), 0) << read_file(dir + "/ratio.err");
  const std::string path = dir + "/ratio/cast_atomix.nc";
  const double limit = number_attribute(path, "diss_ratio_limit");
  EXPECT_NEAR(
      limit,
      number_attribute(QUENOR_TEST_DATA "/atomix/VMP250_HaroStrait_L3L4.nc", "diss_ratio_limit"),
      1e-12);
  Tatomix_data d;
  ASSERT_EQ(read_atomix(path, d), "");
  int windows_compared = 0, flagged = 0;
  for (int w = 0; w < d.windows; ++w) {
    std::vector<int> compared;
    double eps_min = INFINITY, spread = 0.0;
    for (int p = 0; p < d.probes; ++p) {
      const int flags = static_cast<int>(d.at(d.flags, p, w));
      if (flags == flag_no_estimate || (flags & (flag_high_fm | flag_unresolved)) != 0) continue;
      compared.push_back(p);
      eps_min = std::min(eps_min, d.at(d.eps, p, w));
      spread += d.at(d.eps_std, p, w);
    }
    for (int p = 0; p < d.probes; ++p) {
      const int flags = static_cast<int>(d.at(d.flags, p, w));
      if (flags == flag_no_estimate) continue;
      const bool in = std::find(compared.begin(), compared.end(), p) != compared.end();
      const bool expected = in && compared.size() >= 2 &&
                            std::log(d.at(d.eps, p, w) / eps_min) >
                                limit * spread / static_cast<double>(compared.size());
      EXPECT_EQ((flags & flag_inconsistent) != 0, expected) << "window " << w << " probe " << p;
      flagged += expected;
    }
    windows_compared += compared.size() >= 2;
  }
  EXPECT_GT(flagged, 0);
  EXPECT_LT(flagged, windows_compared);
}

TEST_F(AtomixResult, LevelThreeSpectraReproduceLevelFourExactly) {
  expect_level_four_reproduced(dir + "/on/cast_atomix.nc");
}

// With every profile written on its own each gets its ATOMIX file; without an f_aa setting
// f_AA is the Nyquist frequency, and it bounds the estimate's range all the same.
TEST_F(AtomixResult, EveryProfileGetsItsOwnFileWithNyquistAsFaa) {
  std::vector<std::string> sets = {"eps_method=1",
                                   "out_type=1",
                                   "sname_shear=she1,she2",
                                   "shear_sensi=0.003,0.0031",
                                   "profiles=1",
                                   "profile_min=0",
                                   "f_aa=0",
                                   "out_atomix=1"};
  sets.insert(sets.end(), descriptive.begin(), descriptive.end());
  ASSERT_EQ(process("profiles", sets), 0) << read_file(dir + "/profiles.err");
  const std::string path = dir + "/profiles/cast_p01_atomix.nc";
  Tatomix_data d;
  ASSERT_EQ(read_atomix(path, d), "");
  EXPECT_EQ(d.f_aa, d.fs / 2.0);
  expect_level_four_reproduced(path);
  EXPECT_FALSE(fs::exists(dir + "/profiles/cast_atomix.nc"));
}

TEST_F(AtomixResult, OtherResultsStayByteForByte) {
  ASSERT_EQ(process("off", corrected), 0) << read_file(dir + "/off.err");
  for (const char* name : {"cast_eps.tob", "cast_sections.tob", "cast_shear.tob"}) {
    const std::string on = read_file(dir + "/on/" + name);
    EXPECT_FALSE(on.empty()) << name;
    EXPECT_TRUE(on == read_file(dir + "/off/" + name)) << name;
  }
  EXPECT_FALSE(fs::exists(dir + "/off/cast_atomix.nc"));
}

// A process that may write no file over 512 KiB (1 MiB where the shell counts 1 KiB blocks),
// less than the ATOMIX file needs but more than the other results: the run fails with the
// file's message and exit status 1 (not a crash), and neither the file nor its temporary is
// left.
TEST_F(AtomixResult, FailedWriteEndsWithItsMessageAndLeavesNoFile) {
  std::vector<std::string> sets = {"eps_method=1", "out_type=1", "sname_shear=she1,she2",
                                   "shear_sensi=0.003,0.0031", "out_atomix=1"};
  sets.insert(sets.end(), descriptive.begin(), descriptive.end());
  ASSERT_GT(fs::file_size(dir + "/on/cast_atomix.nc"), 1u << 20);
  EXPECT_EQ(process("full", sets, "ulimit -f 1024 && trap '' XFSZ && "), 1);
  const std::string message = read_file(dir + "/full.err");
  EXPECT_NE(message.find("cast_atomix.nc"), std::string::npos) << message;
  for (const auto& entry : fs::directory_iterator(dir + "/full"))
    EXPECT_EQ(entry.path().filename().string().find("atomix"), std::string::npos) << entry.path();
}

TEST_F(AtomixResult, RefusedWithoutTheCorrectedEstimateOrTheDescriptiveSettings) {
  struct Tcase {
    const char* what;
    std::vector<std::string> sets;
    std::vector<std::string> named;  // texts the refusal must contain
  };
  std::vector<std::string> no_title_no_source = corrected;
  no_title_no_source.insert(no_title_no_source.end(),
                            {"out_atomix=1", "authors=a", "summary=b", "platform_type=c"});
  std::vector<std::string> quick = descriptive;
  quick.insert(quick.end(), {"out_atomix=1", "eps_method=0"});
  const std::vector<Tcase> cases = {
      {"descriptive settings missing", no_title_no_source, {"title", "source"}},
      {"quick estimate", quick, {"out_atomix", "eps_method"}},
  };
  for (const Tcase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string out = std::string("refused") + (c.named[0] == "title" ? "1" : "2");
    EXPECT_NE(process(out, c.sets), 0);
    const std::string message = read_file(dir + "/" + out + ".err");
    for (const std::string& name : c.named)
      EXPECT_NE(message.find(name), std::string::npos) << message;
    EXPECT_TRUE(fs::is_empty(dir + "/" + out));
  }
}

}  // namespace
