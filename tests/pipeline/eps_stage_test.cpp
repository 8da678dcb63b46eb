// The dissipation stage on small datasets: sensor list, velocity, distance, conductivity,
// section table, quick estimate, and the profile it leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "dataset/text_rules.h"
#include "pipeline/eps_steps.h"
#include "stage_fixtures.h"

namespace {

bool has_line(const std::vector<std::string>& log, const std::string& line) {
  return std::find(log.begin(), log.end(), line) != log.end();
}

// Steps 1 to 7 on `data`, as the stage runs them; the work record holds the section table.
Teps_work sections_and_rates(Topddata& data, const Teps_args& a, std::vector<std::string>& log) {
  // The arguments are used through their Teps_params view, as the stage's steps take them.
  const Teps_params& p = a;
  Teps_work w;
  build_sensor_list(data, p, w);
  find_velocity(data, p, w);
  build_section_table(data, w);
  find_temperature(data, p, w);
  EXPECT_EQ(w.error, "");
  if (w.error.empty()) quick_eps(data, p, w, log);
  return w;
}

// Sections are 512 rows long and start every 256 rows, so rows give 1 + (rows - 512) / 256
// sections, rounded down: 767 gives 1, 768 gives 2, 1024 gives 3. Fewer than 512 rows fail with a
// message that gives the row count.
TEST(EpsStage, SectionCountBoundaries) {
  struct Tcase {
    int rows;
    int sections;  // 0: the stage fails
  };
  for (const Tcase& c : {Tcase{0, 0}, Tcase{511, 0}, Tcase{512, 1}, Tcase{767, 1}, Tcase{768, 2},
                         Tcase{1023, 2}, Tcase{1024, 3}}) {
    Topddata data = make_dataset({{"x", "", series(c.rows, [](int i) { return i * 1.0; })}});
    Teps_work w;
    build_section_table(data, w);
    if (c.sections == 0) {
      EXPECT_EQ(w.error, "wrong parameter, Length of sections not match with overlap length! (" +
                             std::to_string(c.rows) +
                             " rows are left after the pressure/distance range and minimum speed "
                             "(minspeed) cuts; a section needs at least 512)")
          << c.rows;
      continue;
    }
    ASSERT_EQ(w.error, "") << c.rows;
    ASSERT_EQ(w.table.row_count, c.sections) << c.rows;
    // Section s averages rows 256 s .. 256 s + 511 of the ramp.
    for (int s = 0; s < c.sections; ++s) EXPECT_EQ(w.table.columns[0].values[s], 256.0 * s + 255.5);
  }
  // The full stage fails on 511 rows with the same message, so the message reaches a.msg.
  Topddata short_data = make_shear_output(511, 1024.0, 0.7, 1e-8);
  Teps_args a;
  run_eps(short_data, a);
  EXPECT_TRUE(a.msg.starts_with(
      "wrong parameter, Length of sections not match with overlap length! (511 rows are left"))
      << a.msg;
}

TEST(EpsStage, SectionTableHoldsMeansOfValidValuesAndLastValidTexts) {
  const int n = 1024;  // three sections
  Topddata data = make_dataset({{"x", "u", series(n, [](int i) { return i % 2 ? 1.0 : 3.0; })}});
  std::vector<double>& x = data.columns[0].values;
  std::fill(x.begin(), x.begin() + 512, missing_value);  // section 0 has no valid value
  std::fill(x.begin() + 512, x.begin() + 768, 5.0);
  insert_column(data, 1, "label", column_text, "");
  std::vector<std::string>& t = data.columns[1].texts;
  for (int i = 0; i < n; ++i) t[i] = "r" + std::to_string(i);
  t[767] = t[766] = std::string(missing_text);
  std::fill(t.begin() + 768, t.end(), std::string(missing_text));
  data.starttime = 45000.5;
  data.info_lines = {"a", "b"};
  Teps_work w;
  build_section_table(data, w);
  ASSERT_EQ(w.error, "");
  EXPECT_EQ(w.table.names, (std::vector<std::string>{"x", "label"}));
  EXPECT_EQ(w.table.units, (std::vector<std::string>{"u", ""}));
  EXPECT_EQ(w.table.columns[0].values, (std::vector<double>{missing_value, 5.0, 3.5}));
  EXPECT_EQ(w.table.columns[1].texts, (std::vector<std::string>{"r511", "r765", "r765"}));
  // Start time and info lines are copied into the section table unchanged.
  EXPECT_EQ(w.table.starttime, 45000.5);
  EXPECT_EQ(w.table.info_lines, data.info_lines);
}

TEST(EpsStage, SectionMeanSumsItsRowsInRowOrder) {
  // Row 0 holds 1 and every other row 2^-53, half a unit in the last place of 1: added to 1
  // one at a time each rounds away (to even), so section 0 sums to exactly 1. Its second half
  // alone sums exactly to 2^-45, and 1 + 2^-45 is a double: adding two half sums would give
  // a mean (1 + 2^-45) / 512.
  const double tiny = std::ldexp(1.0, -53);
  std::vector<double> x(768, tiny);
  x[0] = 1.0;
  Topddata data = make_dataset({{"x", "", x}});
  Teps_work w;
  build_section_table(data, w);
  ASSERT_EQ(w.error, "");
  ASSERT_EQ(w.table.row_count, 2);
  EXPECT_EQ(w.table.columns[0].values[0], 1.0 / 512);
  // Section 1 holds only tiny values (rows 256-767), so its mean is exactly tiny.
  EXPECT_EQ(w.table.columns[0].values[1], tiny);
}

// Each listed shear column's place takes a rate column, numbered in list order, and the
// pseudo-shear column becomes peps at the end. With only Shear2 listed, Shear2's place holds
// epsilon1 and Shear1 stays as an averaged column.
TEST(EpsStage, RateColumnsAreNamedPerSensorAndPseudoShear) {
  struct Tcase {
    std::string shear_names;
    bool pshear;
    std::vector<std::string> names;
    std::string rate_names;
  };
  const std::vector<Tcase> cases = {
      {"Shear1,Shear2",
       true,
       {"press", "epsilon1", "epsilon2", "temp", "cond", "vel", "Time", "peps"},
       "epsilon1,epsilon2,peps"},
      {"Shear1,Shear2",
       false,
       {"press", "epsilon1", "epsilon2", "temp", "cond", "vel", "Time"},
       "epsilon1,epsilon2"},
      {"Shear2",
       true,
       {"press", "Shear1", "epsilon1", "temp", "cond", "vel", "Time", "peps"},
       "epsilon1,peps"},
  };
  for (const Tcase& c : cases) {
    Topddata data = make_shear_output(2048, 1024.0, 0.7, 1e-8);
    if (!c.pshear) delete_column(data, find_column(data, "pshear"));
    Teps_args a;
    a.shear_names = c.shear_names;
    std::vector<std::string> log;
    Teps_work w = sections_and_rates(data, a, log);
    EXPECT_EQ(w.table.names, c.names) << c.rate_names;
    EXPECT_EQ(w.rate_names, c.rate_names);
    std::vector<std::string> expected_log;
    // One quick_eps log line is written per rate column, in the order of rate_names, and every
    // rate column has the unit W/kg.
    for (const std::string& name : split_comma_text(c.rate_names)) {
      expected_log.push_back("quick_eps, dissipation rate column \"" + name + "\" calculated");
      EXPECT_EQ(w.table.units[find_column(w.table, name)], "W/kg");
    }
    EXPECT_EQ(log, expected_log);
  }
}

TEST(EpsStage, SectionsWithAMissingSampleOrNoSpeedHaveNoRate) {
  const int n = 1280;  // four sections
  Topddata data = make_shear_output(n, 1024.0, 0.7, 1e-8);
  // Row 305 lies in both overlapping sections 0 (rows 0-511) and 1 (rows 256-767), and only
  // epsilon1 loses them.
  data.columns[find_column(data, "Shear1")].values[305] = missing_value;  // sections 0 and 1
  std::vector<double>& vel = data.columns[find_column(data, "vel")].values;
  // Section 3 (rows 768-1279) is entirely at rest, so every rate there is missing. Section 2 takes
  // in only half the zeros, so its mean speed is nonzero and it keeps its rates.
  std::fill(vel.begin() + 768, vel.end(), 0.0);  // section 3 at rest (mean 0)
  Teps_args a;
  std::vector<std::string> log;
  Teps_work w = sections_and_rates(data, a, log);
  const std::vector<double>& e1 = column(w.table, "epsilon1");
  const std::vector<double>& e2 = column(w.table, "epsilon2");
  const std::vector<double>& peps = column(w.table, "peps");
  ASSERT_EQ(w.table.row_count, 4);
  EXPECT_EQ(e1[0], missing_value);
  EXPECT_EQ(e1[1], missing_value);
  EXPECT_NE(e1[2], missing_value);
  for (int s = 0; s < 3; ++s) EXPECT_NE(e2[s], missing_value) << s;
  for (const auto* rates : {&e1, &e2, &peps}) EXPECT_EQ((*rates)[3], missing_value);
  // The other columns of sections 0 and 1 still hold their means.
  EXPECT_NEAR(column(w.table, "press")[0], 10.0 + 0.7 * 255.5 / 1024.0, 1e-12);
  EXPECT_EQ(column(w.table, "temp")[1], 10.0);
}

// Only the speed's magnitude matters: sign-flipped velocities must give bit-identical rates.
TEST(EpsStage, RisingAndSinkingProfilesAtTheSameSpeedGiveTheSameRates) {
  Topddata sinking = make_shear_output(2048, 1024.0, 0.7, 1e-8);
  Topddata rising = sinking;
  for (double& v : rising.columns[find_column(rising, "vel")].values) v = -v;
  Teps_args a;
  std::vector<std::string> log;
  const Teps_work down = sections_and_rates(sinking, a, log);
  const Teps_work up = sections_and_rates(rising, a, log);
  EXPECT_EQ(column(down.table, "epsilon1"), column(up.table, "epsilon1"));
  EXPECT_EQ(column(down.table, "epsilon2"), column(up.table, "epsilon2"));
}

TEST(EpsStage, DistanceSumsSpeedOverSamplingRateAndSkipsMissingVelocities) {
  const int n = 2048;
  const double fs = 1024.0;
  std::vector<double> vel(n, 0.5);
  vel[1] = -0.5;  // the magnitude counts
  std::fill(vel.begin() + 10, vel.begin() + 20, missing_value);
  Topddata data = make_dataset({{"vel", "m/s", vel}});
  Teps_params p;
  p.fs = fs;
  Teps_work w;
  // Column 0 is the velocity column, set directly as the index found earlier in the stage.
  w.vel = 0;
  std::vector<std::string> log;
  add_distance(data, p, w, log);
  ASSERT_EQ(data.names.back(), "Dist");
  EXPECT_EQ(data.units.back(), "m");
  const std::vector<double>& dist = data.columns.back().values;
  double expected = 0.0;
  for (int i = 0; i < n; ++i) {
    // Row i > 0 adds |vel[i]| / fs unless vel[i] is missing, and row 0 starts at 0.
    if (i > 0 && vel[i] != missing_value) expected += 0.5 / fs;
    ASSERT_NEAR(dist[i], expected, 1e-12) << i;
  }
  EXPECT_EQ(dist[0], 0.0);
  EXPECT_EQ(dist[15], dist[9]) << "missing velocities add nothing";
  // Rows 1 to 1024 minus the ten missing ones (10-19) give 1014 steps of 0.5 / fs.
  EXPECT_NEAR(dist[1024], (1024 - 10) * 0.5 / fs, 1e-12);
  EXPECT_EQ(log,
            (std::vector<std::string>{"distance, distance column \"Dist\" added (elapsed meter)"}));
}

TEST(EpsStage, ConductivityPresentEmptyMissingOrText) {
  struct Tcase {
    std::string what, cond_name;
    bool as_text;
    bool derived;
  };
  // Salinity, sigma-t, density and BVF are derived only from a numeric conductivity column that is
  // named and present. An empty name, an absent column and a text column all give the "no
  // conductivity" log line instead.
  for (const Tcase& c :
       {Tcase{"present", "cond", false, true}, Tcase{"empty", "", false, false},
        Tcase{"absent", "salt", false, false}, Tcase{"stored as text", "cond", true, false}}) {
    Topddata data = make_shear_output(4096, 1024.0, 0.7, 1e-8);
    if (c.as_text) toggle_column_kind(data, find_column(data, "cond"));
    Teps_args a;
    a.cond_name = c.cond_name;
    run_eps(data, a);
    ASSERT_EQ(a.msg, "") << c.what;
    EXPECT_EQ(has_line(a.log, "quick_eps, no conductivity sensor found!"), !c.derived) << c.what;
    // The conductivity check line is logged only when conductivity is used.
    EXPECT_EQ(has_line(a.log, "devchk cond, sfak = 2.7, nint values = 0"), c.derived) << c.what;
    for (const char* name : {"Sal", "sig_t", "dens", "BVF"}) {
      EXPECT_EQ(find_column(data, name) >= 0, c.derived) << c.what << " " << name;
    }
    EXPECT_EQ(has_line(a.log, "Salinity, sensor \"sal\" calculated"), c.derived) << c.what;
  }
}

TEST(EpsStage, EachMissingColumnHasItsMessage) {
  struct Tcase {
    std::function<void(Teps_args&)> change;
    std::string msg;
  };
  // One broken setting per case, each checked against the exact message that run_eps leaves in
  // a.msg.
  const std::vector<Tcase> cases = {
      {[](Teps_args& a) { a.shear_names = "Shear1,Shear3"; },
       "wrong parameter, shear data column \"Shear3\" not found!"},
      {[](Teps_args& a) { a.vel_name = "speed"; }, "Velocity column \"speed\" not found!"},
      {[](Teps_args& a) { a.temp_name = "t"; },
       "wrong parameter, temperature data column not found!"},
      {[](Teps_args& a) { a.interval = 0.0; },
       "wrong parameter, averaging interval must be greater than 0!"},
      {[](Teps_args& a) { a.fs = -1.0; },
       "wrong parameter, sampling frequency must be greater than 0!"},
  };
  for (const Tcase& c : cases) {
    Topddata data = make_shear_output(2048, 1024.0, 0.7, 1e-8);
    Teps_args a;
    c.change(a);
    run_eps(data, a);
    EXPECT_EQ(a.msg, c.msg);
  }
}

// In the column order, the rates replace the shear columns, then peps, epsilon, Sal, sig_t, dens
// and BVF follow. All four rates end up in log units, and the log lines follow the stage's step
// order. The header fields must survive the averaging untouched.
TEST(EpsStage, ProfileColumnsLogAndHeaderOfAVerticalCast) {
  Topddata data = make_shear_output(8192, 1024.0, 0.7, 1e-8);
  data.starttime = 45000.25;
  data.latitude = 54.5;
  data.longitude = 10.25;
  data.depth = 80.0;
  data.ship = "Ship";
  data.cruise = "C1";
  data.info_lines = {"header"};
  Teps_args a;
  run_eps(data, a);
  ASSERT_EQ(a.msg, "");
  EXPECT_EQ(data.names,
            (std::vector<std::string>{"press", "epsilon1", "epsilon2", "temp", "cond", "vel",
                                      "Time", "peps", "epsilon", "Sal", "sig_t", "dens", "BVF"}));
  EXPECT_EQ(data.units, (std::vector<std::string>{"dbar", "log(W/kg)", "log(W/kg)", "degC", "mS/cm",
                                                  "m/s", "s", "log(W/kg)", "log(W/kg)", "psu",
                                                  "kg/m\xB3", "kg/m\xB3", "1/s\xB2"}));
  EXPECT_EQ(a.log,
            (std::vector<std::string>{
                "devchk cond, sfak = 2.7, nint values = 0",
                "quick_eps, dissipation rate column \"epsilon1\" calculated",
                "quick_eps, dissipation rate column \"epsilon2\" calculated",
                "quick_eps, dissipation rate column \"peps\" calculated",
                "press_av, data averaged over interval = 0.5",
                "smooth, dissipation rate column \"epsilon\" calculated, smooth threshold = 5",
                "Log10, log10 of sensor \"epsilon1\" calculated",
                "Log10, log10 of sensor \"epsilon2\" calculated",
                "Log10, log10 of sensor \"peps\" calculated",
                "Log10, log10 of sensor \"epsilon\" calculated",
                "Salinity, sensor \"sal\" calculated",
                "Density, sensor \"sig_t\" calculated",
                "Sort, sorted density sensor \"dens\" calculated",
                "BVF, sensor \"BVF2\" calculated",
            }));
  EXPECT_EQ(data.starttime, 45000.25);
  EXPECT_EQ(data.latitude, 54.5);
  EXPECT_EQ(data.longitude, 10.25);
  EXPECT_EQ(data.depth, 80.0);
  EXPECT_EQ(data.ship, "Ship");
  EXPECT_EQ(data.cruise, "C1");
  EXPECT_EQ(data.info_lines, (std::vector<std::string>{"header"}));
  // 8192 rows at 0.7 m/s span 10.17 .. 15.43 dbar in section means: bins centred 10.5 .. 15.0.
  const std::vector<double>& press = column(data, "press");
  ASSERT_EQ(press.size(), 10u);
  for (std::size_t b = 0; b < press.size(); ++b) EXPECT_DOUBLE_EQ(press[b], 10.5 + 0.5 * b);
  // Every value of the averaged profile must be finite, so no step may leave NaN or infinity.
  EXPECT_TRUE(all_finite(data));
}

// Towed mode adds Dist ahead of the other steps and averages over it with a 1 m interval. Sal and
// sig_t are still derived, but the columns end without dens and BVF.
TEST(EpsStage, TowedCastIsAveragedOverDistanceWithoutSortedDensity) {
  Topddata data = make_shear_output(8192, 1024.0, 0.5, 1e-8);
  Teps_args a;
  a.mode = Tdeployment_mode::towed;
  a.interval = 1.0;
  run_eps(data, a);
  ASSERT_EQ(a.msg, "");
  EXPECT_EQ(data.names,
            (std::vector<std::string>{"press", "epsilon1", "epsilon2", "temp", "cond", "vel",
                                      "Time", "peps", "Dist", "epsilon", "Sal", "sig_t"}));
  EXPECT_EQ(a.log[0], "distance, distance column \"Dist\" added (elapsed meter)");
  EXPECT_TRUE(has_line(a.log, "dist_av, data averaged over interval = 1"));
  // Distance in section means spans 0.12 .. 3.88 m: c0 = 0.5, c_last = 3.5, centres 1.0 .. 3.0.
  const std::vector<double>& dist = column(data, "Dist");
  ASSERT_EQ(dist.size(), 3u);
  for (std::size_t b = 0; b < dist.size(); ++b) EXPECT_DOUBLE_EQ(dist[b], 1.0 + b);
  EXPECT_TRUE(all_finite(data));
}

// 767 rows make a single section, so the coordinate has one value and no range. The message names
// pressure or distance according to the mode.
TEST(EpsStage, ASectionTableWithOneCoordinateHasNoRange) {
  struct Tcase {
    int mode;
    std::string msg;
  };
  for (const Tcase& c :
       {Tcase{0, "no valid pressure range found!"}, Tcase{2, "no valid distance range found!"}}) {
    Topddata data = make_shear_output(767, 1024.0, 0.7, 1e-8);  // one section
    Teps_args a;
    a.mode = deployment_mode(c.mode);
    run_eps(data, a);
    EXPECT_EQ(a.msg, c.msg);
  }
}

}  // namespace
