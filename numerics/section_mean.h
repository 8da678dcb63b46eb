// The mean dissipation rate of one depth over the profiles of a section, with its 95 %
// interval, by an estimator that stays within the data and says how many values it rests on.
#pragma once

#include <cstddef>

enum class Tmean_estimator {
  none,        // no value
  single,      // one value: itself, without an interval
  arithmetic,  // arithmetic mean, percentile bootstrap interval
  lognormal,   // log-normal mean, Cox's interval
};

struct Tsection_mean {
  std::size_t count = 0;  // positive values used
  Tmean_estimator estimator = Tmean_estimator::none;
  double mean = 0;  // [unit of the values]; NaN without values
  double low = 0;   // 95 % interval; NaN with fewer than 2 values
  double high = 0;
};

// Values needed before the log-normal estimate is used.
constexpr std::size_t lognormal_min_count = 20;
// Largest sample variance of ln x at which the log-normal estimate is used.
constexpr double lognormal_max_log_variance = 2.0;
// Resamples of the bootstrap interval.
constexpr std::size_t bootstrap_resamples = 1000;

// Mean of `count` values (NaN, infinities and values of 0 or less skipped). The log-normal
// mean exp(m + s²/2) with Cox's interval (lognormal_mean.h) is used only where the sample
// supports it: at least lognormal_min_count values, s² of ln x at most
// lognormal_max_log_variance, and mean and interval inside [smallest, largest value]. Otherwise
// the arithmetic mean with the percentile bootstrap interval (Efron and Tibshirani 1993, An
// Introduction to the Bootstrap, Chapman & Hall, ch. 13): bootstrap_resamples resamples of the
// values drawn with replacement by a generator with a fixed seed, the interval between the 2.5 %
// and the 97.5 % quantiles of their means. Both stay within the data; the same values give the
// same interval on every run and machine.
Tsection_mean section_mean(const double* values, std::size_t count, std::size_t stride = 1);
