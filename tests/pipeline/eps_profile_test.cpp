// Averaging into bins, the combined rate, logarithms and the derived hydrographic quantities,
// on hand-made section tables and profiles.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>

#include "numerics/seawater.h"
#include "pipeline/eps_steps.h"
#include "stage_fixtures.h"

namespace {

constexpr double M = missing_value;

// Every case runs find_bins on a one-column table. In the expected numbers, missing coordinates
// and row order do not matter, and nbins equals (c_last - c0) / interval: (9.75 - 3.25) / 0.5 = 13
// in the first case and (1.75 - 0.25) / 0.5 = 3 in the third. A range that yields no bin gives the
// short-data error with c0 and c_last still set. Equal or missing coordinates give a range error
// that names pressure for mode 0 and distance for mode 2.
TEST(EpsBins, GeometryFromTheCoordinateRange) {
  // mode is an int converted by deployment_mode; an empty error string means the call must
  // succeed.
  struct Tcase {
    std::vector<double> coords;
    double interval;
    int mode;
    double c0, c_last;
    int nbins;
    std::string error;
  };
  const std::vector<Tcase> cases = {
      {{3.2, 5.0, 10.1}, 0.5, 0, 3.25, 9.75, 13, ""},
      {{10.1, M, 3.2}, 0.5, 0, 3.25, 9.75, 13, ""},
      {{-0.3, 2.0}, 0.5, 0, 0.25, 1.75, 3, ""},  // trunc(-0.6) is 0
      {{3.0, 4.0}, 1.0, 2, 3.5, 3.5, 0, "Number of lines to small for averaging!"},
      {{3.2, 3.6}, 0.5, 0, 3.25, 3.25, 0, "Number of lines to small for averaging!"},
      {{4.0, 4.0}, 0.5, 0, 0, 0, 0, "no valid pressure range found!"},
      {{4.0, 4.0}, 0.5, 2, 0, 0, 0, "no valid distance range found!"},
      {{M, M}, 0.5, 0, 0, 0, 0, "no valid pressure range found!"},
      {{0.0, 1.0e6},
       1.0e-6,
       0,
       0,
       0,
       0,
       "wrong parameter, averaging interval too small for the data range!"},
  };
  for (const Tcase& c : cases) {
    const Topddata table = make_dataset({{"press", "dbar", c.coords}});
    Tbin_geometry bins;
    std::string error;
    find_bins(table, "press", deployment_mode(c.mode), c.interval, bins, error);
    // The first coordinate is streamed so that a failing case can be told apart.
    EXPECT_EQ(error, c.error) << c.coords[0];
    // Cases where find_bins leaves no geometry have all-zero expectations, so only the message is
    // checked; the short-data cases still check their c0 and c_last.
    if (!error.empty() && c.nbins == 0 && c.c0 == 0) continue;
    EXPECT_NEAR(bins.c0, c.c0, 1e-12) << c.coords[0];
    EXPECT_NEAR(bins.c_last, c.c_last, 1e-12) << c.coords[0];
    EXPECT_EQ(bins.nbins, c.nbins) << c.coords[0];
  }
}

TEST(EpsBins, RowsAreAveragedPerBinAndTheEdgesLeftOut) {
  // Coordinates 3.2 .. 10.1: bin 0 starts below c0 = 3.25, rows from c_last = 9.75 on are out.
  const std::vector<double> coords = {3.2, 3.3, 3.6, 4.0, 9.5, 9.75, 10.1};
  // The 100 and 200 sit at and beyond c_last, so any leak of them into bin 12 would move its mean
  // away from 7.
  const std::vector<double> values = {1.0, 3.0, 5.0, M, 7.0, 100.0, 200.0};
  Topddata table = make_dataset({{"press", "dbar", coords}, {"x", "u", values}});
  // A text column checks that averaging keeps non-numeric columns, with their kind and unit, and
  // picks a text per bin instead of a mean.
  insert_column(table, 2, "label", column_text, "t");
  table.columns[2].texts = {"A", std::string(missing_text), "B", "C", "D", "E", "F"};
  Tbin_geometry bins;
  std::string error;
  find_bins(table, "press", Tdeployment_mode::sinking, 0.5, bins, error);
  ASSERT_EQ(error, "");
  Topddata data;
  init_opddata(data);
  std::vector<std::string> log;
  average_bins(table, "press", Tdeployment_mode::sinking, 0.5, bins, data, log);
  // One output row per bin, including the ten bins that no input row reaches.
  ASSERT_EQ(data.row_count, 13);
  EXPECT_EQ(data.names, (std::vector<std::string>{"press", "x", "label"}));
  EXPECT_EQ(data.units, (std::vector<std::string>{"dbar", "u", "t"}));
  EXPECT_EQ(data.columns[2].kind, column_text);
  const std::vector<double>& x = column(data, "x");
  const std::vector<std::string>& label = data.columns[2].texts;
  EXPECT_EQ(x[0], 3.0);      // 3.2 and 3.3 (below c0) with 3.6
  EXPECT_EQ(label[0], "B");  // "A", missing, "B": the last valid text
  EXPECT_EQ(x[1], M);        // 4.0 has no value
  EXPECT_EQ(label[1], "C");
  EXPECT_EQ(x[12], 7.0);  // 9.5; 9.75 and 10.1 are left out
  EXPECT_EQ(label[12], "D");
  // Bins with no rows hold a missing value, or the missing text for the label column.
  for (int b = 2; b < 12; ++b) {
    EXPECT_EQ(x[b], M) << b;
    EXPECT_EQ(label[b], missing_text) << b;
  }
  const std::vector<double>& centres = column(data, "press");
  // Each centre lies half an interval above the bin's lower edge, so bin b is centred at 3.25 +
  // 0.25 + 0.5 b.
  for (int b = 0; b < 13; ++b) EXPECT_NEAR(centres[b], 3.5 + 0.5 * b, 1e-12) << b;
  EXPECT_EQ(log, (std::vector<std::string>{"press_av, data averaged over interval = 0.5"}));
}

TEST(EpsBins, NegativeLowerCoordinate) {
  const Topddata table = make_dataset(
      {{"Dist", "m", {-0.3, -0.25, -0.2, 0.1, 1.0}}, {"x", "", {1.0, 2.0, 4.0, 8.0, 16.0}}});
  Tbin_geometry bins;
  std::string error;
  // In towed mode the coordinate is the distance column, which the log line names as dist_av.
  find_bins(table, "Dist", Tdeployment_mode::towed, 0.5, bins, error);
  ASSERT_EQ(error, "");
  Topddata data;
  init_opddata(data);
  std::vector<std::string> log;
  average_bins(table, "Dist", Tdeployment_mode::towed, 0.5, bins, data, log);
  // c0 = 0.25: -0.2 and 0.1 fall into bin 0, -0.25 and below into none.
  EXPECT_EQ(column(data, "x"), (std::vector<double>{6.0}));
  // The only bin is centred at 0.5, which is c0 plus half the interval.
  EXPECT_EQ(column(data, "Dist"), (std::vector<double>{0.5}));
  EXPECT_EQ(log, (std::vector<std::string>{"dist_av, data averaged over interval = 0.5"}));
}

TEST(EpsSmooth, SmallerRateWhenTheyDifferByMoreThanFiveElseTheMean) {
  const double u = std::ldexp(1.0, -30);  // about 1e-9, binary so the ratios are exact
  struct Tcase {
    double a, b, expected;
  };
  // A rate pair whose ratio is at most 5 in either direction gives its mean, and a wider one gives
  // the smaller rate. A zero or missing rate on one side yields the other rate, so M with 0.0
  // gives 0.0. Only two missing rates give a missing result.
  const std::vector<Tcase> cases = {
      {1.0e-8, 1.0e-9, 1.0e-9},  // q = 10
      {1.0e-9, 1.0e-8, 1.0e-9},  // q = 0.1
      {3.0e-9, 1.0e-9, 2.0e-9},  // q = 3
      {5 * u, u, 3 * u},         // q exactly 5: the mean
      {u, 5 * u, 3 * u},         // q exactly 0.2: the mean
      {5.5 * u, u, u},
      {u, 5.5 * u, u},
      {2.0e-9, 0.0, 2.0e-9},
      {2.0e-9, M, 2.0e-9},
      {M, 0.0, 0.0},
      {M, 4.0e-9, 4.0e-9},
      {M, M, M},
      {1.0e300, 1.0e-300, 1.0e-300},  // a ratio beyond the double range counts as large
  };
  std::vector<double> a, b;
  for (const Tcase& c : cases) {
    a.push_back(c.a);
    b.push_back(c.b);
  }
  Topddata data = make_dataset({{"epsilon1", "W/kg", a},
                                {"epsilon2", "W/kg", b},
                                {"peps", "W/kg", std::vector<double>(a.size(), 1.0)}});
  std::string rate_names = "epsilon1,epsilon2,peps";
  std::vector<std::string> log;
  // peps is 1.0 in every row and no expected value is 1.0, so only epsilon1 and epsilon2 enter the
  // result.
  smooth_rates(data, {0, 1, 2}, 2, rate_names, log);
  // The new column's name is appended to the comma list the caller passes in, and it becomes the
  // last column with the rates' unit.
  EXPECT_EQ(rate_names, "epsilon1,epsilon2,peps,epsilon");
  EXPECT_EQ(data.units.back(), "W/kg");
  const std::vector<double>& eps = column(data, "epsilon");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(eps[i], cases[i].expected) << cases[i].a << " " << cases[i].b;
  }
  EXPECT_EQ(log,
            (std::vector<std::string>{
                "smooth, dissipation rate column \"epsilon\" calculated, smooth threshold = 5"}));
}

// With a count of 1 the single sensor is copied row for row, missing values included, and peps
// stays as it was.
TEST(EpsSmooth, OneSensorIsCopied) {
  Topddata data =
      make_dataset({{"epsilon1", "W/kg", {1e-9, M, 3e-8}}, {"peps", "W/kg", {1, 2, 3}}});
  std::string rate_names = "epsilon1,peps";
  std::vector<std::string> log;
  smooth_rates(data, {0, 1}, 1, rate_names, log);
  EXPECT_EQ(column(data, "epsilon"), (std::vector<double>{1e-9, M, 3e-8}));
  EXPECT_EQ(column(data, "peps"), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(log, (std::vector<std::string>{"smooth, dissipation rate column \"epsilon\" created,  "
                                           "values of epsilon1 sensor copied"}));
}

// Zero, negative and missing rates all become missing, and 1.0 gives exactly 0. Each listed
// column's unit is put inside log( ), and there is one log line per column in list order.
TEST(EpsLog10, RatesBecomeDecimalLogarithmsWithTheUnitWrapped) {
  Topddata data = make_dataset({{"epsilon1", "W/kg", {1e-8, 0.0, M, -1e-9, 1.0}},
                                {"peps", "W/kg", {1e-6, 1e-6, 1e-6, 1e-6, 1e-6}},
                                {"epsilon", "W/kg", {1e-7, 1e-7, 1e-7, 1e-7, 1e-7}}});
  std::vector<std::string> log;
  log10_rates(data, "epsilon1,peps,epsilon", log);
  const std::vector<double>& e1 = column(data, "epsilon1");
  EXPECT_NEAR(e1[0], -8.0, 1e-14);
  EXPECT_EQ(e1[1], M);
  EXPECT_EQ(e1[2], M);
  EXPECT_EQ(e1[3], M);
  EXPECT_EQ(e1[4], 0.0);
  EXPECT_NEAR(column(data, "peps")[0], -6.0, 1e-14);
  EXPECT_EQ(data.units, (std::vector<std::string>(3, "log(W/kg)")));
  EXPECT_EQ(log, (std::vector<std::string>{"Log10, log10 of sensor \"epsilon1\" calculated",
                                           "Log10, log10 of sensor \"peps\" calculated",
                                           "Log10, log10 of sensor \"epsilon\" calculated"}));
}

// Only the column names are set; all other Teps_params fields keep their defaults.
Teps_params derived_params() {
  Teps_params p;
  p.press_name = "press";
  p.temp_name = "temp";
  p.cond_name = "cond";
  return p;
}

// Salinity and sigma-t are derived only where pressure, temperature and conductivity are all valid
// and the conductivity is nonzero. Rows 2, 3 and 4 each lack one of these.
TEST(EpsDerived, SalinityAndSigmaTFromValidRowsOnly) {
  const double t15 = 15.0 / 1.00024;
  Topddata data = make_dataset({{"press", "dbar", {0.0, 10.0, M, 20.0, 30.0}},
                                {"temp", "degC", {t15, 12.0, 12.0, M, 12.0}},
                                {"cond", "mS/cm", {42.914, 40.0, 40.0, 40.0, 0.0}}});
  std::vector<Tdensity_entry> densities;
  std::vector<std::string> log;
  // The floating-point flags are cleared first, so the check that follows sees only what
  // add_salinity raised.
  std::feclearexcept(FE_ALL_EXCEPT);
  add_salinity(data, derived_params(), densities, log);
  EXPECT_EQ(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW), 0)
      << "a conductivity of 0 gives no value and no fault";
  const std::vector<double>& sal = column(data, "Sal");
  const std::vector<double>& sig = column(data, "sig_t");
  EXPECT_NEAR(sal[0], 35.0, 1e-4);
  EXPECT_NEAR(sig[0], 25.9728, 1e-4);
  // Row 1 must match the seawater functions exactly, with no separate rounding along the way.
  EXPECT_EQ(sal[1], salinity(40.0, 12.0, 10.0));
  EXPECT_EQ(sig[1], sigma_t(sal[1], 12.0));
  for (int r : {2, 3, 4}) {
    EXPECT_EQ(sal[r], M) << r;
    EXPECT_EQ(sig[r], M) << r;
  }
  EXPECT_EQ(data.units[3], "psu");
  EXPECT_EQ(data.units[4], "kg/m\xB3");
  // One density entry is recorded per row that got a sigma-t (rows 0 and 1), holding the row and
  // sigma-t + 1000.
  ASSERT_EQ(densities.size(), 2u);
  EXPECT_EQ(densities[1].row, 1);
  EXPECT_EQ(densities[1].density, sig[1] + 1000.0);
  EXPECT_EQ(log, (std::vector<std::string>{"Salinity, sensor \"sal\" calculated",
                                           "Density, sensor \"sig_t\" calculated"}));
}

// The density values are sorted ascending and handed back to the listed rows in row order, so rows
// 3 and 4 swap 1023 and 1022. Row 2 has no entry and stays missing in both columns. Because the
// sorted densities never decrease, no difference and so no BVF value can be negative.
TEST(EpsDerived, SortedDensityIsStableAndBuoyancyFrequencyNeverNegative) {
  // Density per row; row 2 has none, rows 3 and 4 are unstable.
  const std::vector<double> press = {1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
  const std::vector<std::pair<int, double>> entries = {
      {0, 1020.0}, {1, 1021.0}, {3, 1023.0}, {4, 1022.0}, {5, 1024.0}};
  Topddata data = make_dataset({{"press", "dbar", press}});
  std::vector<Tdensity_entry> densities;
  for (auto [row, rho] : entries) densities.push_back({row, rho});
  std::vector<std::string> log;
  add_sorted_density(data, derived_params(), densities, log);
  const std::vector<double>& dens = column(data, "dens");
  const std::vector<double>& bvf = column(data, "BVF");
  EXPECT_EQ(dens, (std::vector<double>{1020.0, 1021.0, M, 1022.0, 1023.0, 1024.0}));
  // 0.00980665 * (rho_j - rho_j-1) / (p_j - p_j-1) over the listed rows; the first repeats the
  // second.
  const double g = 0.00980665;
  // For row 3: (1022 - 1021) / (4 - 2) = 0.5, giving g / 2. For row 4: (1023 - 1022) / (5 - 4) =
  // 1, giving g.
  const std::vector<double> expected = {g * 1.0, g * 1.0, M, g * 1.0 / 2.0, g * 1.0, g * 1.0};
  for (int r = 0; r < 6; ++r) EXPECT_NEAR(bvf[r], expected[r], 1e-15) << r;
  EXPECT_EQ(data.units[1], "kg/m\xB3");
  EXPECT_EQ(data.units[2], "1/s\xB2");
  EXPECT_EQ(log, (std::vector<std::string>{"Sort, sorted density sensor \"dens\" calculated",
                                           "BVF, sensor \"BVF2\" calculated"}));
}

TEST(EpsDerived, OneOrNoValidDensity) {
  struct Tcase {
    std::vector<Tdensity_entry> densities;
    std::vector<double> dens, bvf;
  };
  // A single density has no neighbour to difference with, so its row gets 0. With no densities
  // both columns stay missing. Both columns and both log lines are added in either case.
  const std::vector<Tcase> cases = {
      {{{1, 1025.0}}, {M, 1025.0, M}, {M, 0.0, M}},  // one density: its "BVF" is 0
      {{}, {M, M, M}, {M, M, M}},
  };
  // Each case is taken by copy, so the call works on its own densities vector.
  for (Tcase c : cases) {
    Topddata data = make_dataset({{"press", "dbar", {1.0, 2.0, 3.0}}});
    std::vector<std::string> log;
    add_sorted_density(data, derived_params(), c.densities, log);
    EXPECT_EQ(column(data, "dens"), c.dens);
    EXPECT_EQ(column(data, "BVF"), c.bvf);
    EXPECT_EQ(log.size(), 2u);
  }
}

}  // namespace
