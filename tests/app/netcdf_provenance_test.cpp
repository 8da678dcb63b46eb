// NetCDF results of quenor-cli process: their values against the TOB output of the same run,
// their provenance attributes, and a rerun from the settings they record.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "app/result_provenance.h"
#include "app/settings.h"
#include "files/data_file.h"
#include "files/netcdf_writer.h"
#include "tests/app/cast_directory.h"
#include "tests/files/netcdf_view.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Every setting_<name> attribute of a file as NAME=VALUE.
std::vector<std::string> recorded_settings(const Tnc_view& nc) {
  int count = 0;
  nc_inq_natts(nc.id(), &count);
  std::vector<std::string> sets;
  for (int i = 0; i < count; ++i) {
    char name[NC_MAX_NAME + 1] = {};
    nc_inq_attname(nc.id(), NC_GLOBAL, i, name);
    const std::string attribute = name;
    if (attribute.starts_with("setting_"))
      sets.push_back(attribute.substr(8) + "=" + nc.text("", attribute));
  }
  return sets;
}

// The variable a column became: the one that keeps the column's name in "column_name" (a name
// that would clash in letter case), or the column's name made valid.
std::string variable_of(const Tnc_view& nc, const std::string& column) {
  for (const std::string& name : nc.variable_names()) {
    if (nc.text(name, "column_name") == column) return name;
  }
  return netcdf_variable_name(column);
}

class NetcdfResults : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { make_cast_directory("quenor-nc", dir); }
  static void TearDownTestSuite() { fs::remove_all(dir); }

  // quenor-cli process with a fresh store, the given settings and output directory.
  static int process(const std::string& out, const std::vector<std::string>& sets,
                     const std::string& inputs = "cast.mrd") {
    fs::create_directories(dir + "/" + out);
    std::ofstream(dir + "/" + out + ".reg", std::ios::binary) << "REGEDIT4\r\n";
    std::string command =
        "cd '" + dir + "' && '" + std::string(QUENOR_CLI) + "' process --store " + out + ".reg";
    for (const std::string& set : sets) command += " --set '" + set + "'";
    command += " -o " + out + " " + inputs + " 2>" + out + ".err";
    const int raw = std::system(command.c_str());
    EXPECT_EQ(read_file(dir + "/" + out + ".err"), "");
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  static inline std::string dir;
  // Differs from the defaults in every group of settings the run depends on.
  static inline const std::vector<std::string> run_sets = {
      "out_shear=1",  "sname_shear=she1,she2", "shear_sensi=0.003,0.0031",
      "press_step=1", "wave_max=25",           "sname_pass=fluo"};
};

TEST_F(NetcdfResults, ValuesEqualTheTobOutputOfTheSameRun) {
  std::vector<std::string> as_nc = run_sets;
  as_nc.push_back("out_type=4");
  std::vector<std::string> as_tob = run_sets;
  as_tob.push_back("out_type=1");
  ASSERT_EQ(process("nc", as_nc), 0);
  ASSERT_EQ(process("tob", as_tob), 0);
  for (const char* stem : {"cast_eps", "cast_shear"}) {
    SCOPED_TRACE(stem);
    Topddata tob;
    init_opddata(tob);
    std::string msg;
    read_data_file(dir + "/tob/" + stem + ".tob", tob, msg);
    ASSERT_EQ(msg, "");
    const Tnc_view nc(dir + "/nc/" + stem + ".nc");
    ASSERT_TRUE(nc.is_open());
    ASSERT_GT(tob.row_count, 5);
    for (int c = 0; c < tob.col_count; ++c) {
      const std::string name = variable_of(nc, tob.names[c]);
      ASSERT_GE(nc.var(name), 0) << name;
      const std::vector<double> values = nc.values(name);
      ASSERT_EQ(values.size(), static_cast<std::size_t>(tob.row_count)) << name;
      const bool log10 = tob.units[c].starts_with("log(");
      for (int r = 0; r < tob.row_count; ++r) {
        const double expected = tob.columns[c].values[r];
        if (expected == missing_value) {
          EXPECT_EQ(values[r], missing_value) << name << " row " << r;
          continue;
        }
        // TOB cells hold 12 significant digits.
        const double linear = log10 ? std::pow(10.0, expected) : expected;
        EXPECT_NEAR(values[r], linear, std::fabs(linear) * (log10 ? 1e-9 : 1e-11))
            << name << " row " << r;
      }
    }
  }
  const Tnc_view eps(dir + "/nc/cast_eps.nc");
  EXPECT_EQ(eps.text("", "source"), "cast.mrd");
  EXPECT_EQ(eps.text("", "product_version"), "Quenor 1.05");
  EXPECT_EQ(eps.text("epsilon", "units"), "W kg-1");
  EXPECT_TRUE(std::regex_match(eps.text("", "date_created"),
                               std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
  // The command for this one file, as a shell takes it: the store, every --set, -o, the input.
  EXPECT_TRUE(std::regex_match(
      eps.text("", "history"),
      std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ quenor-cli process --store nc\.reg )"
                 R"(--set out_shear=1 .* --set out_type=4 -o nc cast\.mrd)")))
      << eps.text("", "history");
  EXPECT_NE(
      eps.text("", "processing_information").find("press_av, data averaged over interval = 1"),
      std::string::npos);
  // The pressure bins are the row dimension's coordinate variable: an index for clients.
  EXPECT_EQ(eps.dimensions("epsilon"), std::vector<std::string>{"press"});
  EXPECT_EQ(eps.dimensions("press"), std::vector<std::string>{"press"});
  const std::string digest_command =
      "sha256sum '" + dir + "/cast.mrd' | cut -c1-64 >'" + dir + "/sum'";
  ASSERT_EQ(std::system(digest_command.c_str()), 0);
  EXPECT_EQ(eps.text("", "input_sha256") + "\n", read_file(dir + "/sum"));
}

TEST_F(NetcdfResults, RerunFromTheRecordedSettingsReproducesTheDataVariables) {
  std::vector<std::string> sets = run_sets;
  sets.push_back("out_type=4");
  ASSERT_EQ(process("first", sets), 0);
  std::vector<std::string> recorded;
  {
    const Tnc_view nc(dir + "/first/cast_eps.nc");
    recorded = recorded_settings(nc);
  }
  // Every setting in effect; the temperature microstructure's stay out while chi_method is 0.
  std::size_t in_effect = 0;
  Tsettings defaults;
  default_settings(defaults);
  for (const std::string& name : processing_setting_names())
    in_effect += setting_in_effect(defaults, name) ? 1 : 0;
  EXPECT_LT(in_effect, processing_setting_names().size());
  ASSERT_EQ(recorded.size(), in_effect);
  EXPECT_EQ(std::find_if(recorded.begin(), recorded.end(),
                         [](const std::string& r) { return r.rfind("chi_method=", 0) == 0; }),
            recorded.end());
  EXPECT_NE(std::find(recorded.begin(), recorded.end(), "press_step=1"), recorded.end());
  // The instrument response of the corrected estimate is recorded with the other settings.
  for (const char* setting : {"probe_k0=50", "f_aa=0"})
    EXPECT_NE(std::find(recorded.begin(), recorded.end(), setting), recorded.end()) << setting;
  // Two workers write at once: the library is used by one at a time, and both results match.
  fs::copy_file(dir + "/cast.mrd", dir + "/copy.mrd", fs::copy_options::overwrite_existing);
  ASSERT_EQ(process("again", recorded, "-j 2 cast.mrd copy.mrd"), 0);
  for (const char* stem : {"eps.nc", "shear.nc"}) {
    for (const char* input : {"cast_", "copy_"}) {
      SCOPED_TRACE(std::string(input) + stem);
      const Tnc_view first(dir + "/first/cast_" + stem);
      const Tnc_view again(dir + "/again/" + input + stem);
      ASSERT_TRUE(again.is_open());
      EXPECT_EQ(again.variable_names(), first.variable_names());
      for (const std::string& name : first.variable_names()) {
        if (first.type_of(name) != NC_CHAR) {
          EXPECT_EQ(again.values(name), first.values(name)) << name;
        }
      }
      EXPECT_EQ(recorded_settings(again), recorded_settings(first));
    }
  }
}

// quenor-cli convert --to nc states the ACDD texts of the stored settings as process does with
// the same store (a typed --set wins), records no processing setting, and leaves them out when
// the store states none.
TEST_F(NetcdfResults, ConvertStatesTheStoredMetadataAsProcessDoes) {
  struct Tstated {
    const char* attribute;
    std::string value;  // UTF-8, as typed
  };
  const std::vector<Tstated> stated = {
      {"institution", "Institut f\u00FCr Meereskunde"}, {"creator_name", "A. Other"},
      {"creator_email", "a.other@example.org"},          {"project", "P400"},
      {"license", "CC-BY-4.0"},                          {"keywords", "turbulence, dissipation"}};
  auto run = [](const std::string& args) {
    const std::string command = "cd '" + dir + "' && '" + std::string(QUENOR_CLI) + "' " + args +
                                " >/dev/null 2>run.err";
    const int raw = std::system(command.c_str());
    EXPECT_EQ(read_file(dir + "/run.err"), "") << args;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  };
  std::string set_command = "settings --store meta.reg set";
  for (const Tstated& s : stated) set_command += " '" + std::string(s.attribute) + "=" + s.value + "'";
  std::ofstream(dir + "/meta.reg", std::ios::binary) << "REGEDIT4\r\n";
  std::ofstream(dir + "/plain.reg", std::ios::binary) << "REGEDIT4\r\n";
  ASSERT_EQ(run(set_command), 0);
  ASSERT_EQ(run("process --store meta.reg --set out_type=4 -o meta_process cast.mrd"), 0);
  ASSERT_EQ(run("convert --to nc --store meta.reg -o meta_convert cast.mrd"), 0);
  ASSERT_EQ(run("convert --to nc --store meta.reg --set 'creator_name=B. Other' -o meta_typed cast.mrd"), 0);
  ASSERT_EQ(run("convert --to nc --store plain.reg -o plain cast.mrd"), 0);
  const Tnc_view processed(dir + "/meta_process/cast_eps.nc");
  const Tnc_view converted(dir + "/meta_convert/cast.nc");
  const Tnc_view typed(dir + "/meta_typed/cast.nc");
  const Tnc_view plain(dir + "/plain/cast.nc");
  ASSERT_TRUE(processed.is_open() && converted.is_open() && typed.is_open() && plain.is_open());
  for (const Tstated& s : stated) {
    EXPECT_EQ(processed.text("", s.attribute), s.value) << s.attribute;
    EXPECT_EQ(converted.text("", s.attribute), s.value) << s.attribute;
    EXPECT_EQ(typed.text("", s.attribute), s.attribute == std::string("creator_name") ? "B. Other" : s.value)
        << s.attribute;
    EXPECT_EQ(plain.text("", s.attribute), "<absent>") << s.attribute;
  }
  EXPECT_EQ(converted.text("", "title"), "Sensor data of cast.mrd");
  EXPECT_TRUE(recorded_settings(converted).empty());
  EXPECT_TRUE(std::regex_match(
      typed.text("", "history"),
      std::regex(R"(\S+ quenor-cli convert --to nc --store meta\.reg --set 'creator_name=B\. Other' )"
                 R"(-o meta_typed cast\.mrd)")))
      << typed.text("", "history");
}

}  // namespace

namespace {

// Each word, quoted, comes back from a POSIX shell as it was.
TEST(ShellWord, QuotesWhatAShellWouldSplitOrExpand) {
  struct Tcase {
    std::string word;
    std::string quoted;
  };
  const Tcase cases[] = {
      {"cast.mrd", "cast.mrd"},
      {"sname_shear=she1,she2", "sname_shear=she1,she2"},
      {"casts/cast 07.mrd", "'casts/cast 07.mrd'"},
      {"it's", "'it'\\''s'"},
      {"", "''"},
      {"a*b", "'a*b'"},
      {"$HOME", "'$HOME'"},
      {"~/x", "'~/x'"},
      {"M\xC3\xBCnster", "'M\xC3\xBCnster'"},
  };
  std::string command = "printf '%s|'";
  std::string expected;
  for (const Tcase& c : cases) {
    EXPECT_EQ(shell_word(c.word), c.quoted) << c.word;
    command += " " + shell_word(c.word);
    expected += c.word + "|";
  }
  FILE* shell = ::popen(command.c_str(), "r");
  ASSERT_NE(shell, nullptr);
  std::string echoed;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, shell) != nullptr) echoed += buffer;
  EXPECT_EQ(::pclose(shell), 0);
  EXPECT_EQ(echoed, expected);
}

// SOURCE_DATE_EPOCH pins the time results record; a value that is no whole number is ignored.
TEST(ResultTime, SourceDateEpochPinsTheTime) {
  const std::regex iso(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
  ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
  EXPECT_EQ(utc_time_now(), "2023-11-14T22:13:20Z");
  for (const char* ignored : {"17e8", "", "-5", "1700000000x"}) {
    ::setenv("SOURCE_DATE_EPOCH", ignored, 1);
    const std::string now = utc_time_now();
    EXPECT_TRUE(std::regex_match(now, iso)) << ignored;
    EXPECT_GT(now, "2025") << ignored;
  }
  ::unsetenv("SOURCE_DATE_EPOCH");
}

}  // namespace
