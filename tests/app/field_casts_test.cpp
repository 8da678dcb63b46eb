// The corrected estimate on casts as a field instrument records them (an 8-pole filter at
// 100 Hz, white noise on the shear channels, probes at 45 and 56 cpm, the processor told 50):
// the band read from the observed spectrum keeps the rate right whether the filter is declared
// or not. A small version of bench_band_limit's table at the faster speed, where the filter
// reaches into the band, with a margin on the goals (combined within 0.05 decades, every level
// from 1e-9 W/kg within 0.15, no bin more than 0.2 off).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/app/field_casts.h"

namespace {

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t m = v.size() / 2;
  return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

TEST(FieldCasts, RateHoldsWithAndWithoutTheFilterDeclared) {
  const std::vector<double> values = {1e-10, 1e-9, 1e-7, 1e-5, 3e-4};
  int roll_off_without = 0, roll_off_with = 0;
  for (double f_aa : {100.0, 0.0}) {
    SCOPED_TRACE(f_aa > 0.0 ? "f_aa 100 declared" : "f_aa not declared");
    Tfield_result r;
    run_field_cast({0.9, f_aa, 3}, values, r);
    ASSERT_EQ(r.error, "");
    std::vector<double> all;
    for (std::size_t l = 0; l < values.size(); ++l) {
      all.insert(all.end(), r.errors[l].begin(), r.errors[l].end());
      if (values[l] < 1e-9) continue;
      ASSERT_FALSE(r.errors[l].empty()) << values[l];
      EXPECT_NEAR(median(r.errors[l]), 0.0, 0.2) << values[l];
    }
    EXPECT_NEAR(median(all), 0.0, 0.08);
    EXPECT_LE(r.missing, r.bins / 20);
    EXPECT_LE(r.off_bins, r.bins / 20);
    // The processing information counts the windows the observed spectrum ended.
    int counted = 0;
    for (const std::string& line : r.log) {
      const std::size_t at = line.find("universal spectrum in ");
      if (line.find("upper limit K_max") == std::string::npos || at == std::string::npos) continue;
      counted += std::stoi(line.substr(at + 22));
    }
    (f_aa > 0.0 ? roll_off_with : roll_off_without) = counted;
  }
  // Undeclared, the filter is found in the spectrum; declared, 0.9 f_aa / U mostly ends the band
  // before it.
  EXPECT_GT(roll_off_without, 0);
  EXPECT_GT(roll_off_without, roll_off_with);
}

}  // namespace
