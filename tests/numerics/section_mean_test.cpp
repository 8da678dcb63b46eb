// The section's mean rate per depth: small samples worked by hand, the figure's case of a wide
// spread, the rule choosing the log-normal estimate, the bootstrap interval's coverage, and the
// properties every result keeps (within the data, the interval holding the mean, the same
// answer on every call).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "numerics/section_mean.h"

namespace {

constexpr double no_value = std::numeric_limits<double>::quiet_NaN();

TEST(SectionMean, NoneOneAndTwoValues) {
  const double none[] = {no_value, 0.0, -1e-8, std::numeric_limits<double>::infinity()};
  const Tsection_mean empty = section_mean(none, 4);
  EXPECT_EQ(empty.count, 0u);
  EXPECT_EQ(empty.estimator, Tmean_estimator::none);
  EXPECT_TRUE(std::isnan(empty.mean));
  EXPECT_TRUE(std::isnan(empty.low));

  const double one[] = {no_value, 3e-9, -2.0};
  const Tsection_mean single = section_mean(one, 3);
  EXPECT_EQ(single.count, 1u);
  EXPECT_EQ(single.estimator, Tmean_estimator::single);
  EXPECT_EQ(single.mean, 3e-9);
  EXPECT_TRUE(std::isnan(single.low));
  EXPECT_TRUE(std::isnan(single.high));

  // Two values: resamples {a, a}, {a, b}, {b, a}, {b, b}; a quarter of the means are a and a
  // quarter b, so the 2.5 % and 97.5 % quantiles are the values themselves. The log-normal
  // estimate would give e² times the smaller value here (see LognormalMean), far above both.
  const double two[] = {1e-9, std::exp(2.0) * 1e-9};
  const Tsection_mean pair = section_mean(two, 2);
  EXPECT_EQ(pair.count, 2u);
  EXPECT_EQ(pair.estimator, Tmean_estimator::arithmetic);
  EXPECT_DOUBLE_EQ(pair.mean, (two[0] + two[1]) / 2);
  EXPECT_EQ(pair.low, two[0]);
  EXPECT_EQ(pair.high, two[1]);
}

TEST(SectionMean, WideSpreadStaysWithinTheData) {
  // Five rates from 1.1e-9 to 1.3e-6 W/kg at one depth: the log-normal mean of these is
  // 3.7e-6, above every value; the arithmetic mean is their sum over five.
  const double rates[] = {1.1e-9, 2.4e-8, 3.0e-7, 6.2e-9, 1.3e-6};
  const Tsection_mean m = section_mean(rates, 5);
  EXPECT_EQ(m.estimator, Tmean_estimator::arithmetic);
  EXPECT_NEAR(m.mean, (1.1e-9 + 2.4e-8 + 3.0e-7 + 6.2e-9 + 1.3e-6) / 5, 1e-20);
  EXPECT_GE(m.low, 1.1e-9);
  EXPECT_LE(m.high, 1.3e-6);
  EXPECT_LE(m.low, m.mean);
  EXPECT_GE(m.high, m.mean);
  // A column read with a stride gives the same.
  double column[10];
  for (int i = 0; i < 5; ++i) {
    column[2 * i] = rates[i];
    column[2 * i + 1] = -1;
  }
  const Tsection_mean strided = section_mean(column, 5, 2);
  EXPECT_EQ(strided.mean, m.mean);
  EXPECT_EQ(strided.low, m.low);
  EXPECT_EQ(strided.high, m.high);
}

// Log-normal samples of known spread: which estimator the rule picks.
TEST(SectionMean, LognormalEstimateOnlyWhereTheSampleSupportsIt) {
  struct Tcase {
    std::size_t n;
    double sigma;  // of ln x
    Tmean_estimator expected;
  };
  const Tcase cases[] = {
      {40, 0.8, Tmean_estimator::lognormal},   // many values, moderate spread
      {200, 1.0, Tmean_estimator::lognormal},
      {19, 0.8, Tmean_estimator::arithmetic},  // too few
      {10, 0.3, Tmean_estimator::arithmetic},
      {40, 2.5, Tmean_estimator::arithmetic},  // spread too wide: s² about 6
  };
  std::mt19937_64 random(7);
  for (const Tcase& c : cases) {
    std::normal_distribution<double> normal(std::log(1e-8), c.sigma);
    std::vector<double> x(c.n);
    for (double& v : x) v = std::exp(normal(random));
    const Tsection_mean m = section_mean(x.data(), x.size());
    EXPECT_EQ(m.estimator, c.expected) << "n " << c.n << " sigma " << c.sigma;
    EXPECT_EQ(m.count, c.n);
  }
}

// Every result: mean and interval within the data, the interval holding the mean, and the same
// numbers from a second call.
TEST(SectionMean, WithinTheDataAndDeterministic) {
  std::mt19937_64 random(11);
  for (std::size_t n : {2u, 3u, 5u, 8u, 19u, 20u, 33u, 100u}) {
    for (double sigma : {0.1, 1.0, 3.0}) {
      std::normal_distribution<double> normal(std::log(1e-8), sigma);
      std::vector<double> x(n);
      for (double& v : x) v = std::exp(normal(random));
      const Tsection_mean m = section_mean(x.data(), n);
      const Tsection_mean again = section_mean(x.data(), n);
      const auto [low, high] = std::minmax_element(x.begin(), x.end());
      SCOPED_TRACE(testing::Message() << "n " << n << " sigma " << sigma);
      EXPECT_GE(m.low, *low);
      EXPECT_LE(m.low, m.mean);
      EXPECT_LE(m.mean, m.high);
      EXPECT_LE(m.high, *high);
      EXPECT_EQ(m.mean, again.mean);
      EXPECT_EQ(m.low, again.low);
      EXPECT_EQ(m.high, again.high);
    }
  }
}

TEST(SectionMean, BootstrapIntervalCoversTheTrueMean) {
  // Gamma-distributed values (shape 4, mean 4e-9) in samples of 15: the arithmetic estimate is
  // used, and its interval holds the true mean close to 95 % of the time (the percentile
  // interval runs a little short on small skewed samples; Efron and Tibshirani 1993, ch. 13).
  std::mt19937_64 random(3);
  std::gamma_distribution<double> gamma(4.0, 1e-9);
  const int trials = 600;
  int covered = 0;
  std::vector<double> x(15);
  for (int t = 0; t < trials; ++t) {
    for (double& v : x) v = gamma(random);
    const Tsection_mean m = section_mean(x.data(), x.size());
    ASSERT_EQ(m.estimator, Tmean_estimator::arithmetic);
    covered += m.low <= 4e-9 && 4e-9 <= m.high;
  }
  const double share = static_cast<double>(covered) / trials;
  EXPECT_GT(share, 0.89);
  EXPECT_LT(share, 0.98);
}

}  // namespace
