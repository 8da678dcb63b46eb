// Chi from the fast thermistor through quenor-cli process: synthetic casts with a known chi
// profile, the new columns in every result type, and the bad inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dataset/opd_data.h"
#include "files/data_file.h"
#include "synth/synthetic_cast.h"
#include "synth/synthetic_mrd.h"
#include "tests/app/cli_run.h"
#include "tests/files/netcdf_view.h"

namespace {

namespace fs = std::filesystem;

// A 2.5-minute cast at 0.7 m/s through 10-m layers of chi against layers of epsilon that do not
// follow it, with the thermistor's double-pole response and electronic noise (the defaults).
Tsynthparams chi_cast_params() {
  Tsynthparams p;
  p.minutes = 2.5;
  p.speed = 0.7;
  p.seed = 11;
  p.ntc = true;
  p.layers = {{0, 1e-8}, {30, 1e-7}, {50, 1e-9}, {70, 1e-6}, {90, 1e-8}};
  p.chi_layers = {{0, 1e-8}, {20, 1e-7}, {40, 1e-9}, {60, 1e-6}, {80, 3e-8}};
  return p;
}

class ChiProcess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "quenor-chi-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    std::string msg;
    write_synthetic_cast(chi_cast_params(), dir + "/cast.mrd", msg);
    ASSERT_EQ(msg, "");
  }
  static void TearDownTestSuite() { fs::remove_all(dir); }

  void SetUp() override {
    work = dir + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(work + "/out");
    std::ofstream(work + "/user.reg", std::ios::binary) << "REGEDIT4\r\n";
  }

  Tcli_result process(const std::vector<std::string>& sets, const std::vector<std::string>& inputs,
                      const std::string& out = "out") const {
    std::vector<std::string> args = {"process", "--store", work + "/user.reg", "-j", "1"};
    for (const std::string& s : sets) {
      args.push_back("--set");
      args.push_back(s);
    }
    args.push_back("-o");
    args.push_back(work + "/" + out);
    for (const std::string& in : inputs) args.push_back(in);
    return run_cli(work, work, args);
  }

  static inline std::string dir;
  std::string work;
};

const std::vector<std::string> chi_sets = {"eps_method=1", "chi_method=1", "out_pinfo=1"};

Topddata read_result(const std::string& path) {
  Topddata data;
  init_opddata(data);
  std::string msg;
  read_data_file(path, data, msg);
  EXPECT_EQ(msg, "") << path;
  return data;
}

const std::vector<double>& values(const Topddata& d, const std::string& name) {
  static const std::vector<double> none;
  const int c = find_column(d, name);
  EXPECT_GE(c, 0) << name;
  return c >= 0 ? d.columns[c].values : none;
}

double median_of(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? NAN : v[v.size() / 2];
}

// The bins well inside a layer of the cast: log10 chi read against the truth.
struct Tlayer_check {
  std::vector<double> error;  // decades
  int inside_limits = 0;
};

Tlayer_check check_against_truth(const Topddata& eps, const Tsynthcast& cast) {
  Tlayer_check out;
  const std::vector<double>& press = values(eps, "press");
  const std::vector<double>& chi = values(eps, "chi");
  const std::vector<double>& lo = values(eps, "chi_lo");
  const std::vector<double>& hi = values(eps, "chi_hi");
  for (std::size_t b = 0; b < press.size(); ++b) {
    // Away from the layers' edges (tanh transitions) and the cast's first seconds.
    bool near_edge = press[b] < 8.0;
    for (const Tchilayer& l : chi_cast_params().chi_layers) near_edge |= std::fabs(press[b] - l.top) < 2.0;
    for (const Tsynthlayer& l : chi_cast_params().layers) near_edge |= std::fabs(press[b] - l.top) < 2.0;
    if (near_edge || chi[b] == missing_value) continue;
    const double truth = std::log10(true_chi(cast, press[b]));
    out.error.push_back(chi[b] - truth);
    out.inside_limits += lo[b] <= truth && truth <= hi[b];
    EXPECT_LE(lo[b], chi[b]) << press[b];
    EXPECT_GE(hi[b], chi[b]) << press[b];
  }
  return out;
}

TEST_F(ChiProcess, WithTheShearEpsilonFollowsTheTrueChi) {
  const Tcli_result r = process(chi_sets, {dir + "/cast.mrd"});
  ASSERT_EQ(r.status, 0) << r.err;
  const Tsynthcast cast = make_synthetic_cast(chi_cast_params());
  Topddata eps = read_result(work + "/out/cast_eps.tob");
  const Tlayer_check c = check_against_truth(eps, cast);
  ASSERT_GT(c.error.size(), 60u);
  EXPECT_NEAR(median_of(c.error), 0.0, 0.1);
  std::vector<double> abs_error;
  for (double e : c.error) abs_error.push_back(std::fabs(e));
  EXPECT_LT(median_of(abs_error), 0.2);
  EXPECT_GE(c.inside_limits, 0.5 * static_cast<double>(c.error.size()));
  // The processing information names the noise floor it found and the response it used.
  bool noise_line = false, response_line = false;
  for (const std::string& line : eps.info_lines) {
    noise_line |= line.find("chi, noise of \"ntc\": quantisation") != std::string::npos;
    response_line |= line.find("2 poles, tau = 3 ms") != std::string::npos;
  }
  EXPECT_TRUE(noise_line);
  EXPECT_TRUE(response_line);
  // Per window: the band, Batchelor wavenumber and flags, with every value finite.
  Topddata sections = read_result(work + "/out/cast_sections.tob");
  for (const char* name : {"chi1", "kB1", "kmin_T1", "kmax_T1", "snr_T1", "chi_sd1", "chi_flags1", "chi"})
    EXPECT_GE(find_column(sections, name), 0) << name;
  EXPECT_LT(find_column(sections, "epsT1"), 0) << "thermal epsilon only from the fit";
  const std::vector<double>& flags = values(sections, "chi_flags1");
  const std::vector<double>& kmin = values(sections, "kmin_T1");
  const std::vector<double>& kmax = values(sections, "kmax_T1");
  int estimated = 0;
  for (std::size_t s = 0; s < flags.size(); ++s) {
    if (flags[s] == 255) continue;
    ++estimated;
    EXPECT_LT(kmin[s], kmax[s]);
  }
  EXPECT_GT(estimated, static_cast<int>(flags.size()) / 2);
  for (int c2 = 0; c2 < sections.col_count; ++c2)
    for (double v : sections.columns[c2].values) ASSERT_TRUE(std::isfinite(v)) << sections.names[c2];
}

TEST_F(ChiProcess, MaximumLikelihoodGivesAThermalEpsilon) {
  std::vector<std::string> sets = chi_sets;
  sets[1] = "chi_method=2";
  const Tcli_result r = process(sets, {dir + "/cast.mrd"});
  ASSERT_EQ(r.status, 0) << r.err;
  Topddata sections = read_result(work + "/out/cast_sections.tob");
  const std::vector<double>& eps_t = values(sections, "epsT1");
  const std::vector<double>& flags = values(sections, "chi_flags1");
  int resolved = 0;
  for (std::size_t s = 0; s < flags.size(); ++s) {
    if (flags[s] == 255 || (static_cast<unsigned>(flags[s]) & 8u) != 0) continue;
    ++resolved;
    EXPECT_GT(eps_t[s], 1e-12);
    EXPECT_LT(eps_t[s], 1e-2);
  }
  EXPECT_GT(resolved, 0);
  const Tsynthcast cast = make_synthetic_cast(chi_cast_params());
  const Tlayer_check c = check_against_truth(read_result(work + "/out/cast_eps.tob"), cast);
  ASSERT_GT(c.error.size(), 20u);
  EXPECT_NEAR(median_of(c.error), 0.0, 0.3);
}

// A thermistor 30 % slower than stated: without the fit chi reads low; the profile's in-situ
// time constant finds the slower response, is stated in the NetCDF result, and brings chi back.
TEST_F(ChiProcess, InSituTimeConstantFindsASlowerThermistor) {
  Tsynthparams params = chi_cast_params();
  params.ntc_tau = 3.9;
  std::string msg;
  write_synthetic_cast(params, work + "/slow.mrd", msg);
  ASSERT_EQ(msg, "");
  const Tsynthcast cast = make_synthetic_cast(params);
  std::vector<std::string> sets = chi_sets;
  sets.push_back("out_type=4");
  ASSERT_EQ(process(sets, {work + "/slow.mrd"}, "told_not").status, 0);
  sets.push_back("ntc_tau_fit=1");
  const Tcli_result fitted = process(sets, {work + "/slow.mrd"}, "fitted");
  ASSERT_EQ(fitted.status, 0) << fitted.err;
  const Tnc_view nc(work + "/fitted/slow_eps.nc");
  ASSERT_TRUE(nc.is_open());
  const std::vector<double> tau = nc.numbers("", "ntc_tau_fitted_ms");
  ASSERT_EQ(tau.size(), 1u) << nc.text("", "processing_information");
  EXPECT_GT(tau[0], 3.4);
  EXPECT_LT(tau[0], 4.6);
  EXPECT_NE(nc.text("", "processing_information").find("fitted in situ (Goto et al. 2016)"),
            std::string::npos);
  auto median_error = [&](const std::string& path) {
    const Tnc_view r(path);
    const std::vector<double> press = r.values("press"), chi = r.values("chi");
    std::vector<double> error;
    for (std::size_t b = 0; b < press.size(); ++b) {
      bool near_edge = press[b] < 8.0;
      for (const Tchilayer& l : params.chi_layers) near_edge |= std::fabs(press[b] - l.top) < 2.0;
      for (const Tsynthlayer& l : params.layers) near_edge |= std::fabs(press[b] - l.top) < 2.0;
      if (near_edge || !(chi[b] > 0) || !std::isfinite(chi[b]) || chi[b] > 1) continue;
      error.push_back(std::log10(chi[b] / true_chi(cast, press[b])));
    }
    EXPECT_GT(error.size(), 40u) << path;
    return median_of(error);
  };
  const double not_told = median_error(work + "/told_not/slow_eps.nc");
  const double with_fit = median_error(work + "/fitted/slow_eps.nc");
  EXPECT_LT(not_told, with_fit);
  EXPECT_LT(std::fabs(with_fit), 0.1);
}

// The same run written as each output type: the chi columns in every one, linear with their
// units and flag attributes in NetCDF, log10 elsewhere, and the same numbers.
TEST_F(ChiProcess, ColumnsRoundTripThroughEveryResultType) {
  for (const char* type : {"1", "2", "3", "4"}) {
    std::vector<std::string> sets = chi_sets;
    sets.push_back(std::string("out_type=") + type);
    const Tcli_result r = process(sets, {dir + "/cast.mrd"}, std::string("out") + type);
    ASSERT_EQ(r.status, 0) << type << r.err;
  }
  Topddata tob = read_result(work + "/out1/cast_eps.tob");
  const std::vector<double>& chi = values(tob, "chi");
  EXPECT_EQ(tob.units[find_column(tob, "chi")], "log(K\xB2/s)");
  // ASCII, MAT and NetCDF through the program's own readers: the columns are there.
  for (const char* path : {"out2/cast_eps.dat", "out3/cast_eps.mat", "out4/cast_eps.nc",
                           "out4/cast_sections.nc"}) {
    const Tcli_result info = run_cli(work, work, {"info", work + "/" + path});
    ASSERT_EQ(info.status, 0) << path << info.err;
    for (const char* name : {"chi1", "chi_flags1"})
      EXPECT_NE(info.out.find(std::string(name)), std::string::npos) << path << " " << name;
  }
  const Tnc_view nc(work + "/out4/cast_eps.nc");
  ASSERT_TRUE(nc.is_open());
  EXPECT_EQ(nc.text("chi", "units"), "K2 s-1");
  EXPECT_EQ(nc.text("chi_lo", "units"), "K2 s-1");
  EXPECT_NE(nc.text("chi_flags1", "flag_meanings").find("thermistors_disagree"), std::string::npos);
  EXPECT_NE(nc.text("", "setting_chi_method"), "<absent>");
  const std::vector<double> linear = nc.values("chi");
  ASSERT_EQ(linear.size(), chi.size());
  int compared = 0;
  for (std::size_t b = 0; b < chi.size(); ++b) {
    if (chi[b] == missing_value) continue;
    EXPECT_NEAR(std::log10(linear[b]), chi[b], 1e-9) << b;
    ++compared;
  }
  EXPECT_GT(compared, 50);
  // A cruise file from the results keeps chi.
  const Tcli_result combined =
      run_cli(work, work, {"combine", "-o", work + "/cruise.nc", work + "/out1/cast_eps.tob"});
  ASSERT_EQ(combined.status, 0) << combined.err;
  const Tnc_view cruise(work + "/cruise.nc");
  EXPECT_EQ(cruise.text("chi", "units"), "K2 s-1");
}

// Bad input: each a message naming the file and the cause, and the other files go on.
TEST_F(ChiProcess, BadThermistorInputNamesTheFileAndTheCause) {
  // A recording whose thermistor channel is constant (written as TOB), and one whose thermistor
  // calibration gives no temperature (its Steinhart-Hart coefficients zeroed in the header).
  Tsynthcast cast = make_synthetic_cast(chi_cast_params());
  const int ntc = find_column(cast.data, "ntc");
  ASSERT_GE(ntc, 0);
  std::fill(cast.data.columns[ntc].values.begin(), cast.data.columns[ntc].values.end(), 12.5);
  std::string msg;
  write_data_file(Toutput_type::tob, work + "/constant.tob", cast.data, msg);
  ASSERT_EQ(msg, "");
  std::string bytes = read_whole(dir + "/cast.mrd");
  const std::size_t line = bytes.find(",ntc,");
  ASSERT_NE(line, std::string::npos);
  const std::size_t start = bytes.rfind('\n', line) + 1;
  const std::size_t end = bytes.find('\r', line);
  const std::string fields = bytes.substr(start, end - start);
  // "s,<probe>,ntc,<unit>,shh,c0,...": the calibration's coefficients become 0.
  std::size_t comma = 0;
  for (int i = 0; i < 5; ++i) comma = fields.find(',', comma) + 1;
  bytes.replace(start, end - start, fields.substr(0, comma) + "0,0,0,0,0,0");
  std::ofstream(work + "/nocal.mrd", std::ios::binary) << bytes;

  const Tcli_result r =
      process(chi_sets, {work + "/constant.tob", dir + "/cast.mrd", work + "/nocal.mrd"});
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.err.find(work + "/constant.tob: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("thermistor channel \"ntc\" holds a constant value"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(work + "/nocal.mrd: "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("its calibration gives no temperature from the counts"), std::string::npos)
      << r.err;
  EXPECT_TRUE(fs::exists(work + "/out/cast_eps.tob")) << "the good file goes on";
  EXPECT_FALSE(fs::exists(work + "/out/constant_eps.tob"));
  EXPECT_FALSE(fs::exists(work + "/out/nocal_eps.tob"));

  std::vector<std::string> sets = chi_sets;
  sets.push_back("sname_ntc=ntc,nosuch");
  const Tcli_result missing = process(sets, {dir + "/cast.mrd"}, "missing");
  EXPECT_NE(missing.status, 0);
  EXPECT_NE(missing.err.find(dir + "/cast.mrd: "), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("thermistor channel \"nosuch\" not found"), std::string::npos)
      << missing.err;

  // chi_method without the corrected estimate is refused before any file is read.
  const Tcli_result refused = process({"chi_method=1"}, {dir + "/cast.mrd"}, "refused");
  EXPECT_NE(refused.status, 0);
  EXPECT_NE(refused.err.find("chi_method 1 needs eps_method 1"), std::string::npos) << refused.err;
  EXPECT_TRUE(!fs::exists(work + "/refused") || fs::is_empty(work + "/refused"));
}

}  // namespace
