// Cruise files written and read back: the record whole, and the layout as the netCDF library
// sees it (dimensions, the grid coordinate, CF flag and profile attributes).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <netcdf.h>

#include "files/cruise_file.h"
#include "tests/files/netcdf_view.h"
#include "tests/files/tob_fixture.h"

namespace {

// A short alias so the fixture tables below stay aligned.
constexpr double m = missing_value;

// Three profiles of four bins; the second has no time, no position and a station with a
// Windows-1252 letter; flags of two probes; a sensor column the column table does not know.
Tcruise cruise_fixture(Tcruise_mode mode) {
  Tcruise c;
  c.mode = mode;
  // Towed casts bin over distance in m and vertical casts over pressure; in towed mode pressure
  // becomes an ordinary column, added below.
  c.coordinate_name = mode == Tcruise_mode::towed ? "Dist" : "press";
  c.coordinate_unit = mode == Tcruise_mode::towed ? "m" : "dbar";
  c.bins = {1.5, 2.0, 2.5, 3.0};
  c.bin_step = 0.5;
  c.eps_method = 1;
  c.profiles = {{"cast01", 1.7e9, 54.5, 10.25, "cast01_eps.nc", "TF0001", std::string(64, 'a')},
                {"cast02", m, m, m, "cast02_eps.tob", "Bj\xf8rn", std::string(64, 'b')},
                {"cast03_p02", 1.7e9 + 3600.5, 54.75, 10.5, "cast03_p02_eps.mat", "",
                 std::string(64, 'c')}};
  // Values run profile by profile, four bins each: cells(10.0) gives 10 11 12 13, 20 21 22 m, 30
  // 31 32 33, so the second profile's last bin is missing in every such column.
  auto cells = [](double base) {
    std::vector<double> v;
    for (int p = 0; p < 3; ++p)
      for (int b = 0; b < 4; ++b) v.push_back(b == 3 && p == 1 ? m : base * (1 + p) + b);
    return v;
  };
  // Two flag columns, one per probe, each with a missing cell at the second profile's last bin.
  // Time is stored under another variable name (see the layout test), and fluo is the column
  // without a table entry.
  c.columns = {{"epsilon", "W kg-1", cells(1e-9)},
               {"temp", "degC", cells(10.0)},
               {"Time", "s", cells(100.0)},
               {"flags1", "1", {0, 1, 255, 16, 0, 0, 2, m, 64, 0, 0, 0}},
               {"flags2", "1", {0, 0, 0, 0, 1, 1, 1, m, 0, 0, 4, 0}},
               {"fluo", "ug/l", cells(0.25)}};
  // Towed mode needs press as a data column, since its coordinate is Dist.
  if (mode == Tcruise_mode::towed) c.columns.push_back({"press", "dbar", cells(5.0)});
  c.history = "2024-01-01T00:00:00Z quenor-cli combine -o cruise.nc";
  c.date_created = "2024-01-01T00:00:00Z";
  c.product_version = "Quenor 1.05";
  c.sha256_comment = "SHA-256 of the input the profile was processed from";
  c.ship = "Poseidon";
  c.cruise = "P400";
  c.settings = {{"press_step", "0.5"}, {"sname_temp", "temp"}, {"eps_method", "1"}};
  c.credits = {"CC-BY-4.0", "Institut f\xfcr Meereskunde", "A. Author", "a@example.org", "P400"};
  return c;
}

TEST(cruise_file, record_reads_back_whole_in_both_modes) {
  // Both modes go through the same write, detect and read steps; SCOPED_TRACE tags any failure
  // with the mode.
  for (Tcruise_mode mode : {Tcruise_mode::vertical, Tcruise_mode::towed}) {
    SCOPED_TRACE(mode == Tcruise_mode::towed ? "towed" : "vertical");
    Ttemp_dir dir;
    const std::string path = dir.path + "/cruise.nc";
    const Tcruise written = cruise_fixture(mode);
    std::string msg;
    ASSERT_TRUE(write_cruise_file(path, written, msg)) << msg;
    EXPECT_TRUE(is_cruise_file(path));
    Tcruise read;
    ASSERT_TRUE(read_cruise_file(path, read, msg)) << msg;
    EXPECT_EQ(read.coordinate_name, written.coordinate_name);
    EXPECT_EQ(read.coordinate_unit, written.coordinate_unit);
    EXPECT_EQ(read.bins, written.bins);
    EXPECT_EQ(read.bin_step, written.bin_step);
    EXPECT_EQ(read.mode, written.mode);
    EXPECT_EQ(read.eps_method, written.eps_method);
    ASSERT_EQ(read.profiles.size(), written.profiles.size());
    for (std::size_t p = 0; p < read.profiles.size(); ++p) {
      const Tcruise_profile& a = read.profiles[p];
      const Tcruise_profile& b = written.profiles[p];
      EXPECT_EQ(a.id, b.id);
      // The second profile's missing time and position must come back as missing_value itself; a
      // NaN would fail these equality checks.
      EXPECT_EQ(a.time, b.time);
      EXPECT_EQ(a.latitude, b.latitude);
      EXPECT_EQ(a.longitude, b.longitude);
      EXPECT_EQ(a.file_name, b.file_name);
      // The station was written with a Windows-1252 byte and must read back with that same byte,
      // although the file holds it as UTF-8 (see the layout test).
      EXPECT_EQ(a.station, b.station);
      EXPECT_EQ(a.source_sha256, b.source_sha256);
    }
    ASSERT_EQ(read.columns.size(), written.columns.size());
    // Columns are matched by name, so the read order need not equal the written order; the counts
    // must still agree.
    for (const Tcruise_column& column : written.columns) {
      const int at = find_cruise_column(read, column.name);
      ASSERT_GE(at, 0) << column.name;
      EXPECT_EQ(read.columns[at].values, column.values) << column.name;
      EXPECT_EQ(read.columns[at].unit, column.unit) << column.name;
    }
    EXPECT_EQ(read.history, written.history);
    EXPECT_EQ(read.date_created, written.date_created);
    EXPECT_EQ(read.sha256_comment, written.sha256_comment);
    EXPECT_EQ(read.ship, written.ship);
    EXPECT_EQ(read.cruise, written.cruise);
    EXPECT_EQ(read.settings, written.settings);
    EXPECT_EQ(read.credits.license, written.credits.license);
    EXPECT_EQ(read.credits.institution, written.credits.institution);
    EXPECT_EQ(read.credits.creator_name, written.credits.creator_name);
    EXPECT_EQ(read.credits.creator_email, written.credits.creator_email);
    EXPECT_EQ(read.credits.project, written.credits.project);
  }
}

// A cruise file of the earlier layout (dimension "bin", the ids as the NC_STRING variable
// "profile", texts as NC_STRING), written here through the netCDF library itself, reads whole.
TEST(cruise_file, earlier_layout_reads_back_whole) {
  Ttemp_dir dir;
  const std::string path = dir.path + "/old.nc";
  int file = -1;
  // NC_NETCDF4 is required for NC_STRING variables; NC_CLOBBER replaces any file already at the
  // path.
  ASSERT_EQ(nc_create(path.c_str(), NC_NETCDF4 | NC_CLOBBER, &file), NC_NOERR);
  // Writes one text attribute and stops the test on any netCDF error.
  auto text = [&](int var, const char* name, const std::string& value) {
    ASSERT_EQ(nc_put_att_text(file, var, name, value.size(), value.data()), NC_NOERR);
  };
  int profile_dim = -1, bin_dim = -1, probe_dim = -1;
  // Earlier names: "bin" for the bin dimension and "profile" for the ids; probe gives the flag
  // variable its third dimension.
  ASSERT_EQ(nc_def_dim(file, "profile", 2, &profile_dim), NC_NOERR);
  ASSERT_EQ(nc_def_dim(file, "bin", 3, &bin_dim), NC_NOERR);
  ASSERT_EQ(nc_def_dim(file, "probe", 2, &probe_dim), NC_NOERR);
  text(NC_GLOBAL, "featureType", "profile");
  text(NC_GLOBAL, "deployment_mode", "vertical");
  text(NC_GLOBAL, "ship", "Poseidon");
  const double step = 0.5;
  const int method = 1;
  ASSERT_EQ(nc_put_att_double(file, NC_GLOBAL, "bin_step", NC_DOUBLE, 1, &step), NC_NOERR);
  ASSERT_EQ(nc_put_att_int(file, NC_GLOBAL, "eps_method", NC_INT, 1, &method), NC_NOERR);
  int ids = -1, names = -1, time = -1, press = -1, eps = -1, flags = -1;
  // The ids are an NC_STRING variable named like the profile dimension, and they carry the
  // cf_role.
  ASSERT_EQ(nc_def_var(file, "profile", NC_STRING, 1, &profile_dim, &ids), NC_NOERR);
  text(ids, "cf_role", "profile_id");
  ASSERT_EQ(nc_def_var(file, "time", NC_DOUBLE, 1, &profile_dim, &time), NC_NOERR);
  text(time, "units", "seconds since 1970-01-01T00:00:00Z");
  ASSERT_EQ(nc_def_var(file, "file_name", NC_STRING, 1, &profile_dim, &names), NC_NOERR);
  // The coordinate is the variable press over dimension bin, marked axis Z; the reader must still
  // report "press" as the coordinate name.
  ASSERT_EQ(nc_def_var(file, "press", NC_DOUBLE, 1, &bin_dim, &press), NC_NOERR);
  text(press, "axis", "Z");
  text(press, "units", "dbar");
  const int column_dims[3] = {profile_dim, bin_dim, probe_dim};
  // Only the first two entries of column_dims are used, so epsilon is profile by bin: 2 × 3 = 6
  // rates.
  ASSERT_EQ(nc_def_var(file, "epsilon", NC_DOUBLE, 2, column_dims, &eps), NC_NOERR);
  text(eps, "units", "W kg-1");
  // The flags are profile × bin × probe = 12 shorts, with the probe index varying fastest.
  ASSERT_EQ(nc_def_var(file, "EPSI_FLAGS", NC_SHORT, 3, column_dims, &flags), NC_NOERR);
  const char* id_texts[2] = {"cast01", "Fl\xc3\xb8jen"};
  const char* name_texts[2] = {"cast01_eps.nc", "Fl\xc3\xb8jen_eps.nc"};
  const double times[2] = {1.7e9, 1.7e9 + 60.0};
  const double bins[3] = {1.0, 1.5, 2.0};
  const double rates[6] = {1e-9, 2e-9, 3e-9, 4e-9, 5e-9, 6e-9};
  // The odd positions, probe 2, hold 1, 0, 0, 255, 4, 0; the reader must return these as column
  // flags2.
  const short codes[12] = {0, 1, 0, 0, 16, 0, 255, 255, 0, 4, 0, 0};
  ASSERT_EQ(nc_put_var_string(file, ids, id_texts), NC_NOERR);
  ASSERT_EQ(nc_put_var_string(file, names, name_texts), NC_NOERR);
  ASSERT_EQ(nc_put_var_double(file, time, times), NC_NOERR);
  ASSERT_EQ(nc_put_var_double(file, press, bins), NC_NOERR);
  ASSERT_EQ(nc_put_var_double(file, eps, rates), NC_NOERR);
  ASSERT_EQ(nc_put_var_short(file, flags, codes), NC_NOERR);
  ASSERT_EQ(nc_close(file), NC_NOERR);

  EXPECT_TRUE(is_cruise_file(path));
  Tcruise read;
  std::string msg;
  ASSERT_TRUE(read_cruise_file(path, read, msg)) << msg;
  EXPECT_EQ(read.coordinate_name, "press");
  EXPECT_EQ(read.bins, (std::vector<double>{1.0, 1.5, 2.0}));
  EXPECT_EQ(read.bin_step, 0.5);
  EXPECT_EQ(read.eps_method, 1);
  EXPECT_EQ(read.ship, "Poseidon");
  ASSERT_EQ(read.profiles.size(), 2u);
  EXPECT_EQ(read.profiles[0].id, "cast01");
  EXPECT_EQ(read.profiles[1].id, "Fl\xc3\xb8jen");  // as stored: a file name's bytes
  EXPECT_EQ(read.profiles[1].file_name, "Fl\xc3\xb8jen_eps.nc");
  EXPECT_EQ(read.profiles[1].time, 1.7e9 + 60.0);
  const int rate = find_cruise_column(read, "epsilon");
  ASSERT_GE(rate, 0);
  EXPECT_EQ(read.columns[rate].values, std::vector<double>(rates, rates + 6));
  const int second = find_cruise_column(read, "flags2");
  ASSERT_GE(second, 0);
  // The flag variable is split per probe, and flags2 takes every second code starting at index 1.
  EXPECT_EQ(read.columns[second].values, (std::vector<double>{1, 0, 0, 255, 4, 0}));
}

TEST(cruise_file, layout_as_the_netcdf_library_sees_it) {
  Ttemp_dir dir;
  const std::string path = dir.path + "/cruise.nc";
  std::string msg;
  ASSERT_TRUE(write_cruise_file(path, cruise_fixture(Tcruise_mode::vertical), msg)) << msg;
  // Tnc_view reads the file through the netCDF library, independently of read_cruise_file.
  const Tnc_view nc(path);
  EXPECT_EQ(nc.dimension_length("profile"), 3u);
  // The bin coordinate is its dimension's coordinate variable (an index for clients).
  EXPECT_EQ(nc.dimension_length("press"), 4u);
  EXPECT_EQ(nc.text("", "featureType"), "profile");
  EXPECT_EQ(nc.text("", "Conventions"), "CF-1.10, ACDD-1.3");
  EXPECT_EQ(nc.dimensions("press"), std::vector<std::string>{"press"});
  EXPECT_EQ(nc.text("press", "axis"), "Z");
  EXPECT_EQ(nc.text("press", "positive"), "down");
  // The profile dimension's coordinate is a number, the id a separate text (CF profile_id);
  // every text is an NC_CHAR array.
  EXPECT_EQ(nc.type_of("profile"), NC_INT);
  EXPECT_EQ(nc.values("profile"), (std::vector<double>{1, 2, 3}));
  // The cf_role sits on profile_name, not on the numeric profile coordinate; the view returns
  // "<absent>" for an attribute that is not there.
  EXPECT_EQ(nc.text("profile", "cf_role"), "<absent>");
  EXPECT_EQ(nc.text("profile_name", "cf_role"), "profile_id");
  // Each per-profile text is an NC_CHAR array whose first dimension is profile.
  for (const char* text : {"profile_name", "file_name", "station", "source_sha256"}) {
    EXPECT_EQ(nc.type_of(text), NC_CHAR) << text;
    EXPECT_EQ(nc.dimensions(text).front(), "profile") << text;
  }
  EXPECT_EQ(nc.text("time", "units"), "seconds since 1970-01-01T00:00:00Z");
  EXPECT_EQ(nc.dimensions("epsilon"), (std::vector<std::string>{"profile", "press"}));
  EXPECT_EQ(nc.text("epsilon", "standard_name"),
            "specific_turbulent_kinetic_energy_dissipation_in_sea_water");
  EXPECT_EQ(nc.text("epsilon", "comment"), "stored linear; the TOB and MAT results hold its log10");
  // The two per-probe flag columns are merged into one variable with a probe dimension.
  EXPECT_EQ(nc.dimensions("EPSI_FLAGS"), (std::vector<std::string>{"profile", "press", "probe"}));
  EXPECT_NE(nc.text("EPSI_FLAGS", "flag_meanings"), "<absent>");
  // The Time column is stored as elapsed_time and keeps its column name in an attribute.
  EXPECT_EQ(nc.text("elapsed_time", "column_name"), "Time");
  // Data variables point at the profile's time, position, name and the bin coordinate.
  EXPECT_EQ(nc.text("temp", "coordinates"), "time lat lon profile_name press");
  // The first profile's start of 1.7e9 s, written in ISO form with a trailing Z.
  EXPECT_EQ(nc.text("", "time_coverage_start"), "2023-11-14T22:13:20Z");
  // The end of the last profile's data: its start plus the span of its times (300 to 303 s).
  EXPECT_EQ(nc.text("", "time_coverage_end"), "2023-11-14T23:13:23Z");
  EXPECT_EQ(nc.text("", "license"), "CC-BY-4.0");
  // Texts written in Windows-1252 are stored as UTF-8: the single byte \xfc becomes the two bytes
  // \xc3\xbc.
  EXPECT_EQ(nc.text("", "institution"), "Institut f\xc3\xbcr Meereskunde");
  EXPECT_EQ(nc.strings("station")[1], "Bj\xc3\xb8rn");
}

TEST(cruise_file, refusals_name_what_is_wrong) {
  Ttemp_dir dir;
  const std::string text = dir.path + "/text.nc";
  // A plain-text file with a .nc name must fail both detection and reading.
  std::ofstream(text) << "no netcdf";
  Tcruise cruise;
  std::string msg;
  EXPECT_FALSE(is_cruise_file(text));
  EXPECT_FALSE(read_cruise_file(text, cruise, msg));
  EXPECT_EQ(msg, "cannot be opened as a NetCDF file");
  // The target directory does not exist; writing must fail with a message and must not create it.
  EXPECT_FALSE(write_cruise_file(dir.path + "/missing/cruise.nc",
                                 cruise_fixture(Tcruise_mode::vertical), msg));
  EXPECT_FALSE(msg.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.path + "/missing"));
}

}  // namespace
