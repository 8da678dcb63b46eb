// NetCDF results read back through the netCDF C library, UDUNITS-2 and python3-netCDF4.
#include <gtest/gtest.h>
#include <udunits2.h>

#include <cfenv>
#include <cmath>
#include <filesystem>
#include <memory>

#include "files/data_file.h"
#include "files/netcdf_metadata.h"
#include "files/netcdf_writer.h"
#include "files/sha256.h"
#include "tests/files/netcdf_view.h"
#include "tests/files/tob_fixture.h"

namespace {

constexpr double m = missing_value;
constexpr double start = 37753.60638888889;  // 2003-05-12 14:33:12

// Four bins of a processed cast with two probes' estimates and a column under a user's name.
Topddata bins_fixture() {
  Topddata data;
  init_opddata(data);
  data.starttime = start;
  data.latitude = 54.5;
  data.ship = "Poseidon";
  data.info_lines = {"Cruise P400", "## Quenor 1.05: press_av, data averaged"};
  add_numeric_column(data, "press", "dbar", {1.5, 2.5, 3.5, 4.5});
  add_numeric_column(data, "CTD_T",
                     "\xB0"
                     "C",
                     {10.25, m, 10.75, 11.0});
  add_numeric_column(data, "epsilon", "log(W/kg)", {-8.0, -7.5, m, -9.25});
  add_numeric_column(data, "eps1", "W/kg", {1e-8, 2e-9, m, 3e-7});
  add_numeric_column(data, "eps2", "W/kg", {2e-8, m, 5e-10, 4e-7});
  add_numeric_column(data, "flags1", "", {0, 1, 255, 20});
  add_numeric_column(data, "flags2", "", {4, m, 0, 16});
  add_numeric_column(data, "sig_t", "kg/m\xB3", {25.5, 25.6, m, 26.0});
  add_numeric_column(data, "fluo", "\xB5g/l", {0.5, 0.25, 0.125, m});
  add_text_column(data, "label", "", {"a", "\xE9t\xE9", std::string(missing_text), "d"});
  return data;
}

Tnetcdf_globals globals_fixture() {
  Tnetcdf_globals g;
  g.dimension = "bin";
  g.title = "Dissipation profile of cast.mrd";
  g.source = "cast.mrd";
  g.source_sha256 = std::string(64, 'a');
  g.history = "2026-01-02T03:04:05Z quenor-cli process cast.mrd";
  g.settings = {{"press_step", "0.5"}, {"sname_pass", ""}, {"sname_temp", "CTD_T"}};
  g.processing_lines = {"## Quenor 1.05: one", "## Quenor 1.05: two"};
  g.column_roles = {{"CTD_T", "temp"}};
  return g;
}

class NetcdfWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string msg;
    write_netcdf(dir.file("bins.nc"), bins_fixture(), globals_fixture(), msg);
    ASSERT_EQ(msg, "");
  }
  Ttemp_dir dir;
};

TEST_F(NetcdfWriter, VariablesHoldTheColumnsWithFillValuesWhereCellsAreMissing) {
  const Tnc_view nc(dir.file("bins.nc"));
  ASSERT_TRUE(nc.is_open());
  EXPECT_EQ(nc.dimension_length("bin"), 4u);
  EXPECT_EQ(nc.dimension_length("probe"), 2u);
  EXPECT_EQ(nc.variable_names(),
            (std::vector<std::string>{"probe", "time", "lat", "profile", "press", "CTD_T",
                                      "epsilon", "EPSI", "EPSI_FLAGS", "sig_t", "fluo", "label"}));
  const Topddata data = bins_fixture();
  for (const char* name : {"press", "CTD_T", "sig_t", "fluo"}) {
    EXPECT_EQ(nc.values(name), data.columns[find_column(data, name)].values) << name;
    EXPECT_EQ(nc.numbers(name, "_FillValue"), std::vector<double>{missing_value}) << name;
  }
  // Rates stored as log10 come out linear; a missing cell stays missing.
  const std::vector<double> epsilon = nc.values("epsilon");
  const double expected_epsilon[] = {1e-8, std::pow(10.0, -7.5), m, std::pow(10.0, -9.25)};
  for (std::size_t r = 0; r < 4; ++r) EXPECT_DOUBLE_EQ(epsilon[r], expected_epsilon[r]) << r;
  // Per-probe columns form (bin, probe) variables; flags are integers with their own fill value.
  EXPECT_EQ(nc.dimensions("EPSI"), (std::vector<std::string>{"bin", "probe"}));
  EXPECT_EQ(nc.values("EPSI"), (std::vector<double>{1e-8, 2e-8, 2e-9, m, m, 5e-10, 3e-7, 4e-7}));
  EXPECT_EQ(nc.type_of("EPSI_FLAGS"), NC_SHORT);
  const double short_fill = NC_FILL_SHORT;
  EXPECT_EQ(nc.values("EPSI_FLAGS"), (std::vector<double>{0, 4, 1, short_fill, 255, 0, 20, 16}));
  EXPECT_EQ(nc.numbers("EPSI_FLAGS", "_FillValue"), std::vector<double>{short_fill});
  EXPECT_EQ(nc.values("probe"), (std::vector<double>{1, 2}));
  EXPECT_EQ(nc.strings("label"), (std::vector<std::string>{"a", "\xC3\xA9t\xC3\xA9", "", "d"}));
  // Scalar coordinates: the start time (whole seconds since 1970: 12184 days and 14:33:12) and
  // the latitude; the unknown longitude is left out.
  EXPECT_EQ(nc.type_of("time"), NC_INT64);
  EXPECT_EQ(nc.values("time"), std::vector<double>{12184.0 * 86400 + 14 * 3600 + 33 * 60 + 12});
  EXPECT_EQ(nc.values("lat"), std::vector<double>{54.5});
  EXPECT_EQ(nc.var("lon"), -1);
}

TEST_F(NetcdfWriter, AttributesDescribeEveryVariableAndTheRun) {
  const Tnc_view nc(dir.file("bins.nc"));
  struct Case {
    const char* variable;
    const char* attribute;
    const char* value;
  };
  const Case cases[] = {
      {"press", "units", "dbar"},
      {"press", "standard_name", "sea_water_pressure"},
      {"press", "positive", "down"},
      {"press", "axis", "Z"},
      {"press", "coordinates", "time lat profile"},
      {"epsilon", "coordinates", "time lat profile press"},
      {"EPSI", "coordinates", "time lat profile press"},
      {"CTD_T", "axis", "<absent>"},
      {"CTD_T", "positive", "<absent>"},
      {"fluo", "long_name", "sensor fluo"},
      {"EPSI_FLAGS", "units", "1"},
      {"profile", "cf_role", "profile_id"},
      {"CTD_T", "standard_name", "sea_water_temperature"},
      {"CTD_T", "units", "degC"},
      {"epsilon", "units", "W kg-1"},
      {"epsilon", "standard_name", "specific_turbulent_kinetic_energy_dissipation_in_sea_water"},
      {"EPSI", "standard_name", "specific_turbulent_kinetic_energy_dissipation_in_sea_water"},
      {"sig_t", "standard_name", "sea_water_sigma_t"},
      {"fluo", "units", "ug/l"},
      {"fluo", "standard_name", "<absent>"},
      {"EPSI_FLAGS", "flag_meanings",
       "figure_of_merit_above_1.15 spikes_replaced_above_5_percent inter_probe_inconsistency "
       "spikes_left_after_the_despike_pass_limit resolved_variance_below_half "
       "within_a_factor_2_of_the_noise vibration_not_removed no_estimate"},
      {"time", "units", "seconds since 1970-01-01T00:00:00"},
      {"time", "axis", "T"},
      {"time", "standard_name", "time"},
      {"lat", "units", "degrees_north"},
      {"", "Conventions", "CF-1.10, ACDD-1.3"},
      {"", "title", "Dissipation profile of cast.mrd"},
      {"", "source", "cast.mrd"},
      {"", "input_sha256", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
      {"", "history", "2026-01-02T03:04:05Z quenor-cli process cast.mrd"},
      {"", "setting_press_step", "0.5"},
      {"", "setting_sname_pass", ""},
      {"", "setting_sname_temp", "CTD_T"},
      {"", "processing_information", "## Quenor 1.05: one\n## Quenor 1.05: two"},
      {"", "comment", "Cruise P400\n## Quenor 1.05: press_av, data averaged"},
      {"", "time_coverage_start", "2003-05-12T14:33:12"},
      {"", "time_coverage_end", "2003-05-12T14:33:12"},
      {"", "featureType", "profile"},
      {"", "standard_name_vocabulary", "CF Standard Name Table v79"},
      {"", "geospatial_vertical_units", "dbar"},
      {"", "geospatial_vertical_positive", "down"},
      {"", "institution", "<absent>"},
      {"", "ship", "Poseidon"},
      {"", "summary", "<absent>"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nc.text(c.variable, c.attribute), c.value) << c.variable << ":" << c.attribute;
  }
  EXPECT_EQ(nc.numbers("EPSI_FLAGS", "flag_masks"),
            (std::vector<double>{129, 130, 132, 136, 144, 160, 192, 255}));
  EXPECT_EQ(nc.numbers("EPSI_FLAGS", "flag_values"),
            (std::vector<double>{1, 2, 4, 8, 16, 32, 64, 255}));
  EXPECT_EQ(nc.numbers("", "geospatial_lat_min"), std::vector<double>{54.5});
  EXPECT_EQ(nc.numbers("", "geospatial_vertical_min"), std::vector<double>{1.5});
  EXPECT_EQ(nc.numbers("", "geospatial_vertical_max"), std::vector<double>{4.5});
  // Every variable has units (texts excepted) and a long name that says more than its name.
  for (const std::string& name : nc.variable_names()) {
    if (nc.type_of(name) != NC_CHAR) {
      EXPECT_NE(nc.text(name, "units"), "<absent>") << name;
    }
    EXPECT_NE(nc.text(name, "long_name"), "<absent>") << name;
    EXPECT_NE(nc.text(name, "long_name"), name) << name;
  }
}

// Every unit the table names and every unit written into a file parses with UDUNITS-2, and the
// translated dataset units mean what they said.
TEST_F(NetcdfWriter, UnitsParseWithUdunits) {
  ut_set_error_message_handler(ut_ignore);
  const std::unique_ptr<ut_system, decltype(&ut_free_system)> system(ut_read_xml(nullptr),
                                                                     ut_free_system);
  ASSERT_NE(system, nullptr);
  auto parses = [&](const std::string& text) {
    ut_unit* unit = ut_parse(system.get(), text.c_str(), UT_UTF8);
    ut_free(unit);
    return unit != nullptr;
  };
  for (const Tcolumn_metadata& entry : column_metadata_table()) {
    if (!entry.units.empty()) {
      EXPECT_TRUE(parses(std::string(entry.units))) << entry.key << ": " << entry.units;
    }
  }
  const Tnc_view nc(dir.file("bins.nc"));
  for (const std::string& name : nc.variable_names()) {
    if (nc.has_attribute(name, "units")) {
      EXPECT_TRUE(parses(nc.text(name, "units"))) << name;
    }
  }
  struct Case {
    const char* dataset_unit;
    const char* same_as;
  };
  const Case cases[] = {{"\xB0"
                         "C",
                         "K"},
                        {"psu", "1"},
                        {"kg/m\xB3", "kg m-3"},
                        {"1/s\xB2", "s-2"},
                        {"\xB5g/l", "mg m-3"},
                        {"mS/cm", "S m-1"},
                        {"W/kg", "m2 s-3"}};
  for (const Case& c : cases) {
    const std::string form = udunits_form(c.dataset_unit);
    ut_unit* unit = ut_parse(system.get(), form.c_str(), UT_UTF8);
    ut_unit* reference = ut_parse(system.get(), c.same_as, UT_UTF8);
    ASSERT_NE(unit, nullptr) << form;
    EXPECT_NE(ut_are_convertible(unit, reference), 0) << form;
    ut_free(unit);
    ut_free(reference);
  }
}

TEST_F(NetcdfWriter, Python3NetCDF4ReadsTheFile) {
  const std::string script =
      "import netCDF4\n"
      "d = netCDF4.Dataset('" +
      dir.file("bins.nc") +
      "')\n"
      "print(d.dimensions['bin'].size, d['EPSI'].shape, int(d['EPSI'][:].mask.sum()))\n"
      "print(repr(float(d['epsilon'][0])), d['press'].standard_name, d.source)\n"
      "print(int(d['EPSI_FLAGS'][:].mask[1, 1]), list(d['EPSI_FLAGS'].flag_masks))\n";
  write_text(dir.file("read.py"), script);
  const std::string command =
      "/usr/bin/python3 '" + dir.file("read.py") + "' >'" + dir.file("py.out") + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << read_text(dir.file("py.out"));
  EXPECT_EQ(read_text(dir.file("py.out")),
            "4 (4, 2) 2\n1e-08 sea_water_pressure cast.mrd\n1 [129, 130, 132, 136, 144, 160, 192, 255]\n");
}

// What CF clients make of a result: xarray plots the rate against the pressure coordinate as
// the guide shows, the start time decodes to the millisecond, a CF flag decoder reads each cell
// as the flags it holds (the no-estimate code as itself alone), the despike marks are bytes, and
// texts arrive once as UTF-8.
TEST(NetcdfClients, XarrayAndACfFlagDecoderReadTheFileAsMeant) {
  Ttemp_dir dir;
  Topddata data = bins_fixture();
  data.starttime = start + 0.25 / 86400.0;  // 14:33:12.250
  add_numeric_column(data, "Time", "s", {0.5, 1.5, m, 99.75});
  add_numeric_column(data, "despiked1", "", {0, 1, m, 3});
  Tnetcdf_globals g = globals_fixture();
  // The command line arrives as typed (UTF-8); settings are Windows-1252 like every text.
  g.history = "2026-01-02T03:04:05Z quenor-cli process -o 'out dir' 'M\xC3\xBCnster cast.mrd'";
  g.institution = "Institut f\xFCr Meereskunde";
  g.creator_email = "a.other@example.org";
  g.keywords = "turbulence, dissipation";
  std::string msg;
  write_netcdf(dir.file("clients.nc"), data, g, msg);
  ASSERT_EQ(msg, "");
  const std::string script =
      "import matplotlib\n"
      "matplotlib.use('Agg')\n"
      "import netCDF4, xarray as xr\n"
      "ds = xr.open_dataset('" + dir.file("clients.nc") + "')\n"
      "ds.epsilon.plot(y='press', yincrease=False, xscale='log')\n"
      "print(ds.time.values, ds.attrs['time_coverage_end'])\n"
      "names = list(ds.variables)\n"
      "print(len(names) == len({n.lower() for n in names}), 'elapsed_time' in names)\n"
      "d = netCDF4.Dataset('" + dir.file("clients.nc") + "')\n"
      "f = d['EPSI_FLAGS']\n"
      "pairs = list(zip(f.flag_masks, f.flag_values, f.flag_meanings.split()))\n"
      "for code in (0, 1, 2, 20, 23, 48, 255):\n"
      "    print(code, [m for mask, value, m in pairs if code & mask == value])\n"
      "print(d['despiked1'].dtype, list(d['despiked1'].flag_masks), d['despiked1'].flag_meanings)\n"
      "print(d.history)\n"
      "print(d.institution, '|', d.creator_email, '|', d.keywords)\n";
  write_text(dir.file("clients.py"), script);
  const std::string command =
      "/usr/bin/python3 '" + dir.file("clients.py") + "' >'" + dir.file("py.out") + "' 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << read_text(dir.file("py.out"));
  EXPECT_EQ(read_text(dir.file("py.out")),
            "2003-05-12T14:33:12.250000000 2003-05-12T14:34:52\n"
            "True True\n"
            "0 []\n"
            "1 ['figure_of_merit_above_1.15']\n"
            "2 ['spikes_replaced_above_5_percent']\n"
            "20 ['inter_probe_inconsistency', 'resolved_variance_below_half']\n"
            "23 ['figure_of_merit_above_1.15', 'spikes_replaced_above_5_percent', "
            "'inter_probe_inconsistency', 'resolved_variance_below_half']\n"
            "48 ['resolved_variance_below_half', 'within_a_factor_2_of_the_noise']\n"
            "255 ['no_estimate']\n"
            "int8 [1, 2] replaced spike_left_after_the_despike_pass_limit\n"
            "2026-01-02T03:04:05Z quenor-cli process -o 'out dir' 'M\xC3\xBCnster cast.mrd'\n"
            "Institut f\xC3\xBCr Meereskunde | a.other@example.org | turbulence, dissipation\n");
}

TEST(NetcdfNames, ColumnNamesBecomeUniqueValidVariableNames) {
  struct Case {
    const char* column;
    const char* variable;
  };
  const Case cases[] = {
      {"press", "press"},   {"w/e", "w_e"}, {"-x", "_x"},  {"a.b+c-d@e", "a.b+c-d@e"},
      {"\xE9t\xE9", "_t_"}, {"", "_"},      {"2nd", "2nd"}};
  for (const Case& c : cases) EXPECT_EQ(netcdf_variable_name(c.column), c.variable) << c.column;

  Ttemp_dir dir;
  Topddata data;
  init_opddata(data);
  add_numeric_column(data, "lat", "", {1});
  add_numeric_column(data, "w/e", "", {2});
  add_numeric_column(data, "w_e", "", {3});
  add_numeric_column(data, "row", "", {4});
  add_numeric_column(data, "W_E", "", {5});
  add_numeric_column(data, "Time", "s", {6});
  add_numeric_column(data, "elapsed_TIME", "", {7});
  add_numeric_column(data, "ROW", "", {8});
  std::string msg;
  write_netcdf(dir.file("names.nc"), data, {}, msg);
  ASSERT_EQ(msg, "");
  const Tnc_view nc(dir.file("names.nc"));
  // No two names differ in letter case only ("Time" beside the start time "time").
  EXPECT_EQ(nc.variable_names(),
            (std::vector<std::string>{"lat_2", "w_e", "w_e_2", "row_2", "W_E_3", "elapsed_time",
                                      "elapsed_TIME_2", "ROW_3"}));
  EXPECT_EQ(nc.text("elapsed_time", "column_name"), "Time");
  EXPECT_EQ(nc.text("lat_2", "column_name"), "lat");
  EXPECT_EQ(nc.text("w_e", "column_name"), "w/e");
  EXPECT_EQ(nc.values("w_e_2"), std::vector<double>{3});
  EXPECT_EQ(nc.text("", "Conventions"), "CF-1.10, ACDD-1.3");
}

// The corrected estimate's columns: the MAD says it is in decades (ATOMIX's is in natural logs),
// the expected spread is ATOMIX's EPSI_STD, the confidence limits are rates.
TEST(NetcdfNames, CorrectedEstimateColumnsSayWhatTheyHold) {
  int probe = 0;
  const Tcolumn_metadata* mad = find_column_metadata("mad2", probe);
  ASSERT_NE(mad, nullptr);
  EXPECT_EQ(probe, 2);
  EXPECT_EQ(mad->atomix_name, "MAD");
  EXPECT_NE(mad->long_name.find("in decades"), std::string_view::npos);
  const Tcolumn_metadata* sd = find_column_metadata("eps_sd1", probe);
  ASSERT_NE(sd, nullptr);
  EXPECT_EQ(probe, 1);
  EXPECT_EQ(sd->atomix_name, "EPSI_STD");
  for (const char* name : {"epsilon_lo", "epsilon_hi"}) {
    const Tcolumn_metadata* limit = find_column_metadata(name, probe);
    ASSERT_NE(limit, nullptr) << name;
    EXPECT_EQ(limit->key, name);
    EXPECT_EQ(limit->units, "W kg-1");
  }
}

// No rows, and columns shorter than the row count: every cell the columns do not hold is missing.
TEST(NetcdfWriterEdges, EmptyAndShortColumns) {
  Ttemp_dir dir;
  Topddata empty;
  init_opddata(empty);
  add_numeric_column(empty, "press", "dbar", {});
  std::string msg;
  std::feclearexcept(FE_ALL_EXCEPT);
  write_netcdf(dir.file("empty.nc"), empty, {}, msg);
  ASSERT_EQ(msg, "");
  {
    const Tnc_view nc(dir.file("empty.nc"));
    EXPECT_EQ(nc.dimension_length("row"), 0u);
    EXPECT_EQ(nc.values("press"), std::vector<double>{});
  }
  Topddata short_columns;
  init_opddata(short_columns);
  add_numeric_column(short_columns, "press", "dbar", {1, 2, 3});
  add_numeric_column(short_columns, "eps1", "log(W/kg)", {-8, 400, 1});
  short_columns.columns[1].values.resize(2);
  add_text_column(short_columns, "label", "", {"a"});
  short_columns.columns[2].texts.resize(1);
  write_netcdf(dir.file("short.nc"), short_columns, {}, msg);
  ASSERT_EQ(msg, "");
  const Tnc_view nc(dir.file("short.nc"));
  // 10^400 is no finite number: missing too, without an overflow raised.
  EXPECT_EQ(nc.values("EPSI"), (std::vector<double>{1e-8, missing_value, missing_value}));
  EXPECT_EQ(std::fetestexcept(FE_OVERFLOW), 0);
  EXPECT_EQ(nc.strings("label"), (std::vector<std::string>{"a", "", ""}));
}

TEST(CliConvertNetcdf, WritesTheColumnsUnprocessedWithTheInputsDigest) {
  Ttemp_dir dir;
  write_text(dir.file("cast.tob"),
             "Cruise P400\r\nStation 12\r\n12.05.2003 14:33:12\r\n;\r\n; Datasets press temp\r\n"
             ";                   [dbar] [degC]\r\n;\r\n1 1.5 10.25\r\n2 2.5 -99999999.0\r\n");
  const Trun run = run_cli("convert --to nc -o . cast.tob", dir.path);
  ASSERT_EQ(run.status, 0) << run.err;
  const Tnc_view nc(dir.file("cast.nc"));
  ASSERT_TRUE(nc.is_open());
  EXPECT_EQ(nc.dimension_length("sample"), 2u);
  EXPECT_EQ(nc.values("press"), (std::vector<double>{1.5, 2.5}));
  EXPECT_EQ(nc.values("temp"), (std::vector<double>{10.25, missing_value}));
  EXPECT_EQ(nc.values("time"), std::vector<double>{12184.0 * 86400 + 14 * 3600 + 33 * 60 + 12});
  EXPECT_EQ(nc.text("", "source"), "cast.tob");
  // The history names the output directory also when it is the default one.
  const std::string history = nc.text("", "history");
  EXPECT_TRUE(history.ends_with("Z quenor-cli convert --to nc -o . cast.tob")) << history;
  EXPECT_EQ(nc.text("", "input_sha256"), sha256_hex(read_text(dir.file("cast.tob"))));
  EXPECT_EQ(nc.text("", "setting_press_step"), "<absent>");
}

TEST(NetcdfWriterFailure, LeavesNoFileBehind) {
  Ttemp_dir dir;
  std::filesystem::create_directory(dir.file("taken.nc"));
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {dir.file("missing/x.nc"), "output path \"" + dir.file("missing") +
                                     "\" does not exist!\r\noutput file \"" +
                                     dir.file("missing/x.nc") + "\" was not written!"},
      {dir.file("taken.nc"),
       "File I/O error\r\noutput file \"" + dir.file("taken.nc") +
           "\" was not written! (is a directory)"},
  };
  for (const Case& c : cases) {
    std::string msg;
    write_data_file(Toutput_type::netcdf, c.path, bins_fixture(), msg, globals_fixture());
    EXPECT_EQ(msg, c.message);
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path))
    left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"taken.nc"});
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("taken.nc")));
}

}  // namespace
